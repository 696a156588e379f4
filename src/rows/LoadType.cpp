/*
 * Maps the four load types to their names and parses names back, reusing ToText as the only
 * spelling table for the case-insensitive match.
 */
#include "rows/LoadType.h"

#include <stdexcept>

#include "util/TextUtil.h"

namespace quarnel {

std::string ToText(TLoadType type) {
    switch (type) {
        case TLoadType::Append:
            return "Append";
        case TLoadType::Replace:
            return "Replace";
        case TLoadType::Update:
            return "Update";
        case TLoadType::Upsert:
            return "Upsert";
    }
    // Reached only for a value cast in from outside the four enumerators.
    return "Append";
}

TLoadType LoadTypeFromText(std::string_view text) {
    // "upsert" and "UPSERT" both give Upsert, since the names are distinct and SameText does the
    // comparing.
    for (TLoadType type :
         {TLoadType::Append, TLoadType::Replace, TLoadType::Update, TLoadType::Upsert})
        if (SameText(text, ToText(type))) return type;
    throw std::runtime_error("Unknown LoadType " + std::string(text) + ".");
}

}  // namespace quarnel
