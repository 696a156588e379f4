// The BSON decoder fed raw bytes: a document either decodes or raises EBSONException (nothing
// else, no crash); what decodes encodes again to bytes that decode to the same encoding, and
// writes as Extended JSON that the JSON reader reads, the same for a fresh and a reused document.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzCheck.h"
#include "mongo/ExtendedJson.h"
#include "mongo/bsonDoc.h"
#include "mongo/bsonUtils.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quarnel;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    IBSONDocumentPtr doc = NewDocument();
    try {
        doc->LoadWhole(bytes);
    } catch (const EBSONException&) {
        return 0;
    }
    const std::string once = doc->SaveToString();
    IBSONDocumentPtr again = NewDocument();
    try {
        again->LoadWhole(once);
    } catch (const EBSONException& e) {
        fuzz::Fail("re-encoded document decodes", "no error", e.what());
    }
    fuzz::CheckEqual("encoding is stable", once, again->SaveToString());
    // A reused document (as the reader reuses one per row) decodes the same bytes alike.
    try {
        doc->LoadWhole(once);
    } catch (const EBSONException& e) {
        fuzz::Fail("reused document decodes", "no error", e.what());
    }
    fuzz::CheckEqual("reused document encodes alike", once, doc->SaveToString());
    const std::string typed = RelaxedExtendedJson(Variant(again));
    fuzz::CheckEqual("reused document writes the same Extended JSON", typed,
                     RelaxedExtendedJson(Variant(doc)));
    try {
        JsonToBson(typed);
    } catch (const std::exception& e) {
        fuzz::Fail("Extended JSON reads as JSON", typed, e.what());
    }
    return 0;
}
