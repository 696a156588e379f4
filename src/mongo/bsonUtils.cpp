/*
 * Converts JSON text to BSON documents and back, and formats doubles as text. JsonWriter walks a
 * document or Variant recursively, appending JSON to a caller's string and keeping a stack of keys
 * and array positions that its errors name. JsonReader turns the input into UTF-16 once and parses
 * it without recursion: a stack of open objects and arrays, one element or closing bracket per
 * step. Values are stored as soon as they are read: into the open document, or, for arrays, into
 * an item list that becomes a Variant when its bracket closes. The exported functions wrap these
 * two classes and share the escaping and number helpers at the end.
 */
#include "mongo/bsonUtils.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "util/DateTime.h"
#include "util/RegionalSettings.h"
#include "util/Utf16.h"

namespace quarnel {

namespace {

// ---- JSON writer ----

class JsonWriter {
  public:
    // Appends JSON for a document or Variant to the string it is given, which must outlive the
    // writer; any error throws EJsonEncodeException naming the path to the failing value.
    explicit JsonWriter(std::string& target) : out(target) {}

    std::string& out;

    // A null pointer is written as null. Each key is pushed onto the path while its value is
    // written, so a failure deep inside names every key on the way.
    void Document(const IBSONDocumentPtr& doc) {
        if (!doc) {
            out += "null";
            return;
        }
        // The path holds one step per enclosing key or array position; past kMaxNestingDepth the
        // write stops with an exception instead of going deeper.
        if (path_.size() > kMaxNestingDepth) Fail("JSON nesting too deep");
        out += '{';
        bool first = true;
        doc->ForEachElement([&](std::string_view key, const Variant& value) {
            if (!first) out += ',';
            first = false;
            out += '"';
            AppendJsonEscaped(out, key);
            out += "\":";
            path_.push_back({key, 0});
            Value(value);
            path_.pop_back();
        });
        out += '}';
    }

    void Value(const Variant& v) {
        const VarType t = v.Type();
        // The by-reference flag is tested first: with it set, the type matches none of the cases
        // below.
        if (t & varByRef) Fail("VarByRef: not implemented");
        switch (t) {
            case varNull:
                out += "null";
                return;
            case varBoolean:
                out += v.AsBool() ? "true" : "false";
                return;
            // Finite values use '.' whatever the regional settings say; NaN and the infinities are
            // written as the strings "NaN", "Infinity" and "-Infinity".
            case varDouble:
            case varSingle:
            case varCurrency: {
                const double d = v.AsDouble();
                if (std::isfinite(d)) {
                    out += FloatToStrGeneral(d, '.');
                } else {  // not representable as a JSON number: kept as text
                    out += std::isnan(d) ? "\"NaN\"" : (d > 0 ? "\"Infinity\"" : "\"-Infinity\"");
                }
                return;
            }
            // Dates become quoted ISO text that uses the regional time separator.
            case varDate:
                DateTime(v.AsDateTime());
                return;
            case varText:
                out += '"';
                AppendJsonEscaped(out, v.AsText());
                out += '"';
                return;
            case varDocument:
                Document(v.AsDocument());
                return;
            // Fail never returns, so this case does not fall through into default.
            case varDispatch:
                Fail("No supported interface found on object");
            default:
                break;
        }
        // varUInt64 is read through AsInt64 and cast back to unsigned, so a stored bit pattern of
        // -1 prints as 18446744073709551615; 24 bytes hold the 20 digits and a sign.
        if (v.IsInteger()) {
            char buf[24];
            const auto r = t == varUInt64 ? std::to_chars(buf, buf + sizeof buf,
                                                          static_cast<std::uint64_t>(v.AsInt64()))
                                          : std::to_chars(buf, buf + sizeof buf, v.AsInt64());
            out.append(buf, r.ptr);
            return;
        }
        // Bytes become an array of unsigned decimals, so the two bytes 0x01 0xFF are written as
        // [1,255].
        if (v.IsBytes()) {
            out += '[';
            std::string_view b = v.AsBytes();
            for (std::size_t i = 0; i < b.size(); ++i) {
                if (i) out += ',';
                out += std::to_string(static_cast<unsigned char>(b[i]));
            }
            out += ']';
            return;
        }
        if (v.IsArray()) {
            const VariantArray& a = v.AsArray();
            if (a.dimensions != 1) Fail("VarArray: multi-dimensional arrays not supported");
            if (path_.size() > kMaxNestingDepth) Fail("JSON nesting too deep");
            out += '[';
            for (std::size_t i = 0; i < a.items.size(); ++i) {
                if (i) out += ',';
                // An array position is pushed with a default key, whose null data tells Fail to
                // print it as "#index".
                path_.push_back({{}, i});
                Value(a.items[i]);
                path_.pop_back();
            }
            out += ']';
            return;
        }
        Fail("Unsupported variant type " + VarTypeHex(t));
    }

