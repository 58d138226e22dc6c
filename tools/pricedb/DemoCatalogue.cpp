/*
 * Generates a reproducible demo price catalogue and writes it as a database. A seeded SplitMix64
 * generator drives per-category product makers, each drawing a name, model string, unit, pack size
 * and raw price. ProductMaker keeps models unique and rounds prices. GenerateDemoCatalogue builds
 * the current list, a previous list derived from it with dropped, added and repriced products, and
 * a fixed set of display texts. Every random value comes from one Random in a fixed call order, so
 * the same seed and options give the same catalogue, and reordering any draw changes everything
 * after it.
 */
#include "tools/pricedb/DemoCatalogue.h"

#include "platform/Utf8.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <initializer_list>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace pricedb {
namespace {

// SplitMix64: small, fast, and the same numbers everywhere (the standard distributions are not
// specified bit for bit, so they are not used).
class Random {
public:
    // The seed alone fixes the whole sequence; seed 0 works because the state is advanced before
    // mixing.
    explicit Random(std::uint64_t seed) : m_state(seed) {}

    std::uint64_t Next()
    {
        std::uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Scales the top 32 bits into [0, n) by multiplication rather than modulo: with n = 10, a top
    // half of 0x80000000 gives 5.
    std::uint32_t Below(std::size_t n) { return static_cast<std::uint32_t>(((Next() >> 32) * n) >> 32); }
    // Uses 53 random bits, the precision of a double, so the result is in [0, 1) and never reaches
    // 1.
    double Unit() { return static_cast<double>(Next() >> 11) * 0x1.0p-53; }
    // Chance(0) is never true and Chance(1) always is, since Unit stays below 1.
    bool Chance(double p) { return Unit() < p; }
    double Between(double lo, double hi) { return lo + (hi - lo) * Unit(); }

    // Chooses uniformly among the listed items; the list must not be empty.
    template <class T>
    T Pick(std::initializer_list<T> items)
    {
        return *(items.begin() + Below(items.size()));
    }

private:
    std::uint64_t m_state;
};

// Raw output of a category maker, converted into a ProductRow by ProductMaker::Make.
struct Product {
    std::string name;
    std::string model;
    std::string unit;
    std::int32_t packQty = 1;
    double price = 1.0;  // yuan, before rounding
};

// Joins parts evaluated left to right (a braced list guarantees that order, which keeps the
// random draws, and so the catalogue, the same whatever the compiler).
std::string Cat(std::initializer_list<std::string> parts)
{
    std::string out;
    for (const auto& part : parts)
        out += part;
    return out;
}

std::string N(int v)
{
    return std::to_string(v);
}

// Pad2(5) gives "05" and Pad2(12) gives "12"; the bearing codes rely on exactly two digits.
std::string Pad2(int v)
{
    return v < 10 ? "0" + N(v) : N(v);
}

// kTypes and kCodes are parallel arrays sharing the type index, as are the three material arrays
// sharing mat, so their lengths must stay equal.
Product Valve(Random& r)
{
    static const char* const kTypes[] = {"球阀", "闸阀", "截止阀", "止回阀", "蝶阀", "减压阀", "安全阀", "排气阀", "调节阀"};
    static const char kCodes[] = {'Q', 'Z', 'J', 'H', 'D', 'Y', 'A', 'P', 'T'};
    static const char* const kMaterials[] = {"碳钢", "不锈钢", "316不锈钢", "黄铜", "铸铁"};
    static const char kMaterialCodes[] = {'C', 'P', 'R', 'T', 'Z'};
    static const double kMaterialCost[] = {1.0, 1.8, 2.6, 1.4, 0.7};
    const int type = static_cast<int>(r.Below(std::size(kTypes)));
    const int mat = static_cast<int>(r.Below(std::size(kMaterials)));
    const int size = r.Pick({15, 20, 25, 32, 40, 50, 65, 80, 100, 125, 150, 200, 250, 300});
    const int pn = r.Pick({10, 16, 25, 40, 64});
    // The list the connection digit comes from depends on the already drawn size.
    const char* connection = size <= 50 ? r.Pick({"1", "4", "6"}) : r.Pick({"4", "7", "6"});
    Product p;
    p.model = Cat({std::string(1, kCodes[type]), r.Pick({"", "", "3", "6", "9"}), connection, r.Pick({"1", "3", "7"}),
                   r.Pick({"F", "H", "W", "Y", "X"}), "-", N(pn), std::string(1, kMaterialCodes[mat]), " DN", N(size)});
    p.name = std::string(r.Chance(0.3) ? r.Pick({"高压", "法兰", "丝口", "对夹式", "一体式", "电动", "气动"}) : "")
             + kMaterials[mat] + kTypes[type];
    p.unit = size >= 150 ? "台" : r.Pick({"个", "只"});
    p.packQty = size <= 25 ? r.Pick({10, 20, 30}) : size <= 50 ? r.Pick({4, 6, 10}) : size <= 100 ? r.Pick({1, 2}) : 1;
    // Price grows with material cost, size and pressure. Carbon steel at size 15 and pn 40 gives
    // 18 × 1 × 1 × 2 = 36 yuan before the ±15% factor.
    p.price = 18.0 * kMaterialCost[mat] * std::pow(size / 15.0, 1.6) * (1.0 + pn / 40.0) * r.Between(0.85, 1.15);
    return p;
}

Product Fitting(Random& r)
{
    static const char* const kTypes[] = {"弯头", "三通", "异径三通", "异径管", "管帽", "法兰", "活接", "内丝直接", "外丝直接", "四通"};
    static const char* const kCodes[] = {"L", "T", "TR", "R", "C", "FL", "U", "NS", "WS", "X"};
    static const char* const kMaterials[] = {"镀锌", "不锈钢304", "不锈钢316", "PPR", "PVC-U", "球墨铸铁", "碳钢"};
    const int type = static_cast<int>(r.Below(std::size(kTypes)));
    const int mat = static_cast<int>(r.Below(std::size(kMaterials)));
    // Indices 3 and 4 are the two plastic materials, which use outside diameters (Φ) and S series
    // instead of DN and schedules.
    const bool plastic = mat == 3 || mat == 4;
    Product p;
    std::string code = kCodes[type];
    if (type == 0)
        code += r.Pick({"90", "45"});
    const bool reducing = type == 2 || type == 3;
    int size;
    if (plastic) {
        size = r.Pick({20, 25, 32, 40, 50, 63, 75, 90, 110, 160});
        // Reducing types add a second size: Φ50 gives ×37 (three quarters, at least 16), and on
        // the metal side DN50 gives ×25 (half, at least 10).
        p.model = code + "-Φ" + N(size) + (reducing ? "×" + N(std::max(16, size * 3 / 4)) : "");
    } else {
        size = r.Pick({15, 20, 25, 32, 40, 50, 65, 80, 100, 125, 150, 200});
        p.model = code + "-DN" + N(size) + (reducing ? "×" + N(std::max(10, size / 2)) : "");
    }
    // Type 5 is the flange, which alone gets a pressure rating and its own unit.
    if (type == 5)
        p.model += " PN" + N(r.Pick({10, 16, 25}));
    if (plastic)
        p.model += r.Pick({" S5", " S4", " S3.2", " S2.5"});
    else
        p.model += Cat({r.Pick({" SCH10S", " SCH40", " SCH80", " STD", " XS"}), r.Pick({"", "", " GB/T12459", " HG/T20592"})});
    p.name = std::string(kMaterials[mat]) + kTypes[type];
    p.unit = type == 5 ? "片" : r.Pick({"个", "只"});
    p.packQty = plastic ? r.Pick({50, 100, 200, 300}) : size <= 50 ? r.Pick({20, 50, 100}) : r.Pick({1, 5, 10});
    const double cost = plastic ? 0.02 : (mat == 1 || mat == 2) ? 0.35 : 0.15;
    // Cost rises steeply with size for metal. Carbon-steel DN100 gives about 0.3 + 0.15 × 398 ≈ 60
    // yuan before the ±20% factor.
    p.price = 0.3 + cost * std::pow(size, 1.3) * r.Between(0.8, 1.2);
    return p;
}

Product Fastener(Random& r)
{
    static const char* const kTypes[] = {"六角螺栓", "内六角螺钉", "六角螺母", "平垫圈", "弹簧垫圈",
                                         "膨胀螺栓", "自攻螺钉", "沉头螺钉", "双头螺柱", "U型螺栓"};
    // An empty standard leaves no prefix and no space, so those types start directly with "M".
    static const char* const kStandards[] = {"GB5783", "GB70", "GB6170", "GB97", "GB93", "", "GB846", "GB819", "GB901", ""};
    // Types without a length keep len at 0, which also removes the length term from the price.
    static const bool kHasLength[] = {true, true, false, false, false, true, true, true, true, true};
    static const char* const kMaterials[] = {"碳钢镀锌", "不锈钢304", "不锈钢316", "达克罗", "发黑"};
    const int type = static_cast<int>(r.Below(std::size(kTypes)));
    const int mat = static_cast<int>(r.Below(std::size(kMaterials)));
    const int d = r.Pick({3, 4, 5, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 27, 30});
    Product p;
    p.model = std::string(kStandards[type]) + (*kStandards[type] ? " " : "") + "M" + N(d);
    // The fine-thread pitch depends on d (M12 gets ×1.5); only d of 8 and up qualifies.
    if (d >= 8 && r.Chance(0.25))  // fine thread
        p.model += d <= 10 ? "×1.25" : d <= 20 ? "×1.5" : "×2";
    int len = 0;
    if (kHasLength[type]) {
        len = r.Pick({6, 8, 10, 12, 14, 16, 18, 20, 22, 25, 28, 30, 32, 35, 38, 40, 45, 50, 55, 60, 65, 70, 75, 80, 85, 90,
                       100, 110, 120, 130, 140, 150, 160, 180, 200, 220, 250, 280, 300});
        p.model += "×" + N(len);
    }
    const bool stainless = mat == 1 || mat == 2;
    if (stainless)
        p.model += mat == 1 ? r.Pick({" A2-70", " A2-80"}) : r.Pick({" A4-70", " A4-80"});
    else
        p.model += r.Pick({" 4.8级", " 6.8级", " 8.8级", " 10.9级", " 12.9级"});
    p.name = std::string(kMaterials[mat]) + kTypes[type];
    p.unit = r.Pick({"个", "个", "套", "千个", "盒"});
    // The pack quantity follows from the unit, so the unit must be drawn first.
    p.packQty = p.unit == "千个" ? 10 : p.unit == "盒" ? 20 : r.Pick({100, 200, 500, 1000});
    // Price per piece: carbon-steel M10×50 with factor 1 gives 0.01 × 100 × 2 + 0.03 = 2.03 yuan,
    // which is then scaled for the bulk units below.
    p.price = (0.01 * d * d * (1.0 + len / 50.0)) * (stainless ? 3.0 : 1.0) * r.Between(0.8, 1.25) + 0.03;
    if (p.unit == "千个")
        p.price *= 1000;
    else if (p.unit == "盒")
        p.price *= 100;
    return p;
}

Product Electrical(Random& r)
{
    Product p;
    // Below(7) gives 0 to 6; cases 0 to 5 are explicit and 6 falls to the default.
    switch (r.Below(7)) {
    case 0: {
        const int a = r.Pick({6, 10, 16, 20, 25, 32, 40, 50, 63});
        const int poles = r.Pick({1, 2, 3, 4});
        p.name = "小型断路器";
        p.model = Cat({r.Pick({"NXB-63 ", "DZ47-60 ", "DZ158-125 ", "NB1-63 ", "DZ47s-63 "}), r.Pick({"B", "C", "D"}), N(a), " ",
                       N(poles), r.Pick({"P", "P", "P+N"})});
        p.price = 12.0 * poles * (1.0 + a / 63.0);
        break;
    }
    case 1: {
        const int a = r.Pick({16, 20, 25, 32, 40, 63});
        p.name = "漏电保护器";
        p.model = Cat({"NXBLE-63 C", N(a), " ", r.Pick({"1P+N", "2P", "3P", "3P+N", "4P"}), " ", r.Pick({"30mA", "50mA", "100mA"})});
        p.price = r.Between(45, 180);
        break;
    }
    case 2: {
        const int a = r.Pick({9, 12, 18, 25, 32, 40, 50, 65, 80, 95});
        p.name = "交流接触器";
        p.model = Cat({r.Pick({"CJX2-", "LC1-D"}), Pad2(a), r.Pick({"10", "01"}), " ",
                       r.Pick({"AC220V", "AC380V", "AC36V", "AC110V", "AC24V", "DC24V"})});
        // a = 32 gives 30 + 102.4 = 132.4 yuan before the ±10% factor below.
        p.price = 30.0 + a * 3.2;
        break;
    }
    case 3: {
        const int lo = r.Pick({1, 2, 4, 7, 9, 12, 17, 23});
        p.name = "热继电器";
        p.model = Cat({r.Pick({"NR2-25 ", "NR2-36 ", "JRS1D-25 "}), N(lo), "-", N(lo * 3 / 2 + 1), "A"});
        p.price = r.Between(40, 120);
        break;
    }
    case 4:
        p.name = "中间继电器";
        p.model = Cat({r.Pick({"JZX-22F(D)/", "MY", "HH5"}), r.Pick({"2Z", "3Z", "4Z"}), " ", r.Pick({"DC12V", "DC24V", "AC110V", "AC220V"})});
        p.price = r.Between(8, 30);
        break;
    case 5:
        p.name = std::string(r.Pick({"按钮开关", "急停按钮", "旋钮开关"}));
        p.model = Cat({r.Pick({"LA38-", "LAY5-", "XB2-"}), r.Pick({"11", "20", "22"}), r.Pick({"BN", "ZS", "X2", "X3"}), " ",
                       r.Pick({"红", "绿", "黄", "黑", "蓝"})});
        p.price = r.Between(6, 35);
        break;
    default:
        p.name = "指示灯";
        p.model = Cat({"AD16-", r.Pick({"16", "22", "30"}), "D/S ", r.Pick({"AC220V", "AC380V", "AC110V", "DC12V", "DC24V"}), " ",
                       r.Pick({"R", "G", "Y", "B", "W"})});
        p.price = r.Between(3, 15);
        break;
    }
    if (r.Chance(0.15))
        p.name = std::string(r.Pick({"防水", "导轨式", "工业级"})) + p.name;
    // The unit test uses find, so it still matches after the optional prefix above.
    p.unit = p.name.find("接触器") != std::string::npos ? "台" : r.Pick({"只", "个"});
    p.packQty = r.Pick({1, 6, 10, 12, 20, 60});
    p.price *= r.Between(0.9, 1.1);
    return p;
}

Product Cable(Random& r)
{
    Product p;
    // Metres is the default unit; case 2 and the default replace it, and packQty below depends on
    // which unit remains.
    p.unit = "米";
    switch (r.Below(6)) {
    case 0: {
        const int s = r.Pick({4, 6, 10, 16, 25, 35, 50, 70, 95, 120});
        p.name = "电力电缆";
        p.model = Cat({r.Pick({"YJV", "YJV22", "VV", "ZR-YJV", "NH-YJV"}), r.Pick({"-0.6/1kV ", "-8.7/15kV "}),
                       r.Pick({"3×", "4×", "5×"}), N(s), r.Pick({"", "+1×", "+2×"})});
        // A suffix with an added core ends the model with ×, which then gets half the main size,
        // at least 4: s = 25 gives "+1×12".
        if (p.model.ends_with("×"))
            p.model += N(std::max(4, s / 2));
        p.price = 2.2 * s;
        break;
    }
    case 1: {
        const int n = r.Pick({2, 3, 4, 5, 7, 10, 14, 19, 24});
        p.name = "控制电缆";
        p.model = Cat({r.Pick({"KVV ", "KVVP ", "KVVP2-22 ", "ZR-KVV ", "KVVR "}), N(n), "×", r.Pick({"0.75", "1.0", "1.5", "2.5", "4"})});
        p.price = 0.9 * n;
        break;
    }
    case 2:
        p.name = "阻燃软电线";
        p.model = Cat({r.Pick({"ZR-BVR ", "ZR-BV ", "NH-BV ", "BVR "}), r.Pick({"0.75", "1", "1.5", "2.5", "4", "6", "10", "16"}), "mm² ",
                       r.Pick({"红", "黄", "绿", "蓝", "黑", "双色"})});
        p.unit = "卷";
        p.price = r.Between(60, 900);
        break;
    case 3: {
        const int n = r.Pick({2, 3, 4, 5});
        p.name = "护套线";
        p.model = Cat({r.Pick({"RVV ", "ZR-RVV ", "RVVB "}), N(n), "×", r.Pick({"0.5", "0.75", "1.0", "1.5", "2.5", "4"})});
        p.price = 0.8 * n;
        break;
    }
    case 4:
        p.name = "屏蔽线";
        p.model = Cat({"RVVP ", r.Pick({"2", "3", "4", "6", "8"}), "×", r.Pick({"0.3", "0.5", "0.75", "1.0"})});
        p.price = r.Between(1.2, 6);
        break;
    default:
        p.name = "网线";
        p.model = Cat({"UTP CAT", r.Pick({"5E", "6", "6A"}), " 4×2×", r.Pick({"0.5", "0.57"})});
        p.unit = "箱";
        p.price = r.Between(280, 900);
        break;
    }
    p.packQty = p.unit == "米" ? r.Pick({100, 200, 500}) : r.Pick({1, 5, 10});
    p.price *= r.Between(0.85, 1.15);
    return p;
}

Product Tool(Random& r)
{
    Product p;
    // Cases 3, 5 and the default replace this unit.
    p.unit = "把";
    switch (r.Below(8)) {
    case 0:
        p.name = r.Pick({"一字螺丝刀", "十字螺丝刀"});
        p.model = Cat({r.Pick({"SD-", "SDM-", "SDI-"}), N(r.Pick({3, 4, 5, 6, 8})), "×", N(r.Pick({75, 100, 125, 150, 200, 250}))});
        p.price = r.Between(4, 25);
        break;
    case 1:
        p.name = r.Pick({"活动扳手", "开口扳手", "梅花扳手"});
        p.model = Cat({r.Pick({"AW-", "SW-", "RW-"}), N(r.Pick({5, 6, 7, 8, 10, 12, 14, 17, 19, 22, 24, 27, 30, 32})),
                       r.Pick({"mm", "-" , "×"}), N(r.Pick({150, 200, 250, 300, 375}))});
        p.price = r.Between(12, 80);
        break;
    case 2:
        p.name = r.Pick({"尖嘴钳", "钢丝钳", "斜口钳"});
        p.model = Cat({r.Pick({"PL-", "CP-", "DP-"}), r.Pick({"5", "6", "7", "8", "9", "10"}), "寸", r.Pick({"", " 镀铬", " 发黑"})});
        p.price = r.Between(10, 45);
        break;
    case 3:
        p.name = "卷尺";
        p.model = Cat({r.Pick({"3", "5", "7.5", "10"}), "m×", r.Pick({"16", "19", "25"}), "mm"});
        p.unit = "个";
        p.price = r.Between(5, 30);
        break;
    case 4:
        p.name = "水平尺";
        p.model = "LV-" + N(r.Pick({300, 400, 600, 1000})) + "mm";
        p.price = r.Between(15, 90);
        break;
    case 5:
        p.name = "电工胶带";
        p.model = Cat({"PVC 18mm×", r.Pick({"10", "20"}), "m ", r.Pick({"黑", "红", "黄", "蓝"})});
        p.unit = "卷";
        p.price = r.Between(1.5, 6);
        break;
    case 6:
        p.name = "美工刀";
        p.model = std::string(r.Pick({"9", "18", "25"})) + "mm SK5";
        p.price = r.Between(3, 20);
        break;
    default:
        p.name = "内六角扳手组套";
        p.model = "HX-" + N(r.Pick({7, 9, 10})) + "件套";
        p.unit = "套";
        p.price = r.Between(18, 120);
        break;
    }
    if (r.Chance(0.12))
        p.model += r.Pick({"（加长）", "（绝缘）", "（磁性）"});
    p.packQty = r.Pick({6, 10, 12, 24, 60, 120});
    return p;
}

Product Bearing(Random& r)
{
    Product p;
    // nn is drawn before the case and shared by the model and the price, so larger codes cost
    // more: nn = 10 gives 3 + 80 = 83 yuan before the 0.8 to 1.6 factor.
    const int nn = static_cast<int>(r.Below(21));
    switch (r.Below(6)) {
    case 0:
        p.name = "深沟球轴承";
        p.model = Cat({"6", r.Pick({"0", "2", "3", "4"}), Pad2(nn), r.Pick({"", "-2RS", "-ZZ", "-2Z", "-RS", "N"})});
        break;
    case 1:
        p.name = "圆锥滚子轴承";
        // The offsets of 3 here and 4 below keep these series codes in 03 to 23 and 04 to 24.
        p.model = std::string(r.Pick({"302", "303", "322", "323"})) + Pad2(nn + 3);
        break;
    case 2:
        p.name = "调心球轴承";
        p.model = Cat({r.Pick({"12", "13", "22", "23"}), Pad2(nn), r.Pick({"", "K"})});
        break;
    case 3:
        p.name = "推力球轴承";
        p.model = std::string(r.Pick({"511", "512", "513"})) + Pad2(nn);
        break;
    case 4:
        p.name = "圆柱滚子轴承";
        p.model = std::string(r.Pick({"NU2", "NU3", "N2", "NJ2"})) + Pad2(nn + 4) + "E";
        break;
    default:
        p.name = "滚针轴承";
        p.model = Cat({r.Pick({"NK", "HK"}), N(r.Pick({10, 12, 15, 16, 20, 25, 30})), "/", N(r.Pick({12, 16, 20, 25}))});
        break;
    }
    if (r.Chance(0.1))
        p.model = std::string(r.Pick({"C3 ", "P5 ", "P6 "})) + p.model;
    p.unit = r.Pick({"套", "个"});
    p.packQty = r.Pick({10, 20, 50, 100});
    p.price = (3.0 + nn * nn * 0.8) * r.Between(0.8, 1.6);
    return p;
}

using Generator = Product (*)(Random&);
struct Category {
    Generator make;
    double share;
};
// The shares sum to 1.00 and are read in order by PickCategory; the index is also the sort key
// that groups the list.
const Category kCategories[] = {
    {Valve, 0.30}, {Fitting, 0.20}, {Fastener, 0.22}, {Electrical, 0.10}, {Cable, 0.05}, {Tool, 0.05}, {Bearing, 0.08},
};

int PickCategory(Random& r)
{
    // Walks the cumulative shares: u = 0.55 leaves 0.25 after Valve and 0.05 after Fitting, then
    // goes negative at Fastener, index 2.
    double u = r.Unit();
    for (int i = 0; i < static_cast<int>(std::size(kCategories)); ++i) {
        u -= kCategories[i].share;
        if (u < 0)
            return i;
    }
    // Reached only if rounding leaves u at or above zero after all shares.
    return 0;
}

// Some makers type models with full-width letters and digits (ＤＮ５０): keep a few of those.
std::string FullWidth(const std::string& model)
{
    std::string out;
    for (char c : model) {
        // Each ASCII letter and digit sits in the full-width block at the same offset, so one
        // formula from 0xFF10 (full-width zero) covers all three ranges: 'A' maps to U+FF21.
        if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))
            unicode::AppendUtf8(out, 0xFF10 + (c - '0'));
        else
            out += c;
    }
    return out;
}

