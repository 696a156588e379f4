#pragma once
// Counts the documents that carry fields no column takes, so that a run can say what it did
// not convert instead of dropping it silently.
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "mongo/bsonDoc.h"

namespace quarnel {

class TUnmappedFieldCounter {
  public:
    // Columns that take fields by name, each its whole value; `hideId`: a top-level "_id" (any
    // letter case) is left out on purpose and not counted. With a `flattenDepth`, the fields
    // are those of embedded documents split to that depth (see FlattenedFields.h).
    TUnmappedFieldCounter(std::vector<std::string> columns, bool hideId, int flattenDepth = 0);

    void Count(IBSONDocument& document);
    // A value that is no document and that no column takes, counted as a document carrying the
    // field `name`.
    void CountLone(const std::string& name);

    // Documents that carried at least one such field.
    std::int64_t Documents() const { return FDocuments; }
    // Each such field with the number of documents that carried it, most frequent first, then
    // by name.
    std::vector<std::pair<std::string, std::int64_t>> Fields() const;
    // "<n> documents of <source> carry fields that no column takes, not converted: a (n), ..."
    // with the `top` most frequent names; empty when there were none.
    std::string Report(const std::string& source, std::size_t top = 5) const;

  private:
    bool Taken(std::string_view name) const;
    void CountFlattened(IBSONDocument& document);

    std::vector<std::string> FNames;  // sorted
    bool FHideId;
    int FFlattenDepth;
    // The names of the document being counted, and those it carries that no column takes.
    std::vector<std::string> FSeen;
    std::vector<std::string> FCarried;
    // Per position in the last document: its key and whether a column takes it.
    std::vector<std::pair<std::string, bool>> FKeyAnswers;
    std::int64_t FDocuments = 0;
    std::unordered_map<std::string, std::int64_t> FCounts;
};

}  // namespace quarnel
