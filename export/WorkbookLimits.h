#pragma once
// How large a workbook the export reads. A workbook is read whole into memory and unpacked, so
// without limits a small hostile file (a zip whose members inflate to gigabytes, a link to
// /dev/zero) would take all of it. The limits are far above what real workbooks need: a sheet
// of 200,000 price rows is about 8 MB as .xlsx (40 MB unpacked) and 14 MB as .xls. The README
// gives them too.

#include <cstdint>

namespace workbook {

// The workbook file itself, as it is on disk.
inline constexpr std::uint64_t kMaxWorkbookFileBytes = std::uint64_t(256) << 20;
// All parts of an .xlsx package (or streams of an .xls file) together, unpacked.
inline constexpr std::uint64_t kMaxUnpackedBytes = std::uint64_t(512) << 20;

}  // namespace workbook
