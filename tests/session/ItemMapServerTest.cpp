// "Collections To Tables" through real conversions: which table each collection writes, how its
// fields find the table's columns, and what a run says when it cannot write a collection.
#include <gtest/gtest.h>

#include "ConvertRigHelper.h"
#include "session/ConvertSession.h"
#include "session/ConvertSessionObjectFactory.h"
#include "session/FieldsMap.h"
#include "session/ItemMapOptions.h"
#include "session/SetOptions.h"

namespace quarnel::test {
namespace {

using Lines = std::vector<std::string>;

// A many-to-many session whose collections all go to tables "To Be Created".
Lines ToNewTables(const std::vector<std::string>& collections, const std::string& loadType) {
    std::string selected, maps;
    for (const auto& c : collections) {
        selected += (selected.empty() ? "" : ",") + ("\"" + c + "\"");
        maps += (maps.empty() ? "" : "|") + ("-1;" + c + ";To Be Created");
    }
    return {"[Convert]",
            "ConvertType=MongoCollectionSetToTableSet",
            "SourceType=MongoCollectionSet",
            "DestType=TableSet",
            "SelectedItems=" + selected,
            "DestSchema=",
            "LoadType=" + loadType,
            "TableMaps=" + maps,
            "LoadRowsType=All",
            "ErrorsToAllow=50"};
}

// A table that is there already is filled by name, also when the names differ in case; a
// field the table has no column for fails that collection, naming it and the table.
TEST(ItemMapServerTest, ExistingTableOfANewItemIsFilledByName) {
    ConvertRig rig("byname");
    rig.Insert("people", {R"({v: "ten", name: "Ann"})"});
    rig.Insert("staff", {R"({name: "Bo", v: "x"})"});
    rig.Insert("odd", {R"({y: 1, name: "Cy"})"});
    rig.Exec("create table people (name TEXT, v TEXT)");
    rig.Exec("create table Staff (NAME TEXT, extra TEXT, V TEXT)");
    rig.Exec("create table odd (name TEXT)");
    rig.Exec("create table vacant (name TEXT)");

    const RunResult r = rig.Run(
        rig.WriteSession("n.ula", ToNewTables({"people", "staff", "odd", "vacant"}, "Append")));
    ASSERT_TRUE(r.executed);
    // The collection without documents converts nothing, and succeeds.
    EXPECT_EQ(r.failed, Lines{"Item on index: 2"});
    EXPECT_EQ(CountLines(r.log, "Succeeded 3 collections"), 1);
    EXPECT_EQ(rig.Rows("select name, v from people"), Lines{"Ann|ten"});
    EXPECT_EQ(rig.Rows("select NAME, extra, V from Staff"), Lines{"Bo|<null>|x"});
    EXPECT_EQ(
        CountLines(r.log, "The table odd has no column for the field y of the collection odd."), 1);
    EXPECT_EQ(rig.Count("odd"), 0);
}

// k.1 and k_1 both make the table k_1: the second may not write (with Replace, wipe) the rows
// of the first, and the run says which collection and table.
TEST(ItemMapServerTest, TwoNewItemsNeverShareATable) {
    ConvertRig rig("shared");
    rig.Insert("k.1", {R"({n: 1})", R"({n: 2})"});
    rig.Insert("k_1", {R"({n: 3})"});

    const RunResult r = rig.Run(rig.WriteSession("k.ula", ToNewTables({"k.1", "k_1"}, "Replace")));
    ASSERT_TRUE(r.executed);
    EXPECT_FALSE(r.allSucceeded);
    EXPECT_EQ(r.failed, Lines{"Item on index: 1"});
    EXPECT_EQ(rig.Rows("select n from k_1 order by n"), (Lines{"1", "2"}));
    EXPECT_EQ(CountLines(r.log,
                         "The collection k_1 would write the table k_1, which the "
                         "collection k.1 writes in this run."),
              1);
}

// Names the table creator rewrites find their tables again on the next run.
TEST(ItemMapServerTest, NewTablesOfRewrittenNamesAreFoundOnTheNextRun) {
    ConvertRig rig("rerun");
    const std::vector<std::string> names = {"sales.2020", "a b", "x-y", "o'k", "p(1)", "[q]"};
    for (std::size_t i = 0; i < names.size(); ++i)
        rig.Insert(names[i], {"{n: " + std::to_string(i) + "}"});
    const std::string path = rig.WriteSession("r.ula", ToNewTables(names, "Replace"));

    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        const RunResult r = rig.Run(path);
        ASSERT_TRUE(r.allSucceeded) << ::testing::PrintToString(r.log);
        EXPECT_EQ(r.totalConverted, 6);
        EXPECT_EQ(rig.Rows("select name from sqlite_master where type = 'table' order by name"),
                  (Lines{"a_b", "ok", "p1", "q", "sales_2020", "x_y"}));
        EXPECT_EQ(rig.Rows("select n from sales_2020"), Lines{"0"});
        EXPECT_EQ(rig.Rows("select n from q"), Lines{"5"});
    }
}

// A key "" gives the new table a column named ""; the next run finds that column again.
TEST(ItemMapServerTest, AnEmptyFieldNameFindsItsColumnOnTheNextRun) {
    ConvertRig rig("emptyname");
    rig.Insert("blank", {R"({n: 1, "": "a"})", R"({n: 2, "": "b"})"});
    const std::string path = rig.WriteSession("b.ula", ToNewTables({"blank"}, "Append"));

    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        const RunResult r = rig.Run(path);
        ASSERT_TRUE(r.allSucceeded) << ::testing::PrintToString(r.log);
        EXPECT_EQ(r.totalConverted, 2);
    }
    EXPECT_EQ(rig.Rows("select n, [] from blank order by rowid"),
              (Lines{"1|a", "2|b", "1|a", "2|b"}));
}

