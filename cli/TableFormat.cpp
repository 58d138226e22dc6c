/*
 * Formats the command tables in three formats: tab-separated, CSV and JSON. It also parses the
 * --format option that picks one. TableWriter is built with the columns and writes the header or
 * the opening bracket at once. Each Row then goes cell by cell through AppendCell, which quotes
 * and escapes for the format. Output collects in m_buf and is written in 64 KiB batches, then
 * finally by Finish, which also runs from the destructor. A write failure is remembered in
 * m_bFailed and reported only by Finish's result.
 */
#include "cli/TableFormat.h"

#include "cli/Tsv.h"
#include "platform/Utf8.h"

namespace {

// 65536 bytes; the buffer is written after any row that brings it to this size or more.
constexpr std::size_t kFlushAt = 1 << 16;

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Digits from pos on; returns how many.
std::size_t SkipDigits(std::string_view text, std::size_t& pos)
{
    const std::size_t start = pos;
    while (pos < text.size() && IsDigit(text[pos]))
        ++pos;
    return pos - start;
}

void AppendCsvField(std::string& out, std::string_view field)
{
    // A field with no comma, quote, CR or LF goes out bare; otherwise the whole field is quoted
    // and each quote doubled, so a"b becomes "a""b".
    if (field.find_first_of(",\"\r\n") == std::string_view::npos) {
        out += field;
        return;
    }
    out += '"';
    for (char c : field) {
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
}

void AppendJsonString(std::string& out, std::string_view text)
{
    static constexpr char kHex[] = "0123456789abcdef";
    out += '"';
    for (std::size_t pos = 0; pos < text.size();) {
        const auto c = static_cast<unsigned char>(text[pos]);
        // Each byte of 0x80 or above starts a multi-byte sequence that is copied whole when it
        // decodes; a length of 0 means it does not decode.
        if (c >= 0x80) {
            // A parser refuses bytes that are not UTF-8: they become U+FFFD, one per byte.
            const unicode::Utf8Char ch = unicode::DecodeUtf8(text, pos);
            if (ch.length == 0) {
                out += "\xEF\xBF\xBD";
                ++pos;
            } else {
                out.append(text.substr(pos, ch.length));
                pos += ch.length;
            }
            continue;
        }
        ++pos;
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        default:
            if (c < 0x20) {
                out += "\\u00";
                out += kHex[c >> 4];
                out += kHex[c & 0xF];
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    out += '"';
}

}  // namespace

std::optional<TableFormat> ParseTableFormat(std::string_view word)
{
    if (word == "tsv")
        return TableFormat::Tsv;
    if (word == "csv")
        return TableFormat::Csv;
    if (word == "json")
        return TableFormat::Json;
    return std::nullopt;
}

bool TakeFormatOption(std::vector<std::string>& args, TableFormat& format)
{
    std::vector<std::string> rest;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& word = args[i];
        // The "--" and every word after it are copied unchanged, so a "--format" after it is left
        // for the command.
        if (word == "--") {
            rest.insert(rest.end(), args.begin() + std::ptrdiff_t(i), args.end());
            break;
        }
        if (word != "--format" && !word.starts_with("--format=")) {
            rest.push_back(word);
            continue;
        }
        std::string value;
        if (word == "--format") {
            if (i + 1 >= args.size()) {
                std::fprintf(stderr, "quorvel-cli: --format needs tsv, csv or json\n");
                return false;
            }
            value = args[++i];
        } else {
            // 9 is the length of "--format=", so "--format=csv" gives "csv".
            value = word.substr(9);
        }
        const std::optional<TableFormat> parsed = ParseTableFormat(value);
        if (!parsed) {
            std::fprintf(stderr, "quorvel-cli: unknown format %s (tsv, csv or json)\n", value.c_str());
            return false;
        }
        // When the option is given more than once, the last one wins.
        format = *parsed;
    }
    // This is reached only on success; after an error, args keeps every word.
    args = std::move(rest);
    return true;
}

std::string CsvField(std::string_view field)
{
    std::string out;
    AppendCsvField(out, field);
    return out;
}

std::string JsonString(std::string_view text)
{
    std::string out;
    AppendJsonString(out, text);
    return out;
}

bool IsJsonNumber(std::string_view text)
{
    std::size_t pos = 0;
    // Walks JSON's grammar: an optional minus, an integer part, an optional fraction, then an
    // optional exponent. Each part must have at least one digit. "-0.50" and "1e+10" pass, while
    // "012", "+1", ".5" and "nan" fail.
    if (pos < text.size() && text[pos] == '-')
        ++pos;
    // One zero, or digits without a leading zero.
    if (pos < text.size() && text[pos] == '0')
        ++pos;
    else if (SkipDigits(text, pos) == 0)
        return false;
    if (pos < text.size() && text[pos] == '.') {
        ++pos;
        if (SkipDigits(text, pos) == 0)
            return false;
    }
    if (pos < text.size() && (text[pos] == 'e' || text[pos] == 'E')) {
        ++pos;
        if (pos < text.size() && (text[pos] == '+' || text[pos] == '-'))
            ++pos;
        if (SkipDigits(text, pos) == 0)
            return false;
    }
    // Any trailing character fails the match, so "0x1" is rejected after its "0".
    return pos == text.size();
}

TableWriter::TableWriter(std::FILE* out, TableFormat format, std::vector<TableColumn> columns)
    : m_out(out), m_format(format), m_columns(std::move(columns))
{
    // JSON has no header line; the column titles are repeated as keys in every object.
    if (m_format == TableFormat::Json) {
        m_buf += '[';
        return;
    }
    const char separator = m_format == TableFormat::Tsv ? '\t' : ',';
    for (std::size_t i = 0; i < m_columns.size(); ++i) {
        if (i > 0)
            m_buf += separator;
        if (m_format == TableFormat::Tsv)
            AppendTsvField(m_buf, m_columns[i].title);
        else
            AppendCsvField(m_buf, m_columns[i].title);
    }
    // CSV records end in CRLF, including the header, and TSV lines end in LF.
    m_buf += m_format == TableFormat::Tsv ? "\n" : "\r\n";
}

void TableWriter::Row(std::initializer_list<std::string_view> cells)
{
    AppendRow(cells);
}

void TableWriter::Row(const std::vector<std::string>& cells)
{
    AppendRow(cells);
}

template <typename Cells>
void TableWriter::AppendRow(const Cells& cells)
{
    // The first object follows the bracket on a new line, and later ones are preceded by a comma.
    // Two rows give "[\n{...},\n{...}\n]\n".
    if (m_format == TableFormat::Json)
        m_buf += m_nRows == 0 ? "\n{" : ",\n{";
    std::size_t column = 0;
    for (std::string_view cell : cells)
        AppendCell(column++, cell);
    switch (m_format) {
    case TableFormat::Tsv: m_buf += '\n'; break;
    case TableFormat::Csv: m_buf += "\r\n"; break;
    case TableFormat::Json: m_buf += '}'; break;
    }
    ++m_nRows;
    FlushIfFull();
}

void TableWriter::AppendCell(std::size_t column, std::string_view cell)
{
    switch (m_format) {
    case TableFormat::Tsv:
        if (column > 0)
            m_buf += '\t';
        AppendTsvField(m_buf, cell);
        break;
    case TableFormat::Csv:
        if (column > 0)
            m_buf += ',';
        AppendCsvField(m_buf, cell);
        break;
    case TableFormat::Json: {
        // A cell beyond the columns has no title to go under: it is left out.
        if (column >= m_columns.size())
            break;
        if (column > 0)
            m_buf += ',';
        AppendJsonString(m_buf, m_columns[column].title);
        m_buf += ':';
        // A change is written with its sign ("+0.25"), which JSON does not take.
        if (m_columns[column].bNumber && cell.starts_with('+') && IsJsonNumber(cell.substr(1)))
            cell.remove_prefix(1);
        if (!m_columns[column].bNumber)
            AppendJsonString(m_buf, cell);
        else if (IsJsonNumber(cell))
            m_buf += cell;
        else
            m_buf += "null";  // "nan", "新增": no number to give
        break;
    }
    }
}

void TableWriter::FlushIfFull()
{
    if (m_buf.size() < kFlushAt)
        return;
    // The buffer is cleared even after a failed write, so it does not grow. The failure is left
    // for Finish to report.
    if (std::fwrite(m_buf.data(), 1, m_buf.size(), m_out) != m_buf.size())
        m_bFailed = true;
    m_buf.clear();
}

bool TableWriter::Finish()
{
    // The destructor calls Finish again after an explicit call; this guard stops the closing
    // bracket from being written twice.
    if (m_bFinished)
        return !m_bFailed;
    m_bFinished = true;
    // A table with no rows ends as "[]\n".
    if (m_format == TableFormat::Json)
        m_buf += m_nRows == 0 ? "]\n" : "\n]\n";
    if (!m_buf.empty() && std::fwrite(m_buf.data(), 1, m_buf.size(), m_out) != m_buf.size())
        m_bFailed = true;
    m_buf.clear();
    if (std::fflush(m_out) != 0)
        m_bFailed = true;
    return !m_bFailed;
}
