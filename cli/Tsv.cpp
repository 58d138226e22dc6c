/*
 * Escapes and writes tab-separated rows and formats prices for them. Each Row overload ends in the
 * span form, which escapes fields into m_buf and writes once 64 KiB has collected. Flush writes
 * the rest, flushes the stream and reports any failure so far, since m_failed is never reset. The
 * destructor flushes as well.
 */
#include "cli/Tsv.h"

#include <array>
#include <charconv>

void AppendTsvField(std::string& out, std::string_view field)
{
    for (char c : field) {
        switch (c) {
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\\': out += "\\\\"; break;
        default: out += c; break;
        }
    }
}

std::string TsvEscape(std::string_view field)
{
    std::string out;
    AppendTsvField(out, field);
    return out;
}

void TsvWriter::Row(std::initializer_list<std::string_view> fields)
{
    Row(std::span<const std::string_view>(fields.begin(), fields.size()));
}

void TsvWriter::Row(const std::vector<std::string>& fields)
{
    // The views point into the strings of fields, which outlive this call.
    const std::vector<std::string_view> views(fields.begin(), fields.end());
    Row(std::span<const std::string_view>(views));
}

void TsvWriter::Row(std::span<const std::string_view> fields)
{
    bool first = true;
    for (std::string_view field : fields) {
        if (!first)
            m_buf += '\t';
        first = false;
        AppendTsvField(m_buf, field);
    }
    m_buf += '\n';
    if (m_buf.size() >= 1 << 16)
        Flush();
}

bool TsvWriter::Flush()
{
    // A failed write still clears the buffer, and the failure stays reported by every later Flush.
    if (!m_buf.empty() && std::fwrite(m_buf.data(), 1, m_buf.size(), m_out) != m_buf.size())
        m_failed = true;
    m_buf.clear();
    if (std::fflush(m_out) != 0)
        m_failed = true;
    return !m_failed;
}

std::string FormatPrice(float price, bool exact)
{
    // to_chars with a precision rounds as printf does, but never follows the process locale.
    std::array<char, 128> buf;
    // 0.1f gives "0.100000001" with exact set and "0.10" without it. 128 bytes holds even the
    // largest float in fixed form.
    auto res = exact ? std::to_chars(buf.data(), buf.data() + buf.size(), double(price), std::chars_format::general, 9)
                     : std::to_chars(buf.data(), buf.data() + buf.size(), double(price), std::chars_format::fixed, 2);
    return std::string(buf.data(), res.ptr);
}
