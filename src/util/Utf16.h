#pragma once
// Text is UTF-8 throughout the program. Where lengths, positions and cuts are counted, they
// are counted in UTF-16 code units, so that results agree on non-ASCII text; these helpers
// are the one place that converts.
#include <cstddef>
#include <string>
#include <string_view>

namespace quarnel {

// Converts UTF-8 to UTF-16. Invalid UTF-8 bytes become U+FFFD.
std::u16string ToUtf16(std::string_view utf8);
// Converts UTF-16 to UTF-8. Unpaired surrogates become U+FFFD.
std::string FromUtf16(std::u16string_view utf16);

// Number of UTF-16 code units that the UTF-8 text holds.
std::size_t Utf16Length(std::string_view utf8);
// The first `count` UTF-16 code units of the text (a cut inside a surrogate pair keeps the pair
// whole only when both halves fit).
std::string Utf16Left(std::string_view utf8, std::size_t count);
// The last `count` UTF-16 code units of the text.
std::string Utf16Right(std::string_view utf8, std::size_t count);
// `count` UTF-16 code units starting at the 0-based unit position `start`.
std::string Utf16Mid(std::string_view utf8, std::size_t start, std::size_t count);

}  // namespace quarnel
