#pragma once
// Formula tokens of BIFF8 cells, as far as shared formulas need them.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace workbook::biff {

struct CellRef {
    std::uint16_t row = 0;
    std::uint16_t col = 0;
    bool operator==(const CellRef&) const = default;
};

// The cell a FORMULA record points to when its tokens are only a PtgExp (a member of a shared
// or array formula); nothing for an ordinary formula.
std::optional<CellRef> FormulaExpTarget(std::string_view formulaRecord);

// Turns the tokens of a shared formula (relative references stored as offsets) into the tokens
// of an ordinary formula in the cell (row, col). False on a token this does not know.
bool ExpandSharedTokens(std::string_view rgce, std::uint16_t row, std::uint16_t col, std::string& out);

// A FORMULA record for (row, col) that holds the shared formula shrfmla on its own: the value,
// format and options of member are kept, its PtgExp replaced by the expanded tokens.
bool ExpandSharedMember(std::string_view member, std::string_view shrfmla, std::string& out);

}  // namespace workbook::biff
