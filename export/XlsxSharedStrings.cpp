/*
 * Keeps an existing shared strings part as text and appends to it. Load scans the root and its
 * <si> entries once, counting every entry and indexing the XML-escaped text of each plain one. Add
 * answers an indexed entry, or appends a new one numbered on from that count. Xml splices the
 * appended entries in before the root's end tag and rewrites the root's start tag with the new
 * uniqueCount.
 */
#include "export/XlsxSharedStrings.h"

#include "export/XmlScanner.h"
#include "export/XmlText.h"

namespace workbook::xlsx {

bool SharedStringsPart::Load(std::string xml)
{
    // An empty xml gets a bare <sst/> in the main namespace, so the scan below sets it up as an
    // empty root.
    if (xml.empty()) {
        m_xml = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<sst xmlns=\"";
        m_xml += kMainNs;
        m_xml += "\"/>";
    } else {
        m_xml = std::move(xml);
    }
    xml::Scanner sc(m_xml);
    xml::Tag root;
    if (!sc.Next(root) || root.kind == xml::Tag::Kind::End)
        return false;
    const auto colon = root.name.find(':');
    // A prefixed root such as x:sst gives the prefix "x:", which the entry names searched for and
    // written below carry too.
    m_prefix = colon == std::string_view::npos ? std::string() : std::string(root.name.substr(0, colon + 1));
    m_rootAttrs = root.attrs;
    m_rootBegin = root.begin;
    m_rootEnd = root.end;
    if (root.kind == xml::Tag::Kind::Empty) {
        m_empty = true;
        m_closeBegin = m_closeEnd = root.end;
        return true;
    }
    const std::string si = m_prefix + "si", t = m_prefix + "t";
    xml::Tag tag, end;
    while (sc.Next(tag)) {
        if (tag.kind == xml::Tag::Kind::End) {  // the root's end
            m_closeBegin = tag.begin;
            m_closeEnd = tag.end;
            return tag.name == root.name;
        }
        if (tag.name != si) {
            if (!sc.SkipElement(tag, end))
                return false;
            continue;
        }
        // A plain entry is <si><t>text</t></si>, nothing else inside.
        const std::uint32_t index = m_count++;
        if (tag.kind == xml::Tag::Kind::Empty)
            continue;
        xml::Tag first;
        if (!sc.Next(first))
            return false;
        if (first.kind == xml::Tag::Kind::End)
            continue;  // <si></si>
        // Only a <t> with a start tag, as the first child, can be plain; a <t/> or another first
        // element is counted but not indexed.
        bool plain = first.name == t && first.kind == xml::Tag::Kind::Start;
        xml::Tag firstEnd;
        if (!sc.SkipElement(first, firstEnd))
            return false;
        xml::Tag next;
        if (!sc.Next(next))
            return false;
        // Anything after the first child makes the entry rich text; the rest of it and the <si>
        // itself are skipped.
        if (next.kind != xml::Tag::Kind::End) {
            plain = false;
            if (!sc.SkipElement(next, end) || !sc.SkipElement(tag, end))
                return false;
        }
        if (plain) {
            std::string_view text = std::string_view(m_xml).substr(first.end, firstEnd.begin - first.end);
            if (text.find('<') == std::string_view::npos)  // no comment or CDATA inside
                m_index.Insert(text, index);
        }
    }
    // The scanner ran out before the root's end tag.
    return false;
}

std::uint32_t SharedStringsPart::Add(std::string_view text)
{
    m_key.clear();
    // The key is escaped because the loaded entries were indexed by their raw XML text, so both
    // are compared in the same form.
    xml::AppendEscaped(m_key, text);
    const std::uint32_t found = m_index.Find(m_key);
    if (found != TextIndex::kMissing)
        return found;
    const std::uint32_t index = m_count++;
    m_added += "<" + m_prefix + "si><" + m_prefix + "t";
    if (xml::NeedsPreserve(text))
        m_added += " xml:space=\"preserve\"";
    m_added += ">";
    m_added += m_key;
    m_added += "</" + m_prefix + "t></" + m_prefix + "si>";
    m_index.Insert(m_key, index);
    return index;
}

std::string SharedStringsPart::Xml() const
{
    // The root's attributes less count (a total of references, optional, which would need
    // every sheet counted) and with the number of entries.
    std::vector<xml::Attr> attrs;
    xml::ParseAttrs(m_rootAttrs, attrs);
    const std::string rootName = m_prefix + "sst";
    std::string out;
    out.reserve(m_xml.size() + m_added.size() + 64);
    out.append(m_xml, 0, m_rootBegin);
    out += "<" + rootName;
    for (const xml::Attr& a : attrs)
        if (a.name != "count" && a.name != "uniqueCount")
            out += " " + std::string(a.raw);
    // Example: three loaded entries and two added ones give uniqueCount="5".
    out += " uniqueCount=\"" + std::to_string(m_count) + "\">";
    if (m_empty) {
        out += m_added;
        out += "</" + rootName + ">";
        out.append(m_xml, m_rootEnd);
    } else {
        out.append(m_xml, m_rootEnd, m_closeBegin - m_rootEnd);
        out += m_added;
        out.append(m_xml, m_closeBegin);
    }
    return out;
}

}  // namespace workbook::xlsx
