/*
 * Reads and writes the issuer's JSON file in the data folder, and keeps copies of its logo and
 * stamp. LoadIssuer goes through ReadKeptFile with ParseIssuer, which turns the bare image names
 * in the file into full paths in that folder. SaveIssuer first copies in, with KeepImage, any
 * image given from somewhere else, then writes the file with bare names only. For a numbered
 * quote, KeepIssuerForQuote copies the images into the quotes folder under names made from their
 * content, and KeptIssuerInFolder turns those names back into paths when the quote is put out.
 */
#include "quote/QuoteIssuer.h"

#include <QCryptographicHash>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>

#include <filesystem>

#include "export/FileReplace.h"
#include "quote/QuoteFile.h"
#include "quote/QuoteNumbering.h"

namespace quote {
namespace {

// Written as the "format" value and required on reading, together with version 1; a file lacking
// either is not taken as an issuer.
constexpr const char* kFormat = "quorvel-issuer";

bool ParseIssuer(const std::string& bytes, const std::filesystem::path& folder, QuoteIssuer& issuer)
{
    // The file is read into a local issuer and moved into issuer only at the end, so on any false
    // the caller's issuer is left as it was.
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(bytes));
    const QJsonObject o = doc.object();
    if (!doc.isObject() || o.value("format").toString() != QLatin1String(kFormat) || o.value("version").toInt() != 1)
        return false;
    QuoteIssuer read;
    for (const IssuerField& f : kIssuerFields) {
        const QJsonValue v = o.value(QLatin1String(f.key));
        // A missing key leaves its field empty, so a file holding only "name" still parses; a key
        // present with a number or any other non-string value fails the whole file.
        if (v.isUndefined())
            continue;
        if (!v.isString())
            return false;
        read.*f.field = v.toString().toStdString();
    }
    // The images are kept by name in the folder, never anywhere a hand-edited file points to.
    for (std::string* image : {&read.strLogo, &read.strStamp}) {
        if (image->empty())
            continue;
        // Only a bare name is accepted: "issuer-logo.png" becomes folder/issuer-logo.png, while
        // "a/b.png" or "../x.png" fails the parse, and the caller then puts the file aside.
        if (image->find('/') != std::string::npos || image->starts_with("."))
            return false;
        *image = (folder / *image).string();
    }
    issuer = std::move(read);
    return true;
}

// Copies the image at source into folder as name, unless it is that kept copy already; answers
// the kept path, or nothing with the reason.
std::optional<std::string> KeepImage(const std::filesystem::path& folder, const std::string& source,
                                     const char* name, const char* what, std::string& error)
{
    const std::filesystem::path kept = folder / name;
    // SaveIssuer is handed back the full paths LoadIssuer made, so an unchanged logo matches kept
    // exactly and is not read and written onto itself.
    if (source == kept.string())
        return source;
    std::string bytes, reason;
    if (workbook::ReadWholeFile(source, bytes, reason) != workbook::ReadResult::Ok) {
        error = std::string("无法读取") + what + "图片“" + source + "”" + (reason.empty() ? "" : "：" + reason);
        return std::nullopt;
    }
    QImage image;
    // The bytes are only checked to decode as PNG; the copy written is the bytes as read, not a
    // re-encoded image.
    if (!image.loadFromData(QByteArray::fromStdString(bytes), "PNG")) {
        error = std::string(what) + "图片“" + source + "”不是 PNG 图片";
        return std::nullopt;
    }
    if (!workbook::ReplaceFileContents(kept.string(), bytes, reason)) {
        error = "无法保存“" + kept.string() + "”：" + reason;
        return std::nullopt;
    }
    return kept.string();
}

}  // namespace

bool LoadIssuer(const std::string& folder, QuoteIssuer& issuer, std::string& error, std::string& notice)
{
    const std::string path = (std::filesystem::path(folder) / kIssuerFile).string();
    std::string aside;
    const auto parse = [&](const std::string& bytes) { return ParseIssuer(bytes, folder, issuer); };
    // Failed, a file that cannot be read at all, is the only false; Parsed leaves issuer as
    // ParseIssuer set it.
    switch (ReadKeptFile(path, "我方信息", parse, aside, error)) {
    case KeptFileRead::Failed: return false;
    case KeptFileRead::Parsed: return true;
    case KeptFileRead::PutAside: notice = "我方信息文件已损坏，已改名为“" + aside + "”，请重新填写我方信息。"; break;
    case KeptFileRead::Missing: break;
    }
    // Missing and PutAside both end here with an empty issuer, the latter with notice set.
    issuer = {};
    return true;
}

