#pragma once
// Small text helpers shared by every subsystem. Case mapping is ASCII-only: names, keywords and
// identifiers are compared that way, and UTF-8 bytes of other letters pass unchanged.
#include <string>
#include <string_view>
#include <vector>

namespace quarnel {

std::string Lower(std::string_view text);
std::string Upper(std::string_view text);
// Removes leading and trailing blanks, tabs, CR and LF.
std::string Trim(std::string_view text);
// Replaces every occurrence of `from` (left to right, not re-scanning replaced text); an empty
// `from` changes nothing.
std::string ReplaceAll(std::string text, std::string_view from, std::string_view to);
// The parts of `text` between separators, empty parts included ("" gives one empty part).
std::vector<std::string> Split(std::string_view text, char separator);

}  // namespace quarnel
