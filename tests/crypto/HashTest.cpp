// Published test vectors for the protocol's own hash and encoding primitives.
#include <gtest/gtest.h>

#include <string>

#include "crypto/Base64.h"
#include "crypto/Hmac.h"
#include "crypto/Md5.h"
#include "crypto/Pbkdf2.h"
#include "crypto/Sha1.h"
#include "crypto/Sha256.h"

namespace quarnel {
namespace {

// Turns the raw byte string returned by the HMAC and PBKDF2 functions into hex through HexDigest,
// so the result can be compared with the lowercase expected text.
std::string Hex(std::string_view bytes) {
    return HexDigest(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

// A null pointer in a digest field means that input has no expected value for that algorithm, and
// the loop skips it.
struct HashCase {
    std::string input;
    const char* md5;
    const char* sha1;
    const char* sha256;
};

// Built once at namespace scope and copied into the case table, so the million-byte string is not
// rebuilt for each use.
const std::string kMillionA(1000000, 'a');
// 56 bytes, which is 448 bits: the 0x80 pad byte and the 8-byte length no longer fit in the first
// 64-byte block (56 + 1 + 8 = 65), so the padding spills into a second block.
const std::string k448Bits = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";

// RFC 1321 appendix A.5 and the FIPS 180 examples; the million-"a" input crosses many blocks
// and exercises the incremental buffering.
TEST(HashTest, KnownDigests) {
    // The MD5 rows and the SHA rows come from different published sets, so each row fills only the
    // algorithms it has values for.
    const HashCase cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e", "da39a3ee5e6b4b0d3255bfef95601890afd80709",
         "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72", "a9993e364706816aba3e25717850c26c9cd0d89d",
         "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {k448Bits, nullptr, "84983e441c3bd26ebaae4aa1f95129e5e54670f1",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {kMillionA, nullptr, "34aa973cd4c4daa4f61eeb2bdbad27316534016f",
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
        {"a", "0cc175b9c0f1b6a831c399e269772661", nullptr, nullptr},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0", nullptr, nullptr},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b", nullptr, nullptr},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "d174ab98d277d9f5a5611c2c9f419d9f", nullptr, nullptr},
        {"1234567890123456789012345678901234567890123456789012345678901234567890123456789"
         "0",
         "57edf4a22be3c955ac49da2e2107b67a", nullptr, nullptr},
    };
    for (const auto& c : cases) {
        // Only the first 40 characters label a failure, so the million-byte input does not flood
        // the output.
        SCOPED_TRACE(c.input.substr(0, 40));
        if (c.md5) {
            EXPECT_EQ(Md5Hex(c.input), c.md5);
        }
        if (c.sha1) {
            EXPECT_EQ(HexDigest(TSha1::Hash(c.input)), c.sha1);
        }
        if (c.sha256) {
            EXPECT_EQ(HexDigest(TSha256::Hash(c.input)), c.sha256);
        }
    }
}

// Feeding the input in uneven pieces must give the same digest as one call.
TEST(HashTest, IncrementalUpdatesMatchOneShot) {
    std::string input;
    // 300 bytes are four full 64-byte blocks plus 44. The values i * 7 wrap through the whole char
    // range, so bytes at or above 0x80 appear too.
    for (int i = 0; i < 300; ++i) input.push_back(char(i * 7));
    // 63, 64 and 65 place a piece end just before, on and just after a block boundary, and 1 and 3
    // split every block into many small updates.
    for (std::size_t piece : {1u, 3u, 63u, 64u, 65u, 127u}) {
        SCOPED_TRACE(piece);
        TMd5 md5;
        TSha1 sha1;
        TSha256 sha256;
        for (std::size_t i = 0; i < input.size(); i += piece) {
            // substr clips the last piece: with a piece size of 127 the third piece starts at 254
            // and gets only the remaining 46 bytes.
            const auto part = std::string_view(input).substr(i, piece);
            md5.Update(part);
            sha1.Update(part);
            sha256.Update(part);
        }
        // Final after the updates must equal the one-shot Hash of the whole input for every piece
        // size.
        EXPECT_EQ(md5.Final(), TMd5::Hash(input));
        EXPECT_EQ(sha1.Final(), TSha1::Hash(input));
        EXPECT_EQ(sha256.Final(), TSha256::Hash(input));
    }
}

// As with HashCase, a null digest field skips that algorithm for the row.
struct HmacCase {
    std::string key;
    std::string data;
    const char* sha1;
    const char* sha256;
};

// RFC 2202 (HMAC-SHA-1) and RFC 4231 (HMAC-SHA-256), including keys longer than a block.
TEST(HashTest, HmacVectors) {
    // Shared by the 80-byte-key and 131-byte-key cases. Both keys are longer than the 64-byte
    // block of SHA-1 and SHA-256, so HMAC must hash the key before using it.
    const std::string testUsingLargerKey = "Test Using Larger Than Block-Size Key - Hash Key First";
    const HmacCase cases[] = {
        {std::string(20, '\x0b'), "Hi There", "b617318655057264e28bc0b6fb378c8ef146be00",
         "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
        {"Jefe", "what do ya want for nothing?", "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79",
         "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
        {std::string(20, '\xaa'), std::string(50, '\xdd'),
         "125d7342b9ac11cd91a39af48aa17b4f63f175d3",
         "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe"},
        {std::string(80, '\xaa'), testUsingLargerKey, "aa4ae5e15272d00e95705637ce8a3b55ed402112",
         nullptr},
        {std::string(131, '\xaa'), testUsingLargerKey, nullptr,
         "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
    };
    for (const auto& c : cases) {
        // The data of the first two cases is readable text, so its first 20 bytes name a failing
        // case.
        SCOPED_TRACE(c.data.substr(0, 20));
        if (c.sha1) {
            EXPECT_EQ(Hex(HmacSha1(c.key, c.data)), c.sha1);
        }
        if (c.sha256) {
            EXPECT_EQ(Hex(HmacSha256(c.key, c.data)), c.sha256);
        }
    }
}

// length is the number of output bytes requested, which need not be a multiple of the digest size.
struct Pbkdf2Case {
    std::string password;
    std::string salt;
    std::uint32_t iterations;
    std::size_t length;
    const char* expected;
};

// RFC 6070 for HMAC-SHA-1; RFC 7914 section 11 and the widely published companions of the
// RFC 6070 inputs for HMAC-SHA-256. Lengths that are not a multiple of the digest size
// check that the last block is cut.
TEST(HashTest, Pbkdf2Vectors) {
    using namespace std::string_literals;
    // The 25-byte case needs two 20-byte SHA-1 blocks and keeps 5 bytes of the second, and the
    // 16-byte case cuts the only block. The s suffix builds std::string values that keep the
    // embedded NUL bytes, which a plain char pointer would end at.
    const Pbkdf2Case sha1Cases[] = {
        {"password", "salt", 1, 20, "0c0420aeb2698345cf5eac70bf2d83c965ad8ee6"},
        {"password", "salt", 2, 20, "ea600e44311f192490414fa62d3027f05da0c066"},
        {"password", "salt", 4096, 20, "4b26e5f19ecd8cad1b1bff6b7839d8b12183b633"},
        {"passwordPASSWORDpassword", "saltSALTsaltSALTsaltSALTsaltSALTsalt", 4096, 25,
         "3d2eec4fe41c849b80c8d83662c0e44a8b291a964cf2f07038"},
        {"pass\0word"s, "sa\0lt"s, 4096, 16, "56fa6aa75548099dcc37d7f03425e0c3"},
    };
    for (const auto& c : sha1Cases) {
        SCOPED_TRACE(c.password + " " + std::to_string(c.iterations));
        EXPECT_EQ(Hex(Pbkdf2HmacSha1(c.password, c.salt, c.iterations, c.length)), c.expected);
    }
    // The 64-byte case takes exactly two 32-byte SHA-256 blocks, so no cut happens there.
    const Pbkdf2Case sha256Cases[] = {
        {"password", "salt", 1, 32,
         "120fb6cffcf8b32c43e7225256c4f837a86548c92ccc35480805987cb70be17b"},
        {"password", "salt", 4096, 32,
         "c5e478d59288c841aa530db6845c4c8d962893a001ce4e11a4963873aa98134a"},
        {"passwd", "salt", 1, 64,
         "55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc"
         "49ca9cccf179b645991664b39d77ef317c71b845b1e30bd509112041d3a19783"},
    };
    for (const auto& c : sha256Cases) {
        SCOPED_TRACE(c.password + " " + std::to_string(c.iterations));
        EXPECT_EQ(Hex(Pbkdf2HmacSha256(c.password, c.salt, c.iterations, c.length)), c.expected);
    }
    // Zero iterations is refused with std::invalid_argument rather than returning output.
    EXPECT_THROW(Pbkdf2HmacSha1("p", "s", 0, 20), std::invalid_argument);
}

// RFC 4648 section 10.
TEST(HashTest, Base64Vectors) {
    // Inputs of length 0 to 6 cover every remainder mod 3: one leftover byte gives "==", two give
    // "=", and none gives no padding.
    const std::pair<const char*, const char*> cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
    };
    for (const auto& [plain, encoded] : cases) {
        SCOPED_TRACE(plain);
        EXPECT_EQ(Base64Encode(plain), encoded);
        // Decoding returns std::optional, so the expected value is wrapped to check that the
        // result is present and equal.
        EXPECT_EQ(Base64Decode(encoded), std::optional<std::string>(plain));
    }
    std::string allBytes;
    // All 256 byte values, including NUL and the high bytes whose char sign depends on the
    // platform, must survive the round trip.
    for (int i = 0; i < 256; ++i) allBytes.push_back(char(i));
    EXPECT_EQ(Base64Decode(Base64Encode(allBytes)), std::optional<std::string>(allBytes));
}

TEST(HashTest, Base64RejectsMalformedText) {
    // Each string breaks one rule: a length not a multiple of 4, missing padding, three "=" signs,
    // nonzero leftover bits ("Zh==" and "Zm9="), a character outside the alphabet, padding at the
    // start or in the middle, and a blank.
    for (const char* bad :
         {"Zg=", "Zg", "Z===", "Zh==", "Zm9=", "Zm*v", "=Zm9", "Zg==Zm9v", "Zm 9v"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(Base64Decode(bad).has_value());
    }
}

}  // namespace
}  // namespace quarnel
