/*
 * Writes and reads the release statement and its UTC times. FlatObjectReader turns the text into a
 * map from member name to a tagged value: '"' plus the string, or '#' plus the digits. It refuses
 * anything beyond a flat object of escape-free printable strings and whole numbers.
 * ParseReleaseStatement then picks the known members, checks each one's shape and the order of the
 * two times, and fills the statement. ParseUtcTime accepts only text that FormatUtcTime writes
 * back identically, so each time has one spelling.
 */
#include "update/ReleaseStatement.h"

#include <cstdio>
#include <ctime>
#include <map>

namespace {

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// A flat JSON object: each member a string without escapes or a whole number.
class FlatObjectReader {
public:
    explicit FlatObjectReader(std::string_view text) : m_text(text) {}

    // Consumes the whole text. On failure why is set, and members may already hold the members
    // read before the fault.
    bool Read(std::map<std::string, std::string>& members, std::string& why)
    {
        Blanks();
        if (!Take('{'))
            return Fail("not a JSON object", why);
        Blanks();
        if (Take('}'))
            return End(why);
        while (true) {
            std::string name;
            std::string value;
            Blanks();
            if (!String(name))
                return Fail("a member name is not a plain string", why);
            Blanks();
            if (!Take(':'))
                return Fail("no ':' after \"" + name + "\"", why);
            Blanks();
            // Values are tagged with what they were, '"' or '#': "5" is not 5.
            if (String(value))
                value.insert(0, 1, '"');
            else if (!Number(value))
                return Fail("\"" + name + "\" is neither a plain string nor a whole number", why);
            // A repeated name is refused rather than letting one copy win: {"size":1,"size":2}
            // fails here.
            if (!members.emplace(name, value).second)
                return Fail("\"" + name + "\" is given twice", why);
            Blanks();
            if (Take('}'))
                return End(why);
            if (!Take(','))
                return Fail("no ',' or '}' after \"" + name + "\"", why);
        }
    }

private:
    static bool Fail(const std::string& what, std::string& why)
    {
        why = what;
        return false;
    }
    bool End(std::string& why)
    {
        Blanks();
        // Whitespace may follow the closing brace, such as the statement's final line feed, but
        // nothing else may.
        return m_at == m_text.size() || Fail("text after the object", why);
    }
    void Blanks()
    {
        while (m_at < m_text.size() &&
               (m_text[m_at] == ' ' || m_text[m_at] == '\t' || m_text[m_at] == '\r' || m_text[m_at] == '\n'))
            ++m_at;
    }
    bool Take(char c)
    {
        if (m_at < m_text.size() && m_text[m_at] == c) {
            ++m_at;
            return true;
        }
        return false;
    }
    // Strings of printable ASCII: the statement needs no more, and one value has one spelling.
    bool String(std::string& out)
    {
        if (!Take('"'))
            return false;
        while (m_at < m_text.size() && m_text[m_at] != '"') {
            char c = m_text[m_at++];
            // Bytes above '~' are refused whether char is signed (they are then below ' ') or
            // unsigned, so any non-ASCII byte fails.
            if (c == '\\' || c < ' ' || c > '~')
                return false;
            out += c;
        }
        return Take('"');
    }
    bool Number(std::string& out)
    {
        std::size_t start = m_at;
        while (m_at < m_text.size() && IsDigit(m_text[m_at]))
            ++m_at;
        std::size_t length = m_at - start;
        // At most 15 digits keeps the value below 10^15, so stoull later cannot overflow. A
        // leading zero is refused so each number has one spelling: "0" passes, "007" does not.
        if (length == 0 || length > 15 || (length > 1 && m_text[start] == '0'))
            return false;
        out = "#" + std::string(m_text.substr(start, length));
        return true;
    }

    std::string_view m_text;
    std::size_t m_at = 0;
};

bool IsSha256Hex(const std::string& text)
{
    // 64 hex digits are the 32 bytes of a SHA-256 digest. Only lowercase letters pass, so "A" is
    // refused.
    if (text.size() != 64)
        return false;
    for (char c : text)
        if (!IsDigit(c) && !(c >= 'a' && c <= 'f'))
            return false;
    return true;
}

bool IsVersion(const std::string& text)
{
    // One to 16 digits: "20270201" passes, "2027-02-01" does not.
    if (text.empty() || text.size() > 16)
        return false;
    for (char c : text)
        if (!IsDigit(c))
            return false;
    return true;
}

}  // namespace

std::string FormatUtcTime(std::int64_t seconds)
{
    std::time_t time = static_cast<std::time_t>(seconds);
    std::tm parts{};
    gmtime_r(&time, &parts);
    char text[96];
    // Example: 0 gives "1970-01-01T00:00:00Z" and 86400 gives "1970-01-02T00:00:00Z".
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02dZ", parts.tm_year + 1900, parts.tm_mon + 1,
                  parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec);
    return text;
}

