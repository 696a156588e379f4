/*
 * These tests drive the BSON document class through hand-written byte strings and check round
 * trips, type mapping, exact error texts and offsets, and reload behaviour. Small helpers turn
 * spaced hexadecimal into bytes and back, so every expected encoding can be read field by field.
 * Several tests load a second stream into the same document to check that element slots and
 * embedded document objects are reused. They also check that elements absent from the newer stream
 * are hidden and that element order follows first appearance. The last test checks that `FindNear`
 * agrees with `Find` whatever position hint it is given.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "mongo/bsonDoc.h"
#include "util/DateTime.h"

namespace quarnel {
namespace {

std::string FromHex(std::string_view hex) {
    std::string out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        // On a space, `--i` cancels one step of the `i += 2`, so the net advance is one character
        // and the next pair starts after the space. At `i == 0` the unsigned wrap still lands on
        // 1.
        if (hex[i] == ' ') {
            --i;
            continue;
        }
        out.push_back(static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
    }
    return out;
}

// Digits are uppercase, so expected hex literals must be uppercase too.
std::string ToHex(std::string_view bytes) {
    static const char d[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : bytes) {
        out.push_back(d[c >> 4]);
        out.push_back(d[c & 15]);
    }
    return out;
}

IBSONDocumentPtr Decode(std::string_view hex) {
    auto doc = NewDocument();
    doc->LoadWhole(FromHex(hex));
    return doc;
}

// The message is returned as a string so a mismatch shows the actual text. A load that succeeds
// yields the marker `(no error)`.
std::string DecodeError(std::string_view hex) {
    auto doc = NewDocument();
    try {
        doc->LoadWhole(FromHex(hex));
    } catch (const std::exception& e) {
        return e.what();
    }
    return "(no error)";
}

// Regex and JavaScript code values are exchanged as text that starts with these library prefixes.
const std::string kRegEx(bsonRegExPrefix);
const std::string kCode(bsonJavaScriptCodePrefix);

TEST(BsonDocTest, EmptyDocumentIsFiveBytes) {
    auto doc = NewDocument();
    // An empty document is its int32 length 5, little-endian, followed by the terminating zero
    // byte.
    EXPECT_EQ(ToHex(doc->SaveToString()), "0500000000");
    auto back = Decode("0500000000");
    EXPECT_TRUE(back->ToVarArray().empty());
}

TEST(BsonDocTest, SingleInt32Element) {
    auto doc = NewDocument();
    doc->Set_Item("a", Variant(1));
    // The bytes are: length 12, type 0x10 (int32), key "a" with its terminator, the value 1 in
    // four bytes, and the closing zero.
    EXPECT_EQ(ToHex(doc->SaveToString()), "0C0000001061000100000000");
    auto back = Decode("0C0000001061000100000000");
    EXPECT_EQ(back->Get_Item("a").Type(), varInteger);
    EXPECT_EQ(back->Get_Item("a").AsInt32(), 1);
}

TEST(BsonDocTest, NullDroppedAtDocumentLevelButKeptInArrays) {
    auto doc = NewDocument();
    doc->Set_Item("n", Variant::Null());
    // A null at document level writes no element, so the document stays at five bytes.
    EXPECT_EQ(ToHex(doc->SaveToString()), "0500000000");
    doc->Set_Item("a", Variant::ArrayOf({Variant::Null()}));
    // {a: [null]}: the array holds one 0x0A element under key "0".
    EXPECT_EQ(ToHex(doc->SaveToString()),
              "10000000"
              "04"
              "6100"
              "08000000"
              "0A3000"
              "00"
              "00");
}

// An array whose items are all int32 reports `varArray | varInteger`. Mixed, nested or empty
// arrays report `varArray | varAny`.
TEST(BsonDocTest, ArrayElementKinds) {
    struct Case {
        const char* name;
        const char* hex;
        VarType type;
    };
    const Case cases[] = {
        // {a: [1, 2]}
        {"int32 items", "1B000000 04 6100 13000000 10 3000 01000000 10 3100 02000000 00 00",
         varArray | varInteger},
        // {a: [1, "x"]}
        {"mixed items", "1D000000 04 6100 15000000 10 3000 01000000 02 3100 02000000 7800 00 00",
         varArray | varAny},
        // {a: [1, [2]]}
        {"nested array",
         "23000000 04 6100 1B000000 10 3000 01000000 04 3100 0C000000 10 3000 02000000 00 00 00",
         varArray | varAny},
        // {a: []}
        {"empty", "0D000000 04 6100 05000000 00 00", varArray | varAny},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto doc = Decode(c.hex);
        Variant a = doc->Get_Item("a");
        EXPECT_EQ(a.Type(), c.type);
        // Encoding gives the same bytes back.
        std::string hex = c.hex;
        // Spaces are stripped so the literal matches `ToHex` output.
        std::erase(hex, ' ');
        EXPECT_EQ(ToHex(doc->SaveToString()), hex);
    }
    auto nested = Decode(
        "23000000 04 6100 1B000000 10 3000 01000000 04 3100 0C000000 10 3000 02000000 00 00 00");
    const VariantArray& items = nested->Get_Item("a").AsArray();
    ASSERT_EQ(items.items.size(), 2u);
    // The inner array gets its own element type, int32 here, independent of the outer `varAny`.
    EXPECT_EQ(items.items[1].Type(), varArray | varInteger);
    EXPECT_EQ(items.items[1].AsArray().items[0].AsInt32(), 2);
}

TEST(BsonDocTest, ObjectIdTextBothWays) {
    auto doc = Decode("14000000 07 5F00 0123456789ABCDEF01234567 00");
    const std::string text = doc->Get_Item("_").AsText();
    EXPECT_EQ(text, "ObjectID(\"0123456789abcdef01234567\")");
    // The 36 characters are `ObjectID("` (10), 24 lowercase hex digits, and `")` (2).
    EXPECT_EQ(text.size(), 36u);
    EXPECT_EQ(ToHex(doc->SaveToString()), "14000000075F000123456789ABCDEF0123456700");
    auto upper = NewDocument();
    upper->Set_Item("_", Variant("ObjectID(\"0123456789ABCDEF01234567\")"));
    // Encoding accepts uppercase hex, and it produces the same 12 bytes.
    EXPECT_EQ(ToHex(upper->SaveToString()), "14000000075F000123456789ABCDEF0123456700");
    // Not hexadecimal: kept as a plain string rather than guessed bytes.
    auto bad = NewDocument();
    bad->Set_Item("_", Variant("ObjectID(\"0123456789ABCDEF0123456Z\")"));
    // Byte 4 is the first element's type byte, right after the 4-byte length. 0x02 is a BSON
    // string.
    EXPECT_EQ(bad->SaveToString()[4], 0x02);
}

TEST(BsonDocTest, UuidSubtypesDecodeToGuidTextAndEncodeAsSubtype4) {
    // {u: Binary(subtype, 00112233-4455-6677-8899-AABBCCDDEEFF as stored)}
    struct Case {
        const char* subtype;
        const char* text;
        const char* encoded;  // the bytes written back, always subtype 4
    };
    const Case cases[] = {
        // The standard UUID: RFC 4122 byte order, written back unchanged.
        {"04", "{00112233-4455-6677-8899-AABBCCDDEEFF}", "00112233445566778899AABBCCDDEEFF"},
        // The legacy subtype: GUID memory layout, the first three groups little-endian.
        {"03", "{33221100-5544-7766-8899-AABBCCDDEEFF}", "33221100554477668899AABBCCDDEEFF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.subtype);
        auto doc = Decode(std::string("1D000000 05 7500 10000000 ") + c.subtype +
                          " 00112233445566778899AABBCCDDEEFF 00");
        EXPECT_EQ(doc->Get_Item("u").AsText(), c.text);
        const std::string written = ToHex(doc->SaveToString());
        // Subtype 3 input is reordered on writing, so the GUID text survives the switch to subtype
        // 4. Decoding the written bytes gives the same text again.
        EXPECT_EQ(written, std::string("1D00000005750010000000") + "04" + c.encoded + "00");
        EXPECT_EQ(Decode(written)->Get_Item("u").AsText(), c.text);
    }
    auto bad = NewDocument();
    bad->Set_Item("u", Variant("{33221100-5544-7766-8899-AABBCCDDEEFG}"));
    // Unlike an ObjectID with a bad digit, a malformed GUID text is refused with an exception
    // rather than stored as a string.
    EXPECT_THROW(bad->SaveToString(), EBSONException);
}

// The little-endian bytes of a date element's milliseconds, as hexadecimal.
std::string MillisHex(std::int64_t ms) {
    std::string bytes;
    // The cast to uint64 makes the right shifts of negative values well defined. For example, 1
    // gives "0100000000000000".
    for (int i = 0; i < 8; ++i)
        bytes.push_back(static_cast<char>(static_cast<std::uint64_t>(ms) >> (8 * i)));
    return ToHex(bytes);
}

TEST(BsonDocTest, DatesKeepTheirInstantOrAreRefused) {
    auto doc = Decode("10000000 09 6400 0000000000000000 00");
    EXPECT_EQ(doc->Get_Item("d").Type(), varDate);
    // Zero milliseconds is the Unix epoch, which is day 25569 on a day count that starts
    // 1899-12-30.
    EXPECT_DOUBLE_EQ(doc->Get_Item("d").AsDateTime(), 25569.0);
    // Before 1899-12-30, and in years beyond 1 to 9999: the same instant back, to the millisecond.
    for (std::int64_t ms : {std::int64_t{-2209161600001}, std::int64_t{253402300800000},
                            DaysFromCivil(0, 2, 29) * kMillisPerDay + 1,
                            DaysFromCivil(-1, 12, 31) * kMillisPerDay + 86399999,
                            DaysFromCivil(kMaxYear, 12, 31) * kMillisPerDay + 86399999}) {
        SCOPED_TRACE(ms);
        const std::string hex = "10000000096400" + MillisHex(ms) + "00";
        // Each instant must survive decode and re-encode byte for byte.
        EXPECT_EQ(ToHex(Decode(hex)->SaveToString()), hex);
    }
    // Beyond those years a date-time value would name another instant: the document is refused.
    EXPECT_EQ(DecodeError("10000000 09 6400 " + MillisHex(INT64_MAX) + " 00"),
              "BSON date-time out of range (9223372036854775807) at offset 00000004");
    // Here the int32 element "a" takes 1 + 2 + 4 = 7 bytes, so the date starts at 4 + 7 = 11,
    // which is 0x0B.
    EXPECT_EQ(DecodeError("17000000 10 6100 01000000 09 6400 " + MillisHex(INT64_MIN) + " 00"),
              "BSON date-time out of range (-9223372036854775808) at offset 0000000B");
    // A day count of 1e300 has no millisecond equivalent, so encoding throws and names the key.
    doc->Set_Item("d", Variant::DateTime(1e300));
    try {
        doc->SaveToString();
        ADD_FAILURE() << "no error";
    } catch (const EBSONException& e) {
        EXPECT_STREQ(e.what(), "Date-time value out of range \"d\"");
    }
}

TEST(BsonDocTest, RegularExpressionAndCodeTexts) {
    // {r: /ab/i}
    auto doc = Decode("0D000000 0B 7200 616200 6900 00");
    EXPECT_EQ(doc->Get_Item("r").AsText(), kRegEx + "/ab/i");
    EXPECT_EQ(ToHex(doc->SaveToString()),
              "0D0000000B72006162006900"
              "00");
    // Text after the prefix with no leading slash becomes the whole pattern with empty options,
    // written as 616200 then 00.
    auto noSlash = NewDocument();
    noSlash->Set_Item("r", Variant(kRegEx + "ab"));
    EXPECT_EQ(ToHex(noSlash->SaveToString()),
              "0C0000000B7200616200"
              "0000");
    // {r: /a\/b/m}: a "/" in the pattern stays in the pattern.
    auto slash = Decode("0E000000 0B 7200 612F6200 6D00 00");
    // The decoded text "/a/b/m" re-encodes to pattern a/b and option m, so the split is made at
    // the last slash.
    EXPECT_EQ(slash->Get_Item("r").AsText(), kRegEx + "/a/b/m");
    EXPECT_EQ(ToHex(slash->SaveToString()), "0E0000000B7200612F62006D0000");
    // {c: Code("x=1")}
    auto code = Decode("10000000 0D 6300 04000000 783D3100 00");
    EXPECT_EQ(code->Get_Item("c").AsText(), kCode + "x=1");
    EXPECT_EQ(ToHex(code->SaveToString()), "100000000D630004000000783D310000");
}

TEST(BsonDocTest, ScalarKindsBothWays) {
    auto doc = NewDocument();
    doc->Set_Item("d", Variant(1.5));
    doc->Set_Item("s", Variant("h\xC3\xA9"));
    doc->Set_Item("t", Variant(true));
    doc->Set_Item("f", Variant(false));
    doc->Set_Item("l", Variant(std::int64_t{-2}));
    doc->Set_Item("b", Variant::Bytes(std::string("\x01\x02", 2)));
    doc->Set_Item("w", Variant::IntegerOfKind(varSmallint, -7));
    doc->Set_Item("g", Variant::FloatOfKind(varSingle, 0.5));
    const std::string bytes = doc->SaveToString();
    auto back = NewDocument();
    back->LoadWhole(bytes);
    EXPECT_EQ(back->Get_Item("d"), Variant(1.5));
    EXPECT_EQ(back->Get_Item("s"), Variant("h\xC3\xA9"));
    EXPECT_EQ(back->Get_Item("t"), Variant(true));
    EXPECT_EQ(back->Get_Item("f"), Variant(false));
    EXPECT_EQ(back->Get_Item("l"), Variant(std::int64_t{-2}));
    EXPECT_EQ(back->Get_Item("b").Type(), varBytes);
    EXPECT_EQ(back->Get_Item("b").AsBytes(), std::string("\x01\x02", 2));
    // A smallint comes back as a plain int32 and a single as a double. Only the values are kept,
    // not the narrower kinds.
    EXPECT_EQ(back->Get_Item("w"), Variant(-7));
    EXPECT_EQ(back->Get_Item("g"), Variant(0.5));
    // Booleans: any non-zero byte is true; symbols read as text; timestamps as 64-bit integers.
    EXPECT_TRUE(Decode("09000000 08 6200 02 00")->Get_Item("b").AsBool());
    EXPECT_EQ(Decode("0E000000 0E 7300 02000000 7800 00")->Get_Item("s"), Variant("x"));
    // The eight timestamp bytes are read as one little-endian int64. The low word 1 comes first,
    // then the high word 2.
    EXPECT_EQ(Decode("10000000 11 7400 0100000002000000 00")->Get_Item("t"),
              Variant(std::int64_t{0x0000000200000001}));
}

TEST(BsonDocTest, EncodingErrors) {
    struct Case {
        const char* name;
        Variant value;
        const char* message;
    };
    // An array with two dimensions has no BSON form. It is built by hand because no shown
    // constructor makes one.
    auto multi = std::make_shared<VariantArray>();
    multi->dimensions = 2;
    Variant multiValue;
    multiValue.SetArray(multi);
    const Case cases[] = {
        {"empty", Variant(), "Unsupported variant type 0000 \"k\""},
        {"uint64", Variant::IntegerOfKind(varUInt64, 1), "Unsupported variant type 0015 \"k\""},
        {"error kind", Variant::OfKind(varError), "Unsupported variant type 000A \"k\""},
        {"object", Variant::OfKind(varDispatch), "No supported interface found on object \"k\""},
        {"by ref", Variant::OfKind(varByRef | varInteger), "VarByRef: not implemented"},
        {"multi-dim", multiValue, "VarArray: multi-dimensional arrays not supported"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto doc = NewDocument();
        doc->Set_Item("k", c.value);
        try {
            doc->SaveToString();
            ADD_FAILURE() << "no error";
        } catch (const std::exception& e) {
            // Messages give the variant type as four hex digits and the key in quotes.
            EXPECT_STREQ(e.what(), c.message);
        }
    }
    auto doc = NewDocument();
    doc->Set_Item("k", Variant::OfKind(varByRef | varInteger));
    // By-reference values raise `EInvalidOperation` in particular, which the loop above caught as
    // a `std::exception`.
    EXPECT_THROW(doc->SaveToString(), EInvalidOperation);
    // A key with a null character would corrupt the document.
    auto nul = NewDocument();
    // BSON keys are zero-terminated, so an embedded zero would cut the key short and misalign the
    // rest of the document.
    nul->Set_Item(std::string("a\0b", 3), Variant(1));
    EXPECT_THROW(nul->SaveToString(), EBSONException);
    EXPECT_THROW(NewDocument()->GetSizeMax(), EInvalidOperation);
    EXPECT_EQ(NewDocument()->GetClassID(), "{42534F4E-0000-0002-C000-000000000002}");
}

TEST(BsonDocTest, DecodingErrorMessages) {
    struct Case {
        const char* name;
        const char* hex;
        const char* message;
    };
    // In "truncated", 12 bytes are declared but only 9 are supplied. "Binary length" shows
    // FFFFFFFF read as the signed value -1.
    const Case cases[] = {
        {"truncated", "0C000000 10 6100 0100", "Unexpected end of stream"},
        {"more than declared", "0B000000 10 6100 01000000 00", "More BSON data than declared"},
        {"less than declared", "0D000000 10 6100 01000000 00", "Less BSON data than declared"},
        {"string terminator", "10000000 02 6100 04000000 616263FF 00",
         "BSON string incorrectly terminated at offset 00000004"},
        {"array too long", "14000000 04 6100 0B000000 10 3000 0A000000 00 00",
         "More BSON array data than declared at offset 00000012"},
        {"array too short", "14000000 04 6100 0D000000 10 3000 0A000000 00 00",
         "Less BSON array data than declared at offset 00000012"},
        {"binary subtype", "0E000000 05 6200 00000000 0A 00",
         "Unknown BSON binary type 0A at offset 00000004"},
        {"uuid length", "0F000000 05 7500 01000000 04 AA 00",
         "Unexpected UUID length (1) at offset 00000004"},
        {"element type", "0D000000 10 6100 01000000 20 00",
         "Unknown BSON element type 20 at offset 0000000B"},
        {"array index", "14000000 04 6100 0C000000 10 3100 0A000000 00 00",
         "Unexpected BSON array index key: \"1\"<>\"0\" at offset 0000000B"},
        {"string length", "0C000000 02 6100 00000000 00",
         "Invalid BSON string length 0 at offset 00000004"},
        {"bad utf-8", "0E000000 02 6100 02000000 E900 00",
         "Invalid UTF-8 in BSON text at offset 00000004"},
        {"binary length", "0D000000 05 7800 FFFFFFFF 00 00",
         "Invalid BSON binary length -1 at offset 00000004"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DecodeError(c.hex), c.message);
    }
    // Offsets count from the start of the innermost document being decoded.
    EXPECT_EQ(DecodeError("1C000000 10 7800 01000000 03 6400 0D000000 10 6100 01000000 20 00 00"),
              "Unknown BSON element type 20 at offset 0000000B");
}

TEST(BsonDocTest, FailedDecodeKeepsWhatWasStoredBefore) {
    auto doc = NewDocument();
    // {a: 1, b: <unknown type>}
    EXPECT_THROW(doc->LoadWhole(FromHex("14000000 10 6100 01000000 20 6200 00000000 00")),
                 EBSONException);
    // Elements stored before the failing element stay in place, and elements after it are never
    // created.
    EXPECT_EQ(doc->Get_Item("a"), Variant(1));
    EXPECT_TRUE(doc->Get_Item("b").IsNull());
}

TEST(BsonDocTest, ReloadingHidesStaleElementsAndKeepsFirstSeenOrder) {
    auto doc = NewDocument();
    auto first = NewDocument();
    first->Set_Item("a", Variant(1));
    first->Set_Item("b", Variant("x"));
    auto second = NewDocument();
    second->Set_Item("c", Variant(3));
    second->Set_Item("a", Variant(2));
    doc->LoadWhole(first->SaveToString());
    doc->LoadWhole(second->SaveToString());
    // Elements missing from the latest stream are hidden: `Get_Item` gives null and `Find` gives
    // nullptr.
    EXPECT_TRUE(doc->Get_Item("b").IsNull());
    EXPECT_EQ(doc->Find("b"), nullptr);
    auto list = doc->ToVarArray();
    // The slots are a and b from the first load, then c appended. Hidden b is left out, so the
    // list has two entries.
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].first, "a");  // first seen in the earlier load
    EXPECT_EQ(list[0].second, Variant(2));
    EXPECT_EQ(list[1].first, "c");
    // Encoding follows the element order, not the latest stream's.
    auto expected = NewDocument();
    expected->Set_Item("a", Variant(2));
    expected->Set_Item("c", Variant(3));
    EXPECT_EQ(doc->SaveToString(), expected->SaveToString());
    // A load leaves the document clean.
    EXPECT_FALSE(doc->IsDirty());
    doc->Set_Item("b", Variant("y"));
    EXPECT_TRUE(doc->IsDirty());
    // Setting the hidden key reuses its old slot between a and c instead of appending.
    EXPECT_EQ(doc->ToVarArray()[1].first, "b");  // revived in its first position
    // Saving with `true` clears the dirty flag.
    doc->SaveToString(true);
    EXPECT_FALSE(doc->IsDirty());
}

TEST(BsonDocTest, EmbeddedDocumentsAreReloadedInPlace) {
    auto build = [](int v) {
        auto inner = NewDocument();
        inner->Set_Item("x", Variant(v));
        auto outer = NewDocument();
        outer->Set_Item("e", Variant(inner));
        return outer->SaveToString();
    };
    auto doc = NewDocument();
    doc->LoadWhole(build(1));
    IBSONDocumentPtr inner = DocumentFromValue(doc->Get_Item("e"));
    doc->LoadWhole(build(2));
    // The second load refills the same embedded object instead of replacing it. A holder of the
    // old pointer therefore sees x = 2.
    EXPECT_EQ(DocumentFromValue(doc->Get_Item("e")), inner);
    EXPECT_EQ(inner->Get_Item("x"), Variant(2));
    // A document no longer present becomes stale, and its next load reuses the object again.
    doc->LoadWhole(FromHex("0500000000"));
    EXPECT_TRUE(doc->Get_Item("e").IsNull());
    doc->LoadWhole(build(3));
    EXPECT_EQ(DocumentFromValue(doc->Get_Item("e")), inner);
    // A value that is not a document cannot be cast to one, and the cast throws.
    EXPECT_THROW(DocumentFromValue(Variant(1)), EVariantTypeCastError);
}

TEST(BsonDocTest, ClearEmptiesValuesAndClearsEmbeddedInPlace) {
    auto doc = BuildDocument({"a", 1, "e", "[", "x", "y", "]"});
    IBSONDocumentPtr inner = DocumentFromValue(doc->Get_Item("e"));
    doc->Clear();
    // `Clear` empties values but keeps keys: two entries remain, and the embedded object keeps its
    // identity with its own values emptied.
    EXPECT_TRUE(doc->Get_Item("a").IsEmpty());
    EXPECT_EQ(DocumentFromValue(doc->Get_Item("e")), inner);
    EXPECT_TRUE(inner->Get_Item("x").IsEmpty());
    EXPECT_FALSE(doc->IsDirty());
    EXPECT_EQ(doc->ToVarArray().size(), 2u);
}

TEST(BsonDocTest, BuildDocument) {
    // The list alternates key and value. A "[" in value position opens an embedded document under
    // the preceding key, and "]" closes it.
    auto doc = BuildDocument({"count", "coll", "query", "[", "a", 1, "]", "limit", 5});
    auto list = doc->ToVarArray();
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].first, "count");
    EXPECT_EQ(list[0].second, Variant("coll"));
    EXPECT_EQ(DocumentFromValue(list[1].second)->Get_Item("a"), Variant(1));
    EXPECT_EQ(list[2].second, Variant(5));
    try {
        // The "[" sits at index 2, where a key is expected, so it has no key to attach to.
        BuildDocument({"a", 1, "[", "x"});
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "BSON builder: embedded document needs key at index 2");
    }
    try {
        BuildDocument({"a", 1, "b"});
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "BSON builder: last key is missing value");
    }
    EXPECT_THROW(BuildDocument({"]"}), std::runtime_error);
}

TEST(BsonDocTest, ManyKeysKeepLookupsRight) {
    auto doc = NewDocument();
    // Since 37 and 100 share no factor, (i*37)%100 visits 0 to 99 once each in scrambled order.
    // The second insertion is k37, which the last check confirms.
    for (int i = 0; i < 100; ++i) doc->Set_Item("k" + std::to_string((i * 37) % 100), Variant(i));
    for (int i = 0; i < 100; ++i) {
        EXPECT_EQ(doc->Get_Item("k" + std::to_string((i * 37) % 100)), Variant(i));
    }
    EXPECT_TRUE(doc->Get_Item("k100").IsNull());
    EXPECT_EQ(doc->ToVarArray()[1].first, "k37");
}

TEST(BsonDocTest, LoadFromOffsetReportsConsumedBytes) {
    std::string buffer = "xyz" + FromHex("0C0000001061000100000000") + "tail";
    auto doc = NewDocument();
    // Loading from offset 3 reads exactly the declared 12 bytes and ignores "tail". `LoadWhole`
    // instead refuses the trailing bytes.
    EXPECT_EQ(doc->LoadFrom(buffer, 3), 12u);
    EXPECT_EQ(doc->Get_Item("a"), Variant(1));
    EXPECT_THROW(doc->LoadWhole(buffer.substr(3)), EBSONException);
}

TEST(BsonDocTest, DeepNestingFailsCleanly) {
    // 5000 nested arrays: refused with an error instead of exhausting the stack.
    std::string bytes;
    const int depth = 5000;
    std::string inner = FromHex("0500000000");
    for (int i = 0; i < depth; ++i) {
        std::string doc;
        // Each wrapper adds 8 bytes: the length (4), the type 0x03 (1), "a" with its terminator
        // (2), and the closing zero (1).
        std::int32_t len = static_cast<std::int32_t>(inner.size() + 4 + 1 + 2 + 1);
        doc.append(reinterpret_cast<const char*>(&len), 4);
        doc += '\x03';
        doc += "a";
        doc += '\0';
        doc += inner;
        doc += '\0';
        inner = doc;
    }
    EXPECT_THROW(NewDocument()->LoadWhole(inner), EBSONException);
}

TEST(BsonDocTest, TypesCurrentServersSendReadAsText) {
    struct Case {
        const char* name;
        const char* hex;
        Variant expected;
    };
    const Case cases[] = {
        {"decimal128 1.23E+3", "18000000 13 6400 7B000000000000000000000000004230 00",
         Variant("1.23E+3")},
        {"decimal128 -0.001", "18000000 13 6400 01000000000000000000000000003AB0 00",
         Variant("-0.001")},
        {"min key", "08000000 FF 6100 00", Variant("MinKey")},
        {"max key", "08000000 7F 6100 00", Variant("MaxKey")},
        {"undefined", "08000000 06 6100 00", Variant::Null()},
        {"dbpointer", "1A000000 0C 6100 02000000 6200 56E1FC72E0C917E9C4714161 00",
         Variant("DBPointer(\"b\", ObjectID(\"56e1fc72e0c917e9c4714161\"))")},
        {"code with scope",
         "1E000000 0F 6300 16000000 02000000 7800 0C000000 10 7800 01000000 00 00",
         Variant(kCode + "x")},
        {"binary subtype 0x80", "0F000000 05 7800 02000000 80 FFFF 00",
         Variant::Bytes(std::string("\xFF\xFF", 2))},
        {"binary subtype 0x01", "0F000000 05 7800 02000000 01 FFFF 00",
         Variant::Bytes(std::string("\xFF\xFF", 2))},
        {"old binary subtype 0x02", "13000000 05 7800 06000000 02 02000000 FFFF 00",
         Variant::Bytes(std::string("\xFF\xFF", 2))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto doc = Decode(c.hex);
        auto list = doc->ToVarArray();
        ASSERT_EQ(list.size(), 1u);
        EXPECT_EQ(list[0].second, c.expected);
    }
    // Malformed variants of these types are still refused.
    EXPECT_THROW(Decode("1E000000 0F 6300 17000000 02000000 7800 0C000000 10 7800 01000000 00 00"),
                 EBSONException);
    // An inner length of 3 against 2 payload bytes is refused.
    EXPECT_THROW(Decode("13000000 05 7800 06000000 02 03000000 FFFF 00"), EBSONException);
    // An old binary too short to hold its inner length (3 bytes: 3 - 4 matched the "no inner
    // length" mark before) is refused, not read far beyond the buffer.
    EXPECT_THROW(Decode("10000000 05 7800 03000000 02 FFFFFF 00"), EBSONException);
    // A zero-length old binary cannot hold its 4-byte inner length.
    EXPECT_THROW(Decode("0D000000 05 7800 00000000 02 00"), EBSONException);
}

}  // namespace
}  // namespace quarnel

namespace quarnel {
namespace {

// FindNear finds what Find finds whatever the hint: none, out of range, another key's position,
// or the position of a key the current document lacks; a hit leaves the position in the hint.
TEST(BsonDocTest, FindNearFindsWhatFindFindsWhateverTheHint) {
    TBSONDocument doc;
    doc.Set_Item("a", Variant(std::int32_t(1)));
    doc.Set_Item("b", Variant(std::int32_t(2)));
    doc.Set_Item("gone", Variant(std::int32_t(3)));
    const std::string first = doc.SaveToString();
    TBSONDocument reused;
    reused.LoadWhole(first);
    // `Clear` is called before the second load, so `reused` keeps its slots a, b and gone. The
    // next stream lists b before a, so stream order and slot order differ.
    reused.Clear();
    TBSONDocument next;
    next.Set_Item("b", Variant(std::int32_t(20)));
    next.Set_Item("a", Variant(std::int32_t(10)));
    reused.LoadWhole(next.SaveToString());
    for (const char* key : {"a", "b", "gone", "missing"}) {
        // `Find` is the reference. "gone" is hidden after the second load, and "missing" never
        // existed, so both expect nullptr.
        const Variant* expected = reused.Find(key);
        // The hints cover negative values, every real slot, one past the end, and far beyond it.
        for (std::int32_t start : {-1, 0, 1, 2, 3, 99}) {
            std::int32_t hint = start;
            EXPECT_EQ(reused.FindNear(key, hint), expected) << key << " hint " << start;
            if (expected != nullptr) {
                // A second call with the hint left by a hit must find the same element.
                EXPECT_EQ(reused.FindNear(key, hint), expected);
            }
        }
    }
    std::int32_t hint = -1;
    ASSERT_NE(reused.FindNear("b", hint), nullptr);
    EXPECT_EQ(reused.FindNear("b", hint)->AsInt64(), 20);
    // b keeps slot 1 from the first load even though the second stream wrote it first.
    EXPECT_EQ(hint, 1) << "b kept the position it had in the first document";
}

}  // namespace
}  // namespace quarnel
