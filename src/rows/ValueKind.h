#pragma once
// What a cell text was rendered from, as far as its reader can tell. Cells are texts; a reader
// that knows a cell came from a numeric source value says so, and the writer then binds the
// cell as that number instead of guessing a written form of it (hexadecimal, dollar, ...).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quarnel {

enum class TValueKind : std::uint8_t {
    Unknown,  // a text, or a reader that cannot tell
    Integer,  // a whole number, written in decimal with an optional "-"
    Float,    // a floating-point number in the general form ("1.5", "1E15", "-2.5E-7", "NAN",
              // "INF", "-INF"), with the decimal separator of the regional settings
};

// The number a cell of that kind stands for; nullopt when the text is no such number (or the
// kind is Unknown). Float texts may use any decimal separator.
std::optional<std::int64_t> SourceInteger(std::string_view text);
std::optional<double> SourceFloat(std::string_view text);
// The number as an SQL literal: decimal digits with "." as separator and "E" exponents as the
// text has them, "null" for NAN, 9e999 and -9e999 for the infinities; empty when the text is
// no number of that kind.
std::string SourceNumberLiteral(std::string_view text, TValueKind kind);

}  // namespace quarnel
