// Columns found by field discovery, through real conversions: a field that only later documents
// carry reaches new tables and existing ones when the scan covers it, and the option of the
// order in which fields first appear.
#include <gtest/gtest.h>

#include "ConvertRigHelper.h"
#include "source/MongoReader.h"

namespace quarnel::test {
namespace {

using Lines = std::vector<std::string>;

// 30 events; only the last ten (n = 21..30) carry a score, n * 10.
void SeedEvents(ConvertRig& rig) {
    rig.InsertMany("events", 30, [](int n) {
        std::string d = "{n: " + std::to_string(n) + ", kind: \"k" + std::to_string(n % 3) + "\"";
        if (n > 20) d += ", score: " + std::to_string(n * 10);
        return d + "}";
    });
}

Lines NewTableSession(const std::vector<std::string>& fieldKeys) {
    Lines lines = {"[Convert]",
                   "ConvertType=MongoCollectionSetToTableSet",
                   "SourceType=MongoCollectionSet",
                   "DestType=TableSet",
                   "SelectedItems=events",
                   "DestSchema=",
                   "LoadType=Replace",
                   "TableMaps=-1;events;To Be Created",
                   "LoadRowsType=All",
                   "ErrorsToAllow=50"};
    lines.insert(lines.end(), fieldKeys.begin(), fieldKeys.end());
    return lines;
}

// A table "To Be Created" gets the columns of the documents the scan read: the first one's
// only without a sample size (as before), every field once the scan reaches the documents
// that carry it. The scores arrive with their values, in a numeric column.
TEST(DiscoveredColumnsServerTest, NewTableGetsTheFieldsTheScanFound) {
    struct Case {
        std::vector<std::string> keys;
        bool hasScore;
    };
    const std::vector<Case> cases = {
        {{}, false},
        {{"SampleSize=20"}, false},
        {{"SampleSize=21"}, true},
        {{"SampleSize=-1"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.keys));
        ConvertRig rig("newtable");
        SeedEvents(rig);
        const RunResult r = rig.Run(rig.WriteSession("e.ula", NewTableSession(c.keys)));
        ASSERT_TRUE(r.allSucceeded) << ::testing::PrintToString(r.log);
        const Lines columns =
            rig.Rows("select name from pragma_table_info('events') order by name");
        if (!c.hasScore) {
            EXPECT_EQ(columns, (Lines{"kind", "n"}));
            continue;
        }
        EXPECT_EQ(columns, (Lines{"kind", "n", "score"}));
        EXPECT_EQ(rig.Rows("select name, type from pragma_table_info('events') order by name"),
                  (Lines{"kind|varchar(255)", "n|INTEGER", "score|INTEGER"}));
        EXPECT_EQ(
            rig.Rows("select count(*), sum(score), min(n) from events where score is not null"),
            Lines{"10|2550|21"});
        EXPECT_EQ(rig.Rows("select count(*) from events where score is null and n <= 20"),
                  Lines{"20"});
        EXPECT_EQ(rig.Rows("select distinct typeof(score) from events where score is not null"),
                  Lines{"integer"});
    }
}

// An existing table with a column for the later field: a session without a column choice
// fills it once the scan finds the field; a query source scans only what its filter selects.
TEST(DiscoveredColumnsServerTest, ExistingTableAndQuerySourcesTakeTheLaterField) {
    struct Case {
        const char* file;
        std::vector<std::string> source;
        Lines rows;
    };
    const std::vector<Case> cases = {
        {"c.uld",
         {"ConvertType=MongoCollectionToTable", "SourceType=MongoCollection",
          "SourceCollection=events"},
         {"28|280", "29|290", "30|300"}},
        {"q.ulq",
         {"ConvertType=MongoQueryToTable", "SourceType=MongoQuery",
          "Query=db.events.find({n: {$gte: 19}})"},
         {"28|280", "29|290", "30|300"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        ConvertRig rig("existing");
        SeedEvents(rig);
        rig.Exec("create table events (n INTEGER, kind TEXT, score INTEGER)");
        Lines lines = {"[Convert]", "DestType=Table", "SampleSize=-1"};
        lines.insert(lines.end(), c.source.begin(), c.source.end());
        for (const char* line :
             {"Columns=", "SelectedColumnNames=", "MapColumns=1", "DestTable=events", "LoadType=1",
              "LoadRowsType=All", "ErrorsToAllow=50"})
            lines.push_back(line);
        const RunResult r = rig.Run(rig.WriteSession(c.file, lines));
        ASSERT_TRUE(r.allSucceeded) << ::testing::PrintToString(r.log);
        EXPECT_EQ(rig.Rows("select n, score from events where n >= 28 order by n"), c.rows);
        EXPECT_EQ(rig.Rows("select count(score) from events"), Lines{"10"});
        EXPECT_EQ(CountLines(r.log, "Field discovery of ", true), 1)
            << ::testing::PrintToString(r.log);
    }
}

// Whatever the sample: the run says how many documents of each item carried fields that no
// column takes, with the most frequent names, once per item; nothing when every field is taken.
TEST(DiscoveredColumnsServerTest, FieldsNoColumnTakesAreReportedPerItem) {
    struct Case {
        Lines session;
        std::string line;  // empty: no such line
    };
    const std::string prefix = "documents of events carry fields that no column takes";
    Lines chosen = {"[Convert]",
                    "ConvertType=MongoCollectionToTable",
                    "SourceType=MongoCollection",
                    "DestType=Table",
                    "SourceCollection=events",
                    "Columns=1",
                    "SelectedColumnNames=n",
                    "MapColumns=1",
                    "DestTable=only_n",
                    "LoadType=1",
                    "LoadRowsType=All",
                    "ErrorsToAllow=50"};
    const std::vector<Case> cases = {
        {NewTableSession({}),
         "10 documents of events carry fields that no column takes, not converted: score (10)"},
        {NewTableSession({"SampleSize=-1"}), ""},
        {chosen,
         "30 documents of events carry fields that no column takes, not converted: kind (30), "
         "score (10)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        ConvertRig rig("unmapped");
        SeedEvents(rig);
        rig.Exec("create table only_n (n INTEGER)");
        const bool one = c.session[1] == "ConvertType=MongoCollectionToTable";
        const RunResult r = rig.Run(rig.WriteSession(one ? "u.uld" : "u.ula", c.session));
        ASSERT_TRUE(r.allSucceeded) << ::testing::PrintToString(r.log);
        if (c.line.empty()) {
            for (const auto& l : r.log) EXPECT_EQ(l.find(prefix), std::string::npos) << l;
        } else {
            EXPECT_EQ(CountLines(r.log, c.line), 1) << ::testing::PrintToString(r.log);
        }
    }
}

// DocumentOrder: the new table's columns follow the order in which the fields first appear,
// the first document's own order included (alone without a scan); without it, the hash order
// of the first document's fields, then the later ones.
TEST(DiscoveredColumnsServerTest, DocumentOrderKeepsTheOrderOfFirstAppearance) {
    struct Case {
        std::vector<std::string> keys;
        Lines columns;
    };
    Lines hashed = {"zeta", "alpha", "mid"};
    SortMongoColumnNames(hashed);
    Lines later = {"beta", "omega"};
    SortMongoColumnNames(later);
    Lines all = hashed;
    all.insert(all.end(), later.begin(), later.end());
    const std::vector<Case> cases = {
        {{"SampleSize=-1", "DocumentOrder=1"}, {"zeta", "alpha", "mid", "beta", "omega"}},
        {{"DocumentOrder=1"}, {"zeta", "alpha", "mid"}},
        {{"SampleSize=-1"}, all},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.keys));
        ConvertRig rig("order");
        rig.Insert("shapes", {R"({zeta: 1, alpha: 2, mid: 3})", R"({zeta: 4, beta: 5, alpha: 6})",
                              R"({omega: 7})"});
        Lines lines = NewTableSession(c.keys);
        lines[4] = "SelectedItems=shapes";
        lines[7] = "TableMaps=-1;shapes;To Be Created";
        const RunResult r = rig.Run(rig.WriteSession("o.ula", lines));
        ASSERT_TRUE(r.allSucceeded) << ::testing::PrintToString(r.log);
        EXPECT_EQ(rig.Rows("select name from pragma_table_info('shapes') order by cid"), c.columns);
        if (c.columns.size() == 5) {
            EXPECT_EQ(
                rig.Rows("select zeta, alpha, mid, beta, omega from shapes order by zeta, omega"),
                (Lines{"<null>|<null>|<null>|<null>|7", "1|2|3|<null>|<null>",
                       "4|6|<null>|5|<null>"}));
        }
    }
}

// FlattenDepth: embedded documents down to that many levels become columns named by their
// paths, "_" for "." in a new table; deeper documents, empty ones and other kinds stay values
// of the field's own column, which exists when some document holds such a value. Without a
// scan the first document's paths are the columns and the rest is reported. A second run
// into the table the first one made finds each path's column by the name it was given.
TEST(DiscoveredColumnsServerTest, FlattenDepthSplitsEmbeddedDocumentsIntoPathColumns) {
    struct Case {
        std::vector<std::string> keys;
        Lines columns;
        std::string query;
        Lines rows;
        std::string unmapped;  // empty: no such line
    };
    const std::vector<Case> cases = {
        {{"FlattenDepth=1", "SampleSize=-1", "DocumentOrder=1"},
         {"name", "address_street", "address_city", "address_geo", "tags", "address",
          "address_zip"},
         "select name, address_street, address_geo, tags, address, address_zip from people "
         "order by name",
         {R"(ann|Main 1|{"lat":1.5,"lng":2}|["a"]|<null>|<null>)",
          "bob|Side 2|<null>|<null>|<null>|0150", "cy|<null>|<null>|<null>|unknown|<null>",
          "di|<null>|<null>|<null>|{}|<null>"},
         ""},
        {{"FlattenDepth=2", "SampleSize=-1", "DocumentOrder=1"},
         {"name", "address_street", "address_city", "address_geo_lat", "address_geo_lng", "tags",
          "address", "address_zip"},
         "select name, address_geo_lat, address_geo_lng from people where address_geo_lat is not "
         "null",
         {"ann|1.5|2"},
         ""},
        {{"FlattenDepth=1", "DocumentOrder=1"},
         {"name", "address_street", "address_city", "address_geo", "tags"},
         "select name, address_street, address_city from people order by name",
         {"ann|Main 1|Oslo", "bob|Side 2|<null>", "cy|<null>|<null>", "di|<null>|<null>"},
         "3 documents of people carry fields that no column takes, not converted: address (2), "
         "address.zip (1)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.keys));
        ConvertRig rig("flatten");
        rig.Insert(
            "people",
            {R"({name: "ann", address: {street: "Main 1", city: "Oslo", geo: {lat: 1.5, lng: 2}}, tags: ["a"]})",
             R"({name: "bob", address: {street: "Side 2", zip: "0150"}})",
             R"({name: "cy", address: "unknown"})", R"({name: "di", address: {}})"});
        Lines lines = NewTableSession(c.keys);
        lines[4] = "SelectedItems=people";
        lines[7] = "TableMaps=-1;people;To Be Created";
        const std::string session = rig.WriteSession("f.ula", lines);
        for (int run = 1; run <= 2; ++run) {
            SCOPED_TRACE(run);
            const RunResult r = rig.Run(session);
            ASSERT_TRUE(r.allSucceeded) << ::testing::PrintToString(r.log);
            EXPECT_EQ(rig.Rows("select name from pragma_table_info('people') order by cid"),
                      c.columns);
            EXPECT_EQ(rig.Rows(c.query), c.rows);
            EXPECT_EQ(rig.Rows("select count(*) from people"), Lines{"4"});
            const std::string prefix = "documents of people carry fields that no column takes";
            if (c.unmapped.empty()) {
                for (const auto& l : r.log) EXPECT_EQ(l.find(prefix), std::string::npos) << l;
            } else {
                EXPECT_EQ(CountLines(r.log, c.unmapped), 1) << ::testing::PrintToString(r.log);
            }
        }
    }
}

}  // namespace
}  // namespace quarnel::test
