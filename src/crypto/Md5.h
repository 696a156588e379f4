#pragma once
// MD5 (RFC 1321). Used only by the MONGODB-CR logon and the password digest it shares with
// SCRAM-SHA-1; not a security primitive on its own.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "crypto/HashBlocks.h"

namespace quarnel {

class TMd5 {
  public:
    static constexpr std::size_t DigestSize = 16;
    using Digest = std::array<std::uint8_t, DigestSize>;

    TMd5();
    void Update(const void* data, std::size_t size);
    void Update(std::string_view data) { Update(data.data(), data.size()); }
    Digest Final();

    static Digest Hash(std::string_view data);

  private:
    void Block(const std::uint8_t* block);

    std::array<std::uint32_t, 4> state_;
    THashBlocks blocks_;
};

// The digest as lowercase hexadecimal digits, two per byte, high digit first.
std::string HexDigest(const std::uint8_t* digest, std::size_t size);
template <std::size_t N>
std::string HexDigest(const std::array<std::uint8_t, N>& digest) {
    return HexDigest(digest.data(), N);
}

// Lowercase hex MD5 of the bytes.
std::string Md5Hex(std::string_view data);

}  // namespace quarnel