// issuer is taken by value so its image paths can be rewritten to the kept copies without touching
// the caller's.
bool SaveIssuer(const std::string& folder, QuoteIssuer issuer, std::string& error)
{
    const std::filesystem::path dir(folder);
    std::error_code ec;
    // create_directories answers true only when it made the folder, so owner-only permissions go
    // on a new folder and never change an existing one; an error from either call ends the save.
    if (std::filesystem::create_directories(dir, ec))
        std::filesystem::permissions(dir, std::filesystem::perms::owner_all, ec);
    if (ec) {
        error = "无法创建文件夹“" + folder + "”：" + ec.message();
        return false;
    }
    QJsonObject o;
    o["format"] = QLatin1String(kFormat);
    o["version"] = 1;
    const struct {
        std::string* path;
        const char* name;
        const char* what;
    } images[] = {{&issuer.strLogo, "issuer-logo.png", "标志"}, {&issuer.strStamp, "issuer-stamp.png", "印章"}};
    // The images are copied before issuer.json is written, so a failed copy returns with
    // issuer.json as it was.
    for (const auto& image : images) {
        if (image.path->empty())
            continue;
        const std::optional<std::string> kept = KeepImage(dir, *image.path, image.name, image.what, error);
        if (!kept)
            return false;
        *image.path = *kept;
    }
    for (const IssuerField& f : kIssuerFields) {
        std::string value = issuer.*f.field;
        // Only the file name is stored, ".../issuer-logo.png" as "issuer-logo.png", which is the
        // form ParseIssuer accepts and joins back to the folder.
        if (f.field == &QuoteIssuer::strLogo || f.field == &QuoteIssuer::strStamp)
            value = value.empty() ? std::string() : std::filesystem::path(value).filename().string();
        o[QLatin1String(f.key)] = QString::fromStdString(value);
    }
    const std::string path = (dir / kIssuerFile).string();
    std::string reason;
    if (!workbook::ReplaceFileContents(path, QJsonDocument(o).toJson().toStdString(), reason)) {
        error = "无法保存我方信息“" + path + "”：" + reason;
        return false;
    }
    return true;
}

bool IsKeptImageName(const std::string& name)
{
    // The bare-name rule ParseIssuer applies, plus a cap of 100 bytes: "x.png" passes; "", ".png"
    // and "x/y.png" do not.
    return !name.empty() && name.size() <= 100 && name.find('/') == std::string::npos && !name.starts_with(".");
}

bool KeepIssuerForQuote(const std::string& folder, const QuoteIssuer& issuer, QuoteIssuer& kept, std::string& error)
{
    kept = issuer;
    // For example folder/quotes/issuer-images.
    const std::filesystem::path dir = std::filesystem::path(folder) / QuoteNumbering::kQuotesFolder / kKeptIssuerImages;
    bool ok = true;
    for (std::string* image : {&kept.strLogo, &kept.strStamp}) {
        if (image->empty())
            continue;
        const std::string source = *image;
        // Cleared first, so an image that fails below stays off kept rather than naming the user's
        // original path.
        image->clear();
        std::string bytes, reason;
        if (workbook::ReadWholeFile(source, bytes, reason) != workbook::ReadResult::Ok) {
            error = "无法读取图片“" + source + "”" + (reason.empty() ? "" : "：" + reason);
            ok = false;
            // A failure does not stop the other image; ok turns false and error holds the last
            // reason.
            continue;
        }
        // The same picture keeps one copy, however many quotes carry it.
        const std::string name = QCryptographicHash::hash(QByteArray::fromStdString(bytes), QCryptographicHash::Sha256)
                                     .toHex()
                                     .left(32)
                                     .toStdString() +
                                 ".png";
        const std::filesystem::path copy = dir / name;
        std::error_code ec;
        // A copy already there is not written again, since the same name comes from the same
        // bytes; only a new picture is saved.
        if (!std::filesystem::exists(copy, ec)) {
            // Made for the user alone, as the data folder is.
            for (const std::filesystem::path& made : {dir.parent_path(), dir})
                if (!ec && std::filesystem::create_directory(made, ec))
                    std::filesystem::permissions(made, std::filesystem::perms::owner_all, ec);
            // ec covers the existence check and making quotes, then issuer-images, each tried only
            // while no error has come; a folder already existing is not an error.
            if (ec || !workbook::ReplaceFileContents(copy.string(), bytes, reason)) {
                error = "无法保存“" + copy.string() + "”：" + (ec ? ec.message() : reason);
                ok = false;
                continue;
            }
        }
        *image = name;
    }
    return ok;
}

QuoteIssuer KeptIssuerInFolder(const std::string& folder, const QuoteIssuer& kept)
{
    // A name that IsKeptImageName refuses becomes empty, so the outputs leave that image off
    // instead of opening whatever path the quote file holds.
    QuoteIssuer issuer = kept;
    const std::filesystem::path dir = std::filesystem::path(folder) / QuoteNumbering::kQuotesFolder / kKeptIssuerImages;
    for (std::string* image : {&issuer.strLogo, &issuer.strStamp})
        if (!image->empty())
            *image = IsKeptImageName(*image) ? (dir / *image).string() : std::string();
    return issuer;
}

}  // namespace quote
