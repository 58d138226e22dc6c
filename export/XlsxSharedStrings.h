#pragma once
// The shared strings part of an existing .xlsx: read once to find the plain texts it already
// holds, then written back with the new texts appended and its count of entries corrected.
// The entries themselves are copied as they stand.

#include "export/XlsxParts.h"

#include <string>
#include <string_view>

namespace workbook::xlsx {

class SharedStringsPart {
public:
    // An empty part when xml is empty; false when it is not well formed.
    bool Load(std::string xml);
    // Index of the text (in the form CellText gives), added when no plain entry holds it.
    std::uint32_t Add(std::string_view text);
    std::string Xml() const;

private:
    std::string m_xml;
    std::string m_prefix;
    std::string_view m_rootAttrs;
    std::size_t m_rootBegin = 0, m_rootEnd = 0;    // the root's start tag
    std::size_t m_closeBegin = 0, m_closeEnd = 0;  // its end tag (== start for <sst/>)
    bool m_empty = false;                          // the root was <sst/>
    std::uint32_t m_count = 0;
    TextIndex m_index;  // XML-escaped text of each plain entry
    std::string m_added;
    std::string m_key;
};

}  // namespace workbook::xlsx
