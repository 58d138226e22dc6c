/*
 * Wraps pugixml for the small parts of a package and handles the paths between parts. ParsePart
 * keeps the declaration, comments and whitespace-only text, and relabels the declared encoding as
 * UTF-8 so that SavePart, which writes raw UTF-8, produces bytes that match their declaration. The
 * name helpers read prefixes as written, so edits can reuse a part's own prefix, and
 * InsertInSequence places new children where the schema's order wants them. The path helpers take
 * part names without a leading '/'.
 */
#include "export/XmlPart.h"

#include <algorithm>
#include <cstring>
#include <strings.h>

namespace workbook::xml {
namespace {

struct StringWriter : pugi::xml_writer {
    std::string out;
    void write(const void* data, size_t size) override { out.append(static_cast<const char*>(data), size); }
};

}  // namespace

bool ParsePart(const std::string& data, pugi::xml_document& doc)
{
    pugi::xml_parse_result res =
        doc.load_buffer(data.data(), data.size(), pugi::parse_full | pugi::parse_ws_pcdata, pugi::encoding_auto);
    // A buffer that parses but has no root element, such as one holding only comments, is refused
    // as well.
    if (!res || !doc.document_element())
        return false;
    // Whatever the part was encoded in, it is written back as UTF-8.
    for (pugi::xml_node n = doc.first_child(); n; n = n.next_sibling())
        if (n.type() == pugi::node_declaration && n.attribute("encoding"))
            n.attribute("encoding").set_value("UTF-8");
    return true;
}

std::string SavePart(const pugi::xml_document& doc)
{
    StringWriter w;
    // The declaration kept at parse time is written as an ordinary node; format_no_declaration
    // only keeps pugixml from adding a default one to a part that had none.
    doc.save(w, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
    return std::move(w.out);
}

std::string PrefixOf(const pugi::xml_node& node)
{
    std::string_view name = node.name();
    auto colon = name.find(':');
    return colon == std::string_view::npos ? std::string() : std::string(name.substr(0, colon + 1));
}

std::string_view LocalName(const pugi::xml_node& node)
{
    std::string_view name = node.name();
    auto colon = name.find(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

std::string NamespaceOf(const pugi::xml_node& node)
{
    std::string prefix = PrefixOf(node);
    // For "x:" the binding sought is xmlns:x, and with no prefix it is the default xmlns; the walk
    // goes outward, so the nearest binding wins.
    std::string attr = prefix.empty() ? "xmlns" : "xmlns:" + prefix.substr(0, prefix.size() - 1);
    for (pugi::xml_node n = node; n; n = n.parent())
        if (pugi::xml_attribute a = n.attribute(attr.c_str()))
            return a.value();
    return {};
}

bool FindPrefixFor(const pugi::xml_node& node, std::string_view ns, std::string& prefix)
{
    // Only xmlns:name bindings count, so a namespace that is bound only as the default yields
    // false.
    for (pugi::xml_node n = node; n && n.type() == pugi::node_element; n = n.parent()) {
        for (pugi::xml_attribute a : n.attributes()) {
            std::string_view name = a.name();
            if (name.substr(0, 6) == "xmlns:" && ns == a.value()) {
                prefix = std::string(name.substr(6)) + ":";
                return true;
            }
        }
    }
    return false;
}

bool IsTrue(const pugi::xml_attribute& a)
{
    return IsTrue(std::string_view(a.value()));
}

bool IsTrue(std::string_view v)
{
    return v == "1" || v == "true";
}

pugi::xml_node InsertInSequence(pugi::xml_node parent, const std::string& prefix, const char* local,
                                const std::vector<std::string_view>& order)
{
    auto rank = [&](std::string_view name) {
        auto it = std::find(order.begin(), order.end(), name);
        return it == order.end() ? -1 : static_cast<int>(it - order.begin());
    };
    // Unknown names rank -1, so an unknown existing child is never inserted before, and only
    // siblings with the same prefix are compared. With order {a, b, c} and children a, c,
    // inserting b gives a, b, c; with children a, b, it is appended.
    const int mine = rank(local);
    const std::string name = prefix + local;
    for (pugi::xml_node c = parent.first_child(); c; c = c.next_sibling()) {
        if (c.type() != pugi::node_element || PrefixOf(c) != prefix)
            continue;
        int r = rank(LocalName(c));
        if (r > mine)
            return parent.insert_child_before(name.c_str(), c);
    }
    return parent.append_child(name.c_str());
}

bool SamePartName(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && ::strncasecmp(a.data(), b.data(), a.size()) == 0;
}

std::string DirectoryOf(std::string_view part)
{
    auto slash = part.find_last_of('/');
    return slash == std::string_view::npos ? std::string() : std::string(part.substr(0, slash + 1));
}

std::string RelsPartOf(std::string_view part)
{
    auto slash = part.find_last_of('/');
    std::string_view dir = slash == std::string_view::npos ? std::string_view() : part.substr(0, slash + 1);
    std::string_view file = slash == std::string_view::npos ? part : part.substr(slash + 1);
    return std::string(dir) + "_rels/" + std::string(file) + ".rels";
}

std::string ResolveTarget(std::string_view sourceDir, std::string_view target)
{
    // A target that begins with '/' is taken from the package root; otherwise it is appended to
    // sourceDir, which ends in '/' as DirectoryOf gives it.
    std::string joined = !target.empty() && target.front() == '/' ? std::string(target.substr(1))
                                                                    : std::string(sourceDir) + std::string(target);
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= joined.size()) {
        auto slash = joined.find('/', start);
        std::string seg = joined.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        // '..' drops the last kept segment and does nothing at the root, while '.' and empty
        // segments vanish, so "xl/" with "../customXml/item1.xml" gives "customXml/item1.xml".
        if (seg == "..") {
            if (!parts.empty())
                parts.pop_back();
        } else if (!seg.empty() && seg != ".") {
            parts.push_back(seg);
        }
        if (slash == std::string::npos)
            break;
        start = slash + 1;
    }
    std::string out;
    for (const auto& p : parts)
        out += (out.empty() ? "" : "/") + p;
    return out;
}

}  // namespace workbook::xml
