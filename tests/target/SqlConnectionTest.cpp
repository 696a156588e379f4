/*
 * Covers the SQLite connection and query wrapper, plus two free helpers for SQL text. The fixture
 * opens a fresh, force-created database file before each test, so every test starts with an empty,
 * connected database. SetSQL finds a query's named parameters, Prepare and ParamByName bind typed
 * values, and Execute returns the changed row count. Open, Next and Eof walk a result.
 */
#include "target/SqlConnection.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/TempDir.h"

namespace quarnel {
namespace {

class SqlConnectionTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // ForceCreateDatabase is set before Connect, because a missing file is otherwise an error.
        conn.Database = dir.file("t.db");
        conn.SetSpecificOption("ForceCreateDatabase", "True");
        conn.Connect();
    }
    test::TempDir dir;
    TSqlConnection conn;
};

TEST_F(SqlConnectionTest, MissingFileIsCreatedOnlyWhenAsked) {
    TSqlConnection other;
    other.Database = dir.file("missing.db");
    // Without the option, Connect throws and leaves no file behind. The option name then matches
    // without regard to case.
    EXPECT_THROW(other.Connect(), EDatabaseError);
    EXPECT_FALSE(other.Connected());
    EXPECT_FALSE(std::filesystem::exists(other.Database));
    other.SetSpecificOption("forcecreatedatabase", "True");
    other.Connect();
    EXPECT_TRUE(other.Connected());
    EXPECT_TRUE(std::filesystem::exists(other.Database));
    EXPECT_FALSE(other.ServerVersion().empty());
}

TEST_F(SqlConnectionTest, AFileThatIsNoDatabaseFailsToOpen) {
    // A file of plain text is not a SQLite database, so Connect throws and the connection stays
    // closed.
    test::WriteFileBytes(dir.file("junk.db"), std::string(4096, 'x'));
    TSqlConnection other;
    other.Database = dir.file("junk.db");
    EXPECT_THROW(other.Connect(), EDatabaseError);
    EXPECT_FALSE(other.Connected());
}

TEST_F(SqlConnectionTest, NamedParametersBindTypedValues) {
    conn.ExecSql("create table t (i integer, d double, s varchar(10), b blob, n text)");
    TSqlQuery q(&conn);
    // Parameter names match without regard to case: ":P_S_0" is bound below as "p_s_0".
    q.SetSQL("insert into t values (:p_i_0, :p_d_0, :P_S_0, :p_b_0, :p_n_0)");
    ASSERT_EQ(q.Params().size(), 5u);
    q.Prepare();
    q.ParamByName("p_i_0").AsInteger(42);
    q.ParamByName("p_d_0").AsFloat(2.5);
    q.ParamByName("p_s_0").AsString("h\xc3\xa9");
    q.ParamByName("p_b_0").AsBytes({0, 1, 2});
    q.ParamByName("p_n_0").SetNull(TFieldType::ftMemo);
    // Execute returns the number of rows inserted, here 1. The second call rebinds two of the
    // parameters and inserts again.
    EXPECT_EQ(q.Execute(), 1);
    q.ParamByName("p_i_0").AsLargeInt(12345678901LL);
    q.ParamByName("p_s_0").AsString("x");
    EXPECT_EQ(q.Execute(), 1);

    TSqlQuery r(&conn);
    // typeof shows that 42 was stored as an integer, while the blob length of 3 and the null test
    // show that the byte and null binds arrived.
    r.SetSQL("select typeof(i), i, d, s, length(b), n is null from t order by rowid");
    r.Open();
    EXPECT_EQ(r.AsString(0), "integer");
    EXPECT_EQ(r.AsString(2), "2.5");
    EXPECT_EQ(r.AsString(3), "h\xc3\xa9");
    EXPECT_EQ(r.AsString(4), "3");
    EXPECT_EQ(r.AsString(5), "1");
    r.Next();
    // AsLargeInt keeps a value above the 32-bit range.
    EXPECT_EQ(r.AsString(1), "12345678901");
    r.Next();
    EXPECT_TRUE(r.Eof());
}