  private:
    // One step of the path to the value being written, for error messages: a key, or (with
    // no key) an array position.
    struct PathStep {
        // A null data pointer marks an array position, not a key.
        std::string_view key;
        std::size_t index;
    };

    void DateTime(double value) {
        out += '"';
        try {
            AppendIsoDateTime(out, value, GetRegionalSettings().timeSeparator);
        } catch (const EDateTimeError& e) {
            Fail(e.what());
        }
        out += '"';
    }

    // Appends the path to the message: inside key "a" at array position 2 the message ends with
    // "a" #2.
    [[noreturn]] void Fail(const std::string& message) {
        std::string path;
        for (const PathStep& p : path_) {
            if (p.key.data() != nullptr) {
                path += " \"";
                path += p.key;
                path += '"';
            } else {
                path += " #" + std::to_string(p.index);
            }
        }
        throw EJsonEncodeException(message + path);
    }

    std::vector<PathStep> path_;
};

// ---- JSON reader ----

bool IsJsonSpace(char16_t c) {
    // Every code unit below 33 counts as white space: all control characters and the space, not
    // just the four JSON allows.
    return c < 33;
}

// Parses one JSON object into a document. Positions are UTF-16 code unit indices into t_, reported
// 1-based.
class JsonReader {
  public:
    explicit JsonReader(std::string_view json) : t_(ToUtf16(json)) {}

    // The root object must come first, and its level is pushed directly, not through Push. Step
    // runs until every level, the root included, is closed; anything but white space after that is
    // an error.
    void Run(const IBSONDocumentPtr& root) {
        SkipSpace();
        if (AtEnd() || t_[i_] != u'{') Fail("JSON doesn't define an object, \"{\" expected.");
        ++i_;
        levels_.push_back(Level{false, root, {}, {}, true});
        while (!levels_.empty()) Step();
        SkipSpace();
        if (!AtEnd()) {
            throw EJsonDecodeException("JSON with unexpected data past end #" +
                                       std::to_string(i_ + 1));
        }
    }

  private:
    // One open object or array. An object writes straight into doc; an array gathers items and is
    // stored in its parent only when it closes. first stays true until the first element, so a
    // comma is required only between elements.
    struct Level {
        bool isArray;
        IBSONDocumentPtr doc;        // objects
        std::vector<Variant> items;  // arrays
        std::string key;             // where an array is stored in its parent object
        bool first;
    };

    bool AtEnd() const { return i_ >= t_.size(); }
    void SkipSpace() {
        while (!AtEnd() && IsJsonSpace(t_[i_])) ++i_;
    }

    // Shows up to 8 units before the position, the unit at it and up to 8 after. At index 20 the
    // text starts "(#21)" and, as units are cut off before, "...".
    std::string Context() const {
        const std::size_t pos = i_ + 1;
        std::u16string before = t_.substr(i_ > 8 ? i_ - 8 : 0, i_ > 8 ? 8 : i_);
        std::u16string at = i_ < t_.size() ? t_.substr(i_, 1) : std::u16string();
        std::u16string after = i_ + 1 < t_.size() ? t_.substr(i_ + 1, 8) : std::u16string();
        return "\r\n(#" + std::to_string(pos) + ")\"" + (i_ > 8 ? "..." : "") + FromUtf16(before) +
               " >>> " + FromUtf16(at) + " <<< " + FromUtf16(after) + "\"";
    }

