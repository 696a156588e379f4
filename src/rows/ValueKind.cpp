#include "rows/ValueKind.h"

#include <charconv>
#include <cmath>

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
    if (ec != std::errc() || end != buf + n) return std::nullopt;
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
    return std::string(buf, n);
}

}  // namespace quarnel
