/*
 * Round-trips each outcome through ToText and ConvertOutcomeFromText. It also checks that parsing
 * is exact: empty text, another letter case and a trailing space all throw runtime_error.
 */
#include "session/ConvertOutcome.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace quarnel {
namespace {

TEST(ConvertOutcomeTest, TextsOfTheRunOutputReadBackAndOthersAreRefused) {
    const std::pair<TConvertOutcome, const char*> texts[] = {
        {TConvertOutcome::Success, "Success"},
        {TConvertOutcome::Partly, "Partly"},
        {TConvertOutcome::Failed, "Failed"},
    };
    for (const auto& [outcome, text] : texts) {
        EXPECT_EQ(ToText(outcome), text);
        EXPECT_EQ(ConvertOutcomeFromText(text), outcome) << text;
    }
    for (const char* text : {"", "success", "Partly "}) {
        try {
            ConvertOutcomeFromText(text);
            ADD_FAILURE() << text;
        } catch (const std::runtime_error& e) {
            // The rejected text is appended unchanged, so for the empty text the message ends in
            // the space.
            EXPECT_EQ(std::string(e.what()), std::string("Unknown outcome: ") + text);
        }
    }
}

}  // namespace
}  // namespace quarnel
