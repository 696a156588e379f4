// Which source column lands in which target field, and which collection is read, through real
// conversions: a saved column choice maps each source by name, and a collection source is a name.
#include <gtest/gtest.h>

#include "ConvertRigHelper.h"

namespace quarnel::test {
namespace {

using Lines = std::vector<std::string>;

// A saved choice whose first document lacks chosen fields: they are read by name from every
// document (the later city and date too, the date's format detected from the sample), every
// other value stays under its own name. The same for a collection and for a query.
TEST(SourceOptionsServerTest, ChosenFieldsMissingFromTheFirstDocumentAreReadByName) {
    struct Case {
        const char* file;
        std::vector<std::string> source;
    };
    const std::vector<Case> cases = {
        {"people.uld",
         {"ConvertType=MongoCollectionToTable", "SourceType=MongoCollection",
          "SourceCollection=people"}},
        {"people.ulq",
         {"ConvertType=MongoQueryToTable", "SourceType=MongoQuery",
          "Query=db.people.find({age: {$gt: 0}})"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        ConvertRig rig("choice");
        rig.Insert("people", {R"({name: "Ann", age: 31})",
                              R"({name: "Bo", age: 42, city: "Oslo", seen: "04/03/2021 05:06"})",
                              R"({name: "Cy", age: 53, seen: "28/02/2022 23:59"})"});
        rig.Exec("create table people (city TEXT, age INTEGER, name TEXT, seen DATETIME)");
        // Saved while the first document had every field (columns age, name, seen, city).
        Lines lines = {"[Convert]", "DestType=Table"};
        lines.insert(lines.end(), c.source.begin(), c.source.end());
        for (const char* line :
             {"Columns=4|1|2|3", "SelectedColumnNames=city|age|name|seen", "MapColumns=1",
              "DestTable=people", "LoadType=1",
              "DestFields=city;TEXT;;|age;INTEGER;;|name;TEXT;;|seen;DATETIME;auto detect;",
              "LoadRowsType=All", "ErrorsToAllow=50"})
            lines.push_back(line);
        const RunResult r = rig.Run(rig.WriteSession(c.file, lines));
        ASSERT_TRUE(r.allSucceeded) << ::testing::PrintToString(r.log);
        EXPECT_EQ(rig.Rows("select city, age, name, seen from people order by age"),
                  (Lines{"<null>|31|Ann|<null>", "Oslo|42|Bo|2021-03-04 05:06",
                         "<null>|53|Cy|2022-02-28 23:59"}));
    }
}

// Similar collections with a saved choice: a missing collection and one with an extra field
// come first, and every collection still maps by name on its own; a chosen field that a
// collection's first document lacks is read by name from its later documents.
TEST(SourceOptionsServerTest, SimilarCollectionsMapTheChoiceByNameEach) {
    ConvertRig rig("similar");
    rig.Insert("extra", {R"({a: "a1", b: "b1", c: "c1"})"});
    rig.Insert("plain", {R"({a: "a2", b: "b2"})", R"({b: "b3", a: "a3"})"});
    rig.Insert("only_b", {R"({b: "b4"})"});
    rig.Insert("late_a", {R"({b: "b5"})", R"({b: "b6", a: "a6"})"});
    rig.Exec("create table t (a TEXT, b TEXT)");
    // Columns b, a in the reader's order: a is the second, b the first.
    const RunResult r = rig.Run(rig.WriteSession(
        "t.uls",
        {"[Convert]", "ConvertType=MongoCollectionSetToTable", "SourceType=MongoCollectionSet",
         "DestType=Table", "SelectedItems=missing,extra,plain,only_b,late_a", "Columns=2|1",
         "SelectedColumnNames=a|b", "MapColumns=1", "DestTable=t", "LoadType=1",
         "DestFields=a;TEXT;;|b;TEXT;;", "LoadRowsType=All", "ErrorsToAllow=50"}));
    ASSERT_TRUE(r.allSucceeded) << ::testing::PrintToString(r.log);
    EXPECT_EQ(r.totalConverted, 6);
    EXPECT_EQ(rig.Rows("select a, b from t order by b"),
              (Lines{"a1|b1", "a2|b2", "a3|b3", "<null>|b4", "<null>|b5", "a6|b6"}));
}

// Similar collections, every column taken: the table's columns were paired with the columns of
// the first collection that has any (c, b, a), and every later collection maps its fields to
// them by name, whether it lacks a field, has one more, or has a field only in later
// documents. A field the table has no column for is named in the run's log.
TEST(SourceOptionsServerTest, SimilarCollectionsWithAllColumnsMapByName) {
    ConvertRig rig("allcols");
    rig.Insert("first", {R"({a: "a1", b: "b1", c: "c1"})"});
    rig.Insert("lacks_b", {R"({a: "a2", c: "c2"})"});
    rig.Insert("extra", {R"({a: "a3", b: "b3", c: "c3", d: "d3"})"});
    rig.Insert("late_b", {R"({a: "a4", c: "c4"})", R"({c: "c5", b: "b5", a: "a5"})"});
    rig.Exec("create table t (col_a TEXT, col_b TEXT, col_c TEXT)");
    const RunResult r = rig.Run(rig.WriteSession(
        "t.uls",
        {"[Convert]", "ConvertType=MongoCollectionSetToTable", "SourceType=MongoCollectionSet",
         "DestType=Table", "SelectedItems=missing,first,lacks_b,extra,late_b",
         "Columns=", "SelectedColumnNames=", "MapColumns=0", "DestTable=t", "LoadType=1",
         "DestFields=col_c;TEXT;;|col_b;TEXT;;|col_a;TEXT;;", "LoadRowsType=All",
         "ErrorsToAllow=50"}));
    ASSERT_TRUE(r.allSucceeded) << ::testing::PrintToString(r.log);
    EXPECT_EQ(rig.Rows("select col_a, col_b, col_c from t order by col_a"),
              (Lines{"a1|b1|c1", "a2|<null>|c2", "a3|b3|c3", "a4|<null>|c4", "a5|b5|c5"}));
    EXPECT_EQ(CountLines(r.log,
                         "The collection extra has fields that the table t has no column for; "
                         "they are not converted: d"),
              1)
        << ::testing::PrintToString(r.log);
    EXPECT_EQ(CountLines(r.log, "The collection ", true), 1);
}

// A collection whose name holds ".find" is read under its own name, beside the collection its
// name begins with; a query text names it before its find call.
TEST(SourceOptionsServerTest, CollectionNameHoldingFindIsReadWhole) {
    ConvertRig rig("findname");
    rig.Insert("audit", {R"({n: 1, who: "wrong"})"});
    rig.Insert("audit.findings", {R"({n: 10, who: "x"})", R"({n: 20, who: "y"})"});
    rig.Exec("create table t (n INTEGER, who TEXT)");
    const std::string fields = "DestFields=n;INTEGER;;|who;TEXT;;";

    RunResult r = rig.Run(rig.WriteSession(
        "c.uld", {"[Convert]", "ConvertType=MongoCollectionToTable", "SourceType=MongoCollection",
                  "DestType=Table", "Columns=", "SelectedColumnNames=n|who", "MapColumns=1",
                  "SourceCollection=audit.findings", "DestTable=t", "LoadType=1", fields,
                  "LoadRowsType=All", "ErrorsToAllow=50"}));
    ASSERT_TRUE(r.allSucceeded) << ::testing::PrintToString(r.log);
    EXPECT_EQ(rig.Rows("select n, who from t order by n"), (Lines{"10|x", "20|y"}));
    EXPECT_EQ(CountLines(r.log, "Form Mongo Collection: audit.findings"), 1);
    // The count is the collection's own, so the item ends after its two rows.
    EXPECT_EQ(CountLines(r.log, "2 records    Elapsed: ", true), 1);

    r = rig.Run(rig.WriteSession(
        "q.ulq",
        {"[Convert]", "ConvertType=MongoQueryToTable", "SourceType=MongoQuery", "DestType=Table",
         "SelectedColumnNames=n|who", "Query=db.audit.findings.find({n: {$gt: 15}})", "DestTable=t",
         "LoadType=1", fields, "LoadRowsType=All", "ErrorsToAllow=50"}));
    ASSERT_TRUE(r.allSucceeded) << ::testing::PrintToString(r.log);
    EXPECT_EQ(rig.Rows("select n, who from t"), (Lines{"20|y"}));
}

}  // namespace
}  // namespace quarnel::test
