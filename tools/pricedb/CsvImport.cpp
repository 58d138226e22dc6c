/*
 * Loads a whole CSV file into memory, reads its header to define a table's columns, and then
 * converts each following record into typed cells appended as a row. CsvReader parses the text.
 * This code turns fields into Long, Single or Text cells and turns every failure into one message
 * prefixed with the path and, where known, the line. Failures can come from the file, the reader
 * or the database writer.
 */
#include "tools/pricedb/CsvImport.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "tools/pricedb/CsvReader.h"

namespace pricedb {
namespace {

bool ReadWholeFile(const std::string& path, std::string& data, std::string* error)
{
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        *error = path + ": cannot open: " + std::strerror(errno);
        return false;
    }
    data.clear();
    char chunk[65536];
    std::size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0)
        data.append(chunk, n);
    // errno is saved before fclose, which may change it, so the message names the read error.
    const bool failed = std::ferror(f) != 0;
    const int err = errno;
    std::fclose(f);
    if (failed) {
        *error = path + ": cannot read: " + std::strerror(err);
        return false;
    }
    return true;
}

std::string_view TrimSpaces(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    // from_chars rejects a leading plus, so one is dropped here: "+12" becomes "12", while "+-3"
    // and "++3" keep it and then fail to parse.
    if (s.size() > 1 && s.front() == '+' && s[1] != '-' && s[1] != '+')
        s.remove_prefix(1);
    return s;
}

bool ParseLong(std::string_view text, std::int32_t& value)
{
    text = TrimSpaces(text);
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    // Fails on empty text, on trailing characters and on values outside int32_t: "12abc" and
    // "3000000000" are both rejected.
    return !text.empty() && ec == std::errc() && ptr == end;
}

bool ParseSingle(std::string_view text, float& value)
{
    text = TrimSpaces(text);
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value, std::chars_format::general);
    // Spellings of infinity and NaN can parse but are refused by the isfinite check; values out of
    // float range fail through ec.
    return !text.empty() && ec == std::errc() && ptr == end && std::isfinite(value);
}

const char* TypeWord(JetType type)
{
    return type == JetType::Long ? "a whole number (Long Integer)" : "a number (Single)";
}

}  // namespace

bool ImportCsvTable(JetDatabaseWriter& db, const std::string& tableName, const std::vector<JetType>& types,
                    const std::string& path, std::string* error)
{
    std::string dummy;
    // Pointing error at a local lets every later step write its message without checking for null.
    if (!error)
        error = &dummy;
    std::string data;
    if (!ReadWholeFile(path, data, error))
        return false;

    auto failAt = [&](std::size_t line, const std::string& why) {
        *error = path + ":" + std::to_string(line) + ": " + why;
        return false;
    };

    CsvReader reader(data);
    CsvRecord header;
    if (!reader.Next(header)) {
        if (!reader.error().empty())
            return failAt(reader.errorLine(), reader.error());
        *error = path + ": no header row";
        return false;
    }
    // Columns beyond types become Text below, but fewer header names than types cannot be matched
    // and fail here.
    if (header.fields.size() < types.size())
        return failAt(header.line, "the header names " + std::to_string(header.fields.size()) + " columns; table "
                                       + tableName + " needs " + std::to_string(types.size()));
    std::vector<JetColumn> columns;
    for (std::size_t i = 0; i < header.fields.size(); ++i) {
        JetColumn col;
        col.name = header.fields[i].text;
        col.type = i < types.size() ? types[i] : JetType::Text;
        columns.push_back(std::move(col));
    }
    std::string why;
    JetTable* table = db.AddTable(tableName, columns, &why);
    if (!table)
        return failAt(header.line, why);

    CsvRecord record;
    // cells is reused for every row; each pass assigns all columns.size() entries, so no value
    // carries over from the previous record.
    std::vector<JetCell> cells(columns.size());
    while (reader.Next(record)) {
        if (record.fields.size() != columns.size())
            return failAt(record.line, "expected " + std::to_string(columns.size()) + " fields, found "
                                           + std::to_string(record.fields.size()));
        for (std::size_t i = 0; i < columns.size(); ++i) {
            const CsvField& f = record.fields[i];
            const JetColumn& col = columns[i];
            // NULL is tested before the type, so an unquoted empty field is accepted in any
            // column. A quoted empty field ("") in a Long or Single column reaches the parser with
            // empty text and is reported as not a number.
            if (f.isNull) {
                cells[i] = JetCell::Null();
            } else if (col.type == JetType::Long) {
                std::int32_t v;
                if (!ParseLong(f.text, v))
                    return failAt(record.line, "column " + col.name + ": \"" + f.text + "\" is not " + TypeWord(col.type));
                cells[i] = JetCell::Int(v);
            } else if (col.type == JetType::Single) {
                float v;
                if (!ParseSingle(f.text, v))
                    return failAt(record.line, "column " + col.name + ": \"" + f.text + "\" is not " + TypeWord(col.type));
                cells[i] = JetCell::Single(v);
            } else {
                cells[i] = JetCell::Text(f.text);
            }
        }
        if (!table->AddRow(cells, &why))
            return failAt(record.line, why);
    }
    // Next returns false both at the end of the data and on malformed input; only a non-empty
    // error tells them apart.
    if (!reader.error().empty())
        return failAt(reader.errorLine(), reader.error());
    return true;
}

}  // namespace pricedb
