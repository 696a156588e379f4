#include "source/UnmappedFields.h"

#include <algorithm>

namespace quarnel {
namespace {

bool IsIdKey(std::string_view key) {
    return key.size() == 3 && key[0] == '_' && (key[1] == 'i' || key[1] == 'I') &&
           (key[2] == 'd' || key[2] == 'D');
}

}  // namespace

TUnmappedFieldCounter::TUnmappedFieldCounter(std::vector<std::string> columns, bool hideId)
    : FNames(std::move(columns)), FHideId(hideId) {
    std::sort(FNames.begin(), FNames.end());
}

void TUnmappedFieldCounter::Count(IBSONDocument& document) {
    bool carries = false;
    document.ForEachElement([this, &carries](std::string_view key, const Variant&) {
        if (FHideId && IsIdKey(key)) return;
        if (std::binary_search(FNames.begin(), FNames.end(), key, [](const auto& a, const auto& b) {
                return std::string_view(a) < std::string_view(b);
            }))
            return;
        carries = true;
        // A key appears once in a document, so each counts the documents that carry it.
        ++FCounts[std::string(key)];
    });
    if (carries) ++FDocuments;
}

std::vector<std::pair<std::string, std::int64_t>> TUnmappedFieldCounter::Fields() const {
    std::vector<std::pair<std::string, std::int64_t>> fields(FCounts.begin(), FCounts.end());
    std::sort(fields.begin(), fields.end(), [](const auto& a, const auto& b) {
        return a.second != b.second ? a.second > b.second : a.first < b.first;
    });
    return fields;
}

std::string TUnmappedFieldCounter::Report(const std::string& source, std::size_t top) const {
    if (FDocuments == 0) return {};
    const auto fields = Fields();
    std::string text = std::to_string(FDocuments) + (FDocuments == 1 ? " document" : " documents") +
                       " of " + source + (FDocuments == 1 ? " carries" : " carry") +
                       " fields that no column takes, not converted: ";
    for (std::size_t i = 0; i < fields.size() && i < top; ++i) {
        if (i > 0) text += ", ";
        text += fields[i].first + " (" + std::to_string(fields[i].second) + ")";
    }
    if (fields.size() > top) text += " and " + std::to_string(fields.size() - top) + " more";
    return text;
}

}  // namespace quarnel
