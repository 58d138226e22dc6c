#pragma once
// 报价单号: a prefix, the quote's date as yyyymmdd, "-" and the sequence of that day counted from
// 001 (BJ20261214-001). A number is handed out once: the last sequence of each prefix and day is
// kept in a file of the data folder, read and replaced under a lock on that folder, so that the
// window and the command line, running at once, never hand out the same number, and a restart
// goes on from where the last run stopped.

#include <QDate>

#include <optional>
#include <string>

#include "quote/Quote.h"

namespace quote {

class QuoteNumbering {
public:
    // folder: the user's data folder, which exists.
    explicit QuoteNumbering(std::string folder) : m_strFolder(std::move(folder)) {}

    // The next number of prefix on date; nothing, with the reason for the user in error. When the
    // file of sequences could not be read it is put aside under a new name, numbering goes on
    // above every number of that day the kept quotes hold, and notice says so.
    std::optional<std::string> Next(const std::string& prefix, QDate date, std::string& error, std::string& notice);

    // The file of sequences and its lock, in the folder.
    static constexpr const char* kCountersFile = "quote-numbers.txt";
    static constexpr const char* kLockFile = "quote-numbers.lock";
    // Where numbered quotes are kept, one file per number ("BJ20261214-001.json").
    static constexpr const char* kQuotesFolder = "quotes";

private:
    std::string m_strFolder;
};

// True for a number that can name its file in the quotes folder: 1 to 40 characters, none of
// them a control character, a blank or one of / \ : * ? " < > |, and not starting with a dot.
bool IsUsableQuoteNumber(const std::string& number);

// Keeps quote under its number in folder's quotes folder (made when missing), replacing the file
// of that number atomically. False with the reason for the user.
bool KeepNumberedQuote(const std::string& folder, const Quote& quote, std::string& error);

// The number for prefix, date and sequence: "BJ" 2026-12-14 1 is BJ20261214-001.
std::string FormatQuoteNumber(const std::string& prefix, QDate date, int sequence);

}  // namespace quote
