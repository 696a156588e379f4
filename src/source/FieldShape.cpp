/*
 * Builds a TFieldShape tree from encoded BSON documents without decoding them. AddDocument first
 * validates the whole buffer with CheckDocument, then TWalker walks it level by level. At each
 * level, TLevel finds or appends the field of each key, and Note records the element's type count,
 * the first non-null sample text and, for embedded documents and arrays, nested fields or a shared
 * element shape. Validation runs first, so the walker reads offsets with no bounds checks of its
 * own. ForEachFlattenedShape and FindFlattenedShape later turn the finished tree into column names
 * split to a depth.
 */
#include "source/FieldShape.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "mongo/bsonDoc.h"
#include "mongo/bsonTypes.h"
#include "mongo/bsonUtils.h"
#include "util/DateTime.h"

namespace quarnel {
namespace {

// Returned by CStringEnd when no terminator lies in range.
constexpr std::size_t kNoSize = static_cast<std::size_t>(-1);
constexpr std::size_t kSampleLength = 80;

// Assembles a little-endian value byte by byte, so it works on any host byte order and alignment;
// the caller must ensure four bytes exist at `at`. Bytes 05 00 00 00 give 5.
std::int32_t I32(std::string_view b, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[at + i]);
    return static_cast<std::int32_t>(v);
}

std::int64_t I64(std::string_view b, std::size_t at) {
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[at + i]);
    return static_cast<std::int64_t>(v);
}

// The end of the C string starting at `at` (its terminator), kNoSize when none before `limit`.
std::size_t CStringEnd(std::string_view b, std::size_t at, std::size_t limit) {
    // Guards the subtraction below, which would wrap around if `at` were past `limit`.
    if (at >= limit) return kNoSize;
    const void* p = std::memchr(b.data() + at, 0, limit - at);
    return p ? static_cast<std::size_t>(static_cast<const char*>(p) - b.data()) : kNoSize;
}

// Checks the document whose length prefix is at `at` and that must end by `limit`.
bool CheckDocument(std::string_view b, std::size_t at, std::size_t limit, int depth) {
    // The depth limit bounds the recursion on nested documents; five bytes is the smallest
    // document, a four-byte length plus the terminator. The caller must keep `at <= limit`.
    if (depth > kMaxNestingDepth || limit - at < 5) return false;
    const std::int32_t n = I32(b, at);
    // Once n is known to be at least 5, the cast is lossless, and the declared length must fit in
    // the range the caller allows.
    if (n < 5 || static_cast<std::size_t>(n) > limit - at) return false;
    // For an empty document at 0, n = 5 gives end = 4; the loop is skipped and pos 4 equals end,
    // so it is accepted.
    const std::size_t end = at + static_cast<std::size_t>(n) - 1;  // the terminator
    if (b[end] != '\0') return false;
    std::size_t pos = at + 4;
    while (pos < end) {
        const auto type = static_cast<BsonType>(b[pos]);
        const std::size_t keyEnd = CStringEnd(b, pos + 1, end);
        if (keyEnd == kNoSize) return false;
        const std::size_t value = keyEnd + 1;
        // The value's size is bounded by the terminator, so no element can run into or past it.
        const std::size_t size = BsonValueSize(type, b, value, end);
        if (size == kBsonNoFit) return false;
        if ((type == BsonType::Document || type == BsonType::Array) &&
            !CheckDocument(b, value, value + size, depth + 1))
            return false;
        // The declared total must equal 4 plus the code string plus the scope document's own
        // length, so inner and outer lengths agree.
        if (type == BsonType::JavaScriptWithScope) {
            // Code with scope: total length, the code string, then the scope document.
            const std::size_t code = BsonValueSize(BsonType::String, b, value + 4, value + size);
            if (code == kBsonNoFit ||
                !CheckDocument(b, value + 4 + code, value + size, depth + 1) ||
                4 + code + static_cast<std::size_t>(I32(b, value + 4 + code)) != size)
                return false;
        }
        pos = value + size;
    }
    // Elements must end exactly at the terminator, with no stray bytes before it.
    return pos == end;
}

// Keeps at most 80 bytes, and only whole UTF-8 sequences.
std::string Cut(std::string text) {
    if (text.size() <= kSampleLength) return text;
    std::size_t n = kSampleLength;
    // Never in the middle of a UTF-8 sequence.
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    text.resize(n);
    return text + "...";
}

// Two lowercase digits per byte, high nibble first; the 12 bytes of an ObjectId give 24
// characters.
std::string HexOf(std::string_view b, std::size_t at, std::size_t n) {
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < n; ++i) {
        const auto c = static_cast<unsigned char>(b[at + i]);
        out += hex[c >> 4];
        out += hex[c & 15];
    }
    return out;
}

