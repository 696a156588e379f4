#pragma once
// How one item of a conversion run ended.
#include <string>
#include <string_view>

namespace quarnel {

enum class TConvertOutcome {
    Success,  // every row converted
    Partly,   // converted, but rows were rejected or the run was stopped
    Failed,   // the item could not be converted
};

// "Success", "Partly" or "Failed": the item's status in the run's output.
std::string ToText(TConvertOutcome outcome);
// The outcome of one of those texts; raises "Unknown outcome: " + text for any other.
TConvertOutcome ConvertOutcomeFromText(std::string_view text);

}  // namespace quarnel
