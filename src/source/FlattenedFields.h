#pragma once
// Embedded documents split into columns. With a depth D above 0, a non-empty embedded document
// whose path has at most D keys gives its fields in its place, each named by its path with "."
// between the keys ("address.street"); deeper documents, empty ones and arrays stay values.
// Depth 0 splits nothing: the fields are the top-level ones.
#include <string>
#include <string_view>

#include "mongo/bsonDoc.h"

namespace quarnel {

// The most levels a session or the command line may ask to split.
inline constexpr int kMaxFlattenDepth = 16;

// True when `value`, found at a path of `level` keys, is split into its fields.
bool IsSplitDocument(const Variant& value, int level, int depth);

// A top-level "_id" in any letter case.
bool IsIdKey(std::string_view key);
// The name a new table proposes for the column of a path: "_" for each "." ("address_street").
std::string PathColumnName(std::string_view path);

namespace flattening {
// The fields of `document`, whose path is `prefix` of `level` keys ("" and 0 at the top).
template <typename Visit>
void Walk(IBSONDocument& document, int depth, bool hideId, const std::string& prefix, int level,
          Visit& visit) {
    document.ForEachElement([&](std::string_view key, const Variant& value) {
        if (level == 0 && hideId && IsIdKey(key)) return;
        std::string name = level == 0 ? std::string(key) : prefix + "." + std::string(key);
        if (IsSplitDocument(value, level + 1, depth))
            Walk(*value.AsDocument(), depth, false, name, level + 1, visit);
        else
            visit(name, value);
    });
}
}  // namespace flattening

// Calls visit(name, value) for each field of `document`, split to `depth`, in element order;
// without its top-level "_id" when `hideId` (that value is left out whole, split or not).
template <typename Visit>
void ForEachColumnField(IBSONDocument& document, int depth, bool hideId, Visit&& visit) {
    flattening::Walk(document, depth, hideId, std::string(), 0, visit);
}

// The value of the field named `name` as ForEachColumnField names it, or null when the
// document has none. A split document is no value. Of fields that give one name, the one whose
// key at the highest level is the longest: the key "a.b" before b inside a; "a.b" holding c
// before a holding "b.c".
const Variant* FindFlattenedField(IBSONDocument& document, std::string_view name, int depth,
                                  int level = 0);

}  // namespace quarnel