    [[noreturn]] void Fail(const std::string& message) const {
        throw EJsonDecodeException(message + Context());
    }

    // The count includes the root, so an unterminated top-level object reports 1.
    void NotClosed() const {
        throw EJsonDecodeException("JSON with " + std::to_string(levels_.size()) +
                                   " objects or arrays not closed");
    }

    // The next letters, white space between them skipped.
    void Expect(std::u16string_view letters, const char* message) {
        // White space is skipped before each letter, so "t rue" is accepted as true.
        for (char16_t c : letters) {
            SkipSpace();
            if (AtEnd() || t_[i_] != c) Fail(message);
            ++i_;
        }
    }

    // Handles one thing per call: a closing bracket, or a comma and then one element. Arrays read
    // a bare value; objects read a key, a colon and a value.
    void Step() {
        Level& level = levels_.back();
        SkipSpace();
        if (AtEnd()) NotClosed();
        const char16_t close = level.isArray ? u']' : u'}';
        if (t_[i_] == close) {
            ++i_;
            CloseLevel();
            return;
        }
        if (!level.first) {
            if (t_[i_] != u',') Fail("JSON element not delimited by comma");
            ++i_;
            SkipSpace();
            if (AtEnd()) NotClosed();
            // A closing bracket right after a comma is accepted, so {"a":1,} and [1,] both close
            // normally.
            if (t_[i_] == close) {
                ++i_;
                CloseLevel();
                return;
            }
        }
        level.first = false;
        if (level.isArray) {
            Value(nullptr);
            return;
        }
        std::string key = ReadKey();
        SkipSpace();
        if (AtEnd()) NotClosed();
        if (t_[i_] != u':') Fail("JSON key, value not separated by colon");
        ++i_;
        SkipSpace();
        Value(&key);
    }

    // A bare key runs up to white space, a colon or a quote, so {a:1} yields key "a" and {:1}
    // yields the empty key.
    std::string ReadKey() {
        if (t_[i_] == u'"') return ReadString();
        const std::size_t start = i_;
        while (!AtEnd() && !IsJsonSpace(t_[i_]) && t_[i_] != u':' && t_[i_] != u'"') ++i_;
        return FromUtf16(std::u16string_view(t_).substr(start, i_ - start));
    }

    // At the opening quote; leaves the position behind the closing one.
    std::string ReadString() {
        ++i_;
        std::u16string s;
        for (;;) {
            if (AtEnd()) NotClosed();
            char16_t c = t_[i_];
            if (c == u'"') {
                ++i_;
                break;
            }
            if (c != u'\\') {
                s.push_back(c);
                ++i_;
                continue;
            }
            ++i_;
            if (AtEnd()) NotClosed();
            c = t_[i_];
            switch (c) {
                case u'"':
                case u'/':
                case u'\\':
                    s.push_back(c);
                    break;
                case u'b':
                    s.push_back('\b');
                    break;
                case u'f':
                    s.push_back('\f');
                    break;
                case u'n':
                    s.push_back('\n');
                    break;
                case u'r':
                    s.push_back('\r');
                    break;
                case u't':
                    s.push_back('\t');
                    break;
                case u'u': {
                    unsigned unit = 0;
                    for (int k = 0; k < 4; ++k) {
                        ++i_;
                        if (AtEnd()) NotClosed();
                        char16_t h = t_[i_];
                        int d = h >= u'0' && h <= u'9'   ? h - u'0'
                                : h >= u'a' && h <= u'f' ? h - u'a' + 10
                                : h >= u'A' && h <= u'F' ? h - u'A' + 10
                                                         : -1;
                        if (d < 0) Fail("JSON Invalid espace sequence");
                        unit = unit * 16 + static_cast<unsigned>(d);
                    }
                    s.push_back(static_cast<char16_t>(unit));
                    break;
                }
                default:
                    Fail("JSON Unknown escape sequence");
            }
            ++i_;
        }
        return FromUtf16(s);
    }