// A short text of the value, for a schema view.
std::string SampleText(BsonType type, std::string_view b, std::size_t at, std::size_t size) {
    // Any exception while rendering falls back to the type name in angle brackets, so one odd
    // value never stops a scan.
    try {
        switch (type) {
            case BsonType::Double: {
                double d;
                std::memcpy(&d, b.data() + at, 8);
                return FloatToStrGeneral(d);
            }
            case BsonType::String:
            case BsonType::JavaScript:
            case BsonType::Symbol:
                // The layout is a 4-byte length, the bytes and a terminator, so size - 5 is the
                // text alone.
                return Cut(std::string(b.substr(at + 4, size - 5)));
            case BsonType::Document:
            case BsonType::Array: {
                IBSONDocumentPtr doc = NewDocument();
                doc->LoadFrom(b, at);
                if (type == BsonType::Document) return Cut(BsonToJson(doc));
                // Arrays are written as the JSON list of their element values, with the index keys
                // dropped.
                std::string out = "[";
                bool first = true;
                doc->ForEachElement([&](std::string_view, const Variant& v) {
                    if (!first) out += ',';
                    first = false;
                    out += VariantToJson(v);
                });
                return Cut(out + "]");
            }
            case BsonType::Binary:
                // size - 5 skips the 4-byte length and the subtype byte.
                return "<binary, " + std::to_string(size - 5) + " bytes>";
            case BsonType::ObjectId:
                return HexOf(b, at, 12);
            case BsonType::Boolean:
                return b[at] != 0 ? "true" : "false";
            case BsonType::DateTime: {
                const std::int64_t ms = I64(b, at);
                // Dates outside the supported range show as raw milliseconds instead of failing.
                if (!IsSupportedUnixMillis(ms)) return std::to_string(ms) + " ms";
                return IsoDateTimeText(UnixMillisToDateTime(ms)) + "Z";
            }
            case BsonType::Regex: {
                // A regex is two C strings, the pattern and then the options. For bytes
                // 'a',0,'i',0 (size 4), first is at+1 and the options length is 4-1-2 = 1, giving
                // "/a/i".
                const std::size_t first = CStringEnd(b, at, at + size);
                return Cut("/" + std::string(b.substr(at, first - at)) + "/" +
                           std::string(b.substr(first + 1, at + size - first - 2)));
            }
            case BsonType::Int32:
                return std::to_string(I32(b, at));
            case BsonType::Timestamp: {
                // The high 32 bits form the first number and the low 32 bits the second.
                const auto raw = static_cast<std::uint64_t>(I64(b, at));
                return "Timestamp(" + std::to_string(raw >> 32) + ", " +
                       std::to_string(raw & 0xFFFFFFFFu) + ")";
            }
            case BsonType::Int64:
                return std::to_string(I64(b, at));
            case BsonType::Decimal128:
                return Decimal128ToText(reinterpret_cast<const std::uint8_t*>(b.data() + at));
            case BsonType::MaxKey:
                return "MaxKey";
            case BsonType::MinKey:
                return "MinKey";
            default:
                return "<" + std::string(BsonTypeName(type)) + ">";
        }
    } catch (const std::exception&) {
        return "<" + std::string(BsonTypeName(type)) + ">";
    }
}

// The fields of one level with a position hint for documents that repeat their key order, and
// an index once the level is wide.
class TLevel {
  public:
    explicit TLevel(TFieldShape& owner) : FOwner(owner) {}

    // The hint points just past the last match, so documents with the same key order cost one
    // comparison per key. With fields a,b,c and keys a,b,c, the hint goes 0→1→2→3. A miss scans
    // every field, and an unknown key is appended.
    TFieldShape& Find(std::string_view key) {
        std::vector<TFieldShape>& fields = FOwner.Fields;
        if (FHint < fields.size() && fields[FHint].Key == key) return fields[FHint++];
        for (std::size_t i = 0; i < fields.size(); ++i) {
            if (fields[i].Key == key) {
                FHint = i + 1;
                return fields[i];
            }
        }
        fields.emplace_back(std::string(key));
        FHint = fields.size();
        return fields.back();
    }

  private:
    TFieldShape& FOwner;
    std::size_t FHint = 0;
};

class TWalker {
  public:
    explicit TWalker(std::string_view b) : FBytes(b) {}

    // The elements between `pos` and the terminator at `end`, as fields of `owner`.
    void Level(std::size_t pos, std::size_t end, TFieldShape& owner, int depth) {
        TLevel level(owner);
        while (pos < end) {
            const auto type = static_cast<BsonType>(FBytes[pos]);
            const std::size_t keyEnd = CStringEnd(FBytes, pos + 1, end);
            const std::string_view key = FBytes.substr(pos + 1, keyEnd - pos - 1);
            const std::size_t value = keyEnd + 1;
            const std::size_t size = BsonValueSize(type, FBytes, value, end);
            Note(level.Find(key), type, value, size, depth);
            pos = value + size;
        }
    }

