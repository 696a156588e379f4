/*
 * Derives keys with PBKDF2. One template serves both public functions, with SHA-1 or SHA-256
 * inside the HMAC.
 */
#include "crypto/Pbkdf2.h"

#include <algorithm>
#include <stdexcept>

#include "crypto/Hmac.h"

namespace quarnel {

namespace {

template <class Hash>
std::string Pbkdf2(std::string_view password, std::string_view salt, std::uint32_t iterations,
                   std::size_t keyLength) {
    if (iterations == 0) throw std::invalid_argument("PBKDF2: iteration count must be positive");
    // The keyed HMAC state is built once from the password and reused for every block and
    // iteration.
    const THmac<Hash> prf(password);
    std::string out;
    out.reserve(keyLength);
    std::string saltBlock(salt);
    // Leaves four bytes after the salt for the block index, which is written big-endian for each
    // block starting at 1.
    saltBlock.resize(salt.size() + 4);
    for (std::uint32_t blockIndex = 1; out.size() < keyLength; ++blockIndex) {
        saltBlock[salt.size()] = char(blockIndex >> 24);
        saltBlock[salt.size() + 1] = char(blockIndex >> 16);
        saltBlock[salt.size() + 2] = char(blockIndex >> 8);
        saltBlock[salt.size() + 3] = char(blockIndex);
        auto u = prf.Mac(saltBlock);
        auto t = u;
        // Each block is the XOR of all chained MACs, so one iteration gives just the first MAC.
        for (std::uint32_t i = 1; i < iterations; ++i) {
            u = prf.Mac(u.data(), u.size());
            for (std::size_t j = 0; j < t.size(); ++j) t[j] ^= u[j];
        }
        // The last block is cut short. With SHA-1's 20-byte blocks, 50 bytes take three blocks and
        // the third adds 10; a length of 0 computes no block.
        const std::size_t take = std::min(t.size(), keyLength - out.size());
        out.append(reinterpret_cast<const char*>(t.data()), take);
    }
    return out;
}

}  // namespace

std::string Pbkdf2HmacSha1(std::string_view password, std::string_view salt,
                           std::uint32_t iterations, std::size_t keyLength) {
    return Pbkdf2<TSha1>(password, salt, iterations, keyLength);
}

std::string Pbkdf2HmacSha256(std::string_view password, std::string_view salt,
                             std::uint32_t iterations, std::size_t keyLength) {
    return Pbkdf2<TSha256>(password, salt, iterations, keyLength);
}

}  // namespace quarnel
