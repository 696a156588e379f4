/*
 * Tests the JSON reader and writer of the BSON document layer. JsonToBson parses relaxed JSON into
 * a document, or into an existing one. Relaxed JSON here means unquoted keys, spaced keywords,
 * ISODate and new Date forms, and repeated keys. BsonToJson writes a document back as strict JSON.
 * The tests also pin the exact text of decode and encode errors, JsonEscape's escaping and
 * FloatToStrGeneral's number text. Regional settings are process-wide state, so the one test that
 * changes them puts the ISO settings back before it ends.
 */
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>

#include <string>

#include "mongo/bsonUtils.h"
#include "util/DateTime.h"
#include "util/RegionalSettings.h"

namespace quarnel {
namespace {

// Returns the message of whatever JsonToBson throws, so a test can compare the whole error text;
// an input that parses returns "(no error)" and shows up as a mismatch.
std::string DecodeError(std::string_view json) {
    try {
        JsonToBson(json);
    } catch (const std::exception& e) {
        return e.what();
    }
    return "(no error)";
}

TEST(JsonTest, ReadsUnquotedKeysAndNumberKinds) {
    auto doc = JsonToBson(" { listDatabases: 1 } ");
    EXPECT_EQ(doc->Get_Item("listDatabases"), Variant(1));
    EXPECT_EQ(doc->ToVarArray().size(), 1u);

    struct Case {
        const char* json;
        Variant expected;
    };
    // Integers stay 32-bit while they fit and become 64-bit past that; a value beyond int64, such
    // as 2^64, or one with a fraction or exponent becomes a double. -0 is integer zero,
    // -2147483648 is expected as 64-bit, and "t r u e" shows spaces are skipped inside keywords.
    const Case cases[] = {
        {"{a:1.5e3}", Variant(1500.0)},
        {"{a:-0}", Variant(0)},
        {"{a:-12}", Variant(-12)},
        {"{a:2147483647}", Variant(2147483647)},
        {"{a:2147483648}", Variant(std::int64_t{2147483648})},
        {"{a:3000000000}", Variant(std::int64_t{3000000000})},
        {"{a:-2147483648}", Variant(std::int64_t{-2147483648LL})},
        {"{a:-9223372036854775808}", Variant(std::int64_t{INT64_MIN})},
        {"{a:18446744073709551616}", Variant(18446744073709551616.0)},
        {"{a:0.25}", Variant(0.25)},
        {"{a:-1E-2}", Variant(-0.01)},
        {"{\"a\" : \"x\"}", Variant("x")},
        {"{a:t r u e}", Variant(true)},
        {"{a:false}", Variant(false)},
        {"{a:null}", Variant::Null()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        Variant v = JsonToBson(c.json)->Get_Item("a");
        // The type is checked as well as the value, which pins the numeric kind each literal maps
        // to.
        EXPECT_EQ(v.Type(), c.expected.Type());
        EXPECT_EQ(v, c.expected);
    }
    // A null member is stored (not absent).
    EXPECT_NE(JsonToBson("{a:null}")->Find("a"), nullptr);
}

// EXPECT rather than ASSERT is used below, so the restore at the end still runs when a check fails
// and later tests keep a point as decimal separator.
TEST(JsonTest, DecimalPointIgnoresRegionalSettings) {
    RegionalSettings comma = RegionalSettings::Iso();
    comma.decimalSeparator = ',';
    SetRegionalSettings(comma);
    EXPECT_EQ(JsonToBson("{a:1.5}")->Get_Item("a"), Variant(1.5));
    EXPECT_EQ(BsonToJson(BuildDocument({"a", 1.5})), "{\"a\":1.5}");
    SetRegionalSettings(RegionalSettings::Iso());
}

TEST(JsonTest, StringsAndEscapes) {
    auto doc = JsonToBson(R"({"k\"ey":"a\/b\\c\b\f\n\r\t\u00e9\u0041", u:"\ud83d\ude00"})");
    EXPECT_EQ(doc->Get_Item("k\"ey"), Variant("a/b\\c\b\f\n\r\t\xC3\xA9"
                                              "A"));
    EXPECT_EQ(doc->Get_Item("u"), Variant("\xF0\x9F\x98\x80"));
    EXPECT_EQ(JsonEscape("a/b"), "a\\/b");
    EXPECT_EQ(JsonEscape("\t"), "\\t");
    EXPECT_EQ(JsonEscape("\x01"), "\\u0001");
    EXPECT_EQ(JsonEscape("\x1F\"\\\b\f\n\r"), "\\u001F\\\"\\\\\\b\\f\\n\\r");
    EXPECT_EQ(JsonEscape("\xC3\xA9"), "\xC3\xA9");
}

TEST(JsonTest, DateForms) {
    // In new Date the month is 1-based, since (2020, 1, 2) is written as 2020-01-02. A date-only
    // ISODate gets midnight, and the +08:00 offset of g is dropped, so its clock time is written
    // as given.
    auto doc = JsonToBson(R"({d: ISODate("2020-01-02T03:04:05.678Z"), e: new Date(2020, 1, 2),
                             f: ISODate("2020-01-02"), g: ISODate("2020-01-02T03:04:05+08:00")})");
    EXPECT_EQ(doc->Get_Item("d").Type(), varDate);
    EXPECT_EQ(BsonToJson(doc),
              "{\"d\":\"2020-01-02T03:04:05.678\",\"e\":\"2020-01-02T00:00:00.000\","
              "\"f\":\"2020-01-02T00:00:00.000\",\"g\":\"2020-01-02T03:04:05.000\"}");
    EXPECT_DOUBLE_EQ(doc->Get_Item("e").AsDateTime(), EncodeDateTime(2020, 1, 2));
    // The writer makes no ISODate form: its output reads back as text.
    auto back = JsonToBson(BsonToJson(doc));
    EXPECT_EQ(back->Get_Item("d"), Variant("2020-01-02T03:04:05.678"));
    // Impossible dates and non-numbers are conversion errors.
    EXPECT_THROW(JsonToBson("{d: new Date(2020, 13, 1)}"), std::invalid_argument);
    EXPECT_THROW(JsonToBson("{d: ISODate(\"20x0-01-02\")}"), std::invalid_argument);
    // new Date with only two arguments is rejected too.
    EXPECT_THROW(JsonToBson("{d: new Date(2020, 1)}"), std::invalid_argument);
}

TEST(JsonTest, ObjectsArraysAndMerging) {
    // The repeated key a merges its two embedded documents. Arrays take their element type when
    // every element has one kind, and varAny when mixed, empty or nested.
    auto doc =
        JsonToBson("{a:{x:1}, b:[1,2], c:[1,\"x\"], d:[], e:[{y:2},{y:3}], a:{z:2}, f:[[1]]}");
    IBSONDocumentPtr a = DocumentFromValue(doc->Get_Item("a"));
    EXPECT_EQ(a->Get_Item("x"), Variant(1));  // merged, not replaced
    EXPECT_EQ(a->Get_Item("z"), Variant(2));
    EXPECT_EQ(doc->Get_Item("b").Type(), varArray | varInteger);
    EXPECT_EQ(doc->Get_Item("c").Type(), varArray | varAny);
    EXPECT_EQ(doc->Get_Item("d").Type(), varArray | varAny);
    EXPECT_EQ(doc->Get_Item("e").Type(), varArray | varDocument);
    EXPECT_EQ(doc->Get_Item("f").Type(), varArray | varAny);
    EXPECT_EQ(
        BsonToJson(doc),
        "{\"a\":{\"x\":1,\"z\":2},\"b\":[1,2],\"c\":[1,\"x\"],\"d\":[],\"e\":[{\"y\":2},{\"y\":3}],"
        "\"f\":[[1]]}");
    // Into an existing document: members replaced, embedded documents merged.
    auto existing = BuildDocument({"k", 1, "sub", "[", "p", 1, "]"});
    JsonToBson("{k: 2, sub: {q: 2}}", existing);
    EXPECT_EQ(BsonToJson(existing), "{\"k\":2,\"sub\":{\"p\":1,\"q\":2}}");
}

TEST(JsonTest, DecodeErrorsWithContext) {
    struct Case {
        const char* json;
        const char* message;
    };
    // A positioned message ends in \r\n(#N), where N is the 1-based position of the offending
    // character. That character is marked between " >>> " and " <<< ", and a long prefix is cut to
    // "...". In "{a: nul}", '}' is the 8th character. Unclosed input reports only how many objects
    // or arrays are still open.
    const Case cases[] = {
        {"{a: nul}", "JSON null misspelled\r\n(#8)\"{a: nul >>> } <<< \""},
        {"{a:1} x", "JSON with unexpected data past end #7"},
        {"[1]", "JSON doesn't define an object, \"{\" expected.\r\n(#1)\" >>> [ <<< 1]\""},
        {"{a:1 b:2}", "JSON element not delimited by comma\r\n(#6)\"{a:1  >>> b <<< :2}\""},
        {"{a 1}", "JSON key, value not separated by colon\r\n(#4)\"{a  >>> 1 <<< }\""},
        {"{a:\"\\x\"}", "JSON Unknown escape sequence\r\n(#6)\"{a:\"\\ >>> x <<< \"}\""},
        {"{a:\"\\u00G0\"}", "JSON Invalid espace sequence\r\n(#9)\"{a:\"\\u00 >>> G <<< 0\"}\""},
        {"{a:tru}", "JSON true misspelled\r\n(#7)\"{a:tru >>> } <<< \""},
        {"{a:fals}", "JSON false misspelled\r\n(#8)\"{a:fals >>> } <<< \""},
        {"{a:new Data(1,2,3)}", "JSON Date misspelled\r\n(#11)\"...:new Dat >>> a <<< (1,2,3)}\""},
        {"{a:nope}", "JSON Unrecognized value type\r\n(#5)\"{a:n >>> o <<< pe}\""},
        {"{a:ISOdate(\"x\")}", "JSON ISODate misspelled\r\n(#7)\"{a:ISO >>> d <<< ate(\"x\")\""},
        {"{a:x}", "JSON Unrecognized value type\r\n(#4)\"{a: >>> x <<< }\""},
        {"{a:[1,{b:2}", "JSON with 2 objects or arrays not closed"},
        {"{a:\"open", "JSON with 1 objects or arrays not closed"},
        {"", "JSON doesn't define an object, \"{\" expected.\r\n(#1)\" >>>  <<< \""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(DecodeError(c.json), c.message);
    }
    // The thrown type is EJsonDecodeException, here for trailing text with no space.
    EXPECT_THROW(JsonToBson("{a:1}x"), EJsonDecodeException);
    // Positions count UTF-16 code units.
    EXPECT_EQ(DecodeError("{\"\xC3\xA9\xF0\x9F\x98\x80\":x}"),
              "JSON Unrecognized value type\r\n(#8)\"{\"\xC3\xA9\xF0\x9F\x98\x80\": >>> x <<< }\"");
}

// Decoding into a document is not undone on failure: members read before the error stay in it.
TEST(JsonTest, FailedDecodeKeepsEarlierMembers) {
    auto doc = NewDocument();
    EXPECT_THROW(JsonToBson("{a:1, b:x}", doc), EJsonDecodeException);
    EXPECT_EQ(doc->Get_Item("a"), Variant(1));
}

TEST(JsonTest, DeepNestingFailsCleanly) {
    // With 100000 unclosed arrays, the reader must end with a decode error; the test checks only
    // the exception type.
    std::string json = "{a:" + std::string(100000, '[');
    EXPECT_THROW(JsonToBson(json), EJsonDecodeException);
}

// Byte strings are written as arrays of unsigned numbers, a null document pointer as null, and
// dates with milliseconds and no zone.
TEST(JsonTest, WritesEveryKind) {
    auto doc = NewDocument();
    doc->Set_Item("n", Variant::Null());
    doc->Set_Item("i", Variant(-5));
    doc->Set_Item("l", Variant(std::int64_t{1} << 40));
    doc->Set_Item("d", Variant(0.1));
    doc->Set_Item("t", Variant("a\"b/"));
    doc->Set_Item("b", Variant(true));
    doc->Set_Item("y", Variant::Bytes(std::string("\x00\xFF", 2)));
    doc->Set_Item("dt", Variant::DateTime(EncodeDateTime(1999, 12, 31, 23, 59, 58, 7)));
    doc->Set_Item("e", Variant(IBSONDocumentPtr()));
    EXPECT_EQ(BsonToJson(doc),
              "{\"n\":null,\"i\":-5,\"l\":1099511627776,\"d\":0.1,\"t\":\"a\\\"b\\/\",\"b\":true,"
              "\"y\":[0,255],\"dt\":\"1999-12-31T23:59:58.007\",\"e\":null}");
}

TEST(JsonTest, FloatText) {
    struct Case {
        double value;
        const char* text;
    };
    // Up to 15 significant digits are kept and trailing zeros dropped. The exponent form, with an
    // uppercase E, is used from 1E15 upwards and below 1E-4.
    const Case cases[] = {
        {1.5, "1.5"},
        {-2.0, "-2"},
        {0.1, "0.1"},
        {1.0 / 3, "0.333333333333333"},
        {123456789012345.0, "123456789012345"},
        {1e15, "1E15"},
        {1.5e20, "1.5E20"},
        {0.0001, "0.0001"},
        {0.00001, "1E-5"},
        {-1.25e-7, "-1.25E-7"},
        {0.0, "0"},
        {100.0, "100"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(FloatToStrGeneral(c.value), c.text);
    }
    // The optional second argument sets the decimal separator.
    EXPECT_EQ(FloatToStrGeneral(1.5, ','), "1,5");
}

// FloatTextNamesValue promises that the 15-digit text reads back as the very same double: never
// wrong when it says so, and it says so for the short decimals data is mostly made of.
TEST(JsonTest, FloatTextNamesValueOnlyWhenTheTextReadsBackAsIt) {
    // The bits are compared with memcmp, so -0.0 is told apart from 0.0, and a NaN can still match
    // itself, where == would treat both differently.
    auto readsBack = [](double value) {
        const std::string text = FloatToStrGeneral(value);
        double back = 0;
        std::from_chars(text.data(), text.data() + text.size(), back);
        return std::memcmp(&back, &value, sizeof value) == 0;
    };
    struct Case {
        double value;
        bool names;
    };
    // 0.1 + 0.2 prints as 0.3, a different double, so it is not named; the same goes for 1/3,
    // -0.0, infinity and NaN.
    const Case cases[] = {{1.5, true},        {0.1, true},          {-2.5e-7, true},
                          {123456.789, true}, {0.0, true},          {999999999999999.0, true},
                          {1e-15, true},      {0.1 + 0.2, false},   {1.0 / 3, false},
                          {-0.0, false},      {1e15, false},        {2.5e-16, false},
                          {HUGE_VAL, false},  {std::nan(""), false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(FloatTextNamesValue(c.value), c.names);
        if (c.names) {
            EXPECT_TRUE(readsBack(c.value));
        }
    }
    // Random doubles: raw bits over every magnitude, and decimals of a few digits.
    std::mt19937_64 random(20261214);
    int named = 0;
    for (int i = 0; i < 200000; ++i) {
        double value = 0;
        // Even draws are raw bit patterns, including NaNs and infinities. Odd draws are n / 10^k
        // with |n| < 1000000 and k < 12, for example -123456 / 10^3 = -123.456.
        if (i % 2 == 0) {
            const std::uint64_t bits = random();
            std::memcpy(&value, &bits, sizeof value);
        } else {
            value = static_cast<double>(static_cast<std::int64_t>(random() % 2000000) - 1000000) /
                    std::pow(10.0, static_cast<double>(random() % 12));
        }
        if (!FloatTextNamesValue(value)) continue;
        ++named;
        ASSERT_TRUE(readsBack(value)) << FloatToStrGeneral(value);
    }
    // Half of the 200000 draws are short decimals, so more than 90000 named means nearly all of
    // them are.
    EXPECT_GT(named, 90000);  // nearly every short decimal
}

TEST(JsonTest, EncodeErrorsNameThePath) {
    struct Case {
        Variant value;
        const char* message;
    };
    auto multi = std::make_shared<VariantArray>();
    // Two dimensions are enough to reach the multi-dimensional error.
    multi->dimensions = 2;
    Variant multiValue;
    multiValue.SetArray(multi);
    // Each message ends with the path: the quoted keys, then #1 for the index inside the array.
    // Type codes are printed as four hex digits.
    const Case cases[] = {
        {Variant(), "Unsupported variant type 0000 \"a\" \"b\" #1"},
        {Variant::OfKind(varError), "Unsupported variant type 000A \"a\" \"b\" #1"},
        {Variant::OfKind(varDispatch), "No supported interface found on object \"a\" \"b\" #1"},
        {Variant::OfKind(varByRef | varInteger), "VarByRef: not implemented \"a\" \"b\" #1"},
        {multiValue, "VarArray: multi-dimensional arrays not supported \"a\" \"b\" #1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        auto inner = NewDocument();
        // The bad value is the second array element, which gives the index 1.
        inner->Set_Item("b", Variant::ArrayOf({Variant(1), c.value}));
        auto doc = NewDocument();
        doc->Set_Item("a", Variant(inner));
        try {
            BsonToJson(doc);
            // ADD_FAILURE is used instead of FAIL so the loop goes on to the remaining cases.
            ADD_FAILURE() << "no error";
        } catch (const EJsonEncodeException& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

}  // namespace
}  // namespace quarnel
