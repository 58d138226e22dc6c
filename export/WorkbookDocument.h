#pragma once
// A workbook being exported into: either a new one or an existing file read into memory. The
// export's rows are written into it in one go, producing the bytes of the new file.

#include "export/SheetPatch.h"

#include <cstddef>
#include <memory>
#include <string>

namespace workbook {

class WorkbookDocument {
public:
    virtual ~WorkbookDocument() = default;

    // Most rows a sheet of this format holds.
    virtual std::size_t MaxRows() const = 0;
    // True for the Excel 97-2003 format (its row limit is the one users meet).
    virtual bool IsLegacyFormat() const = 0;

    // The whole file with the patch written into its sheet. False with a text for the user when
    // the patch cannot be written without damaging the workbook. Called once.
    virtual bool Render(const SheetPatch& patch, std::string& out, std::string& error) = 0;
};

// Ends in ".xlsx", whatever the case: such a new file gets the Office Open XML format, any
// other name the Excel 97-2003 one.
bool NameAsksForXlsx(const std::string& path);

// Prepares the export into path. A missing file gives a new workbook in the format its name
// asks for; an existing workbook is read to be updated, by its content whatever its name. A file
// that exists and is not a workbook (an empty one too) gives a new workbook as well, and
// otherFile says so: saving would replace that file, which is for the caller to allow. Null with
// a text for the user when the file cannot be read or must not be touched (encrypted, protected,
// damaged, a format we cannot update).
std::unique_ptr<WorkbookDocument> OpenWorkbookDocument(const std::string& path, const std::string& sheetName,
                                                       bool& otherFile, std::string& error);

}  // namespace workbook
