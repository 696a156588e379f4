#include "source/MongoUtil.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "mongo/bsonUtils.h"

namespace quarnel {
namespace {

struct SplitCase {
    std::string text;
    std::string collection;
    std::string query;
    std::string fields;
};

void PrintTo(const SplitCase& c, std::ostream* os) {
    *os << c.text;
}

class SplitQueryTextTest : public testing::TestWithParam<SplitCase> {};

TEST_P(SplitQueryTextTest, SplitsCollectionQueryAndFields) {
    const SplitCase& c = GetParam();
    const TMongoQueryParts parts = SplitQueryText(c.text);
    EXPECT_EQ(parts.collection, c.collection);
    EXPECT_EQ(parts.queryJson, c.query);
    EXPECT_EQ(parts.fieldsJson, c.fields);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, SplitQueryTextTest,
    testing::Values(
        SplitCase{"db.c.find()", "c", "", ""}, SplitCase{"c.find({a:1})", "c", "{a:1}", ""},
        SplitCase{"db.c.find({a:1},{b:1}).limit(5)", "c", "{a:1}", "{b:1}"},
        SplitCase{"db.c.find({a:{$in:[1,2]}}, {b:1})", "c", "{a:{$in:[1,2]}}", "{b:1}"},
        SplitCase{"  db.orders .find( {qty: 5} ,\n {item: 1} ).sort({a:1}).limit(10)", "orders",
                  " {qty: 5}", "{item: 1}"},
        SplitCase{"db.c.find().limit(3)", "c", "", ""},
        // "db." is removed only at the start, and only in that case.
        SplitCase{"DB.c.find()", "DB.c", "", ""}, SplitCase{"db.db.c.find()", "db.c", "", ""},
        // Documents inside an array of the query are not a second argument.
        SplitCase{"db.c.find({$or:[{a:1},{b:2}]})", "c", "{$or:[{a:1},{b:2}]}", ""},
        SplitCase{"db.c.find({$or:[{a:1}, {b:2}]}, {a:1})", "c", "{$or:[{a:1}, {b:2}]}", "{a:1}"},
        SplitCase{"db.c.find({s:\"}, {\"})", "c", "{s:\"}, {\"}", ""},
        // The collection ends at the find call, not at a ".find" inside its name.
        SplitCase{"db.audit.findings.find({a:1})", "audit.findings", "{a:1}", ""},
        SplitCase{"db.x.find_y.find ({a:1})", "x.find_y", "{a:1}", ""},
        SplitCase{"db.a.find(b.find().limit(20)", "a.find(b", "", ""},
        SplitCase{"db.c.find({s:\".find(\"})", "c", "{s:\".find(\"}", ""},
        // A call is closed only outside quoted texts, where a backslash escapes the next
        // character: the first ".find(" here is never closed.
        SplitCase{"db.a.find(\"\\\").find({b:1})", "a.find(\"\\\")", "{b:1}", ""},
        SplitCase{"db.a.find(\"x\").find({b:1})", "a", "\"x\"", ""}));

TEST(SourceTexts, SourceKindTextsReadBack) {
    for (TSourceKind kind : {TSourceKind::Table, TSourceKind::Query})
        EXPECT_EQ(SourceKindFromText(ToText(kind)), kind);
    EXPECT_EQ(ToText(TSourceKind::Table), "Table");
    EXPECT_EQ(ToText(TSourceKind::Query), "Query");
    try {
        SourceKindFromText("table");
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Unknown source kind: table");
    }
}

TEST(SourceTexts, CollectionAndFileNameOfAReaderSource) {
    struct Case {
        std::string kind, text, collection, head;
    };
    for (const Case& c : {
             // A whole collection is a name, whatever it holds.
             Case{"Table", "orders.find()", "orders", "orders"},
             Case{"Table", "audit.findings.find()", "audit.findings", "audit.findings"},
             Case{"Table", "a.find(b.find()", "a.find(b", "a.find(b"},
             Case{"Table", " spaced .find()", " spaced ", " spaced "},
             // A query names it before its find call; the file name keeps the text as it stands.
             Case{"Query", "db.orders.find({a:1})", "orders", "db.orders"},
             Case{"Query", "db.audit.findings.find().limit(2)", "audit.findings",
                  "db.audit.findings"},
         }) {
        EXPECT_EQ(SourceCollectionName(SourceKindFromText(c.kind), c.text), c.collection) << c.text;
        EXPECT_EQ(SourceHeadText(SourceKindFromText(c.kind), c.text), c.head) << c.text;
    }
}

TEST(SplitQueryText, TextWithoutFindFails) {
    EXPECT_THROW(SplitQueryText("db.c.count()"), std::runtime_error);
}

TEST(LimitFromQueryText, ReadsTheLimit) {
    EXPECT_EQ(LimitFromQueryText("db.c.find()"), 0);
    EXPECT_EQ(LimitFromQueryText("db.c.find().LIMIT(200)"), 200);
    EXPECT_EQ(LimitFromQueryText("db.c.find().sort({a:1}).limit(7).skip(2)"), 7);
    try {
        LimitFromQueryText("db.c.find().limit(abc)");
        FAIL() << "no error";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "'abc' is not a valid integer value");
    }
}

TEST(FormatJson, IndentsAndKeepsContent) {
    const std::string json = R"({"a":1,"b":{"c":[1,2],"d":{}},"e":"x,{y}:z","f":[]})";
    const std::string formatted = FormatJson(json);
    EXPECT_EQ(formatted,
              "{\n  \"a\": 1,\n  \"b\": {\n    \"c\": [\n      1,\n      2\n    ],\n"
              "    \"d\": {}\n  },\n  \"e\": \"x,{y}:z\",\n  \"f\": []\n}");
    // Indentation only: the same document reads back.
    EXPECT_EQ(BsonToJson(JsonToBson(formatted)), BsonToJson(JsonToBson(json)));
}

TEST(FormatJson, EscapedQuoteInsideText) {
    EXPECT_EQ(FormatJson(R"({"a":"q\"{,"})"), "{\n  \"a\": \"q\\\"{,\"\n}");
}

TEST(DocumentsToJson, JoinsDocuments) {
    EXPECT_EQ(DocumentsToJson({}), "[]");
    const auto a = JsonToBson(R"({"a":1})");
    const auto b = JsonToBson(R"({"b":"x"})");
    EXPECT_EQ(DocumentsToJson({a, b}), "[" + BsonToJson(a) + "," + BsonToJson(b) + "]");
}

}  // namespace
}  // namespace quarnel
