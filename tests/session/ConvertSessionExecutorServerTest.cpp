// The session executor against the real test server and real SQLite files: the four session
// kinds, write modes, row windows, error limits, rejected-row files, shared writers and tables
// made on the fly.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>

#include <sqlite3.h>

#include "ConvertRigHelper.h"
#include "session/ConvertItem.h"
#include "session/ConvertSession.h"
#include "session/ConvertSessionExecutor.h"
#include "session/ConvertSessionObjectFactory.h"
#include "session/DestOptions.h"
#include "session/FieldsMap.h"
#include "session/SourceOptions.h"
#include "source/MongoReader.h"
#include "support/FileSizeLimit.h"
#include "target/DBObjectFactory.h"
#include "target/SqlConnection.h"
#include "util/GlobalStores.h"
#include "util/MyIniFile.h"

namespace quarnel::test {
namespace {

using Lines = std::vector<std::string>;

// The "Convert" section of a one-table session over a collection.
Lines CollectionToTable(const std::string& collection, const std::string& table,
                        const std::string& loadType, const std::string& destFields,
                        const Lines& extra = {}) {
    // The first of two equal keys counts: the extra keys go first.
    Lines lines = {"[Convert]"};
    lines.insert(lines.end(), extra.begin(), extra.end());
    lines.insert(lines.end(),
                 {"ConvertType=MongoCollectionToTable", "SourceType=MongoCollection",
                  "DestType=Table", "SourceStoreType=", "Columns=1|2", "SelectedColumnNames=name|n",
                  "MapColumns=1", "SourceCollection=" + collection, "IncludeMongoID=0",
                  "DestSchema=", "DestTable=" + table, "LoadType=" + loadType,
                  "DestFields=" + destFields, "LoadRowsType=All", "ErrorsToAllow=50"});
    return lines;
}

std::string Person(int i) {
    return "{name: \"p" + std::to_string(i) + "\", n: " + std::to_string(i) + "}";
}

TEST(ConvertSessionExecutorServerTest, HandWrittenCollectionToTableWritesRenderedCells) {
    ConvertRig rig("cells");
    rig.Insert("customers", {R"({name: "Ann", age: 31,
                    score: 2.5, born: ISODate("2020-01-02T03:04:05.678Z"),
                    address: {city: "Oslo", zip: "0150"}, tags: ["a", "b"], note: "hi",
                    vip: true})",
                             R"({name: "Bo", age: 42,
                    score: 7, born: ISODate("1999-12-31T23:59:59Z"),
                    address: {city: "Graz", zip: "8010"}, tags: [], note: null, vip: false})"});
    rig.Exec(
        "create table customers (_id TEXT, name TEXT, age INTEGER, score REAL, born DATETIME, "
        "address TEXT, tags TEXT, note TEXT, vip TEXT)");
    // The worked-example form, widened to more kinds of value.
    const std::string path = rig.WriteSession(
        "customers.uld",
        {"[Convert]",
         "ConvertType=MongoCollectionToTable",
         "SourceType=MongoCollection",
         "DestType=Table",
         "SourceStoreType=",
         "Columns=1|2|3|4|5|6|7|8|9",
         "SelectedColumnNames=_id|name|age|score|born|address|tags|note|vip",
         "MapColumns=1",
         "SourceCollection=customers",
         "IncludeMongoID=1",
         "DestSchema=",
         "DestTable=customers",
         "LoadType=1",
         "SaveToSqlFile=",
         "SqlToSqlEncoding=",
         "DestFields=_id;TEXT;;|name;TEXT;;|age;INTEGER;;|score;REAL;;|born;DATETIME;auto "
         "detect;|address;TEXT;;|tags;TEXT;;|note;TEXT;;|vip;TEXT;;",
         "LoadRowsType=All",
         "LoadRows=0",
         "SkipRows=0",
         "ErrorsToAllow=50",
         "LogFile="});

    const RunResult r = rig.Run(path);
    ASSERT_TRUE(r.executed);
    EXPECT_TRUE(r.allSucceeded) << ::testing::PrintToString(r.log);
    EXPECT_EQ(r.totalConverted, 2);
    EXPECT_EQ(rig.Rows("select name, age, score, address, tags, note, vip from customers "
                       "order by name"),
              (Lines{R"(Ann|31|2.5|{"city":"Oslo","zip":"0150"}|["a","b"]|hi|true)",
                     R"(Bo|42|7.0|{"city":"Graz","zip":"8010"}|[]|<null>|false)"}));
    // The ids the server gave the documents.
    for (const auto& id : rig.Rows("select _id from customers"))
        EXPECT_TRUE(std::regex_match(id, std::regex(R"(ObjectID\("[0-9a-f]{24}"\))"))) << id;
    EXPECT_EQ(rig.Rows("select typeof(age), typeof(score) from customers limit 1"),
              Lines{"integer|real"});
    EXPECT_EQ(rig.Rows("select born from customers order by name"),
              (Lines{"2020-01-02 03:04:05.678", "1999-12-31 23:59:59.000"}));