    // Stores a finished value where the current level wants it.
    void Store(const std::string* key, Variant value) {
        Level& level = levels_.back();
        if (key) {
            level.doc->Set_Item(*key, value);
        } else {
            level.items.push_back(std::move(value));
        }
    }

    // With kMaxNestingDepth levels open, the root included, opening another fails. When full, the
    // stack grows by 32 levels at a time.
    void Push(Level level) {
        if (levels_.size() >= static_cast<std::size_t>(kMaxNestingDepth)) {
            Fail("JSON nesting too deep");
        }
        if (levels_.size() == levels_.capacity()) levels_.reserve(levels_.size() + 32);
        levels_.push_back(std::move(level));
    }

    // Objects need no work on closing, as their document was stored in the parent when it opened.
    // An array is wrapped as a Variant now and stored in the parent's items or under its key.
    void CloseLevel() {
        Level level = std::move(levels_.back());
        levels_.pop_back();
        if (!level.isArray || levels_.empty()) return;
        Variant array = Variant::ArrayOf(std::move(level.items));
        Level& parent = levels_.back();
        if (parent.isArray) {
            parent.items.push_back(std::move(array));
        } else {
            parent.doc->Set_Item(level.key, array);
        }
    }

    // Chooses by the first character. After 'n', white space may follow, then 'u' reads null and
    // 'e' reads newDate(...).
    void Value(const std::string* key) {
        if (AtEnd()) NotClosed();
        const char16_t c = t_[i_];
        if (c == u'"') {
            Store(key, Variant(ReadString()));
        } else if (c == u'-' || (c >= u'0' && c <= u'9')) {
            Store(key, Number());
        } else if (c == u't') {
            Expect(u"true", "JSON true misspelled");
            Store(key, Variant(true));
        } else if (c == u'f') {
            Expect(u"false", "JSON false misspelled");
            Store(key, Variant(false));
        } else if (c == u'n') {
            ++i_;
            SkipSpace();
            if (!AtEnd() && t_[i_] == u'u') {
                Expect(u"ull", "JSON null misspelled");
                Store(key, Variant::Null());
            } else if (!AtEnd() && t_[i_] == u'e') {
                Store(key, NewDate());
            } else {
                Fail("JSON Unrecognized value type");
            }
        } else if (c == u'I') {
            Store(key, IsoDate());
        } else if (c == u'{') {
            ++i_;
            IBSONDocumentPtr doc;
            // A key that already holds a non-null document keeps it, and the new members are set
            // into that same document, so {"a":{"x":1},"a":{"y":2}} gives a both x and y.
            if (key) {
                const Variant* existing = levels_.back().doc->Find(*key);
                if (existing && existing->IsDocument() && existing->AsDocument()) {
                    doc = existing->AsDocument();
                } else {
                    doc = NewDocument();
                    levels_.back().doc->Set_Item(*key, Variant(doc));
                }
            } else {
                doc = NewDocument();
                levels_.back().items.push_back(Variant(doc));
            }
            Push(Level{false, std::move(doc), {}, {}, true});
        } else if (c == u'[') {
            ++i_;
            // The key is copied into the level, since the array is stored under it only when it
            // closes.
            Push(Level{true, nullptr, {}, key ? *key : std::string(), true});
        } else {
            Fail("JSON Unrecognized value type");
        }
    }

