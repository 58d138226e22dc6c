#pragma once
// A small forward scanner over XML text, for the large parts of a workbook (a sheet of a
// hundred thousand rows, its shared strings) where building a whole tree would cost more than
// the export itself. It finds tags and their attributes and skips comments, CDATA sections and
// processing instructions; text stays where it is, so unchanged rows can be copied verbatim.
// It expects well-formed XML and reports false where the text is not.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace workbook::xml {

struct Tag {
    enum class Kind { Start, End, Empty } kind = Kind::Start;
    std::string_view name;   // as written, with any prefix
    std::string_view attrs;  // the text between the name and the closing '>' or '/>'
    std::size_t begin = 0;   // offset of '<'
    std::size_t end = 0;     // offset after '>'
};

struct Attr {
    std::string_view name;
    std::string_view value;  // still escaped
    std::string_view raw;    // name="value" as written, to copy it unchanged
};

class Scanner {
public:
    explicit Scanner(std::string_view text, std::size_t pos = 0) : m_text(text), m_pos(pos) {}

    // The next tag at or after the current position; false at the end or on malformed text.
    bool Next(Tag& tag);
    // After a start tag: moves past its matching end tag and answers that tag (an empty
    // element is its own end).
    bool SkipElement(const Tag& start, Tag& end);

    std::size_t Pos() const { return m_pos; }
    void Seek(std::size_t pos) { m_pos = pos; }
    bool Failed() const { return m_failed; }

private:
    std::string_view m_text;
    std::size_t m_pos;
    bool m_failed = false;
};

bool ParseAttrs(std::string_view attrs, std::vector<Attr>& out);
std::string_view FindAttr(const std::vector<Attr>& attrs, std::string_view name);

// Resolves the five entities and character references of XML text.
std::string Unescape(std::string_view text);

}  // namespace workbook::xml
