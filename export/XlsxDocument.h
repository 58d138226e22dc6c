#pragma once
// An Office Open XML workbook (.xlsx, .xlsm, .xltx): a zip package of XML parts. Updating one
// rewrites the export's worksheet, the shared strings and the workbook's lists that a new sheet
// needs; every other part is copied unchanged.

#include "export/WorkbookDocument.h"
#include "export/ZipPackage.h"

#include "export/XlsxSharedStrings.h"
#include "export/XlsxSheetPart.h"

#include <pugixml.hpp>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace workbook {

class XlsxDocument : public WorkbookDocument {
public:
    static std::unique_ptr<XlsxDocument> CreateNew(const std::string& path);
    // Null with notWorkbook set when the package is no spreadsheet (it is then replaced), or
    // with a text for the user when the workbook must not be updated.
    static std::unique_ptr<XlsxDocument> Load(std::vector<ZipMember> members, const std::string& path,
                                              const std::string& sheetName, bool& notWorkbook, std::string& error);

    std::size_t MaxRows() const override { return 1048576; }
    bool IsLegacyFormat() const override { return false; }
    bool Render(const SheetPatch& patch, std::string& out, std::string& error) override;

private:
    using Doc = std::unique_ptr<pugi::xml_document>;

    ZipMember* Member(std::string_view name);
    bool ParseMember(std::string_view name, Doc& doc);
    std::string UnusedPartName(const std::string& dir, const std::string& stem) const;

    // What an update does to the package besides the edited trees.
    struct PackageChanges {
        std::map<std::string, std::string> replaced;  // part name -> new data
        std::vector<ZipMember> added;
        std::set<std::string> removed;
    };
    bool RenderUpdate(const SheetPatch& patch, std::string& out, std::string& error);
    std::string WorkbookDir() const;
    bool WriteSheetXml(const SheetPatch& patch, xlsx::SharedStringsPart& sst, std::string& sheetXml,
                       std::string& error);
    std::string AddRelationship(std::string_view type, const std::string& part);
    // Adds part with its relationship from the workbook and its content type; answers the
    // relationship's id.
    std::string AddPart(const std::string& part, std::string_view relationship, std::string_view contentType,
                        std::string data, PackageChanges& changes);
    void AddSheet(const std::string& sheetName, std::string sheetXml, PackageChanges& changes);
    void DropSheetLists(PackageChanges& changes);
    void RemoveCalcChain(PackageChanges& changes);
    void DropStaleResults(const std::string& sheetName, PackageChanges& changes);
    void AskFullCalculation();
    bool WritePackage(PackageChanges& changes, std::string& out, std::string& error);

    bool m_isNew = true;
    std::string m_path;
    std::vector<ZipMember> m_members;
    std::string m_contentTypesPart, m_workbookPart, m_workbookRelsPart;
    Doc m_contentTypes, m_workbook, m_workbookRels;
    std::string m_relPrefix;  // the prefix of r:id in the workbook part
    std::string m_targetPart;  // the export's sheet, when it exists
    std::unique_ptr<xlsx::SheetPart> m_sheet;
    std::string m_sharedStringsPart, m_calcChainPart, m_appPart;
    long m_cellXfCount = 0;
    std::vector<std::string> m_otherSheetParts;  // worksheets whose formulas may use the export's
    std::vector<std::pair<std::string, std::string>> m_definedNames;  // name, formula
};

}  // namespace workbook
