/*
 * Covers the SQL builder for loading rows: parameter names made from column names, the write
 * statements for each load type, column classes, null and empty-date tests, literal substitution
 * for scripts, and number parsing. The fixture sets ISO regional settings and a Sqlite table
 * struct named t. Columns sets the names and optional kinds, then hands the struct to the creator.
 * Prepare builds the parameter names and column classes that later calls read.
 */
#include "target/SqlCreator.h"

#include <gtest/gtest.h>

#include "util/RegionalSettings.h"

namespace quarnel {
namespace {

class SqlCreatorTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The ISO settings fix the date and number forms that the literal tests expect.
        SetRegionalSettings(RegionalSettings::Iso());
        table.SetDBType("Sqlite");
        table.Table = "t";
    }
    void Columns(std::vector<std::string> names, std::vector<TFieldType> kinds = {}) {
        table.SetFieldNames(names);
        // Kinds map to names by position; names past the last kind keep their default kind.
        for (std::size_t i = 0; i < kinds.size(); ++i) table.FieldTypes[names[i]] = kinds[i];
        creator.SetTableStruct(&table);
    }
    TDBTableStruct table;
    TSqlCreator creator;
};

TEST(ParamNameTest, NamesFromColumnNames) {
    EXPECT_EQ(BaseParamName("Order Date"), "p_Order_Date_0");
    EXPECT_EQ(BaseParamName("a.b/c"), "p_a_b_0");
    EXPECT_EQ(BaseParamName("it's\r\n(x)"), "p_it_s_x__0");
    EXPECT_EQ(BaseParamName("a;b,c=d"), "p_a_b_c_d_0");  // no character that could end a marker
    // The column part is cut to 26 characters, so 40 x's keep 26.
    EXPECT_EQ(BaseParamName(std::string(40, 'x')), "p_" + std::string(26, 'x') + "_0");
    EXPECT_EQ(NextParamName("p_x_0"), "p_x_0_001");
    const std::string longName = "p_" + std::string(24, 'x') + "yy_0";
    // NextParamName appends the counter _001, or raises a counter that is already there. For a
    // long name it drops characters so that 24 x's plus "yy_0", 30 characters, becomes 24 x's plus
    // "_001", also 30.
    EXPECT_EQ(NextParamName(longName), "p_" + std::string(24, 'x') + "_001");
    EXPECT_EQ(NextParamName("p_" + std::string(24, 'x') + "_001"),
              "p_" + std::string(24, 'x') + "_002");
}

TEST_F(SqlCreatorTest, DuplicateParameterNamesGetACounter) {
    Columns({"a b", "a_b", "a.b"});
    creator.Prepare();
    // All three columns clean to the same base, so each clash chains another counter onto the
    // previous name.
    EXPECT_EQ(creator.ParamNames(),
              (std::vector<std::string>{"p_a_b_0", "p_a_b_0_001", "p_a_b_0_001_001"}));
    // Parameters are found without regard to case: names that differ only in case count as
    // the same name.
    Columns({"X Y", "x-y"});
    creator.Prepare();
    EXPECT_EQ(creator.ParamNames(), (std::vector<std::string>{"p_X_Y_0", "p_x_y_0_001"}));
}

TEST_F(SqlCreatorTest, StatementsOfTheWriteModes) {
    Columns({"a", "k", "b"});
    table.LoadType = TLoadType::Append;
    EXPECT_EQ(creator.GetWriteSql(),
              "insert into [t] ([a],[k],[b]) \r\n  values (:p_a_0,:p_k_0,:p_b_0) ");
    table.LoadType = TLoadType::Update;
    table.UpdateKey = "K";
    // UpdateKey matches a column without regard to case. The other columns go into set, and the
    // key goes into where.
    EXPECT_EQ(creator.GetWriteSql(), "update [t] set [a]=:p_a_0,[b]=:p_b_0\r\nwhere [k]=:p_k_0 ");
    // The key alone: nothing to change, and still a statement.
    Columns({"k"});
    EXPECT_EQ(creator.GetWriteSql(), "update [t] set [k]=[k]\r\nwhere [k]=:p_k_0 ");
    Columns({"a", "k", "b"});
    table.LoadType = TLoadType::Upsert;
    EXPECT_EQ(creator.GetWriteSql(),
              "INSERT OR REPLACE INTO [t] ([a],[k],[b])\r\nVALUES (:p_a_0,:p_k_0,:p_b_0)");
    table.LoadType = TLoadType::Replace;
    EXPECT_EQ(creator.GetWriteSql().substr(0, 12), "insert into ");
    EXPECT_EQ(creator.GetDeleteSql(), "delete from [t]");
    EXPECT_EQ(creator.GetTruncateSql(), "truncate table [t]");
}

TEST_F(SqlCreatorTest, UpdateWithoutAUsableKeyIsRefused) {
    Columns({"a", "b"});
    table.LoadType = TLoadType::Update;
    // Both an empty key and a key that matches no column throw, and the message names the key.
    for (const std::string key : {"", "zz"}) {
        table.UpdateKey = key;
        try {
            creator.GetWriteSql();
            FAIL() << key;
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), "Please check Update Key: " + key);
        }
    }
}

