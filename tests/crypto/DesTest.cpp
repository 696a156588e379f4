#include "crypto/Des.h"

#include <gtest/gtest.h>

#include <string>

namespace quarnel {
namespace {

TDes::Block FromHex(const std::string& hex) {
    TDes::Block b{};
    for (std::size_t i = 0; i < 8; ++i)
        b[i] = static_cast<std::uint8_t>(std::stoul(hex.substr(2 * i, 2), nullptr, 16));
    return b;
}

struct DesVector {
    const char* key;
    const char* plain;
    const char* cipher;
};

// Published vectors: the classic worked example, the NBS all-zero output, a weak-key case, and
// one checked with an independent implementation (openssl des-ecb).
const DesVector kVectors[] = {
    {"133457799BBCDFF1", "0123456789ABCDEF", "85E813540F0AB405"},
    {"0E329232EA6D0D73", "8787878787878787", "0000000000000000"},
    {"0101010101010101", "95F8A5E5DD31D900", "8000000000000000"},
    {"0123456789ABCDEF", "0123456789ABCDEF", "56CC09E7CFDC4CEF"},
};

TEST(DesTest, MatchesPublishedVectorsBothWays) {
    for (const auto& v : kVectors) {
        TDes des(FromHex(v.key));
        EXPECT_EQ(des.EncryptBlock(FromHex(v.plain)), FromHex(v.cipher)) << v.key;
        EXPECT_EQ(des.DecryptBlock(FromHex(v.cipher)), FromHex(v.plain)) << v.key;
    }
}

TEST(DesTest, ParityBitsOfTheKeyDoNotMatter) {
    TDes a(FromHex("133457799BBCDFF1"));
    TDes b(FromHex("123456789ABCDEF0"));  // same key with every low bit flipped
    EXPECT_EQ(a.EncryptBlock(FromHex("0123456789ABCDEF")),
              b.EncryptBlock(FromHex("0123456789ABCDEF")));
}

}  // namespace
}  // namespace quarnel
