// Cross-checks the codec against pymongo's: documents pymongo writes decode to the expected
// values, and documents we write read back in pymongo as the same values.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "mongo/bsonUtils.h"
#include "support/TempDir.h"

namespace quarnel {
namespace {

// Runs python3 importing the bson module with all output discarded; only exit status 0 counts, so
// a missing interpreter or module makes both tests skip rather than fail.
bool HavePymongo() {
    return std::system("python3 -c 'import bson' >/dev/null 2>&1") == 0;
}

// Collects what the command prints on stdout in 4096-byte chunks until end of file. The exit
// status is ignored and a failed popen gives an empty string, so a broken script shows up as a
// mismatch in the caller's EXPECT.
std::string RunCommand(const std::string& command) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    std::size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
    return out;
}

// pymongo encodes one document holding each type into a temporary file, which the codec then loads
// whole and checks field by field.
TEST(BsonPymongoTest, DecodesWhatPymongoWrites) {
    if (!HavePymongo()) GTEST_SKIP() << "pymongo not installed";
    test::TempDir dir;
    const std::string file = dir.file("doc.bson");
    const std::string script = R"(
import bson, datetime, uuid, sys
from bson import ObjectId, Int64, Binary, Regex, Code, Decimal128, MinKey, MaxKey, Timestamp, DBRef
from bson.codec_options import CodecOptions
doc = {"oid": ObjectId("0123456789abcdef01234567"), "s": "h\u00e9", "i": 42, "l": Int64(1 << 40),
       "d": 2.5, "t": True, "dt": datetime.datetime(2020, 1, 2, 3, 4, 5, 678000),
       "n": None, "e": {"x": 1}, "a": [1, 2], "m": [1, "x"], "b": Binary(b"\x00\x01", 0),
       "u": Binary(bytes(range(16)), 4), "u3": Binary(bytes(range(16)), 3), "r": Regex("ab", "i"), "c": Code("x=1"),
       "dec": Decimal128("1.5"), "min": MinKey(), "max": MaxKey(), "ts": Timestamp(2, 1),
       "b80": Binary(b"\x07", 0x80), "cs": Code("y", {"k": 1})}
open(sys.argv[1], "wb").write(bson.encode(doc))
)";
    const std::string py = dir.file("w.py");
    test::WriteFileBytes(py, script);
    // The output path is the script's argv[1]; ASSERT stops the test here if the script fails, so
    // nothing decodes a file that was never written.
    ASSERT_EQ(std::system(("python3 " + py + " " + file).c_str()), 0);
    auto doc = NewDocument();
    doc->LoadWhole(test::ReadFileBytes(file));
    EXPECT_EQ(doc->Get_Item("oid"), Variant("ObjectID(\"0123456789abcdef01234567\")"));
    EXPECT_EQ(doc->Get_Item("s"), Variant("h\xC3\xA9"));
    EXPECT_EQ(doc->Get_Item("i"), Variant(42));
    EXPECT_EQ(doc->Get_Item("l"), Variant(std::int64_t{1} << 40));
    EXPECT_EQ(doc->Get_Item("d"), Variant(2.5));
    EXPECT_EQ(doc->Get_Item("t"), Variant(true));
    // pymongo keeps datetimes to the millisecond, so 678000 microseconds must come back as .678.
    EXPECT_EQ(VariantToJson(doc->Get_Item("dt")), "\"2020-01-02T03:04:05.678\"");
    EXPECT_TRUE(doc->Get_Item("n").IsNull());
    // Find must see the key too, so the null is held in the document and not only read as null.
    EXPECT_NE(doc->Find("n"), nullptr);
    EXPECT_EQ(BsonToJson(DocumentFromValue(doc->Get_Item("e"))), "{\"x\":1}");
    EXPECT_EQ(doc->Get_Item("a").Type(), varArray | varInteger);
    // The all-integer array is typed varArray | varInteger, while the mixed one falls back to
    // varAny.
    EXPECT_EQ(doc->Get_Item("m").Type(), varArray | varAny);
    EXPECT_EQ(doc->Get_Item("b").AsBytes(), std::string("\x00\x01", 2));
    // The standard UUID in its byte order; the legacy subtype in GUID memory layout.
    EXPECT_EQ(doc->Get_Item("u"), Variant("{00010203-0405-0607-0809-0A0B0C0D0E0F}"));
    EXPECT_EQ(doc->Get_Item("u3"), Variant("{03020100-0504-0706-0809-0A0B0C0D0E0F}"));
    EXPECT_EQ(doc->Get_Item("r"), Variant(std::string(bsonRegExPrefix) + "/ab/i"));
    EXPECT_EQ(doc->Get_Item("c"), Variant(std::string(bsonJavaScriptCodePrefix) + "x=1"));
    EXPECT_EQ(doc->Get_Item("dec"), Variant("1.5"));
    EXPECT_EQ(doc->Get_Item("min"), Variant("MinKey"));
    EXPECT_EQ(doc->Get_Item("max"), Variant("MaxKey"));
    // Timestamp(2, 1) puts 2 in the high 32 bits and 1 in the low ones: (2 << 32) | 1 =
    // 8589934593.
    EXPECT_EQ(doc->Get_Item("ts"), Variant((std::int64_t{2} << 32) | 1));
    EXPECT_EQ(doc->Get_Item("b80").AsBytes(), "\x07");
    // Code with a scope comes back as its code text alone; the {k: 1} scope is not in the value.
    EXPECT_EQ(doc->Get_Item("cs"), Variant(std::string(bsonJavaScriptCodePrefix) + "y"));
}

