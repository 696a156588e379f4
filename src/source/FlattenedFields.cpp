#include "source/FlattenedFields.h"

namespace quarnel {

bool IsIdKey(std::string_view key) {
    return key.size() == 3 && key[0] == '_' && (key[1] == 'i' || key[1] == 'I') &&
           (key[2] == 'd' || key[2] == 'D');
}

bool IsSplitDocument(const Variant& value, int level, int depth) {
    if (level > depth || !value.IsDocument() || !value.AsDocument()) return false;
    bool any = false;
    value.AsDocument()->ForEachElement([&any](std::string_view, const Variant&) { any = true; });
    return any;
}

const Variant* FindFlattenedField(IBSONDocument& document, std::string_view name, int depth,
                                  int level) {
    const Variant* found = nullptr;
    document.ForEachElement([&](std::string_view key, const Variant& value) {
        if (found != nullptr) return;
        if (name == key) {
            if (!IsSplitDocument(value, level + 1, depth)) found = &value;
            return;
        }
        if (name.size() > key.size() && name[key.size()] == '.' &&
            name.substr(0, key.size()) == key && IsSplitDocument(value, level + 1, depth))
            found = FindFlattenedField(*value.AsDocument(), name.substr(key.size() + 1), depth,
                                       level + 1);
    });
    return found;
}

}  // namespace quarnel