    // Integers that fit stay integers: magnitudes below 2^31 become int32, and others become int64
    // while they fit. Text with '.', 'e' or 'E', or beyond 64 bits, becomes a double; "-0" is the
    // int32 0.
    Variant Number() {
        const std::size_t start = i_;
        bool negative = false;
        if (t_[i_] == u'-') {
            negative = true;
            ++i_;
        }
        std::uint64_t magnitude = 0;
        bool overflow = false;
        const std::size_t digitsStart = i_;
        while (!AtEnd() && t_[i_] >= u'0' && t_[i_] <= u'9') {
            const unsigned d = t_[i_] - u'0';
            // magnitude * 10 + d exceeds UINT64_MAX exactly when magnitude > (UINT64_MAX - d) /
            // 10. After overflow the loop still consumes the digits, and the wrapped magnitude is
            // never used.
            if (magnitude > (UINT64_MAX - d) / 10) overflow = true;
            magnitude = magnitude * 10 + d;
            ++i_;
        }
        if (i_ == digitsStart) Fail("JSON Unrecognized value type");
        bool isFloat = false;
        if (!AtEnd() && (t_[i_] == u'.' || t_[i_] == u'E' || t_[i_] == u'e')) {
            isFloat = true;
            ++i_;
            // The scan takes any run of digits, signs and E letters, so "1e+5-3" is consumed whole
            // and then rejected, because from_chars stops before its end.
            while (!AtEnd() && ((t_[i_] >= u'0' && t_[i_] <= u'9') || t_[i_] == u'+' ||
                                t_[i_] == u'-' || t_[i_] == u'E' || t_[i_] == u'e')) {
                ++i_;
            }
        }
        if (!isFloat && !overflow) {
            // -2147483648 has magnitude 2^31, so it falls through to int64.
            if (magnitude < (std::uint64_t{1} << 31)) {
                const auto v = static_cast<std::int32_t>(magnitude);
                return Variant(negative ? -v : v);
            }
            if (!negative && magnitude <= static_cast<std::uint64_t>(INT64_MAX)) {
                return Variant(static_cast<std::int64_t>(magnitude));
            }
            if (negative && magnitude <= static_cast<std::uint64_t>(INT64_MAX) + 1) {
                // Negating in unsigned arithmetic lets magnitude 2^63 become INT64_MIN.
                return Variant(static_cast<std::int64_t>(0 - magnitude));
            }
        }
        // Fractions, exponents and integers beyond 64 bits.
        const std::string text = FromUtf16(std::u16string_view(t_).substr(start, i_ - start));
        double value = 0;
        auto r = std::from_chars(text.data(), text.data() + text.size(), value);
        // A result_out_of_range outcome is stored as infinity with the sign of the text.
        if (r.ec == std::errc::result_out_of_range) {
            value = negative ? -HUGE_VAL : HUGE_VAL;
        } else if (r.ec != std::errc() || r.ptr != text.data() + text.size()) {
            throw EJsonDecodeException("'" + text + "' is not a valid floating point value");
        }
        return Variant(value);
    }

    // Trims bytes up to the space at both ends and allows one leading '+', so " +12 " gives 12.
    // Empty text or trailing junk throws std::invalid_argument.
    static int ToInt(const std::string& text) {
        std::size_t b = 0, e = text.size();
        while (b < e && static_cast<unsigned char>(text[b]) <= ' ') ++b;
        while (e > b && static_cast<unsigned char>(text[e - 1]) <= ' ') --e;
        int value = 0;
        const char* first = text.data() + b;
        if (first < text.data() + e && *first == '+') ++first;
        auto r = std::from_chars(first, text.data() + e, value);
        if (b == e || r.ec != std::errc() || r.ptr != text.data() + e) {
            throw std::invalid_argument("'" + text + "' is not a valid integer value");
        }
        return value;
    }

    // After "n" with "e" current: new Date(y, m, d).
    Variant NewDate() {
        Expect(u"ewDate(", "JSON Date misspelled");
        const std::size_t start = i_;
        while (!AtEnd() && t_[i_] != u')') ++i_;
        if (AtEnd()) Fail("JSON Date misspelled");
        const std::string args = FromUtf16(std::u16string_view(t_).substr(start, i_ - start));
        ++i_;
        std::vector<std::string> parts;
        std::size_t from = 0;
        for (;;) {
            std::size_t comma = args.find(',', from);
            parts.push_back(args.substr(from, comma - from));
            if (comma == std::string::npos) break;
            from = comma + 1;
        }
        if (parts.size() != 3) {
            throw std::invalid_argument("'" + args + "' is not a valid date");
        }
        return Variant::DateTime(EncodeDateTime(ToInt(parts[0]), ToInt(parts[1]), ToInt(parts[2])));
    }

