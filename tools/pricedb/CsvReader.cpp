/*
 * Splits CSV text into records one call at a time, keeping a position into the caller's data and
 * the current line number across calls. The data is viewed, not copied, so it must outlive the
 * reader. The first error ends reading for good: Fail moves to the end and Next returns false from
 * then on.
 */
#include "tools/pricedb/CsvReader.h"

namespace pricedb {

CsvReader::CsvReader(std::string_view data) : m_data(data)
{
    if (m_data.substr(0, 3) == "\xEF\xBB\xBF")
        m_pos = 3;
}

bool CsvReader::Fail(std::size_t line, std::string why)
{
    m_error = std::move(why);
    m_errorLine = line;
    m_pos = m_data.size();
    return false;
}

// A lone carriage return is not a record end; it becomes part of the field text.
bool CsvReader::AtRecordEnd() const
{
    return m_pos >= m_data.size() || m_data[m_pos] == '\n'
           || (m_data[m_pos] == '\r' && m_pos + 1 < m_data.size() && m_data[m_pos + 1] == '\n');
}

void CsvReader::SkipRecordEnd()
{
    if (m_pos < m_data.size()) {
        // The two-byte step for '\r' is only reached after AtRecordEnd has seen a following '\n'.
        m_pos += m_data[m_pos] == '\r' ? 2 : 1;
        ++m_line;
    }
}

bool CsvReader::Next(CsvRecord& record)
{
    record.fields.clear();
    if (!m_error.empty())
        return false;
    // Empty lines carry no record.
    while (m_pos < m_data.size() && AtRecordEnd())
        SkipRecordEnd();
    if (m_pos >= m_data.size())
        return false;

    record.line = m_line;
    while (true) {
        CsvField field;
        if (m_data[m_pos] == '"') {
            // The line where the quote opened is kept for the error, because m_line advances over
            // line breaks inside the field.
            const std::size_t openLine = m_line;
            ++m_pos;
            while (true) {
                if (m_pos >= m_data.size())
                    return Fail(openLine, "a quoted field is not closed");
                char c = m_data[m_pos++];
                if (c == '"') {
                    if (m_pos < m_data.size() && m_data[m_pos] == '"') {
                        field.text += '"';
                        ++m_pos;
                        continue;
                    }
                    break;
                }
                if (c == '\n')
                    ++m_line;
                field.text += c;
            }
            // Only a comma or a record end may follow the closing quote, so "ab"c fails here.
            if (!AtRecordEnd() && m_data[m_pos] != ',')
                return Fail(m_line, "unexpected text after a closing quote");
        } else {
            const std::size_t start = m_pos;
            while (!AtRecordEnd() && m_data[m_pos] != ',') {
                if (m_data[m_pos] == '"')
                    return Fail(m_line, "a quote inside an unquoted field (quote the whole field and double the quote)");
                ++m_pos;
            }
            field.text.assign(m_data.substr(start, m_pos - start));
            // Only the unquoted branch can produce NULL: a,\n gives two fields with the second
            // NULL, while a,"" gives an empty text.
            field.isNull = field.text.empty();
        }
        record.fields.push_back(std::move(field));
        if (AtRecordEnd()) {
            SkipRecordEnd();
            return true;
        }
        ++m_pos;  // the comma
    }
}

}  // namespace pricedb
