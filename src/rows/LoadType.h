#pragma once
// How rows go into the target table.
#include <string>
#include <string_view>

namespace quarnel {

enum class TLoadType {
    Append,   // inserts the rows
    Replace,  // empties the table, then inserts
    Update,   // updates the rows of the same update key
    Upsert,   // inserts, or updates a row of the same key
};

// "Append", "Replace", "Update" or "Upsert".
std::string ToText(TLoadType type);
// The type of one of those names in any letter case; raises "Unknown LoadType " + text + "."
// for any other text.
TLoadType LoadTypeFromText(std::string_view text);

}  // namespace quarnel