    // Reads fixed 1-based positions of text shaped "YYYY-MM-DDTHH:MM:SS.mmmZ". Year, month and day
    // must be integers or ToInt throws. Time fields are read only when a 'T' is present,
    // milliseconds only with a '.', and each unreadable time field becomes 0.
    Variant IsoDate() {
        Expect(u"ISODate(\"", "JSON ISODate misspelled");
        const std::size_t start = i_;
        while (!AtEnd() && t_[i_] != u'"') ++i_;
        if (AtEnd()) Fail("JSON ISODate misspelled");
        const std::string d = FromUtf16(std::u16string_view(t_).substr(start, i_ - start));
        Expect(u"\")", "JSON ISODate misspelled");

        auto field = [&](std::size_t pos1, std::size_t len) {
            // A position past the end gives an empty field, which ToInt rejects for the date
            // parts.
            return pos1 - 1 < d.size() ? d.substr(pos1 - 1, len) : std::string();
        };
        auto timeField = [&](std::size_t pos1, std::size_t len) {
            std::string s = field(pos1, len);
            int v = 0;
            auto r = std::from_chars(s.data(), s.data() + s.size(), v);
            return (s.empty() || r.ec != std::errc() || r.ptr != s.data() + s.size()) ? 0 : v;
        };
        int hour = 0, minute = 0, second = 0, ms = 0;
        if (d.find('T') != std::string::npos) {
            hour = timeField(12, 2);
            minute = timeField(15, 2);
            second = timeField(18, 2);
            if (d.find('.') != std::string::npos) ms = timeField(21, 3);
        }
        return Variant::DateTime(EncodeDateTime(ToInt(field(1, 4)), ToInt(field(6, 2)),
                                                ToInt(field(9, 2)), hour, minute, second, ms));
    }

    // The whole input as UTF-16; i_ indexes it and levels_ holds the open containers, innermost at
    // the back.
    std::u16string t_;
    std::size_t i_ = 0;
    std::vector<Level> levels_;
};

}  // namespace

// Parses into a fresh document and returns it.
IBSONDocumentPtr JsonToBson(std::string_view json) {
    IBSONDocumentPtr doc = NewDocument();
    JsonToBson(json, doc);
    return doc;
}

// Values are stored into the given document as they are parsed, so after an exception it keeps
// everything stored before the error.
void JsonToBson(std::string_view json, const IBSONDocumentPtr& document) {
    JsonReader(json).Run(document);
}

std::string BsonToJson(const IBSONDocumentPtr& document) {
    std::string out;
    AppendBsonJson(out, document);
    return out;
}

// A null document is written as null.
void AppendBsonJson(std::string& out, const IBSONDocumentPtr& document) {
    JsonWriter(out).Document(document);
}

// Writes any supported Variant, not only a document, as JSON.
std::string VariantToJson(const Variant& value) {
    std::string out;
    JsonWriter(out).Value(value);
    return out;
}

void AppendJsonEscaped(std::string& out, std::string_view text) {
    static const char hex[] = "0123456789ABCDEF";
    std::size_t run = 0;  // start of the pending run of characters written as they are
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c != '"' && c != '/' && c != '\\') continue;
        out.append(text.data() + run, i - run);
        run = i + 1;
        switch (c) {
            case '"':
            case '/':
            case '\\':
                out += '\\';
                out += static_cast<char>(c);
                break;
            case '\b':
                out += "\\b";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                out += "\\u00";
                out += hex[c >> 4];
                out += hex[c & 15];
        }
    }
    out.append(text.data() + run, text.size() - run);
}

