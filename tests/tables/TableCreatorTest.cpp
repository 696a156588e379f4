/*
 * Tests the SQLite table creator at three levels. First, name normalising and name checks. Second,
 * the exact CREATE TABLE and CREATE INDEX texts built from a TTableInfo, where each change to the
 * info needs a new Prepare. Third, against a real database file, the automatic create path and the
 * window path's propose, check, preview and execute steps. Column-name clashes get "_2" suffixes
 * on the automatic path and "_001" on the window path. Names from the data are always
 * bracket-quoted, so they cannot add statements.
 */
#include "tables/TableCreator.h"

#include <gtest/gtest.h>

#include "support/TempDir.h"
#include "target/DBObjectFactory.h"
#include "util/AppConfig.h"

namespace quarnel {
namespace {

TEST(TableNamingTest, NormalisedNames) {
    TSqliteTableCreator c;
    // Outer blanks are trimmed, inner blanks become '_', and the parentheses are dropped.
    EXPECT_EQ(c.NormalizeTableName(" My Table (2020) "), "My_Table_2020");
    // A dotted name with non-ASCII characters is expected to come out as plain ASCII with '_'
    // separators.
    EXPECT_EQ(c.NormalizeTableName("a.b\xEF\xBC\x88"
                                   "x\xEF\xBC\x89"),
              "a_b_x_");
    EXPECT_EQ(c.NormalizeColumnName("price$"), "price");
    EXPECT_EQ(c.NormalizeColumnName("x-y"), "x_y");
    EXPECT_EQ(c.NormalizeColumnName("a<br>b"), "a_b");
    // Dotted column names keep only their last segment.
    EXPECT_EQ(c.NormalizeColumnName("address.city"), "city");
    EXPECT_EQ(c.NormalizeColumnName("a.b.c"), "c");
    EXPECT_EQ(c.NormalizeColumnName("[we]ird]"), "weird");
    // ReduceDottedPath keeps "items.item" whole but cuts "sub-items.items.x" down to its last
    // segment.
    EXPECT_EQ(ReduceDottedPath("items.item"), "items.item");
    EXPECT_EQ(ReduceDottedPath("sub-items.items.x"), "x");
    // A 300-character name is cut to the 255-character limit.
    EXPECT_EQ(c.NormalizeTableName(std::string(300, 'x')).size(), 255u);
}

TEST(TableNamingTest, NameChecks) {
    TSqliteTableCreator c;
    // An empty text means the name passes; otherwise the message lists the offending characters.
    EXPECT_EQ(c.CheckTableName("ok_name"), "");
    EXPECT_EQ(c.CheckTableName("ab(c"), "Table Name can not contain char \" (  \".");
    EXPECT_EQ(c.CheckTableName("a b"), "Table Name can not contain char \"    \".");
    EXPECT_EQ(c.CheckColumnName("a.b:c"), "Field Name can not contain char \" . :  \".");
    // 256 characters exceeds the 255 limit.
    EXPECT_EQ(c.CheckIndexName(std::string(256, 'i')), "Index Name length can not > 255.");
}

TEST(TableCreatorSqlTest, StatementsByteForByte) {
    TSqliteTableCreator c;
    TTableInfo info;
    info.TableName = "orders";
    info.FieldNames.Add("id");
    info.FieldNames.Add("name");
    info.FieldTypes.SetValue("id", "integer");
    info.PrimaryKey.SetValue("id", "true");
    info.AutoIncrement.SetValue("id", "-1");
    // A NotNull mark alone does not add "not null" to the name column in the statements below.
    info.NotNull.SetValue("name", "true");  // has no effect
    c.SetTableInfo(&info);
    c.Prepare();
    // Lines end in CRLF. The key column gets "not null". AutoIncrement "-1" puts PRIMARY KEY
    // AUTOINCREMENT inline, and a column without a type gets NVARCHAR(255).
    EXPECT_EQ(c.CreateStatement(),
              "create table [orders] (\r\n[id] integer not null  PRIMARY KEY AUTOINCREMENT,\r\n"
              "[name] NVARCHAR(255)\r\n)");

    info.AutoIncrement.SetValue("id", "false");
    // Prepare runs again after each change; otherwise CreateStatement would still reflect the
    // earlier info.
    c.Prepare();
    // Without auto increment, the key moves into a named table constraint, pk_ plus the table
    // name.
    EXPECT_EQ(c.CreateStatement(),
              "create table [orders] (\r\n[id] integer not null ,\r\n[name] NVARCHAR(255),\r\n"
              "CONSTRAINT pk_orders PRIMARY KEY([id])\r\n)");

    info.PrimaryKey.SetValue("id", "0");
    info.DefaultValues.SetValue("name", "it's");
    // PrimaryKey "0" drops the key and "not null". In the default, the quote in "it's" is doubled.
    c.Prepare();
    EXPECT_EQ(
        c.CreateStatement(),
        "create table [orders] (\r\n[id] integer,\r\n[name] NVARCHAR(255) DEFAULT 'it''s' \r\n)");
}

TEST(TableCreatorSqlTest, IndexesAndNotNullMarks) {
    TSqliteTableCreator c;
    TTableInfo info;
    info.TableName = "t";
    for (const char* n : {"id", "a", "b", "c"}) info.FieldNames.Add(n);
    info.PrimaryKey.SetValue("id", "1");
    info.Indexes.SetValue("ix_id", "id");
    info.IndexKinds.SetValue("ix_id", "UNIQUE");
    info.Indexes.SetValue("ux a", "a");
    info.IndexKinds.SetValue("ux a", "UNIQUE");
    info.Indexes.SetValue("ix_bc_t", "b, c");
    info.IndexKinds.SetValue("ix_bc_t", "UNIQUE");
    c.SetTableInfo(&info);
    c.Prepare();
    // Prepare marks the column of a one-column unique index not null. b, covered by a two-column
    // unique index, stays "false".
    EXPECT_EQ(info.NotNull.Values("a"), "true");
    EXPECT_EQ(info.NotNull.Values("b"), "false");
    // No statement comes for ix_id, whose column is the primary key. "ux a" loses its blank and
    // gains the "_t" table suffix. "ix_bc_t" already ends with it and is not suffixed twice. "b,
    // c" becomes "[b],[c]".
    EXPECT_EQ(c.IndexStatements(),
              (std::vector<std::string>{"create unique index uxa_t on [t] ([a])",
                                        "create unique index ix_bc_t on [t] ([b],[c])"}));
}

TEST(TableCreatorSqlTest, DefaultFieldTypeAppliesToColumnsWithoutTypeOnly) {
    TAppConfig config;
    config.DefaultFieldType = "TEXT";
    SetAppConfig(config);
    // The config is read when the creator is built: resetting it afterwards does not change
    // DefaultColumnType, and TypeModes keeps its own list.
    TSqliteTableCreator c;
    SetAppConfig(TAppConfig{});
    EXPECT_EQ(c.DefaultColumnType(), "TEXT");
    EXPECT_EQ(c.TypeModes(), (std::vector<std::string>{"nvarchar(255)", "clob"}));
}

class TableCreatorDbTest : public ::testing::Test {
  protected:
    // dir is declared before factory, so it exists when the body uses it, and it is removed only
    // after the factory is destroyed.
    TableCreatorDbTest() : factory("Sqlite") {
        factory.GetConnection().Database = dir.file("t.db");
        factory.GetConnection().SetSpecificOption("ForceCreateDatabase", "True");
        factory.GetConnection().Connect();
    }
    test::TempDir dir;
    TDBObjectFactory factory;
};

TEST_F(TableCreatorDbTest, AutomaticPathCreatesTheNormalisedTable) {
    TCreateDestTableCommand command(factory);
    // The table name is normalised. Both "a.b" and "c.b" reduce to "b", so the second becomes
    // "b_2", and the untyped "d" gets nvarchar(255).
    const std::string name = command.CreateFromColumns(
        "", "My Coll.2024", {{"a.b", "integer"}, {"c.b", "text"}, {"d", ""}});
    EXPECT_EQ(name, "My_Coll_2024");
    EXPECT_EQ(factory.GetDictionary().GetDBFieldTypes("", name),
              (std::vector<std::string>{"b=text", "b_2=nvarchar(255)", "d=nvarchar(255)"}));
    // The names a session predicts for such a table are the ones it got.
    EXPECT_EQ(command.Creator().NormalizeColumnNames({"a.b", "c.b", "d"}),
              (std::vector<std::string>{"b", "b_2", "d"}));
}

TEST_F(TableCreatorDbTest, ColumnsDifferingOnlyInCaseGetTheirOwnNames) {
    TCreateDestTableCommand command(factory);
    const std::string name = command.CreateFromColumns(
        "", "people", {{"name", "text"}, {"Name", "text"}, {"NAME_2", ""}});
    EXPECT_EQ(factory.GetDictionary().GetFieldNames("", name),
              (std::vector<std::string>{"name", "Name_2", "NAME_2_2"}));
}

TEST_F(TableCreatorDbTest, HostileNamesOnlyEverNameThings) {
    TCreateDestTableCommand command(factory);
    // The table keep exists only to prove below that nothing dropped it.
    factory.GetSqlExecutor().ExecuteSql("create table keep (k)");
    const std::string name =
        command.CreateFromColumns("", "x]; drop table keep; --",
                                  {{"v]); drop table keep; --", "integer"}, {"\xc3\xa4", "text"}});
    auto tables = factory.GetDictionary().GetTables("");
    EXPECT_NE(std::find(tables.begin(), tables.end(), "keep"), tables.end());
    EXPECT_NE(std::find(tables.begin(), tables.end(), name), tables.end());
    // Both columns exist, even the one whose name is only non-ASCII bytes.
    EXPECT_EQ(factory.GetDictionary().GetFieldNames("", name).size(), 2u);
}

TEST_F(TableCreatorDbTest, WindowPathChecksProposesAndCreates) {
    TDestTableCreator creator(factory);
    // Entries are "name=kind", with the source name as the last argument.
    creator.SetSource({"a.b=ftInteger", "c.b=ftString", "when=ftDateTime"}, "orders (old)");
    EXPECT_EQ(creator.ProposedTableName(), "orders_old");
    auto rows = creator.ProposedRows();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].Name, "b");
    EXPECT_EQ(rows[0].Type, "integer");
    // On this path a clashing reduced name gets "_001", and ftString maps to varchar(255).
    EXPECT_EQ(rows[1].Name, "b_001");
    EXPECT_EQ(rows[1].Type, "varchar(255)");

