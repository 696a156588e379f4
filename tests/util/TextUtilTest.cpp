// The shared text helpers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "util/TextUtil.h"

namespace quarnel {
namespace {

// Every separator splits, so n separators give n + 1 parts, empty ones included: ";a;;b;" has four
// separators and gives five parts, and "" gives one empty part.
TEST(TextUtil, SplitKeepsEveryPart) {
    struct Case {
        const char* text;
        std::vector<std::string> parts;
    };
    const Case cases[] = {
        {"", {""}},
        {"a", {"a"}},
        {"a;b", {"a", "b"}},
        {";a;;b;", {"", "a", "", "b", ""}},
        {"a b;;", {"a b", "", ""}},
    };
    for (const auto& c : cases) EXPECT_EQ(Split(c.text, ';'), c.parts) << c.text;
}

TEST(TextUtil, ReplaceTrimAndCase) {
    EXPECT_EQ(ReplaceAll("a.b.c", ".", "::"), "a::b::c");
    EXPECT_EQ(ReplaceAll("aaa", "a", "aa"), "aaaaaa") << "replaced text is not scanned again";
    EXPECT_EQ(ReplaceAll("abc", "", "x"), "abc") << "an empty pattern changes nothing";
    EXPECT_EQ(Trim(" \t\r\nx y\r\n "), "x y");
    // Only ASCII letters change; the two-byte Ä passes through as it is.
    EXPECT_EQ(Lower("AbC\xC3\x84"), "abc\xC3\x84");
    EXPECT_EQ(Upper("aBc"), "ABC");
}

TEST(TextUtil, CaseInsensitiveComparisons) {
    struct Case {
        const char* text;
        const char* other;
        bool same, starts, ends;
    };
    const Case cases[] = {
        {"Password", "PASSWORD", true, true, true},
        {"LogFile", "log", false, true, false},
        {"shop.ULA", ".ula", false, false, true},
        {"a", "ab", false, false, false},
        {"\xC3\x84x", "\xC3\xA4x", false, false, false},  // only ASCII letters fold
        {"", "", true, true, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SameText(c.text, c.other), c.same) << c.text << " / " << c.other;
        EXPECT_EQ(StartsText(c.text, c.other), c.starts) << c.text << " / " << c.other;
        EXPECT_EQ(EndsText(c.text, c.other), c.ends) << c.text << " / " << c.other;
    }
}

TEST(TextUtil, TrimmingKeepsWhatEachFormPromises) {
    // The explicit length keeps the leading \x01 in the text. The Control forms strip it along
    // with blanks, tabs and line ends from the sides they cover.
    const std::string text = std::string("\x01 \t a b\t\r\n", 10);
    EXPECT_EQ(TrimControl(text), "a b");
    // The view form must trim exactly like the string form.
    EXPECT_EQ(TrimControlView(text), "a b");
    EXPECT_EQ(TrimControlLeft(text), "a b\t\r\n");
    EXPECT_EQ(TrimControlRight(text), std::string("\x01 \t a b", 7));
    EXPECT_EQ(TrimBlanks(" \t a b\r\n"), "a b\r\n") << "only blanks and tabs";
    EXPECT_TRUE(IsBlank(""));
    // Line ends count as blank too, so IsBlank is wider than TrimBlanks.
    EXPECT_TRUE(IsBlank(" \t\r\n"));
    EXPECT_FALSE(IsBlank(" x "));
}

}  // namespace
}  // namespace quarnel
