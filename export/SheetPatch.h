#pragma once
// What an export writes: one sheet, found by name or added, and a rectangle of cells from A1.
// Everything outside the rectangle stays as the workbook had it.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace workbook {

struct SheetCell {
    enum class Kind : std::uint8_t { Text, Number };
    Kind kind = Kind::Number;
    double number = 0.0;
    std::string_view text;  // UTF-8, valid as long as the patch is
    bool twoDecimals = false;  // a number shown with two decimals (0.00); new workbooks only
};

// The cells are kept compactly (a list export has hundreds of thousands): the texts one after
// the other in one buffer.
class SheetPatch {
public:
    std::string sheetName;    // UTF-8
    std::size_t columns = 0;  // width of the rectangle

    void AddText(std::string_view utf8)
    {
        m_slots.push_back({0.0, static_cast<std::uint32_t>(m_text.size()), static_cast<std::uint32_t>(utf8.size()),
                           SheetCell::Kind::Text});
        m_text.append(utf8);
    }
    void AddNumber(double value) { m_slots.push_back({value, 0, 0, SheetCell::Kind::Number}); }
    // A number a new workbook shows with two decimals (an amount of money: 12.50, not 12.5). An
    // update of an existing workbook keeps the cell's own format instead.
    void AddTwoDecimalNumber(double value)
    {
        m_slots.push_back({value, 0, 0, SheetCell::Kind::Number, true});
        m_twoDecimals = true;
    }
    // Whether any cell asks for two decimals: only then does a new workbook carry that format.
    bool UsesTwoDecimals() const { return m_twoDecimals; }

    // Cells added so far; rows are filled left to right, top to bottom.
    std::size_t Size() const { return m_slots.size(); }
    std::size_t Rows() const { return columns == 0 ? 0 : m_slots.size() / columns; }
    SheetCell At(std::size_t row, std::size_t col) const
    {
        const Slot& s = m_slots[row * columns + col];
        return {s.kind, s.number, std::string_view(m_text).substr(s.offset, s.length), s.twoDecimals};
    }

private:
    struct Slot {
        double number;
        std::uint32_t offset, length;
        SheetCell::Kind kind;
        bool twoDecimals = false;
    };
    std::vector<Slot> m_slots;
    std::string m_text;
    bool m_twoDecimals = false;
};

}  // namespace workbook