    // A type mode overrides the mapped type, and "Auto Detect" restores the type mapped from the
    // kind.
    creator.ApplyTypeMode("clob", rows);
    EXPECT_EQ(rows[2].Type, "clob");
    creator.ApplyTypeMode("Auto Detect", rows);
    EXPECT_EQ(rows[2].Type, "datetime");

    EXPECT_EQ(creator.Check(" ", rows, {}), "Please input Table Name");
    std::vector<TCreateTableRow> none;
    EXPECT_EQ(creator.Check("t", none, {}), "No Field, Please add");
    auto bad = rows;
    bad[1].Name = "b";
    // Row numbers in Check messages start at 1.
    EXPECT_EQ(creator.Check("t", bad, {}), "Duplicate column name \"b\" at row 1 and row 2");
    bad = rows;
    bad[2].Type = "";
    EXPECT_EQ(creator.Check("t", bad, {}), "Please select Data Type, Row: 3");
    bad = rows;
    bad[0].Type = "text";
    bad[0].PrimaryKey = true;
    EXPECT_EQ(creator.Check("t", bad, {}), "can not set primary key to data type text");
    // Check clears the refused primary key on the row it was given.
    EXPECT_FALSE(bad[0].PrimaryKey);
    bad = rows;
    bad[0].Name = "a:b";
    EXPECT_EQ(creator.Check("t", bad, {}), "Field Name can not contain char \" :  \". Row: 1");
    // Index entries are name, columns and a flag; the index rows are checked like the columns.
    EXPECT_EQ(creator.Check("t", rows, {{"ix", "b", false}, {"ix", "b_001", false}}),
              "Duplicate index name \"ix\" at row 1 and row 2");
    EXPECT_EQ(creator.Check("t", rows, {{"ix", " ", false}}), "Please input Columns, Row: 1");

