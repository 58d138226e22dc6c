/*
 * Reads and writes the shared string table, whose strings may run from the SST record into the
 * CONTINUE records after it. Parse walks those record bodies with SegmentReader, which treats them
 * as one run of bytes except inside character data, where each new segment starts with its own
 * options byte. SharedStringTable keeps its entries in index order, plus a lookup of plain entries
 * by text so that Add reuses the index of a matching plain string. Compact removes unreferenced
 * entries and returns an old-to-new index map; Write splits the table back into records and
 * follows them with an EXTSST bucket table.
 */
#include "export/BiffStrings.h"

#include <algorithm>

namespace workbook::biff {
namespace {

// Reads across the SST record and its CONTINUE records. Characters that cross into the next
// record are preceded there by a fresh options byte that may switch between 8 and 16 bits;
// everything else simply goes on.
class SegmentReader {
public:
    // Keeps a reference to segs, so the vector must outlive the reader.
    explicit SegmentReader(const std::vector<std::string_view>& segs) : m_segs(segs) {}

    // Moves only within the current segment: AtEnd moves on with position 0, so any overshoot is
    // lost. Parse skips 8 only after checking the first segment holds 8 bytes.
    void Skip(std::size_t n) { m_pos += n; }

    // Not a pure query: it also steps past finished and empty segments.
    bool AtEnd()
    {
        while (m_seg < m_segs.size() && m_pos >= m_segs[m_seg].size()) {
            ++m_seg;
            m_pos = 0;
        }
        return m_seg >= m_segs.size();
    }

