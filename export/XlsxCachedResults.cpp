/*
 * Finds the formula cells of a worksheet part with a streaming tag scanner and removes the cached
 * results of those whose formula uses a given sheet. SheetUse holds lower-cased needles: the sheet
 * name, its quoted form with doubled apostrophes, and the defined names found to use it.
 * DropCachedResults first records every <c> that has an <f> as a FormulaCell, with the byte spans
 * of its start tag and <v>. A second pass then copies the text between the spans it keeps.
 * Shared-formula members take their verdict from the master with the same si, looked up only after
 * the whole scan, so a master may come after its members.
 */
#include "export/XlsxCachedResults.h"

#include "export/XmlScanner.h"

#include <map>

namespace workbook::xlsx {
namespace {

// Lower-cases ASCII letters only; every other byte, including UTF-8 sequences, passes through
// unchanged, so non-ASCII letters still compare by exact bytes.
std::string Folded(std::string_view s)
{
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// Only these t values are stripped from a rewritten cell tag; a cell with any other t keeps it.
bool IsResultType(std::string_view t)
{
    return t == "str" || t == "e" || t == "b";
}

// One <c> that holds an <f>. The offsets index into the scanned part, and vEnd stays 0 when there
// is no non-empty <v>. name and attrs view the part's text, so the part must outlive the cell.
struct FormulaCell {
    std::size_t tagBegin = 0, tagEnd = 0;  // the cell's start tag
    std::string_view name, attrs;
    std::size_t vBegin = 0, vEnd = 0;      // its <v>, when it has one
    bool member = false;                    // of a shared formula, without text of its own
    std::string si;
    // For a member this only records the case where use is null; the master's verdict is added in
    // the second pass.
    bool uses = false;
};

}  // namespace

// Example: for O'Brien the needles are o'brien and o''brien; the second matches a quoted reference
// such as 'O''Brien'!A1.
SheetUse::SheetUse(std::string_view sheetName)
{
    m_needles.push_back(Folded(sheetName));
    // Inside quotes an apostrophe of the name is doubled.
    std::string quoted;
    for (char c : sheetName) {
        quoted += c;
        if (c == '\'')
            quoted += c;
    }
    // A name without apostrophes gives only one needle.
    if (quoted != sheetName)
        m_needles.push_back(Folded(quoted));
}

// An empty name is skipped, since an empty needle would match any text. A name is tested only
// against the needles present when it is added, so the order of calls decides whether a name that
// refers to another such name is caught.
void SheetUse::AddNameIfUsing(std::string_view name, std::string_view formula)
{
    if (!name.empty() && Uses(formula))
        m_needles.push_back(Folded(name));
}

// Folds the formula once, then tests each needle as a substring. For example, the needle sales
// matches SUM(Sales!A1) and also SalesTax!B2.
bool SheetUse::Uses(std::string_view formula) const
{
    const std::string text = Folded(formula);
    for (const std::string& n : m_needles)
        if (!n.empty() && text.find(n) != std::string::npos)
            return true;
    return false;
}

// Reads the name after each '<' up to '>', '/' or whitespace, so a prefixed x:f counts too. A
// closing tag gives an empty name because the scan stops at its '/', so only start and
// empty-element tags can match. A true result only means a rewrite is worth trying.
bool HasFormulas(std::string_view xml)
{
    for (std::size_t lt = xml.find('<'); lt != std::string_view::npos; lt = xml.find('<', lt + 1)) {
        std::size_t e = lt + 1;
        while (e < xml.size() && xml[e] != '>' && xml[e] != '/' && xml[e] != ' ' && xml[e] != '\t' &&
               xml[e] != '\n' && xml[e] != '\r')
            ++e;
        const std::string_view name = xml.substr(lt + 1, e - lt - 1);
        if (name == "f" || name.ends_with(":f"))
            return true;
    }
    return false;
}

bool DropCachedResults(std::string_view xml, const SheetUse* use, std::string& out)
{
    // The root must be a worksheet start tag. Its prefix, if any, is applied to c, f and v, so a
    // part rooted at x:worksheet is matched with x:c, x:f and x:v.
    xml::Scanner sc(xml);
    xml::Tag root;
    if (!sc.Next(root) || root.kind != xml::Tag::Kind::Start)
        return false;
    const auto colon = root.name.find(':');
    const std::string prefix = colon == std::string_view::npos ? std::string() : std::string(root.name.substr(0, colon + 1));
    if (root.name.substr(prefix.size()) != "worksheet")
        return false;
    const std::string cName = prefix + "c", fName = prefix + "f", vName = prefix + "v";

    std::vector<FormulaCell> cells;
    std::map<std::string, bool, std::less<>> masters;  // shared formula index -> uses the sheet
    std::vector<xml::Attr> attrs;
    xml::Tag t;
    // First pass: it only collects cells and writes nothing, because a member's verdict depends on
    // a master that may come later in the part.
    while (sc.Next(t)) {
        if (t.kind != xml::Tag::Kind::Start || t.name != cName)
            continue;
        FormulaCell cell;
        cell.tagBegin = t.begin;
        cell.tagEnd = t.end;
        cell.name = t.name;
        cell.attrs = t.attrs;
        bool hasF = false, inF = false, inV = false;
        xml::Tag x, fStart, vStart;
        // depth counts open elements, with the <c> itself as 1. So f and v are recognised only as
        // direct children: depth 1 at their start tag, 2 at their end tag.
        int depth = 1;
        while (depth > 0) {
            // Running out of tags inside a <c> means the part is cut short, so nothing is
            // rewritten.
            if (!sc.Next(x))
                return false;
            if (x.kind == xml::Tag::Kind::End) {
                if (depth == 2 && inF && x.name == fName) {
                    inF = false;
                    if (!xml::ParseAttrs(fStart.attrs, attrs))
                        return false;
                    const std::string text = xml::Unescape(xml.substr(fStart.end, x.begin - fStart.end));
                    const bool shared = xml::FindAttr(attrs, "t") == "shared";
                    // A shared formula with ref is the master that holds the text; one without ref
                    // is a member with no text of its own. Example: a master with t="shared"
                    // ref="B1:B9" si="0" sets masters["0"], and B2 with t="shared" si="0" and no
                    // ref becomes a member.
                    if (shared && xml::FindAttr(attrs, "ref").empty()) {
                        cell.member = true;
                        cell.si = std::string(xml::FindAttr(attrs, "si"));
                        cell.uses = use == nullptr;
                    } else {
                        cell.uses = use == nullptr || use->Uses(text);
                        if (shared)
                            masters[std::string(xml::FindAttr(attrs, "si"))] = cell.uses;
                    }
                }
                if (depth == 2 && inV && x.name == vName) {
                    inV = false;
                    // An empty <v> (openpyxl writes one) holds no result.
                    if (x.begin > vStart.end) {
                        // The span runs from <v> through </v>, so the second pass drops the whole
                        // element.
                        cell.vBegin = vStart.begin;
                        cell.vEnd = x.end;
                    }
                }
                // The end tag that closes depth 1 must be the cell's own; any other means the
                // nesting is broken.
                if (--depth == 0 && x.name != cName)
                    return false;
            } else if (x.kind == xml::Tag::Kind::Start) {
                if (depth == 1 && x.name == fName) {
                    hasF = inF = true;
                    fStart = x;
                } else if (depth == 1 && x.name == vName) {
                    inV = true;
                    vStart = x;
                }
                ++depth;
            } else if (depth == 1 && x.name == fName) {
                hasF = true;
                if (!xml::ParseAttrs(x.attrs, attrs))
                    return false;
                cell.member = xml::FindAttr(attrs, "t") == "shared";
                cell.si = std::string(xml::FindAttr(attrs, "si"));
                cell.uses = use == nullptr;
            }
        }
        if (hasF)
            cells.push_back(std::move(cell));
    }
    // A scanner failure after the last cell also abandons the rewrite.
    if (sc.Failed())
        return false;

    // Second pass. pos marks how much of xml has been copied and only moves forward, which holds
    // because the cells were collected in document order.
    bool changed = false;
    out.clear();
    std::size_t pos = 0;
    for (const FormulaCell& cell : cells) {
        bool uses = cell.uses;
        if (cell.member) {
            // A member whose first cell is missing: its text is unknown, so assume the worst.
            auto m = masters.find(cell.si);
            uses = uses || m == masters.end() || m->second;
        }
        if (!uses)
            continue;
        if (!xml::ParseAttrs(cell.attrs, attrs))
            return false;
        bool typed = false;
        for (const xml::Attr& a : attrs)
            typed = typed || (a.name == "t" && IsResultType(a.value));
        // A cell with neither a result type nor a non-empty <v> has nothing to remove, and is
        // copied untouched with the text around it.
        if (!typed && cell.vEnd == 0)
            continue;
        if (out.empty())
            out.reserve(xml.size());
        changed = true;
        out.append(xml, pos, cell.tagBegin - pos);
        // The start tag is rebuilt from the raw attribute texts, in their order, without the
        // result type; for example <c r="A1" t="str"> becomes <c r="A1">.
        if (typed) {
            out += '<';
            out += cell.name;
            for (const xml::Attr& a : attrs) {
                if (a.name == "t" && IsResultType(a.value))
                    continue;
                out += ' ';
                out += a.raw;
            }
            out += '>';
        } else {
            // Without a result type the original tag text is kept byte for byte.
            out.append(xml, cell.tagBegin, cell.tagEnd - cell.tagBegin);
        }
        pos = cell.tagEnd;
        // Copies from the tag's end up to the <v> and resumes after </v>, so the <f> and any other
        // children stay.
        if (cell.vEnd != 0) {
            out.append(xml, pos, cell.vBegin - pos);
            pos = cell.vEnd;
        }
    }
    // Nothing was removed; the caller keeps the original part.
    if (!changed)
        return false;
    out.append(xml, pos, xml.size() - pos);
    return true;
}

}  // namespace workbook::xlsx
