#include "source/FlattenedFields.h"

#include <algorithm>

namespace quarnel {

bool IsIdKey(std::string_view key) {
    return key.size() == 3 && key[0] == '_' && (key[1] == 'i' || key[1] == 'I') &&
           (key[2] == 'd' || key[2] == 'D');
}

std::string PathColumnName(std::string_view path) {
    std::string name(path);
    std::replace(name.begin(), name.end(), '.', '_');
    return name;
}

bool IsSplitDocument(const Variant& value, int level, int depth) {
    if (level > depth || !value.IsDocument() || !value.AsDocument()) return false;
    bool any = false;
    value.AsDocument()->ForEachElement([&any](std::string_view, const Variant&) { any = true; });
    return any;
}

const Variant* FindFlattenedField(IBSONDocument& document, std::string_view name, int depth,
                                  int level) {
    // The whole name as a key of this level first, then each shorter key before a "." that holds
    // a split document, longest first. This decides between two fields that give one name (the
    // key "a.b" and b inside a) by their keys alone: a reused document object keeps the order in
    // which keys first appeared, not each document's own.
    if (const Variant* value = document.Find(name))
        if (!IsSplitDocument(*value, level + 1, depth)) return value;
    for (std::size_t dot = name.rfind('.'); dot != std::string_view::npos;
         dot = dot == 0 ? std::string_view::npos : name.rfind('.', dot - 1)) {
        const Variant* value = document.Find(name.substr(0, dot));
        if (value == nullptr || !IsSplitDocument(*value, level + 1, depth)) continue;
        if (const Variant* found =
                FindFlattenedField(*value->AsDocument(), name.substr(dot + 1), depth, level + 1))
            return found;
    }
    return nullptr;
}

}  // namespace quarnel
