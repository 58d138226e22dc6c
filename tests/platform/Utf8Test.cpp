/*
 * Tests the UTF-8 layer: DecodeUtf8 reads one character at a position and reports its code point,
 * its byte length (0 when the bytes are not UTF-8) and whether a sequence ran off the end. The
 * conversions between UTF-8 and UTF-16 turn each bad unit into U+FFFD and carry on after it.
 * AppendUtf8 writes nothing for values beyond U+10FFFF. The last test encodes every scalar value
 * and checks that both conversions round-trip it.
 */
#include "platform/Utf8.h"

#include <gtest/gtest.h>

using namespace unicode;

TEST(Utf8, DecodesOnlyWellFormedCharacters)
{
    struct Case {
        const char* what;
        std::string bytes;
        char32_t cp;
        std::size_t length;  // 0: not UTF-8
        // True only when a valid prefix is ended by the input, as with "\xE4\xBB". A wrong
        // continuation byte, as in "\xE4\xBB\x41", is rejected with cutOff false.
        bool cutOff;
    } cases[] = {
        {"ASCII", "A", U'A', 1, false},
        {"NUL is a character", std::string(1, '\0'), 0, 1, false},
        {"two bytes", "\xC3\xA9", U'é', 2, false},
        {"three bytes", "价", U'价', 3, false},
        {"four bytes", "\xF0\x9F\x98\x80", 0x1F600, 4, false},
        {"largest", "\xF4\x8F\xBF\xBF", 0x10FFFF, 4, false},
        {"overlong two", "\xC0\xAF", 0, 0, false},
        {"overlong three", "\xE0\x80\xAF", 0, 0, false},
        {"overlong four", "\xF0\x80\x80\xAF", 0, 0, false},
        {"surrogate", "\xED\xA0\x80", 0, 0, false},
        {"past U+10FFFF", "\xF4\x90\x80\x80", 0, 0, false},
        {"lead F5", "\xF5\x80\x80\x80", 0, 0, false},
        {"lone continuation", "\x80", 0, 0, false},
        {"bad continuation", "\xE4\xBB\x41", 0, 0, false},  // 0x41: 'A'
        {"cut off", "\xE4\xBB", 0, 0, true},
    };
    for (const Case& c : cases) {
        const Utf8Char got = DecodeUtf8(c.bytes, 0);
        EXPECT_EQ(got.length, c.length) << c.what;
        EXPECT_EQ(got.cutOff, c.cutOff) << c.what;
        // The code point is compared only for accepted sequences; for rejected ones the test asks
        // nothing of cp.
        if (c.length != 0) {
            EXPECT_EQ(got.cp, c.cp) << c.what;
        }
    }
}

TEST(Utf8, ConversionsReplaceWhatIsNotText)
{
    // Every bad byte becomes one U+FFFD and decoding goes on after it.
    EXPECT_EQ(Utf8ToUtf16(std::string("a\xC0\xAF") + "b\xE4\xBB"), u"a\uFFFD\uFFFDb\uFFFD\uFFFD");
    EXPECT_EQ(Utf8ToUtf16("价\xF0\x9F\x98\x80"), u"价\U0001F600");
    std::u16string reused = u"old text";
    // This overload replaces the target's contents rather than appending, so "old text" must be
    // gone.
    Utf8ToUtf16("新", reused);
    EXPECT_EQ(reused, u"新");

    EXPECT_EQ(Utf16ToUtf8(u"价\U0001F600"), "价\xF0\x9F\x98\x80");
    // 0xD800 is a high surrogate followed by 'b' rather than a low one, and 0xDC00 is a low
    // surrogate with nothing before it. Each becomes EF BF BD, the UTF-8 form of U+FFFD.
    const char16_t unpaired[] = {u'a', 0xD800, u'b', 0xDC00};
    EXPECT_EQ(Utf16ToUtf8(std::u16string_view(unpaired, 4)), std::string("a\xEF\xBF\xBD") + "b\xEF\xBF\xBD");

    std::string out;
    // 0x110000 is one past the last code point, so nothing is appended.
    AppendUtf8(out, 0x110000);
    AppendUtf8(out, 0x100000041ul);  // a number from a file must not wrap into 'A'
    EXPECT_EQ(out, "");
    AppendUtf8(out, 0x10FFFF);
    EXPECT_EQ(out, "\xF4\x8F\xBF\xBF");
}

TEST(Utf8, RoundTripsEveryCharacter)
{
    std::string utf8;
    // char32_t holds at least 32 bits, so cp reaches 0x110000 without wrapping and the loop ends.
    for (char32_t cp = 0; cp <= 0x10FFFF; ++cp)
        if (cp < 0xD800 || cp > 0xDFFF)
            AppendUtf8(utf8, cp);
    const std::u16string utf16 = Utf8ToUtf16(utf8);
    // Every character up to U+FFFF takes one UTF-16 unit, and the 0x800 surrogates were skipped.
    // U+FFFD therefore sits at index 0xFFFD - 0x800 = 0xF7FD, and finding it first there proves no
    // earlier replacement appeared.
    EXPECT_EQ(utf16.find(u'\uFFFD'), 0xFFFD - 0x800);  // only the character itself
    EXPECT_EQ(Utf16ToUtf8(utf16), utf8);
}
