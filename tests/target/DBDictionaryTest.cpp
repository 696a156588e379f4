/*
 * Tests the SQLite data dictionary on a fresh database file in a temp folder, with schema changes
 * made through the factory's SQL executor. The tests check several things: how declared types are
 * reported, which tables and views are listed, the keys, indexes, defaults and auto-increment
 * flags in table info, the quoting of hostile names, statement texts, and that the executor
 * surfaces database errors and keeps the connection usable.
 */
#include "target/DBDictionary.h"

#include <gtest/gtest.h>

#include "support/TempDir.h"
#include "target/DBObjectFactory.h"

namespace quarnel {
namespace {

class DBDictionaryTest : public ::testing::Test {
  protected:
    // dir is declared before factory, so the file path is ready here, and the folder outlives the
    // factory.
    DBDictionaryTest() : factory("Sqlite") {
        TSqlConnection& conn = factory.GetConnection();
        conn.Database = dir.file("t.db");
        conn.SetSpecificOption("ForceCreateDatabase", "True");
        conn.Connect();
    }
    TDBDictionary& dict() { return factory.GetDictionary(); }
    void Run(const std::string& sql) { factory.GetSqlExecutor().ExecuteSql(sql); }

    test::TempDir dir;
    TDBObjectFactory factory;
};

TEST_F(DBDictionaryTest, FieldTypeTextsFollowTheDeclaredTypes) {
    Run("create table t (a VARCHAR(50), b NUMERIC(10,2), c TEXT, d CHAR(3), e varchar, "
        "f NVARCHAR ( 20 ), g integer)");
    // Types come back lowercased with blanks inside the parentheses removed; a bare "varchar" is
    // reported as "varchar()".
    EXPECT_EQ(dict().GetDBFieldTypes("", "t"),
              (std::vector<std::string>{"a=varchar(50)", "b=numeric(10,2)", "c=text", "d=char(3)",
                                        "e=varchar()", "f=nvarchar(20)", "g=integer"}));
}

TEST_F(DBDictionaryTest, TablesAndViewsWithoutSqliteSequence) {
    // The insert into an autoincrement table creates sqlite_sequence, which must not appear in the
    // table list.
    Run("create table b (id integer primary key autoincrement, x); create table a (y);"
        "insert into b (x) values (1); create view v as select * from a");
    // Tables are listed by name, not in creation order.
    EXPECT_EQ(dict().GetTables(""), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(dict().GetViews(""), std::vector<std::string>{"v"});
}

TEST_F(DBDictionaryTest, TableInfoReportsKeysIndexesAndAutoIncrement) {
    Run("create table o (id integer primary key autoincrement, name varchar(20) not null "
        "default 'n', code char(4)); create unique index ix_code on o (code);"
        "create index ix_two on o (name, code); insert into o (name) values ('x')");
    auto info = dict().GetTableInfo("", "o");
    EXPECT_EQ(info->FieldNames.Items(), (std::vector<std::string>{"id", "name", "code"}));
    EXPECT_EQ(info->FieldTypes.Values("name"), "varchar(20)");
    // NotNull uses "-1" for set and "0" for unset. Defaults keep their SQL text, quotes included.
    EXPECT_EQ(info->NotNull.Values("name"), "-1");
    EXPECT_EQ(info->NotNull.Values("code"), "0");
    EXPECT_EQ(info->DefaultValues.Values("name"), "'n'");
    // IndexKinds is keyed by index name; a column name that is not an index gives "No".
    EXPECT_EQ(info->IndexKinds.Values("code"), "No");
    EXPECT_EQ(info->IndexKinds.Values("ix_code"), "UNIQUE");
    EXPECT_EQ(info->IndexKinds.Values("ix_two"), "NON_UNIQUE");
    // Index columns are joined with commas and no blanks.
    EXPECT_EQ(info->Indexes.Values("ix_two"), "name,code");
    EXPECT_EQ(info->PrimaryKey.Values("id"), "1");
    EXPECT_EQ(info->AutoIncrement.Values("id"), "-1");
}

TEST_F(DBDictionaryTest, DatabaseThatNeverHadAutoIncrement) {
    // Without any autoincrement table, this database has no sqlite_sequence, so AutoIncrement
    // stays empty.
    Run("create table p (a integer, b text, c, primary key (b, a))");
    auto info = dict().GetTableInfo("", "p");
    // PrimaryKey holds each column's position in the key: b is listed first (1), a second (2).
    EXPECT_EQ(info->PrimaryKey.Values("b"), "1");
    EXPECT_EQ(info->PrimaryKey.Values("a"), "2");
    EXPECT_EQ(info->AutoIncrement.Count(), 0u);
    // Key columns in table order.
    EXPECT_EQ(dict().GetUniqueIndexFields("", "p"), (std::vector<std::string>{"a", "b"}));
}

TEST_F(DBDictionaryTest, HostileTableNamesStayNames) {
    // The names mix brackets, quotes, semicolons, blanks and non-ASCII bytes.
    const std::string names[] = {"we]ird",     "it's",         "a;b",
                                 "with blank", "\xc3\xa4pfel", "x]; drop table keep; --",
                                 "q\"uote",    "a[b"};
    Run("create table keep (k)");
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        // The qualified name is bracket-quoted, so the statement names this table and runs nothing
        // else.
        const std::string q = dict().GetQualifiedName("", name);
        Run("create table " + q + " (id integer primary key, " + dict().Helper().QuoteName("v]x") +
            " text)");
        EXPECT_EQ(dict().GetDBFieldTypes("", name),
                  (std::vector<std::string>{"id=integer", "v]x=text"}));
        EXPECT_EQ(dict().GetUniqueIndexFields("", name), std::vector<std::string>{"id"});
        EXPECT_EQ(dict().GetFieldNames("", name), (std::vector<std::string>{"id", "v]x"}));
        auto info = dict().GetTableInfo("", name);
        EXPECT_EQ(info->PrimaryKey.Values("id"), "1");
        // Each table is dropped, so afterwards only keep remains.
        Run(dict().GetDropTableSql("", name));
    }
    EXPECT_EQ(dict().GetTables(""), std::vector<std::string>{"keep"});
}

TEST_F(DBDictionaryTest, StatementTextsAndConnectionInfo) {
    // Blanks around the table name are trimmed before quoting; a schema such as "main" is quoted
    // as its own part.
    EXPECT_EQ(dict().GetSelectAllSql("", " t "), "select * from [t]");
    EXPECT_EQ(dict().GetCountSql("main", "t"), "select count(1) from [main].[t]");
    EXPECT_EQ(dict().GetDropTableSql("", "t"), "drop table [t]");
    EXPECT_FALSE(dict().SupportsSchemas());
    // For SQLite the connection info is the database file's path.
    EXPECT_EQ(dict().GetConnectionInfo(), dir.file("t.db"));
    // A missing table gives an empty list instead of an error.
    EXPECT_TRUE(dict().GetFieldNames("", "missing").empty());
    EXPECT_TRUE(dict().GetSchemas().empty());
}

TEST_F(DBDictionaryTest, ExecutorRaisesTheDatabaseMessageAndReconnectsAfterSuccess) {
    try {
        // The first statement of the script takes effect before the second fails, as the "ok"
        // table shows below.
        Run("create table ok (a); create tabel bad (b)");
        FAIL();
    } catch (const std::exception& e) {
        EXPECT_NE(std::string(e.what()).find("syntax error"), std::string::npos);
    }
    EXPECT_EQ(dict().GetTables(""), std::vector<std::string>{"ok"});
    // After the error the executor still runs statements, and the connection stays open.
    EXPECT_TRUE(factory.GetSqlExecutor().ExecuteSql("create table n (x)"));
    EXPECT_TRUE(factory.GetConnection().Connected());
}

}  // namespace
}  // namespace quarnel
