/*
 * Tests the UTF-8 and UTF-16 helpers. Lengths are counted in UTF-16 code units, text must survive
 * a round trip through UTF-16, and malformed input turns into U+FFFD (EF BF BD in UTF-8). Left,
 * Right and Mid cut at code-unit positions without splitting a character.
 */
#include "util/Utf16.h"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

TEST(Utf16, CountsCodeUnitsNotBytes) {
    EXPECT_EQ(Utf16Length(""), 0u);
    EXPECT_EQ(Utf16Length("abc"), 3u);
    EXPECT_EQ(Utf16Length("\xc3\xa9t\xc3\xa9"), 3u);         // été
    EXPECT_EQ(Utf16Length("\xe2\x82\xac"), 1u);              // euro sign
    EXPECT_EQ(Utf16Length("\xf0\x9f\x98\x80"), 2u);          // emoji: a surrogate pair
}

TEST(Utf16, RoundTripsThroughUtf16) {
    const std::string text = "a\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80z";
    EXPECT_EQ(FromUtf16(ToUtf16(text)), text);
    // The units are a 1, é 1, € 1, emoji 2 and z 1, six in all.
    EXPECT_EQ(ToUtf16(text).size(), 6u);
}

TEST(Utf16, InvalidBytesBecomeReplacementCharacters) {
    EXPECT_EQ(FromUtf16(ToUtf16("a\xff" "b")), "a\xef\xbf\xbd" "b");
    // A three-byte sequence cut short after two bytes gives two replacement characters.
    EXPECT_EQ(FromUtf16(ToUtf16("\xe2\x82")), "\xef\xbf\xbd\xef\xbf\xbd");
    // A lone high surrogate cannot be encoded and becomes one replacement character.
    EXPECT_EQ(FromUtf16(std::u16string(1, char16_t(0xD800))), "\xef\xbf\xbd");
}

TEST(Utf16, CutsAtCodeUnitPositions) {
    const std::string text = "\xc3\xa9" "bc\xf0\x9f\x98\x80" "d";  // é b c 😀 d = 6 units
    EXPECT_EQ(Utf16Left(text, 2), "\xc3\xa9" "b");
    EXPECT_EQ(Utf16Left(text, 4), "\xc3\xa9" "bc");  // half a pair is left out
    EXPECT_EQ(Utf16Left(text, 5), "\xc3\xa9" "bc\xf0\x9f\x98\x80");
    EXPECT_EQ(Utf16Right(text, 1), "d");
    // A count beyond the length returns the whole text.
    EXPECT_EQ(Utf16Right(text, 10), text);
    // Positions start at zero, so position one is b, just after é.
    EXPECT_EQ(Utf16Mid(text, 1, 2), "bc");
    // Positions three and four are the emoji's pair and five is d.
    EXPECT_EQ(Utf16Mid(text, 3, 3), "\xf0\x9f\x98\x80" "d");
    // A start past the end gives empty text.
    EXPECT_EQ(Utf16Mid(text, 9, 2), "");
}

}  // namespace
}  // namespace quarnel
