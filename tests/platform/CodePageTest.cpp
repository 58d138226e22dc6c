#include "platform/CodePage.h"

#include <gtest/gtest.h>

using namespace codepage;

namespace {
// GBK bytes of a UTF-8 literal, through the converter under test.
std::string G(const char* utf8) { return Utf8ToGbk(utf8); }
}  // namespace

TEST(CodePage, RoundTripsGbkAndCharactersOutsideGbk)
{
    // 一 is U+4E00 (a trap for compressed Jet text), € and 𠀀 exist only in GB18030's extensions.
    for (const char* text : {"", "ABC-12 x", "型号规格", "一二三", "ＡＢＣ", "ΑΩ", "ЁЯ", "价格€", "𠀀字"}) {
        std::string gbk = Utf8ToGbk(text);
        EXPECT_EQ(GbkToUtf8(gbk), text);
        EXPECT_EQ(Utf16ToGbk(GbkToUtf16(gbk)), gbk);
    }
    EXPECT_EQ(G("型号"), "\xD0\xCD\xBA\xC5");  // GBK's own bytes are kept
    EXPECT_EQ(GbkToUtf16(G("型号")), u"型号");
}

TEST(CodePage, InvalidInputBecomesQuestionMarks)
{
    EXPECT_EQ(Utf8ToGbk("a\xFF" "b"), "a?b");
    EXPECT_EQ(GbkToUtf8("a\x81"), "a?");        // lead byte cut off by the end
    EXPECT_EQ(GbkToUtf8("\xFF" "x"), "?x");
    EXPECT_EQ(Utf16ToGbk(std::u16string(1, u'\xD800') + u"a"), "?a");  // lone surrogate
}

TEST(CodePage, CharLengthFollowsGb18030)
{
    std::string four = G("𠀀");
    ASSERT_EQ(four.size(), 4u);
    struct Case { std::string text; std::size_t pos; std::size_t len; } cases[] = {
        {"a", 0, 1}, {G("型"), 0, 2}, {four, 0, 4}, {"\x81", 0, 1}, {"\x81\x30", 0, 1},
        {"\x80" "a", 0, 1}, {"\xFF\x41", 0, 1}, {"\x81\x7F", 0, 1}, {"x" + G("号"), 1, 2},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CharLength(c.text, c.pos), c.len) << c.text;
}

TEST(CodePage, FoldsOnlyTheCapitalsTheSearchNeeds)
{
    struct Case { const char* in; const char* out; } cases[] = {
        {"ABC-xyz 09", "abc-xyz 09"},
        {"ＡＢＺ", "ａｂｚ"},
        {"ΑΒΩ", "αβω"},
        {"АБЯЁ", "абяё"},
        {"型号ZB", "型号zb"},
        {"ⅠⅡ", "ⅠⅡ"},        // Roman numerals stay
        {"À", "À"},            // outside GBK's two-byte set: a four-byte sequence, unchanged
    };
    for (const auto& c : cases) {
        std::string in = G(c.in);
        std::string folded = FoldLower(in);
        EXPECT_EQ(folded, G(c.out)) << c.in;
        EXPECT_EQ(folded.size(), in.size());
    }
    // A trail byte that looks like an ASCII capital is part of its character and stays.
    std::string trailA = "\x81\x41";  // one GBK character whose trail byte is 'A'
    EXPECT_EQ(FoldLower(trailA), trailA);
}

TEST(CodePage, FindMatchesOnlyAtCharacterBoundaries)
{
    // "\xB0\xA1\xB0" contains "\xA1\xB0" at offset 1, but that is the tail of 啊 plus a lead byte.
    std::string ah = G("啊啊");  // B0A1 B0A1
    EXPECT_EQ(Find(ah, "\xA1\xB0"), std::string::npos);
    EXPECT_EQ(Find(ah, G("啊")), 0u);
    // A trail byte equal to an ASCII letter must not match the letter.
    std::string hay = "\x81" "A" "xA";
    EXPECT_EQ(Find(hay, "A"), 3u);
    EXPECT_EQ(Find(G("型号ABC"), "BC"), 5u);
    EXPECT_EQ(Find("abc", ""), 0u);
    EXPECT_EQ(Find("", "a"), std::string::npos);
    EXPECT_TRUE(Contains(G("ＸＹ－１２"), G("－１")));
}

TEST(CodePage, CutNeverSplitsACharacter)
{
    std::string text = "ab" + G("型号") + "c";  // a b [2] [2] c
    EXPECT_EQ(CutToBytes(text, 99), text);
    EXPECT_EQ(CutToBytes(text, 4), "ab" + G("型"));
    EXPECT_EQ(CutToBytes(text, 5), "ab" + G("型"));
    EXPECT_EQ(CutToBytes(text, 6), "ab" + G("型号"));
    EXPECT_EQ(CutToBytes(text, 0), "");
    std::string four = G("𠀀");
    EXPECT_EQ(CutToBytes("a" + four, 4), "a");
    // 120 bytes of double-byte text starting at an odd offset: the 99-byte cut stops at 98.
    std::string model = "x";
    while (model.size() < 120)
        model += G("价");
    EXPECT_EQ(CutToBytes(model, 99).size(), 99u);
    EXPECT_EQ(CutToBytes(model.substr(1), 99).size(), 98u);
}
