#pragma once
// Quote files: a quote as UTF-8 JSON, which the README describes field by field.
//
//     {"format": "quorvel-quote", "version": 2,
//      "header": {"number": "BJ20261214-001", "customer": "", "contact": "", "phone": "", "date": "2026-12-14",
//                 "validDays": 30, "note": "", "makerPhone": "", "priceDate": "", "rate": "100",
//                 "taxMode": "included", "taxRate": "13"},
//      "lines": [{"name": "球阀", "model": "Q41F-16P DN50", "unit": "个",
//                 "listPrice": "128.50", "quantity": 2, "rate": "85"}]}
//
// The header may carry "issuer", 我方信息 as the quote was sent with it: the keys of
// quorvel-cli issuer (those left empty left out), "logo" and "stamp" naming kept copies in the
// quotes folder. Without it (files from before it was kept) the quote goes out with today's.
//
// "taxMode" is "none", "included" (含税) or "excluded" (不含税); version 1 files, from before tax,
// have no tax fields and load without tax. Version 2 added them: a reader of version 1 would drop
// the tax without a word, so it must refuse these files instead.
//
// Money and rates are decimal texts, never JSON numbers: a reader that takes numbers as doubles
// would otherwise see other cents than we wrote. A line without "rate" follows the quote's.
// Saving replaces the file atomically (a temporary file in the same folder, flushed, renamed
// over it); a failed save leaves the file as it was.

#include <QByteArray>

#include <cstdint>
#include <functional>
#include <string>

#include "quote/Quote.h"

namespace quote {

inline constexpr const char* kQuoteFormat = "quorvel-quote";
inline constexpr int kQuoteFileVersion = 2;

// Larger files are refused before they are read: a quote of thousands of lines is well under a
// megabyte, and a file read whole at every start must not cost gigabytes.
inline constexpr std::uint64_t kMaxQuoteFileBytes = std::uint64_t(16) << 20;
inline constexpr const char* kNewerVersionText = "报价单文件版本较新，请升级 Quorvel";

// Why a quote file was not read, for a caller that treats them differently: a file of a later
// version is sound and must be kept as it is, a damaged one may be put aside.
enum class QuoteFileProblem { None, Missing, Unreadable, TooLarge, NewerVersion, Invalid };

QByteArray QuoteToJson(const Quote& quote);
// False with a text for the user when the bytes are no quote this program can read; quote is
// then unchanged.
bool QuoteFromJson(const QByteArray& json, Quote& quote, std::string& error, QuoteFileProblem* problem = nullptr);

bool SaveQuoteFile(const Quote& quote, const std::string& path, std::string& error);
bool LoadQuoteFile(const std::string& path, Quote& quote, std::string& error, QuoteFileProblem* problem = nullptr);

// Where an unreadable file at path goes aside, never over one put aside before: path.damaged,
// else path.damaged-2, -3, … (the last tried when all up to 999 are taken).
std::string AsideName(const std::string& path);

// How a small file the data folder keeps (the customer book, the issuer, the quote numbers) was read.
enum class KeptFileRead {
    Missing,   // not there: start empty
    Parsed,    // read, and parse took it
    PutAside,  // parse refused it: renamed to aside, start empty
    Failed,    // not readable, or damaged and not renamed: error says why, nothing changed
};

// Reads the file at path whole and hands its bytes to parse. what names the file in the texts for
// the user ("客户资料"): "无法读取<what>“path”：…", "<what>“path”已损坏，且无法改名：…".
KeptFileRead ReadKeptFile(const std::string& path, const std::string& what,
                          const std::function<bool(const std::string& bytes)>& parse, std::string& aside,
                          std::string& error);

}  // namespace quote
