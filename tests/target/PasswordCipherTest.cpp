#include "target/PasswordCipher.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace quarnel {
namespace {

TEST(PasswordCipherTest, KeyIsDerivedFromTheFirstBytesOfTheUtf16Phrase) {
    // md5 of the bytes 35 00 38 00 32, upper-cased, first eight digits.
    EXPECT_EQ(PasswordKeyFromPhrase("58203"), "03A61E7E");
}

// Expected ciphertexts come from openssl des-ecb -nopad with the key "03A61E7E".
TEST(PasswordCipherTest, EnciphersLikeAnIndependentDes) {
    struct Case {
        const char* plain;
        const char* hex;
    } cases[] = {
        {"password", "60E64EEC02467C2D"},
        {"password1", "60E64EEC02467C2D1E6756CA086F076C"},
        {"abc", "ACC98C79D8AA3CEA"},
        {"caf\xc3\xa9", "8A1865AEDA12DB19"},  // é is one byte, its low byte
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EncryptPassword(c.plain), c.hex) << c.plain;
        EXPECT_EQ(DecryptPassword(c.hex), c.plain) << c.plain;
    }
    EXPECT_EQ(EncryptPassword("12345678").size(), 16u);
    EXPECT_EQ(EncryptPassword("123456789").size(), 32u);
}

TEST(PasswordCipherTest, LowerCaseHexReadsBackAndCharactersAbove255LoseTheirHighByte) {
    EXPECT_EQ(DecryptPassword("60e64eec02467c2d"), "password");
    // U+0141 keeps only its low byte 0x41 ("A").
    EXPECT_EQ(DecryptPassword(EncryptPassword("\xc5\x81")), "A");
}

TEST(PasswordCipherTest, Errors) {
    EXPECT_THROW(
        {
            try {
                EncryptPassword(std::string("ab\0", 3));
            } catch (const std::runtime_error& e) {
                EXPECT_STREQ(e.what(), "Error: the last char is NULL char.");
                throw;
            }
        },
        std::runtime_error);
    for (const char* bad : {"60E64EEC02467C2G", "60E64EEC02467C2", "zz"}) {
        try {
            DecryptPassword(bad);
            ADD_FAILURE() << bad;
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "Error: not a Hex String");
        }
    }
    EXPECT_EQ(EncryptPassword(""), "");
    EXPECT_EQ(DecryptPassword(""), "");
}

}  // namespace
}  // namespace quarnel
