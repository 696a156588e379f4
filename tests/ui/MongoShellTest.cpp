// Documents as the MongoDB query window shows them, and the texts it treats as counts.
#include <gtest/gtest.h>

#include "mongo/bsonUtils.h"
#include "ui/MongoShell.h"
#include "util/DateTime.h"

namespace quarnel {
namespace {

// Builds one document holding each value kind and checks the shell text. The "ObjectID(...)" text
// becomes ObjectId, and the datetime becomes ISODate with milliseconds and a Z suffix. The int64
// becomes NumberLong while the int32 stays bare, and quotes inside text are escaped. Nested
// documents and arrays indent two more spaces per level, and an empty array stays on one line as
// [].
TEST(MongoShell, TypedValuesReadAsInTheShell) {
    const IBSONDocumentPtr doc = NewDocument();
    doc->Set_Item("_id", Variant("ObjectID(\"5f1d7c2e9b1e8a3d4c6b2a10\")"));
    doc->Set_Item("when", Variant::DateTime(EncodeDateTime(2024, 3, 9, 14, 5, 7, 250)));
    // 9007199254740993 is one above 2^53, so a double could not hold it exactly; NumberLong must
    // keep the last digit 3.
    doc->Set_Item("big", Variant(static_cast<int64_t>(9007199254740993LL)));
    doc->Set_Item("n", Variant(static_cast<int32_t>(42)));
    doc->Set_Item("price", Variant(2.5));
    doc->Set_Item("name", Variant("say \"hi\""));
    doc->Set_Item("none", Variant::Null());
    const IBSONDocumentPtr inner = NewDocument();
    inner->Set_Item("ok", Variant(true));
    doc->Set_Item("inner", Variant(inner));
    doc->Set_Item("tags", Variant::ArrayOf({Variant("a"), Variant(static_cast<int32_t>(1))}));
    doc->Set_Item("empty", Variant::ArrayOf({}));
    EXPECT_EQ(ShellJson(doc),
              "{\n"
              "  \"_id\": ObjectId(\"5f1d7c2e9b1e8a3d4c6b2a10\"),\n"
              "  \"when\": ISODate(\"2024-03-09T14:05:07.250Z\"),\n"
              "  \"big\": NumberLong(9007199254740993),\n"
              "  \"n\": 42,\n"
              "  \"price\": 2.5,\n"
              "  \"name\": \"say \\\"hi\\\"\",\n"
              "  \"none\": null,\n"
              "  \"inner\": {\n"
              "    \"ok\": true\n"
              "  },\n"
              "  \"tags\": [\n"
              "    \"a\",\n"
              "    1\n"
              "  ],\n"
              "  \"empty\": []\n"
              "}");
    // A text that only looks a little like an id stays a text.
    EXPECT_EQ(ShellValue(Variant("ObjectID(\"xyz\")")), "\"ObjectID(\\\"xyz\\\")\"");
    // An empty document prints as {} with no line breaks, unlike the indented layout above.
    EXPECT_EQ(ShellJson(NewDocument()), "{}");
}

// Each text is checked against both predicates. Every count form, including find(...).count(), is
// a count and not a find. A find with or without limit is a find, and a command like db.stats() is
// neither.
TEST(MongoShell, CountAndFindTexts) {
    struct Case {
        const char* text;
        bool count;
        bool find;
    };
    for (const Case& c :
         {Case{"db.orders.count()", true, false}, Case{"db.orders.count({\"a\": 1})", true, false},
          Case{"db.orders.countDocuments({})", true, false},
          Case{"db.orders.find({\"a\": 1}).count()", true, false},
          Case{"db.orders.find()", false, true}, Case{"db.orders.find().limit(5)", false, true},
          Case{"db.stats()", false, false}}) {
        // The streamed text names the failing case in the test output.
        EXPECT_EQ(IsCountText(c.text), c.count) << c.text;
        EXPECT_EQ(IsFindText(c.text), c.find) << c.text;
    }
}

}  // namespace
}  // namespace quarnel