    // The log of a one-item run: start, the item's source, target and count, the totals, and
    // none of the item-count summary lines.
    EXPECT_EQ(r.log.front(), "Start Convert");
    EXPECT_EQ(CountLines(r.log, "Form Mongo Collection: customers"), 1);
    EXPECT_EQ(CountLines(r.log, "To Table: [customers]"), 1);
    EXPECT_EQ(CountLines(r.log, "2 records    Elapsed: 00:00:", true), 1);
    EXPECT_EQ(CountLines(r.log, "Total Convert Records: 2"), 1);
    EXPECT_EQ(r.log.back(), "End Convert");
    EXPECT_EQ(CountLines(r.log, "Total 1 ", true), 0);
    EXPECT_EQ(CountLines(r.log, "Succeeded ", true), 0);
}

// Each kind, from a session the program made and saved, and then from the saved file.
TEST(ConvertSessionExecutorServerTest, ProgramWrittenSessionsOfEveryKindRunAfterReload) {
    ConvertRig rig("kinds");
    rig.InsertMany("a", 3, Person);
    rig.InsertMany("b", 4, [](int i) { return Person(100 + i); });
    rig.Exec("create table people (name TEXT, n INTEGER)");
    TBrevandSessionObjectFactory& factory = rig.SessionFactory();

    struct Case {
        std::string type, file;
        int rows;
    };
    for (const Case& c :
         {Case{"MongoCollectionToTable", "one.uld", 3}, Case{"MongoQueryToTable", "query.ulq", 2},
          Case{"MongoCollectionSetToTable", "many.uls", 7},
          Case{"MongoCollectionSetToTableSet", "all.ula", 7}}) {
        SCOPED_TRACE(c.type);
        auto session = factory.NewSession(std::make_unique<TConvertTypeOptions>(c.type));
        TSourceOptions& source = session->SourceOptions();
        source.Columns = {"0", "1"};
        source.SelectedColumnNames = {"name", "n"};
        source.MapColumns = true;
        if (auto* s = dynamic_cast<TMongoCollectionSourceOptions*>(&source))
            s->SourceCollection = "a";
        if (auto* q = dynamic_cast<TMongoQuerySourceOptions*>(&source))
            q->Query = "db.a.find({n: {$gt: 1}})";
        if (auto* set = dynamic_cast<TNItemSourceSetOptions*>(&session->SourceSetOptions())) {
            auto& choice = dynamic_cast<TMongoCollectionsChoiceOptions&>(set->ChoiceOptions());
            choice.SourceItemsOptions().SelectedItems = {"a", "b"};
        }
        if (auto* table = dynamic_cast<TTableDestOptions*>(&session->DestOptions())) {
            table->TableOptions().DestTable = "people";
            table->TableOptions().LoadType = "Replace";
            table->DestFieldNames = {"name", "n"};
        }
        if (auto* map = dynamic_cast<TNToNItemMapOptions*>(&session->ItemMapOptions())) {
            auto& contain = dynamic_cast<TNItemDestSetOptions&>(session->DestSetOptions());
            dynamic_cast<TSchemaContainOptions&>(contain.ContainOptions()).BatchOptions().LoadType =
                "Replace";
            map->Items = {TItemMapItem{true, "a", kToBeCreated},
                          TItemMapItem{true, "b", kToBeCreated}};
        }
        const std::string path = rig.dir.file(c.file);
        session->SaveToFile(path);

        const RunResult r = rig.Run(path);
        ASSERT_TRUE(r.executed);
        EXPECT_TRUE(r.allSucceeded);
        EXPECT_EQ(r.totalConverted, c.rows);
        if (c.type == "MongoCollectionSetToTableSet") {
            EXPECT_EQ(rig.Count("a"), 3);
            EXPECT_EQ(rig.Count("b"), 4);
            EXPECT_EQ(rig.Rows("select name, n from b order by n limit 1"), Lines{"p101|101"});
        } else {
            EXPECT_EQ(rig.Count("people"), c.rows);
        }
    }
    EXPECT_EQ(rig.Rows("select name, n from people order by n"),
              (Lines{"p1|1", "p2|2", "p3|3", "p101|101", "p102|102", "p103|103", "p104|104"}));
}

