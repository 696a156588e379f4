#pragma once
// PBKDF2 (RFC 2898 / RFC 8018) with HMAC-SHA-1 or HMAC-SHA-256 as the pseudo-random function.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quarnel {

// The derived key of `keyLength` bytes; raises std::invalid_argument for 0 iterations.
std::string Pbkdf2HmacSha1(std::string_view password, std::string_view salt,
                           std::uint32_t iterations, std::size_t keyLength);
std::string Pbkdf2HmacSha256(std::string_view password, std::string_view salt,
                             std::uint32_t iterations, std::size_t keyLength);

}  // namespace quarnel
