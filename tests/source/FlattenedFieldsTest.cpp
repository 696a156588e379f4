// Embedded documents split into path-named fields: the walk, the look-up by name, the fields a
// scan found, and what the unmapped-field count makes of them.
#include "source/FlattenedFields.h"

#include <gtest/gtest.h>

#include "mongo/bsonUtils.h"
#include "source/FieldShape.h"
#include "source/MongoReader.h"
#include "source/UnmappedFields.h"

namespace quarnel {
namespace {

std::string Text(const Variant* value) {
    return value == nullptr ? "<none>" : RenderMongoValue(value, RegionalSettings::Iso());
}

// "name=value" for each field of the walk, in order.
std::vector<std::string> Walk(const std::string& json, int depth, bool hideId) {
    std::vector<std::string> out;
    const IBSONDocumentPtr doc = JsonToBson(json);
    ForEachColumnField(*doc, depth, hideId, [&out](const std::string& name, const Variant& v) {
        out.push_back(name + "=" + Text(&v));
    });
    return out;
}

TEST(FlattenedFieldsTest, DocumentsWithFieldsAreSplitDownToTheDepth) {
    struct Case {
        const char* json;
        int depth;
        bool hideId;
        std::vector<std::string> fields;
    };
    const std::vector<Case> cases = {
        {R"({"a": 1, "b": {"c": 2, "d": {"e": 3}}})", 0, true, {"a=1", R"(b={"c":2,"d":{"e":3}})"}},
        {R"({"a": 1, "b": {"c": 2, "d": {"e": 3}}})", 1, true, {"a=1", "b.c=2", R"(b.d={"e":3})"}},
        {R"({"a": 1, "b": {"c": 2, "d": {"e": 3}}})", 2, true, {"a=1", "b.c=2", "b.d.e=3"}},
        // An empty document has no fields to give: it stays a value.
        {R"({"a": {}, "b": {"c": {}}})", 2, true, {"a={}", "b.c={}"}},
        // Arrays stay values, documents inside them too.
        {R"({"a": [{"x": 1}], "b": {"c": [1, 2]}})", 2, true, {R"(a=[{"x":1}])", "b.c=[1,2]"}},
        // The hidden _id is left out whole; shown, it is split like any other.
        {R"({"_id": {"x": 1}, "a": {"b": null}})", 1, true, {"a.b=null"}},
        {R"({"_ID": {"x": 1}, "a": {"b": null}})", 1, false, {"_ID.x=1", "a.b=null"}},
        // A key with a dot and a path may give one name twice.
        {R"({"a.b": 1, "a": {"b": 2}})", 1, true, {"a.b=1", "a.b=2"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Walk(c.json, c.depth, c.hideId), c.fields) << c.json << " depth " << c.depth;
}

TEST(FlattenedFieldsTest, ANameFindsTheFirstFieldTheWalkGivesIt) {
    struct Case {
        const char* json;
        const char* name;
        int depth;
        const char* value;
    };
    const std::vector<Case> cases = {
        {R"({"a": {"b": {"c": 7}}})", "a.b.c", 2, "7"},
        {R"({"a": {"b": {"c": 7}}})", "a.b", 1, R"({"c":7})"},
        // A split document is no value of its own; a path deeper than the split is no field.
        {R"({"a": {"b": {"c": 7}}})", "a", 1, "<none>"},
        {R"({"a": {"b": {"c": 7}}})", "a.b.c", 1, "<none>"},
        {R"({"a": {"b": 1}})", "a.x", 1, "<none>"},
        {R"({"a": 5})", "a.b", 1, "<none>"},
        {R"({"a": {}})", "a", 1, "{}"},
        // Of two fields with one name, the first in the document.
        {R"({"a.b": 1, "a": {"b": 2}})", "a.b", 1, "1"},
        {R"({"a": {"b": 2}, "a.b": 1})", "a.b", 1, "2"},
        {R"({"a": {"b": 2}, "a.b": 1})", "a.b", 0, "1"},
        {R"({"a": {"": 3}})", "a.", 1, "3"},
    };
    for (const Case& c : cases) {
        const IBSONDocumentPtr doc = JsonToBson(c.json);
        EXPECT_EQ(Text(FindFlattenedField(*doc, c.name, c.depth)), c.value)
            << c.json << " " << c.name << " depth " << c.depth;
    }
}

TEST(FlattenedFieldsTest, AScanGivesTheColumnsOfEveryDocumentSplitToTheDepth) {
    TShapeCollector shapes;
    for (const char* json : {R"({"_id": 1, "a": {"x": 1}})", R"({"a": "none", "c": {}})",
                             R"({"b": {"y": {"z": 1}}})", R"({"b": {"w": 2}})"})
        ASSERT_TRUE(shapes.AddDocument(JsonToBson(json)->SaveToString()));
    const auto names = [&](int depth) {
        std::vector<std::string> out;
        ForEachFlattenedShape(
            shapes.Root(), depth,
            [&out](const std::string& name, const TFieldShape&) { out.push_back(name); });
        return out;
    };
    // "a" held a text besides its documents, so it keeps a column; "c" only held an empty one.
    EXPECT_EQ(names(0), (std::vector<std::string>{"_id", "a", "c", "b"}));
    EXPECT_EQ(names(1), (std::vector<std::string>{"_id", "a", "a.x", "c", "b.y", "b.w"}));
    EXPECT_EQ(names(2), (std::vector<std::string>{"_id", "a", "a.x", "c", "b.y.z", "b.w"}));
    const TFieldShape* found = FindFlattenedShape(shapes.Root(), "b.y.z", 2);
    ASSERT_NE(found, nullptr);
    EXPECT_TRUE(found->Has(BsonType::Int32));
    EXPECT_EQ(FindFlattenedShape(shapes.Root(), "b.y.z", 1), nullptr);
}

TEST(FlattenedFieldsTest, UnmappedCountUsesTheSplitNamesAndCountsASecondFieldOfOneName) {
    TUnmappedFieldCounter counter({"a.b", "n"}, true, 1);
    for (const char* json :
         {R"({"_id": {"k": 1}, "a": {"b": 1}, "n": 0})", R"({"a.b": 1, "a": {"b": 2, "c": 3}})",
          R"({"a": 5, "n": {"deep": 1}})", R"({"a": {"c": 1}, "x": {"y": {"z": 1}}})"})
        counter.Count(*JsonToBson(json));
    EXPECT_EQ(counter.Documents(), 3);
    EXPECT_EQ(counter.Fields(), (std::vector<std::pair<std::string, std::int64_t>>{
                                    {"a.c", 2}, {"a", 1}, {"a.b", 1}, {"n.deep", 1}, {"x.y", 1}}));
}

}  // namespace
}  // namespace quarnel