TEST(ConvertSessionExecutorServerTest, WriteModesReplaceAppendUpdateUpsert) {
    ConvertRig rig("modes");
    rig.Insert("people", {R"({name: "Ann", n: 1})", R"({name: "Bo", n: 2})"});
    rig.Exec("create table people (name TEXT PRIMARY KEY, n INTEGER)");
    rig.Exec("insert into people values ('Old', 0)");
    rig.Exec("create table log (name TEXT, n INTEGER)");
    rig.Exec("insert into log values ('Old', 0)");
    const std::string fields = "name;TEXT;;|n;INTEGER;;";

    // Replace empties the table first; Append keeps what is there.
    const RunResult replaced =
        rig.Run(rig.WriteSession("r.uld", CollectionToTable("people", "log", "1", fields)));
    ASSERT_TRUE(replaced.allSucceeded) << ::testing::PrintToString(replaced.log);
    EXPECT_EQ(rig.Rows("select name from log order by name"), (Lines{"Ann", "Bo"}));
    ASSERT_TRUE(rig.Run(rig.WriteSession("a.uld", CollectionToTable("people", "log", "0", fields)))
                    .allSucceeded);
    EXPECT_EQ(rig.Count("log"), 4);

    // Update changes the rows whose key matches and adds none.
    rig.Exec("insert into people values ('Ann', 10)");
    rig.Insert("people", {R"({name: "Cy", n: 3})"});
    ASSERT_TRUE(rig.Run(rig.WriteSession("u.uld", CollectionToTable("people", "people", "2", fields,
                                                                    {"UpdateKey=name"})))
                    .allSucceeded);
    EXPECT_EQ(rig.Rows("select name, n from people order by name"), (Lines{"Ann|1", "Old|0"}));

    // Upsert adds the missing rows and replaces the existing ones.
    ASSERT_TRUE(rig.Run(rig.WriteSession("s.uld", CollectionToTable("people", "people", "3", fields,
                                                                    {"UpdateKey=name"})))
                    .allSucceeded);
    EXPECT_EQ(rig.Rows("select name, n from people order by name"),
              (Lines{"Ann|1", "Bo|2", "Cy|3", "Old|0"}));
}

TEST(ConvertSessionExecutorServerTest, PartRowsSelectionSkipsAndLimits) {
    ConvertRig rig("part");
    rig.InsertMany("people", 10, Person);
    rig.InsertMany("big", 200, Person);  // more than one batch: a query cannot count it
    rig.Exec("create table people (name TEXT, n INTEGER)");
    const std::string fields = "name;TEXT;;|n;INTEGER;;";

    RunResult r = rig.Run(rig.WriteSession(
        "p.uld", CollectionToTable("people", "people", "1", fields,
                                   {"LoadRowsType=Part", "SkipRows=2", "LoadRows=3"})));
    ASSERT_TRUE(r.allSucceeded);
    EXPECT_EQ(rig.Rows("select n from people order by n"), (Lines{"3", "4", "5"}));

    // A collection without documents converts nothing and succeeds.
    r = rig.Run(rig.WriteSession(
        "e.uld", CollectionToTable("nothing", "people", "0", fields,
                                   {"Columns=", "SelectedColumnNames=", "MapColumns=0"})));
    EXPECT_TRUE(r.allSucceeded) << ::testing::PrintToString(r.log);
    EXPECT_EQ(CountLines(r.log, "0 records    Elapsed: ", true), 1);
    EXPECT_EQ(rig.Count("people"), 3);

    // A skip beyond the total fails the item with the reader framework's message.
    r = rig.Run(rig.WriteSession(
        "s.uld", CollectionToTable("people", "people", "1", fields,
                                   {"LoadRowsType=Part", "SkipRows=10", "LoadRows=3"})));
    EXPECT_FALSE(r.allSucceeded);
    EXPECT_EQ(CountLines(r.log, "Error: Skip rows (10) >= Total rows (10)"), 1);

    // A window over a source of unknown total converts up to its limit, after its skip.
    r = rig.Run(rig.WriteSession(
        "q.ulq", {"[Convert]", "ConvertType=MongoQueryToTable", "SourceType=MongoQuery",
                  "DestType=Table", "Columns=1|2", "SelectedColumnNames=name|n",
                  "Query=db.big.find({})", "DestTable=people", "LoadType=1", "DestFields=" + fields,
                  "LoadRowsType=part", "SkipRows=5", "LoadRows=20", "ErrorsToAllow=50"}));
    ASSERT_TRUE(r.allSucceeded);
    EXPECT_EQ(r.totalConverted, 20);
    const Lines rows = rig.Rows("select min(n), max(n), count(*) from people");
    EXPECT_EQ(rows, Lines{"6|25|20"});
}