std::string JsonEscape(std::string_view text) {
    std::string out;
    // The extra 8 bytes leave room for a few escapes without regrowing.
    out.reserve(text.size() + 8);
    AppendJsonEscaped(out, text);
    return out;
}

// True when the magnitude equals m / 10^k for an integer m below 10^15 and k from 0 to 15. For
// 0.1, k = 1 scales to 1.0 and 1 / 10 == 0.1, so it is true. For 1/3 no scale is integral before
// 10^15 is reached, so it is false; infinities, NaN and negative zero are false too.
bool FloatTextNamesValue(double value) {
    if (!std::isfinite(value) || (value == 0 && std::signbit(value))) return false;
    // A decimal m / 10^k with m below 10^15 has at most 15 significant digits, so the 15-digit
    // text of the double nearest to it is that decimal, which reads back as the double. The
    // division is exact to the last bit (both operands are exact), so the test has no false
    // positives.
    static constexpr double kPowers[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                         1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    const double magnitude = std::fabs(value);
    for (const double power : kPowers) {
        const double scaled = magnitude * power;
        // Larger scales only grow, so once 10^15 is reached no later k can qualify.
        if (scaled >= 1e15) return false;
        if (std::nearbyint(scaled) / power == magnitude) return true;
    }
    return false;
}

// Formats with 15 significant digits and drops trailing zeros. Decimal exponents from -4 to 14 are
// written in fixed notation, others as mantissa, 'E' and a bare exponent. 1234.5 gives digits
// 12345 with exponent 3, so "1234" + separator + "5". 0.00012 gives "0.00012", 100 gives "100" and
// 1e20 gives "1E20".
std::string FloatToStrGeneral(double value, char decimalSeparator) {
    // Both zeros come out as "0".
    if (std::isnan(value)) return "NAN";
    if (std::isinf(value)) return value > 0 ? "INF" : "-INF";
    if (value == 0) return "0";
    // Called for every floating-point cell: the text is put together in fixed buffers.
    char buf[64];
    // 15 significant digits: d.dddddddddddddde±x
    auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, 14);
    std::string_view s(buf, r.ptr - buf);
    char out[64];
    std::size_t o = 0;
    if (s.front() == '-') {
        out[o++] = '-';
        s.remove_prefix(1);
    }
    const std::size_t epos = s.find('e');
    // The exponent text looks like "+03" or "-05"; the '+' is dropped, as from_chars accepts only
    // '-'.
    std::string_view e = s.substr(epos + 1);
    if (!e.empty() && e.front() == '+') e.remove_prefix(1);
    int exponent = 0;
    std::from_chars(e.data(), e.data() + e.size(), exponent);
    char digits[32];
    int n = 0;
    for (char c : s.substr(0, epos)) {
        if (c != '.') digits[n++] = c;
    }
    while (n > 1 && digits[n - 1] == '0') --n;
    auto put = [&](const char* from, int count) {
        for (int i = 0; i < count; ++i) out[o++] = from[i];
    };
    auto zeros = [&](int count) {
        for (int i = 0; i < count; ++i) out[o++] = '0';
    };
    if (exponent >= 15 || exponent < -4) {
        out[o++] = digits[0];
        if (n > 1) {
            out[o++] = decimalSeparator;
            put(digits + 1, n - 1);
        }
        out[o++] = 'E';
        const auto t = std::to_chars(out + o, out + sizeof out, exponent);
        o = static_cast<std::size_t>(t.ptr - out);
    } else if (exponent < 0) {
        out[o++] = '0';
        out[o++] = decimalSeparator;
        zeros(-exponent - 1);
        put(digits, n);
    } else if (n <= exponent + 1) {
        put(digits, n);
        zeros(exponent + 1 - n);
    } else {
        put(digits, exponent + 1);
        out[o++] = decimalSeparator;
        put(digits + exponent + 1, n - exponent - 1);
    }
    return std::string(out, o);
}

}  // namespace quarnel
