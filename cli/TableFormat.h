#pragma once
// The tables the commands print, in the format a script asks for with --format:
// - tsv (the default): tab-separated UTF-8, a header line of the column titles, a tab, line feed,
//   carriage return or backslash inside a field written as \t, \n, \r, \\;
// - csv: RFC 4180, CRLF after every record, a field quoted when it holds a comma, a quote, a
//   carriage return or a line feed (its quotes doubled);
// - json: an array of objects keyed by the column titles; a number column's cells are JSON
//   numbers (a leading "+" dropped; null for a cell that is no finite number), every other cell
//   a string.

#include <cstdio>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

enum class TableFormat { Tsv, Csv, Json };

struct TableColumn {
    std::string_view title;  // UTF-8
    bool bNumber = false;    // its cells are numbers written in C notation ("12", "-0.50", "1e+10")
};

// "tsv", "csv" or "json"; nothing for any other word.
std::optional<TableFormat> ParseTableFormat(std::string_view word);

// Takes "--format F" or "--format=F" out of a command's words, leaving the others in order in
// args. Nothing from a "--" on is looked at: the "--" and what follows stay for the command,
// whose texts may start with dashes. Returns false after printing why on standard error when F
// is missing or unknown; format keeps its value when the option is not there.
bool TakeFormatOption(std::vector<std::string>& args, TableFormat& format);

class TableWriter {
public:
    // Writes the header (tsv and csv) or the opening bracket (json) at once.
    TableWriter(std::FILE* out, TableFormat format, std::vector<TableColumn> columns);
    ~TableWriter() { Finish(); }
    TableWriter(const TableWriter&) = delete;
    TableWriter& operator=(const TableWriter&) = delete;

    // A row of UTF-8 cells, one per column.
    void Row(std::initializer_list<std::string_view> cells);
    void Row(const std::vector<std::string>& cells);
    // Ends the table (json: the closing bracket) and writes what is buffered; false when the
    // output could not take it. Later calls only report the result again.
    bool Finish();

private:
    template <typename Cells>
    void AppendRow(const Cells& cells);
    void AppendCell(std::size_t column, std::string_view cell);
    void FlushIfFull();

    std::FILE* m_out;
    TableFormat m_format;
    std::vector<TableColumn> m_columns;
    std::string m_buf;
    std::size_t m_nRows = 0;
    bool m_bFinished = false;
    bool m_bFailed = false;
};

// A field as each format writes it (the JSON form is a string, with its quotes).
std::string CsvField(std::string_view field);
std::string JsonString(std::string_view text);
// Whether text is a number in JSON's grammar.
bool IsJsonNumber(std::string_view text);
