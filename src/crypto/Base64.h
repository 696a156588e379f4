#pragma once
// Base64 (RFC 4648, section 4): standard alphabet, "=" padding.
#include <optional>
#include <string>
#include <string_view>

namespace quarnel {

std::string Base64Encode(std::string_view bytes);
// The decoded bytes, or nothing when the text is not canonical padded Base64 (wrong length,
// a character outside the alphabet, misplaced padding or non-zero pad bits).
std::optional<std::string> Base64Decode(std::string_view text);

}  // namespace quarnel
