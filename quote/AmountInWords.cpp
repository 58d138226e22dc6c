#include "quote/AmountInWords.h"

#include <array>

namespace quote {
namespace {

constexpr std::array<const char*, 10> kDigits = {"零", "壹", "贰", "叁", "肆", "伍", "陆", "柒", "捌", "玖"};
constexpr std::array<const char*, 4> kPlaces = {"", "拾", "佰", "仟"};
// Groups of four places; the amounts of a quote stop below 10^12 yuan, so 亿 is the last.
constexpr std::array<const char*, 3> kGroups = {"", "万", "亿"};

// The yuan, read in groups of four digits as the payment rules of the People's Bank ask:
// - every digit is followed by its place, and 拾 keeps its 壹 (10 is 壹拾);
// - zeros between digits are read as one 零, however many there are, also when they run across
//   a group (100000001 is 壹亿零壹);
// - zeros that end a group are not read (107000 is 壹拾万柒仟, 100000 is 壹拾万), and a group
//   with no digit but zeros drops its 万 or 亿 (100010000 is 壹亿零壹万).
std::string Yuan(std::int64_t yuan)
{
    const std::string digits = std::to_string(yuan);
    std::string out;
    bool pendingZero = false;
    bool groupHasDigit = false;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        const std::size_t power = digits.size() - 1 - i;
        const int d = digits[i] - '0';
        if (d == 0) {
            pendingZero = !out.empty();
        } else {
            if (pendingZero)
                out += kDigits[0];
            out += kDigits[static_cast<std::size_t>(d)];
            out += kPlaces[power % 4];
            pendingZero = false;
            groupHasDigit = true;
        }
        if (power % 4 == 0) {
            if (groupHasDigit && power > 0) {
                out += kGroups[power / 4];
                pendingZero = false;  // the zeros that ended this group are not read
            }
            groupHasDigit = false;
        }
    }
    return out;
}

}  // namespace

// After the yuan: 元整 when there are no jiao and fen; 角 without 整 when there is no fen; a 零
// after 元 when the jiao are zero and fen follow (100000.01 is 壹拾万元零壹分), as the rules
// require. Where the yuan end in zero and jiao follow (1680.30) the rules allow 零 or none: we
// write none, 壹仟陆佰捌拾元叁角, as most invoices print it. Below one yuan the 元 is left out
// (0.50 is 伍角); nothing at all is 零元整.
std::string AmountInWords(Cents cents)
{
    if (cents < 0 || cents > kMaxCents)
        return {};
    const std::int64_t yuan = cents / 100;
    const int jiao = static_cast<int>(cents / 10 % 10);
    const int fen = static_cast<int>(cents % 10);
    if (cents == 0)
        return "零元整";
    std::string out;
    if (yuan > 0)
        out = Yuan(yuan) + "元";
    if (jiao == 0 && fen == 0)
        return out + "整";
    if (jiao > 0)
        out += std::string(kDigits[static_cast<std::size_t>(jiao)]) + "角";
    else if (yuan > 0)
        out += kDigits[0];
    if (fen > 0)
        out += std::string(kDigits[static_cast<std::size_t>(fen)]) + "分";
    return out;
}

}  // namespace quote
