// Values through whole conversions against the test server. Stored values are read back with
// SQLite's own text of them.
#include <gtest/gtest.h>

#include "ConvertRigHelper.h"

namespace quarnel::test {
namespace {

using Lines = std::vector<std::string>;

// The "Convert" section of a one-table session over a collection; `extra` goes first.
Lines CollectionToTable(const std::string& collection, const std::string& table,
                        const std::string& destFields, const Lines& extra = {}) {
    Lines lines = {"[Convert]"};
    lines.insert(lines.end(), extra.begin(), extra.end());
    lines.insert(lines.end(), {"ConvertType=MongoCollectionToTable", "SourceType=MongoCollection",
                               "DestType=Table", "SourceCollection=" + collection,
                               "IncludeMongoID=0", "DestTable=" + table, "LoadType=1",
                               "DestFields=" + destFields, "LoadRowsType=All", "ErrorsToAllow=50"});
    return lines;
}

TEST(ConvertValuesServerTest, TablesMadeOnTheFlyKeepWholeNumbersAndRewriteDates) {
    ConvertRig rig("made");
    rig.Insert("events",
               {R"({name: "a", at: ISODate("2020-05-06T13:45:07Z"), big: 9007199254740993})",
                R"({name: "b", at: ISODate("2020-05-06T13:45:08.123Z"), big: 5})"});
    // One collection: the single-item run detects the date format as every other run does.
    const RunResult run = rig.Run(rig.WriteSession(
        "all.ula",
        {"[Convert]", "ConvertType=MongoCollectionSetToTableSet", "SourceType=MongoCollectionSet",
         "DestType=TableSet", "SelectedItems=events", "DestSchema=", "LoadType=Replace",
         "TableMaps=-1;events;To Be Created", "LoadRowsType=All", "ErrorsToAllow=50"}));
    ASSERT_TRUE(run.allSucceeded) << ::testing::PrintToString(run.log);
    EXPECT_EQ(rig.Rows("select name, type from pragma_table_info('events') order by name"),
              (Lines{"at|timestamp", "big|INTEGER", "name|varchar(255)"}));
    EXPECT_EQ(rig.Rows("select name, at, typeof(big), big from events order by name"),
              (Lines{"a|2020-05-06 13:45:07.000|integer|9007199254740993",
                     "b|2020-05-06 13:45:08.123|integer|5"}));

    // The same dates into a date-time column of a one-table run: the same text.
    rig.Exec("create table dated (at DATETIME)");
    ASSERT_TRUE(
        rig.Run(rig.WriteSession("d.uld", CollectionToTable("events", "dated", "at;DATETIME;;",
                                                            {"Columns=1", "SelectedColumnNames=at",
                                                             "MapColumns=1"})))
            .allSucceeded);
    EXPECT_EQ(rig.Rows("select at from dated order by at"),
              (Lines{"2020-05-06 13:45:07.000", "2020-05-06 13:45:08.123"}));
}

}  // namespace
}  // namespace quarnel::test
