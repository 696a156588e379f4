#pragma once
// How the database writer sends its rows to the target.
#include <string>
#include <string_view>

namespace quarnel {

// The loader, batch, values-array and simple-upsert strategies belong to other database kinds.
enum class TWriteStrategy {
    OneByOne,  // one prepared statement, executed once per row
};

// "one_by_one".
std::string ToText(TWriteStrategy strategy);
// The strategy of that text; raises "Unknown write strategy: " + text for any other.
TWriteStrategy WriteStrategyFromText(std::string_view text);

}  // namespace quarnel