    // Byte, U16, U32 and Raw cross segment boundaries with no options byte, so a U16 may take its
    // low byte from one record and its high byte from the next.
    bool Byte(unsigned& v)
    {
        if (AtEnd())
            return false;
        v = static_cast<unsigned char>(m_segs[m_seg][m_pos++]);
        return true;
    }
    bool U16(unsigned& v)
    {
        unsigned lo, hi;
        if (!Byte(lo) || !Byte(hi))
            return false;
        v = lo | (hi << 8);
        return true;
    }
    bool U32(std::uint32_t& v)
    {
        unsigned lo, hi;
        if (!U16(lo) || !U16(hi))
            return false;
        v = lo | (static_cast<std::uint32_t>(hi) << 16);
        return true;
    }
    bool Raw(std::size_t n, std::string& out)
    {
        out.clear();
        while (out.size() < n) {
            if (AtEnd())
                return false;
            std::string_view s = m_segs[m_seg];
            std::size_t k = std::min(n - out.size(), s.size() - m_pos);
            out.append(s.substr(m_pos, k));
            m_pos += k;
        }
        return true;
    }
    // With 5 narrow characters and 3 bytes left in the segment, it reads 3, then takes the next
    // segment's options byte; if that byte has bit 0 set, the last 2 characters are read as 4
    // bytes. n of 0 reads nothing.
    bool Chars(std::size_t n, bool wide, std::u16string& out)
    {
        out.clear();
        out.reserve(n);
        while (out.size() < n) {
            // Tests m_pos directly instead of calling AtEnd, so it knows it crossed into a new
            // segment and must first consume that segment's options byte.
            if (m_seg >= m_segs.size())
                return false;
            if (m_pos >= m_segs[m_seg].size()) {
                if (++m_seg >= m_segs.size())
                    return false;
                m_pos = 0;
                unsigned flags;
                if (!Byte(flags))
                    return false;
                wide = (flags & 1) != 0;
                continue;
            }
            std::string_view s = m_segs[m_seg];
            std::size_t width = wide ? 2 : 1;
            // One byte left while reading 16-bit characters gives fit 0.
            std::size_t fit = (s.size() - m_pos) / width;
            if (fit == 0)
                return false;  // a 16-bit character cut in two
            std::size_t k = std::min(n - out.size(), fit);
            for (std::size_t i = 0; i < k; ++i)
                out.push_back(wide ? static_cast<char16_t>(Get16(s, m_pos + 2 * i))
                                   : static_cast<char16_t>(static_cast<unsigned char>(s[m_pos + i])));
            m_pos += k * width;
        }
        return true;
    }

private:
    const std::vector<std::string_view>& m_segs;
    std::size_t m_seg = 0;
    std::size_t m_pos = 0;
};

}  // namespace

// The unique count comes from the first segment at offset 4; the total reference count at offset 0
// is skipped. Fewer strings than unique, when the data runs out, is not an error. Each string is
// read as count, options, run count if rich, extension size if present, characters, 4-byte runs,
// then extension bytes.
bool SharedStringTable::Parse(const std::vector<std::string_view>& segments, std::string& error)
{
    m_entries.clear();
    m_plainIndex = {};
    if (segments.empty() || segments.front().size() < 8) {
        error = "the shared string table is too short";
        return false;
    }
    std::uint32_t unique = Get32(segments.front(), 4);
    SegmentReader r(segments);
    r.Skip(8);
    while (m_entries.size() < unique && !r.AtEnd()) {
        unsigned cch, flags, runs = 0;
        std::uint32_t extSize = 0;
        SstEntry e;
        if (!r.U16(cch) || !r.Byte(flags)) {
            error = "a shared string is cut off";
            return false;
        }
        e.rich = (flags & 0x08) != 0;
        e.hasExt = (flags & 0x04) != 0;
        if ((e.rich && !r.U16(runs)) || (e.hasExt && !r.U32(extSize)) || !r.Chars(cch, (flags & 1) != 0, e.text) ||
            !r.Raw(std::size_t(runs) * 4, e.runs) || !r.Raw(extSize, e.ext)) {
            error = "a shared string is cut off";
            return false;
        }
        if (e.Plain())
            m_plainIndex.Insert(e.text, static_cast<std::uint32_t>(m_entries.size()));
        m_entries.push_back(std::move(e));
    }
    return true;
}

// Insert returning next means the text was new and becomes a fresh plain entry; any other value is
// an existing index and nothing is appended. Rich entries are not in the lookup, so Add never
// returns them.
std::uint32_t SharedStringTable::Add(std::u16string_view text)
{
    const auto next = static_cast<std::uint32_t>(m_entries.size());
    const std::uint32_t index = m_plainIndex.Insert(text, next);
    if (index == next) {
        SstEntry e;
        e.text = text;
        m_entries.push_back(std::move(e));
    }
    return index;
}

// An entry is dropped only when refs has a zero for it; entries past the end of refs are kept.
// With 4 entries and refs {2, 0, 1}, map is {0, kDropped, 1, 2} and 3 entries remain. Moving
// forward in place is safe because kept never exceeds i.
std::vector<std::uint32_t> SharedStringTable::Compact(const std::vector<std::uint32_t>& refs)
{
    std::vector<std::uint32_t> map(m_entries.size(), kDropped);
    std::size_t kept = 0;
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        if (i < refs.size() && refs[i] == 0)
            continue;
        map[i] = static_cast<std::uint32_t>(kept);
        if (kept != i)
            m_entries[kept] = std::move(m_entries[i]);
        ++kept;
    }
    if (kept == m_entries.size())
        return map;  // nothing dropped: the index stays as it is
    m_entries.resize(kept);
    // The lookup holds indexes, so it is rebuilt after any entry moves.
    m_plainIndex = {};
    for (std::size_t i = 0; i < m_entries.size(); ++i)
        if (m_entries[i].Plain())
            m_plainIndex.Insert(m_entries[i].text, static_cast<std::uint32_t>(i));
    return map;
}

