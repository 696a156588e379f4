#pragma once
// DES block cipher (FIPS 46-3), one 64-bit block at a time. Callers chain blocks themselves;
// the saved-password cipher uses it in electronic-codebook mode.
#include <array>
#include <cstdint>

namespace quarnel {

class TDes {
  public:
    using Block = std::array<std::uint8_t, 8>;

    // The key's parity bits (the low bit of each byte) are ignored, as usual for DES.
    explicit TDes(const Block& key);

    Block EncryptBlock(const Block& plain) const;
    Block DecryptBlock(const Block& cipher) const;

  private:
    std::uint64_t Crypt(std::uint64_t block, bool decrypt) const;
    std::array<std::uint64_t, 16> subkeys_{};
};

}  // namespace quarnel
