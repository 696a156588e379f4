/*
 * Hashes data given in pieces: the constructor sets the start state, each Update adds bytes, and
 * Final returns the 32-byte digest, while Hash does all three for one text; Block mixes one
 * 64-byte block into the eight 32-bit state words.
 */
#pragma once
// SHA-256 (FIPS 180-4), for SCRAM-SHA-256.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "crypto/HashBlocks.h"

namespace quarnel {

class TSha256 {
  public:
    static constexpr std::size_t DigestSize = 32;
    static constexpr std::size_t BlockSize = 64;
    using Digest = std::array<std::uint8_t, DigestSize>;

    TSha256();
    void Update(const void* data, std::size_t size);
    void Update(std::string_view data) { Update(data.data(), data.size()); }
    Digest Final();

    static Digest Hash(std::string_view data);

  private:
    void Block(const std::uint8_t* block);

    std::array<std::uint32_t, 8> state_;
    THashBlocks blocks_;
};

}  // namespace quarnel
