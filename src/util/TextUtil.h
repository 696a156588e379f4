#pragma once
// Small text helpers shared by every subsystem. Case mapping is ASCII-only: names, keywords and
// identifiers are compared that way, and UTF-8 bytes of other letters pass unchanged.
#include <string>
#include <string_view>
#include <vector>

namespace quarnel {

std::string Lower(std::string_view text);
std::string Upper(std::string_view text);
// Removes leading and trailing blanks, tabs, CR and LF (the view form keeps the storage).
std::string Trim(std::string_view text);
std::string_view TrimView(std::string_view text);

// Case-insensitive (ASCII) comparisons, as names, keys and sections are compared.
bool SameText(std::string_view a, std::string_view b);
bool StartsText(std::string_view text, std::string_view prefix);
bool EndsText(std::string_view text, std::string_view suffix);

// A control character or the blank: what the command line, the settings files and the number
// and date readers trim around values.
inline bool IsControlOrBlank(char c) {
    return static_cast<unsigned char>(c) <= ' ';
}
// The value of a hexadecimal digit in either case; -1 for any other character.
inline int HexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
// True when the text is empty or holds only control characters and blanks.
bool IsBlank(std::string_view text);
// Removes leading and trailing blanks and tabs.
std::string TrimBlanks(std::string_view text);
std::string_view TrimBlanksView(std::string_view text);
// Removes leading and trailing control characters and blanks (the view form keeps the storage).
std::string TrimControl(std::string_view text);
std::string_view TrimControlView(std::string_view text);
std::string TrimControlLeft(std::string_view text);
std::string TrimControlRight(std::string_view text);
// Replaces every occurrence of `from` (left to right, not re-scanning replaced text); an empty
// `from` changes nothing.
std::string ReplaceAll(std::string text, std::string_view from, std::string_view to);
// The parts of `text` between separators, empty parts included ("" gives one empty part).
std::vector<std::string> Split(std::string_view text, char separator);

}  // namespace quarnel