// Prices as a list shows them: cents below 10 yuan, tenths below 100, whole yuan above.
float ListPrice(double yuan)
{
    // Below 10 yuan the rounded cents stand, with at least 1 cent. For example, 3.456 becomes
    // 3.46, 23.456 becomes 23.5 and 123.4 becomes 123.
    double cents = std::max(1.0, std::round(yuan * 100.0));
    if (yuan >= 100.0)
        cents = std::round(yuan) * 100.0;
    else if (yuan >= 10.0)
        cents = std::round(yuan * 10.0) * 10.0;
    // The result is rounded to float, and GenerateDemoCatalogue compares these float values
    // directly.
    return static_cast<float>(cents / 100.0);
}

class ProductMaker {
public:
    // The generator is held by reference and shared with the caller; the used-model set is
    // reserved for the expected count.
    ProductMaker(Random& r, std::size_t expected) : m_r(r) { m_used.reserve(expected); }

    // A product of the given category whose model no earlier product has.
    ProductRow Make(int category)
    {
        Product p;
        // Up to three fresh draws are tried before falling back to numbering, and each draw has a
        // 4% chance of a full-width model.
        for (int tries = 0; tries < 3; ++tries) {
            p = kCategories[category].make(m_r);
            if (m_r.Chance(0.04))
                p.model = FullWidth(p.model);
            if (!m_used.contains(p.model))
                break;
        }
        // Large lists run out of distinct combinations: number the variants.
        if (m_used.contains(p.model)) {
            const std::string base = p.model;
            // Numbering starts at -2 for a base's first collision and continues from the last
            // number given, skipping any model already used: base X used once yields X-2, then
            // X-3.
            int& k = m_variants.try_emplace(base, 1).first->second;
            do
                p.model = base + "-" + N(++k);
            while (m_used.contains(p.model));
        }
        // Every model returned enters the set, including products made only for the previous list,
        // so no two calls return the same model.
        m_used.insert(p.model);
        ProductRow row;
        row.strName = std::move(p.name);
        row.strModel = std::move(p.model);
        row.strUnit = std::move(p.unit);
        row.nPackQty = p.packQty;
        row.fPrice = ListPrice(p.price);
        return row;
    }

private:
    Random& m_r;
    std::unordered_set<std::string> m_used;
    std::unordered_map<std::string, int> m_variants;  // last variant number given to a model
};

