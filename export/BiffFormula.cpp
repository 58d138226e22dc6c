#include "export/BiffFormula.h"

#include "export/BiffRecords.h"

namespace workbook::biff {
namespace {

constexpr std::size_t kFormulaTokens = 20;  // rw, col, ixfe, value, options, chn
constexpr std::size_t kShrFmlaTokens = 8;   // ref, reserved, cUse
constexpr std::uint16_t kShrFmlaFlag = 0x0008;

// Size of the data after the token byte at rgce[pos], or nothing for a token we do not know.
std::optional<std::size_t> TokenSize(std::string_view rgce, std::size_t pos)
{
    unsigned ptg = static_cast<unsigned char>(rgce[pos]);
    if (ptg < 0x20) {
        switch (ptg) {
        case 0x01: case 0x02: return 4;  // PtgExp, PtgTbl
        case 0x1C: case 0x1D: return 1;  // PtgErr, PtgBool
        case 0x1E: return 2;             // PtgInt
        case 0x1F: return 8;             // PtgNum
        case 0x17: {                     // PtgStr
            if (pos + 2 >= rgce.size())
                return std::nullopt;
            std::size_t cch = static_cast<unsigned char>(rgce[pos + 1]);
            bool wide = (static_cast<unsigned char>(rgce[pos + 2]) & 1) != 0;
            return 2 + cch * (wide ? 2 : 1);
        }
        case 0x19: {  // PtgAttr; a choose carries a jump table
            if (pos + 3 >= rgce.size())
                return std::nullopt;
            unsigned options = static_cast<unsigned char>(rgce[pos + 1]);
            std::size_t n = Get16(rgce, pos + 2);
            return (options & 0x04) ? 3 + (n + 1) * 2 : 3;
        }
        default:
            if (ptg >= 0x03 && ptg <= 0x16)
                return 0;  // operators, parentheses, missing argument
            return std::nullopt;
        }
    }
    switch (ptg & 0x1F) {
    case 0x00: return 7;   // PtgArray (its values live after the tokens)
    case 0x01: return 2;   // PtgFunc
    case 0x02: return 3;   // PtgFuncVar
    case 0x03: return 4;   // PtgName
    case 0x04: return 4;   // PtgRef
    case 0x05: return 8;   // PtgArea
    case 0x06: case 0x07: case 0x08: return 6;  // PtgMemArea, PtgMemErr, PtgMemNoMem
    case 0x09: return 2;   // PtgMemFunc
    case 0x0A: return 4;   // PtgRefErr
    case 0x0B: return 8;   // PtgAreaErr
    case 0x0C: return 4;   // PtgRefN
    case 0x0D: return 8;   // PtgAreaN
    case 0x19: return 6;   // PtgNameX
    case 0x1A: return 6;   // PtgRef3d
    case 0x1B: return 10;  // PtgArea3d
    case 0x1C: return 6;   // PtgRefErr3d
    case 0x1D: return 10;  // PtgAreaErr3d
    default: return std::nullopt;
    }
}

// Row and column of one corner: an offset from the formula's cell where the flags say so.
void Place(std::string& out, std::size_t rowAt, std::size_t colAt, std::uint16_t row, std::uint16_t col)
{
    std::uint16_t r = Get16(out, rowAt);
    std::uint16_t c = Get16(out, colAt);
    bool colRel = (c & 0x4000) != 0;
    bool rowRel = (c & 0x8000) != 0;
    if (rowRel)
        r = static_cast<std::uint16_t>(row + r);  // wraps around the 65536 rows, as Excel does
    if (colRel)
        c = static_cast<std::uint16_t>((c & 0xC000) | ((col + (c & 0x3FFF)) & 0xFF));
    Set16(out, rowAt, r);
    Set16(out, colAt, c);
}

}  // namespace

std::optional<CellRef> FormulaExpTarget(std::string_view f)
{
    if (f.size() < kFormulaTokens + 2 + 5)
        return std::nullopt;
    std::uint16_t cce = Get16(f, kFormulaTokens);
    if (cce != 5 || static_cast<unsigned char>(f[kFormulaTokens + 2]) != 0x01)
        return std::nullopt;
    return CellRef{Get16(f, kFormulaTokens + 3), Get16(f, kFormulaTokens + 5)};
}

bool ExpandSharedTokens(std::string_view rgce, std::uint16_t row, std::uint16_t col, std::string& out)
{
    out.assign(rgce);
    std::size_t pos = 0;
    while (pos < out.size()) {
        auto size = TokenSize(out, pos);
        if (!size || pos + 1 + *size > out.size())
            return false;
        unsigned ptg = static_cast<unsigned char>(out[pos]);
        if (ptg >= 0x20 && (ptg & 0x1F) == 0x0C) {  // PtgRefN -> PtgRef
            out[pos] = static_cast<char>((ptg & 0x60) | 0x04);
            Place(out, pos + 1, pos + 3, row, col);
        } else if (ptg >= 0x20 && (ptg & 0x1F) == 0x0D) {  // PtgAreaN -> PtgArea
            out[pos] = static_cast<char>((ptg & 0x60) | 0x05);
            Place(out, pos + 1, pos + 5, row, col);
            Place(out, pos + 3, pos + 7, row, col);
        }
        pos += 1 + *size;
    }
    return true;
}

bool ExpandSharedMember(std::string_view member, std::string_view shrfmla, std::string& out)
{
    if (member.size() < kFormulaTokens + 2 || shrfmla.size() < kShrFmlaTokens + 2)
        return false;
    std::uint16_t cce = Get16(shrfmla, kShrFmlaTokens);
    if (kShrFmlaTokens + 2 + cce > shrfmla.size())
        return false;
    std::string_view rgce = shrfmla.substr(kShrFmlaTokens + 2, cce);
    std::string_view rgcb = shrfmla.substr(kShrFmlaTokens + 2 + cce);
    std::string tokens;
    if (!ExpandSharedTokens(rgce, Get16(member, 0), Get16(member, 2), tokens))
        return false;
    std::uint16_t memberCce = Get16(member, kFormulaTokens);
    std::string_view memberExtra =
        kFormulaTokens + 2 + memberCce <= member.size() ? member.substr(kFormulaTokens + 2 + memberCce) : std::string_view();
    out.assign(member.substr(0, kFormulaTokens));
    Set16(out, 14, Get16(out, 14) & ~kShrFmlaFlag);
    Bytes b;
    b.U16(static_cast<unsigned>(tokens.size())).Raw(tokens).Raw(rgcb).Raw(memberExtra);
    out += b.Str();
    return out.size() <= kMaxRecordData;
}

}  // namespace workbook::biff
