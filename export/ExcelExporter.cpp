/*
 * Holds one export from OpenSheet to SaveAndClose: m_book is the opened workbook document, m_sheet
 * gathers the header and row cells in memory, and m_nRow counts the sheet rows. OpenWorkbook is
 * OpenSheet with the fixed sheet name and six titles. WriteRow fills that layout, and WriteCells
 * fills any other. The workbook is rendered and the file replaced only in SaveAndClose, and every
 * way out of it ends in Reset.
 */
#include "export/ExcelExporter.h"

#include "export/ExportMessages.h"
#include "export/FileReplace.h"
#include "export/WorkbookDocument.h"
#include "platform/CodePage.h"

#include <new>

namespace {

constexpr std::size_t kColumns = 6;
// Six titles, one for each cell that WriteRow adds.
const char* const kHeader[kColumns] = {"序列", "产品名称", "型号规格", "单位", "装箱数", "单价"};

}  // namespace

ExcelExporter::ExcelExporter() = default;
ExcelExporter::~ExcelExporter() = default;

void ExcelExporter::Reset()
{
    m_book.reset();
    m_sheet = {};
    m_nRow = 0;
}

bool ExcelExporter::OpenWorkbook(const std::string& strPath, OtherFile other)
{
    return OpenSheet(strPath, kSheetName, std::vector<std::string>(std::begin(kHeader), std::end(kHeader)), other);
}

bool ExcelExporter::OpenSheet(const std::string& strPath, const std::string& strSheetName,
                              const std::vector<std::string>& titles, OtherFile other)
{
    Reset();  // whatever an earlier export left behind
    m_strError.clear();
    m_bRefusedOtherFile = false;
    try {
        bool otherFile = false;
        m_book = workbook::OpenWorkbookDocument(strPath, strSheetName, otherFile, m_strError);
        // The file opened but is not a workbook: with Refuse the document is dropped, and
        // RefusedOtherFile tells the caller why.
        if (m_book && otherFile && other == OtherFile::Refuse) {
            Reset();
            m_strError = workbook::msg::NotAWorkbook(strPath);
            m_bRefusedOtherFile = true;
        }
        if (!m_book)
            return false;
        m_sheet.sheetName = strSheetName;
        m_sheet.columns = titles.size();
        for (const std::string& title : titles)
            m_sheet.AddText(title);
        // The header is row 1; WriteRow and WriteCells raise m_nRow before they add their cells.
        m_nRow = 1;
        return true;
    } catch (const std::bad_alloc&) {
        // Within the limits and still more than the memory there is: too large all the same.
        Reset();
        m_strError = workbook::msg::TooLarge(strPath);
        return false;
    }
}

void ExcelExporter::WriteRow(const ExportRow& row)
{
    // WriteRow adds exactly kColumns cells, so it does nothing unless the open sheet has that many
    // titles.
    if (!m_book || m_sheet.columns != kColumns)
        return;
    ++m_nRow;
    m_sheet.AddNumber(row.nSeq);
    m_sheet.AddText(codepage::GbkToUtf8(row.strName));
    m_sheet.AddText(codepage::GbkToUtf8(row.strModel));
    m_sheet.AddText(codepage::GbkToUtf8(row.strUnit));
    m_sheet.AddNumber(row.nPackQty);
    m_sheet.AddNumber(row.dPrice);
}

void ExcelExporter::WriteCells(const std::vector<ExportCell>& cells)
{
    if (!m_book)
        return;
    ++m_nRow;
    // One cell per title: with 4 titles and 2 cells, the row gets those 2 and then 2 empty texts.
    // Cells past the last title are ignored.
    for (std::size_t c = 0; c < m_sheet.columns; ++c) {
        if (c >= cells.size())
            m_sheet.AddText({});
        else if (cells[c].bNumber)
            m_sheet.AddNumber(cells[c].dValue);
        else
            m_sheet.AddText(codepage::GbkToUtf8(cells[c].strText));
    }
}

bool ExcelExporter::SaveAndClose(const std::string& strPath)
{
    m_strError.clear();
    bool ok = false;
    try {
        if (!m_book) {
            m_strError = "没有正在进行的导出。";
        } else if (m_sheet.Rows() > m_book->MaxRows()) {
            m_strError = workbook::msg::TooManyRows(m_sheet.Rows(), m_book->MaxRows(), m_book->IsLegacyFormat());
        } else {
            std::string bytes, reason;
            if (m_book->Render(m_sheet, bytes, m_strError)) {
                // reason holds only the cause, so m_strError gets the full message with the path.
                ok = workbook::ReplaceFileContents(strPath, bytes, reason);
                if (!ok)
                    m_strError = workbook::msg::CannotSave(strPath, reason);
            }
        }
    } catch (const std::bad_alloc&) {
        m_strError = workbook::msg::TooLarge(strPath);
        ok = false;
    }
    Reset();
    return ok;
}
