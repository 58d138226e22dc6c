#pragma once
#include <cstdio>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Tab-separated output in UTF-8: one line per row, a tab, line feed, carriage return or
// backslash inside a field written as \t, \n, \r, \\.
class TsvWriter {
public:
    explicit TsvWriter(std::FILE* out) : m_out(out) {}
    ~TsvWriter() { Flush(); }

    // A row of UTF-8 fields.
    void Row(std::initializer_list<std::string_view> fields);
    void Row(const std::vector<std::string>& fields);
    void Row(std::span<const std::string_view> fields);
    // Writes what is buffered; false when the output could not take it.
    bool Flush();

private:
    std::FILE* m_out;
    std::string m_buf;
    bool m_failed = false;
};

// The field escaped as above.
std::string TsvEscape(std::string_view field);
// The same, appended to out.
void AppendTsvField(std::string& out, std::string_view field);
// A price as the views show it ("%.02f"), or with nine significant digits, enough to tell
// every float apart.
std::string FormatPrice(float price, bool exact);
