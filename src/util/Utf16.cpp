/*
 * Converts between UTF-8 and UTF-16, and measures and cuts UTF-8 text by UTF-16 code units without
 * building a UTF-16 copy. DecodeUtf8 is the single reader: each malformed byte becomes one U+FFFD
 * and consumes one byte, so ToUtf16, Utf16Length and ByteOffsetOfUnits count the same units for
 * the same input. The Left, Right and Mid cuts all go through ByteOffsetOfUnits, which never ends
 * inside a code point.
 */
#include "util/Utf16.h"

namespace quarnel {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one code point at `pos`, advancing it; malformed input yields U+FFFD and one byte.
char32_t DecodeUtf8(std::string_view s, std::size_t& pos) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char b0 = byte(pos);
    if (b0 < 0x80) {
        ++pos;
        return b0;
    }
    int extra = 0;
    char32_t cp = 0;
    char32_t min = 0;
    if ((b0 & 0xE0) == 0xC0) {
        extra = 1, cp = b0 & 0x1F, min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        extra = 2, cp = b0 & 0x0F, min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        extra = 3, cp = b0 & 0x07, min = 0x10000;
    } else {
        ++pos;
        return kReplacement;
    }
    // The last continuation byte sits at pos + extra and must lie inside the text; a sequence cut
    // off at the end yields U+FFFD.
    if (pos + static_cast<std::size_t>(extra) >= s.size()) {
        ++pos;
        return kReplacement;
    }
    for (int i = 1; i <= extra; ++i) {
        const unsigned char b = byte(pos + i);
        if ((b & 0xC0) != 0x80) {
            ++pos;
            return kReplacement;
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    // Rejects overlong forms (C0 80 decodes to 0, below its minimum 0x80), values past U+10FFFF
    // and surrogate values, which UTF-8 may not carry.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++pos;
        return kReplacement;
    }
    pos += extra + 1;
    return cp;
}

void EncodeUtf8(char32_t cp, std::string& out) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

std::size_t UnitsOf(char32_t cp) { return cp >= 0x10000 ? 2 : 1; }

// Byte offset in `s` at which `units` UTF-16 code units have been passed (never splitting a
// code point; a pair that does not fit whole is left out).
std::size_t ByteOffsetOfUnits(std::string_view s, std::size_t units) {
    std::size_t pos = 0;
    std::size_t counted = 0;
    while (pos < s.size()) {
        std::size_t next = pos;
        const char32_t cp = DecodeUtf8(s, next);
        // For "a" followed by a four-byte code point and units 2, the "a" counts 1 and the pair
        // would make 3, so the offset stays at byte 1.
        if (counted + UnitsOf(cp) > units) break;
        counted += UnitsOf(cp);
        pos = next;
    }
    return pos;
}

}  // namespace

std::u16string ToUtf16(std::string_view utf8) {
    std::u16string out;
    // Each input byte yields at most one unit (four bytes give two), so the UTF-8 size bounds the
    // result.
    out.reserve(utf8.size());
    std::size_t pos = 0;
    while (pos < utf8.size()) {
        const char32_t cp = DecodeUtf8(utf8, pos);
        if (cp >= 0x10000) {
            const char32_t v = cp - 0x10000;
            // For U+1F600, v is 0xF600, the high unit 0xD800 + 0x3D = 0xD83D and the low unit
            // 0xDC00 + 0x200 = 0xDE00.
            out += static_cast<char16_t>(0xD800 + (v >> 10));
            out += static_cast<char16_t>(0xDC00 + (v & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
    }
    return out;
}

std::string FromUtf16(std::u16string_view utf16) {
    std::string out;
    out.reserve(utf16.size());
    for (std::size_t i = 0; i < utf16.size(); ++i) {
        char32_t cp = utf16[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 &&
            utf16[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = kReplacement;
        }
        EncodeUtf8(cp, out);
    }
    return out;
}

std::size_t Utf16Length(std::string_view utf8) {
    std::size_t pos = 0;
    std::size_t units = 0;
    while (pos < utf8.size()) {
        // ASCII bytes skip the decoder; the count still matches the length ToUtf16 would produce.
        if (static_cast<unsigned char>(utf8[pos]) < 0x80) {
            ++pos;
            ++units;
            continue;
        }
        units += UnitsOf(DecodeUtf8(utf8, pos));
    }
    return units;
}

std::string Utf16Left(std::string_view utf8, std::size_t count) {
    return std::string(utf8.substr(0, ByteOffsetOfUnits(utf8, count)));
}

std::string Utf16Right(std::string_view utf8, std::size_t count) {
    const std::size_t total = Utf16Length(utf8);
    if (count >= total) return std::string(utf8);
    // Skipping total - count units stops before a pair that straddles the cut, so the pair stays
    // in the result: for "a" plus a pair, Utf16Right(text, 1) returns the whole pair.
    return std::string(utf8.substr(ByteOffsetOfUnits(utf8, total - count)));
}

std::string Utf16Mid(std::string_view utf8, std::size_t start, std::size_t count) {
    const std::size_t from = ByteOffsetOfUnits(utf8, start);
    // A start past the end gives an empty rest and so an empty result.
    const std::string_view rest = utf8.substr(from);
    return std::string(rest.substr(0, ByteOffsetOfUnits(rest, count)));
}

}  // namespace quarnel
