#pragma once
// The shared string table of a BIFF8 workbook (SST with its CONTINUE records and the EXTSST
// index). Entries read from a file keep their formatting runs and phonetic data untouched.

#include "export/BiffRecords.h"
#include "export/TextIndex.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace workbook::biff {

struct SstEntry {
    std::u16string text;
    std::string runs;  // formatting runs, 4 bytes each, as read
    std::string ext;   // phonetic block (ExtRst), as read
    bool rich = false;
    bool hasExt = false;
    bool Plain() const { return !rich && !hasExt; }
};

class SharedStringTable {
public:
    // segments: the data of the SST record followed by that of each CONTINUE after it.
    bool Parse(const std::vector<std::string_view>& segments, std::string& error);

    // Index of a plain entry with this text, added when there is none yet.
    std::uint32_t Add(std::u16string_view text);

    std::size_t Size() const { return m_entries.size(); }
    const SstEntry& At(std::size_t i) const { return m_entries[i]; }

    // Drops the entries no cell refers to (refs[i] == 0) and answers the new index of each old
    // one (kDropped for those dropped).
    static constexpr std::uint32_t kDropped = 0xFFFFFFFFu;
    std::vector<std::uint32_t> Compact(const std::vector<std::uint32_t>& refs);

    // Writes SST, its CONTINUE records and EXTSST at the writer's position; the writer's
    // positions must be those of the workbook stream. totalRefs is the number of LABELSST cells.
    void Write(StreamWriter& w, std::uint32_t totalRefs) const;

private:
    std::vector<SstEntry> m_entries;
    Utf16TextIndex m_plainIndex;
};

}  // namespace workbook::biff
