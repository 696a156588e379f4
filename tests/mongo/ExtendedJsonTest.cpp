// Extended JSON keeps what a value was in BSON, told by the decoder and not by its text.
#include <gtest/gtest.h>

#include <string>

#include "mongo/ExtendedJson.h"
#include "mongo/bsonDoc.h"
#include "mongo/bsonUtils.h"

namespace quarnel {
namespace {

using namespace std::string_literals;

// {"v": <string>} in BSON.
std::string DocumentWithString(const std::string& text) {
    std::string body;
    body += '\x02';
    body += "v";
    body += '\0';
    const auto n = static_cast<std::int32_t>(text.size() + 1);
    body.append(reinterpret_cast<const char*>(&n), 4);
    body += text;
    body += '\0';
    const auto total = static_cast<std::int32_t>(body.size() + 5);
    std::string doc(reinterpret_cast<const char*>(&total), 4);
    return doc + body + '\0';
}

// Strings that look like the texts other types are held as stay strings.
TEST(ExtendedJsonTest, StringsThatLookLikeOtherTypesStayStrings) {
    const std::string lookalikes[] = {
        "ObjectID(\"5f1d7a6b2c3d4e5f60718293\")",      std::string(bsonRegExPrefix) + "/a/i",
        std::string(bsonJavaScriptCodePrefix) + "x=1", "MaxKey",
        "{00112233-4455-6677-8899-AABBCCDDEEFF}",      "1.5E+3",
    };
    for (const std::string& text : lookalikes) {
        auto doc = NewDocument();
        doc->LoadWhole(DocumentWithString(text));
        std::string expected = "{\"v\":\"";
        AppendJsonEscaped(expected, text);
        EXPECT_EQ(RelaxedExtendedJson(Variant(doc)), expected + "\"}") << text;
    }
}

// A document loaded again over one that held other types keeps none of their marks.
TEST(ExtendedJsonTest, ReloadedValuesKeepNoEarlierType) {
    // {"v": ObjectId("000102030405060708090a0b")}
    std::string oid =
        "\x14\0\0\0\x07v\0"s + "\x00\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b"s + "\0"s;
    auto doc = NewDocument();
    doc->LoadWhole(oid);
    EXPECT_EQ(RelaxedExtendedJson(Variant(doc)), R"({"v":{"$oid":"000102030405060708090a0b"}})");
    doc->LoadWhole(DocumentWithString("ObjectID(\"000102030405060708090a0b\")"));
    EXPECT_EQ(RelaxedExtendedJson(Variant(doc)),
              R"j({"v":"ObjectID(\"000102030405060708090a0b\")"})j");
}

// Values made in memory are written by their kind.
TEST(ExtendedJsonTest, ValuesMadeInMemoryFollowTheirKind) {
    struct Case {
        Variant value;
        std::string json;
    };
    const Case cases[] = {
        {Variant(std::int32_t{7}), "7"},
        {Variant(std::int64_t{-9007199254740993}), "-9007199254740993"},
        {Variant(2.0), "2.0"},
        {Variant(0.1), "0.1"},
        {Variant(1e300), "1e+300"},
        {Variant(-0.0), "-0.0"},
        {Variant::Null(), "null"},
        {Variant(true), "true"},
        {Variant("a\"b"), "\"a\\\"b\""},
        {Variant::Bytes(std::string_view("\x01\x02", 2)),
         R"({"$binary":{"base64":"AQI=","subType":"00"}})"},
        {Variant::ArrayOf({Variant(std::int32_t{1}), Variant("x")}), R"([1,"x"])"},
    };
    for (const Case& c : cases) EXPECT_EQ(RelaxedExtendedJson(c.value), c.json) << c.json;
}

}  // namespace
}  // namespace quarnel
