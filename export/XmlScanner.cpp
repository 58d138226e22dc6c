/*
 * Walks XML text tag by tag without building a tree. Next reports each start, end or empty tag
 * with its name, attribute text and offsets, and steps over comments, CDATA, processing
 * instructions and declarations; SkipElement builds on it to jump past a whole element. Tags and
 * attributes are views into the scanned text, which must outlive them, and values are decoded by
 * Unescape only when read. When Next returns false, Failed tells malformed text apart from the
 * plain end.
 */
#include "export/XmlScanner.h"

#include "export/Utf.h"

#include <charconv>
#include <cstring>

namespace workbook::xml {
namespace {

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

}  // namespace

bool Scanner::Next(Tag& tag)
{
    while (true) {
        const std::size_t lt = m_text.find('<', m_pos);
        if (lt == std::string_view::npos) {
            // Running out of tags leaves m_failed false and parks the position at the end, so
            // later calls return false at once.
            m_pos = m_text.size();
            return false;
        }
        std::string_view rest = m_text.substr(lt);
        auto skipTo = [&](std::string_view close) {
            std::size_t e = m_text.find(close, lt);
            if (e == std::string_view::npos) {
                m_failed = true;
                return false;
            }
            m_pos = e + close.size();
            return true;
        };
        // These are skipped whole, so that a '<' inside them, as CDATA may hold, is never taken
        // for a tag.
        if (rest.starts_with("<!--")) {
            if (!skipTo("-->"))
                return false;
            continue;
        }
        if (rest.starts_with("<![CDATA[")) {
            if (!skipTo("]]>"))
                return false;
            continue;
        }
        if (rest.starts_with("<?")) {
            if (!skipTo("?>"))
                return false;
            continue;
        }
        if (rest.starts_with("<!")) {  // a document type declaration: no internal subset in parts
            if (!skipTo(">"))
                return false;
            continue;
        }
        // A tag: '>' ends it unless inside a quoted attribute value.
        std::size_t i = lt + 1;
        const bool closing = i < m_text.size() && m_text[i] == '/';
        if (closing)
            ++i;
        const std::size_t nameBegin = i;
        while (i < m_text.size() && !IsSpace(m_text[i]) && m_text[i] != '>' && m_text[i] != '/')
            ++i;
        const std::size_t nameEnd = i;
        char quote = 0;
        // Quotes are tracked so that a '>' in an attribute value does not end the tag; an unquoted
        // '<', or text that ends inside the tag, fails the check below.
        for (; i < m_text.size(); ++i) {
            char c = m_text[i];
            if (quote) {
                if (c == quote)
                    quote = 0;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '<') {
                break;
            } else if (c == '>') {
                break;
            }
        }
        if (i >= m_text.size() || m_text[i] != '>' || nameEnd == nameBegin) {
            m_failed = true;
            return false;
        }
        // In <a x="1"/> the '/' before '>' makes the tag Empty and is left out of attrs, which
        // then holds ' x="1"'.
        const bool empty = !closing && m_text[i - 1] == '/';
        tag.kind = closing ? Tag::Kind::End : empty ? Tag::Kind::Empty : Tag::Kind::Start;
        tag.name = m_text.substr(nameBegin, nameEnd - nameBegin);
        tag.attrs = m_text.substr(nameEnd, i - nameEnd - (empty ? 1 : 0));
        tag.begin = lt;
        tag.end = i + 1;
        m_pos = tag.end;
        return true;
    }
}

bool Scanner::SkipElement(const Tag& start, Tag& end)
{
    if (start.kind == Tag::Kind::Empty) {
        end = start;
        return true;
    }
    if (start.kind != Tag::Kind::Start) {
        m_failed = true;
        return false;
    }
    // Only Start tags deepen; Empty ones do not. For <a><b/><c></c></a> the depth goes to 2 at
    // <c>, 1 at </c> and 0 at </a>.
    int depth = 1;
    Tag t;
    while (Next(t)) {
        if (t.kind == Tag::Kind::Start) {
            ++depth;
        } else if (t.kind == Tag::Kind::End && --depth == 0) {
            if (t.name != start.name)
                break;
            end = t;
            return true;
        }
    }
    // Reached when the text ends or turns malformed before the closing tag, or when the end tag at
    // depth zero has another name.
    m_failed = true;
    return false;
}

bool ParseAttrs(std::string_view s, std::vector<Attr>& out)
{
    out.clear();
    std::size_t i = 0;
    while (true) {
        while (i < s.size() && IsSpace(s[i]))
            ++i;
        if (i >= s.size())
            return true;
        const std::size_t nameBegin = i;
        while (i < s.size() && !IsSpace(s[i]) && s[i] != '=')
            ++i;
        std::string_view name = s.substr(nameBegin, i - nameBegin);
        while (i < s.size() && IsSpace(s[i]))
            ++i;
        if (i >= s.size() || s[i] != '=' || name.empty())
            return false;
        ++i;
        while (i < s.size() && IsSpace(s[i]))
            ++i;
        if (i >= s.size() || (s[i] != '"' && s[i] != '\''))
            return false;
        const char quote = s[i++];
        const std::size_t close = s.find(quote, i);
        if (close == std::string_view::npos)
            return false;
        // raw spans from the name through the closing quote, so the attribute can be copied as
        // written; value keeps its entities.
        out.push_back({name, s.substr(i, close - i), s.substr(nameBegin, close + 1 - nameBegin)});
        i = close + 1;
    }
}

std::string_view FindAttr(const std::vector<Attr>& attrs, std::string_view name)
{
    // The first match wins; a missing attribute gives an empty view, just as an attribute written
    // empty does.
    for (const Attr& a : attrs)
        if (a.name == name)
            return a.value;
    return {};
}

std::string Unescape(std::string_view t)
{
    std::string out;
    out.reserve(t.size());
    for (std::size_t i = 0; i < t.size(); ++i) {
        if (t[i] != '&') {
            out.push_back(t[i]);
            continue;
        }
        // The entity runs to the next ';' wherever it is: in "a & b;" the text " b" is no entity,
        // so the '&' is kept and what follows is copied as it stands.
        const std::size_t semi = t.find(';', i);
        if (semi == std::string_view::npos) {
            out.push_back(t[i]);
            continue;
        }
        std::string_view ent = t.substr(i + 1, semi - i - 1);
        if (ent == "amp")
            out.push_back('&');
        else if (ent == "lt")
            out.push_back('<');
        else if (ent == "gt")
            out.push_back('>');
        else if (ent == "quot")
            out.push_back('"');
        else if (ent == "apos")
            out.push_back('\'');
        else if (ent.size() > 1 && ent[0] == '#') {
            unsigned long cp = 0;
            const bool hex = ent[1] == 'x' || ent[1] == 'X';
            std::string_view digits = ent.substr(hex ? 2 : 1);
            // All the digits must parse: "&#65;" and "&#x41;" both give 'A', while "&#x;" or a
            // number past unsigned long is kept as written.
            auto res = std::from_chars(digits.data(), digits.data() + digits.size(), cp, hex ? 16 : 10);
            if (res.ec != std::errc() || res.ptr != digits.data() + digits.size()) {
                out.push_back(t[i]);
                continue;
            }
            AppendUtf8(out, cp);
        } else {
            out.push_back(t[i]);
            continue;
        }
        // Resumes after the ';', which the loop's increment steps over.
        i = semi;
    }
    return out;
}

}  // namespace workbook::xml
