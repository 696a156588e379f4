#include "source/UnmappedFields.h"

#include <algorithm>

#include "source/FlattenedFields.h"

namespace quarnel {

TUnmappedFieldCounter::TUnmappedFieldCounter(std::vector<std::string> columns, bool hideId,
                                             int flattenDepth)
    : FNames(std::move(columns)), FHideId(hideId), FFlattenDepth(flattenDepth) {
    std::sort(FNames.begin(), FNames.end());
}

bool TUnmappedFieldCounter::Taken(std::string_view name) const {
    return std::binary_search(FNames.begin(), FNames.end(), name, [](const auto& a, const auto& b) {
        return std::string_view(a) < std::string_view(b);
    });
}

void TUnmappedFieldCounter::Count(IBSONDocument& document) {
    if (FFlattenDepth > 0) {
        CountFlattened(document);
        return;
    }
    bool carries = false;
    std::size_t position = 0;
    document.ForEachElement([this, &carries, &position](std::string_view key, const Variant&) {
        if (FHideId && IsIdKey(key)) return;
        // Documents of one collection mostly repeat their keys in one order: the answer for the
        // key at this position in the last document is checked first.
        const std::size_t at = position++;
        if (at == FKeyAnswers.size()) FKeyAnswers.emplace_back(std::string(key), Taken(key));
        auto& [known, taken] = FKeyAnswers[at];
        if (known != key) {
            known.assign(key);
            taken = Taken(key);
        }
        if (taken) return;
        carries = true;
        // A key appears once in a document, so each counts the documents that carry it.
        ++FCounts[std::string(key)];
    });
    if (carries) ++FDocuments;
}

void TUnmappedFieldCounter::CountLone(const std::string& name) {
    ++FCounts[name];
    ++FDocuments;
}

void TUnmappedFieldCounter::CountFlattened(IBSONDocument& document) {
    // Two fields may give one name ("a.b" the key, and "b" inside "a"): a column takes the
    // first, and the second is not converted.
    FSeen.clear();
    FCarried.clear();
    ForEachColumnField(
        document, FFlattenDepth, FHideId, [this](const std::string& name, const Variant&) {
            const bool repeated = std::find(FSeen.begin(), FSeen.end(), name) != FSeen.end();
            FSeen.push_back(name);
            if (Taken(name) && !repeated) return;
            // Each name counts the documents that carry it, once for a document.
            if (std::find(FCarried.begin(), FCarried.end(), name) == FCarried.end())
                FCarried.push_back(name);
        });
    for (const std::string& name : FCarried) ++FCounts[name];
    if (!FCarried.empty()) ++FDocuments;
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
