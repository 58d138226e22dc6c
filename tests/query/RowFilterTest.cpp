// The filter of the result lists: the three matching rules over name, model and unit, against a
// small table, a second reading of the pinyin rule on random texts, and the highlighted parts.
#include "query/RowFilter.h"

#include <algorithm>
#include <random>

#include <gtest/gtest.h>

#include "platform/CodePage.h"
#include "platform/Utf8.h"
#include "query/PinyinTable.h"
#include "query/RowFilterText.h"

namespace {

std::string G(const std::string& utf8)
{
    return codepage::Utf8ToGbk(utf8);
}

PriceRecord Rec(std::int32_t seq, const char* name, const char* model, const char* unit)
{
    return {seq, G(name), G(model), G(unit), 1, 1.0f};
}

const PriceTable& Fixture()
{
    static const PriceTable table({
        Rec(1, "小型断路器", "DZ47-63 C32 3P", "只"),
        Rec(2, "漏电保护器", "DZ47漏电 2P C20", "只"),
        Rec(3, "重合闸", "AR-40A", "台"),
        Rec(4, "调节阀", "ZDLP-16 DN50", "个"),
        Rec(5, "交流接触器", "ＣＪＸ２－２５１０", "台"),
        Rec(6, "绿色指示灯", "AD16-22DS", "只"),
        Rec(7, "熔断器", "RT18-32", "个"),
        Rec(8, "电缆", "YJV 3×4+1×2.5", "米"),
        Rec(9, "Socket", "sk_10.5/a*b", "pcs"),
    });
    return table;
}

std::vector<std::int32_t> Filtered(const PriceTable& table, std::string_view query, const RowIndices& rows)
{
    RowIndices out;
    RowFilter(query).Apply(table, rows, out);
    std::vector<std::int32_t> seqs;
    for (std::uint32_t row : out)
        seqs.push_back(table[row].nSeq);
    return seqs;
}

RowIndices AllOf(const PriceTable& table)
{
    RowIndices rows(table.size());
    for (std::size_t i = 0; i < rows.size(); ++i)
        rows[i] = static_cast<std::uint32_t>(i);
    return rows;
}

}  // namespace

