// Values through whole conversions against the test server: numbers bound as the numbers they
// are, whole numbers beyond 32 bits, one rendering of dates per column type, and documents
// that cannot be decoded rejected one by one. Stored values are read back with SQLite's own
// text of them; documents the program's encoder would not write are stored through pymongo.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "ConvertRigHelper.h"
#include "support/TestServer.h"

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

// Runs a Python statement with `db`, the rig's database through pymongo, and `bson` imported.
void Pymongo(const ConvertRig& rig, const std::string& statement) {
    const auto& s = GetTestServers().plain;
    const std::string script =
        "import bson, pymongo\n"
        "from bson.datetime_ms import DatetimeMS\n"
        "db = pymongo.MongoClient('" +
        s.host + "', " + std::to_string(s.port) + ", directConnection=True)['" + rig.mongoDb +
        "']\n" + statement + "\n";
    const std::string file = rig.dir.file("seed.py");
    WriteFileBytes(file, script);
    ASSERT_EQ(std::system((GetTestServers().Python() + " " + file).c_str()), 0) << script;
}

TEST(ConvertValuesServerTest, NumbersOfTheSourceAreStoredAsThoseNumbers) {
    ConvertRig rig("numbers");
    // Each value twice: into a REAL and into an INTEGER column.
    rig.Insert("nums",
               {"{k: 1, r: 1e15, i: 1e15}", "{k: 2, r: 3e20, i: 3e20}", "{k: 3, r: 123, i: 123}",
                "{k: 4, r: 1.5, i: 1.5}", "{k: 5, r: 9007199254740993, i: 9007199254740993}",
                "{k: 6, r: -0.0, i: -0.0}", "{k: 7, r: 5e-324, i: 5e-324}",
                "{k: 8, r: -2.5e-7, i: -2.5e-7}",
                // A text keeps the written forms: this one is hexadecimal.
                "{k: 9, r: \"1A\", i: \"1A\"}"});
    rig.Exec("create table nums (k INTEGER, r REAL, i INTEGER)");
    const RunResult run = rig.Run(rig.WriteSession(
        "n.uld",
        CollectionToTable("nums", "nums", "k;INTEGER;;|r;REAL;;|i;INTEGER;;",
                          {"Columns=1|2|3", "SelectedColumnNames=k|r|i", "MapColumns=1"})));
    ASSERT_TRUE(run.allSucceeded) << ::testing::PrintToString(run.log);
    EXPECT_EQ(rig.Rows("select k, typeof(r), r, typeof(i), i from nums order by k"),
              (Lines{"1|real|1.0e+15|integer|1000000000000000", "2|real|3.0e+20|real|3.0e+20",
                     "3|real|123.0|integer|123", "4|real|1.5|real|1.5",
                     "5|real|9.00719925474099e+15|integer|9007199254740993", "6|real|0.0|integer|0",
                     "7|real|4.94065645841247e-324|real|4.94065645841247e-324",
                     "8|real|-2.5e-07|real|-2.5e-07", "9|real|26.0|integer|26"}));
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

// 250 documents k = 1..250 whose numbers 1, 5 and 200 cannot be decoded: the first one (which
// would give the columns), one among the sampled first ten and one in a later batch. (The
// test servers repair invalid UTF-8 or refuse a UUID of the wrong length: those cases are left
// to the scripted server.)
void SeedUndecodable(ConvertRig& rig) {
    Pymongo(rig,
            "docs = [{'k': k, 'name': 'n%d' % k} for k in range(1, 251)]\n"
            "docs[0]['when'] = DatetimeMS(2**62)\n"
            "docs[4]['sub'] = {'at': DatetimeMS(2**62)}\n"
            "docs[199]['a'] = [1, DatetimeMS(-2**63)]\n"
            "db.mixed.insert_many(docs, ordered=True)");
}

TEST(ConvertValuesServerTest, DocumentsThatCannotBeDecodedAreRejectedOneByOne) {
    ConvertRig rig("undecodable");
    SeedUndecodable(rig);
    rig.Exec("create table mixed (k INTEGER, name TEXT)");
    const std::string fields = "k;INTEGER;;|name;TEXT;;";
    struct Case {
        const char* what;
        Lines session;
        std::string badFile;  // in the documents folder's Quarnel folder
    };
    const Case cases[] = {
        {"whole collection",
         CollectionToTable("mixed", "mixed", fields,
                           {"Columns=1|2", "SelectedColumnNames=k|name", "MapColumns=1"}),
         "mixed_bad.csv"},
        {"query, first batch read ahead",
         {"[Convert]", "ConvertType=MongoQueryToTable", "SourceType=MongoQuery", "DestType=Table",
          "Columns=1|2", "SelectedColumnNames=k|name", "MapColumns=1", "Query=db.mixed.find({})",
          "DestTable=mixed", "LoadType=1", "DestFields=" + fields, "LoadRowsType=All",
          "ErrorsToAllow=50"},
         "db.mixed_bad.csv"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const RunResult run = rig.Run(rig.WriteSession("u.uld", c.session));
        ASSERT_TRUE(run.executed);
        EXPECT_FALSE(run.allSucceeded);
        EXPECT_EQ(run.totalConverted, 247);
        EXPECT_EQ(CountLines(run.log, "247 records    Elapsed: ", true), 1)
            << ::testing::PrintToString(run.log);
        // Every other document is there, once, with its own values.
        EXPECT_EQ(rig.Rows("select count(*), count(distinct k), sum(k), sum(name = 'n' || k) "
                           "from mixed"),
                  Lines{"247|247|31169|247"});
        EXPECT_EQ(rig.Rows("select k from mixed where k in (1, 5, 200)"), Lines{});
        // One line per rejected document: where it was and why, no cells of another row.
        const std::string text = ReadFileBytes(rig.documents + "/Quarnel/" + c.badFile);
        EXPECT_EQ(text,
                  "\xEF\xBB\xBF"
                  "\"Row 1: BSON date-time out of range (4611686018427387904) at offset "
                  "00000029\",\"\"\r\n"
                  "\"Row 5: BSON date-time out of range (4611686018427387904) at offset "
                  "00000004\",\"\"\r\n"
                  "\"Row 200: BSON date-time out of range (-9223372036854775808) at offset "
                  "00000039\",\"\"\r\n");
    }
}

// Rows with a value the reader cannot render (a document inside an array of mixed kinds): one
// among the sampled first ten, one later, and one whose row is refused for another cell
// before that value is reached. Each is one rejected row, in the rejected-row file with its
// position and the reason; every other row is converted.
TEST(ConvertValuesServerTest, RowsWithAValueThatCannotBeRenderedAreReported) {
    ConvertRig rig("unrenderable");
    rig.InsertMany("mixed", 14, [](int k) {
        const std::string key = "k: " + (k == 12 ? std::string("\"abc\"") : std::to_string(k));
        if (k == 3 || k == 12) return "{" + key + ", a: [1, {b: " + std::to_string(k) + "}]}";
        if (k == 11) return "{" + key + ", a: [{b: 11}, \"x\"]}";
        return "{" + key + ", a: [" + std::to_string(k) + "]}";
    });
    rig.Exec("create table mixed (k INTEGER, a TEXT)");
    const RunResult run = rig.Run(rig.WriteSession(
        "m.uld", CollectionToTable("mixed", "mixed", "k;INTEGER;;|a;TEXT;;",
                                   {"Columns=1|2", "SelectedColumnNames=k|a", "MapColumns=1"})));
    ASSERT_TRUE(run.executed) << ::testing::PrintToString(run.log);
    EXPECT_EQ(run.totalConverted, 11);
    EXPECT_EQ(
        CountLines(run.log, "11 records    Elapsed: 00:00:00.  3 rows can not convert.", true), 1)
        << ::testing::PrintToString(run.log);
    EXPECT_EQ(rig.Rows("select group_concat(k) from (select k from mixed order by k)"),
              Lines{"1,2,4,5,6,7,8,9,10,13,14"});
    const std::string reason = "Could not convert variant of type (000D) into type (String)";
    EXPECT_EQ(ReadFileBytes(rig.documents + "/Quarnel/mixed_bad.csv"),
              "\xEF\xBB\xBF\"Row 3: " + reason + "\",\"\"\r\n\"Row 11: " + reason +
                  "\",\"\"\r\n\"Row 12: " + reason + "\",\"\"\r\n");
}

// SQLite takes a column name in any ASCII case; a chosen field spelt otherwise than the
// table's column keeps that column's kind, date format and null text.
TEST(ConvertValuesServerTest, ChosenFieldsInAnotherCaseKeepTheirColumnKind) {
    ConvertRig rig("fieldcase");
    rig.Insert("cased", {R"({k: "1A", at: ISODate("2020-05-06T13:45:07.123Z"), on: "true"})",
                         R"({k: "-", at: ISODate("2021-01-02T03:04:05Z"), on: "false"})"});
    rig.Exec("create table cased (k INTEGER, at DATETIME, on_ BOOLEAN)");
    const RunResult run = rig.Run(rig.WriteSession(
        "c.uld",
        CollectionToTable("cased", "cased", "K;INTEGER;;-|AT;DATETIME;auto detect;|ON_;BOOLEAN;;",
                          {"Columns=1|2|3", "SelectedColumnNames=k|at|on", "MapColumns=1"})));
    ASSERT_TRUE(run.allSucceeded) << ::testing::PrintToString(run.log);
    EXPECT_EQ(rig.Rows("select typeof(k), k, at, typeof(on_), on_ from cased order by rowid"),
              (Lines{"integer|26|2020-05-06 13:45:07.123|integer|1",
                     "null|<null>|2021-01-02 03:04:05.000|integer|0"}));
}

}  // namespace
}  // namespace quarnel::test
