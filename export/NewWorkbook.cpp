/*
 * Builds a workbook holding only one sheet and writes it over path. The file name picks the
 * format, and the patch's row count is checked against that format's limit before anything is
 * rendered. The bytes are then saved through ReplaceFileContents.
 */
#include "export/NewWorkbook.h"

#include "export/ExportMessages.h"
#include "export/FileReplace.h"
#include "export/XlsDocument.h"
#include "export/XlsxDocument.h"

#include <new>

namespace workbook {

bool WriteNewWorkbook(const std::string& path, const SheetPatch& patch, std::string& error)
{
    try {
        std::unique_ptr<WorkbookDocument> book;
        if (NameAsksForXlsx(path))
            book = XlsxDocument::CreateNew(path);
        else
            book = XlsDocument::CreateNew(path);
        if (patch.Rows() > book->MaxRows()) {
            // Checked before Render, so a patch that is too tall gets the row-limit text naming
            // the format's limit.
            error = msg::TooManyRows(patch.Rows(), book->MaxRows(), book->IsLegacyFormat());
            return false;
        }
        // Render puts its own user text into error directly. reason only carries
        // ReplaceFileContents's low-level cause, which is wrapped into the save message.
        std::string bytes, reason;
        if (!book->Render(patch, bytes, error))
            return false;
        if (!ReplaceFileContents(path, bytes, reason)) {
            error = msg::CannotSave(path, reason);
            return false;
        }
        return true;
    } catch (const std::bad_alloc&) {
        error = msg::CannotSave(path, "内存不足");
        return false;
    }
}

}  // namespace workbook
