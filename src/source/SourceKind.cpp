/*
 * Converts source kinds to and from the texts "Table" and "Query"; parsing compares exactly, so
 * letter case and blanks matter.
 */
#include "source/SourceKind.h"

#include <stdexcept>

namespace quarnel {

std::string ToText(TSourceKind kind) {
    return kind == TSourceKind::Table ? "Table" : "Query";
}

TSourceKind SourceKindFromText(std::string_view text) {
    for (TSourceKind kind : {TSourceKind::Table, TSourceKind::Query})
        if (text == ToText(kind)) return kind;
    throw std::runtime_error("Unknown source kind: " + std::string(text));
}

}  // namespace quarnel
