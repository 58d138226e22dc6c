/*
 * Splits a Workbook stream into records and writes records back, where each record is a 4-byte
 * header (16-bit type, then 16-bit data length, both little-endian) followed by its data.
 * ReadRecords keeps views into the stream, so the stream must outlive the records it returns.
 * StreamWriter appends header and data to one growing string. The two string helpers share
 * FitsInEightBits: the writer uses 8-bit characters only when every character is at most 0xFF, and
 * the reader accepts either width by bit 0 of the options byte.
 */
#include "export/BiffRecords.h"

namespace workbook::biff {

bool ReadRecords(std::string_view stream, std::vector<Record>& out, std::string& error)
{
    out.clear();
    std::size_t pos = 0;
    // Counts open BOF records, so an EOF that closes a nested substream does not end the scan;
    // only one that brings depth to zero or below does.
    int depth = 0;
    while (pos + 4 <= stream.size()) {
        std::uint16_t type = Get16(stream, pos);
        std::uint16_t len = Get16(stream, pos + 2);
        // A record cut short at the end fails the whole read rather than being dropped.
        if (pos + 4 + len > stream.size()) {
            error = "a record runs past the end of the workbook stream";
            return false;
        }
        out.push_back({type, stream.substr(pos + 4, len), static_cast<std::uint32_t>(pos)});
        pos += 4 + len;
        if (type == kBof) {
            ++depth;
        } else if (type == kEof && --depth <= 0) {
            // The outermost substream closed: the next record must open another one, or the
            // stream is over (padding follows).
            if (pos + 4 > stream.size() || Get16(stream, pos) != kBof)
                break;
            // Reset so that a stray EOF, which drives depth below zero, does not stop the next
            // substream's BOF from counting as depth 1.
            depth = 0;
        }
    }
    // Also covers an empty stream or one shorter than a single header.
    if (out.empty() || out.front().type != kBof) {
        error = "the workbook stream does not start with a BOF record";
        return false;
    }
    return true;
}

void StreamWriter::Put(std::uint16_t type, std::string_view data)
{
    m_out.push_back(static_cast<char>(type & 0xFF));
    m_out.push_back(static_cast<char>(type >> 8));
    // The length keeps only 16 bits, so data longer than 0xFFFF bytes would get a wrong header.
    m_out.push_back(static_cast<char>(data.size() & 0xFF));
    m_out.push_back(static_cast<char>(data.size() >> 8));
    m_out.append(data);
}

bool FitsInEightBits(std::u16string_view s)
{
    for (char16_t c : s)
        if (c > 0xFF)
            return false;
    return true;
}

void PutUnicodeString(Bytes& b, std::u16string_view s, bool shortCount)
{
    // The count is in characters, not bytes; U8 keeps only the low 8 bits, so strings over 255
    // characters need shortCount false.
    if (shortCount)
        b.U8(static_cast<unsigned>(s.size()));
    else
        b.U16(static_cast<unsigned>(s.size()));
    bool narrow = FitsInEightBits(s);
    b.U8(narrow ? 0 : 1);
    for (char16_t c : s) {
        if (narrow)
            b.U8(c);
        else
            b.U16(c);
    }
}

bool ReadShortUnicodeString(std::string_view data, std::size_t at, std::u16string& out)
{
    out.clear();
    // Needs the count and the options byte; with cch 3 and the wide bit set, 6 more bytes must
    // follow them.
    if (at + 2 > data.size())
        return false;
    std::size_t cch = static_cast<unsigned char>(data[at]);
    bool wide = (static_cast<unsigned char>(data[at + 1]) & 1) != 0;
    std::size_t need = cch * (wide ? 2 : 1);
    if (at + 2 + need > data.size())
        return false;
    for (std::size_t i = 0; i < cch; ++i)
        out.push_back(wide ? static_cast<char16_t>(Get16(data, at + 2 + 2 * i))
                           : static_cast<char16_t>(static_cast<unsigned char>(data[at + 2 + i])));
    return true;
}

}  // namespace workbook::biff