    // The field's Count and its per-type counts always rise together, so the type counts sum to
    // Count.
    void Note(TFieldShape& field, BsonType type, std::size_t value, std::size_t size, int depth) {
        ++field.Count;
        bool known = false;
        for (TKindCount& k : field.Kinds) {
            if (k.Type == type) {
                ++k.Count;
                known = true;
                break;
            }
        }
        if (!known) field.Kinds.push_back({type, 1});
        // The sample is taken once, from the first value that is neither null nor undefined.
        if (field.Sample.empty() && type != BsonType::Null && type != BsonType::Undefined)
            field.Sample = SampleText(type, FBytes, value, size);
        // At the depth limit, documents and arrays count only as their own type; nothing inside
        // them is walked.
        if (depth >= kMaxShapeDepth) return;
        if (type == BsonType::Document) {
            // Skips the 4-byte length; value + size - 1 is the embedded document's terminator.
            Level(value + 4, value + size - 1, field, depth + 1);
        } else if (type == BsonType::Array && size > 5) {
            if (!field.Elements) field.Elements = std::make_unique<TFieldShape>("[]");
            std::size_t pos = value + 4;
            const std::size_t end = value + size - 1;
            while (pos < end) {
                const auto itemType = static_cast<BsonType>(FBytes[pos]);
                const std::size_t keyEnd = CStringEnd(FBytes, pos + 1, end);
                const std::size_t item = keyEnd + 1;
                const std::size_t itemSize = BsonValueSize(itemType, FBytes, item, end);
                // Every element of every array at this path merges into the one "[]" shape; the
                // index keys are ignored.
                Note(*field.Elements, itemType, item, itemSize, depth + 1);
                pos = item + itemSize;
            }
        }
    }

  private:
    std::string_view FBytes;
};

}  // namespace

std::int64_t TFieldShape::CountOf(BsonType type) const {
    for (const TKindCount& k : Kinds)
        if (k.Type == type) return k.Count;
    return 0;
}

// Null and undefined never count as another type.
bool TFieldShape::HasOtherThan(BsonType a, BsonType b) const {
    for (const TKindCount& k : Kinds)
        if (k.Type != a && k.Type != b && k.Type != BsonType::Null && k.Type != BsonType::Undefined)
            return true;
    return false;
}

const TFieldShape* TFieldShape::Field(std::string_view key) const {
    for (const TFieldShape& f : Fields)
        if (f.Key == key) return &f;
    return nullptr;
}

namespace {

// `level` is the number of keys in the path of `parent`'s fields. A field is split when its level
// is within `depth` and it held documents that have fields. It is also a column, before its
// subfields, when it held any other kind, nulls included. At depth 1, "a" seen as {b:1} and once
// as null gives "a" then "a.b"; seen only as documents, it gives "a.b" alone.
void VisitFlattened(const TFieldShape& parent, const std::string& prefix, int level, int depth,
                    const std::function<void(const std::string&, const TFieldShape&)>& visit) {
    for (const TFieldShape& f : parent.Fields) {
        const std::string name = level == 1 ? f.Key : prefix + "." + f.Key;
        const bool split = level <= depth && f.Has(BsonType::Document) && !f.Fields.empty();
        // Nulls too: a null is a value, and its column says so.
        const bool values = std::any_of(f.Kinds.begin(), f.Kinds.end(), [](const TKindCount& k) {
            return k.Type != BsonType::Document;
        });
        if (!split || values) visit(name, f);
        if (split) VisitFlattened(f, name, level + 1, depth, visit);
    }
}

}  // namespace

void ForEachFlattenedShape(
    const TFieldShape& root, int depth,
    const std::function<void(const std::string&, const TFieldShape&)>& visit) {
    VisitFlattened(root, {}, 1, depth, visit);
}

// The first match wins, but the walk still visits every column.
const TFieldShape* FindFlattenedShape(const TFieldShape& root, const std::string& name, int depth) {
    const TFieldShape* found = nullptr;
    ForEachFlattenedShape(root, depth, [&](const std::string& n, const TFieldShape& f) {
        if (!found && n == name) found = &f;
    });
    return found;
}

// Shares are rounded to the nearest percent: 2 of 3 gives (200 + 1) / 3 = 67. They are shown only
// when there is more than one type.
std::string TFieldShape::KindsText() const {
    std::string out;
    for (const TKindCount& k : Kinds) {
        if (!out.empty()) out += ", ";
        out += BsonTypeName(k.Type);
        if (Kinds.size() > 1 && Count > 0)
            out += " " + std::to_string((k.Count * 100 + Count / 2) / Count) + "%";
    }
    return out;
}

// CheckDocument only requires the length to fit, so this exact-size test rejects trailing bytes
// after the document.
bool IsWellFormedBson(std::string_view bson) {
    return bson.size() >= 5 && CheckDocument(bson, 0, bson.size(), 0) &&
           static_cast<std::size_t>(I32(bson, 0)) == bson.size();
}

bool TShapeCollector::AddDocument(std::string_view bson) {
    if (!IsWellFormedBson(bson)) {
        ++FUnreadable;
        return false;
    }
    ++FRoot.Count;
    // The walk runs from just after the length prefix to the final terminator.
    TWalker(bson).Level(4, bson.size() - 1, FRoot, 0);
    return true;
}

}  // namespace quarnel
