#include "quote/QuoteHistory.h"

#include <sys/stat.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>

#include "config/DataFolderLock.h"
#include "export/FileReplace.h"
#include "quote/QuoteFile.h"
#include "quote/QuoteNumbering.h"

namespace quote {
namespace {

constexpr const char* kIndexFormat = "quorvel-history-index";

// What the index knows of one file.
struct Entry {
    std::string strStat;  // StatKey of the file when it was read
    bool bReadable = false;
    SentQuote quote;  // when readable; strPath is not kept
};
using Index = std::map<std::string, Entry>;  // by file name

// The file's inode, size and modification time (to the nanosecond): a quote is replaced by a
// rename, which gives it a new inode, so a file read once is known again by these alone. Empty
// when the file is gone.
std::string StatKey(const std::string& path)
{
    struct stat st = {};
    if (::stat(path.c_str(), &st) != 0)
        return {};
    return std::to_string(st.st_ino) + ":" + std::to_string(st.st_size) + ":" + std::to_string(st.st_mtim.tv_sec) +
           "." + std::to_string(st.st_mtim.tv_nsec);
}

bool ReadSummary(const std::filesystem::path& path, SentQuote& summary)
{
    Quote q;
    std::string error;
    if (!LoadQuoteFile(path.string(), q, error))
        return false;
    const QuoteHeader& h = q.Header();
    summary = {h.strNumber.empty() ? path.stem().string() : h.strNumber,
               h.date,
               h.strCustomer,
               q.Totals().gross,
               q.Size(),
               path.string()};
    return true;
}

void SortNewestFirst(std::vector<SentQuote>& list)
{
    std::sort(list.begin(), list.end(), [](const SentQuote& a, const SentQuote& b) {
        if (a.date != b.date)
            return a.date > b.date;
        // Past 999 a day the sequence has four digits: the longer number is the later one.
        if (a.strNumber.size() != b.strNumber.size())
            return a.strNumber.size() > b.strNumber.size();
        return a.strNumber > b.strNumber;
    });
}

// The quote files of dir: name and path.
template <typename Visit>
void ForEachQuoteFile(const std::filesystem::path& dir, Visit visit)
{
    std::error_code ec;
    for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        if (it->path().extension() == ".json")
            visit(it->path().filename().string(), it->path());
}

// The index as kept; empty when it is missing or not one we wrote (it is then rebuilt).
Index ReadIndex(const std::filesystem::path& dir)
{
    std::string bytes, reason;
    if (workbook::ReadWholeFile((dir / kHistoryIndexFile).string(), bytes, reason) != workbook::ReadResult::Ok)
        return {};
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(bytes));
    const QJsonObject root = doc.object();
    // Written by a reader of another version of the quote files, it may call unreadable what
    // this one reads: rebuilt.
    if (root.value("format").toString() != QLatin1String(kIndexFormat) || root.value("version").toInt() != 1 ||
        root.value("quoteVersion").toInt() != kQuoteFileVersion)
        return {};
    Index index;
    for (const QJsonValue v : root.value("quotes").toArray()) {
        const QJsonObject o = v.toObject();
        const std::string file = o.value("file").toString().toStdString();
        Entry e;
        e.strStat = o.value("stat").toString().toStdString();
        e.bReadable = !o.value("unreadable").toBool();
        if (e.bReadable) {
            const std::optional<Cents> gross = ParseCents(o.value("gross").toString().toStdString());
            e.quote.strNumber = o.value("number").toString().toStdString();
            e.quote.date = QDate::fromString(o.value("date").toString(), Qt::ISODate);
            e.quote.strCustomer = o.value("customer").toString().toStdString();
            e.quote.gross = gross.value_or(0);
            e.quote.nLines = static_cast<std::size_t>(std::max(0, o.value("lines").toInt(-1)));
            // An entry that does not hold all of it is read again from its file.
            if (!gross || !e.quote.date.isValid() || e.quote.strNumber.empty() || o.value("lines").toInt(-1) < 0)
                e.strStat.clear();
        }
        if (!file.empty() && !e.strStat.empty())
            index[file] = std::move(e);
    }
    return index;
}

// Replaces the index under the data folder's write lock. Left as it was when the lock does not
// come soon: the list is right without it, and the next listing tries again.
void WriteIndex(const std::string& folder, const std::filesystem::path& dir, const Index& index)
{
    QJsonArray quotes;
    for (const auto& [file, e] : index) {
        QJsonObject o;
        o["file"] = QString::fromStdString(file);
        o["stat"] = QString::fromStdString(e.strStat);
        if (!e.bReadable) {
            o["unreadable"] = true;
        } else {
            o["number"] = QString::fromStdString(e.quote.strNumber);
            o["date"] = e.quote.date.toString(Qt::ISODate);
            o["customer"] = QString::fromStdString(e.quote.strCustomer);
            o["gross"] = QString::fromStdString(FormatCents(e.quote.gross));
            o["lines"] = static_cast<qint64>(e.quote.nLines);
        }
        quotes.append(o);
    }
    QJsonObject root;
    root["format"] = QLatin1String(kIndexFormat);
    root["version"] = 1;
    root["quoteVersion"] = kQuoteFileVersion;
    root["quotes"] = quotes;
    const std::optional<DataFolderLock> lock = DataFolderLock::Acquire(folder, nullptr, std::chrono::milliseconds(200));
    if (!lock)
        return;
    std::string reason;
    workbook::ReplaceFileContents((dir / kHistoryIndexFile).string(),
                                  QJsonDocument(root).toJson(QJsonDocument::Compact).toStdString(), reason);
}

}  // namespace

