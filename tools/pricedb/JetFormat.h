#pragma once
// Layout constants of Jet 4 (Access 2000) files and little-endian byte helpers, shared by the
// pieces of the writer. Offsets are from the start of a page.

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace pricedb::jet {

constexpr std::size_t kPageSize = 4096;

// Page types (first byte of a page).
constexpr std::uint8_t kPageDatabase = 0x00;
constexpr std::uint8_t kPageData = 0x01;
constexpr std::uint8_t kPageTableDef = 0x02;
constexpr std::uint8_t kPageUsageBitmap = 0x05;

// Data pages: type, 0x01, free space (2), owning table definition page (4), unused (4),
// row count (2), then one 2-byte row start per row. Rows fill the page from its end.
constexpr std::size_t kDataFreeSpace = 2;
constexpr std::size_t kDataOwner = 4;
constexpr std::size_t kDataRowCount = 12;
constexpr std::size_t kDataRowTable = 14;
// Row numbers are one byte in a row pointer; we stay one below the byte's range as Access does.
constexpr std::size_t kMaxRowsPerPage = 255;
constexpr std::size_t kMaxRowSize = 4060;

// Usage-map rows: an inline map (type 0: first page + bitmap) or a reference map (type 1:
// pointers to bitmap pages, each mapping (page size - 4) * 8 pages from a fixed base).
constexpr std::size_t kMapRowSize = 69;
constexpr std::size_t kInlineMapPages = (kMapRowSize - 5) * 8;
constexpr std::size_t kReferenceMapEntries = (kMapRowSize - 1) / 4;
constexpr std::size_t kBitmapPagePages = (kPageSize - 4) * 8;

// Column type codes.
constexpr std::uint8_t kTypeInteger = 0x03;
constexpr std::uint8_t kTypeLong = 0x04;
constexpr std::uint8_t kTypeSingle = 0x06;
constexpr std::uint8_t kTypeDouble = 0x07;
constexpr std::uint8_t kTypeDateTime = 0x08;
constexpr std::uint8_t kTypeBinary = 0x09;
constexpr std::uint8_t kTypeText = 0x0A;
constexpr std::uint8_t kTypeOle = 0x0B;
constexpr std::uint8_t kTypeMemo = 0x0C;

inline void Put16(std::uint8_t* p, std::uint32_t v)
{
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}

inline void Put32(std::uint8_t* p, std::uint32_t v)
{
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
    p[2] = static_cast<std::uint8_t>(v >> 16);
    p[3] = static_cast<std::uint8_t>(v >> 24);
}

inline void PutFloat(std::uint8_t* p, float v)
{
    std::uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    Put32(p, bits);
}

inline void PutDouble(std::uint8_t* p, double v)
{
    std::uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    Put32(p, static_cast<std::uint32_t>(bits));
    Put32(p + 4, static_cast<std::uint32_t>(bits >> 32));
}

inline std::uint16_t Get16(const std::uint8_t* p)
{
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

// A row pointer: page number in the upper three bytes, row number in the lowest.
inline std::uint32_t RowPointer(std::uint32_t page, std::uint32_t row)
{
    return (page << 8) | row;
}

}  // namespace pricedb::jet
