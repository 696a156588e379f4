// DEFINE and "&&" substitution of the target "Query" window, and how a text is run.
#include <gtest/gtest.h>

#include "ui/SqlDefines.h"

namespace quarnel {
namespace {

struct SubstCase {
    const char* text;
    const char* expected;
};

class Substitution : public ::testing::TestWithParam<SubstCase> {};

TEST_P(Substitution, DefinedNamesAreReplacedAndDefineLinesKept) {
    const std::string text = GetParam().text;
    EXPECT_EQ(SubstituteDefines(text, ParseDefines(text)), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Substitution,
    ::testing::Values(
        SubstCase{"DEFINE t=orders\nselect * from &&t", "DEFINE t=orders\nselect * from orders"},
        // Blanks around "=" are dropped, several pairs on one line, any case of DEFINE.
        SubstCase{"define a = 1 b= 2\nselect &&a, &&b", "define a = 1 b= 2\nselect 1, 2"},
        // Double quotes group a value with blanks.
        SubstCase{"DEFINE w=\"x y\"\nselect '&&w'", "DEFINE w=\"x y\"\nselect 'x y'"},
        // A longer name is not the head of a shorter one; undefined names stay.
        SubstCase{"DEFINE t=o\nselect &&tt, &&t2, &&t", "DEFINE t=o\nselect &&tt, &&t2, o"},
        // The DEFINE line is substituted too; a value holding "&&" is not searched again.
        SubstCase{"DEFINE a=&&b b=2\n&&a", "DEFINE a=2 b=2\n&&b"},
        // Without DEFINE nothing changes; "DEFINED" is not a DEFINE line.
        SubstCase{"DEFINED x=1\nselect &&x", "DEFINED x=1\nselect &&x"}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(SqlDefines, RemainingMacrosAreListedOnceInOrder) {
    EXPECT_EQ(RemainingMacros("select &&b, &&a, &&b && c"), (std::vector<std::string>{"b", "a"}));
    EXPECT_EQ(ReplaceMacro("&&a &&ab", "a", "1"), "1 &&ab");
}

TEST(SqlDefines, DefineLinesNeverReachTheDatabase) {
    EXPECT_EQ(WithoutDefineLines("DEFINE t=o\r\nselect 1\n  define x=2\nselect 2"),
              "select 1\nselect 2");
}

TEST(SqlDefines, QueryOrScriptAndCounting) {
    EXPECT_TRUE(IsQueryText("  SELECT 1"));
    EXPECT_TRUE(IsQueryText("\npragma table_info(t)"));
    EXPECT_FALSE(IsQueryText("insert into t select 1"));
    EXPECT_FALSE(IsQueryText("with c as (select 1) select * from c"));
    EXPECT_TRUE(CountsRecords("select * from t"));
    EXPECT_FALSE(CountsRecords("PRAGMA index_list(t)"));
    EXPECT_FALSE(CountsRecords("select * from t pivot (x)"));
}

}  // namespace
}  // namespace quarnel