// The skip is checked against the whole source, not the ten rows sampled when the session
// was prepared, and the rows before the window are never written, whatever its limit.
TEST(ConvertSessionExecutorServerTest, RowWindowsCountTheWholeSource) {
    ConvertRig rig("window");
    rig.InsertMany("people", 15, Person);
    rig.InsertMany("big", 200, Person);  // more than one batch: a query cannot count it
    rig.Exec("create table people (name TEXT, n INTEGER)");
    const std::string fields = "name;TEXT;;|n;INTEGER;;";
    auto collection = [&](const std::string& skip, const std::string& limit) {
        return CollectionToTable("people", "people", "1", fields,
                                 {"LoadRowsType=Part", "SkipRows=" + skip, "LoadRows=" + limit});
    };
    auto query = [&](const std::string& skip, const std::string& limit) {
        return Lines{"[Convert]",
                     "ConvertType=MongoQueryToTable",
                     "SourceType=MongoQuery",
                     "DestType=Table",
                     "Columns=1|2",
                     "SelectedColumnNames=name|n",
                     "Query=db.big.find({})",
                     "DestTable=people",
                     "LoadType=1",
                     "DestFields=" + fields,
                     "LoadRowsType=Part",
                     "SkipRows=" + skip,
                     "LoadRows=" + limit,
                     "ErrorsToAllow=50"};
    };
    struct Case {
        std::string what;
        Lines session;
        std::string rows;  // min(n), max(n), count(*) of the table afterwards
        std::string failure;
    };
    const Case cases[] = {
        {"skip past the sample", collection("12", "5"), "13|15|3", ""},
        {"limit 0 after a skip", collection("2", "0"), "<null>|<null>|0", ""},
        {"skip of the whole source", collection("15", "5"), "<null>|<null>|0",
         "Error: Skip rows (15) >= Total rows (15)"},
        {"uncounted source, skip past the sample", query("150", "10"), "151|160|10", ""},
        {"uncounted source, skip past the end", query("300", "10"), "<null>|<null>|0", ""},
        {"uncounted source, limit 0", query("3", "0"), "<null>|<null>|0", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        rig.Exec("delete from people");
        const bool isQuery = std::find(c.session.begin(), c.session.end(),
                                       "ConvertType=MongoQueryToTable") != c.session.end();
        const RunResult r = rig.Run(rig.WriteSession(isQuery ? "w.ulq" : "w.uld", c.session));
        EXPECT_EQ(r.allSucceeded, c.failure.empty()) << ::testing::PrintToString(r.log);
        if (!c.failure.empty()) {
            EXPECT_EQ(CountLines(r.log, c.failure), 1);
        }
        EXPECT_EQ(rig.Rows("select min(n), max(n), count(*) from people"), Lines{c.rows});
        if (c.failure.empty()) {
            const std::string count = c.rows.substr(c.rows.rfind('|') + 1);
            EXPECT_EQ(r.totalConverted, std::stoi(count));
            EXPECT_EQ(CountLines(r.log, count + " records    Elapsed: ", true), 1)
                << ::testing::PrintToString(r.log);
        }
    }
}

// A session without a load type adds its rows: it never empties the table.
TEST(ConvertSessionExecutorServerTest, MissingLoadTypesKeepTheTableRows) {
    ConvertRig rig("noload");
    rig.Insert("people", {R"({name: "Ann", n: 1})", R"({name: "Bo", n: 2})"});
    rig.Exec("create table staff (name TEXT, n INTEGER)");
    const std::string fields = "name;TEXT;;|n;INTEGER;;";
    Lines columns = {"name", "n"};
    SortMongoColumnNames(columns);
    std::string map;
    for (const auto& column : columns)
        map += (map.empty() ? "-1;" : "|-1;") + column + ";" + column + ";;0";
    Lines oneTable = CollectionToTable("people", "staff", "", fields);
    oneTable.erase(std::find(oneTable.begin(), oneTable.end(), "LoadType="));
    const Lines manyTables = {"[Convert]",
                              "ConvertType=MongoCollectionSetToTableSet",
                              "SourceType=MongoCollectionSet",
                              "DestType=TableSet",
                              "SelectedItems=people",
                              "DestSchema=",
                              "TableMaps=-1;people;staff",
                              "FieldsMaps=people=" + map,
                              "LoadRowsType=All",
                              "ErrorsToAllow=50"};
    struct Case {
        std::string file;
        Lines session;
    };
    for (const Case& c : {Case{"one.uld", oneTable}, Case{"all.ula", manyTables}}) {
        SCOPED_TRACE(c.file);
        rig.Exec("delete from staff");
        rig.Exec("insert into staff values ('Old', 0)");
        const RunResult r = rig.Run(rig.WriteSession(c.file, c.session));
        ASSERT_TRUE(r.allSucceeded) << ::testing::PrintToString(r.log);
        EXPECT_EQ(rig.Rows("select name, n from staff order by n"),
                  (Lines{"Old|0", "Ann|1", "Bo|2"}));
    }
}

// Rows with n above 1000 break the table's CHECK constraint.
Lines ErrorLimitSession(const std::string& collection) {
    return CollectionToTable(collection, "checked", "1", "name;TEXT;;|n;INTEGER;;");
}

TEST(ConvertSessionExecutorServerTest, ErrorLimitOf50AllowsFiftyFailingRowsButNotFiftyOne) {
    ConvertRig rig("limit");
    rig.Exec("create table checked (name TEXT, n INTEGER CHECK (n < 1000))");
    // The failing rows come first, then 30 good ones.
    for (int bad : {50, 51}) {
        const std::string coll = "c" + std::to_string(bad);
        rig.InsertMany(coll, bad + 30, [&](int i) { return Person(i <= bad ? 5000 + i : i); });
    }

    RunResult r = rig.Run(rig.WriteSession("50.uld", ErrorLimitSession("c50")));
    ASSERT_TRUE(r.executed);
    EXPECT_FALSE(r.allSucceeded);  // "Partly"
    EXPECT_EQ(rig.Count("checked"), 30);
    EXPECT_EQ(r.totalConverted, 30);
    EXPECT_EQ(CountLines(r.log, "Maxinum error count (50) exceeded. "), 0);
    EXPECT_EQ(CountLines(r.log, "30 records    Elapsed: 00:00:", true), 1);
    EXPECT_EQ(CountLines(r.log, "Write Data Error, at:  Row 1\n", true), 1);
    // The rejected rows are in the file named after the collection, and the run says so.
    const std::string bad = rig.documents + "/Quarnel/c50_bad.csv";
    EXPECT_EQ(CountLines(r.log, "On record index 81, Please see the Bad File: " + bad + "."), 1);
    const std::string badText = ReadFileBytes(bad);
    EXPECT_NE(badText.find("\"p5001\",\"5001\""), std::string::npos) << badText;
    EXPECT_NE(badText.find("\"p5050\""), std::string::npos);
    EXPECT_EQ(badText.find("\"p51\""), std::string::npos);

    r = rig.Run(rig.WriteSession("51.uld", ErrorLimitSession("c51")));
    EXPECT_FALSE(r.allSucceeded);
    EXPECT_EQ(rig.Count("checked"), 0);
    EXPECT_EQ(CountLines(r.log, "Maxinum error count (50) exceeded. "), 1);
    EXPECT_EQ(CountLines(r.log, ".  51 rows can not convert.", false), 0);
    EXPECT_EQ(CountLines(r.log, "0 records    Elapsed: ", true), 1);

    // With no limit, every failing row is counted and the rest converted.
    r = rig.Run(rig.WriteSession(
        "0.uld",
        CollectionToTable("c51", "checked", "1", "name;TEXT;;|n;INTEGER;;", {"ErrorsToAllow=0"})));
    EXPECT_EQ(rig.Count("checked"), 30);
    EXPECT_EQ(CountLines(r.log, "30 records    Elapsed: ", true), 1);
    EXPECT_EQ(CountLines(r.log, "Maxinum error count", true), 0);

    // A clean re-run of the first collection deletes its old rejected-row file.
    rig.Exec("drop table checked");
    rig.Exec("create table checked (name TEXT, n INTEGER)");
    r = rig.Run(rig.WriteSession("50.uld", ErrorLimitSession("c50")));
    EXPECT_TRUE(r.allSucceeded);
    EXPECT_EQ(rig.Count("checked"), 80);
    EXPECT_FALSE(std::filesystem::exists(bad));
}

Lines SimilarCollections(const std::string& items, const std::string& loadType = "1") {
    return {"[Convert]",
            "ConvertType=MongoCollectionSetToTable",
            "SourceType=MongoCollectionSet",
            "DestType=Table",
            "SelectedItems=" + items,
            "Columns=1|2",
            "SelectedColumnNames=name|n",
            "MapColumns=1",
            "DestTable=people",
            "LoadType=" + loadType,
            "DestFields=name;TEXT;;|n;INTEGER;;",
            "LoadRowsType=All",
            "ErrorsToAllow=50"};
}

TEST(ConvertSessionExecutorServerTest, ManyToOneBeginsAndFinishesTheSharedWriterOnce) {
    ConvertRig rig("nto1");
    rig.InsertMany("a", 2, Person);
    rig.InsertMany("b", 3, [](int i) { return Person(10 + i); });
    rig.InsertMany("c", 4, [](int i) { return Person(20 + i); });
    rig.Exec("create table people (name TEXT, n INTEGER)");
    rig.Exec("insert into people values ('old', 0)");

    GlobalDebugCapture debug;
    const RunResult r = rig.Run(rig.WriteSession("abc.uls", SimilarCollections("a,b,c")));
    ASSERT_TRUE(r.allSucceeded);
    // "Replace" emptied the table once, before the first item: all three collections remain.
    EXPECT_EQ(rig.Count("people"), 9);
    EXPECT_EQ(debug.Count("TGridDataConverter.StartConvert DataWriter.BeforeWork"), 1);
    EXPECT_EQ(debug.Count("TGridDataConverter.EndConvert DataWriter.AfterWork"), 1);
    // Every item still opens its own reader.
    EXPECT_EQ(debug.Count("TGridDataConverter.Init DataReader.Open"), 3);
    for (const char* line : {"Total 3 collections", "Converted 3 collections",
                             "Succeeded 3 collections", "Failed (partly) 0 collections"})
        EXPECT_EQ(CountLines(r.log, line), 1) << line;
}

// A document whose array mixes documents and plain values cannot be rendered: its row is
// rejected, the item fails partly.
const char* kUnreadable = R"({name: "x", n: [1, {a: 1}]})";

// The first collection is shorter than the rows to skip, so its item fails when its reader
// opens, before it gets to the shared writer.
TEST(ConvertSessionExecutorServerTest, ManyToOneFirstItemFailingEarlyLeavesTheWriterToTheNext) {
    ConvertRig rig("nto1first");
    rig.InsertMany("few", 1, Person);
    rig.InsertMany("b", 4, Person);
    rig.InsertMany("c", 3, [](int i) { return Person(10 + i); });
    rig.Exec("create table people (name TEXT, n INTEGER)");
    Lines session = SimilarCollections("few,b,c");
    for (std::string& line : session)
        if (line == "LoadRowsType=All") line = "LoadRowsType=Part";
    session.insert(session.end(), {"SkipRows=2", "LoadRows=100"});

    GlobalDebugCapture debug;
    const RunResult r = rig.Run(rig.WriteSession("f.uls", session));
    ASSERT_TRUE(r.executed);
    EXPECT_FALSE(r.allSucceeded);
    EXPECT_EQ(r.failed, Lines{"few"});
    // The next item begins the shared writer, once, and the last finishes it.
    EXPECT_EQ(debug.Count("TGridDataConverter.StartConvert DataWriter.BeforeWork"), 1);
    EXPECT_EQ(debug.Count("TGridDataConverter.EndConvert DataWriter.AfterWork"), 1);
    EXPECT_EQ(CountLines(r.log, "Error: Skip rows (2) >= Total rows (1)"), 1);
    EXPECT_EQ(r.totalConverted, 3);
    EXPECT_EQ(rig.Count("people"), 3);
    EXPECT_EQ(CountLines(r.log, "Failed (partly) 1 collections"), 1);
}

TEST(ConvertSessionExecutorServerTest, ManyToOneLastItemFailingStillCommitsTheSharedWriter) {
    ConvertRig rig("nto1last");
    rig.InsertMany("a", 3, Person);
    rig.InsertMany("b", 2, [](int i) { return Person(10 + i); });
    rig.Insert("bad", {kUnreadable});
    rig.Exec("create table people (name TEXT, n INTEGER)");

    const RunResult r = rig.Run(rig.WriteSession("l.uls", SimilarCollections("a,b,bad")));
    EXPECT_FALSE(r.allSucceeded);
    // Read through a connection of its own: the rows were committed.
    EXPECT_EQ(rig.Count("people"), 5);
}

// A fault of the target part way through three collections of 700 rows into one table, which
// commits every 1000 rows: the item that meets it fails once, and the total is what the table
// holds, also when rows of an earlier item were rolled back with the failed commit.
TEST(ConvertSessionExecutorServerTest, ManyToOneTargetFaultsLeaveTrueCounts) {
    struct Case {
        const char* fault;
        Lines failed;
        const char* message;  // in the log
        int earlierRowsLost;  // rows of item b taken back by the failed commit
    } cases[] = {
        // The disk fills before the commit after row 2000 (in item c).
        {"full", {"c"}, "disk I/O error", 400},
        // Writes are refused from row 1201 on (item b and then item c fail at once).
        {"read-only", {"b", "c"}, "attempt to write a readonly database", 0},
        // A reader holds its lock past the busy timeout when row 2000 commits.
        {"locked", {"c"}, "the lock was still held after the busy timeout (1 s).", 400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        ConvertRig rig(std::string("fault") + (c.fault[0] == 'r' ? "ro" : c.fault));
        rig.InsertMany("a", 700, Person);
        rig.InsertMany("b", 700, [](int i) { return Person(1000 + i); });
        rig.InsertMany("c", 700, [](int i) { return Person(2000 + i); });
        rig.Exec("create table people (name TEXT, n INTEGER)");
        TSqlConnection& target = rig.DB().GetConnection();
        target.SetSpecificOption("BusyTimeoutMS", "1000");
        target.Disconnect();
        target.Connect();

        std::unique_ptr<test::ScopedFileSizeLimit> limit;
        sqlite3* reader = nullptr;
        int rows = 0;
        rig.SetRowHook([&](TConvertSessionExecutor&) {
            if (++rows != 1200) return;
            const std::string fault = c.fault;
            if (fault == "full") {
                limit = std::make_unique<test::ScopedFileSizeLimit>(
                    std::filesystem::file_size(rig.sqliteFile));
            } else if (fault == "read-only") {
                target.ExecSql("pragma query_only = 1");
            } else {
                ASSERT_EQ(sqlite3_open(rig.sqliteFile.c_str(), &reader), SQLITE_OK);
                ASSERT_EQ(sqlite3_exec(reader, "begin; select count(*) from people", nullptr,
                                       nullptr, nullptr),
                          SQLITE_OK);
            }
        });
        const auto start = std::chrono::steady_clock::now();
        const RunResult r = rig.Run(rig.WriteSession("f.uls", SimilarCollections("a,b,c")));
        const auto seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start);
        limit.reset();
        sqlite3_close(reader);
        target.ExecSql("pragma query_only = 0");

        EXPECT_TRUE(r.executed);
        EXPECT_FALSE(r.allSucceeded);
        EXPECT_EQ(r.failed, c.failed);
        EXPECT_EQ(CountLines(r.log, "Convert Failed"), static_cast<int>(c.failed.size()));
        bool named = false;
        for (const auto& line : r.log) named = named || line.find(c.message) != std::string::npos;
        EXPECT_TRUE(named) << testing::PrintToString(r.log);
        // Rows 1..1000 were committed; everything after was lost with the fault.
        EXPECT_EQ(rig.Count("people"), 1000);
        EXPECT_EQ(r.totalConverted, 1000);
        EXPECT_EQ(rig.Rows("select count(distinct n) from people"), Lines{"1000"});
        EXPECT_EQ(rig.Rows("pragma integrity_check"), Lines{"ok"});
        EXPECT_EQ(CountLines(r.log, std::to_string(c.earlierRowsLost) +
                                        " rows of earlier items in the same table were rolled back "
                                        "with it and are not counted."),
                  c.earlierRowsLost > 0 ? 1 : 0);
        std::printf("fault table: %s: %.1f s, %d rows in the table, %d counted\n", c.fault,
                    seconds.count(), rig.Count("people"), r.totalConverted);
    }
}

TEST(ConvertSessionExecutorServerTest, StopEndsTheItemAsPartlyAndStartsNoOther) {
    ConvertRig rig("stop");
    for (const char* name : {"a", "b", "c", "d", "e"}) rig.InsertMany(name, 5, Person);
    rig.Exec("create table people (name TEXT, n INTEGER)");
    int rows = 0;
    rig.SetRowHook([&](TConvertSessionExecutor& executor) {
        if (++rows == 7) executor.Stop();  // the second row of item 2
    });

    const RunResult r = rig.Run(rig.WriteSession("s.uls", SimilarCollections("a,b,c,d,e")));
    EXPECT_FALSE(r.allSucceeded);
    EXPECT_EQ(r.failed, Lines{"b"});
    EXPECT_EQ(CountLines(r.log, "Stopped"), 1);
    EXPECT_EQ(CountLines(r.log, "Converted 2 collections"), 1);
    EXPECT_EQ(CountLines(r.log, "Failed (partly) 1 collections"), 1);
    // The rows of the stopped run are committed.
    EXPECT_EQ(rig.Count("people"), 7);
}

// The executor hands its run options on: the pump runs after every row, and the clock times
// the item in the log.
TEST(ConvertSessionExecutorServerTest, RunOptionsPumpEveryRowAndTimeTheItem) {
    ConvertRig rig("options");
    rig.InsertMany("people", 3, Person);
    rig.Exec("create table people (name TEXT, n INTEGER)");
    double now = 5000;
    rig.clock = [&] { return now; };
    int pumped = 0;
    rig.SetRowHook([&](TConvertSessionExecutor&) {
        ++pumped;
        now += 1000;
    });

    const RunResult r = rig.Run(rig.WriteSession(
        "o.uld", CollectionToTable("people", "people", "1", "name;TEXT;;|n;INTEGER;;")));
    EXPECT_TRUE(r.allSucceeded) << ::testing::PrintToString(r.log);
    EXPECT_EQ(pumped, 3);
    EXPECT_EQ(CountLines(r.log, "3 records    Elapsed: 00:00:03"), 1)
        << ::testing::PrintToString(r.log);
}

TEST(ConvertSessionExecutorServerTest, ManyToManyCreatesTablesAndUsesStoredFieldMaps) {
    ConvertRig rig("nton");
    rig.InsertMany("sales/2020", 4, Person);
    rig.Insert("people", {R"({name: "Ann", n: 1})", R"({name: "Bo", n: 2})"});
    rig.Exec("create table staff (full_name TEXT, years INTEGER, extra TEXT)");

    // The stored map of the existing table: rows in the reader's column order.
    Lines columns = {"name", "n"};
    SortMongoColumnNames(columns);
    std::string map;
    for (const auto& column : columns) {
        if (!map.empty()) map += "|";
        map += "-1;" + column + ";" + (column == "name" ? "full_name" : "years") + ";;0";
    }
    const std::string path = rig.WriteSession(
        "all.ula",
        {"[Convert]", "ConvertType=MongoCollectionSetToTableSet", "SourceType=MongoCollectionSet",
         "DestType=TableSet", "SelectedItems=\"sales/2020\",people",
         "DestSchema=", "LoadType=Replace", "TableMaps=-1;sales/2020;To Be Created|-1;people;staff",
         "FieldsMaps=people=" + map, "LoadRowsType=All", "ErrorsToAllow=50"});

    const RunResult r = rig.Run(path);
    ASSERT_TRUE(r.allSucceeded) << ::testing::PrintToString(r.log);
    EXPECT_EQ(rig.Rows("select name, n from sales_2020 order by n"),
              (Lines{"p1|1", "p2|2", "p3|3", "p4|4"}));
    EXPECT_EQ(rig.Rows("select full_name, years, extra from staff order by years"),
              (Lines{"Ann|1|<null>", "Bo|2|<null>"}));
    EXPECT_EQ(CountLines(r.log, "To Table: [sales_2020]"), 1);

    // A second run finds the table made by the first and writes it again.
    const RunResult again = rig.Run(path);
    EXPECT_TRUE(again.allSucceeded);
    EXPECT_EQ(rig.Count("sales_2020"), 4);
}

TEST(ConvertSessionExecutorServerTest, InteractiveRunKeepsATemplateOfTheSession) {
    ConvertRig rig("template");
    rig.InsertMany("people", 2, Person);
    rig.Exec("create table people (name TEXT, n INTEGER)");
    const std::string path = rig.WriteSession(
        "p.uld", CollectionToTable("people", "people", "1", "name;TEXT;;|n;INTEGER;;"));
    const std::string recent = rig.dir.file("Quarnel/recent.uld");

    EXPECT_TRUE(rig.Run(path).allSucceeded);
    EXPECT_FALSE(std::filesystem::exists(recent));  // a command-line run keeps none

    SetGUIModeFlag(true);
    const RunResult r = rig.Run(path);
    SetGUIModeFlag(false);
    EXPECT_TRUE(r.allSucceeded);
    EXPECT_EQ(TMyIniFile(recent).ReadString("Convert", "SourceCollection"), "people");
    EXPECT_EQ(TMyIniFile(recent).ReadString("Convert", "DestTable"), "people");
}

}  // namespace
}  // namespace quarnel::test
