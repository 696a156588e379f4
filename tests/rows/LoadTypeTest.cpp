/*
 * Checks that each load type's name converts both ways and that reading a name ignores letter
 * case. Empty, numeric, unknown or space-padded names throw std::runtime_error, and the message
 * quotes the text.
 */
#include "rows/LoadType.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace quarnel {
namespace {

TEST(LoadTypeTest, NamesInAnyCaseReadBackAndOthersAreRefused) {
    const std::pair<TLoadType, const char*> names[] = {
        {TLoadType::Append, "Append"},
        {TLoadType::Replace, "Replace"},
        {TLoadType::Update, "Update"},
        {TLoadType::Upsert, "Upsert"},
    };
    for (const auto& [type, name] : names) {
        EXPECT_EQ(ToText(type), name);
        EXPECT_EQ(LoadTypeFromText(name), type) << name;
    }
    EXPECT_EQ(LoadTypeFromText("uPSERT"), TLoadType::Upsert);
    // A trailing space alone rejects a name, so reading does no trimming.
    for (const char* text : {"", "0", "Insert", "Replace "}) {
        try {
            LoadTypeFromText(text);
            ADD_FAILURE() << text;
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), "Unknown LoadType " + std::string(text) + ".");
        }
    }
}

}  // namespace
}  // namespace quarnel
