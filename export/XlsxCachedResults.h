#pragma once
// The results a worksheet keeps for its formulas (the <v> of a formula cell). After the export
// rewrites a sheet, results computed from its old cells are stale; Excel recalculates on
// opening when the workbook asks for it, LibreOffice only computes formulas that carry no
// result. So the results of the formulas that use the written sheet are removed.

#include <string>
#include <string_view>
#include <vector>

namespace workbook::xlsx {

// Whether a formula's text uses a sheet: it names the sheet or a defined name that does.
// Names are compared without regard to ASCII case, as sheet names are; a text that merely
// contains the name counts too, which costs at most a recalculation.
class SheetUse {
public:
    explicit SheetUse(std::string_view sheetName);
    // A defined name whose formula uses the sheet makes the formulas using that name count.
    void AddNameIfUsing(std::string_view name, std::string_view formula);
    bool Uses(std::string_view formula) const;

private:
    std::vector<std::string> m_needles;  // folded to lower case
};

// Whether a worksheet part holds any formula at all (a quick look before a rewrite).
bool HasFormulas(std::string_view xml);

// Writes into out the worksheet part without the results of the formula cells that use the
// sheet (every formula cell when use is null): their <v> and the result type t="str", "e" or
// "b" go, the formula and everything else stay as written. The member cells of a shared
// formula go with the formula's first cell. False when there was nothing to remove, or the
// part is not well-formed (it is then best kept as it is).
bool DropCachedResults(std::string_view xml, const SheetUse* use, std::string& out);

}  // namespace workbook::xlsx
