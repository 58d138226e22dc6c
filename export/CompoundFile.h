#pragma once
// An OLE2 compound file held in memory: the tree of storages and streams, with the class ids
// that Office keeps on the root and on storages. Read and written through libgsf; anything we
// do not change is written back byte for byte.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace workbook {

using ClassId = std::array<std::uint8_t, 16>;

struct CompoundEntry {
    std::string name;  // UTF-8, as libgsf gives it
    bool isStorage = false;
    std::string data;  // streams only
    ClassId clsid{};   // storages only
    std::vector<CompoundEntry> children;
};

struct CompoundFile {
    ClassId rootClsid{};
    std::vector<CompoundEntry> children;

    // Top-level stream by name; names in a compound file compare without case.
    CompoundEntry* FindStream(std::string_view name);
};

inline bool HasCompoundFileMagic(std::string_view bytes)
{
    return bytes.size() >= 8 && bytes.substr(0, 8) == std::string_view("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
}

struct ReadBudget;

// Reads the whole file into out. Its streams together may take the budget, kMaxUnpackedBytes
// where none is given; over it, false with budget.exceeded set.
bool ReadCompoundFile(std::string_view bytes, CompoundFile& out, std::string& error);
bool ReadCompoundFile(std::string_view bytes, CompoundFile& out, std::string& error, ReadBudget& budget);
bool WriteCompoundFile(const CompoundFile& file, std::string& out, std::string& error);

}  // namespace workbook
