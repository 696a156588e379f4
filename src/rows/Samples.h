#pragma once
// A sample of source rows: each row is the list of its cell texts in the reader's column order.
#include <string>
#include <vector>

namespace quarnel {

using TSampleRow = std::vector<std::string>;
using TSamples = std::vector<TSampleRow>;

}  // namespace quarnel
