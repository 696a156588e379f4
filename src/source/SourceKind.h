#pragma once
// What a MongoDB reader reads: a whole collection or a query text.
#include <string>
#include <string_view>

namespace quarnel {

enum class TSourceKind {
    Table,  // a whole collection: the query text is its name followed by ".find()"
    Query,  // a query text in shell form
};

// "Table" or "Query".
std::string ToText(TSourceKind kind);
// The kind of one of those texts; raises "Unknown source kind: " + text for any other.
TSourceKind SourceKindFromText(std::string_view text);

}  // namespace quarnel
