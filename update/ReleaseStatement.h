#pragma once
// The maker's signed release statement: which price list its server offers now (version, size,
// SHA-256), when that was signed and until when it may be believed. The maker signs it again
// every day or so; a mirror frozen at an old list then shows its age instead of claiming that
// the installed list is the latest.
//
// The file (release.json) is one line of JSON, ending in a line feed, written in this one form:
//   {"format":1,"version":"20270201","size":2949120,"sha256":"<64 hex digits>",
//    "signed":"2026-12-14T08:00:00Z","expires":"2027-01-13T08:00:00Z"}
// release.json.sig is the Ed25519 signature of the file's exact bytes, as for price.mdb.sig; the
// bytes are verified before they are read, so no JSON reader ever sees a forged statement.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

inline constexpr char kReleaseStatementFileName[] = "release.json";
// A statement is a short line; a server that sends more is not sending one.
inline constexpr std::size_t kMaxReleaseStatementBytes = 4096;

struct ReleaseStatement {
    std::string strVersion;       // the price date without '-', as the version check gives it
    std::uint64_t nSize = 0;      // bytes of price.mdb
    std::string strSha256;        // of price.mdb, 64 lowercase hex digits
    std::int64_t nSignedAt = 0;   // seconds since 1970, UTC
    std::int64_t nExpiresAt = 0;  // seconds since 1970, UTC
};

// The statement's file bytes, in the one form above.
std::string FormatReleaseStatement(const ReleaseStatement& statement);

// Reads a statement: a JSON object of strings and whole numbers, with "format" 1 and every
// field above well formed (members it does not know are passed over, one name twice is
// refused). Nothing, with why, for anything else.
std::optional<ReleaseStatement> ParseReleaseStatement(std::string_view text, std::string& why);

// "YYYY-MM-DDTHH:MM:SSZ" for seconds since 1970, and back (nothing for any other text).
std::string FormatUtcTime(std::int64_t seconds);
std::optional<std::int64_t> ParseUtcTime(std::string_view text);
// "YYYY-MM-DD" of a time, in UTC.
std::string FormatUtcDate(std::int64_t seconds);