    rows[0].PrimaryKey = true;
    rows[0].NotNull = true;
    EXPECT_EQ(creator.Check("orders_old", rows, {}), "");
    // The index name gets the "_orders_old" table suffix. Previewing creates nothing, as the empty
    // table list below shows.
    const std::string preview = creator.ViewSql("orders_old", rows, {{"ix_when", "when", false}});
    EXPECT_NE(preview.find("create index ix_when_orders_old on [orders_old] ([when])"),
              std::string::npos);
    EXPECT_TRUE(factory.GetDictionary().GetTables("").empty());

    EXPECT_TRUE(creator.Execute("orders_old", rows, {{"ix_when", "when", false}}));
    EXPECT_EQ(creator.GetTableName(), "orders_old");
    // With the key set by the window path, the statement uses the named table constraint.
    EXPECT_NE(creator.SqlText().find("CONSTRAINT pk_orders_old PRIMARY KEY([b])"),
              std::string::npos);
    EXPECT_EQ(factory.GetDictionary().GetUniqueIndexFields("", "orders_old"),
              std::vector<std::string>{"b"});
    // The table already exists, so a second create throws instead of returning false.
    EXPECT_THROW(creator.Execute("orders_old", rows, {}), std::exception);  // exists already
}

TEST_F(TableCreatorDbTest, PlainColumnsGetDefaultTypesAndNames) {
    TDestTableCreator creator(factory);
    // An empty name becomes "Field_1", its zero-based position. The repeated "a" becomes "a_2",
    // and every row gets NVARCHAR(255).
    creator.SetPlainColumns({"a", "", "a"});
    const auto rows = creator.ProposedRows();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[1].Name, "Field_1");
    EXPECT_EQ(rows[2].Name, "a_2");
    EXPECT_EQ(rows[2].Type, "NVARCHAR(255)");
}

}  // namespace
}  // namespace quarnel
