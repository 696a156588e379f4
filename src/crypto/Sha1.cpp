/*
 * Computes SHA-1 and leaves the 64-byte buffering and length padding to THashBlocks. Block
 * compresses one block into the five-word state, and Final pads the message and then writes the
 * state out big-endian. Hash wraps one Update and one Final on a fresh object.
 */
#include "crypto/Sha1.h"

#include <algorithm>
#include <cstring>

namespace quarnel {

namespace {
inline std::uint32_t Rotl(std::uint32_t x, int n) {
    // n is 1, 5 or 30 here, so neither shift is by 32.
    return (x << n) | (x >> (32 - n));
}
}  // namespace

TSha1::TSha1() : state_{0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0} {}

void TSha1::Block(const std::uint8_t* block) {
    std::uint32_t w[80];
    // Reads the block as 16 big-endian words.
    for (int i = 0; i < 16; ++i) {
        w[i] = (std::uint32_t(block[i * 4]) << 24) | (std::uint32_t(block[i * 4 + 1]) << 16) |
               (std::uint32_t(block[i * 4 + 2]) << 8) | std::uint32_t(block[i * 4 + 3]);
    }
    // Expands the 16 words to 80, one per round.
    for (int i = 16; i < 80; ++i) w[i] = Rotl(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
    std::uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3], e = state_[4];
    for (int i = 0; i < 80; ++i) {
        std::uint32_t f, k;
        if (i < 20) {
            f = (b & c) | (~b & d);
            k = 0x5A827999;
        } else if (i < 40) {
            f = b ^ c ^ d;
            k = 0x6ED9EBA1;
        } else if (i < 60) {
            f = (b & c) | (b & d) | (c & d);
            k = 0x8F1BBCDC;
        } else {
            f = b ^ c ^ d;
            k = 0xCA62C1D6;
        }
        const std::uint32_t t = Rotl(a, 5) + f + e + k + w[i];
        e = d;
        d = c;
        c = Rotl(b, 30);
        b = a;
        a = t;
    }
    // Adds the block's result into the chaining state word by word, modulo 2^32.
    state_[0] += a;
    state_[1] += b;
    state_[2] += c;
    state_[3] += d;
    state_[4] += e;
}

void TSha1::Update(const void* data, std::size_t size) {
    blocks_.Update(data, size, [this](const std::uint8_t* block) { Block(block); });
}

TSha1::Digest TSha1::Final() {
    // true selects the big-endian bit length that SHA-1 uses.
    blocks_.Finish(true, [this](const std::uint8_t* block) { Block(block); });
    Digest out;
    for (int i = 0; i < 5; ++i) {
        for (int j = 0; j < 4; ++j) out[i * 4 + j] = std::uint8_t(state_[i] >> (24 - 8 * j));
    }
    return out;
}

TSha1::Digest TSha1::Hash(std::string_view data) {
    TSha1 sha;
    sha.Update(data);
    return sha.Final();
}

}  // namespace quarnel
