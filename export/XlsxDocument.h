#pragma once
// An Office Open XML workbook (.xlsx, .xlsm, .xltx): a zip package of XML parts. Updating one
// rewrites the export's worksheet, the shared strings and the workbook's lists that a new sheet
// needs; every other part is copied unchanged.

#include "export/WorkbookDocument.h"
#include "export/ZipPackage.h"

#include "export/XlsxSheetPart.h"

#include <pugixml.hpp>

#include <memory>
#include <string>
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
    bool RenderUpdate(const SheetPatch& patch, std::string& out, std::string& error);
    std::string UnusedPartName(const std::string& dir, const std::string& stem) const;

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
