#pragma once
// 历史报价单: the numbered quotes kept in the data folder's quotes folder, one file per number.
//
// Listing them does not read every quote: the quotes folder holds an index (kIndexFile) with
// what the list shows of each file, and with the file's inode, size and modification time when
// it was read. A file whose stat no longer matches, or that the index does not know, is read
// again, and the index is then replaced under the data folder's write lock. Whoever keeps a
// quote need not touch the index: the next listing sees the change by the stat alone. A missing,
// damaged or foreign index is rebuilt from the files.

#include <QDate>

#include <string>
#include <vector>

#include "quote/Money.h"
#include "quote/Quote.h"

namespace quote {

struct SentQuote {
    std::string strNumber;
    QDate date;
    std::string strCustomer;
    Cents gross = 0;  // 价税合计
    std::size_t nLines = 0;
    std::string strPath;

    bool operator==(const SentQuote&) const = default;
};

// Every kept quote, newest first (by date, then by number). Files that cannot be read as quotes
// are left out and named in unreadable.
std::vector<SentQuote> ListSentQuotes(const std::string& folder, std::vector<std::string>& unreadable);

// The same list read from every file, without the index: what the index must always agree with.
std::vector<SentQuote> ReadEverySentQuote(const std::string& folder, std::vector<std::string>& unreadable);

// The sent quote as a new one: the same header and lines, no number, dated today, and no issuer
// of its own (it goes out with the issuer of the day it is sent).
Quote CopyAsNewQuote(const Quote& sent, QDate today);

// The issuer quote goes out with: the one it was sent with when it keeps one (its images in
// folder's quotes folder), else current.
QuoteIssuer IssuerOf(const Quote& quote, const std::string& folder, const QuoteIssuer& current);

inline constexpr const char* kHistoryIndexFile = "history.index";

}  // namespace quote
