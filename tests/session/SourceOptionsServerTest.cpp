// Which source column lands in which target field, and which collection is read, through real
// conversions: a saved column choice maps each source by name, and a collection source is a name.
#include <gtest/gtest.h>

#include "ConvertRigHelper.h"

namespace quarnel::test {
namespace {

using Lines = std::vector<std::string>;

// A saved choice whose first document lacks a chosen field: that field reads empty, every
// other value stays under its own name.
TEST(SourceOptionsServerTest, ChosenFieldMissingFromTheFirstDocumentKeepsTheOthersInPlace) {
    ConvertRig rig("choice");
    rig.Insert("people", {R"({name: "Ann", age: 31})", R"({name: "Bo", age: 42, city: "Oslo"})"});
    rig.Exec("create table people (city TEXT, age INTEGER, name TEXT)");
    // Saved while the first document had all three fields (columns age, name, city).
    const RunResult r = rig.Run(rig.WriteSession(
        "people.uld",
        {"[Convert]", "ConvertType=MongoCollectionToTable", "SourceType=MongoCollection",
         "DestType=Table", "Columns=3|1|2", "SelectedColumnNames=city|age|name", "MapColumns=1",
         "SourceCollection=people", "DestTable=people", "LoadType=1",
         "DestFields=city;TEXT;;|age;INTEGER;;|name;TEXT;;", "LoadRowsType=All",
         "ErrorsToAllow=50"}));
    ASSERT_TRUE(r.allSucceeded) << ::testing::PrintToString(r.log);
    // Only the first document's fields are columns, so the later city is not read either.
    EXPECT_EQ(rig.Rows("select city, age, name from people order by age"),
              (Lines{"|31|Ann", "|42|Bo"}));
}

// Similar collections with a saved choice: a missing collection and one with an extra field
// come first, and every collection still maps by name on its own.
TEST(SourceOptionsServerTest, SimilarCollectionsMapTheChoiceByNameEach) {
    ConvertRig rig("similar");
    rig.Insert("extra", {R"({a: "a1", b: "b1", c: "c1"})"});
    rig.Insert("plain", {R"({a: "a2", b: "b2"})", R"({b: "b3", a: "a3"})"});
    rig.Insert("only_b", {R"({b: "b4"})"});
    rig.Exec("create table t (a TEXT, b TEXT)");
    // Columns b, a in the reader's order: a is the second, b the first.
    const RunResult r = rig.Run(rig.WriteSession(
        "t.uls",
        {"[Convert]", "ConvertType=MongoCollectionSetToTable", "SourceType=MongoCollectionSet",
         "DestType=Table", "SelectedItems=missing,extra,plain,only_b", "Columns=2|1",
         "SelectedColumnNames=a|b", "MapColumns=1", "DestTable=t", "LoadType=1",
         "DestFields=a;TEXT;;|b;TEXT;;", "LoadRowsType=All", "ErrorsToAllow=50"}));
    ASSERT_TRUE(r.allSucceeded) << ::testing::PrintToString(r.log);
    EXPECT_EQ(r.totalConverted, 4);
    EXPECT_EQ(rig.Rows("select a, b from t order by b"), (Lines{"a1|b1", "a2|b2", "a3|b3", "|b4"}));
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
