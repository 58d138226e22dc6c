/*
 * Reads and writes the program's settings in the QSettings store named by kOrganisation and
 * kApplication, opening a short-lived store object in each function rather than keeping one open.
 * Texts come back in one of three forms: GBK converted from the stored UTF-16, falling back to a
 * UTF-8 default; UTF-8 as written and trimmed, with a list from the store joined again by commas;
 * or UTF-8 as stored. Column widths and the window rectangle share one integer-list reader and one
 * writer. Each read is checked, so an unreadable value gives the caller nothing or the default.
 */
#include "config/Settings.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QString>

#include "platform/CodePage.h"

namespace settings {
namespace {

// The stored text of key as UTF-16, or nothing when the store has no such key.
std::optional<QString> Stored(const char* key)
{
    QSettings store(QString::fromLatin1(kOrganisation), QString::fromLatin1(kApplication));
    QVariant value = store.value(QString::fromLatin1(key));
    if (!value.isValid())
        return std::nullopt;
    return value.toString();
}

// Only a missing key falls back to the default, so a key stored with empty text gives an empty GBK
// string.
std::string GbkSetting(const char* key, const char* utf8Default)
{
    if (std::optional<QString> text = Stored(key))
        return codepage::Utf16ToGbk(std::u16string_view(reinterpret_cast<const char16_t*>(text->utf16()), text->size()));
    return codepage::Utf8ToGbk(utf8Default);
}

// A setting as written, UTF-8. The store reads an unquoted value with commas as a list (a list of
// keys is written that way): it is joined back as it stood.
std::string PlainSetting(const char* key)
{
    QSettings store(QString::fromLatin1(kOrganisation), QString::fromLatin1(kApplication));
    QVariant value = store.value(QString::fromLatin1(key));
    // Only the joined text is trimmed, so blanks next to commas inside a list stay as the store
    // returned them. A missing key gives an invalid value whose text is empty, so the result is
    // empty.
    QString text = value.typeId() == QMetaType::QStringList ? value.toStringList().join(QLatin1Char(','))
                                                            : value.toString();
    return text.trimmed().toStdString();
}

// A stored list of integers, written as a list or as one text with commas; nothing when any
// item is not a whole number.
std::optional<std::vector<int>> StoredIntegers(const char* key)
{
    QSettings store(QString::fromLatin1(kOrganisation), QString::fromLatin1(kApplication));
    const QVariant value = store.value(QString::fromLatin1(key));
    if (!value.isValid())
        return std::nullopt;
    // A single text is split at commas, so "0,50,100" gives 0, 50 and 100. An empty stored text
    // splits into one empty item, which fails toInt and turns the whole result into nothing.
    const QStringList items = value.typeId() == QMetaType::QStringList ? value.toStringList()
                                                                       : value.toString().split(QLatin1Char(','));
    std::vector<int> numbers;
    for (const QString& item : items) {
        bool ok = false;
        // Items are trimmed, so " 50" reads as 50. One bad item, such as "5px", drops the whole
        // list rather than giving a shorter one.
        const int n = item.trimmed().toInt(&ok);
        if (!ok)
            return std::nullopt;
        numbers.push_back(n);
    }
    return numbers;
}

void StoreIntegers(const char* key, const std::vector<int>& numbers)
{
    QStringList items;
    for (int n : numbers)
        items.push_back(QString::number(n));
    QSettings store(QString::fromLatin1(kOrganisation), QString::fromLatin1(kApplication));
    // Written as a list, so a later read takes StoredIntegers' list branch rather than splitting
    // text.
    store.setValue(QString::fromLatin1(key), items);
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
        if (c != prefix[i])
            return false;
    }
    return true;
}

}  // namespace

std::optional<std::string> NormaliseServerBase(std::string_view text)
{
    constexpr std::string_view kSpace = " \t\r\n";
    std::size_t first = text.find_first_not_of(kSpace);
    if (first == std::string_view::npos)
        return std::nullopt;
    text = text.substr(first, text.find_last_not_of(kSpace) + 1 - first);
    std::size_t schemeLength = 0;
    if (StartsWithNoCase(text, "http://"))
        schemeLength = 7;
    else if (StartsWithNoCase(text, "https://"))
        schemeLength = 8;
    else
        return std::nullopt;
    if (text.size() == schemeLength || text[schemeLength] == '/')
        return std::nullopt;  // no host
    // Every byte is checked, so spaces, control characters and each UTF-8 byte of a non-ASCII host
    // are refused.
    for (char c : text)
        if (static_cast<unsigned char>(c) <= ' ' || static_cast<unsigned char>(c) >= 0x7F)
            return std::nullopt;  // addresses go on the wire as they stand
    std::string base(text);
    if (base.back() != '/')
        base += '/';
    return base;
}

