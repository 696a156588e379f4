/*
 * Converts between the only write strategy, OneByOne, and its text "one_by_one".
 */
#include "writers/WriteStrategy.h"

#include <stdexcept>

namespace quarnel {

// The argument is unused because the enum has a single value.
std::string ToText(TWriteStrategy) {
    return "one_by_one";
}

TWriteStrategy WriteStrategyFromText(std::string_view text) {
    if (text == ToText(TWriteStrategy::OneByOne)) return TWriteStrategy::OneByOne;
    throw std::runtime_error("Unknown write strategy: " + std::string(text));
}

}  // namespace quarnel
