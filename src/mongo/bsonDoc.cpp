#include "mongo/bsonDoc.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "util/DateTime.h"

namespace quarnel {

namespace {

std::string Hex(std::uint64_t value, int digits) {
    char buf[24];
    std::snprintf(buf, sizeof buf, "%0*llX", digits, static_cast<unsigned long long>(value));
    return buf;
}

std::string AtOffset(std::size_t offset) {
    return " at offset " + Hex(offset, 8);
}

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool IsValidUtf8Slow(std::string_view s);

bool IsValidUtf8(std::string_view s) {
    const char* p = s.data();
    std::size_t n = s.size(), i = 0;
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
        if (end - p <= extra) return false;
        for (int i = 1; i <= extra; ++i) {
            if ((p[i] & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (p[i] & 0x3F);
        }
        if ((extra == 2 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
            (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF))) {
            return false;
        }
        p += extra + 1;
    }
    return true;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool ParseHexBytes(std::string_view hex, std::uint8_t* out) {
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        int hi = HexDigit(hex[i]);
        int lo = HexDigit(hex[i + 1]);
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
struct Reader {
    const char* base;
    std::size_t avail;
    std::size_t pos = 0;
    std::int64_t declared = 4;

    const char* Take(std::size_t n) {
        if (avail - pos < n) throw EBSONException("Unexpected end of stream");
        const char* p = base + pos;
        pos += n;
        if (static_cast<std::int64_t>(pos) > declared) {
            throw EBSONException("More BSON data than declared");
        }
        return p;
    }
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
        std::size_t limit = declLeft <= 0 ? 0 : std::min<std::size_t>(streamLeft, declLeft);
        const char* start = base + pos;
        const void* nul = std::memchr(start, 0, limit);
        if (!nul) {
            if (streamLeft <= static_cast<std::size_t>(std::max<std::int64_t>(declLeft, 0))) {
                throw EBSONException("Unexpected end of stream");
            }
            throw EBSONException("More BSON data than declared");
        }
        std::size_t len = static_cast<const char*>(nul) - start;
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
    std::string_view String(std::size_t elementOffset) {
        std::int32_t n = Int32();
        if (n < 1) {
            throw EBSONException("Invalid BSON string length " + std::to_string(n) +
                                 AtOffset(elementOffset));
        }
        const char* p = Take(static_cast<std::size_t>(n - 1));
        if (Byte() != 0) {
            throw EBSONException("BSON string incorrectly terminated" + AtOffset(elementOffset));
        }
        std::string_view s(p, static_cast<std::size_t>(n - 1));
        if (!IsValidUtf8(s))
            throw EBSONException("Invalid UTF-8 in BSON text" + AtOffset(elementOffset));
        return s;
    }
};

struct ArrayLevel {
    std::string_view key;
    std::size_t start;
    std::int32_t declared;
    std::vector<Variant> items;
    VarType kind = varAny;
};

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

void AppendElementHead(std::string& out, char type, std::string_view key) {
    CheckKey(key);
    out.push_back(type);
    out.append(key);
    out.push_back('\0');
}

void AppendStringValue(std::string& out, std::string_view s) {
    AppendLE<std::int32_t>(out, static_cast<std::int32_t>(s.size() + 1));
    out.append(s);
    out.push_back('\0');
}

void WriteValue(std::string& out, std::string_view key, const Variant& v, bool inArray, int depth);

void WriteText(std::string& out, std::string_view key, const std::string& text) {
    std::uint8_t bytes[16];
    if (text.size() == 38 && IsGuidShape(text)) {
        // {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}: a standard UUID, its digits in byte order.
        std::string hex = text.substr(1, 8) + text.substr(10, 4) + text.substr(15, 4) +
                          text.substr(20, 4) + text.substr(25, 12);
        if (!ParseHexBytes(hex, bytes)) {
            throw EBSONException("'" + text + "' is not a valid GUID value");
        }
        AppendElementHead(out, 0x05, key);
        AppendLE<std::int32_t>(out, 16);
        out.push_back(0x04);
        out.append(reinterpret_cast<const char*>(bytes), 16);
        return;
    }
    if (text.size() == 36 && text.compare(0, 10, "ObjectID(\"") == 0 &&
        ParseHexBytes(std::string_view(text).substr(10, 24), bytes)) {
        AppendElementHead(out, 0x07, key);
        out.append(reinterpret_cast<const char*>(bytes), 12);
        return;
    }
    std::string_view sv(text);
    if (sv.starts_with(bsonJavaScriptCodePrefix)) {
        AppendElementHead(out, 0x0D, key);
        AppendStringValue(out, sv.substr(bsonJavaScriptCodePrefix.size()));
        return;
    }
    if (sv.starts_with(bsonRegExPrefix)) {
        std::string_view rest = sv.substr(bsonRegExPrefix.size());
        if (rest.starts_with('/')) rest.remove_prefix(1);
        std::size_t slash = rest.find('/');
        std::string_view pattern = rest.substr(0, slash);
        std::string_view options =
            slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
        AppendElementHead(out, 0x0B, key);
        AppendCString(out, pattern, key);
        AppendCString(out, options, key);
        return;
    }
    AppendElementHead(out, 0x02, key);
    AppendStringValue(out, sv);
}

void WriteArray(std::string& out, std::string_view key, const Variant& v, int depth) {
    const VariantArray& array = v.AsArray();
    if (array.dimensions != 1) {
        throw EInvalidOperation("VarArray: multi-dimensional arrays not supported");
    }
    if (depth > kMaxNestingDepth) throw EBSONException("BSON nesting too deep");
    AppendElementHead(out, 0x04, key);
    std::size_t start = out.size();
    AppendLE<std::int32_t>(out, 0);
    char buf[16];
    for (std::size_t i = 0; i < array.items.size(); ++i) {
        auto r = std::to_chars(buf, buf + sizeof buf, i);
        WriteValue(out, std::string_view(buf, r.ptr - buf), array.items[i], true, depth + 1);
    }
    out.push_back('\0');
    PatchInt32(out, start, static_cast<std::int32_t>(out.size() - start));
}

void WriteValue(std::string& out, std::string_view key, const Variant& v, bool inArray, int depth) {
    VarType t = v.Type();
    if (t & varByRef) throw EInvalidOperation("VarByRef: not implemented");
    switch (t) {
        case varNull:
            if (inArray) AppendElementHead(out, 0x0A, key);
            return;
        case varSmallint:
        case varInteger:
        case varShortInt:
        case varByte:
        case varWord:
        case varLongWord: {
            std::int64_t i = v.AsInt64();
            if (i >= INT32_MIN && i <= INT32_MAX) {
                AppendElementHead(out, 0x10, key);
                AppendLE<std::int32_t>(out, static_cast<std::int32_t>(i));
            } else {  // an unsigned 32-bit value that does not fit keeps its value
                AppendElementHead(out, 0x12, key);
                AppendLE<std::int64_t>(out, i);
            }
            return;
        }
        case varDouble:
        case varSingle:
        case varCurrency:
            AppendElementHead(out, 0x01, key);
            AppendLE<double>(out, v.AsDouble());
            return;
        case varInt64:
            AppendElementHead(out, 0x12, key);
            AppendLE<std::int64_t>(out, v.AsInt64());
            return;
        case varBoolean:
            AppendElementHead(out, 0x08, key);
            out.push_back(v.AsBool() ? 1 : 0);
            return;
        case varDate: {
            std::int64_t ms = 0;
            try {
                ms = DateTimeToUnixMillis(v.AsDateTime());
            } catch (const EDateTimeError&) {
                throw EBSONException("Date-time value out of range \"" + std::string(key) + "\"");
            }
            AppendElementHead(out, 0x09, key);
            AppendLE<std::int64_t>(out, ms);
            return;
        }
        case varText:
            WriteText(out, key, v.AsText());
            return;
        case varDocument: {
            const IBSONDocumentPtr& doc = v.AsDocument();
            if (!doc) {
                if (inArray) AppendElementHead(out, 0x0A, key);
                return;
            }
            if (depth > kMaxNestingDepth) throw EBSONException("BSON nesting too deep");
            AppendElementHead(out, 0x03, key);
            doc->Save(out, false);
            return;
        }
        case varBytes: {
            std::string_view b = v.AsBytes();
            AppendElementHead(out, 0x05, key);
            AppendLE<std::int32_t>(out, static_cast<std::int32_t>(b.size()));
            out.push_back(0x00);
            out.append(b);
            return;
        }
        default:
            break;
    }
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
    char buf[48];
    int i = sizeof buf;
    while (v != 0) {
        buf[--i] = static_cast<char>('0' + static_cast<int>(v % 10));
        v /= 10;
    }
    return std::string(buf + i, sizeof buf - i);
}

thread_local int tlsSaveDepth = 0;

}  // namespace

void ObjectIdChars(const std::uint8_t* bytes, char* out);

// ---- IBSONDocument helpers ----

std::uint64_t IBSONDocument::GetSizeMax() {
    throw EInvalidOperation("Not implemented");
}

std::size_t IBSONDocument::LoadFrom(std::string_view data, std::size_t offset) {
    TReadStream stream{data, offset};
    Load(stream);
    return stream.position - offset;
}

void IBSONDocument::LoadWhole(std::string_view data) {
    if (LoadFrom(data, 0) != data.size()) throw EBSONException("More BSON data than declared");
}

std::string IBSONDocument::SaveToString(bool clearDirty) {
    std::string out;
    Save(out, clearDirty);
    return out;
}

// ---- TBSONDocument ----

bool TBSONDocument::Lookup(std::string_view key) {
    const std::int32_t count = static_cast<std::int32_t>(elements_.size());
    if (cacheElement_ >= 0) {
        if (cacheFound_ && elements_[cacheElement_].key == key) return true;
        // Rows of one collection repeat their keys in order: try the element after the last hit.
        std::int32_t next = cacheElement_ + 1;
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
    cacheInsertPos_ = lo;
    cacheFound_ = false;
    return false;
}

Variant& TBSONDocument::Slot(std::string_view key) {
    if (!Lookup(key)) {
        if (elements_.size() == elements_.capacity()) elements_.reserve(elements_.size() + 32);
        if (keyIndex_.size() == keyIndex_.capacity()) keyIndex_.reserve(keyIndex_.size() + 32);
        std::int32_t number = static_cast<std::int32_t>(elements_.size());
        keyIndex_.insert(keyIndex_.begin() + cacheInsertPos_, number);
        elements_.push_back(Element{std::string(key), Variant(), generation_});
        cacheElement_ = number;
        cacheFound_ = true;
    }
    Element& e = elements_[cacheElement_];
    e.stamp = generation_;
    return e.value;
}

Variant TBSONDocument::Get_Item(std::string_view key) {
    const Variant* v = Find(key);
    return v ? *v : Variant::Null();
}

const Variant* TBSONDocument::Find(std::string_view key) {
    if (!Lookup(key)) return nullptr;
    const Element& e = elements_[cacheElement_];
    return e.stamp == generation_ ? &e.value : nullptr;
}

void TBSONDocument::Set_Item(std::string_view key, const Variant& value) {
    Variant copy = value;  // the value may live inside this document
    Slot(key) = std::move(copy);
    dirty_ = true;
}

TKeyValueList TBSONDocument::ToVarArray() {
    TKeyValueList list;
    for (const Element& e : elements_) {
        if (e.stamp == generation_) list.emplace_back(e.key, e.value);
    }
    return list;
}

void TBSONDocument::Clear() {
    for (Element& e : elements_) {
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
    if (depth > kMaxNestingDepth) throw EBSONException("BSON nesting too deep");
    if (stream.position > stream.data.size()) throw EBSONException("Unexpected end of stream");
    ++generation_;
    Reader r{stream.data.data() + stream.position, stream.data.size() - stream.position};
    r.declared = r.Int32();

    std::vector<ArrayLevel> arrays;
    Variant value;
    char indexBuf[16];

    for (;;) {
        const std::size_t e = r.pos;
        const std::uint8_t type = r.Byte();
        if (type == 0x00) {
            if (!arrays.empty()) {
                ArrayLevel& level = arrays.back();
                std::size_t used = r.pos - level.start;
                if (used > static_cast<std::size_t>(level.declared)) {
                    throw EBSONException("More BSON array data than declared" + AtOffset(e));
                }
                if (used < static_cast<std::size_t>(level.declared)) {
                    throw EBSONException("Less BSON array data than declared" + AtOffset(e));
                }
                auto array = std::make_shared<VariantArray>();
                array->elementKind = level.kind;
                array->items = std::move(level.items);
                std::string_view key = level.key;
                arrays.pop_back();
                value.SetArray(std::move(array));
                if (!arrays.empty()) {
                    AddArrayItem(arrays.back(), std::move(value));
                    value = Variant();
                } else {
                    std::swap(Slot(key), value);
                    value.SetEmpty();
                }
                continue;
            }
            if (static_cast<std::int64_t>(r.pos) != r.declared) {
                throw EBSONException("Less BSON data than declared");
            }
            break;
        }

        const std::string_view key = r.CString();
        bool keyKnown = false;
        // A key equal to one already stored (or to the expected array index) was valid UTF-8
        // when first seen; only new keys are checked.
        if (arrays.empty()) {
            keyKnown = Lookup(key);
            if (!keyKnown && !IsValidUtf8(key)) {
                throw EBSONException("Invalid UTF-8 in BSON text" + AtOffset(e));
            }
        } else {
            auto res =
                std::to_chars(indexBuf, indexBuf + sizeof indexBuf, arrays.back().items.size());
            if (key != std::string_view(indexBuf, res.ptr - indexBuf) && !IsValidUtf8(key)) {
                throw EBSONException("Invalid UTF-8 in BSON text" + AtOffset(e));
            }
        }
        bool storedInPlace = false;
        // Scalars of the top level are decoded straight into their element, reusing its text
        // buffer; the element turns live once its value is read.
        Variant* target = &value;
        std::int32_t slotElement = -1;
        if (arrays.empty() && type != 0x03 && type != 0x04) {
            if (!keyKnown) Slot(key);  // a known key is the lookup cache's element already
            slotElement = cacheElement_;
            elements_[slotElement].stamp = generation_ - 1;
            target = &elements_[slotElement].value;
        }
        switch (type) {
            case 0x01:
                target->SetDouble(r.Double());
                break;
            case 0x02:
            case 0x0E:
                target->SetText(r.String(e));
                break;
            case 0x0D: {
                std::string text(bsonJavaScriptCodePrefix);
                text.append(r.String(e));
                target->SetText(text);
                break;
            }
            case 0x03: {
                if (depth + 1 + static_cast<int>(arrays.size()) > kMaxNestingDepth) {
                    throw EBSONException("BSON nesting too deep");
                }
                IBSONDocumentPtr doc;
                std::int32_t element = -1;
                if (arrays.empty() && Lookup(key) && elements_[cacheElement_].value.IsDocument() &&
                    elements_[cacheElement_].value.AsDocument()) {
                    element = cacheElement_;
                    doc = elements_[element].value.AsDocument();
                } else {
                    doc = std::make_shared<TBSONDocument>();
                }
                TReadStream sub{stream.data, stream.position + r.pos};
                if (auto* inner = dynamic_cast<TBSONDocument*>(doc.get())) {
                    inner->LoadAt(sub, depth + 1 + static_cast<int>(arrays.size()));
                } else {
                    doc->Load(sub);
                }
                r.Advance(sub.position - (stream.position + r.pos));
                if (element >= 0) {
                    elements_[element].stamp = generation_;
                    storedInPlace = true;
                } else {
                    target->SetDocument(std::move(doc));
                }
                break;
            }
            case 0x04: {
                if (depth + 1 + static_cast<int>(arrays.size()) > kMaxNestingDepth) {
                    throw EBSONException("BSON nesting too deep");
                }
                ArrayLevel level;
                level.key = key;
                level.start = r.pos;
                level.declared = r.Int32();
                if (level.declared < 5) {
                    throw EBSONException("Less BSON array data than declared" + AtOffset(e));
                }
                arrays.push_back(std::move(level));
                continue;
            }
            case 0x05: {
                std::int32_t length = r.Int32();
                std::uint8_t subtype = r.Byte();
                if (length < 0) {
                    throw EBSONException("Invalid BSON binary length " + std::to_string(length) +
                                         AtOffset(e));
                }
                if (subtype > 9 && subtype < 0x80) {
                    throw EBSONException("Unknown BSON binary type " + Hex(subtype, 2) +
                                         AtOffset(e));
                }
                if (subtype == 3 || subtype == 4) {
                    if (length != 16) {
                        throw EBSONException("Unexpected UUID length (" + std::to_string(length) +
                                             ")" + AtOffset(e));
                    }
                    const auto* uuid = reinterpret_cast<const std::uint8_t*>(r.Take(16));
                    target->SetText(subtype == 4 ? UuidToText(uuid) : GuidToText(uuid));
                    break;
                }
                const char* p = r.Take(static_cast<std::size_t>(length));
                if (subtype == 2) {
                    // The old binary subtype repeats the length inside; the data follows it.
                    std::int32_t inner = length >= 4 ? LoadLE<std::int32_t>(p) : -1;
                    if (length < 4 || inner != length - 4) {
                        throw EBSONException("Unexpected old binary length (" +
                                             std::to_string(inner) + ")" + AtOffset(e));
                    }
                    target->SetBytes(std::string_view(p + 4, static_cast<std::size_t>(inner)));
                } else {
                    target->SetBytes(std::string_view(p, static_cast<std::size_t>(length)));
                }
                break;
            }
            case 0x06:  // undefined
            case 0x0A:
                target->SetNull();
                break;
            case 0x07: {
                char oid[36];
                ObjectIdChars(reinterpret_cast<const std::uint8_t*>(r.Take(12)), oid);
                target->SetText(std::string_view(oid, 36));
                break;
            }
            case 0x08:
                target->SetBool(r.Byte() != 0);
                break;
            case 0x09: {
                // A date beyond the years a date-time value holds exactly would show as
                // another date: the document is refused instead.
                const std::int64_t ms = r.Int64();
                if (!IsSupportedUnixMillis(ms)) {
                    throw EBSONException("BSON date-time out of range (" + std::to_string(ms) +
                                         ")" + AtOffset(e));
                }
                target->SetDateTime(UnixMillisToDateTime(ms));
                break;
            }
            case 0x0B: {
                std::string_view pattern = r.Utf8CString(e);
                std::string_view options = r.Utf8CString(e);
                std::string text;
                text.reserve(bsonRegExPrefix.size() + pattern.size() + options.size() + 2);
                text.append(bsonRegExPrefix)
                    .append("/")
                    .append(pattern)
                    .append("/")
                    .append(options);
                target->SetText(text);
                break;
            }
            case 0x0C: {  // DBPointer: namespace and ObjectId
                std::string_view ns = r.String(e);
                std::string oid = ObjectIdToText(reinterpret_cast<const std::uint8_t*>(r.Take(12)));
                target->SetText("DBPointer(\"" + std::string(ns) + "\", " + oid + ")");
                break;
            }
            case 0x0F: {  // code with scope: the code is kept, the scope is checked and dropped
                const std::size_t start = r.pos;
                std::int32_t total = r.Int32();
                std::string code(bsonJavaScriptCodePrefix);
                code.append(r.String(e));
                TBSONDocument scope;
                TReadStream sub{stream.data, stream.position + r.pos};
                scope.LoadAt(sub, depth + 1 + static_cast<int>(arrays.size()));
                r.Advance(sub.position - (stream.position + r.pos));
                if (total < 14 || r.pos - start != static_cast<std::size_t>(total)) {
                    throw EBSONException("Invalid BSON code with scope length " +
                                         std::to_string(total) + AtOffset(e));
                }
                target->SetText(code);
                break;
            }
            case 0x10:
                target->SetInt32(r.Int32());
                break;
            case 0x11:
            case 0x12:
                target->SetInt64(r.Int64());
                break;
            case 0x13:
                target->SetText(
                    Decimal128ToText(reinterpret_cast<const std::uint8_t*>(r.Take(16))));
                break;
            case 0x7F:
                target->SetText("MaxKey");
                break;
            case 0xFF:
                target->SetText("MinKey");
                break;
            default:
                throw EBSONException("Unknown BSON element type " + Hex(type, 2) + AtOffset(e));
        }

        if (!arrays.empty()) {
            ArrayLevel& level = arrays.back();
            auto res = std::to_chars(indexBuf, indexBuf + sizeof indexBuf, level.items.size());
            std::string_view expected(indexBuf, res.ptr - indexBuf);
            if (key != expected) {
                throw EBSONException("Unexpected BSON array index key: \"" + std::string(key) +
                                     "\"<>\"" + std::string(expected) + "\"" + AtOffset(e));
            }
            AddArrayItem(level, std::move(value));
            value = Variant();
        } else if (slotElement >= 0) {
            elements_[slotElement].stamp = generation_;
        } else if (!storedInPlace) {
            // Swap rather than copy: the slot's old text buffer is reused by the next value.
            std::swap(Slot(key), value);
            value.SetEmpty();
        }
    }
    stream.position += r.pos;
    dirty_ = false;
}

void TBSONDocument::Save(std::string& out, bool clearDirty) {
    if (tlsSaveDepth > kMaxNestingDepth) throw EBSONException("BSON nesting too deep");
    struct DepthGuard {
        DepthGuard() { ++tlsSaveDepth; }
        ~DepthGuard() { --tlsSaveDepth; }
    } guard;
    SaveAt(out, tlsSaveDepth);
    if (clearDirty) dirty_ = false;
}

void TBSONDocument::SaveAt(std::string& out, int depth) {
    const std::size_t start = out.size();
    AppendLE<std::int32_t>(out, 0);
    for (const Element& e : elements_) {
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
        std::string key = item.IsText() ? item.AsText() : std::to_string(item.AsInt64());
        if (j + 1 >= items.size())
            throw std::runtime_error("BSON builder: last key is missing value");
        const Variant& next = items[j + 1];
        if (isText(next, "[")) {
            IBSONDocumentPtr doc = NewDocument();
            stack.back()->Set_Item(key, Variant(doc));
            if (stack.size() == stack.capacity()) stack.reserve(stack.size() + 8);
            stack.push_back(doc);
        } else {
            stack.back()->Set_Item(key, next);
        }
        ++j;
    }
    return root;
}

IBSONDocumentPtr DocumentFromValue(const Variant& value) {
    if (!value.IsDocument() || !value.AsDocument()) {
        throw EVariantTypeCastError("Could not convert variant of type (" +
                                    VarTypeHex(value.Type()) + ") into type (" +
                                    VarTypeHex(varDocument) + ")");
    }
    return value.AsDocument();
}

void ObjectIdChars(const std::uint8_t* bytes, char* out) {
    static const char digits[] = "0123456789abcdef";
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
    static const int order[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
    return BracedUuidText(b, order);
}

std::string UuidToText(const std::uint8_t* b) {
    static const int order[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    return BracedUuidText(b, order);
}

bool IsGuidShape(std::string_view t) {
    return t.size() == 38 && t[0] == '{' && t[37] == '}' && t[9] == '-' && t[14] == '-' &&
           t[19] == '-' && t[24] == '-';
}

std::string Decimal128ToText(const std::uint8_t* bytes) {
    std::uint64_t low = LoadLE<std::uint64_t>(reinterpret_cast<const char*>(bytes));
    std::uint64_t high = LoadLE<std::uint64_t>(reinterpret_cast<const char*>(bytes + 8));
    const bool negative = (high >> 63) != 0;
    std::string out = negative ? "-" : "";
    const unsigned combination = static_cast<unsigned>((high >> 58) & 0x1F);
    if (combination == 0x1F) return "NaN";
    if (combination == 0x1E) return out + "Infinity";

    int biased;
    UInt128 coefficient;
    if (((high >> 61) & 3) == 3) {
        // The implicit high bits give a coefficient above the largest allowed: it reads as 0.
        biased = static_cast<int>((high >> 47) & 0x3FFF);
        coefficient = 0;
    } else {
        biased = static_cast<int>((high >> 49) & 0x3FFF);
        coefficient = (static_cast<UInt128>(high & 0x1FFFFFFFFFFFFULL) << 64) | low;
        UInt128 max = 1;
        for (int i = 0; i < 34; ++i) max *= 10;
        if (coefficient >= max) coefficient = 0;
    }
    const int exponent = biased - 6176;
    const std::string digits = UInt128ToDecimal(coefficient);
    const int n = static_cast<int>(digits.size());
    const int adjusted = exponent + n - 1;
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
