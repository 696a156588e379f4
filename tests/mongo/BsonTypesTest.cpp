/*
 * Checks BsonValueSize, which reports how many bytes a value of a given BSON type takes at the
 * start of a buffer, or kBsonNoFit when it cannot fit, and checks BsonTypeName. Each value is
 * copied into a heap buffer of exactly the allowed size, so a read past that bound lands outside
 * the allocation. Well-formed values of every listed type must measure to their own size whether
 * or not bytes follow them, and must not fit when cut short. Malformed lengths and unknown type
 * bytes must not fit at all.
 */
#include "mongo/bsonTypes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <string_view>

namespace quarnel {
namespace {

// Turns hex pairs into bytes and skips spaces, so a case can be grouped by field; "0A 0B" gives
// the two bytes 10 and 11.
std::string FromHex(std::string_view hex) {
    std::string out;
    for (std::size_t i = 0; i < hex.size();) {
        if (hex[i] == ' ') {
            ++i;
            continue;
        }
        out.push_back(static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
        i += 2;
    }
    return out;
}

// The size of `value` measured in a heap buffer of exactly `limit` bytes, so that a read past
// the limit is caught by AddressSanitizer.
std::size_t SizeWithin(BsonType type, const std::string& value, std::size_t limit) {
    // A zero limit still allocates one byte so the buffer is a real allocation, but memcpy then
    // copies nothing and the size is asked over zero bytes.
    std::unique_ptr<char[]> buffer(new char[limit == 0 ? 1 : limit]);
    std::memcpy(buffer.get(), value.data(), limit);
    // The value is measured from offset 0 with `limit` as the end of the room it may use.
    return BsonValueSize(type, std::string_view(buffer.get(), limit), 0, limit);
}

TEST(BsonTypesTest, ValueSizeOfEachTypeAndItsTruncation) {
    struct Case {
        BsonType type;
        const char* hex;  // one whole value
    };
    const Case cases[] = {
        {BsonType::Double, "000000000000F03F"},
        {BsonType::String, "04000000 616263 00"},
        {BsonType::Document, "0C000000 10 6100 01000000 00"},
        {BsonType::Array, "05000000 00"},
        {BsonType::Binary, "03000000 00 010203"},
        {BsonType::Undefined, ""},
        {BsonType::ObjectId, "0102030405060708090A0B0C"},
        {BsonType::Boolean, "01"},
        {BsonType::DateTime, "0100000000000000"},
        {BsonType::Null, ""},
        {BsonType::Regex, "616263 00 69 00"},
        {BsonType::DBPointer, "02000000 6E 00 0102030405060708090A0B0C"},
        {BsonType::JavaScript, "02000000 78 00"},
        {BsonType::Symbol, "01000000 00"},
        {BsonType::JavaScriptWithScope, "0F000000 02000000 78 00 05000000 00"},
        {BsonType::Int32, "2A000000"},
        {BsonType::Timestamp, "0100000002000000"},
        {BsonType::Int64, "2A00000000000000"},
        {BsonType::Decimal128, "00000000000000000000000000004030"},
        {BsonType::MinKey, ""},
        {BsonType::MaxKey, ""},
    };
    for (const Case& c : cases) {
        // The type's name appears in any failure message from the checks below, so a failing case
        // can be told apart.
        SCOPED_TRACE(std::string(BsonTypeName(c.type)));
        const std::string value = FromHex(c.hex);
        // Exactly the room it needs, and more room behind it.
        EXPECT_EQ(SizeWithin(c.type, value, value.size()), value.size());
        // Three extra bytes follow the value, and the answer must still be the value's own size,
        // so the size has to come from the value's content and not from the room given.
        EXPECT_EQ(SizeWithin(c.type, value + "\x01\x02\x03", value.size() + 3), value.size());
        // One byte short (or not even the first byte of its length).
        if (!value.empty()) {
            EXPECT_EQ(SizeWithin(c.type, value, value.size() - 1), kBsonNoFit);
            // With no room at all, not even the first byte of a length can be read.
            EXPECT_EQ(SizeWithin(c.type, value, 0), kBsonNoFit);
        }
    }
}

// Every case is given exactly its own bytes as room, so each one fails on its content and not for
// lack of space.
TEST(BsonTypesTest, ImpossibleLengthsAndUnknownTypesDoNotFit) {
    struct Case {
        const char* name;
        BsonType type;
        const char* hex;
    };
    const Case cases[] = {
        {"string of length 0", BsonType::String, "00000000 00"},
        {"negative string length", BsonType::String, "FFFFFFFF 00"},
        {"string without terminator", BsonType::String, "04000000 61626364"},
        {"DBPointer without terminator", BsonType::DBPointer,
         "02000000 6E6E 0102030405060708090A0B"},
        {"document shorter than 5", BsonType::Document, "04000000 00"},
        {"document longer than the room", BsonType::Document, "10000000 00"},
        {"negative binary length", BsonType::Binary, "FFFFFFFF 00"},
        {"regex without options", BsonType::Regex, "616263 00 69"},
        {"code with scope shorter than 5", BsonType::JavaScriptWithScope, "04000000 00"},
        {"unknown type 0x14", static_cast<BsonType>(0x14), "00000000"},
        {"type byte 0", static_cast<BsonType>(0x00), "00000000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string value = FromHex(c.hex);
        EXPECT_EQ(SizeWithin(c.type, value, value.size()), kBsonNoFit);
    }
}

TEST(BsonTypesTest, Names) {
    EXPECT_EQ(BsonTypeName(BsonType::Int32), "int");
    EXPECT_EQ(BsonTypeName(BsonType::JavaScriptWithScope), "javascriptWithScope");
    EXPECT_EQ(BsonTypeName(BsonType::MinKey), "minKey");
    // 0x14 is not a type in the table, so the name falls back to "unknown".
    EXPECT_EQ(BsonTypeName(static_cast<BsonType>(0x14)), "unknown");
}

}  // namespace
}  // namespace quarnel