// perBucket is at least 8 and grows with unique/128 + 1, so there are at most 128 buckets; 2000
// strings give 16 per bucket and 125 buckets. That keeps EXTSST within 2 + 8 × 128 = 1026 bytes,
// inside one record.
void SharedStringTable::Write(StreamWriter& w, std::uint32_t totalRefs) const
{
    const std::size_t unique = m_entries.size();
    const std::size_t perBucket = std::max<std::size_t>(unique / 128 + 1, 8);
    struct Bucket {
        std::uint32_t streamPos;
        std::uint16_t inRecord;
    };
    std::vector<Bucket> buckets;

    // Records are built first and written only at the end; curStart follows where each record's
    // header will fall in w, so bucket positions are correct.
    std::vector<std::string> records(1);
    std::string* cur = &records.back();
    std::size_t curStart = w.Pos();  // header position of the record being filled
    Bytes head;
    head.U32(totalRefs).U32(static_cast<std::uint32_t>(unique));
    cur->append(head.Str());

    auto room = [&] { return kMaxRecordData - cur->size(); };
    auto next = [&] {
        // Moves curStart past the finished record: its 4-byte header plus its data.
        curStart += 4 + cur->size();
        records.emplace_back();
        cur = &records.back();
    };
    auto put16 = [&](unsigned v) {
        cur->push_back(static_cast<char>(v & 0xFF));
        cur->push_back(static_cast<char>((v >> 8) & 0xFF));
    };

    for (std::size_t i = 0; i < unique; ++i) {
        const SstEntry& e = m_entries[i];
        const bool narrow = FitsInEightBits(e.text);
        const std::size_t width = narrow ? 1 : 2;
        // 2 bytes of count and 1 options byte, plus 2 for the run count and 4 for the extension
        // size.
        const std::size_t header = 3 + (e.rich ? 2 : 0) + (e.hasExt ? 4 : 0);
        // The header and the first character never part.
        if (room() < header + (e.text.empty() ? 0 : width))
            next();
        // Taken after any move to a new record, so the bucket points at the string's real first
        // byte; inRecord counts from the record header, which is why 4 is added.
        if (i % perBucket == 0)
            buckets.push_back({static_cast<std::uint32_t>(curStart + 4 + cur->size()),
                               static_cast<std::uint16_t>(4 + cur->size())});
        put16(static_cast<unsigned>(e.text.size()));
        cur->push_back(static_cast<char>((narrow ? 0 : 1) | (e.hasExt ? 0x04 : 0) | (e.rich ? 0x08 : 0)));
        if (e.rich)
            put16(static_cast<unsigned>(e.runs.size() / 4));
        if (e.hasExt) {
            put16(static_cast<unsigned>(e.ext.size() & 0xFFFF));
            put16(static_cast<unsigned>(e.ext.size() >> 16));
        }
        std::size_t done = 0;
        while (done < e.text.size()) {
            // A CONTINUE record that goes on with characters starts with an options byte; the
            // width is fixed for the whole string, so this byte repeats it. Runs and extension
            // data get no such byte.
            if (room() < width) {
                next();
                cur->push_back(static_cast<char>(narrow ? 0 : 1));
            }
            std::size_t k = std::min(e.text.size() - done, room() / width);
            for (std::size_t j = 0; j < k; ++j) {
                char16_t c = e.text[done + j];
                if (narrow)
                    cur->push_back(static_cast<char>(c));
                else
                    put16(c);
            }
            done += k;
        }
        for (std::size_t p = 0; p < e.runs.size(); p += 4) {
            // Each 4-byte run is kept whole in one record.
            if (room() < 4)
                next();
            cur->append(e.runs, p, 4);
        }
        // Extension bytes may be split at any byte.
        for (std::size_t p = 0; p < e.ext.size();) {
            if (room() == 0)
                next();
            std::size_t k = std::min(room(), e.ext.size() - p);
            cur->append(e.ext, p, k);
            p += k;
        }
    }

    for (std::size_t i = 0; i < records.size(); ++i)
        w.Put(i == 0 ? kSst : kContinue, records[i]);

    Bytes ext;
    ext.U16(static_cast<unsigned>(perBucket));
    for (const Bucket& b : buckets)
        ext.U32(b.streamPos).U16(b.inRecord).U16(0);
    w.Put(kExtSst, ext.Str());
}

}  // namespace workbook::biff
