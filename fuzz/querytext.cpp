// Query-text splitting: a shell-like query text is split into collection, query and fields, or
// refused with its own error; a split never reads outside the text and its collection agrees
// with the collection helpers.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "FuzzCheck.h"
#include "source/MongoUtil.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quarnel;
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::size_t at = FindCallPosition(text);
    if (at != std::string::npos && at >= text.size())
        fuzz::Fail("find call inside the text", "< size", std::to_string(at));
    try {
        const TMongoQueryParts parts = SplitQueryText(text);
        if (at == std::string::npos) fuzz::Fail("split needs a find call", "error", "parts");
        fuzz::CheckEqual("collection of split and helper", parts.collection,
                         CollectionFromQueryText(text));
    } catch (const std::runtime_error&) {
    }
    try {
        LimitFromQueryText(text);
    } catch (const std::invalid_argument&) {
    }
    SourceCollectionName(TSourceKind::Table, text);
    SourceCollectionName(TSourceKind::Query, text);
    SourceHeadText(TSourceKind::Query, text);
    FormatJson(text);
    return 0;
}
