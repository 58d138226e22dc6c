#pragma once
// A zip package held in memory as a list of named members, read and written through libgsf.

#include <string>
#include <string_view>
#include <vector>

namespace workbook {

struct ZipMember {
    std::string name;  // full path inside the archive, '/' separated, no leading '/'
    std::string data;
};

inline bool HasZipMagic(std::string_view bytes)
{
    return bytes.size() >= 4 && bytes.substr(0, 4) == std::string_view("PK\x03\x04", 4);
}

struct ReadBudget;

// Reads every member into out. The members together may take the budget once unpacked,
// kMaxUnpackedBytes where none is given; over it, false with budget.exceeded set.
bool ReadZip(std::string_view bytes, std::vector<ZipMember>& out, std::string& error);
bool ReadZip(std::string_view bytes, std::vector<ZipMember>& out, std::string& error, ReadBudget& budget);
// Members are written in the given order, all deflated.
bool WriteZip(const std::vector<ZipMember>& members, std::string& out, std::string& error);

}  // namespace workbook