std::vector<SentQuote> ReadEverySentQuote(const std::string& folder, std::vector<std::string>& unreadable)
{
    std::vector<SentQuote> list;
    ForEachQuoteFile(std::filesystem::path(folder) / QuoteNumbering::kQuotesFolder,
                     [&](const std::string&, const std::filesystem::path& path) {
        SentQuote q;
        if (ReadSummary(path, q))
            list.push_back(std::move(q));
        else
            unreadable.push_back(path.string());
    });
    SortNewestFirst(list);
    return list;
}

std::vector<SentQuote> ListSentQuotes(const std::string& folder, std::vector<std::string>& unreadable)
{
    const std::filesystem::path dir = std::filesystem::path(folder) / QuoteNumbering::kQuotesFolder;
    Index known = ReadIndex(dir);
    Index now;
    std::size_t reused = 0;
    bool changed = false;
    ForEachQuoteFile(dir, [&](const std::string& file, const std::filesystem::path& path) {
        // Taken before the file is read: a file replaced meanwhile is older than what was read,
        // so the next listing reads it again.
        std::string stat = StatKey(path.string());
        if (stat.empty())
            return;  // gone meanwhile
        const auto it = known.find(file);
        if (it != known.end() && it->second.strStat == stat) {
            now[file] = std::move(it->second);
            ++reused;
            return;
        }
        Entry e;
        e.strStat = std::move(stat);
        e.bReadable = ReadSummary(path, e.quote);
        now[file] = std::move(e);
        changed = true;
    });
    if (changed || reused != known.size())
        WriteIndex(folder, dir, now);

    std::vector<SentQuote> list;
    list.reserve(now.size());
    for (auto& [file, e] : now) {
        const std::string path = (dir / file).string();
        if (!e.bReadable) {
            unreadable.push_back(path);
            continue;
        }
        e.quote.strPath = path;
        list.push_back(std::move(e.quote));
    }
    SortNewestFirst(list);
    return list;
}

Quote CopyAsNewQuote(const Quote& sent, QDate today)
{
    Quote copy = sent;
    copy.Header().strNumber.clear();
    copy.Header().date = today;
    copy.Header().issuer.reset();
    return copy;
}

QuoteIssuer IssuerOf(const Quote& quote, const std::string& folder, const QuoteIssuer& current)
{
    return quote.Header().issuer ? KeptIssuerInFolder(folder, *quote.Header().issuer) : current;
}

}  // namespace quote
