/*
 * Recognises how a number was written and rewrites it into a plain form for parameter binding or
 * statement text. DetectFormat runs its tests in a fixed order and returns the first form that
 * fits. Normalize applies that form's rewrite, adjusts to the decimal separator when the target is
 * "DB", strips one level of single and then double quotes, and trims. Both methods use the decimal
 * separator captured when the parser was built.
 */
#include "rows/NumberFormatParser.h"

#include <stdexcept>

#include "util/RegionalSettings.h"
#include "util/TextUtil.h"
#include "util/Utf16.h"

namespace quarnel {

namespace {

// Folds only ASCII letters; the bytes of multi-byte UTF-8 are compared unchanged.
bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
        if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
        if (x != y) return false;
    }
    return true;
}

bool IsBooleanWord(std::string_view lower) {
    return lower == "true" || lower == "false" || lower == "y" || lower == "n" || lower == "yes" ||
           lower == "no" || lower == "\xE6\x98\xAF" /* 是 */ || lower == "\xE5\x90\xA6" /* 否 */;
}

bool IsTrueWord(std::string_view lower) {
    return lower == "true" || lower == "y" || lower == "yes" || lower == "\xE6\x98\xAF";
}

std::string LowerTrimmed(std::string_view text) {
    std::string out(TrimControlView(text));
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

void ReplaceAll(std::string& text, char from, char to) {
    for (char& c : text)
        if (c == from) c = to;
}

void RemoveAll(std::string& text, char what) {
    std::string::size_type w = 0;
    for (char c : text)
        if (c != what) text[w++] = c;
    text.resize(w);
}

// When the text starts with the quote: the quoted part with doubled quotes made single.
std::string Dequote(const std::string& text, char quote) {
    // Text after the closing quote is dropped, and an unclosed quote keeps everything after the
    // opening one: 'a''b' gives a'b.
    if (text.empty() || text[0] != quote) return text;
    std::string out;
    for (std::size_t i = 1; i < text.size(); ++i) {
        if (text[i] != quote) {
            out += text[i];
        } else if (i + 1 < text.size() && text[i + 1] == quote) {
            out += quote;
            ++i;
        } else {
            break;
        }
    }
    return out;
}

// Digits, "E", digits: the exponent form of a number ("1E15", as doubles are written), which
// is never read as hexadecimal.
bool IsExponentForm(std::string_view text) {
    // Only the first 'E' is allowed, so "1E5E" fails. A lower-case "1e15" is not matched here, but
    // DetectFormat never treats it as hexadecimal, since 'e' is not an upper-case hex letter.
    const std::size_t e = text.find('E');
    if (e == 0 || e == std::string_view::npos || e + 1 == text.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (i != e && !(text[i] >= '0' && text[i] <= '9')) return false;
    }
    return true;
}

// The hexadecimal text as a signed 64-bit integer in decimal; all 16 digits are kept exactly
// (a floating-point detour would round values above 15 significant digits).
std::string HexToDecimal(const std::string& text) {
    // Sixteen hex digits fill 64 bits, so a longer text cannot fit. Lower-case digits also raise,
    // because only 0–9 and A–F are accepted.
    if (text.empty() || text.size() > 16)
        throw std::invalid_argument("'" + text + "' is not a valid integer value");
    unsigned long long v = 0;
    for (char c : text) {
        int d = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        if (d < 0) throw std::invalid_argument("'" + text + "' is not a valid integer value");
        v = v * 16 + static_cast<unsigned>(d);
    }
    // The unsigned value is read as signed, so "FFFFFFFFFFFFFFFF" becomes "-1" and "1A" becomes
    // "26".
    return std::to_string(static_cast<long long>(v));
}

// The text after "Name(" without one final ")". A value without the call (a later value of a
// column whose first value had it) keeps its text.
std::string AfterPrefixCall(const std::string& text, std::string_view name) {
    std::string call = std::string(name) + "(";
    auto pos = text.find(call);
    // "NumberLong(123)" gives "123", and "123)" without the call also gives "123".
    std::string out = pos == std::string::npos ? text : text.substr(pos + call.size());
    if (!out.empty() && out.back() == ')') out.pop_back();
    return out;
}

}  // namespace

std::string NumberFormatName(TNumberFormat format) {
    switch (format) {
        case TNumberFormat::nfUndefined:
            return "nfUndefined";
        case TNumberFormat::nfNethedland:
            return "nfNethedland";
        case TNumberFormat::nfBoolean:
            return "nfBoolean";
        case TNumberFormat::nfHex:
            return "nfHex";
        case TNumberFormat::nfDollar:
            return "nfDollar";
        case TNumberFormat::nfNumberInt:
            return "nfNumberInt";
        case TNumberFormat::nfNumberLong:
            return "nfNumberLong";
        case TNumberFormat::nfNormal:
            return "nfNormal";
    }
    return "nfUndefined";
}