// Builds five groups of text rows, each holding the group number, its 1-based position within the
// group and the text. Groups 4 and 5 have one row each, and the first of them holds the given
// date.
std::vector<TextRow> DisplayTexts(const std::string& date)
{
    const char* const about[] = {
        "Ostrel 产品价格查询系统",
        "本系统供经销商及销售人员查询诺文达产品的最新面价。",
        "价格数据由厂家统一发布，可通过“数据版本检测”在线更新。",
        "实际成交价格以双方签订的合同为准。",
        "版本 2.0",
    };
    const char* const contact[] = {
        "诺文达流体控制有限公司",
        "地址：浙江省温州市龙湾区永兴工业园区兴业路88号",
        "邮编：325024",
        "销售热线：0577-8689 2000",
        "传真：0577-8689 2001",
        "技术支持：0577-8689 2002",
        "电子邮箱：sales@norwenda.example",
        "网址：www.norwenda.example",
    };
    const char* const manual[] = {
        "1. 在顶部搜索框中输入型号规格的全部或一部分，点击“搜索”。",
        "2. 输入“*”列出全部产品，或点击“显示全部”。",
        "3. 点击“调价列表”查看与上期相比价格有变动的产品及新增产品。",
        "4. 在结果列表中右键点击一行，可复制该产品的型号规格。",
        "5. 点击“导出结果”将搜索结果保存为 Excel 工作簿。",
        "6. 点击“数据版本检测”检查并下载最新的价格数据。",
    };
    std::vector<TextRow> rows;
    auto add = [&rows](int kind, const char* const* lines, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i)
            rows.push_back({kind, static_cast<std::int32_t>(i + 1), lines[i]});
    };
    add(1, about, std::size(about));
    add(2, contact, std::size(contact));
    add(3, manual, std::size(manual));
    rows.push_back({4, 1, date});
    rows.push_back({5, 1, "0577-8689 2000"});
    return rows;
}

}  // namespace

