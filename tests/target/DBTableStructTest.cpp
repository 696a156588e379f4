/*
 * Reads the column layout of a live SQLite table into a table struct. The factory's connection
 * creates a file and a table whose name holds a space. FillStruct then reads back the names,
 * declared type texts and field kinds through that connection, and a table that does not exist
 * makes it throw.
 */
#include <gtest/gtest.h>

#include "rows/TableStruct.h"
#include "support/TempDir.h"
#include "target/DBDictionary.h"
#include "target/DBObjectFactory.h"

namespace quarnel {
namespace {

TEST(DBTableStructTest, FillStructReadsNamesKindsAndTypeTexts) {
    test::TempDir dir;
    TDBObjectFactory factory("Sqlite");
    TSqlConnection& conn = factory.GetConnection();
    conn.Database = dir.file("t.db");
    conn.SetSpecificOption("ForceCreateDatabase", "True");
    conn.Connect();
    factory.GetSqlExecutor().ExecuteSql(
        "create table [my t] (id integer primary key, name varchar(20), price numeric(10,2), "
        "born datetime, note text)");

    TDBTableStruct table(&factory);
    table.SetDBType("Sqlite");
    table.Table = "my t";
    table.FillStruct();
    // Columns come back in declaration order, and with no filter AllFieldNames holds the same
    // list.
    EXPECT_EQ(table.FieldNames.Items(),
              (std::vector<std::string>{"id", "name", "price", "born", "note"}));
    EXPECT_EQ(table.AllFieldNames.Items(), table.FieldNames.Items());
    // The declared type texts keep their sizes and original spelling.
    EXPECT_EQ(table.FieldDBTypes.Values("price"), "numeric(10,2)");
    EXPECT_EQ(table.FieldDBTypes.Values("name"), "varchar(20)");
    EXPECT_EQ(table.FieldType("id"), TFieldType::ftInteger);
    // numeric(10,2) reads as a float kind and text as a memo kind.
    EXPECT_EQ(table.FieldType("price"), TFieldType::ftFloat);
    EXPECT_EQ(table.FieldType("born"), TFieldType::ftDateTime);
    EXPECT_EQ(table.FieldType("note"), TFieldType::ftMemo);

    table.Table = "missing";
    EXPECT_THROW(table.FillStruct(), std::exception);
}

}  // namespace
}  // namespace quarnel