TEST_F(SqlConnectionTest, ResultFieldsCarryNamesAndKindsOfDeclaredTypes) {
    conn.ExecSql(
        "create table k (a integer, b bigint, c double, d real, e numeric(10,2), f boolean, "
        "g datetime, h timestamp, i date, j time, k text, l ntext, m clob, n blob, "
        "o varchar(50), p nvarchar, q char(3), r integer primary key autoincrement)");
    TSqlQuery q(&conn);
    // A query that returns no rows still carries its field list.
    q.SetSQL("select * from k where 1=0");
    q.Open();
    EXPECT_TRUE(q.Eof());
    using F = TFieldType;
    // Each declared type text maps to a kind. bigint maps to a large integer; real and numeric to
    // float; text, ntext and clob to memo; the character types to string. The autoincrement key
    // still reads as an integer.
    const F expected[] = {F::ftInteger, F::ftLargeint, F::ftFloat,     F::ftFloat, F::ftFloat,
                          F::ftBoolean, F::ftDateTime, F::ftTimeStamp, F::ftDate,  F::ftTime,
                          F::ftMemo,    F::ftMemo,     F::ftMemo,      F::ftBlob,  F::ftString,
                          F::ftString,  F::ftString,   F::ftInteger};
    ASSERT_EQ(q.Fields().size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(q.Fields()[i].DataType, expected[i]) << q.Fields()[i].Name;
    }
    EXPECT_EQ(q.Fields()[0].Name, "a");
}

TEST_F(SqlConnectionTest, TransactionsCommitAndRollBack) {
    conn.ExecSql("create table t (a)");
    conn.StartTransaction();
    EXPECT_TRUE(conn.InTransaction());
    conn.ExecSql("insert into t values (1)");
    // Rollback discards the first insert and ends the transaction, so only the committed 2
    // remains.
    conn.Rollback();
    EXPECT_FALSE(conn.InTransaction());
    conn.StartTransaction();
    conn.ExecSql("insert into t values (2)");
    conn.Commit();
    TSqlQuery q(&conn);
    q.SetSQL("select group_concat(a) from t");
    q.Open();
    EXPECT_EQ(q.AsString(0), "2");
}

TEST_F(SqlConnectionTest, ErrorsCarryTheDatabaseMessage) {
    TSqlQuery q(&conn);
    // SQLite has no truncate statement, so Execute throws an EDatabaseError that carries the
    // engine's message.
    q.SetSQL("truncate table t");
    try {
        q.Execute();
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_NE(std::string(e.what()).find("syntax error"), std::string::npos) << e.what();
    }
}

// A full-text table keeps statements of its own on the connection; closing finalizes them
// once, and the file opens again with its rows.
TEST_F(SqlConnectionTest, AFileWithAFullTextTableClosesAndOpensAgain) {
    conn.ExecSql("create virtual table notes using fts5 (body)");
    conn.ExecSql("insert into notes values ('red apple'), ('green pear')");
    {
        TSqlQuery q(&conn);
        q.SetSQL("select body from notes where notes match 'pear'");
        q.Open();
        EXPECT_EQ(q.AsString(0), "green pear");
    }
    conn.Disconnect();
    EXPECT_FALSE(conn.Connected());
    conn.Connect();
    TSqlQuery q(&conn);
    q.SetSQL("select count(*) from notes where notes match 'apple'");
    q.Open();
    EXPECT_EQ(q.AsString(0), "1");
}

TEST(SqlScriptTest, SplitsAtSemicolonsOutsideQuotesAndComments) {
    // The script is cut only at semicolons outside brackets, quotes and comments, and a trigger's
    // begin and end body stays whole. Empty statements are dropped, and a comment after a
    // semicolon stays with the statement that follows it.
    const auto parts = SplitSqlScript(
        "create table [a;b] (x);\n"
        "insert into [a;b] values ('it''s; fine'); -- a comment; with semicolon\n"
        "/* block; comment */ insert into \"a;b\" values (1);;\n"
        "create trigger tr after insert on [a;b] begin select 1; select 2; end;\n"
        "select 3");
    ASSERT_EQ(parts.size(), 5u);
    EXPECT_EQ(parts[0], "create table [a;b] (x)");
    EXPECT_EQ(parts[1], "insert into [a;b] values ('it''s; fine')");
    EXPECT_EQ(parts[2],
              "-- a comment; with semicolon\n/* block; comment */ insert into \"a;b\" values (1)");
    EXPECT_EQ(parts[3], "create trigger tr after insert on [a;b] begin select 1; select 2; end");
    EXPECT_EQ(parts[4], "select 3");
    // Text holding only blanks, semicolons and comments gives no statements.
    EXPECT_TRUE(SplitSqlScript("  ; -- only a comment\n").empty());
}

TEST(SqlScriptTest, FindsParameterNamesOutsideLiterals) {
    // Names are taken after ":" or "@" outside quotes, brackets and comments. Two names that
    // differ only in case count once, and the colon in "12:30" is not a marker.
    EXPECT_EQ(FindParamNames("select ':no', [:no], \":no\" from t where a=:p_a_0 and b=:P_A_0 "
                             "and c=@x -- :no\n and d='12:30'"),
              (std::vector<std::string>{"p_a_0", "x"}));
}

}  // namespace
}  // namespace quarnel
