/*
 * Checks the fixed texts of the SQLite dialect helper and the free functions that sort field kinds
 * and spot null markers. Each case pins an exact output string, so any change in quoting, spacing
 * or wording fails here.
 */
#include "target/DBHelper.h"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

// QuoteName keeps a name inside one pair of quotes. Plain or already bracketed names get square
// brackets. A name holding "]" switches to double quotes, with its inner double quotes doubled, so
// "x\"]y" becomes "\"x\"\"]y\"".
TEST(SqliteDBHelperTest, QuoteNameNeverLetsANameLeaveItsQuotes) {
    TSqliteDBHelper h;
    struct Case {
        const char* name;
        const char* quoted;
    } cases[] =
        {
            {"Order", "[Order]"},     {"[Order]", "[Order]"},
            {"a[b", "[a[b]"},  // brackets around it: "[" cannot end the name
            {"a]b", "\"a]b\""},       {"[a]b]", "\"[a]b]\""},
            {"x\"]y", "\"x\"\"]y\""}, {"it's", "[it's]"},
            {"a;b c", "[a;b c]"},
        };
    // The streamed name shows which case failed.
    for (const auto& c : cases) EXPECT_EQ(h.QuoteName(c.name), c.quoted) << c.name;
}

TEST(SqliteDBHelperTest, DialectTexts) {
    TSqliteDBHelper h;
    // Spaces around both parts are trimmed before quoting, and an empty schema drops the prefix
    // and its dot.
    EXPECT_EQ(h.GetQualifiedName("", "t"), "[t]");
    EXPECT_EQ(h.GetQualifiedName(" main ", " t "), "[main].[t]");
    EXPECT_EQ(h.JoinQuotedNames({"a", "b c"}), "[a],[b c]");
    EXPECT_EQ(h.LimitSql("select * from [t]", 10), "select * from [t] limit 10");
    // Every single quote is doubled, so the three quotes in the input become six.
    EXPECT_EQ(h.EscapeText("O'Brien''"), "O''Brien''''");
    EXPECT_EQ(h.GetUpsertSql("", "t", {":p_a_0", ":p_b_0"}, {"a", "b"}, "a"),
              "INSERT OR REPLACE INTO [t] ([a],[b])\r\nVALUES (:p_a_0,:p_b_0)");
    EXPECT_EQ(h.GetParamExpr("p", "int"), ":p");
    EXPECT_FALSE(h.NeedsDateFunction());
    EXPECT_EQ(h.GetTestSql(), "");
    EXPECT_EQ(h.CommitInterval(), 1000);
    EXPECT_TRUE(h.UseTransaction());
    EXPECT_EQ(h.GetClobTypeName(), "CLOB");
}

TEST(FieldClassTest, ClassesAndNullMarkers) {
    using F = TFieldType;
    EXPECT_TRUE(IsBlobFieldType(F::ftVarBytes));
    EXPECT_TRUE(IsMemoFieldType(F::ftWideMemo));
    EXPECT_TRUE(IsLobFieldType(F::ftBlob));
    EXPECT_FALSE(IsLobFieldType(F::ftString));
    EXPECT_TRUE(IsNumericFieldType(F::ftLargeint));
    EXPECT_TRUE(IsNumericFieldType(F::ftShortint));
    EXPECT_FALSE(IsNumericFieldType(F::ftBoolean));
    EXPECT_TRUE(IsNullText("null"));
    EXPECT_TRUE(IsNullText("(null)"));
    // The match is case sensitive: upper-case NULL is not a null marker here.
    EXPECT_FALSE(IsNullText("NULL"));
    // Empty text, dashes and n/a in either case all count as an empty number, while "0" stays a
    // real value.
    for (const char* t : {"", "-", "--", "n/a", "N/A"}) EXPECT_TRUE(IsEmptyNumberText(t)) << t;
    EXPECT_FALSE(IsEmptyNumberText("0"));
}

}  // namespace
}  // namespace quarnel
