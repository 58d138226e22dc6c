#pragma once
// What an export writes: one sheet, found by name or added, and a rectangle of cells from A1.
// Everything outside the rectangle stays as the workbook had it.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace workbook {

struct SheetCell {
    enum class Kind : std::uint8_t { Text, Number };
    Kind kind = Kind::Number;
    double number = 0.0;
    std::string text;  // UTF-8

    static SheetCell MakeText(std::string utf8) { return {Kind::Text, 0.0, std::move(utf8)}; }
    static SheetCell MakeNumber(double value) { return {Kind::Number, value, {}}; }
};

struct SheetPatch {
    std::string sheetName;         // UTF-8
    std::size_t columns = 0;       // width of the rectangle
    std::vector<SheetCell> cells;  // row-major, rows() * columns of them

    std::size_t Rows() const { return columns == 0 ? 0 : cells.size() / columns; }
    const SheetCell& At(std::size_t row, std::size_t col) const { return cells[row * columns + col]; }
};

}  // namespace workbook