TNumberFormatParser::TNumberFormatParser()
    : FDecimalSeparator(GetRegionalSettings().decimalSeparator) {}

TNumberFormat TNumberFormatParser::DetectFormat(std::string_view text) const {
    // A trailing minus marks the comma-decimal form, so "12,5-" ends here.
    if (!text.empty() && text.back() == '-') return TNumberFormat::nfNethedland;
    auto comma = text.find(',');
    if (comma != std::string_view::npos) {
        std::string_view before = text.substr(0, comma);
        std::string_view after = text.substr(comma + 1);
        std::size_t len = Utf16Length(after);
        // With '.' as separator, "1,234" fails both tests (three digits after the comma, and the
        // text before is not "0"), ends as nfNormal and is later rewritten to "1234". "0,123" and
        // "1,5" count as comma-decimal.
        if (len == 3 && (before == "0" || FDecimalSeparator == ','))
            return TNumberFormat::nfNethedland;
        if (!after.empty() && len != 3 && after.find(',') == std::string_view::npos)
            return TNumberFormat::nfNethedland;
    }
    if (IsBooleanWord(LowerTrimmed(text))) return TNumberFormat::nfBoolean;
    if (!text.empty()) {
        bool allHex = true, letter = false;
        // Only digits and upper-case A–F qualify, and at least one letter is needed, so "1234"
        // stays plain and "ff" is not hexadecimal.
        for (char c : text) {
            if (c >= 'A' && c <= 'F')
                letter = true;
            else if (!(c >= '0' && c <= '9')) {
                allHex = false;
                break;
            }
        }
        if (allHex && letter && !IsExponentForm(text)) return TNumberFormat::nfHex;
    }
    std::string_view trimmed = TrimControlView(text);
    // These prefix tests use the trimmed text, unlike the comma and hexadecimal tests, so " $5"
    // still counts as a dollar amount.
    if (trimmed.starts_with("$") || trimmed.starts_with("US$")) return TNumberFormat::nfDollar;
    if (trimmed.starts_with("NumberInt")) return TNumberFormat::nfNumberInt;
    if (trimmed.starts_with("NumberLong")) return TNumberFormat::nfNumberLong;
    return TNumberFormat::nfNormal;
}

std::string TNumberFormatParser::Normalize(std::string_view text, TNumberFormat format,
                                           std::string_view target) const {
    const bool db = EqualsNoCase(target, "DB");
    const char d = FDecimalSeparator;
    std::string t(text);
    // Covers a caller passing nfHex for a text like "1E15", which DetectFormat never calls
    // hexadecimal. It is then handled as a plain number.
    if (format == TNumberFormat::nfHex && IsExponentForm(t)) format = TNumberFormat::nfNormal;
    switch (format) {
        case TNumberFormat::nfNethedland:
            // When binding with a comma separator, the comma-decimal text already fits and is left
            // untouched, trailing minus included.
            if (db && d == ',') break;
            // "1.234,5-" becomes "-1.234,5". The points are then removed and the comma turned into
            // a point, giving "-1234.5".
            if (!t.empty() && t.back() == '-') t = "-" + t.substr(0, t.find('-'));
            RemoveAll(t, '.');
            ReplaceAll(t, ',', '.');
            break;
        case TNumberFormat::nfBoolean:
            t = IsTrueWord(LowerTrimmed(t)) ? "1" : "0";
            break;
        case TNumberFormat::nfHex:
            t = HexToDecimal(t);
            break;
        case TNumberFormat::nfDollar:
            // Everything up to and including the first '$' is removed: "US$12.50" gives "12.50".
            t = t.substr(t.find('$') + 1);
            break;
        case TNumberFormat::nfNumberInt:
            t = AfterPrefixCall(t, "NumberInt");
            break;
        case TNumberFormat::nfNumberLong:
            t = AfterPrefixCall(t, "NumberLong");
            break;
        case TNumberFormat::nfNormal:
        case TNumberFormat::nfUndefined:
            // For statement text, or with a non-comma separator, ',' is taken as a grouping mark
            // and dropped: "1,234.5" gives "1234.5". When binding with a comma separator, points
            // become commas instead.
            if (db && d == ',')
                ReplaceAll(t, '.', ',');
            else
                RemoveAll(t, ',');
            break;
    }
    // Applies after every form: a point-decimal result takes the binding separator. With '.' as
    // the separator this changes nothing, and a blank or control separator leaves the point in
    // place.
    if (db && !IsControlOrBlank(d) && d != ',') ReplaceAll(t, '.', d);
    t = Dequote(t, '\'');
    // Single quotes are removed before double quotes, so "'7'" inside double quotes keeps its
    // single quotes while '7' alone gives 7.
    t = Dequote(t, '"');
    std::string_view trimmed = TrimControlView(t);
    if (trimmed.size() != t.size()) t = std::string(trimmed);
    return t;
}

}  // namespace quarnel
