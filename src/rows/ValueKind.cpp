#include "rows/ValueKind.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace quarnel {

namespace {

// The float text with its decimal separator (whatever it is) as "."; false when it holds
// anything but one number of the general form.
bool PointedFloatText(std::string_view text, char* out, std::size_t& length) {
    if (text.empty() || text.size() > 40) return false;
    bool separator = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if ((c >= '0' && c <= '9') || c == '-' || c == '+' || c == 'E' || c == 'e') {
            out[i] = c;
        } else if (!separator) {
            separator = true;
            out[i] = '.';
        } else {
            return false;
        }
    }
    length = text.size();
    return true;
}

}  // namespace

std::optional<std::int64_t> SourceInteger(std::string_view text) {
    std::int64_t v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return v;
}

std::optional<double> SourceFloat(std::string_view text) {
    if (text == "NAN") return std::nan("");
    if (text == "INF") return HUGE_VAL;
    if (text == "-INF") return -HUGE_VAL;
    char buf[40];
    std::size_t n = 0;
    if (!PointedFloatText(text, buf, n)) return std::nullopt;
    double v = 0;
    const auto [end, ec] = std::from_chars(buf, buf + n, v);
    if (end != buf + n) return std::nullopt;
    if (ec == std::errc::result_out_of_range) {
        // Fifteen digits of the largest doubles name a number just beyond them (1.7976931348
        // 6232E308): the finite double it came from is the nearest one, not an infinity.
        const bool negative = buf[0] == '-';
        const char* e = std::find_if(buf, buf + n, [](char c) { return c == 'E' || c == 'e'; });
        const bool huge = e != buf + n && e + 1 != buf + n && e[1] != '-';
        const double magnitude = huge ? std::numeric_limits<double>::max() : 0.0;
        return negative ? -magnitude : magnitude;
    }
    if (ec != std::errc()) return std::nullopt;
    return v;
}

std::string SourceNumberLiteral(std::string_view text, TValueKind kind) {
    if (kind == TValueKind::Integer) return SourceInteger(text) ? std::string(text) : std::string();
    if (kind != TValueKind::Float || !SourceFloat(text)) return {};
    if (text == "NAN") return "null";
    if (text == "INF") return "9e999";
    if (text == "-INF") return "-9e999";
    char buf[40];
    std::size_t n = 0;
    PointedFloatText(text, buf, n);
    double v = 0;
    if (std::from_chars(buf, buf + n, v).ec == std::errc()) return std::string(buf, n);
    // Beyond the doubles: the one it is bound as, so that a statement stores the same value.
    const auto r = std::to_chars(buf, buf + sizeof buf, *SourceFloat(text));
    return std::string(buf, r.ptr);
}

}  // namespace quarnel
