/*
 * Lists the settings the user may edit, each with a key, a Chinese label and a kind, and checks
 * and stores their text. CheckSettingValue trims the text and hands it to the checker for its
 * kind. It returns a message for the user on failure, or nothing when the text passes. An empty
 * text always passes, and StoreSettingText then removes the key rather than storing an empty
 * value. StoredSettingText reads the raw stored value back as one text for editing.
 */
#include "config/SettingChecks.h"

#include <QSettings>
#include <QString>
#include <QStringList>
#include <filesystem>
#include <unistd.h>

#include "config/DatabasePath.h"
#include "config/QuoteSettings.h"
#include "config/Settings.h"
#include "update/SignatureCheck.h"

namespace fs = std::filesystem;

namespace settings {
namespace {

// EditableSettings returns the entries in this order, and FindEditableSetting returns the first
// entry whose key matches.
constexpr EditableSetting kEditable[] = {
    {kServerBaseKey, "更新服务器地址", SettingKind::ServerAddress},
    {kUpdatePublicKeyKey, "厂家公钥", SettingKind::PublicKeys},
    {kUpdateCaFileKey, "CA 证书文件", SettingKind::File},
    {kDataDirKey, "数据文件夹", SettingKind::Folder},
    {kExportFolderKey, "导出文件夹", SettingKind::Folder},
    {kQuoteNumberPrefixKey, "报价单号前缀", SettingKind::NumberPrefix},
    {kTaxRateKey, "默认税率 (%)", SettingKind::TaxRate},
};

std::string_view Trimmed(std::string_view text)
{
    constexpr std::string_view kSpace = " \t\r\n";
    const std::size_t first = text.find_first_not_of(kSpace);
    if (first == std::string_view::npos)
        return {};
    // find_last_not_of cannot fail here because first was found; " \t x \n" gives "x".
    return text.substr(first, text.find_last_not_of(kSpace) + 1 - first);
}

std::optional<std::string> CheckServerAddress(std::string_view text)
{
    const std::string lower = [&] {
        std::string s(text.substr(0, 8));
        for (char& c : s)
            c = char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        return s;
    }();
    if (!lower.starts_with("http://") && !lower.starts_with("https://"))
        return "地址须以 http:// 或 https:// 开头";
    for (char c : text)
        if (static_cast<unsigned char>(c) <= ' ' || static_cast<unsigned char>(c) >= 0x7F)
            return "地址中不能有空格或非 ASCII 字符";
    // This is reached only with a valid scheme and plain ASCII, so a refusal here is reported as a
    // missing host.
    if (!NormaliseServerBase(text))
        return "地址中缺少主机名";
    return std::nullopt;
}

std::optional<std::string> CheckPublicKeys(std::string_view text)
{
    std::string why;
    if (!ParsePublicKeys(text, why))
        return "公钥格式不对（每个公钥是 32 字节的 base64，多个用逗号分隔）：" + why;
    return std::nullopt;
}

// Relative file names would depend on where the program happens to start.
std::optional<std::string> CheckFile(std::string_view text)
{
    const fs::path path{std::string(text)};
    if (!path.is_absolute())
        return "请给出完整路径（以 / 开头）";
    std::error_code error;
    if (!fs::exists(path, error))
        return "文件不存在";
    if (!fs::is_regular_file(path, error))
        return "不是普通文件";
    // access checks read permission for the process's real user, not only that the file exists.
    if (::access(path.c_str(), R_OK) != 0)
        return "文件不可读";
    return std::nullopt;
}

// A folder that is not there yet is made when first used; only a file in its place, or a name
// that cannot be a folder, is refused.
std::optional<std::string> CheckFolder(std::string_view text)
{
    // The path is resolved as StoredFolder does it, so "~/x" and relative names are tested under
    // the home folder.
    const fs::path path = StoredFolder(std::string(text));
    std::error_code error;
    // error is not checked, so a path that cannot be examined counts as missing and passes.
    if (fs::exists(path, error) && !fs::is_directory(path, error))
        return "该路径已存在，但不是文件夹";
    if (text.find('\n') != std::string_view::npos)
        return "路径中不能有换行";
    return std::nullopt;
}

// The rules are QuoteSettings' own, so what passes here is what the quotation reads back.
std::optional<std::string> CheckTaxRate(std::string_view text)
{
    if (!ParseTaxRate(text))
        return "税率须是 0 到 100 之间的数，最多两位小数（如 13 或 6.5），不带 %";
    return std::nullopt;
}

std::optional<std::string> CheckNumberPrefix(std::string_view text)
{
    if (!NormaliseQuoteNumberPrefix(text))
        return "前缀须是 1 到 16 个字符，不能有空格、控制字符或 / \\ : * ? \" < > |（报价单号用作文件名）";
    return std::nullopt;
}

}  // namespace

std::span<const EditableSetting> EditableSettings()
{
    return kEditable;
}

const EditableSetting* FindEditableSetting(std::string_view key)
{
    for (const EditableSetting& setting : kEditable)
        if (key == setting.key)
            return &setting;
    return nullptr;
}

std::optional<std::string> CheckSettingValue(const EditableSetting& setting, std::string_view text)
{
    // The text is trimmed here and again in StoreSettingText, so the text that is checked is the
    // text that gets stored.
    text = Trimmed(text);
    if (text.empty())
        return std::nullopt;
    switch (setting.kind) {
    case SettingKind::ServerAddress: return CheckServerAddress(text);
    case SettingKind::PublicKeys: return CheckPublicKeys(text);
    case SettingKind::File: return CheckFile(text);
    case SettingKind::Folder: return CheckFolder(text);
    case SettingKind::TaxRate: return CheckTaxRate(text);
    case SettingKind::NumberPrefix: return CheckNumberPrefix(text);
    }
    // Reached only for a kind outside the enumerators; such a value passes unchecked.
    return std::nullopt;
}

std::optional<std::string> StoredSettingText(const EditableSetting& setting)
{
    QSettings store(QString::fromLatin1(kOrganisation), QString::fromLatin1(kApplication));
    const QVariant value = store.value(QString::fromLatin1(setting.key));
    if (!value.isValid())
        return std::nullopt;
    // A value the store holds as a list of strings is joined with commas, so it reads back as one
    // line of text.
    const QString text = value.typeId() == QMetaType::QStringList ? value.toStringList().join(QLatin1Char(','))
                                                                  : value.toString();
    return text.toStdString();
}

bool StoreSettingText(const EditableSetting& setting, std::string_view text, std::string& why)
{
    QSettings store(QString::fromLatin1(kOrganisation), QString::fromLatin1(kApplication));
    text = Trimmed(text);
    if (text.empty())
        store.remove(QString::fromLatin1(setting.key));
    else
        store.setValue(QString::fromLatin1(setting.key), QString::fromUtf8(text.data(), qsizetype(text.size())));
    // sync writes the change now, so that status reports a failed write while the user can still
    // be told.
    store.sync();
    if (store.status() != QSettings::NoError) {
        why = "无法写入设置文件 " + store.fileName().toStdString();
        return false;
    }
    return true;
}

}  // namespace settings
