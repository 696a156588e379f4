/*
 * Writes a Variant as relaxed Extended JSON by appending to one output string.
 * AppendRelaxedExtendedJson checks bytes and arrays first, then switches on the variant's type,
 * then tries integer and float, and raises EJsonEncodeException for any kind left over. Documents
 * and arrays call back into it for each element. A text value takes its form from the BSON source
 * type the decoder recorded, so an ObjectId or regex held as text is written as its "$" object and
 * not as a plain string.
 */
#include "mongo/ExtendedJson.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <string_view>

#include "crypto/Base64.h"
#include "mongo/bsonDoc.h"
#include "mongo/bsonTypes.h"
#include "mongo/bsonUtils.h"
#include "util/DateTime.h"

namespace quarnel {
namespace {

void AppendQuoted(std::string& out, std::string_view text) {
    out += '"';
    AppendJsonEscaped(out, text);
    out += '"';
}

// {"<key>":"<text>"}
void AppendWrappedText(std::string& out, std::string_view key, std::string_view text) {
    out += "{\"";
    out += key;
    out += "\":";
    AppendQuoted(out, text);
    out += '}';
}

// The shortest text that reads back as the same double; a whole number keeps a decimal point,
// so that it reads back as a double and not as an integer.
void AppendDouble(std::string& out, double value) {
    // NaN and the infinities have no JSON number form, so they go as strings inside $numberDouble.
    if (std::isnan(value)) return AppendWrappedText(out, "$numberDouble", "NaN");
    if (std::isinf(value))
        return AppendWrappedText(out, "$numberDouble", value > 0 ? "Infinity" : "-Infinity");
    char buffer[32];
    // Without a format argument to_chars gives the shortest text that reads back as the same
    // value, and 32 bytes hold any double.
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    const std::string_view text(buffer, static_cast<std::size_t>(end - buffer));
    out += text;
    // 3 becomes "3.0", while 0.5 and 1e+20 stay as they are because they already hold "." or "e".
    if (text.find_first_of(".e") == std::string_view::npos) out += ".0";
}

// Years 1970 to 9999 as an ISO 8601 text in UTC, the others as milliseconds since 1970.
void AppendDate(std::string& out, double dateTime) {
    const std::int64_t millis = DateTimeToUnixMillis(dateTime);
    const int year = DecodeDateTime(dateTime).year;
    // A date before 1970 gives negative milliseconds, written as {"$date":{"$numberLong":"-..."}}.
    if (year >= 1970 && year <= 9999)
        return AppendWrappedText(out, "$date", IsoDateTimeText(dateTime) + "Z");
    out += "{\"$date\":";
    AppendWrappedText(out, "$numberLong", std::to_string(millis));
    out += '}';
}

// The 16 bytes of a UUID as the decoder wrote them; the legacy subtype 3 stores its first three
// groups little-endian.
std::string UuidBytes(std::string_view text, std::uint8_t subtype) {
    std::uint8_t raw[16];
    // Text that does not parse as a GUID gives no bytes, which then encode as an empty base64
    // string.
    if (!GuidTextToBytes(text, raw)) return {};
    std::string bytes(reinterpret_cast<const char*>(raw), 16);
    // The first four bytes are reversed and bytes 4-5 and 6-7 are swapped, while the last eight
    // stay in order.
    if (subtype == 3) {
        std::swap(bytes[0], bytes[3]);
        std::swap(bytes[1], bytes[2]);
        std::swap(bytes[4], bytes[5]);
        std::swap(bytes[6], bytes[7]);
    }
    return bytes;
}

void AppendBinary(std::string& out, std::string_view bytes, std::uint8_t subtype) {
    static constexpr char hex[] = "0123456789abcdef";
    out += "{\"$binary\":{\"base64\":\"";
    out += Base64Encode(bytes);
    out += "\",\"subType\":\"";
    // The subtype is written as two lowercase hex digits: 4 gives "04" and 128 gives "80".
    out += hex[subtype >> 4];
    out += hex[subtype & 15];
    out += "\"}}";
}

// The 24 digits of an ObjectID("...") text.
std::string_view ObjectIdHex(std::string_view text) {
    constexpr std::string_view head = "ObjectID(\"";
    // Skips the 10 characters of the ObjectID(" head and takes the next 24.
    return text.substr(head.size(), 24);
}

void AppendObjectId(std::string& out, std::string_view text) {
    AppendWrappedText(out, "$oid", ObjectIdHex(text));
}

void AppendRegex(std::string& out, std::string_view text) {
    const TRegexParts regex = SplitRegexText(text);
    out += "{\"$regularExpression\":{\"pattern\":";
    AppendQuoted(out, regex.pattern);
    out += ",\"options\":";
    AppendQuoted(out, regex.options);
    out += "}}";
}

// DBPointer("<namespace>", ObjectID("<hex>"))
void AppendDBPointer(std::string& out, std::string_view text) {
    constexpr std::string_view head = "DBPointer(\"";
    // The tail is 40 characters: the quote, comma and space (3), then ObjectID("..."), which is 10
    // + 24 + 2 = 36, then the closing parenthesis (1); the namespace lies between head and tail.
    constexpr std::size_t tail = 3 + 36 + 1;  // ", " ObjectID("...") ")"
    out += "{\"$dbPointer\":{\"$ref\":";
    AppendQuoted(out, text.substr(head.size(), text.size() - head.size() - tail));
    out += ",\"$id\":";
    // The last 37 characters are ObjectID("...") and the final ")", so 36 from there is the
    // ObjectID text alone.
    AppendObjectId(out, text.substr(text.size() - 37, 36));
    out += "}}";
}

// A value held as text whose source type says what it was.
void AppendTypedText(std::string& out, const Variant& value) {
    const std::string_view text = value.AsText();
    switch (static_cast<BsonType>(value.SourceType())) {
        case BsonType::ObjectId:
            return AppendObjectId(out, text);
        case BsonType::Decimal128:
            return AppendWrappedText(out, "$numberDecimal", text);
        case BsonType::Symbol:
            return AppendWrappedText(out, "$symbol", text);
        case BsonType::Regex:
            return AppendRegex(out, text);
        case BsonType::JavaScript:
        case BsonType::JavaScriptWithScope:  // the decoder keeps the code only
            // The held text starts with bsonJavaScriptCodePrefix; only the code after it goes into
            // $code.
            return AppendWrappedText(out, "$code", text.substr(bsonJavaScriptCodePrefix.size()));
        case BsonType::DBPointer:
            return AppendDBPointer(out, text);
        case BsonType::MaxKey:
            // The comma expression appends and then returns void, so this case fits the other
            // return statements of the switch.
            return out.append("{\"$maxKey\":1}"), void();
        case BsonType::MinKey:
            return out.append("{\"$minKey\":1}"), void();
        case BsonType::Binary:
            // A Binary held as text is a UUID in GUID form; it goes back to its 16 bytes, in the
            // byte order of its subtype, before base64.
            return AppendBinary(out, UuidBytes(text, value.SourceSubtype()), value.SourceSubtype());
        default:
            return AppendQuoted(out, text);
    }
}

// The old subtype 2 is written without the length it repeats in front of its data, as the
// decoder holds it.
void AppendBytes(std::string& out, const Variant& value) {
    AppendBinary(out, value.AsBytes(), value.SourceSubtype());
}

void AppendDocument(std::string& out, const IBSONDocumentPtr& document) {
    if (!document) {
        out += "null";
        return;
    }
    out += '{';
    bool first = true;
    // Members keep the document's element order; first leaves the comma off before the first
    // member only.
    document->ForEachElement([&](std::string_view key, const Variant& item) {
        if (!first) out += ',';
        first = false;
        AppendQuoted(out, key);
        out += ':';
        AppendRelaxedExtendedJson(out, item);
    });
    out += '}';
}

void AppendInteger(std::string& out, const Variant& value) {
    if (value.SourceType() == BsonTypeByte(BsonType::Timestamp)) {
        // A Timestamp packs the seconds into the high 32 bits and the increment into the low 32,
        // so raw 0x0000000500000007 gives "t":5,"i":7.
        const auto raw = static_cast<std::uint64_t>(value.AsInt64());
        out += "{\"$timestamp\":{\"t\":" + std::to_string(raw >> 32) +
               ",\"i\":" + std::to_string(raw & 0xFFFFFFFFu) + "}}";
        return;
    }
    if (value.Type() == varUInt64) {
        // The same 64 bits are read as unsigned, so values above the int64 maximum print as
        // positive numbers.
        out += std::to_string(static_cast<std::uint64_t>(value.AsInt64()));
        return;
    }
    out += std::to_string(value.AsInt64());
}

}  // namespace

void AppendRelaxedExtendedJson(std::string& out, const Variant& value) {
    // Bytes and arrays are checked before the type switch, so their variant types never reach it.
    if (value.IsBytes()) return AppendBytes(out, value);
    if (value.IsArray()) {
        out += '[';
        const std::size_t n = value.ArrayLength();
        const VariantArray& array = value.AsArray();
        for (std::size_t i = 0; i < n; ++i) {
            if (i > 0) out += ',';
            AppendRelaxedExtendedJson(out, array.items[i]);
        }
        out += ']';
        return;
    }
    switch (value.Type()) {
        case varEmpty:
            out += "null";
            return;
        case varNull:
            // An Undefined from the source stays $undefined, so it does not read back as a plain
            // null.
            out += value.SourceType() == BsonTypeByte(BsonType::Undefined) ? "{\"$undefined\":true}"
                                                                           : "null";
            return;
        case varBoolean:
            out += value.AsBool() ? "true" : "false";
            return;
        case varText:
            return AppendTypedText(out, value);
        case varDocument:
            return AppendDocument(out, value.AsDocument());
        case varDate:
            return AppendDate(out, value.AsDateTime());
        default:
            break;
    }
    // Integer and float kinds get here because the switch has no case for them.
    if (value.IsInteger()) return AppendInteger(out, value);
    if (value.IsFloat()) return AppendDouble(out, value.AsDouble());
    throw EJsonEncodeException("Unsupported variant type " + VarTypeHex(value.Type()));
}

std::string RelaxedExtendedJson(const Variant& value) {
    std::string out;
    AppendRelaxedExtendedJson(out, value);
    return out;
}

}  // namespace quarnel
