/*
 * Decides what kind of file lies at a path and returns the WorkbookDocument to export into.
 * OpenWorkbookDocument reads the file whole under a size limit and tells an OLE2 compound file
 * from a zip by its leading bytes. It unpacks either one under a single ReadBudget and hands the
 * result to XlsDocument or XlsxDocument. A missing file, or one that is no workbook, gives a new
 * document whose format the name picks; in the second case otherFile is set so the caller can
 * decide whether to replace it.
 */
#include "export/WorkbookDocument.h"

#include "export/CompoundFile.h"
#include "export/ExportMessages.h"
#include "export/FileReplace.h"
#include "export/GsfSupport.h"
#include "export/WorkbookLimits.h"
#include "export/XlsDocument.h"
#include "export/XlsxDocument.h"
#include "export/ZipPackage.h"

#include <strings.h>

namespace workbook {
namespace {

// For new documents only the extension counts; the content decides only when a file is read.
std::unique_ptr<WorkbookDocument> NewFor(const std::string& path)
{
    if (NameAsksForXlsx(path))
        return XlsxDocument::CreateNew(path);
    return XlsDocument::CreateNew(path);
}

}  // namespace

bool NameAsksForXlsx(const std::string& path)
{
    constexpr std::string_view ext = ".xlsx";
    // Compares the last five bytes without case: "Q.XLSX" matches, while "a.xlsm" and "a.xls" do
    // not. A path shorter than five bytes never matches.
    return path.size() >= ext.size() && ::strcasecmp(path.c_str() + path.size() - ext.size(), ext.data()) == 0;
}

std::unique_ptr<WorkbookDocument> OpenWorkbookDocument(const std::string& path, const std::string& sheetName,
                                                       bool& otherFile, std::string& error)
{
    // Cleared first, so every null return and every real workbook leave it false. Only
    // replaceOther sets it.
    otherFile = false;
    // A file that is no workbook: a new one takes its place if the caller allows it.
    auto replaceOther = [&] {
        otherFile = true;
        return NewFor(path);
    };
    std::string bytes, reason;
    // regularOnly makes a FIFO or a device come back as NotRegular before any read that could hang
    // or never end.
    switch (ReadWholeFile(path, bytes, reason, ReadLimits{kMaxWorkbookFileBytes, true})) {
    case ReadResult::Missing:
        return NewFor(path);
    case ReadResult::Failed:
        error = msg::CannotRead(path, reason);
        return nullptr;
    case ReadResult::NotRegular:
        // Not offered for replacing either: the save would rename a file over a device or a pipe.
        error = msg::NotAWorkbook(path);
        return nullptr;
    case ReadResult::TooLarge: error = msg::TooLarge(path); return nullptr;
    case ReadResult::Ok:
        break;
    }
    // One budget covers every member of this archive. exceeded then tells a too-large file apart
    // from a damaged one when unpacking fails.
    ReadBudget budget{kMaxUnpackedBytes};

    if (HasCompoundFileMagic(bytes)) {
        CompoundFile file;
        if (!ReadCompoundFile(bytes, file, reason, budget)) {
            error = budget.exceeded ? msg::TooLarge(path) : msg::Damaged(path, reason);
            return nullptr;
        }
        // The streams are checked in this order, so a Workbook stream wins even when other streams
        // are present too.
        if (file.FindStream("Workbook") != nullptr)
            return XlsDocument::Load(std::move(file), path, sheetName, error);
        // A password-protected .xlsx is an OLE2 file holding the encrypted package.
        if (file.FindStream("EncryptedPackage") != nullptr) {
            error = msg::Encrypted(path);
            return nullptr;
        }
        // A Book stream with no Workbook stream is reported as an older format, not treated as
        // some other document to replace.
        if (file.FindStream("Book") != nullptr) {
            error = msg::OldFormat(path);
            return nullptr;
        }
        return replaceOther();  // some other document, a Word file for instance
    }

    if (HasZipMagic(bytes)) {
        std::vector<ZipMember> members;
        if (!ReadZip(bytes, members, reason, budget)) {
            error = budget.exceeded ? msg::TooLarge(path) : msg::Damaged(path, reason);
            return nullptr;
        }
        // Checked before XlsxDocument::Load, so an OpenDocument spreadsheet is refused rather than
        // replaced as a zip that is no workbook.
        for (const ZipMember& m : members) {
            if (m.name == "mimetype" && m.data.starts_with("application/vnd.oasis.opendocument.spreadsheet")) {
                error = msg::Unsupported(path, "这是 OpenDocument 电子表格（.ods）");
                return nullptr;
            }
        }
        bool notWorkbook = false;
        auto doc = XlsxDocument::Load(std::move(members), path, sheetName, notWorkbook, error);
        if (doc)
            return doc;
        // Load sets notWorkbook when the package is not a workbook; such a file may be replaced.
        // Any other null keeps Load's error text.
        if (notWorkbook)
            return replaceOther();
        return nullptr;
    }
    // Neither magic, such as an empty file or plain text: it is treated as some other file.
    return replaceOther();
}

}  // namespace workbook
