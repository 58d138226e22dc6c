/*
 * Hands out quote numbers and stores numbered quotes. Next takes an exclusive flock on a lock file
 * in the data folder and reads the per-day counters through ReadKeptFile and ParseCounters. When
 * that file cannot be trusted, it raises the counter to the highest number found by HighestKept in
 * the quotes folder. It then writes every counter back, and the lock is released only when
 * FolderLock is destroyed on return. KeepNumberedQuote saves a quote under its number after
 * IsUsableQuoteNumber accepts it.
 */
#include "quote/QuoteNumbering.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>

#include "export/FileReplace.h"
#include "quote/QuoteFile.h"

namespace quote {
namespace {

// Holds an exclusive lock on a file for as long as it lives. The lock is the file's own (flock),
// so it ends with the process however the process ends.
class FolderLock {
public:
    // On failure the object holds no descriptor and Error gives strerror's text; callers must
    // check Held before relying on the lock.
    explicit FolderLock(const std::string& path)
    {
        m_fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (m_fd < 0) {
            m_strError = std::strerror(errno);
            return;
        }
        int rc;
        // flock waits until any other holder lets go; a signal breaking the wait is retried rather
        // than taken as failure.
        do
            rc = ::flock(m_fd, LOCK_EX);
        while (rc != 0 && errno == EINTR);
        if (rc != 0) {
            m_strError = std::strerror(errno);
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~FolderLock()
    {
        if (m_fd >= 0)
            ::close(m_fd);  // releases the lock
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    bool Held() const { return m_fd >= 0; }
    const std::string& Error() const { return m_strError; }

private:
    int m_fd = -1;
    std::string m_strError;
};

using Counters = std::map<std::string, int>;

// Lines of "KEY<TAB>SEQUENCE"; false for anything else.
bool ParseCounters(const std::string& text, Counters& counters)
{
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty())
            continue;
        const std::size_t tab = line.find('\t');
        // A line needs a non-empty key and one to nine digits, so the value fits an int:
        // "BJ20261214\t12" has its tab at 10 and size 13, 3 characters from the tab on.
        if (tab == std::string::npos || tab == 0 || tab + 1 == line.size() || line.size() - tab > 10)
            return false;
        int sequence = 0;
        for (std::size_t i = tab + 1; i < line.size(); ++i) {
            if (line[i] < '0' || line[i] > '9')
                return false;
            sequence = sequence * 10 + (line[i] - '0');
        }
        // A repeated key keeps the value of its last line.
        counters[line.substr(0, tab)] = sequence;
    }
    return true;
}

// The highest sequence of key among the kept quotes' file names ("KEY-NNN.json").
int HighestKept(const std::filesystem::path& folder, const std::string& key)
{
    int highest = 0;
    std::error_code ec;
    // A missing or unreadable folder gives 0, as if no quote were kept.
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (!name.starts_with(key + "-") || !name.ends_with(".json"))
            continue;
        // For key "BJ20261214" and "BJ20261214-007.json" (19 characters), the digits start at 11
        // and run 19 - 10 - 6 = 3 characters: "007".
        const std::string digits = name.substr(key.size() + 1, name.size() - key.size() - 6);
        // A middle part that is empty, longer than nine characters or not all digits, as in
        // "BJ20261214-7a.json", is skipped.
        if (digits.empty() || digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos)
            continue;
        highest = std::max(highest, std::stoi(digits));
    }
    return highest;
}

}  // namespace

bool IsUsableQuoteNumber(const std::string& number)
{
    const QString text = QString::fromStdString(number);
    // Converting back to UTF-8 and comparing refuses bytes that are not valid UTF-8; the limit of
    // 40 counts UTF-16 units of the converted text.
    if (text.isEmpty() || text.size() > 40 || text.startsWith(QLatin1Char('.')) || text.toStdString() != number)
        return false;
    for (const QChar c : text)
        if (c.category() == QChar::Other_Control || c.isSpace() || QStringView(u"/\\:*?\"<>|").contains(c) ||
            c == QChar::ReplacementCharacter)
            return false;
    return true;
}

bool KeepNumberedQuote(const std::string& folder, const Quote& quote, std::string& error)
{
    const std::string& number = quote.Header().strNumber;
    if (!IsUsableQuoteNumber(number)) {
        error = "报价单号“" + number + "”不能用作文件名";
        return false;
    }
    const std::filesystem::path dir = std::filesystem::path(folder) / QuoteNumbering::kQuotesFolder;
    std::error_code ec;
    // Permissions are set only on a folder this call made; an error from either call stops here.
    if (std::filesystem::create_directories(dir, ec))
        std::filesystem::permissions(dir, std::filesystem::perms::owner_all, ec);
    if (ec) {
        error = "无法创建文件夹“" + dir.string() + "”：" + ec.message();
        return false;
    }
    // A quote already kept under the same number is replaced by this one.
    return SaveQuoteFile(quote, (dir / (number + ".json")).string(), error);
}

std::string FormatQuoteNumber(const std::string& prefix, QDate date, int sequence)
{
    std::string digits = std::to_string(sequence);
    // Padding only fills up to three digits: 7 gives "007", 1234 stays "1234".
    if (digits.size() < 3)
        digits.insert(0, 3 - digits.size(), '0');
    return prefix + date.toString(QStringLiteral("yyyyMMdd")).toStdString() + "-" + digits;
}

std::optional<std::string> QuoteNumbering::Next(const std::string& prefix, QDate date, std::string& error,
                                                std::string& notice)
{
    const std::filesystem::path folder(m_strFolder);
    // The lock lives until Next returns, so it covers both the read and the rewrite of the
    // counters file.
    const FolderLock lock((folder / kLockFile).string());
    if (!lock.Held()) {
        error = "无法锁定报价单编号文件（" + (folder / kLockFile).string() + "）：" + lock.Error();
        return std::nullopt;
    }
    const std::string path = (folder / kCountersFile).string();
    // The key is the number without its sequence: "BJ" on 2026-12-14 formats as "BJ20261214-000",
    // cut to "BJ20261214".
    const std::string key = FormatQuoteNumber(prefix, date, 0).substr(0, prefix.size() + 8);
    Counters counters;
    bool trusted = true;  // the file holds every number handed out
    std::string aside;
    const auto parse = [&](const std::string& bytes) {
        if (ParseCounters(bytes, counters))
            return true;
        // A partly parsed file leaves no counters behind, so after a put-aside the rewritten file
        // holds only this key.
        counters.clear();
        return false;
    };
    switch (ReadKeptFile(path, "报价单编号文件", parse, aside, error)) {
    case KeptFileRead::Failed: return std::nullopt;
    case KeptFileRead::Parsed: break;
    case KeptFileRead::PutAside:
        notice = "报价单编号文件已损坏，已改名为“" + aside + "”；编号从已保存的报价单中最大的编号之后继续。";
        trusted = false;
        break;
    case KeptFileRead::Missing: trusted = false; break;
    }
    // operator[] adds the key at 0 when the day has no number yet, so its first number is 1.
    int last = counters[key];
    // Without a trusted file the kept quotes set the floor: with BJ20261214-003.json kept and no
    // counters file, the next number is 004.
    if (!trusted)
        last = std::max(last, HighestKept(folder / kQuotesFolder, key));
    const int next = last + 1;
    counters[key] = next;
    std::string text;
    // Every counter is written back, in the map's key order, as one "KEY<TAB>SEQUENCE" line, the
    // form ParseCounters reads.
    for (const auto& [k, sequence] : counters)
        text += k + "\t" + std::to_string(sequence) + "\n";
    std::string reason;
    if (!workbook::ReplaceFileContents(path, text, reason)) {
        error = "无法保存报价单编号文件“" + path + "”：" + reason;
        return std::nullopt;
    }
    // The number is answered only after the counter is saved, so a failed save hands out nothing.
    return FormatQuoteNumber(prefix, date, next);
}

}  // namespace quote
