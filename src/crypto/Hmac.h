#pragma once
// HMAC (RFC 2104) over SHA-1 and SHA-256. Keys and messages are byte strings; results are the
// raw MAC bytes.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "crypto/Sha1.h"
#include "crypto/Sha256.h"

namespace quarnel {

// A keyed HMAC whose padded inner and outer key states are computed once, so that repeated
// MACs under the same key (PBKDF2) cost two compressions each.
template <class Hash>
class THmac {
  public:
    using Digest = typename Hash::Digest;

    explicit THmac(std::string_view key) {
        std::uint8_t block[Hash::BlockSize] = {};
        if (key.size() > Hash::BlockSize) {
            const Digest hashed = Hash::Hash(key);
            std::copy(hashed.begin(), hashed.end(), block);
        } else {
            std::copy(key.begin(), key.end(), block);
        }
        std::uint8_t pad[Hash::BlockSize];
        for (std::size_t i = 0; i < Hash::BlockSize; ++i) pad[i] = block[i] ^ 0x36;
        inner_.Update(pad, sizeof pad);
        for (std::size_t i = 0; i < Hash::BlockSize; ++i) pad[i] = block[i] ^ 0x5c;
        outer_.Update(pad, sizeof pad);
    }

    Digest Mac(const void* data, std::size_t size) const {
        Hash inner = inner_;
        inner.Update(data, size);
        const Digest innerDigest = inner.Final();
        Hash outer = outer_;
        outer.Update(innerDigest.data(), innerDigest.size());
        return outer.Final();
    }
    Digest Mac(std::string_view data) const { return Mac(data.data(), data.size()); }

  private:
    Hash inner_;
    Hash outer_;
};

template <std::size_t N>
std::string DigestBytes(const std::array<std::uint8_t, N>& digest) {
    return std::string(reinterpret_cast<const char*>(digest.data()), N);
}

inline std::string HmacSha1(std::string_view key, std::string_view data) {
    return DigestBytes(THmac<TSha1>(key).Mac(data));
}
inline std::string HmacSha256(std::string_view key, std::string_view data) {
    return DigestBytes(THmac<TSha256>(key).Mac(data));
}

}  // namespace quarnel