TEST_F(SqlCreatorTest, ColumnClassesFromFieldKinds) {
    using F = TFieldType;
    Columns({"d", "n", "m", "b", "s"},
            {F::ftDateTime, F::ftLargeint, F::ftMemo, F::ftBlob, F::ftString});
    creator.Prepare();
    // Large integers count as numeric, and both memo and blob count as lob, which makes HasLob
    // true.
    EXPECT_TRUE(creator.IsDateColumn("d"));
    EXPECT_TRUE(creator.IsNumericColumn("n"));
    EXPECT_TRUE(creator.IsLobColumn("m"));
    EXPECT_TRUE(creator.IsLobColumn("b"));
    EXPECT_TRUE(creator.HasLob());
    EXPECT_FALSE(creator.IsNumericColumn("s"));
    EXPECT_EQ(creator.FieldKind(4), F::ftString);
}

TEST_F(SqlCreatorTest, NullAndEmptyDateTests) {
    Columns({"a"});
    table.NullValues.SetValue("a", "N/A");
    // Null markers compare without regard to case but are kept per column: "b" has none, and empty
    // text is not null for "a".
    EXPECT_TRUE(creator.IsNullValue("a", "n/a"));
    EXPECT_FALSE(creator.IsNullValue("a", ""));
    EXPECT_FALSE(creator.IsNullValue("b", "n/a"));
    for (const char* d : {"", "-", "1900-01-01", "0000-00-00 00:00:00.0", "0/0/0 0:0:0.0", "n/A"}) {
        // Every text in this list counts as an empty date. The next day and the word NULL below do
        // not.
        EXPECT_TRUE(TSqlCreator::IsEmptyDate(d)) << d;
    }
    EXPECT_FALSE(TSqlCreator::IsEmptyDate("1900-01-02"));
    EXPECT_FALSE(TSqlCreator::IsEmptyDate("NULL"));
}

TEST_F(SqlCreatorTest, LiteralsForTheSqlScript) {
    using F = TFieldType;
    Columns({"s", "d", "n", "b"}, {F::ftString, F::ftDateTime, F::ftInteger, F::ftBoolean});
    table.DateFormats.SetValue("d", "yyyy-mm-dd");
    table.LoadType = TLoadType::Append;
    std::string sql = creator.GetWriteSql();
    // Each call swaps one column's marker for a literal. A string is quoted with its quote
    // doubled, and the ":p_d_0" inside it is not taken for the next column's marker.
    sql = creator.GetValueLiteral(sql, 0, "O'Brien :p_d_0");
    sql = creator.GetValueLiteral(sql, 1, "1900-01-01");
    sql = creator.GetValueLiteral(sql, 2, "(12)");
    // An empty date gives null, "(12)" becomes 12, and "yes" becomes 1 for a boolean.
    sql = creator.GetValueLiteral(sql, 3, "yes");
    EXPECT_EQ(sql, "insert into [t] ([s],[d],[n],[b]) \r\n  values ('O''Brien :p_d_0',null,12,1) ");

    std::string again = creator.GetWriteSql();
    // The text "null", an N/A number and an empty boolean all give null, while a date that fits
    // its format is quoted.
    again = creator.GetValueLiteral(again, 0, "null");
    again = creator.GetValueLiteral(again, 1, "2024-03-05");
    again = creator.GetValueLiteral(again, 2, "N/A");
    again = creator.GetValueLiteral(again, 3, "");
    EXPECT_EQ(again,
              "insert into [t] ([s],[d],[n],[b]) \r\n  values (null,'2024-03-05',null,null) ");
}

TEST_F(SqlCreatorTest, ANumberLiteralCannotCarryStatementText) {
    Columns({"n"}, {TFieldType::ftFloat});
    table.LoadType = TLoadType::Append;
    const std::string sql = creator.GetWriteSql();
    // Number text is checked before it goes into the script, so anything beyond a number throws.
    EXPECT_THROW(creator.GetValueLiteral(sql, 0, "1); drop table t; --"), std::runtime_error);
}

TEST_F(SqlCreatorTest, MarkersThatShareAHeadAreReplacedWhole) {
    // The two markers are p_a_b_0 and p_a_b_0_001, where one is the head of the other. Replacing
    // only the whole marker puts 'x' in the first column alone.
    Columns({"a b", "a_b"});
    table.LoadType = TLoadType::Append;
    std::string sql = creator.GetWriteSql();
    sql = creator.GetValueLiteral(sql, 0, "x");
    sql = creator.GetValueLiteral(sql, 1, "y");
    EXPECT_EQ(sql, "insert into [t] ([a b],[a_b]) \r\n  values ('x','y') ");
}

TEST_F(SqlCreatorTest, FirstNumberFixesTheColumnFormat) {
    Columns({"n"}, {TFieldType::ftFloat});
    creator.Prepare();
    // The first value fixes the comma as the decimal mark for column 0, and later values in that
    // column are read the same way.
    EXPECT_EQ(creator.ParseNumber(0, "1,5", "SQL"), "1.5");
    // The comma form stays in force for the column.
    EXPECT_EQ(creator.ParseNumber(0, "2,25", "SQL"), "2.25");
}

}  // namespace
}  // namespace quarnel
