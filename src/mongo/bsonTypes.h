#pragma once
// The BSON element types and the size of an element's value, shared by every piece of code that
// walks encoded documents (the decoder, the wire reply walker, the field-shape collector).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace quarnel {

enum class BsonType : std::uint8_t {
    Double = 0x01,
    String = 0x02,
    Document = 0x03,
    Array = 0x04,
    Binary = 0x05,
    Undefined = 0x06,  // deprecated
    ObjectId = 0x07,
    Boolean = 0x08,
    DateTime = 0x09,
    Null = 0x0A,
    Regex = 0x0B,
    DBPointer = 0x0C,  // deprecated
    JavaScript = 0x0D,
    Symbol = 0x0E,               // deprecated
    JavaScriptWithScope = 0x0F,  // deprecated
    Int32 = 0x10,
    Timestamp = 0x11,
    Int64 = 0x12,
    Decimal128 = 0x13,
    MinKey = 0xFF,
    MaxKey = 0x7F,
};

// The type byte as it is stored.
constexpr std::uint8_t BsonTypeByte(BsonType type) {
    return static_cast<std::uint8_t>(type);
}

// What BsonValueSize returns for a value that does not fit.
inline constexpr std::size_t kBsonNoFit = static_cast<std::size_t>(-1);

namespace bson_detail {

inline std::int32_t LoadInt32(const char* p) {
    std::int32_t v;
    std::memcpy(&v, p, 4);  // the platform is little-endian, as BSON is
    return v;
}

// A length-prefixed string (length N, N - 1 bytes, 0x00) at `at`: its whole size.
[[gnu::always_inline]] inline std::size_t StringSize(std::string_view b, std::size_t at,
                                                     std::size_t limit) {
    const std::size_t room = limit - at;
    if (room < 4) return kBsonNoFit;
    const std::int32_t n = LoadInt32(b.data() + at);
    if (n < 1 || static_cast<std::size_t>(n) > room - 4 || b[at + 4 + n - 1] != '\0')
        return kBsonNoFit;
    return 4 + static_cast<std::size_t>(n);
}

// The end of the C string at `at` (just behind its terminator).
inline std::size_t CStringEnd(std::string_view b, std::size_t at, std::size_t limit) {
    if (at >= limit) return kBsonNoFit;
    const void* nul = std::memchr(b.data() + at, 0, limit - at);
    return nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - b.data()) + 1
               : kBsonNoFit;
}

}  // namespace bson_detail

// The size of the value of an element of type `type` that starts at `at` in `b` and must end by
// `limit` (at <= limit <= b.size()); kBsonNoFit when its lengths are impossible, it runs past
// `limit` or the type is unknown. Nothing at or past `limit` is read. Lengths are checked, not
// contents: a string's terminator is, an embedded document's elements are not.
[[gnu::always_inline]] inline std::size_t BsonValueSize(BsonType type, std::string_view b,
                                                        std::size_t at, std::size_t limit) {
    const std::size_t room = limit - at;
    auto fixed = [room](std::size_t n) { return n <= room ? n : kBsonNoFit; };
    switch (type) {
        case BsonType::Undefined:
        case BsonType::Null:
        case BsonType::MinKey:
        case BsonType::MaxKey:
            return 0;
        case BsonType::Boolean:
            return fixed(1);
        case BsonType::Int32:
            return fixed(4);
        case BsonType::Double:
        case BsonType::DateTime:
        case BsonType::Timestamp:
        case BsonType::Int64:
            return fixed(8);
        case BsonType::ObjectId:
            return fixed(12);
        case BsonType::Decimal128:
            return fixed(16);
        case BsonType::String:
        case BsonType::JavaScript:
        case BsonType::Symbol:
            return bson_detail::StringSize(b, at, limit);
        case BsonType::Document:
        case BsonType::Array:
        case BsonType::JavaScriptWithScope: {
            if (room < 5) return kBsonNoFit;
            const std::int32_t n = bson_detail::LoadInt32(b.data() + at);
            return n < 5 || static_cast<std::size_t>(n) > room ? kBsonNoFit
                                                               : static_cast<std::size_t>(n);
        }
        case BsonType::Binary: {  // length N, subtype, N bytes
            if (room < 5) return kBsonNoFit;
            const std::int32_t n = bson_detail::LoadInt32(b.data() + at);
            return n < 0 || static_cast<std::size_t>(n) > room - 5
                       ? kBsonNoFit
                       : 5 + static_cast<std::size_t>(n);
        }
        case BsonType::Regex: {  // pattern and options, two C strings
            const std::size_t pattern = bson_detail::CStringEnd(b, at, limit);
            if (pattern == kBsonNoFit) return kBsonNoFit;
            const std::size_t options = bson_detail::CStringEnd(b, pattern, limit);
            return options == kBsonNoFit ? kBsonNoFit : options - at;
        }
        case BsonType::DBPointer: {  // namespace string and ObjectId
            const std::size_t ns = bson_detail::StringSize(b, at, limit);
            return ns == kBsonNoFit || room - ns < 12 ? kBsonNoFit : ns + 12;
        }
    }
    return kBsonNoFit;
}

// MongoDB's name of a type ("string", "int", "objectId", ...); "unknown" for a byte that names
// none.
constexpr std::string_view BsonTypeName(BsonType type) {
    switch (type) {
        case BsonType::Double:
            return "double";
        case BsonType::String:
            return "string";
        case BsonType::Document:
            return "object";
        case BsonType::Array:
            return "array";
        case BsonType::Binary:
            return "binData";
        case BsonType::Undefined:
            return "undefined";
        case BsonType::ObjectId:
            return "objectId";
        case BsonType::Boolean:
            return "bool";
        case BsonType::DateTime:
            return "date";
        case BsonType::Null:
            return "null";
        case BsonType::Regex:
            return "regex";
        case BsonType::DBPointer:
            return "dbPointer";
        case BsonType::JavaScript:
            return "javascript";
        case BsonType::Symbol:
            return "symbol";
        case BsonType::JavaScriptWithScope:
            return "javascriptWithScope";
        case BsonType::Int32:
            return "int";
        case BsonType::Timestamp:
            return "timestamp";
        case BsonType::Int64:
            return "long";
        case BsonType::Decimal128:
            return "decimal";
        case BsonType::MaxKey:
            return "maxKey";
        case BsonType::MinKey:
            return "minKey";
    }
    return "unknown";
}

}  // namespace quarnel