// Collection names holding the separators of the table map: a session the program saves runs
// again from its file.
TEST(ItemMapServerTest, CollectionNamesWithSeparatorsConvert) {
    ConvertRig rig("separators");
    rig.Insert("a;b", {R"({n: 1})"});
    rig.Insert("c|d", {R"({n: 2})"});
    auto session = rig.SessionFactory().NewSession(
        std::make_unique<TConvertTypeOptions>("MongoCollectionSetToTableSet"));
    auto& set = dynamic_cast<TNItemSourceSetOptions&>(session->SourceSetOptions());
    dynamic_cast<TMongoCollectionsChoiceOptions&>(set.ChoiceOptions())
        .SourceItemsOptions()
        .SelectedItems = {"a;b", "c|d"};
    auto& map = dynamic_cast<TNToNItemMapOptions&>(session->ItemMapOptions());
    map.Items = {{true, "a;b", kToBeCreated}, {true, "c|d", kToBeCreated}};
    dynamic_cast<TSchemaContainOptions&>(
        dynamic_cast<TNItemDestSetOptions&>(session->DestSetOptions()).ContainOptions())
        .BatchOptions()
        .LoadType = "Replace";
    const std::string path = rig.dir.file("sep.ula");
    session->SaveToFile(path);

    const RunResult r = rig.Run(path);
    ASSERT_TRUE(r.allSucceeded) << ::testing::PrintToString(r.log);
    EXPECT_EQ(rig.Rows("select n from a_b"), Lines{"1"});
    EXPECT_EQ(rig.Rows("select n from c_d"), Lines{"2"});
}

// Why a table could not be made reaches the run's own log, with the collection and the table.
TEST(ItemMapServerTest, ReasonATableCannotBeMadeIsInTheRunLog) {
    ConvertRig rig("reason");
    rig.Insert("sqlite_data", {R"({n: 1})"});
    rig.Insert("fine", {R"({n: 2})"});

    const RunResult r =
        rig.Run(rig.WriteSession("s.ula", ToNewTables({"sqlite_data", "fine"}, "Replace")));
    ASSERT_TRUE(r.executed);
    EXPECT_EQ(r.failed, Lines{"Item on index: 0"});
    EXPECT_EQ(CountLines(r.log,
                         "Can not create the table sqlite_data for the collection sqlite_data: "
                         "object name reserved for internal use: sqlite_data",
                         true),
              1)
        << ::testing::PrintToString(r.log);
    EXPECT_EQ(rig.Rows("select n from fine"), Lines{"2"});
}

}  // namespace
}  // namespace quarnel::test
