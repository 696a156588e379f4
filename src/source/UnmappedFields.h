#pragma once
// Counts the documents that carry fields no column takes, so that a run can say what it did
// not convert instead of dropping it silently.
#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "mongo/bsonDoc.h"

namespace quarnel {

class TUnmappedFieldCounter {
  public:
    // Columns that take top-level fields by name, each its whole value; `hideId`: a top-level
    // "_id" (any letter case) is left out on purpose and not counted.
    TUnmappedFieldCounter(std::vector<std::string> columns, bool hideId);

    void Count(IBSONDocument& document);

    // Documents that carried at least one such field.
    std::int64_t Documents() const { return FDocuments; }
    // Each such field with the number of documents that carried it, most frequent first, then
    // by name.
    std::vector<std::pair<std::string, std::int64_t>> Fields() const;
    // "<n> documents of <source> carry fields that no column takes, not converted: a (n), ..."
    // with the `top` most frequent names; empty when there were none.
    std::string Report(const std::string& source, std::size_t top = 5) const;

  private:
    std::vector<std::string> FNames;  // sorted
    bool FHideId;
    std::int64_t FDocuments = 0;
    std::unordered_map<std::string, std::int64_t> FCounts;
};

}  // namespace quarnel
