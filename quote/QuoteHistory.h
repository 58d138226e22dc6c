#pragma once
// 历史报价单: the numbered quotes kept in the data folder's quotes folder, one file per number.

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
};

// Every kept quote, newest first (by date, then by number). Files that cannot be read as quotes
// are left out and named in unreadable.
std::vector<SentQuote> ListSentQuotes(const std::string& folder, std::vector<std::string>& unreadable);

// The sent quote as a new one: the same header and lines, no number, dated today.
Quote CopyAsNewQuote(const Quote& sent, QDate today);

}  // namespace quote
