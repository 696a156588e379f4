// Arrays as child tables through whole conversions: the rows of each array's elements beside
// their parent rows, in new and existing tables, a row that a child column cannot take rejected
// whole, and a child table that refuses a row ending the item with nothing half-stored.
#include <gtest/gtest.h>

#include "ConvertRigHelper.h"

namespace quarnel::test {
namespace {

using Lines = std::vector<std::string>;

void SeedPeople(ConvertRig& rig) {
    rig.Insert(
        "people",
        {R"({_id: 1, name: "a", lines: [{sku: "x", qty: 2}, {sku: "y", qty: 1, extra: "e"}], tags: ["p", "q"]})",
         R"({_id: 2, name: "b", lines: [], tags: "none"})",
         R"({_id: 3, name: "c", lines: [null, 5]})",
         R"({_id: 4, name: "d", lines: [{sku: "z", qty: 3}]})", R"({_id: 5, name: "e"})"});
}

Lines NewTablesSession(const Lines& extra) {
    Lines lines = {"[Convert]",
                   "ConvertType=MongoCollectionSetToTableSet",
                   "SourceType=MongoCollectionSet",
                   "DestType=TableSet",
                   "SelectedItems=people",
                   "DestSchema=",
                   "LoadType=Replace",
                   "TableMaps=-1;people;To Be Created",
                   "LoadRowsType=All",
                   "ErrorsToAllow=50",
                   "ArrayTables=1"};
    lines.insert(lines.end(), extra.begin(), extra.end());
    return lines;
}

const Lines kLineRows = {"1|0|<null>|x|2|<null>", "1|1|<null>|y|1|e",
                         "3|0|<null>|<null>|<null>|<null>", "3|1|5|<null>|<null>|<null>",
                         "4|0|<null>|z|3|<null>"};

// Each element is a row of "<table>_<field>" with its parent's _id and its position; the
// parent keeps its columns and gains _id. A second Replace run replaces the child rows too.
// Collection To Table makes the child tables of the table it writes as well.
TEST(ChildTablesServerTest, ElementsBecomeRowsBesideTheirParents) {
    ConvertRig rig("children");
    SeedPeople(rig);
    const std::string session = rig.WriteSession("n.ula", NewTablesSession({}));
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        const RunResult r = rig.Run(session);
        ASSERT_TRUE(r.allSucceeded) << ::testing::PrintToString(r.log);
        EXPECT_EQ(rig.Rows("select _id, name from people order by _id"),
                  (Lines{"1|a", "2|b", "3|c", "4|d", "5|e"}));
        EXPECT_EQ(rig.Rows("select name, type from pragma_table_info('people_lines')"),
                  (Lines{"_parent_id|TEXT", "_position|INTEGER", "value|INTEGER", "sku|TEXT",
                         "qty|INTEGER", "extra|TEXT"}));
        EXPECT_EQ(rig.Rows("select * from people_lines order by _parent_id, _position"), kLineRows);
        EXPECT_EQ(rig.Rows("select * from people_tags order by _parent_id, _position"),
                  (Lines{"1|0|p", "1|1|q"}));
        EXPECT_EQ(CountLines(r.log,
                             "Arrays of people go to the child tables: people_lines (lines), "
                             "people_tags (tags)"),
                  1)
            << ::testing::PrintToString(r.log);
    }

    ConvertRig one("child1to1");
    SeedPeople(one);
    one.Exec("create table folk (_id TEXT, name TEXT, lines TEXT, tags TEXT)");
    const RunResult r = one.Run(one.WriteSession(
        "o.uld", {"[Convert]", "ConvertType=MongoCollectionToTable", "SourceType=MongoCollection",
                  "DestType=Table", "SourceCollection=people", "ArrayTables=1", "DocumentOrder=1",
                  "Columns=", "SelectedColumnNames=", "MapColumns=1", "DestTable=folk",
                  "LoadType=1", "LoadRowsType=All", "ErrorsToAllow=50"}));
    ASSERT_TRUE(r.allSucceeded) << ::testing::PrintToString(r.log);
    EXPECT_EQ(one.Rows("select _id, name from folk order by _id"),
              (Lines{"1|a", "2|b", "3|c", "4|d", "5|e"}));
    EXPECT_EQ(one.Rows("select * from folk_lines order by _parent_id, _position"), kLineRows);
    EXPECT_EQ(one.Rows("select count(*) from folk_tags"), Lines{"2"});
}

// A value that its child column cannot take rejects the whole document: neither its parent row
// nor any of its child rows is written, and the run says so.
TEST(ChildTablesServerTest, AValueAChildColumnCannotTakeRejectsItsDocument) {
    ConvertRig rig("childreject");
    rig.Insert("people",
               {R"({_id: 1, lines: [{qty: 1}]})", R"({_id: 2, lines: [{qty: 2}, {qty: "many"}]})",
                R"({_id: 3, lines: [{qty: 3}]})"});
    const RunResult r = rig.Run(rig.WriteSession("r.ula", NewTablesSession({"SampleSize=1"})));
    EXPECT_FALSE(r.allSucceeded);
    EXPECT_EQ(rig.Rows("select _id from people order by _id"), (Lines{"1", "3"}));
    EXPECT_EQ(rig.Rows("select _parent_id, qty from people_lines order by 1"),
              (Lines{"1|1", "3|3"}));
    EXPECT_EQ(CountLines(r.log,
                         "Set Value Error, at  Row 2\nThe value many of people.lines[1] is no "
                         "number; the column qty of the table people_lines takes numbers."),
              1)
        << ::testing::PrintToString(r.log);
}

// A child table that refuses a row (here a constraint of its own) ends the item like a failure
// of the database file: the parent rows since the last commit are not stored either.
TEST(ChildTablesServerTest, AChildTableThatRefusesARowEndsTheItem) {
    ConvertRig rig("childfail");
    rig.Insert("people", {R"({_id: 1, lines: [{sku: "x"}]})", R"({_id: 2, lines: [{sku: "x"}]})"});
    rig.Exec("create table people (_id TEXT, lines TEXT)");
    rig.Exec("create table people_lines (_parent_id TEXT, _position INTEGER, sku TEXT UNIQUE)");
    const RunResult r = rig.Run(rig.WriteSession("f.ula", NewTablesSession({})));
    EXPECT_FALSE(r.allSucceeded);
    EXPECT_EQ(rig.Rows("select count(*) from people"), Lines{"0"});
    EXPECT_EQ(rig.Rows("select count(*) from people_lines"), Lines{"0"});
    EXPECT_EQ(CountLines(r.log, "Convert Failed"), 1) << ::testing::PrintToString(r.log);
    EXPECT_EQ(CountLines(r.log, "Total Convert Records: 0"), 1) << ::testing::PrintToString(r.log);
}

}  // namespace
}  // namespace quarnel::test
