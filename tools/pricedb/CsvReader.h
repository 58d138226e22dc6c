#pragma once
// A strict CSV reader that keeps what Access needs and most readers lose: an unquoted empty
// field is NULL, a quoted empty field ("") is the empty text. Fields are separated by commas,
// records by LF or CR LF; a quoted field may hold commas, line breaks and doubled quotes ("").
// A UTF-8 byte-order mark at the start is skipped; empty lines between records are skipped.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace pricedb {

struct CsvField {
    std::string text;
    bool isNull = false;
};

struct CsvRecord {
    std::size_t line = 0;  // the line the record starts on, from 1
    std::vector<CsvField> fields;
};

class CsvReader {
public:
    explicit CsvReader(std::string_view data);

    // Reads the next record into record. False at the end of the data, or on malformed input:
    // then error() says why and errorLine() where.
    bool Next(CsvRecord& record);

    const std::string& error() const { return m_error; }
    std::size_t errorLine() const { return m_errorLine; }

private:
    bool Fail(std::size_t line, std::string why);
    bool AtRecordEnd() const;
    void SkipRecordEnd();

    std::string_view m_data;
    std::size_t m_pos = 0;
    std::size_t m_line = 1;
    std::string m_error;
    std::size_t m_errorLine = 0;
};

}  // namespace pricedb
