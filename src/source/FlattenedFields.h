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

// Calls visit(name, value) for each field of `document`, split to `depth`, in element order.
// `prefix` is the path of `document` itself ("" at the top) and `level` the keys in it.
template <typename Visit>
void ForEachFlattenedField(IBSONDocument& document, int depth, Visit&& visit,
                           const std::string& prefix = {}, int level = 0) {
    document.ForEachElement([&](std::string_view key, const Variant& value) {
        std::string name =
            prefix.empty() && level == 0 ? std::string(key) : prefix + "." + std::string(key);
        if (IsSplitDocument(value, level + 1, depth))
            ForEachFlattenedField(*value.AsDocument(), depth, visit, name, level + 1);
        else
            visit(name, value);
    });
}

// A top-level "_id" in any letter case.
bool IsIdKey(std::string_view key);

// ForEachFlattenedField over a document's own fields, without its top-level "_id" when `hideId`
// (that value is left out whole, split or not).
template <typename Visit>
void ForEachColumnField(IBSONDocument& document, int depth, bool hideId, Visit&& visit) {
    document.ForEachElement([&](std::string_view key, const Variant& value) {
        if (hideId && IsIdKey(key)) return;
        std::string name(key);
        if (IsSplitDocument(value, 1, depth))
            ForEachFlattenedField(*value.AsDocument(), depth, visit, name, 1);
        else
            visit(name, value);
    });
}

// The value of the field named `name` as ForEachFlattenedField names it (the first such field
// in element order), or null when the document has none. A split document is no value.
const Variant* FindFlattenedField(IBSONDocument& document, std::string_view name, int depth,
                                  int level = 0);

}  // namespace quarnel