// The reverse direction: a document built from the codec's JSON text, plus values set directly, is
// saved, and pymongo prints each field's key, Python type name and str() in order.
TEST(BsonPymongoTest, PymongoReadsWhatWeWrite) {
    if (!HavePymongo()) GTEST_SKIP() << "pymongo not installed";
    test::TempDir dir;
    auto doc = JsonToBson(
        R"js({_id: "ObjectID(\"0123456789abcdef01234567\")", s: "h\u00e9", i: 42, l: 1099511627776,
            d: 2.5, t: true, dt: ISODate("2020-01-02T03:04:05.678Z"), e: {x: [1, "y", {z: null}]},
            g: "{00010203-0405-0607-0809-0A0B0C0D0E0F}"})js");
    // Bytes, regex and code are set through Set_Item after parsing instead of being written in the
    // JSON text.
    doc->Set_Item("b", Variant::Bytes(std::string("\x00\x01", 2)));
    doc->Set_Item("r", Variant(std::string(bsonRegExPrefix) + "/ab/i"));
    doc->Set_Item("c", Variant(std::string(bsonJavaScriptCodePrefix) + "x=1"));
    const std::string file = dir.file("doc.bson");
    test::WriteFileBytes(file, doc->SaveToString());
    const std::string script = R"(
import bson, sys
from bson.codec_options import CodecOptions
from bson.binary import UuidRepresentation
d = bson.decode(open(sys.argv[1], "rb").read(),
                CodecOptions(uuid_representation=UuidRepresentation.STANDARD))
print(repr([(k, type(v).__name__, str(v)) for k, v in d.items()]))
)";
    const std::string py = dir.file("r.py");
    test::WriteFileBytes(py, script);
    // Nulls at document level are not written; a GUID text is a standard UUID in its byte order.
    const std::string out = RunCommand("python3 " + py + " " + file);
    // Fields come back in insertion order. 1099511627776 is 2^40, above the int32 range, so it
    // arrives as Int64. The inner {z: null} reads back as {}, and the regex flag i prints as 2,
    // which is the value of Python's re.IGNORECASE.
    EXPECT_EQ(out,
              "[('_id', 'ObjectId', '0123456789abcdef01234567'), ('s', 'str', 'hé'), "
              "('i', 'int', '42'), ('l', 'Int64', '1099511627776'), ('d', 'float', '2.5'), "
              "('t', 'bool', 'True'), ('dt', 'datetime', '2020-01-02 03:04:05.678000'), "
              "('e', 'dict', \"{'x': [1, 'y', {}]}\"), "
              "('g', 'UUID', '00010203-0405-0607-0809-0a0b0c0d0e0f'), "
              "('b', 'bytes', \"b'\\\\x00\\\\x01'\"), ('r', 'Regex', \"Regex('ab', 2)\"), "
              "('c', 'Code', 'x=1')]\n");
}

}  // namespace
}  // namespace quarnel
