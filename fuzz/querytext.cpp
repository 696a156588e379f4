// Query-text splitting: a shell-like query text is split into collection, query and fields, or
// refused with its own error; a split never reads outside the text and its collection agrees
// with the collection helpers. Short texts also check the find call against a plain scan.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "FuzzCheck.h"
#include "source/MongoUtil.h"

namespace {

// The find call by its plain definition: each ".find(" tested by a scan to its closing
// parenthesis (quadratic, so only for short texts).
std::size_t FindCallByScanning(std::string_view text) {
    auto closes = [&](std::size_t open) {
        int depth = 0;
        char quote = 0;
        for (std::size_t i = open; i < text.size(); ++i) {
            const char c = text[i];
            if (quote) {
                if (c == '\\')
                    ++i;
                else if (c == quote)
                    quote = 0;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '(') {
                ++depth;
            } else if (c == ')' && --depth == 0) {
                return true;
            }
        }
        return false;
    };
    std::size_t first = std::string_view::npos;
    for (std::size_t at = text.find(".find"); at != std::string_view::npos;
         at = text.find(".find", at + 1)) {
        std::size_t i = at + 5;
        while (i < text.size() && static_cast<unsigned char>(text[i]) <= ' ') ++i;
        if (i >= text.size() || text[i] != '(') continue;
        if (closes(i)) return at;
        if (first == std::string_view::npos) first = at;
    }
    return first != std::string_view::npos ? first : text.find(".find");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quarnel;
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::size_t at = FindCallPosition(text);
    if (at != std::string::npos && at >= text.size())
        fuzz::Fail("find call inside the text", "< size", std::to_string(at));
    if (size <= 2048)
        fuzz::CheckEqual("find call as by scanning", std::to_string(FindCallByScanning(text)),
                         std::to_string(at));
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