// Accepts only the exact YYYY-MM-DD form with a real calendar day and a year of 1900 or later.
// When it returns false, the outputs may be partly set.
bool ParseIsoDate(std::string_view text, int& year, int& month, int& day)
{
    if (text.size() != 10 || text[4] != '-' || text[7] != '-')
        return false;
    auto number = [&](std::size_t pos, std::size_t len, int& out) {
        for (std::size_t i = pos; i < pos + len; ++i)
            if (text[i] < '0' || text[i] > '9')
                return false;
        // Every character has been checked as a digit, so from_chars always consumes the whole
        // span and cannot fail.
        std::from_chars(text.data() + pos, text.data() + pos + len, out);
        return true;
    };
    if (!number(0, 4, year) || !number(5, 2, month) || !number(8, 2, day))
        return false;
    if (year < 1900 || month < 1 || month > 12 || day < 1)
        return false;
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // A year divisible by 100 but not by 400 is not a leap year, so its February has 28 days.
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return day <= kDays[month - 1] + (month == 2 && leap ? 1 : 0);
}

DemoCatalogue GenerateDemoCatalogue(const DemoOptions& options)
{
    Random r(options.seed);
    // Out-of-range counts are clamped here; WriteDemoDatabase rejects them before getting this
    // far.
    const std::int32_t count = std::clamp(options.products, 0, kMaxDemoProducts);
    // Leaves room for about 5% more models than products, covering those made only for the
    // previous list.
    ProductMaker maker(r, static_cast<std::size_t>(count) + static_cast<std::size_t>(count) / 20);
    DemoCatalogue cat;

    // A list is grouped by product family.
    std::vector<int> categories(static_cast<std::size_t>(count));
    for (int& c : categories)
        c = PickCategory(r);
    // All categories are drawn before any product, so the draw order is fixed. The stable sort
    // then groups the list in kCategories order.
    std::stable_sort(categories.begin(), categories.end());
    cat.current.reserve(categories.size());
    for (int c : categories) {
        cat.current.push_back(maker.Make(c));
        // nSeq is the 1-based position in the current list.
        cat.current.back().nSeq = static_cast<std::int32_t>(cat.current.size());
    }

    // The previous list: about 3% of today's products were not in it yet, about 2% of its own are
    // gone today, and about 12% of the prices were different (mostly lower: prices rise).
    cat.previous.reserve(cat.current.size() + cat.current.size() / 40);
    for (std::size_t i = 0; i < cat.current.size(); ++i) {
        // A dropped product is made from the same category and placed just before the current one,
        // so the previous list stays grouped. Its model is new, so it is absent from today's list.
        if (r.Chance(0.02)) {
            ProductRow dropped = maker.Make(categories[i]);
            cat.previous.push_back(std::move(dropped));
        }
        if (r.Chance(0.03))
            continue;
        // A copy, so repricing and the trailing space below change only the previous list.
        ProductRow old = cat.current[i];
        if (r.Chance(0.12)) {
            // change is today's rise over the old price, so dividing gives the old one: 10.0 with
            // change 0.05 was 9.52.
            const double change = r.Chance(0.8) ? r.Between(0.02, 0.15) : -r.Between(0.02, 0.10);
            float price = ListPrice(old.fPrice / (1.0 + change));
            // Rounding can hide a small change: 0.10 with change 0.03 rounds back to 0.10, so 0.09
            // is used instead.
            if (price == old.fPrice)
                price = ListPrice(old.fPrice * 0.9);
            old.fPrice = price;
        }
        // Hand-kept lists carry the odd trailing space, which readers trim.
        if (r.Chance(0.01))
            old.strModel += ' ';
        cat.previous.push_back(std::move(old));
    }
    // Renumbered after the loop because dropped products inserted along the way shift every later
    // position.
    for (std::size_t i = 0; i < cat.previous.size(); ++i)
        cat.previous[i].nSeq = static_cast<std::int32_t>(i + 1);

    cat.texts = DisplayTexts(options.date);
    return cat;
}

