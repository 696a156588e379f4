/*
 * Maps each outcome to its status text and back; the parser tries each enumerator's text in turn,
 * so the two stay in step.
 */
#include "session/ConvertOutcome.h"

#include <stdexcept>

namespace quarnel {

std::string ToText(TConvertOutcome outcome) {
    switch (outcome) {
        case TConvertOutcome::Success:
            return "Success";
        case TConvertOutcome::Partly:
            return "Partly";
        case TConvertOutcome::Failed:
            return "Failed";
    }
    // Reached only for a value outside the three enumerators, which reads as Failed.
    return "Failed";
}

TConvertOutcome ConvertOutcomeFromText(std::string_view text) {
    for (TConvertOutcome outcome :
         {TConvertOutcome::Success, TConvertOutcome::Partly, TConvertOutcome::Failed})
        if (text == ToText(outcome)) return outcome;
    throw std::runtime_error("Unknown outcome: " + std::string(text));
}

}  // namespace quarnel