std::string ServerBase()
{
    // A stored value that fails NormaliseServerBase is ignored, not reported, and the compiled
    // default is returned as it stands.
    if (std::optional<QString> text = Stored(kServerBaseKey))
        if (std::optional<std::string> base = NormaliseServerBase(text->toStdString()))
            return *base;
    return kDefaultServerBase;
}

std::string CopyrightNotice()
{
    return GbkSetting(kCopyrightKey, kDefaultCopyright);
}

std::string ContactPhone()
{
    return GbkSetting(kContactPhoneKey, kDefaultContactPhone);
}

std::string DataDir()
{
    return PlainSetting(kDataDirKey);
}

std::string UpdateCaFile()
{
    return PlainSetting(kUpdateCaFileKey);
}

std::string UpdatePublicKey()
{
    return PlainSetting(kUpdatePublicKeyKey);
}

std::optional<std::vector<int>> ColumnWidths(const char* key)
{
    // A single width outside 0 to 4000 drops the whole list: "0,50,5000" gives nothing, and so
    // does an empty list.
    constexpr int kWidest = 4000;
    std::optional<std::vector<int>> widths = StoredIntegers(key);
    if (!widths || widths->empty())
        return std::nullopt;
    for (int w : *widths)
        if (w < 0 || w > kWidest)
            return std::nullopt;
    return widths;
}

void SetColumnWidths(const char* key, const std::vector<int>& widths)
{
    StoreIntegers(key, widths);
}

std::optional<WindowPlacement> StoredWindowPlacement()
{
    const std::optional<std::vector<int>> rect = StoredIntegers(kWindowGeometryKey);
    // The rectangle needs exactly four integers (x, y, width, height) with positive width and
    // height; x and y may be zero or negative.
    if (!rect || rect->size() != 4 || (*rect)[2] <= 0 || (*rect)[3] <= 0)
        return std::nullopt;
    QSettings store(QString::fromLatin1(kOrganisation), QString::fromLatin1(kApplication));
    WindowPlacement placement{(*rect)[0], (*rect)[1], (*rect)[2], (*rect)[3], true};
    // A missing maximised flag reads as true, matching the struct's default.
    placement.bMaximized = store.value(QString::fromLatin1(kWindowMaximizedKey), true).toBool();
    return placement;
}

void SetWindowPlacement(const WindowPlacement& placement)
{
    StoreIntegers(kWindowGeometryKey, {placement.x, placement.y, placement.width, placement.height});
    QSettings store(QString::fromLatin1(kOrganisation), QString::fromLatin1(kApplication));
    store.setValue(QString::fromLatin1(kWindowMaximizedKey), placement.bMaximized);
}

std::string ExportFolder()
{
    const std::optional<QString> folder = Stored(kExportFolderKey);
    return folder ? folder->toStdString() : std::string();
}

std::int64_t NewestReleaseSigned()
{
    bool ok = false;
    qlonglong value = QSettings(QString::fromLatin1(kOrganisation), QString::fromLatin1(kApplication))
                          .value(QString::fromLatin1(kNewestReleaseKey))
                          .toLongLong(&ok);
    // A missing, unreadable, zero or negative value reads as 0, meaning no statement has been
    // verified yet.
    return ok && value > 0 ? value : 0;
}

void RememberReleaseSigned(std::int64_t signedAt)
{
    // An equal time is not written again, so this function never lowers the stored time.
    if (signedAt <= NewestReleaseSigned())
        return;
    QSettings store(QString::fromLatin1(kOrganisation), QString::fromLatin1(kApplication));
    store.setValue(QString::fromLatin1(kNewestReleaseKey), static_cast<qlonglong>(signedAt));
}

std::string SaveDialogFolder()
{
    // The stored folder is used only while it is still a directory; a deleted one falls through to
    // documents, then to home.
    const QString last = QString::fromStdString(ExportFolder());
    if (!last.isEmpty() && QFileInfo(last).isDir())
        return last.toStdString();
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!documents.isEmpty() && QFileInfo(documents).isDir())
        return documents.toStdString();
    return QDir::homePath().toStdString();
}

void SetExportFolder(const std::string& folder)
{
    QSettings store(QString::fromLatin1(kOrganisation), QString::fromLatin1(kApplication));
    store.setValue(QString::fromLatin1(kExportFolderKey), QString::fromStdString(folder));
}

}  // namespace settings
