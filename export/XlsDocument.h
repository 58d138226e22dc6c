#pragma once
// An Excel 97-2003 workbook: a BIFF8 Workbook stream inside an OLE2 compound file.
// Updating one rewrites only what the export changes: the sheet it writes (its cell table,
// INDEX and DIMENSIONS), the shared strings, and the positions that follow from them. Other
// records, sheets and streams are copied as they are.

#include "export/BiffCellTable.h"
#include "export/BiffRecords.h"
#include "export/BiffStrings.h"
#include "export/CompoundFile.h"
#include "export/WorkbookDocument.h"

#include <memory>
#include <string>
#include <vector>

namespace workbook {

class XlsDocument : public WorkbookDocument {
public:
    static std::unique_ptr<XlsDocument> CreateNew(const std::string& path);
    // Null with a text for the user when the workbook must not be updated.
    static std::unique_ptr<XlsDocument> Load(CompoundFile file, const std::string& path, const std::string& sheetName,
                                             std::string& error);

    std::size_t MaxRows() const override { return 65536; }
    bool IsLegacyFormat() const override { return true; }
    bool Render(const SheetPatch& patch, std::string& out, std::string& error) override;

private:
    struct Substream {
        std::size_t first = 0, last = 0;  // record indexes of its BOF and EOF
    };
    struct Sheet {
        std::u16string name;
        std::size_t boundSheet = 0;  // record index of its BOUNDSHEET
        int substream = -1;          // index into m_substreams
    };

    struct ColInfo {
        std::uint16_t first, last, xf;
    };
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    // Where things are in the export's sheet when it exists.
    struct TargetLayout {
        std::size_t regionFirst = kNone, regionLast = kNone;  // the cell table's records
        std::vector<std::size_t> interleaved;  // other records found between them, kept after the table
        bool hasDimensions = false;
        biff::Area dimensions;
        bool dimensionsEmpty = true;
        std::vector<ColInfo> colInfo;
    };

    bool Parse(const std::string& path, const std::string& sheetName, std::string& error);
    bool ParseTarget(std::string& error);
    std::uint16_t DefaultCellXf() const;
    bool RenderNew(const SheetPatch& patch, std::string& out, std::string& error);
    bool RenderUpdate(const SheetPatch& patch, std::string& out, std::string& error);

    // The shared strings after an update.
    struct StringUse {
        std::uint32_t cellRefs = 0;        // cells that use one
        std::vector<std::uint32_t> remap;  // old index -> new
        bool renumbered = false;           // some index changed
    };
    // Where the globals' BOUNDSHEET records went in the new stream.
    struct GlobalsLayout {
        std::vector<std::size_t> boundSheets;  // of m_sheets
        std::size_t addedBoundSheet = kNone;   // of the added sheet
    };
    int TargetSubstream() const { return m_target < 0 ? -1 : m_sheets[m_target].substream; }
    bool ApplyPatch(const SheetPatch& patch, biff::CellTable& table, biff::RecordStore& store, std::string& error);
    StringUse CompactStrings(biff::CellTable& table, biff::RecordStore& store);
    GlobalsLayout WriteGlobals(biff::StreamWriter& w, const std::u16string& newSheetName, std::uint32_t stringRefs);
    void WriteSheets(biff::StreamWriter& w, const biff::CellTable& table, const StringUse& strings,
                     const GlobalsLayout& globals) const;
    void CopySubstream(biff::StreamWriter& w, const Substream& s, const std::vector<std::uint32_t>* remap) const;
    void WriteTargetSheet(biff::StreamWriter& w, const biff::CellTable& table) const;

    bool m_isNew = true;
    std::string m_path;
    CompoundFile m_file;
    std::string m_stream;  // the Workbook stream the records point into
    std::vector<biff::Record> m_records;
    std::size_t m_globalsEnd = 0;
    std::vector<Substream> m_substreams;
    std::vector<Sheet> m_sheets;
    int m_target = -1;  // index into m_sheets of the export's sheet, -1 when it must be added
    bool m_bookProtected = false;
    std::vector<bool> m_xfIsStyle;
    bool m_hasSst = false;
    biff::SharedStringTable m_sst;
    biff::CellTable m_table;  // the export's sheet, when it exists
    TargetLayout m_layout;
};

}  // namespace workbook
