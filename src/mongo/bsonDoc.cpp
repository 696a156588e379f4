/*
 * Decodes BSON bytes into TBSONDocument and encodes documents back into BSON. Decoding runs
 * through BsonDecoder: Run reads the declared length, then NextElement loops over the elements,
 * recursing into embedded documents through LoadAt and keeping arrays on an explicit stack of
 * ArrayLevel entries. Each scalar is measured by BsonValueSize and read by an unchecked reader
 * when it fits, otherwise by the checked Reader. Each load bumps the document's generation, and
 * only elements stamped with the current generation count as present, so elements and their
 * buffers survive from one load to the next. Encoding walks the present elements through
 * WriteValue, writing each length as zero first and patching it once the content is known.
 */
#include "mongo/bsonDoc.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "mongo/bsonTypes.h"
#include "util/DateTime.h"
#include "util/TextUtil.h"

// The decoder's hot path is inlined into its element loop. Not in unoptimised builds: there
// forced inlining only grows the frames of the recursive decoder.
#ifdef __OPTIMIZE__
#define QUARNEL_HOT [[gnu::always_inline]] inline
#else
#define QUARNEL_HOT inline
#endif

namespace quarnel {

namespace {

std::string Hex(std::uint64_t value, int digits) {
    char buf[24];
    // Zero-padded uppercase, at least `digits` wide: Hex(0x1F, 8) gives "0000001F".
    std::snprintf(buf, sizeof buf, "%0*llX", digits, static_cast<unsigned long long>(value));
    return buf;
}

std::string AtOffset(std::size_t offset) {
    // Offsets passed in are reader positions, counted from the start of the document being
    // decoded.
    return " at offset " + Hex(offset, 8);
}

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool IsValidUtf8Slow(std::string_view s);

bool IsValidUtf8(std::string_view s) {
    const char* p = s.data();
    std::size_t n = s.size(), i = 0;
    // Eight bytes are tested at a time; as soon as a word has a byte with the high bit set, the
    // rest of the text from that word's start goes to the strict check. Pure ASCII, and the empty
    // string, return true without it.
    for (; i + 8 <= n; i += 8) {
        std::uint64_t w;
        std::memcpy(&w, p + i, 8);
        if (w & 0x8080808080808080ull) return IsValidUtf8Slow(s.substr(i));
    }
    for (; i < n; ++i) {
        if (static_cast<unsigned char>(p[i]) >= 0x80) return IsValidUtf8Slow(s.substr(i));
    }
    return true;
}

bool IsValidUtf8Slow(std::string_view s) {
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const auto* end = p + s.size();
    while (p < end) {
        unsigned char c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        int extra;
        std::uint32_t cp;
        // 0xC0 and 0xC1 could only start overlong two-byte forms, 0xF5 and above would exceed
        // U+10FFFF, and 0x80..0xBF are continuation bytes, so each of these is refused as a lead
        // byte.
        if (c >= 0xC2 && c <= 0xDF) {
            extra = 1;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            extra = 2;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            extra = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        // end - p counts the lead byte too, so a two-byte lead as the last byte gives 1 <= 1 and
        // fails instead of reading past the end.
        if (end - p <= extra) return false;
        for (int i = 1; i <= extra; ++i) {
            if ((p[i] & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (p[i] & 0x3F);
        }
        // Three-byte forms below U+0800 are overlong and U+D800..U+DFFF are surrogates; four-byte
        // forms below U+10000 are overlong. Example: E0 80 80 decodes to 0 and is refused.
        if ((extra == 2 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
            (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF))) {
            return false;
        }
        p += extra + 1;
    }
    return true;
}

bool ParseHexBytes(std::string_view hex, std::uint8_t* out) {
    // Writes hex.size() / 2 bytes to `out`, which must have room for them; on the first non-hex
    // digit it returns false, leaving the bytes written so far.
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        int hi = HexDigitValue(hex[i]);
        int lo = HexDigitValue(hex[i + 1]);
        if (hi < 0 || lo < 0) return false;
        out[i / 2] = static_cast<std::uint8_t>(hi * 16 + lo);
    }
    return true;
}

template <typename T>
T LoadLE(const char* p) {
    T v;
    std::memcpy(&v, p, sizeof v);  // the platform is little-endian, as BSON is
    return v;
}

template <typename T>
void AppendLE(std::string& out, T v) {
    char buf[sizeof v];
    std::memcpy(buf, &v, sizeof v);
    out.append(buf, sizeof v);
}

void PatchInt32(std::string& out, std::size_t at, std::int32_t v) {
    std::memcpy(&out[at], &v, 4);
}

// Reads from the stream at the document's start; `pos` counts the bytes this document consumed.
// A checked reader fails as soon as a read runs past the stream or the declared length; an
// unchecked one reads a value whose bounds were checked before (by BsonValueSize).
template <bool Checked>
struct BasicReader {
    // `base` is the document's first byte, `avail` the stream bytes from there on. `declared`
    // starts at 4 so that reading the length field itself passes the declared check.
    const char* base;
    std::size_t avail;
    std::size_t pos = 0;
    std::int64_t declared = 4;

    QUARNEL_HOT const char* Take(std::size_t n) {
        if constexpr (Checked) {
            // Comparing the remainder instead of pos + n keeps a huge n from overflowing the sum.
            if (avail - pos < n) throw EBSONException("Unexpected end of stream");
        }
        const char* p = base + pos;
        pos += n;
        if constexpr (Checked) {
            // The check runs after advancing, so a read ending exactly at the declared length
            // passes.
            if (static_cast<std::int64_t>(pos) > declared) {
                throw EBSONException("More BSON data than declared");
            }
        }
        return p;
    }
    // Moves past bytes a nested decode consumed; that decode checked the stream itself, so only
    // the declared length is checked here.
    void Advance(std::size_t n) {
        pos += n;
        if (static_cast<std::int64_t>(pos) > declared) {
            throw EBSONException("More BSON data than declared");
        }
    }
    std::uint8_t Byte() { return static_cast<std::uint8_t>(*Take(1)); }
    std::int32_t Int32() { return LoadLE<std::int32_t>(Take(4)); }
    std::int64_t Int64() { return LoadLE<std::int64_t>(Take(8)); }
    double Double() { return LoadLE<double>(Take(8)); }

    // Bytes up to the next 0x00 (which is consumed too); fails as a byte-by-byte read would.
    std::string_view CString() {
        std::size_t streamLeft = avail - pos;
        std::int64_t declLeft = declared - static_cast<std::int64_t>(pos);
        // The search stops at the nearer of the stream's end and the declared end, so memchr never
        // reads past either; a non-positive declared remainder searches nothing.
        std::size_t limit = declLeft <= 0 ? 0 : std::min<std::size_t>(streamLeft, declLeft);
        const char* start = base + pos;
        const void* nul = std::memchr(start, 0, limit);
        if (!nul) {
            // The error is the one a byte-by-byte read would hit first: with 3 stream bytes left
            // and 10 declared, the stream runs out first and the message is "Unexpected end of
            // stream".
            if (streamLeft <= static_cast<std::size_t>(std::max<std::int64_t>(declLeft, 0))) {
                throw EBSONException("Unexpected end of stream");
            }
            throw EBSONException("More BSON data than declared");
        }
        std::size_t len = static_cast<const char*>(nul) - start;
        // The terminator lies within the searched limit, so stepping past it needs no further
        // check.
        pos += len + 1;
        return std::string_view(start, len);
    }

    std::string_view Utf8CString(std::size_t elementOffset) {
        std::string_view s = CString();
        if (!IsValidUtf8(s))
            throw EBSONException("Invalid UTF-8 in BSON text" + AtOffset(elementOffset));
        return s;
    }

    // String layout: length N, N - 1 bytes, 0x00.
    // (An unchecked reader's string was measured by BsonValueSize: its length and terminator
    // are known to be right.)
    std::string_view String(std::size_t elementOffset) {
        // N counts the terminator, so an empty string has N = 1; values below 1 are refused only
        // by the checked reader, the unchecked one relies on BsonValueSize.
        std::int32_t n = Int32();
        if (Checked && n < 1) {
            throw EBSONException("Invalid BSON string length " + std::to_string(n) +
                                 AtOffset(elementOffset));
        }
        const char* p = Take(static_cast<std::size_t>(n - 1));
        // The terminator byte is always read so that pos moves past it; only the checked reader
        // tests its value.
        if (Byte() != 0 && Checked) {
            throw EBSONException("BSON string incorrectly terminated" + AtOffset(elementOffset));
        }
        std::string_view s(p, static_cast<std::size_t>(n - 1));
        // Both readers validate UTF-8, since BsonValueSize only measures the string.
        if (!IsValidUtf8(s))
            throw EBSONException("Invalid UTF-8 in BSON text" + AtOffset(elementOffset));
        return s;
    }
};

using Reader = BasicReader<true>;
using BoundedReader = BasicReader<false>;

// One open array. `key` views the stream's data, `start` is the offset of the array's length
// field, `declared` that field's value, and `kind` the running common item kind.
struct ArrayLevel {
    std::string_view key;
    std::size_t start;
    std::int32_t declared;
    std::vector<Variant> items;
    VarType kind = varAny;
};

// Same kind rule as Variant::ArrayOf. Capacity is reserved explicitly, starting at 8 and doubling.
void AddArrayItem(ArrayLevel& level, Variant&& item) {
    VarType t = item.Type();
    if (level.items.empty()) {
        level.kind = (t & varArray) ? varAny : t;
    } else if (t != level.kind || (t & varArray)) {
        level.kind = varAny;
    }
    if (level.items.size() == level.items.capacity()) {
        level.items.reserve(level.items.empty() ? 8 : level.items.size() * 2);
    }
    level.items.push_back(std::move(item));
}

void CheckKey(std::string_view key) {
    // Keys are written as C strings, so an embedded null would end the key early.
    if (key.find('\0') != std::string_view::npos) {
        throw EBSONException("BSON key contains a null character: \"" + std::string(key) + "\"");
    }
}

void AppendCString(std::string& out, std::string_view s, std::string_view key) {
    if (s.find('\0') != std::string_view::npos) {
        throw EBSONException("BSON text contains a null character: \"" + std::string(key) + "\"");
    }
    out.append(s);
    out.push_back('\0');
}

void AppendElementHead(std::string& out, BsonType type, std::string_view key) {
    CheckKey(key);
    out.push_back(static_cast<char>(type));
    out.append(key);
    out.push_back('\0');
}

void AppendStringValue(std::string& out, std::string_view s) {
    // The length counts the terminator: "ab" is written as 3, 'a', 'b', 0.
    AppendLE<std::int32_t>(out, static_cast<std::int32_t>(s.size() + 1));
    out.append(s);
    out.push_back('\0');
}

void WriteValue(std::string& out, std::string_view key, const Variant& v, bool inArray, int depth);

void WriteText(std::string& out, std::string_view key, const std::string& text) {
    // The text is sorted by shape: a braced 38-character UUID becomes binary subtype 4,
    // "ObjectID(\"" with 24 hex digits becomes an ObjectId, the code and regex prefixes become
    // code and a regular expression, and everything else becomes a string. These are the text
    // forms the decoder produces for those types.
    std::uint8_t bytes[16];
    if (text.size() == 38 && IsGuidShape(text)) {
        // {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}: a standard UUID, its digits in byte order.
        if (!GuidTextToBytes(text, bytes)) {
            // A braced text of UUID shape whose digits are not all hexadecimal raises instead of
            // being stored as a string.
            throw EBSONException("'" + text + "' is not a valid GUID value");
        }
        AppendElementHead(out, BsonType::Binary, key);
        AppendLE<std::int32_t>(out, 16);
        out.push_back(0x04);  // subtype: UUID
        out.append(reinterpret_cast<const char*>(bytes), 16);
        return;
    }
    // When the 24 characters are not all hexadecimal, the text falls through to the later checks
    // and ends up as a string.
    if (text.size() == 36 && text.compare(0, 10, "ObjectID(\"") == 0 &&
        ParseHexBytes(std::string_view(text).substr(10, 24), bytes)) {
        AppendElementHead(out, BsonType::ObjectId, key);
        out.append(reinterpret_cast<const char*>(bytes), 12);
        return;
    }
    std::string_view sv(text);
    if (sv.starts_with(bsonJavaScriptCodePrefix)) {
        AppendElementHead(out, BsonType::JavaScript, key);
        AppendStringValue(out, sv.substr(bsonJavaScriptCodePrefix.size()));
        return;
    }
    if (sv.starts_with(bsonRegExPrefix)) {
        // SplitRegexText splits at the last slash, so slashes inside the pattern survive.
        const TRegexParts regex = SplitRegexText(sv);
        AppendElementHead(out, BsonType::Regex, key);
        AppendCString(out, regex.pattern, key);
        AppendCString(out, regex.options, key);
        return;
    }
    AppendElementHead(out, BsonType::String, key);
    AppendStringValue(out, sv);
}

void WriteArray(std::string& out, std::string_view key, const Variant& v, int depth) {
    const VariantArray& array = v.AsArray();
    if (array.dimensions != 1) {
        throw EInvalidOperation("VarArray: multi-dimensional arrays not supported");
    }
    if (depth > kMaxNestingDepth) throw EBSONException("BSON nesting too deep");
    AppendElementHead(out, BsonType::Array, key);
    // `start` marks the length field, whose value covers itself, the elements and the terminator.
    std::size_t start = out.size();
    AppendLE<std::int32_t>(out, 0);
    char buf[16];
    for (std::size_t i = 0; i < array.items.size(); ++i) {
        // Items are keyed by their decimal index, "0", "1", ..., as BSON arrays require.
        auto r = std::to_chars(buf, buf + sizeof buf, i);
        WriteValue(out, std::string_view(buf, r.ptr - buf), array.items[i], true, depth + 1);
    }
    out.push_back('\0');
    PatchInt32(out, start, static_cast<std::int32_t>(out.size() - start));
}

void WriteValue(std::string& out, std::string_view key, const Variant& v, bool inArray, int depth) {
    VarType t = v.Type();
    // A by-reference tag matches no case of the switch, so it is refused first.
    if (t & varByRef) throw EInvalidOperation("VarByRef: not implemented");
    switch (t) {
        case varNull:
            // Null top-level elements are left out of the document entirely; only array items are
            // written as BSON null, which keeps the index keys consecutive. Null document pointers
            // follow the same rule.
            if (inArray) AppendElementHead(out, BsonType::Null, key);
            return;
        case varSmallint:
        case varInteger:
        case varShortInt:
        case varByte:
        case varWord:
        case varLongWord: {
            std::int64_t i = v.AsInt64();
            // Example: a varLongWord of 4000000000 exceeds INT32_MAX and is written as Int64.
            if (i >= INT32_MIN && i <= INT32_MAX) {
                AppendElementHead(out, BsonType::Int32, key);
                AppendLE<std::int32_t>(out, static_cast<std::int32_t>(i));
            } else {  // an unsigned 32-bit value that does not fit keeps its value
                AppendElementHead(out, BsonType::Int64, key);
                AppendLE<std::int64_t>(out, i);
            }
            return;
        }
        case varDouble:
        case varSingle:
        case varCurrency:
            AppendElementHead(out, BsonType::Double, key);
            // Single and currency values widen to double through AsDouble.
            AppendLE<double>(out, v.AsDouble());
            return;
        case varInt64:
            AppendElementHead(out, BsonType::Int64, key);
            AppendLE<std::int64_t>(out, v.AsInt64());
            return;
        case varBoolean:
            AppendElementHead(out, BsonType::Boolean, key);
            out.push_back(v.AsBool() ? 1 : 0);
            return;
        case varDate: {
            std::int64_t ms = 0;
            try {
                // The conversion's EDateTimeError is turned into a BSON error naming the key.
                ms = DateTimeToUnixMillis(v.AsDateTime());
            } catch (const EDateTimeError&) {
                throw EBSONException("Date-time value out of range \"" + std::string(key) + "\"");
            }
            AppendElementHead(out, BsonType::DateTime, key);
            AppendLE<std::int64_t>(out, ms);
            return;
        }
        case varText:
            WriteText(out, key, v.AsText());
            return;
        case varDocument: {
            const IBSONDocumentPtr& doc = v.AsDocument();
            if (!doc) {
                if (inArray) AppendElementHead(out, BsonType::Null, key);
                return;
            }
            if (depth > kMaxNestingDepth) throw EBSONException("BSON nesting too deep");
            AppendElementHead(out, BsonType::Document, key);
            // clearDirty is false, so nested dirty flags are kept; the nested document's depth
            // comes from tlsSaveDepth in TBSONDocument::Save.
            doc->Save(out, false);
            return;
        }
        case varBytes: {
            std::string_view b = v.AsBytes();
            AppendElementHead(out, BsonType::Binary, key);
            AppendLE<std::int32_t>(out, static_cast<std::int32_t>(b.size()));
            out.push_back(0x00);  // subtype: generic
            out.append(b);
            return;
        }
        default:
            break;
    }
    // Arrays of every element kind land here, since their tags (0x2000 plus the kind) match no
    // case; bytes were handled above.
    if (v.IsArray()) {
        WriteArray(out, key, v, depth);
        return;
    }
    if (t == varDispatch) {
        throw EBSONException("No supported interface found on object \"" + std::string(key) + "\"");
    }
    throw EBSONException("Unsupported variant type " + VarTypeHex(t) + " \"" + std::string(key) +
                         "\"");
}

using UInt128 = unsigned __int128;

std::string UInt128ToDecimal(UInt128 v) {
    if (v == 0) return "0";
    // Digits are built from the end of the buffer; 48 places cover the 39 digits of 2^128 - 1.
    char buf[48];
    int i = sizeof buf;
    while (v != 0) {
        buf[--i] = static_cast<char>('0' + static_cast<int>(v % 10));
        v /= 10;
    }
    return std::string(buf + i, sizeof buf - i);
}

// Counts the TBSONDocument::Save calls active on this thread, so the depth limit holds across
// documents that save through the interface.
thread_local int tlsSaveDepth = 0;

}  // namespace

void ObjectIdChars(const std::uint8_t* bytes, char* out);

// ---- decoding of single values ----

namespace {

const std::uint8_t* Bytes(const char* p) {
    return reinterpret_cast<const std::uint8_t*>(p);
}

template <class R>
void DecodeJavaScript(R& r, std::size_t e, Variant& target) {
    // Code becomes text behind bsonJavaScriptCodePrefix, the prefix WriteText recognises.
    std::string text(bsonJavaScriptCodePrefix);
    text.append(r.String(e));
    target.SetText(text);
}

// Subtypes 3 and 4 (UUIDs) read as their text, subtype 2 (old binary) without its inner length.
template <class R>
void DecodeBinary(R& r, std::size_t e, Variant& target) {
    std::int32_t length = r.Int32();
    std::uint8_t subtype = r.Byte();
    // A negative length is refused before Take, which would otherwise see it as a huge size.
    if (length < 0) {
        throw EBSONException("Invalid BSON binary length " + std::to_string(length) + AtOffset(e));
    }
    // Subtypes 0..9 and the user-defined range 0x80..0xFF are accepted.
    if (subtype > 9 && subtype < 0x80) {
        throw EBSONException("Unknown BSON binary type " + Hex(subtype, 2) + AtOffset(e));
    }
    if (subtype == 3 || subtype == 4) {
        if (length != 16) {
            throw EBSONException("Unexpected UUID length (" + std::to_string(length) + ")" +
                                 AtOffset(e));
        }
        const std::uint8_t* uuid = Bytes(r.Take(16));
        // Subtype 4 shows the bytes in order; subtype 3 goes through GuidToText, which reverses
        // the first three groups.
        target.SetText(subtype == 4 ? UuidToText(uuid) : GuidToText(uuid));
        // The source type and subtype let callers tell a UUID's text from a plain string.
        target.SetSourceType(BsonTypeByte(BsonType::Binary), subtype);
        return;
    }
    const char* p = r.Take(static_cast<std::size_t>(length));
    if (subtype != 2) {
        target.SetBytes(std::string_view(p, static_cast<std::size_t>(length)));
        target.SetSourceType(BsonTypeByte(BsonType::Binary), subtype);
        return;
    }
    // Old binary's payload starts with its own length, which must equal length - 4: with length 10
    // and an inner length of 6, the 6 bytes after it are kept. The -1 only shows in the message
    // when fewer than 4 bytes exist.
    std::int32_t inner = length >= 4 ? LoadLE<std::int32_t>(p) : -1;
    if (length < 4 || inner != length - 4) {
        throw EBSONException("Unexpected old binary length (" + std::to_string(inner) + ")" +
                             AtOffset(e));
    }
    target.SetBytes(std::string_view(p + 4, static_cast<std::size_t>(inner)));
    target.SetSourceType(BsonTypeByte(BsonType::Binary), subtype);
}

template <class R>
void DecodeObjectId(R& r, Variant& target) {
    char oid[36];
    ObjectIdChars(Bytes(r.Take(12)), oid);
    // ObjectIdChars writes exactly 36 characters without a terminator, hence the explicit length.
    target.SetText(std::string_view(oid, 36));
}

// A date beyond the years a date-time value holds exactly would show as another date: the
// document is refused instead.
template <class R>
void DecodeDateTime(R& r, std::size_t e, Variant& target) {
    const std::int64_t ms = r.Int64();
    if (!IsSupportedUnixMillis(ms)) {
        throw EBSONException("BSON date-time out of range (" + std::to_string(ms) + ")" +
                             AtOffset(e));
    }
    target.SetDateTime(UnixMillisToDateTime(ms));
}

template <class R>
void DecodeRegex(R& r, std::size_t e, Variant& target) {
    std::string_view pattern = r.Utf8CString(e);
    std::string_view options = r.Utf8CString(e);
    std::string text;
    text.reserve(bsonRegExPrefix.size() + pattern.size() + options.size() + 2);
    // Built as prefix, "/", pattern, "/", options; SplitRegexText undoes this at the last slash.
    text.append(bsonRegExPrefix).append("/").append(pattern).append("/").append(options);
    target.SetText(text);
}

// DBPointer: a namespace and an ObjectId.
template <class R>
void DecodeDBPointer(R& r, std::size_t e, Variant& target) {
    std::string_view ns = r.String(e);
    std::string oid = ObjectIdToText(Bytes(r.Take(12)));
    target.SetText("DBPointer(\"" + std::string(ns) + "\", " + oid + ")");
}

// A value of any type but the nested ones (documents, arrays, code with scope).
template <class R>
QUARNEL_HOT void DecodeScalar(BsonType type, R& r, std::size_t e, Variant& target) {
    // Cases that return keep the source type the setter cleared. Cases that break reach
    // SetSourceType below, which must follow the setter because each setter clears it; this is how
    // an ObjectId, symbol, timestamp or Decimal128 keeps its BSON type.
    switch (type) {
        case BsonType::Double:
            return target.SetDouble(r.Double());
        case BsonType::String:
            return target.SetText(r.String(e));
        case BsonType::Binary:
            return DecodeBinary(r, e, target);
        case BsonType::Null:
            return target.SetNull();
        case BsonType::ObjectId:
            DecodeObjectId(r, target);
            break;
        case BsonType::Boolean:
            return target.SetBool(r.Byte() != 0);
        case BsonType::DateTime:
            return DecodeDateTime(r, e, target);
        case BsonType::Int32:
            return target.SetInt32(r.Int32());
        case BsonType::Int64:
            return target.SetInt64(r.Int64());
        // The types below are held as a kind that others share: the value keeps its type.
        case BsonType::Symbol:
            target.SetText(r.String(e));
            break;
        case BsonType::JavaScript:
            DecodeJavaScript(r, e, target);
            break;
        case BsonType::Undefined:
            target.SetNull();
            break;
        case BsonType::Regex:
            DecodeRegex(r, e, target);
            break;
        case BsonType::DBPointer:
            DecodeDBPointer(r, e, target);
            break;
        case BsonType::Timestamp:
            target.SetInt64(r.Int64());
            break;
        case BsonType::Decimal128:
            target.SetText(Decimal128ToText(Bytes(r.Take(16))));
            break;
        // MinKey and MaxKey have no payload bytes.
        case BsonType::MaxKey:
            target.SetText("MaxKey");
            break;
        case BsonType::MinKey:
            target.SetText("MinKey");
            break;
        default:
            throw EBSONException("Unknown BSON element type " + Hex(BsonTypeByte(type), 2) +
                                 AtOffset(e));
    }
    target.SetSourceType(BsonTypeByte(type));
}

}  // namespace

// ---- the element walker ----

// Decodes one document into a TBSONDocument. Embedded documents recurse; arrays are walked on a
// stack of their own inside the same loop, so deep arrays cost no stack.
class BsonDecoder {
  public:
    BsonDecoder(TBSONDocument& doc, TReadStream& stream, int depth)
        : doc_(doc), stream_(stream), depth_(depth) {}

    QUARNEL_HOT void Run();

  private:
    QUARNEL_HOT bool NextElement();
    QUARNEL_HOT bool CloseLevel(std::size_t e);
    QUARNEL_HOT bool CheckKey(std::string_view key, std::size_t e);
    QUARNEL_HOT std::string_view ExpectedIndex();
    // The nesting level the next embedded value would open at: this document's depth, plus one,
    // plus each open array.
    int Nesting() const { return depth_ + 1 + static_cast<int>(arrays_.size()); }
    QUARNEL_HOT void ReadValue(BsonType type, Variant& target, std::size_t e);
    QUARNEL_HOT void ReadAs(BsonType type, Variant& target, std::size_t e);
    [[gnu::noinline]] void ReadChecked(BsonType type, Variant& target, std::size_t e);
    void ReadCodeWithScope(Variant& target, std::size_t e);
    QUARNEL_HOT void ReadDocument(std::string_view key, std::size_t e);
    QUARNEL_HOT void OpenArray(std::string_view key, std::size_t e);
    QUARNEL_HOT void StoreScalar(BsonType type, std::string_view key, bool keyKnown, std::size_t e);
    QUARNEL_HOT void AddToArray(std::string_view key, std::size_t e);
    QUARNEL_HOT void Store(std::string_view key);

    // `r_` is the checked reader over this document; `arrays_` holds the open arrays, innermost
    // last; `value_` holds a value bound for an array or for a new top-level key; `indexBuf_`
    // backs the view ExpectedIndex returns, valid until its next call.
    TBSONDocument& doc_;
    TReadStream& stream_;
    const int depth_;
    Reader r_{nullptr, 0};
    std::size_t limit_ = 0;  // values end by here: the stream's end or the declared length
    std::vector<ArrayLevel> arrays_;
    Variant value_;
    char indexBuf_[16];
};

void BsonDecoder::Run() {
    if (depth_ > kMaxNestingDepth) throw EBSONException("BSON nesting too deep");
    // Refuses a start position beyond the data before any pointer arithmetic on it.
    if (stream_.position > stream_.data.size()) throw EBSONException("Unexpected end of stream");
    // With a new generation, every element from the previous load is absent until this load stamps
    // it again.
    ++doc_.generation_;
    r_ = Reader{stream_.data.data() + stream_.position, stream_.data.size() - stream_.position};
    // With `declared` still at 4, a stream shorter than 4 bytes fails as an unexpected end.
    r_.declared = r_.Int32();
    // A negative declared length gives a limit of 0, so every value is read checked and fails
    // there.
    limit_ = std::min<std::size_t>(
        r_.avail, static_cast<std::size_t>(std::max<std::int64_t>(r_.declared, 0)));
    while (NextElement()) {
    }
    // The stream only moves once the whole document has decoded; when decoding throws, its
    // position stays where it was.
    stream_.position += r_.pos;
    doc_.dirty_ = false;
}

// Reads one element; false behind the document's terminator.
bool BsonDecoder::NextElement() {
    const std::size_t e = r_.pos;
    const auto type = static_cast<BsonType>(r_.Byte());
    // Type byte 0 is a terminator.
    if (BsonTypeByte(type) == 0) return CloseLevel(e);
    const std::string_view key = r_.CString();
    const bool keyKnown = CheckKey(key, e);
    if (type == BsonType::Document) {
        ReadDocument(key, e);
    } else if (type == BsonType::Array) {
        OpenArray(key, e);
    } else {
        StoreScalar(type, key, keyKnown, e);
    }
    return true;
}

// A terminator ends the innermost open array (and stores it) or the document.
bool BsonDecoder::CloseLevel(std::size_t e) {
    if (arrays_.empty()) {
        // The document's own terminator must be the last byte its length declares.
        if (static_cast<std::int64_t>(r_.pos) != r_.declared) {
            throw EBSONException("Less BSON data than declared");
        }
        return false;
    }
    ArrayLevel& level = arrays_.back();
    // `used` runs from the array's length field to just past its terminator and must equal the
    // declared length: an empty array declares 5, the length field plus the terminator.
    std::size_t used = r_.pos - level.start;
    if (used > static_cast<std::size_t>(level.declared)) {
        throw EBSONException("More BSON array data than declared" + AtOffset(e));
    }
    if (used < static_cast<std::size_t>(level.declared)) {
        throw EBSONException("Less BSON array data than declared" + AtOffset(e));
    }
    auto array = std::make_shared<VariantArray>();
    array->elementKind = level.kind;
    array->items = std::move(level.items);
    // The key views the stream's data, so it stays valid after the level is popped.
    std::string_view key = level.key;
    arrays_.pop_back();
    value_.SetArray(std::move(array));
    if (!arrays_.empty()) {
        // A finished inner array becomes an item of its parent; an outermost one is stored under
        // its key.
        AddArrayItem(arrays_.back(), std::move(value_));
        value_ = Variant();
    } else {
        Store(key);
    }
    return true;
}

// A key equal to one already stored (or to the expected array index) was valid UTF-8 when first
// seen; only new keys are checked. True when the key is the lookup cache's element already.
bool BsonDecoder::CheckKey(std::string_view key, std::size_t e) {
    bool known;
    if (arrays_.empty()) {
        // Lookup also leaves the cache on the key, which StoreScalar and Slot then rely on.
        known = doc_.Lookup(key);
    } else {
        known = key == ExpectedIndex();
    }
    if (!known && !IsValidUtf8(key)) {
        throw EBSONException("Invalid UTF-8 in BSON text" + AtOffset(e));
    }
    // Only top-level hits count, because array items go through value_ rather than an element
    // slot.
    return known && arrays_.empty();
}

std::string_view BsonDecoder::ExpectedIndex() {
    // The next item's index, as decimal text.
    auto res = std::to_chars(indexBuf_, indexBuf_ + sizeof indexBuf_, arrays_.back().items.size());
    return std::string_view(indexBuf_, res.ptr - indexBuf_);
}

// Scalars of the top level are decoded straight into their element, reusing its text buffer;
// the element turns live once its value is read.
void BsonDecoder::StoreScalar(BsonType type, std::string_view key, bool keyKnown, std::size_t e) {
    if (!arrays_.empty()) {
        ReadValue(type, value_, e);
        AddToArray(key, e);
        return;
    }
    // Slot inserts a missing key and leaves cacheElement_ on its element.
    if (!keyKnown) doc_.Slot(key);  // a known key is the lookup cache's element already
    const std::int32_t slot = doc_.cacheElement_;
    // While the value is read the element carries the previous generation, so if decoding throws
    // it stays absent instead of showing a half-read value.
    doc_.elements_[slot].stamp = doc_.generation_ - 1;
    ReadValue(type, doc_.elements_[slot].value, e);
    doc_.elements_[slot].stamp = doc_.generation_;
}

// A value whose bounds fit is read without further bounds checks; one that does not is read
// checked, which reports exactly what is wrong with it. The common types are read with their
// type known at compile time, so that their size rule and decoder fold to straight code.
void BsonDecoder::ReadValue(BsonType type, Variant& target, std::size_t e) {
    // Each case hands ReadAs a constant type, so the inlined size rule and decoder specialise for
    // it; other types are read with the type known only at run time.
    switch (type) {
        case BsonType::Double:
            return ReadAs(BsonType::Double, target, e);
        case BsonType::String:
            return ReadAs(BsonType::String, target, e);
        case BsonType::Binary:
            return ReadAs(BsonType::Binary, target, e);
        case BsonType::ObjectId:
            return ReadAs(BsonType::ObjectId, target, e);
        case BsonType::Boolean:
            return ReadAs(BsonType::Boolean, target, e);
        case BsonType::DateTime:
            return ReadAs(BsonType::DateTime, target, e);
        case BsonType::Null:
            return ReadAs(BsonType::Null, target, e);
        case BsonType::Int32:
            return ReadAs(BsonType::Int32, target, e);
        case BsonType::Int64:
            return ReadAs(BsonType::Int64, target, e);
        case BsonType::JavaScriptWithScope:
            // Code with scope holds a nested document, which BsonValueSize does not measure, so it
            // has a reader of its own.
            return ReadCodeWithScope(target, e);
        default:
            return ReadAs(type, target, e);
    }
}

void BsonDecoder::ReadAs(BsonType type, Variant& target, std::size_t e) {
    const std::size_t size =
        BsonValueSize(type, std::string_view(r_.base, r_.avail), r_.pos, limit_);
    if (size == kBsonNoFit) return ReadChecked(type, target, e);
    // The unchecked reader starts at the same position; r_ then advances by the measured size, not
    // by the unchecked reader's own position.
    BoundedReader bounded{r_.base, r_.avail, r_.pos, r_.declared};
    DecodeScalar(type, bounded, e, target);
    r_.pos += size;
}

// Kept out of line so that the rare checked path does not enlarge the hot loop.
void BsonDecoder::ReadChecked(BsonType type, Variant& target, std::size_t e) {
    DecodeScalar(type, r_, e, target);
}

// Code with scope: the code is kept, the scope is checked and dropped.
void BsonDecoder::ReadCodeWithScope(Variant& target, std::size_t e) {
    const std::size_t start = r_.pos;
    std::int32_t total = r_.Int32();
    std::string code(bsonJavaScriptCodePrefix);
    code.append(r_.String(e));
    TBSONDocument scope;
    // The scope is decoded into a throwaway document at the current nesting level, which validates
    // it; its stream starts at the absolute offset of the scope.
    TReadStream sub{stream_.data, stream_.position + r_.pos};
    scope.LoadAt(sub, Nesting());
    r_.Advance(sub.position - (stream_.position + r_.pos));
    // The total counts its own 4 bytes, the string and the scope; 14 is the smallest: 4, plus an
    // empty string (length field and terminator, 5), plus an empty document (5).
    if (total < 14 || r_.pos - start != static_cast<std::size_t>(total)) {
        throw EBSONException("Invalid BSON code with scope length " + std::to_string(total) +
                             AtOffset(e));
    }
    target.SetText(code);
    target.SetSourceType(BsonTypeByte(BsonType::JavaScriptWithScope));
}

// An embedded document of the top level is decoded into the document its element holds
// already, so that reloading allocates nothing.
void BsonDecoder::ReadDocument(std::string_view key, std::size_t e) {
    if (Nesting() > kMaxNestingDepth) throw EBSONException("BSON nesting too deep");
    IBSONDocumentPtr doc;
    std::int32_t element = -1;
    // An element is reused only at the top level, when the key exists and already holds a non-null
    // document.
    if (arrays_.empty() && doc_.Lookup(key) &&
        doc_.elements_[doc_.cacheElement_].value.IsDocument() &&
        doc_.elements_[doc_.cacheElement_].value.AsDocument()) {
        element = doc_.cacheElement_;
        doc = doc_.elements_[element].value.AsDocument();
    } else {
        doc = std::make_shared<TBSONDocument>();
    }
    TReadStream sub{stream_.data, stream_.position + r_.pos};
    // A TBSONDocument inherits the nesting level; any other implementation can only be loaded
    // through Load.
    if (auto* inner = dynamic_cast<TBSONDocument*>(doc.get())) {
        inner->LoadAt(sub, Nesting());
    } else {
        doc->Load(sub);
    }
    r_.Advance(sub.position - (stream_.position + r_.pos));
    // The reused document already sits in its element, so restamping it is all that is left.
    if (element >= 0) {
        doc_.elements_[element].stamp = doc_.generation_;
        return;
    }
    value_.SetDocument(std::move(doc));
    if (arrays_.empty()) return Store(key);
    AddToArray(key, e);
}

void BsonDecoder::OpenArray(std::string_view key, std::size_t e) {
    if (Nesting() > kMaxNestingDepth) throw EBSONException("BSON nesting too deep");
    ArrayLevel level;
    level.key = key;
    // The offset of the length field, against which CloseLevel measures the array.
    level.start = r_.pos;
    level.declared = r_.Int32();
    // 5 is the smallest array: the length field and the terminator.
    if (level.declared < 5) {
        throw EBSONException("Less BSON array data than declared" + AtOffset(e));
    }
    // The array is stored, or added to its parent, only when its terminator arrives in CloseLevel.
    arrays_.push_back(std::move(level));
}

void BsonDecoder::AddToArray(std::string_view key, std::size_t e) {
    std::string_view expected = ExpectedIndex();
    // Array items must be keyed "0", "1", ... in order.
    if (key != expected) {
        throw EBSONException("Unexpected BSON array index key: \"" + std::string(key) + "\"<>\"" +
                             std::string(expected) + "\"" + AtOffset(e));
    }
    AddArrayItem(arrays_.back(), std::move(value_));
    value_ = Variant();
}

// Swap rather than copy: the slot's old text buffer is reused by the next value.
void BsonDecoder::Store(std::string_view key) {
    std::swap(doc_.Slot(key), value_);
    // After the swap, value_ holds the slot's old value; emptying it drops any document or array
    // while its text buffer stays for reuse.
    value_.SetEmpty();
}

// ---- IBSONDocument helpers ----

std::uint64_t IBSONDocument::GetSizeMax() {
    throw EInvalidOperation("Not implemented");
}

std::size_t IBSONDocument::LoadFrom(std::string_view data, std::size_t offset) {
    TReadStream stream{data, offset};
    Load(stream);
    // The number of bytes the document took from `offset` on.
    return stream.position - offset;
}

void IBSONDocument::LoadWhole(std::string_view data) {
    // Bytes left after the document raise.
    if (LoadFrom(data, 0) != data.size()) throw EBSONException("More BSON data than declared");
}

std::string IBSONDocument::SaveToString(bool clearDirty) {
    std::string out;
    Save(out, clearDirty);
    return out;
}

// ---- TBSONDocument ----

bool TBSONDocument::Lookup(std::string_view key) {
    // `keyIndex_` holds element numbers sorted by key for the binary search, while `elements_`
    // stays in insertion order. A hit leaves cacheElement_ on the element; a miss leaves
    // cacheInsertPos_ at the sorted place for the key, which Slot uses. Keys of absent elements
    // are found too; Find and FindNear check the stamp.
    const std::int32_t count = static_cast<std::int32_t>(elements_.size());
    if (cacheElement_ >= 0) {
        // cacheFound_ guards against reusing the element of a lookup that missed.
        if (cacheFound_ && elements_[cacheElement_].key == key) return true;
        // Rows of one collection repeat their keys in order: try the element after the last hit.
        std::int32_t next = cacheElement_ + 1;
        // With 3 elements, after a hit on element 2 the next try is element 0; `next < count` then
        // fails only when there are no elements.
        if (next == count) next = 0;  // the next row starts again at the first key
        if (next < count && elements_[next].key == key) {
            cacheElement_ = next;
            cacheFound_ = true;
            return true;
        }
    }
    std::int32_t lo = 0, hi = count;
    while (lo < hi) {
        std::int32_t mid = lo + (hi - lo) / 2;
        int cmp = elements_[keyIndex_[mid]].key.compare(key);
        if (cmp == 0) {
            cacheElement_ = keyIndex_[mid];
            cacheInsertPos_ = mid;
            cacheFound_ = true;
            return true;
        }
        if (cmp < 0) {
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    // The sorted place for the key, kept for Slot's insertion.
    cacheInsertPos_ = lo;
    cacheFound_ = false;
    return false;
}

Variant& TBSONDocument::Slot(std::string_view key) {
    if (!Lookup(key)) {
        if (elements_.size() == elements_.capacity()) elements_.reserve(elements_.size() + 32);
        if (keyIndex_.size() == keyIndex_.capacity()) keyIndex_.reserve(keyIndex_.size() + 32);
        std::int32_t number = static_cast<std::int32_t>(elements_.size());
        // Inserting the new element's number at the sorted place keeps keyIndex_ sorted;
        // elements_, and therefore the save order, stays in insertion order.
        keyIndex_.insert(keyIndex_.begin() + cacheInsertPos_, number);
        elements_.push_back(Element{std::string(key), Variant(), generation_});
        cacheElement_ = number;
        cacheFound_ = true;
    }
    Element& e = elements_[cacheElement_];
    // Stamping makes the element present in this generation, even if it was absent before.
    e.stamp = generation_;
    return e.value;
}

Variant TBSONDocument::Get_Item(std::string_view key) {
    const Variant* v = Find(key);
    // Keys that are missing or absent read as Null, not as an empty value.
    return v ? *v : Variant::Null();
}

const Variant* TBSONDocument::Find(std::string_view key) {
    if (!Lookup(key)) return nullptr;
    const Element& e = elements_[cacheElement_];
    return e.stamp == generation_ ? &e.value : nullptr;
}

const Variant* TBSONDocument::FindNear(std::string_view key, std::int32_t& hint) {
    // The caller's hint is an element number tried before any lookup and updated on a lookup hit;
    // an absent element still returns null.
    if (hint >= 0 && hint < static_cast<std::int32_t>(elements_.size()) &&
        elements_[hint].key == key) {
        cacheElement_ = hint;
        cacheFound_ = true;
    } else if (Lookup(key)) {
        hint = cacheElement_;
    } else {
        return nullptr;
    }
    const Element& e = elements_[cacheElement_];
    return e.stamp == generation_ ? &e.value : nullptr;
}

void TBSONDocument::Set_Item(std::string_view key, const Variant& value) {
    // Slot may grow elements_, which would move a value that lives in this document; the copy is
    // taken first.
    Variant copy = value;  // the value may live inside this document
    Slot(key) = std::move(copy);
    dirty_ = true;
}

TKeyValueList TBSONDocument::ToVarArray() {
    TKeyValueList list;
    for (const Element& e : elements_) {
        // Only present elements, in insertion order.
        if (e.stamp == generation_) list.emplace_back(e.key, e.value);
    }
    return list;
}

void TBSONDocument::Clear() {
    for (Element& e : elements_) {
        // Embedded documents are cleared in place rather than dropped, so the next load decodes
        // into them; other values are emptied, and keys and stamps stay.
        if (e.value.IsDocument() && e.value.AsDocument()) {
            e.value.AsDocument()->Clear();
        } else {
            e.value.SetEmpty();
        }
    }
    dirty_ = false;
    cacheElement_ = -1;
    cacheInsertPos_ = 0;
    cacheFound_ = false;
}

void TBSONDocument::Load(TReadStream& stream) {
    LoadAt(stream, 0);
}

void TBSONDocument::LoadAt(TReadStream& stream, int depth) {
    BsonDecoder(*this, stream, depth).Run();
}

void TBSONDocument::Save(std::string& out, bool clearDirty) {
    // The check runs before the guard counts this call.
    if (tlsSaveDepth > kMaxNestingDepth) throw EBSONException("BSON nesting too deep");
    struct DepthGuard {
        DepthGuard() { ++tlsSaveDepth; }
        ~DepthGuard() { --tlsSaveDepth; }
    } guard;
    SaveAt(out, tlsSaveDepth);
    if (clearDirty) dirty_ = false;
}

void TBSONDocument::SaveAt(std::string& out, int depth) {
    // Same scheme as arrays: zero length first, patched once the terminator is written.
    const std::size_t start = out.size();
    AppendLE<std::int32_t>(out, 0);
    for (const Element& e : elements_) {
        // Elements absent from the current generation are skipped.
        if (e.stamp != generation_) continue;
        WriteValue(out, e.key, e.value, false, depth);
    }
    out.push_back('\0');
    PatchInt32(out, start, static_cast<std::int32_t>(out.size() - start));
}

// ---- free functions ----

IBSONDocumentPtr NewDocument() {
    return std::make_shared<TBSONDocument>();
}

IBSONDocumentPtr BuildDocument(const std::vector<Variant>& items) {
    // The items are key/value pairs; a value "[" opens an embedded document under its key, and a
    // lone "]" closes the innermost one. Example: {"a", 1, "b", "[", "c", 2, "]"} gives {a: 1, b:
    // {c: 2}}. Documents still open at the end close implicitly.
    IBSONDocumentPtr root = NewDocument();
    std::vector<IBSONDocumentPtr> stack;
    stack.reserve(8);
    stack.push_back(root);
    auto isText = [](const Variant& v, std::string_view t) {
        return v.IsText() && v.AsText() == t;
    };
    for (std::size_t j = 0; j < items.size(); ++j) {
        const Variant& item = items[j];
        if (isText(item, "]")) {
            if (stack.size() == 1) {
                throw std::runtime_error("BSON builder: unmatched \"]\" at index " +
                                         std::to_string(j));
            }
            stack.pop_back();
            continue;
        }
        if (isText(item, "[")) {
            throw std::runtime_error("BSON builder: embedded document needs key at index " +
                                     std::to_string(j));
        }
        // A key that is not text must be an integer, written as decimal; AsInt64 raises for any
        // other kind.
        std::string key = item.IsText() ? item.AsText() : std::to_string(item.AsInt64());
        if (j + 1 >= items.size())
            throw std::runtime_error("BSON builder: last key is missing value");
        const Variant& next = items[j + 1];
        if (isText(next, "[")) {
            IBSONDocumentPtr doc = NewDocument();
            // The stored value and the stack entry share the same document, so later pairs land
            // inside it.
            stack.back()->Set_Item(key, Variant(doc));
            if (stack.size() == stack.capacity()) stack.reserve(stack.size() + 8);
            stack.push_back(doc);
        } else {
            stack.back()->Set_Item(key, next);
        }
        // Skips the value just consumed.
        ++j;
    }
    return root;
}

IBSONDocumentPtr DocumentFromValue(const Variant& value) {
    // A null document pointer raises as well.
    if (!value.IsDocument() || !value.AsDocument()) {
        throw EVariantTypeCastError("Could not convert variant of type (" +
                                    VarTypeHex(value.Type()) + ") into type (" +
                                    VarTypeHex(varDocument) + ")");
    }
    return value.AsDocument();
}

void ObjectIdChars(const std::uint8_t* bytes, char* out) {
    static const char digits[] = "0123456789abcdef";
    // 36 characters: the 10-character prefix, 24 lowercase hex digits and the closing quote and
    // parenthesis.
    std::memcpy(out, "ObjectID(\"", 10);
    for (int i = 0; i < 12; ++i) {
        out[10 + 2 * i] = digits[bytes[i] >> 4];
        out[11 + 2 * i] = digits[bytes[i] & 15];
    }
    out[34] = '"';
    out[35] = ')';
}

std::string ObjectIdToText(const std::uint8_t* bytes) {
    char buf[36];
    ObjectIdChars(bytes, buf);
    return std::string(buf, 36);
}

namespace {

// The braced text of 16 bytes taken in the given order.
std::string BracedUuidText(const std::uint8_t* b, const int (&order)[16]) {
    static const char digits[] = "0123456789ABCDEF";
    std::string s = "{";
    for (int i = 0; i < 16; ++i) {
        // Dashes before bytes 4, 6, 8 and 10 give the 8-4-4-4-12 grouping, 38 characters with the
        // braces.
        if (i == 4 || i == 6 || i == 8 || i == 10) s.push_back('-');
        std::uint8_t v = b[order[i]];
        s.push_back(digits[v >> 4]);
        s.push_back(digits[v & 15]);
    }
    s.push_back('}');
    return s;
}

}  // namespace

std::string GuidToText(const std::uint8_t* b) {
    // The first three groups are reversed, as little-endian fields; the last 8 bytes stay in
    // order.
    static const int order[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
    return BracedUuidText(b, order);
}

std::string UuidToText(const std::uint8_t* b) {
    static const int order[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    return BracedUuidText(b, order);
}

bool IsGuidShape(std::string_view t) {
    // Only the braces and dashes are checked, not the digits.
    return t.size() == 38 && t[0] == '{' && t[37] == '}' && t[9] == '-' && t[14] == '-' &&
           t[19] == '-' && t[24] == '-';
}

bool GuidTextToBytes(std::string_view t, std::uint8_t* bytes) {
    if (!IsGuidShape(t)) return false;
    // The 32 digits without braces and dashes give 16 bytes in text order.
    const std::string hex = std::string(t.substr(1, 8)) + std::string(t.substr(10, 4)) +
                            std::string(t.substr(15, 4)) + std::string(t.substr(20, 4)) +
                            std::string(t.substr(25, 12));
    return ParseHexBytes(hex, bytes);
}

TRegexParts SplitRegexText(std::string_view text) {
    std::string_view rest = text.substr(bsonRegExPrefix.size());
    // The leading slash is optional; without any further slash the rest is the pattern with no
    // options. Example: "/ab/c/i" after the prefix gives pattern "ab/c" and options "i".
    if (rest.starts_with('/')) rest.remove_prefix(1);
    const std::size_t slash = rest.rfind('/');
    if (slash == std::string_view::npos) return {rest, {}};
    return {rest.substr(0, slash), rest.substr(slash + 1)};
}

std::string Decimal128ToText(const std::uint8_t* bytes) {
    std::uint64_t low = LoadLE<std::uint64_t>(reinterpret_cast<const char*>(bytes));
    std::uint64_t high = LoadLE<std::uint64_t>(reinterpret_cast<const char*>(bytes + 8));
    const bool negative = (high >> 63) != 0;
    std::string out = negative ? "-" : "";
    // Decoded as IEEE 754 decimal128 in its binary-integer encoding: five combination bits of
    // 11111 mean NaN, shown without a sign, and 11110 mean infinity.
    const unsigned combination = static_cast<unsigned>((high >> 58) & 0x1F);
    if (combination == 0x1F) return "NaN";
    if (combination == 0x1E) return out + "Infinity";

    int biased;
    UInt128 coefficient;
    // When the two bits after the sign are 11, the exponent sits two bits lower and the implied
    // coefficient exceeds 10^34 - 1, so the value reads as zero.
    if (((high >> 61) & 3) == 3) {
        // The implicit high bits give a coefficient above the largest allowed: it reads as 0.
        biased = static_cast<int>((high >> 47) & 0x3FFF);
        coefficient = 0;
    } else {
        biased = static_cast<int>((high >> 49) & 0x3FFF);
        coefficient = (static_cast<UInt128>(high & 0x1FFFFFFFFFFFFULL) << 64) | low;
        UInt128 max = 1;
        for (int i = 0; i < 34; ++i) max *= 10;
        // Coefficients of 10^34 or more are not canonical and read as zero as well.
        if (coefficient >= max) coefficient = 0;
    }
    const int exponent = biased - 6176;
    const std::string digits = UInt128ToDecimal(coefficient);
    const int n = static_cast<int>(digits.size());
    const int adjusted = exponent + n - 1;
    // Plain notation when the exponent is at most 0 and the adjusted exponent at least -6.
    // Example: coefficient 12345, exponent -2 gives "123.45"; coefficient 5, exponent -3 gives
    // point -2 and "0.005"; coefficient 1, exponent -8 gives adjusted -8 and goes to scientific
    // notation, "1E-8".
    if (exponent <= 0 && adjusted >= -6) {
        if (exponent == 0) return out + digits;
        const int point = n + exponent;  // digits before the decimal point
        if (point > 0) {
            out += digits.substr(0, point);
            out += '.';
            out += digits.substr(point);
        } else {
            out += "0.";
            out.append(static_cast<std::size_t>(-point), '0');
            out += digits;
        }
        return out;
    }
    // Scientific form: one digit, the rest after a point, then E and the signed adjusted exponent;
    // coefficient 123 with exponent 2 gives "1.23E+4".
    out += digits[0];
    if (n > 1) {
        out += '.';
        out += digits.substr(1);
    }
    out += 'E';
    if (adjusted >= 0) out += '+';
    out += std::to_string(adjusted);
    return out;
}

}  // namespace quarnel
