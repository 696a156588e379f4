// The shared text helpers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "util/TextUtil.h"

namespace quarnel {
namespace {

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
    EXPECT_EQ(Lower("AbC\xC3\x84"), "abc\xC3\x84");
    EXPECT_EQ(Upper("aBc"), "ABC");
}

}  // namespace
}  // namespace quarnel