TEST(RowFilter, QueriesAgainstTheFixture)
{
    using Seqs = std::vector<std::int32_t>;
    const struct {
        const char* query;
        Seqs seqs;
    } cases[] = {
        // pinyin initials, whole syllables and a mix of both
        {"dlq", {1}},
        {"duanluqi", {1}},
        {"duanlq", {1}},
        {"dua", {1, 7}},
        {"DLQ", {1}},
        // a character is never skipped: every one of the run gives at least its initial
        {"dq", {7}},
        {"xdlq", {1}},
        {"xxlq", {}},
        {"duanluqix", {}},
        // every reading of a polyphonic character
        {"chz", {3}},
        {"zhz", {3}},  // not 指示: zhi is 示's historical reading, not today's
        {"chonghezha", {3}},
        {"zhonghezha", {3}},
        {"tjf", {4}},
        {"djf", {4}},
        // ü is written v, and u finds it too
        {"lvse", {6}},
        {"luse", {6}},
        {"lsz", {6}},
        {"lv", {6}},
        {"lu", {1, 6}},
        // separators dropped from both sides; full-width folded
        {"dz4763", {1}},
        {"DZ47-63", {1}},
        {"ＤＺ４７－６３", {1}},
        {"dz47/63", {1}},
        {"cjx22510", {5}},
        {"CJX2-2510", {5}},
        {"34+125", {8}},
        {"3*4", {8}},
        {"10.5ab", {9}},
        {"sk_10", {9}},
        // Latin text and pinyin in one run, digits after letters
        {"dz47ld", {2}},
        {"dz47ld2p", {2}},
        {"ld2p", {2}},
        {"dz47漏电", {2}},
        // Chinese terms as substrings
        {"断路", {1}},
        {"器", {1, 2, 5, 7}},
        {"米", {8}},
        {"只", {1, 2, 6}},
        // every term in some field: AND over the terms, OR over name, model and unit
        {"dlq 63 c32", {1}},
        {"dlq　c32", {1}},
        {"zhi 63", {1}},
        {"dz47 2p", {2}},
        {"dz47 xyz", {}},
        // a term of separators only asks for nothing
        {"-", {1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {"  ", {1, 2, 3, 4, 5, 6, 7, 8, 9}},
        // no match
        {"xyz", {}},
        {"断路器x", {}},
        {"ｑｗｅ", {}},
    };
    const PriceTable& table = Fixture();
    const RowIndices all = AllOf(table);
    for (const auto& c : cases)
        EXPECT_EQ(Filtered(table, c.query, all), c.seqs) << c.query;
}

TEST(RowFilter, KeepsTheListsOrderAndOnlyItsRows)
{
    const PriceTable& table = Fixture();
    EXPECT_EQ(Filtered(table, "dz47", {1, 0, 8}), (std::vector<std::int32_t>{2, 1}));
    EXPECT_EQ(Filtered(table, "", {6, 2}), (std::vector<std::int32_t>{7, 3}));
    EXPECT_EQ(Filtered(table, "dz47", {}), std::vector<std::int32_t>{});
    EXPECT_TRUE(RowFilter("").Empty());
    EXPECT_TRUE(RowFilter(" \t　").Empty());
    EXPECT_FALSE(RowFilter("-").Empty());
}

TEST(RowFilter, ChangeKindsByOldAndNewPrice)
{
    const struct {
        float oldPrice, newPrice;
        bool up, down, added;
    } cases[] = {
        {9.5f, 10.0f, true, false, false},
        {10.0f, 9.5f, false, true, false},
        {0.0f, 9.9f, false, false, true},
        {-0.0f, 9.9f, false, false, true},
        {5.0f, 0.0f, false, true, false},
        {-2.0f, 3.0f, false, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(IsChangeOfKind(c.oldPrice, c.newPrice, ChangeKind::All));
        EXPECT_EQ(IsChangeOfKind(c.oldPrice, c.newPrice, ChangeKind::Up), c.up) << c.oldPrice << " " << c.newPrice;
        EXPECT_EQ(IsChangeOfKind(c.oldPrice, c.newPrice, ChangeKind::Down), c.down) << c.oldPrice << " " << c.newPrice;
        EXPECT_EQ(IsChangeOfKind(c.oldPrice, c.newPrice, ChangeKind::New), c.added) << c.oldPrice << " " << c.newPrice;
    }
}

TEST(RowFilter, HighlightsWhatTheTermsMatch)
{
    using Ranges = std::vector<std::pair<int, int>>;
    const struct {
        const char* query;
        std::u16string cell;
        Ranges ranges;
    } cases[] = {
        {"dlq", u"小型断路器", {{2, 5}}},
        {"chz", u"重合闸", {{0, 3}}},
        {"dz4763", u"DZ47-63 C32", {{0, 7}}},
        {"63 c32", u"DZ47-63 C32", {{5, 7}, {8, 11}}},
        {"ＤＺ", u"dz47 DZ", {{0, 2}, {5, 7}}},
        {"-63", u"DZ47-63", {{4, 7}}},
        {"dz47ld", u"DZ47漏电 2P", {{0, 6}}},
        {"断路 器", u"断路器断", {{0, 3}}},
        {"xyz", u"小型断路器", {}},
        {"", u"小型断路器", {}},
        // a character outside the BMP takes two code units
        {"b", u"\U00020000b", {{2, 3}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RowFilter(c.query).Highlights(c.cell), c.ranges) << c.query;
}

namespace {

// The pinyin rule read a second way, straight from its words: some run of the field, from
// start on, spells term[j...] when each letter or digit is itself, each separator is skipped
// and each Chinese character is a non-empty prefix of one of its readings.
bool Spells(const std::u32string& field, std::size_t i, const std::u32string& term, std::size_t j)
{
    if (j == term.size())
        return true;
    if (i == field.size())
        return false;
    const char32_t c = field[i];
    if (rowtext::IsSeparator(c))
        return Spells(field, i + 1, term, j);
    if (rowtext::IsAsciiAlnum(c))
        return c == term[j] && Spells(field, i + 1, term, j + 1);
    for (std::uint16_t r : pinyin::Readings(c)) {
        const std::string_view reading = pinyin::Syllable(r);
        for (std::size_t len = 1; len <= reading.size() && j + len <= term.size(); ++len) {
            const char want = reading[len - 1];
            const char32_t got = term[j + len - 1];
            if (got != char32_t(want) && !(want == 'v' && got == U'u'))
                break;
            if (Spells(field, i + 1, term, j + len))
                return true;
        }
    }
    return false;
}

bool SecondReading(const std::u32string& fieldFolded, const std::u32string& term)
{
    for (std::size_t start = 0; start < fieldFolded.size(); ++start)
        if (!rowtext::IsSeparator(fieldFolded[start]) && Spells(fieldFolded, start, term, 0))
            return true;
    return false;
}

}  // namespace

TEST(RowFilter, PinyinRuleAgreesWithASecondReadingOnRandomTexts)
{
    // Characters with one and with several readings, letters in both widths, digits and
    // separators, and a few characters that no term can spell.
    const std::u32string alphabet = U"断路器重合闸调节阀绿色长行乐和了的地得一二三abcdlqzhABCDＬＱ0123-/._*× ()（）";
    std::mt19937 random(20261214);
    std::vector<PriceRecord> records;
    std::vector<std::u32string> folded;
    for (int r = 0; r < 400; ++r) {
        std::u32string text;
        const int length = 1 + static_cast<int>(random() % 8);
        for (int k = 0; k < length; ++k)
            text.push_back(alphabet[random() % alphabet.size()]);
        std::string utf8;
        for (char32_t c : text)
            unicode::AppendUtf8(utf8, c);
        records.push_back({r, G(utf8), "", "", 0, 0.0f});
        for (char32_t& c : text)
            c = rowtext::Fold(c);
        folded.push_back(text);
    }
    const PriceTable table(std::move(records));
    const RowIndices all = AllOf(table);
    const std::string letters = "abcdeghiloqtuvxyz0123";
    for (int t = 0; t < 300; ++t) {
        std::string term;
        const int length = 1 + static_cast<int>(random() % 6);
        for (int k = 0; k < length; ++k)
            term.push_back(letters[random() % letters.size()]);
        const std::u32string term32(term.begin(), term.end());
        RowIndices expected, got;
        for (std::uint32_t row : all)
            if (SecondReading(folded[row], term32))
                expected.push_back(row);
        RowFilter filter(term);
        filter.Apply(table, all, got);
        ASSERT_EQ(got, expected) << term;
        // A highlighted part exactly where a row matches.
        for (std::uint32_t row : all) {
            const std::u16string cell = codepage::GbkToUtf16(table[row].strName);
            const bool matched = std::binary_search(expected.begin(), expected.end(), row);
            ASSERT_EQ(!filter.Highlights(cell).empty(), matched) << term << " row " << row;
        }
    }
}

TEST(RowFilter, BrokenBytesMatchAsTheQuestionMarksTheListShows)
{
    const PriceTable table({
        {1, "\x81", "AB\xFF" "12", "\x81\x30", 1, 1.0f},  // a cut-off lead byte, a byte no code page has
        {2, G("断路器") + "\x81", "DZ\x80" "47", "", 1, 1.0f},
        {3, "", "", "", 1, 1.0f},
    });
    const RowIndices all = AllOf(table);
    EXPECT_EQ(Filtered(table, "ab", all), (std::vector<std::int32_t>{1}));
    EXPECT_EQ(Filtered(table, "ab12", all), std::vector<std::int32_t>{});  // the broken byte stands between
    EXPECT_EQ(Filtered(table, "ab?12", all), (std::vector<std::int32_t>{1}));
    EXPECT_EQ(Filtered(table, "?0", all), (std::vector<std::int32_t>{1}));
    EXPECT_EQ(Filtered(table, "dlq?", all), std::vector<std::int32_t>{});  // not letters: no pinyin
    EXPECT_EQ(Filtered(table, "dlq", all), (std::vector<std::int32_t>{2}));
    EXPECT_EQ(Filtered(table, "dz?47", all), (std::vector<std::int32_t>{2}));
    // A query that is not UTF-8 (only the command line can give one) finds nothing by its bad bytes.
    EXPECT_EQ(Filtered(table, "dz\xC3", all), std::vector<std::int32_t>{});
    EXPECT_EQ(RowFilter("ab?").Highlights(u"AB?12"), (std::vector<std::pair<int, int>>{{0, 3}}));
    EXPECT_EQ(RowFilter("a").Highlights(u"\xD800" "a"), (std::vector<std::pair<int, int>>{{1, 2}}));
}

// The readings are today's (kMandarin, kXHC1983, kTGHZ2013): a dealer's initials no longer find
// a product by a reading only the historical dictionary has, while a real polyphone keeps every
// reading it has today, and a character only the historical dictionary lists keeps its readings.
TEST(RowFilter, PinyinIsTodaysReadingsAndKeepsEveryReadingOfAPolyphone)
{
    const auto readings = [](char32_t c) {
        std::vector<std::string_view> out;
        for (std::uint16_t id : pinyin::Readings(c))
            out.push_back(pinyin::Syllable(id));
        return out;
    };
    using Syllables = std::vector<std::string_view>;
    const struct {
        char32_t c;
        Syllables expected;  // the most usual first
    } characters[] = {
        {U'不', {"bu"}},
        {U'度', {"du", "duo"}},
        {U'示', {"shi"}},
        {U'重', {"zhong", "chong"}},
        {U'调', {"diao", "tiao"}},
        {U'行', {"xing", "hang", "heng"}},
        {U'长', {"zhang", "chang"}},
        {U'会', {"hui", "kuai"}},
        {U'传', {"chuan", "zhuan"}},
        {U'钢', {"gang"}},
        {U'\U0002574C', {"ji"}},  // only kHanyuPinyin lists it
    };
    for (const auto& [c, expected] : characters)
        EXPECT_EQ(readings(c), expected) << static_cast<std::uint32_t>(c);

    const PriceTable table({Rec(1, "不锈钢球阀", "Q41F", "个"), Rec(2, "长度尺", "1m", "把"),
                            Rec(3, "指示灯", "AD16", "只"), Rec(4, "重合闸", "AR", "台"),
                            Rec(5, "调节阀", "ZDLP", "个"), Rec(6, "行程开关", "LX19", "只"),
                            Rec(7, "会传感器", "HS", "个")});
    const RowIndices all = AllOf(table);
    const struct {
        const char* query;
        std::vector<std::int32_t> seqs;
    } queries[] = {
        {"fxg", {}},  {"bxg", {1}},  {"chz", {4}},  {"cdc", {2}},       {"zdc", {2}},
        {"zzd", {}},  {"zsd", {3}},  {"zhh", {4}},  {"chh", {4}},       {"tjf", {5}},
        {"djf", {5}}, {"xckg", {6}}, {"hckg", {6}}, {"kuaichuan", {7}}, {"huizhuan", {7}},
    };
    for (const auto& [query, seqs] : queries)
        EXPECT_EQ(Filtered(table, query, all), seqs) << query;
}

TEST(RowFilter, NarrowsOnlyWhereEveryRowItPassesPassedBefore)
{
    const struct {
        const char* previous;
        const char* next;
        bool narrows;
    } cases[] = {
        // clang-format off
        {"dl", "dlq", true},        // typed on
        {"dlq", "dl", false},       // a backspace
        {"dz47", "dz47 ", true},    // the same terms
        {"dz47 ", "dz47 c", true},  // a new term
        {"dz-47", "dz47", true},    // the separators changed, the letters not
        {"dz47", "d z47", false},   // split in two: each part alone matches more
        {"uan", "duan", false},     // 断 spells duan but no run spells uan
        {"断路", "断路器", true},   // a text holding the longer holds the shorter
        {"路器", "断路器", true},
        {"lq", "断lq", true},       // held as letters, which spell themselves
        {"断lq", "lq", false},
        {"a b", "a", false},
        {"a", "b a", true},
        {"-", "-x", true},          // separators alone let every row pass
        {"x", "-", false},
        {"ＤＬ", "dlq", true},      // full width folds to the same letters
        // clang-format on
    };
    for (const auto& c : cases)
        EXPECT_EQ(RowFilter(c.next).Narrows(RowFilter(c.previous)), c.narrows) << c.previous << " -> " << c.next;
}

TEST(RowFilter, NarrowingGivesTheRowsOfAFullScan)
{
    // Rows made of pieces that pinyin, Latin and separated terms all reach; queries typed a key
    // at a time, '\b' a backspace. Wherever the next query narrows the one before, filtering the
    // rows that passed before must give exactly what a scan of the whole table gives.
    const char* names[] = {"小型断路器", "漏电断路器", "交流接触器", "熔断器", "绿色指示灯", "电缆", "重合闸"};
    const char* models[] = {"DZ47-63 C32", "NXB-63 1P", "ＣＪＸ２－２５１０", "RT18-32", "YJV 3×4",
                            "AD16/22DS",   "duan lu"};
    const char* units[] = {"只", "台", "个", "米", "pcs"};
    std::vector<PriceRecord> records;
    std::mt19937 rng(5);
    for (std::int32_t i = 0; i < 400; ++i) {
        std::string model = models[rng() % std::size(models)];
        model += " " + std::to_string(rng() % 50);
        records.push_back(Rec(i, names[rng() % std::size(names)], model.c_str(), units[rng() % std::size(units)]));
    }
    const PriceTable table(std::move(records));
    const RowIndices all = AllOf(table);
    const char* typed[] = {"dlq\b\b\bduanl", "dz47 c3\b\b\b-c32", "cjx2-25\b\b\b 25", "jlc\bjcq",    "断路\b\b路器 dz",
                           "63 1p\b\bc3",    "ＤＺ４７\b\b47",    "d-z\b\bz 4 7 6",   "lv\bu\bvs z", "只 d\b\bpcs r"};
    int narrowed = 0;
    for (const char* keys : typed) {
        std::u32string query;
        RowFilter previous;
        RowIndices shown = all;
        for (char32_t key : rowtext::FromUtf8(keys)) {
            if (key == U'\b')
                query.pop_back();
            else
                query.push_back(key);
            std::string utf8;
            for (char32_t c : query)
                unicode::AppendUtf8(utf8, c);
            const RowFilter next(utf8);
            RowIndices full;
            next.Apply(table, all, full);
            if (!previous.Empty() && next.Narrows(previous)) {
                RowIndices narrowedRows;
                next.Apply(table, shown, narrowedRows);
                EXPECT_EQ(narrowedRows, full) << keys << ": " << utf8;
                ++narrowed;
            }
            shown = full;
            previous = next;
        }
    }
    EXPECT_GT(narrowed, 40);
}
