/*
 * Opens an existing .xlsx package held as zip members and renders it with one sheet rewritten; a
 * new workbook is instead zipped from NewWorkbookParts. Load follows _rels/.rels to the workbook
 * part and checks its content type and namespace. It resolves each <sheet> through the workbook
 * relationships, loads the target into a SheetPart, and records the shared strings, calcChain,
 * styles count and defined names. RenderUpdate gathers a PackageChanges set: the new sheet and
 * string texts, a new sheet entry when the target is absent, calcChain removal, dropped stale
 * results and a full-calculation flag. WritePackage applies those changes over the original member
 * order. Member texts are moved out while rendering, so a document is rendered once.
 */
#include "export/XlsxDocument.h"

#include "export/ExportMessages.h"
#include "export/Utf.h"
#include "export/XlsxCachedResults.h"
#include "export/XlsxParts.h"
#include "export/XlsxSharedStrings.h"
#include "export/XmlPart.h"
#include "export/XmlText.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <set>
#include <unordered_map>

namespace workbook {

using namespace xlsx;

namespace {

bool EndsWith(std::string_view s, std::string_view tail)
{
    return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

// Only these main-part content types are accepted as workbooks. The macro-enabled binary type is
// refused before this check with its own message; anything else goes to notOne.
bool IsSpreadsheetType(std::string_view ct)
{
    return ct == "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml" ||
           ct == "application/vnd.openxmlformats-officedocument.spreadsheetml.template.main+xml" ||
           ct == "application/vnd.ms-excel.sheet.macroEnabled.main+xml" ||
           ct == "application/vnd.ms-excel.template.macroEnabled.main+xml" ||
           ct == "application/vnd.ms-excel.addin.macroEnabled.main+xml";
}

// One Relationship element; external marks TargetMode="External", whose target is not a part of
// the package.
struct Relationship {
    std::string id, type, target;
    bool external = false;
};

// Matches children by local name, so a prefixed rels document reads the same. Missing attributes
// read as empty strings.
std::vector<Relationship> ReadRelationships(const pugi::xml_document& doc)
{
    std::vector<Relationship> out;
    for (pugi::xml_node n : doc.document_element().children()) {
        if (n.type() != pugi::node_element || xml::LocalName(n) != "Relationship")
            continue;
        out.push_back({n.attribute("Id").value(), n.attribute("Type").value(), n.attribute("Target").value(),
                       std::string_view(n.attribute("TargetMode").value()) == "External"});
    }
    return out;
}

// Matches on the end of the type URI, for example .../relationships/officeDocument for the suffix
// /officeDocument, whatever precedes it. The first internal match wins; external targets are
// skipped.
const Relationship* FindByType(const std::vector<Relationship>& rels, std::string_view suffix)
{
    for (const Relationship& r : rels)
        if (!r.external && EndsWith(r.type, suffix))
            return &r;
    return nullptr;
}

bool SameUtf8SheetName(std::string_view a, std::string_view b)
{
    return SameSheetName(Utf8ToUtf16(a), Utf8ToUtf16(b));
}

// The order of the workbook element's children, given to InsertInSequence so that a missing sheets
// or calcPr element is placed among its siblings in this order.
const std::vector<std::string_view> kWorkbookSequence = {
    "fileVersion", "fileSharing", "workbookPr", "workbookProtection", "bookViews", "sheets", "functionGroups",
    "externalReferences", "definedNames", "calcPr", "oleSize", "customWorkbookViews", "pivotCaches", "smartTagPr",
    "smartTagTypes", "webPublishing", "fileRecoveryPr", "webPublishObjects", "extLst"};

}  // namespace

std::unique_ptr<XlsxDocument> XlsxDocument::CreateNew(const std::string& path)
{
    std::unique_ptr<XlsxDocument> doc(new XlsxDocument());
    doc->m_path = path;
    return doc;
}

// Names are compared with SamePartName rather than ==. Callers store the returned member's own
// spelling, so later exact-name lookups in PackageChanges find it.
ZipMember* XlsxDocument::Member(std::string_view name)
{
    for (ZipMember& m : m_members)
        if (xml::SamePartName(m.name, name))
            return &m;
    return nullptr;
}

// A missing member returns false and leaves doc as it was; otherwise doc is replaced even when the
// parse fails.
bool XlsxDocument::ParseMember(std::string_view name, Doc& doc)
{
    ZipMember* m = Member(name);
    if (m == nullptr)
        return false;
    doc = std::make_unique<pugi::xml_document>();
    return xml::ParsePart(m->data, *doc);
}

std::unique_ptr<XlsxDocument> XlsxDocument::Load(std::vector<ZipMember> members, const std::string& path,
                                                 const std::string& sheetName, bool& notWorkbook, std::string& error)
{
    notWorkbook = false;
    std::unique_ptr<XlsxDocument> doc(new XlsxDocument());
    doc->m_isNew = false;
    doc->m_path = path;
    doc->m_members = std::move(members);

    // A package names its main part in _rels/.rels and gives its content type in
    // [Content_Types].xml; without them this is some other zip file, unless it holds the
    // parts of a workbook: then it is a damaged one, and replacing it would lose them.
    const bool looksLikeWorkbook = std::any_of(doc->m_members.begin(), doc->m_members.end(), [](const ZipMember& m) {
        // Example: a zip with xl/styles.xml but no [Content_Types].xml is reported as damaged,
        // while one holding only docs/readme.txt sets notWorkbook and returns null with no error.
        return m.name.size() > 3 && xml::SamePartName(std::string_view(m.name).substr(0, 3), "xl/");
    });
    // Every early return for a package that is not a workbook goes through here, so exactly one of
    // error and notWorkbook is set.
    auto notOne = [&]() -> std::unique_ptr<XlsxDocument> {
        if (looksLikeWorkbook)
            error = msg::Damaged(path, "the package lists no workbook");
        else
            notWorkbook = true;
        return nullptr;
    };
    Doc rootRels;
    if (!doc->ParseMember("[Content_Types].xml", doc->m_contentTypes) || !doc->ParseMember("_rels/.rels", rootRels))
        return notOne();
    // The member exists because ParseMember just succeeded; its own spelling of the name is kept.
    doc->m_contentTypesPart = doc->Member("[Content_Types].xml")->name;
    const std::vector<Relationship> top = ReadRelationships(*rootRels);
    const Relationship* main = FindByType(top, "/officeDocument");
    if (main == nullptr)
        return notOne();
    doc->m_workbookPart = xml::ResolveTarget("", main->target);
    if (const Relationship* app = FindByType(top, "/extended-properties"))
        doc->m_appPart = xml::ResolveTarget("", app->target);

    std::string contentType;
    const std::string partName = "/" + doc->m_workbookPart;
    // The extension is what follows the last dot. With no dot, find_last_of gives npos, and npos +
    // 1 wraps to 0, so the whole name is used.
    const std::string ext = doc->m_workbookPart.substr(doc->m_workbookPart.find_last_of('.') + 1);
    // An Override for the exact part takes precedence; only when none matches is the Default for
    // the extension used.
    for (pugi::xml_node n : doc->m_contentTypes->document_element().children()) {
        if (xml::LocalName(n) == "Override" && xml::SamePartName(n.attribute("PartName").value(), partName))
            contentType = n.attribute("ContentType").value();
    }
    if (contentType.empty())
        for (pugi::xml_node n : doc->m_contentTypes->document_element().children())
            if (xml::LocalName(n) == "Default" && xml::SamePartName(n.attribute("Extension").value(), ext))
                contentType = n.attribute("ContentType").value();
    // The binary workbook gets an unsupported message here instead of going through notOne.
    if (contentType == "application/vnd.ms-excel.sheet.binary.macroEnabled.main") {
        error = msg::Unsupported(path, "这是 Excel 二进制工作簿（.xlsb）");
        return nullptr;
    }
    if (!IsSpreadsheetType(contentType))
        return notOne();

    if (!doc->ParseMember(doc->m_workbookPart, doc->m_workbook)) {
        error = msg::Damaged(path, "xl/workbook.xml");
        return nullptr;
    }
    pugi::xml_node wb = doc->m_workbook->document_element();
    const std::string ns = xml::NamespaceOf(wb);
    // The Strict namespace is checked before the general one so that it gets an unsupported
    // message rather than a damaged one.
    if (ns == kStrictMainNs) {
        error = msg::Unsupported(path, "这是 Strict Open XML 格式的工作簿");
        return nullptr;
    }
    if (ns != kMainNs || xml::LocalName(wb) != "workbook") {
        error = msg::Damaged(path, "xl/workbook.xml");
        return nullptr;
    }
    // The root may declare no relationships prefix; m_relPrefix is then empty, and AddSheet
    // declares r: itself when it adds a sheet.
    if (!xml::FindPrefixFor(wb, kRelNs, doc->m_relPrefix))
        doc->m_relPrefix.clear();
    doc->m_workbookRelsPart = xml::RelsPartOf(doc->m_workbookPart);
    if (!doc->ParseMember(doc->m_workbookRelsPart, doc->m_workbookRels)) {
        error = msg::Damaged(path, doc->m_workbookRelsPart);
        return nullptr;
    }
    doc->m_workbookRelsPart = doc->Member(doc->m_workbookRelsPart)->name;
    const std::vector<Relationship> rels = ReadRelationships(*doc->m_workbookRels);
    const std::string dir = xml::DirectoryOf(doc->m_workbookPart);

    // p is the root's prefix, used for every child lookup, so a prefixed workbook such as one
    // using x:sheets reads the same.
    const std::string p = xml::PrefixOf(wb);
    const std::string sheetsName = p + "sheets", sheetName1 = p + "sheet";
    for (pugi::xml_node s : wb.child(sheetsName.c_str()).children(sheetName1.c_str())) {
        // Each sheet other than the first one matching sheetName is recorded as another sheet
        // part, but only when its relationship is an internal worksheet with an existing member.
        // Once m_targetPart is set, a later sheet of the same name is treated as another sheet
        // too.
        if (!doc->m_targetPart.empty() || !SameUtf8SheetName(s.attribute("name").value(), sheetName)) {
            std::string relPrefix;
            const std::string id =
                xml::FindPrefixFor(s, kRelNs, relPrefix) ? s.attribute((relPrefix + "id").c_str()).value() : "";
            auto rel = std::find_if(rels.begin(), rels.end(), [&](const Relationship& r) { return r.id == id; });
            if (rel != rels.end() && !rel->external && EndsWith(rel->type, "/worksheet"))
                if (ZipMember* part = doc->Member(xml::ResolveTarget(dir, rel->target)))
                    doc->m_otherSheetParts.push_back(part->name);
            continue;
        }
        // Writers declare the relationships prefix on the root or on each <sheet>.
        std::string relPrefix;
        const std::string id =
            xml::FindPrefixFor(s, kRelNs, relPrefix) ? s.attribute((relPrefix + "id").c_str()).value() : "";
        auto rel = std::find_if(rels.begin(), rels.end(), [&](const Relationship& r) { return r.id == id; });
        // The matching sheet must resolve to a worksheet relationship; a dangling id or another
        // kind of sheet ends the load with an error.
        if (rel == rels.end() || !EndsWith(rel->type, "/worksheet")) {
            error = msg::NotAWorksheet(path, sheetName);
            return nullptr;
        }
        ZipMember* part = doc->Member(xml::ResolveTarget(dir, rel->target));
        doc->m_sheet = std::make_unique<SheetPart>();
        // The sheet's text moves into the part: it is always rewritten.
        if (part == nullptr || !doc->m_sheet->Load(std::move(part->data))) {
            error = msg::Damaged(path, xml::ResolveTarget(dir, rel->target));
            return nullptr;
        }
        // Set only after a successful load, so the loop above also uses it as the mark that the
        // target was found.
        doc->m_targetPart = part->name;
        if (doc->m_sheet->IsProtected()) {
            error = msg::SheetProtected(path, sheetName);
            return nullptr;
        }
    }
    const std::string definedName = p + "definedName";
    // Each defined name is kept as its name and text for DropStaleResults; child_value gives the
    // element's text content.
    for (pugi::xml_node n : wb.child((p + "definedNames").c_str()).children(definedName.c_str()))
        doc->m_definedNames.push_back({n.attribute("name").value(), n.child_value()});
    // Structure protection blocks only the case where a sheet must be added; rewriting an existing
    // sheet is still allowed.
    if (doc->m_targetPart.empty() && xml::IsTrue(wb.child((p + "workbookProtection").c_str()).attribute("lockStructure"))) {
        error = msg::StructureProtected(path, sheetName);
        return nullptr;
    }

    // If the relationship's member is absent, the part name stays empty, and RenderUpdate then
    // adds a new shared strings part.
    if (const Relationship* r = FindByType(rels, "/sharedStrings")) {
        if (ZipMember* m = doc->Member(xml::ResolveTarget(dir, r->target)))
            doc->m_sharedStringsPart = m->name;
    }
    // The calcChain name is kept even when its member is missing, so RemoveCalcChain can still
    // remove its relationship and override.
    if (const Relationship* r = FindByType(rels, "/calcChain"))
        doc->m_calcChainPart = xml::ResolveTarget(dir, r->target);
    // Counts only the element children of cellXfs, and the count is passed to SheetPart::Write. A
    // styles part without cellXfs gives 0; an unreadable styles part leaves m_cellXfCount unset
    // here.
    if (const Relationship* r = FindByType(rels, "/styles")) {
        Doc styles;
        if (doc->ParseMember(xml::ResolveTarget(dir, r->target), styles)) {
            pugi::xml_node root = styles->document_element();
            pugi::xml_node xfs = root.child((xml::PrefixOf(root) + "cellXfs").c_str());
            long n = 0;
            for (pugi::xml_node x : xfs.children())
                if (x.type() == pugi::node_element)
                    ++n;
            doc->m_cellXfCount = n;
        }
    }
    return doc;
}

// The zip writer's detail text goes into the user message when building fails.
bool XlsxDocument::Render(const SheetPatch& patch, std::string& out, std::string& error)
{
    if (!m_isNew)
        return RenderUpdate(patch, out, error);
    std::vector<ZipMember> members;
    for (Part& part : NewWorkbookParts(patch))
        members.push_back({std::move(part.name), std::move(part.data)});
    std::string detail;
    if (!WriteZip(members, out, detail)) {
        error = msg::BuildFailed(m_path, detail);
        return false;
    }
    return true;
}

// Tries stem.xml, then stem1.xml, stem2.xml and so on; for sheets it starts at sheet1.xml.
// Example: with xl/worksheets/sheet1.xml and sheet2.xml present, it returns
// xl/worksheets/sheet3.xml.
std::string XlsxDocument::UnusedPartName(const std::string& dir, const std::string& stem) const
{
    for (int n = stem == "sheet" ? 1 : 0;; ++n) {
        std::string name = dir + stem + (n == 0 ? "" : std::to_string(n)) + ".xml";
        bool used = std::any_of(m_members.begin(), m_members.end(),
                                [&](const ZipMember& m) { return xml::SamePartName(m.name, name); });
        if (!used)
            return name;
    }
}

// The order matters. The sheet is written first because writing adds its strings to sst, whose XML
// is taken only afterwards. DropStaleResults reads the sheet's new text from changes.replaced. The
// workbook, relationships and content types are saved only after every step that edits them.
bool XlsxDocument::RenderUpdate(const SheetPatch& patch, std::string& out, std::string& error)
{
    // Shared strings: equal plain texts are shared, new ones appended.
    SharedStringsPart sst;
    // The old shared strings text is moved into sst; with no part, the table starts empty.
    ZipMember* sstMember = m_sharedStringsPart.empty() ? nullptr : Member(m_sharedStringsPart);
    if (!sst.Load(sstMember != nullptr ? std::move(sstMember->data) : std::string())) {
        error = msg::Damaged(m_path, m_sharedStringsPart);
        return false;
    }
    std::string sheetXml;
    if (!WriteSheetXml(patch, sst, sheetXml, error))
        return false;

    PackageChanges changes;
    // Without an existing part, a new one is added with its relationship and content type
    // override.
    if (m_sharedStringsPart.empty())
        AddPart(UnusedPartName(WorkbookDir(), "sharedStrings"), "sharedStrings", kSharedStringsType, sst.Xml(),
                changes);
    else
        changes.replaced[m_sharedStringsPart] = sst.Xml();
    if (m_sheet)
        changes.replaced[m_targetPart] = std::move(sheetXml);
    else
        AddSheet(patch.sheetName, std::move(sheetXml), changes);
    RemoveCalcChain(changes);
    DropStaleResults(patch.sheetName, changes);
    AskFullCalculation();

    changes.replaced[Member(m_workbookPart)->name] = xml::SavePart(*m_workbook);
    changes.replaced[m_workbookRelsPart] = xml::SavePart(*m_workbookRels);
    changes.replaced[m_contentTypesPart] = xml::SavePart(*m_contentTypes);
    return WritePackage(changes, out, error);
}

std::string XlsxDocument::WorkbookDir() const
{
    return xml::DirectoryOf(m_workbookPart);
}

// Every text goes through sst, so the sheet refers to indexes in the same table that RenderUpdate
// saves. When Write fails without setting error, a damaged-part message is used.
bool XlsxDocument::WriteSheetXml(const SheetPatch& patch, SharedStringsPart& sst, std::string& sheetXml,
                                 std::string& error)
{
    AddString addString = [&](std::string_view text) { return sst.Add(text); };
    if (!m_sheet) {
        sheetXml = NewSheetXml(patch, addString, false);
        return true;
    }
    if (m_sheet->Write(patch, addString, m_cellXfCount, sheetXml, error))
        return true;
    if (error.empty())
        error = msg::Damaged(m_path, m_targetPart);
    return false;
}

std::string XlsxDocument::AddRelationship(std::string_view type, const std::string& part)
{
    pugi::xml_node relsRoot = m_workbookRels->document_element();
    const std::string relName = xml::PrefixOf(relsRoot) + "Relationship";
    std::set<std::string> ids;
    for (pugi::xml_node r : relsRoot.children(relName.c_str()))
        ids.insert(r.attribute("Id").value());
    std::string id;
    // Tries ids starting at rId<count+1> and counts upward past any that are taken; with rId1 to
    // rId3 present it returns rId4.
    for (std::size_t n = ids.size() + 1;; ++n) {
        id = "rId" + std::to_string(n);
        if (!ids.contains(id))
            break;
    }
    pugi::xml_node r = relsRoot.append_child(relName.c_str());
    r.append_attribute("Id").set_value(id.c_str());
    r.append_attribute("Type").set_value((std::string(kRelNs) + "/" + std::string(type)).c_str());
    // The target is made relative by cutting off the workbook directory's length, so part must
    // begin with WorkbookDir().
    r.append_attribute("Target").set_value(part.substr(WorkbookDir().size()).c_str());
    return id;
}

// Adds the relationship, a content type Override and the data to changes.added, and returns the
// new relationship id.
std::string XlsxDocument::AddPart(const std::string& part, std::string_view relationship, std::string_view contentType,
                                  std::string data, PackageChanges& changes)
{
    const std::string id = AddRelationship(relationship, part);
    pugi::xml_node typesRoot = m_contentTypes->document_element();
    pugi::xml_node o = typesRoot.append_child((xml::PrefixOf(typesRoot) + "Override").c_str());
    o.append_attribute("PartName").set_value(("/" + part).c_str());
    o.append_attribute("ContentType").set_value(std::string(contentType).c_str());
    changes.added.push_back({part, std::move(data)});
    return id;
}

// A new sheet goes after the others, with a part name, relationship id and sheet id of its
// own; it is not the selected one.
void XlsxDocument::AddSheet(const std::string& sheetName, std::string sheetXml, PackageChanges& changes)
{
    const std::string part = UnusedPartName(WorkbookDir() + "worksheets/", "sheet");
    const std::string id = AddPart(part, "worksheet", kWorksheetType, std::move(sheetXml), changes);
    pugi::xml_node wb = m_workbook->document_element();
    const std::string p = xml::PrefixOf(wb);
    pugi::xml_node sheets = wb.child((p + "sheets").c_str());
    // A workbook without <sheets> gets one, placed in kWorkbookSequence order.
    if (!sheets)
        sheets = xml::InsertInSequence(wb, p, "sheets", kWorkbookSequence);
    unsigned long maxId = 0;
    const std::string sheetElement = p + "sheet";
    for (pugi::xml_node s : sheets.children(sheetElement.c_str())) {
        std::string_view v = s.attribute("sheetId").value();
        unsigned long n = 0;
        // An id that does not parse leaves n at 0. Example: ids 1, 2 and 5 give the new sheet id
        // 6.
        std::from_chars(v.data(), v.data() + v.size(), n);
        maxId = std::max(maxId, n);
    }
    // Without a relationships prefix on the root, r: is declared there so that the new sheet's
    // r:id resolves.
    if (m_relPrefix.empty()) {
        m_relPrefix = "r:";
        wb.append_attribute("xmlns:r").set_value(std::string(kRelNs).c_str());
    }
    pugi::xml_node s = sheets.append_child((p + "sheet").c_str());
    s.append_attribute("name").set_value(sheetName.c_str());
    s.append_attribute("sheetId").set_value(maxId + 1);
    s.append_attribute((m_relPrefix + "id").c_str()).set_value(id.c_str());
    // Adding a sheet changes the sheet list, so the properties' lists are dropped.
    DropSheetLists(changes);
}

// The document properties list the sheet names with their count; both lists are optional, and
// dropping them is better than letting them disagree.
void XlsxDocument::DropSheetLists(PackageChanges& changes)
{
    Doc app;
    // A missing or unreadable properties part is left as it is.
    if (m_appPart.empty() || !ParseMember(m_appPart, app))
        return;
    pugi::xml_node root = app->document_element();
    for (const char* name : {"HeadingPairs", "TitlesOfParts"}) {
        // next is taken before remove_child, because a removed node no longer links to its
        // siblings.
        for (pugi::xml_node c = root.first_child(); c;) {
            pugi::xml_node next = c.next_sibling();
            if (c.type() == pugi::node_element && xml::LocalName(c) == name)
                root.remove_child(c);
            c = next;
        }
    }
    changes.replaced[Member(m_appPart)->name] = xml::SavePart(*app);
}

// The calculation chain lists formula cells; a cell that lost its formula makes Excel repair
// the file. Excel rebuilds the chain when it is missing.
void XlsxDocument::RemoveCalcChain(PackageChanges& changes)
{
    if (m_calcChainPart.empty())
        return;
    // The member is removed only if present; its relationship and Override are removed in any
    // case.
    if (ZipMember* m = Member(m_calcChainPart))
        changes.removed.insert(m->name);
    pugi::xml_node relsRoot = m_workbookRels->document_element();
    for (pugi::xml_node r = relsRoot.first_child(); r;) {
        pugi::xml_node next = r.next_sibling();
        if (r.type() == pugi::node_element && EndsWith(r.attribute("Type").value(), "/calcChain"))
            relsRoot.remove_child(r);
        r = next;
    }
    pugi::xml_node typesRoot = m_contentTypes->document_element();
    for (pugi::xml_node o = typesRoot.first_child(); o;) {
        pugi::xml_node next = o.next_sibling();
        // The Override's PartName carries a leading slash, so the stored name is compared with one
        // added.
        if (o.type() == pugi::node_element && xml::LocalName(o) == "Override" &&
            xml::SamePartName(o.attribute("PartName").value(), "/" + m_calcChainPart))
            typesRoot.remove_child(o);
        o = next;
    }
}

// Formulas using the cells just written lose the results computed from the old ones, so that
// readers which trust stored results compute them afresh. Sheets without such formulas are
// copied as they are.
void XlsxDocument::DropStaleResults(const std::string& sheetName, PackageChanges& changes)
{
    SheetUse use(sheetName);
    for (const auto& [name, formula] : m_definedNames)
        use.AddNameIfUsing(name, formula);
    // Another sheet is rewritten only if it holds formulas and DropCachedResults changes it; a
    // part already replaced in this render is skipped.
    for (const std::string& part : m_otherSheetParts) {
        ZipMember* m = Member(part);
        std::string xml;
        if (m != nullptr && !changes.replaced.contains(m->name) && HasFormulas(m->data) &&
            DropCachedResults(m->data, &use, xml))
            changes.replaced[m->name] = std::move(xml);
    }
    if (m_sheet) {
        // In the export's own sheet any formula may use the written cells.
        std::string& own = changes.replaced[m_targetPart];
        std::string xml;
        if (HasFormulas(own) && DropCachedResults(own, nullptr, xml))
            own = std::move(xml);
    }
}

// Excel is asked to recalculate everything on opening as well.
void XlsxDocument::AskFullCalculation()
{
    pugi::xml_node wb = m_workbook->document_element();
    const std::string p = xml::PrefixOf(wb);
    pugi::xml_node calcPr = wb.child((p + "calcPr").c_str());
    if (!calcPr)
        calcPr = xml::InsertInSequence(wb, p, "calcPr", kWorkbookSequence);
    // A missing calcPr is inserted in sequence order, and an existing fullCalcOnLoad is
    // overwritten with 1 rather than added twice.
    if (!calcPr.attribute("fullCalcOnLoad"))
        calcPr.append_attribute("fullCalcOnLoad");
    calcPr.attribute("fullCalcOnLoad").set_value("1");
}

// [Content_Types].xml first, then the parts in their old order, then the new ones.
bool XlsxDocument::WritePackage(PackageChanges& changes, std::string& out, std::string& error)
{
    std::vector<ZipMember> members;
    members.reserve(m_members.size() + changes.added.size());
    // Its text always comes from changes.replaced, which RenderUpdate sets before calling.
    members.push_back({m_contentTypesPart, std::move(changes.replaced[m_contentTypesPart])});
    for (ZipMember& m : m_members) {
        if (m.name == m_contentTypesPart || changes.removed.contains(m.name))
            continue;
        auto it = changes.replaced.find(m.name);
        // Each member takes its replaced text when there is one, else its own data, which is moved
        // out.
        members.push_back({m.name, it != changes.replaced.end() ? std::move(it->second) : std::move(m.data)});
    }
    // Added parts come last, in the order they were added.
    for (ZipMember& m : changes.added)
        members.push_back(std::move(m));
    std::string detail;
    if (!WriteZip(members, out, detail)) {
        error = msg::BuildFailed(m_path, detail);
        return false;
    }
    return true;
}

}  // namespace workbook
