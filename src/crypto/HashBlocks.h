#pragma once
// The 64-byte block buffering and length padding that MD5, SHA-1 and SHA-256 share; each hash
// supplies only its block function.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace quarnel {

class THashBlocks {
  public:
    static constexpr std::size_t BlockSize = 64;

    // Hands every completed block to `block`, keeping the rest for the next call.
    template <class BlockFn>
    void Update(const void* data, std::size_t size, BlockFn&& block) {
        const auto* p = static_cast<const std::uint8_t*>(data);
        std::size_t used = length_ % BlockSize;
        length_ += size;
        if (used != 0) {
            const std::size_t take = std::min(size, BlockSize - used);
            std::memcpy(buffer_.data() + used, p, take);
            p += take;
            size -= take;
            used += take;
            if (used < BlockSize) return;
            block(buffer_.data());
        }
        for (; size >= BlockSize; p += BlockSize, size -= BlockSize) block(p);
        if (size != 0) std::memcpy(buffer_.data(), p, size);
    }

    // Appends 0x80, zeros and the message length in bits (8 bytes, in the hash's byte order),
    // so that the last block ends the message.
    template <class BlockFn>
    void Finish(bool bigEndianLength, BlockFn&& block) {
        const std::uint64_t bits = length_ * 8;
        static const std::uint8_t kPad[BlockSize] = {0x80};
        const std::size_t used = length_ % BlockSize;
        Update(kPad, used < 56 ? 56 - used : 120 - used, block);
        std::uint8_t lengthBytes[8];
        for (int i = 0; i < 8; ++i) {
            const int shift = bigEndianLength ? 56 - 8 * i : 8 * i;
            lengthBytes[i] = static_cast<std::uint8_t>(bits >> shift);
        }
        Update(lengthBytes, 8, block);
    }

  private:
    std::array<std::uint8_t, BlockSize> buffer_{};
    std::uint64_t length_ = 0;  // bytes hashed so far
};

}  // namespace quarnel