// A date that does not parse is ignored rather than failing. The && chain stops at the first step
// that fails, so the file is written only after all three tables were added.
bool WriteCatalogueDatabase(const std::string& path, const DemoCatalogue& catalogue, std::string_view dateIso,
                            std::string* error)
{
    int y, m, d;
    JetDatabaseWriter db;
    if (ParseIsoDate(dateIso, y, m, d))
        db.SetCreationDate(y, m, d);
    return AddPriceTable(db, kNewPriceTable, catalogue.current, error)
           && AddPriceTable(db, kHisPriceTable, catalogue.previous, error) && AddTextTable(db, catalogue.texts, error)
           && db.WriteFile(path, error);
}

bool WriteDemoDatabase(const std::string& path, const DemoOptions& options, std::string* error)
{
    int y, m, d;
    if (!ParseIsoDate(options.date, y, m, d)) {
        if (error)
            *error = "\"" + options.date + "\" is not a date written YYYY-MM-DD";
        return false;
    }
    // Checked here, unlike the silent clamp in GenerateDemoCatalogue, so a bad count is reported
    // instead of producing a different list.
    if (options.products < 0 || options.products > kMaxDemoProducts) {
        if (error)
            *error = "the number of products must be 0 to " + std::to_string(kMaxDemoProducts);
        return false;
    }
    return WriteCatalogueDatabase(path, GenerateDemoCatalogue(options), options.date, error);
}

}  // namespace pricedb