std::string FormatUtcDate(std::int64_t seconds)
{
    // The first ten characters are the date: "2027-01-13T08:00:00Z" gives "2027-01-13".
    return FormatUtcTime(seconds).substr(0, 10);
}

std::optional<std::int64_t> ParseUtcTime(std::string_view text)
{
    static constexpr std::string_view kShape = "dddd-dd-ddTdd:dd:ddZ";
    if (text.size() != kShape.size())
        return std::nullopt;
    // Each 'd' in kShape must be a digit, and every other position must match kShape exactly.
    for (std::size_t i = 0; i < text.size(); ++i)
        if (kShape[i] == 'd' ? !IsDigit(text[i]) : text[i] != kShape[i])
            return std::nullopt;
    auto number = [text](std::size_t at, std::size_t length) {
        int value = 0;
        for (std::size_t i = at; i < at + length; ++i)
            value = value * 10 + (text[i] - '0');
        return value;
    };
    std::tm parts{};
    // struct tm counts years from 1900 and months from 0, so "2027-01-13" becomes tm_year 127,
    // tm_mon 0, tm_mday 13.
    parts.tm_year = number(0, 4) - 1900;
    parts.tm_mon = number(5, 2) - 1;
    parts.tm_mday = number(8, 2);
    parts.tm_hour = number(11, 2);
    parts.tm_min = number(14, 2);
    parts.tm_sec = number(17, 2);
    std::int64_t seconds = timegm(&parts);
    // timegm rolls 2027-02-30 over into March: only a time that reads back the same is one.
    if (FormatUtcTime(seconds) != text)
        return std::nullopt;
    return seconds;
}

std::string FormatReleaseStatement(const ReleaseStatement& statement)
{
    return "{\"format\":1,\"version\":\"" + statement.strVersion + "\",\"size\":" + std::to_string(statement.nSize) +
           ",\"sha256\":\"" + statement.strSha256 + "\",\"signed\":\"" + FormatUtcTime(statement.nSignedAt) +
           "\",\"expires\":\"" + FormatUtcTime(statement.nExpiresAt) + "\"}\n";
}

std::optional<ReleaseStatement> ParseReleaseStatement(std::string_view text, std::string& why)
{
    if (text.size() > kMaxReleaseStatementBytes) {
        why = "longer than " + std::to_string(kMaxReleaseStatementBytes) + " bytes";
        return std::nullopt;
    }
    std::map<std::string, std::string> members;
    if (!FlatObjectReader(text).Read(members, why))
        return std::nullopt;
    // The member's value when it is a string.
    std::map<std::string, std::string> strings;
    // Every value carries a tag, so front() always exists. strings drops the tag, while number
    // keeps it and so compares against "#1".
    for (const auto& [name, value] : members)
        if (value.front() == '"')
            strings.emplace(name, value.substr(1));
    auto member = [&strings](const char* name) -> const std::string* {
        auto found = strings.find(name);
        return found == strings.end() ? nullptr : &found->second;
    };
    auto number = [&members](const char* name) -> const std::string* {
        auto found = members.find(name);
        return found == members.end() || found->second.front() != '#' ? nullptr : &found->second;
    };
    const std::string* format = number("format");
    // format must be the number 1. The string "1" is tagged '"' and fails here.
    if (!format || *format != "#1") {
        why = "not a release statement of format 1";
        return std::nullopt;
    }
    ReleaseStatement statement;
    const std::string* version = member("version");
    const std::string* size = number("size");
    const std::string* sha256 = member("sha256");
    const std::string* signedAt = member("signed");
    const std::string* expiresAt = member("expires");
    // -1 for a time that is missing or unreadable; statements are signed after 1970.
    const std::int64_t signedTime = signedAt ? ParseUtcTime(*signedAt).value_or(-1) : -1;
    const std::int64_t expiresTime = expiresAt ? ParseUtcTime(*expiresAt).value_or(-1) : -1;
    if (!version || !IsVersion(*version))
        why = "\"version\" is missing or not digits";
    else if (!size)
        why = "\"size\" is missing or not a number";
    else if (!sha256 || !IsSha256Hex(*sha256))
        why = "\"sha256\" is missing or not 64 lowercase hex digits";
    else if (signedTime < 0)
        why = "\"signed\" is missing or not a UTC time";
    else if (expiresTime <= signedTime)
        why = "\"expires\" is missing, not a UTC time or not after \"signed\"";
    else {
        statement.strVersion = *version;
        // substr(1) drops the '#' tag. At most 15 digits always fits an unsigned 64-bit value.
        statement.nSize = std::stoull(size->substr(1));
        statement.strSha256 = *sha256;
        statement.nSignedAt = signedTime;
        statement.nExpiresAt = expiresTime;
        return statement;
    }
    return std::nullopt;
}
