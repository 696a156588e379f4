/*
 * Implements ASCII-only case mapping and comparison, trimming at three strengths (blanks, tabs, CR
 * and LF; only blanks and tabs; any byte up to the blank), search-and-replace and splitting.
 */
#include "util/TextUtil.h"

namespace quarnel {

std::string Lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string Upper(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

std::string Trim(std::string_view text) {
    return std::string(TrimView(text));
}

std::string_view TrimView(std::string_view text) {
    constexpr std::string_view kSpace = " \t\r\n";
    const auto first = text.find_first_not_of(kSpace);
    if (first == std::string_view::npos) return {};
    // Since a non-space was found, find_last_not_of cannot fail here: "  ab \n" gives "ab".
    return text.substr(first, text.find_last_not_of(kSpace) - first + 1);
}

bool SameText(std::string_view a, std::string_view b) {
    // Case mapping keeps length, so texts of different lengths can never match.
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

bool StartsText(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && SameText(text.substr(0, prefix.size()), prefix);
}

bool EndsText(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() &&
           SameText(text.substr(text.size() - suffix.size()), suffix);
}

bool IsBlank(std::string_view text) {
    for (char c : text)
        if (!IsControlOrBlank(c)) return false;
    return true;
}

std::string_view TrimBlanksView(std::string_view text) {
    // Only blanks and tabs are removed; a trailing CR or LF stays, unlike Trim.
    std::size_t b = 0, e = text.size();
    while (b < e && (text[b] == ' ' || text[b] == '\t')) ++b;
    while (e > b && (text[e - 1] == ' ' || text[e - 1] == '\t')) --e;
    return text.substr(b, e - b);
}

std::string TrimBlanks(std::string_view text) {
    return std::string(TrimBlanksView(text));
}

std::string_view TrimControlView(std::string_view text) {
    std::size_t b = 0, e = text.size();
    while (b < e && IsControlOrBlank(text[b])) ++b;
    while (e > b && IsControlOrBlank(text[e - 1])) --e;
    return text.substr(b, e - b);
}

std::string TrimControl(std::string_view text) {
    return std::string(TrimControlView(text));
}

std::string TrimControlLeft(std::string_view text) {
    std::size_t b = 0;
    while (b < text.size() && IsControlOrBlank(text[b])) ++b;
    return std::string(text.substr(b));
}

std::string TrimControlRight(std::string_view text) {
    std::size_t e = text.size();
    while (e > 0 && IsControlOrBlank(text[e - 1])) --e;
    return std::string(text.substr(0, e));
}

std::string ReplaceAll(std::string text, std::string_view from, std::string_view to) {
    // An empty `from` would match at every position.
    if (from.empty()) return text;
    std::size_t pos = 0;
    while ((pos = text.find(from, pos)) != std::string::npos) {
        text.replace(pos, from.size(), to);
        // Skipping past the inserted text stops endless growth when `to` contains `from`:
        // ReplaceAll("aa", "a", "ba") gives "baba".
        pos += to.size();
    }
    return text;
}

std::vector<std::string> Split(std::string_view text, char separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
        const auto at = text.find(separator, start);
        if (at == std::string_view::npos) {
            // The last part runs from after the final separator, so "a,,b" gives "a", "", "b" and
            // "a," ends with an empty part.
            parts.emplace_back(text.substr(start));
            return parts;
        }
        parts.emplace_back(text.substr(start, at - start));
        start = at + 1;
    }
}

}  // namespace quarnel
