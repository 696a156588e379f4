// JSON text to BSON and back: a text either reads or raises EJsonDecodeException; what reads
// writes JSON that reads again, and writing that gives the same text (a fixed point); its
// binary form survives a decode.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "FuzzCheck.h"
#include "mongo/bsonDoc.h"
#include "mongo/bsonUtils.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quarnel;
    const std::string text(reinterpret_cast<const char*>(data), size);
    IBSONDocumentPtr doc;
    try {
        doc = JsonToBson(text);
    } catch (const EJsonDecodeException&) {
        return 0;
    } catch (const EBSONException&) {
        return 0;
    } catch (const std::invalid_argument&) {
        // The runtime's conversion errors of new Date(...) and ISODate(...) pass through.
        return 0;
    }
    std::string json;
    try {
        json = BsonToJson(doc);
    } catch (const EJsonEncodeException&) {
        return 0;
    }
    IBSONDocumentPtr back;
    try {
        back = JsonToBson(json);
    } catch (const std::exception& e) {
        fuzz::Fail("written JSON reads again", json, e.what());
    }
    fuzz::CheckEqual("JSON is a fixed point", json, BsonToJson(back));
    // Its binary form decodes to a document that encodes to the same bytes (a null member is
    // not written at document level, so the JSON of the two may differ there).
    std::string binary;
    try {
        binary = back->SaveToString();
    } catch (const EBSONException&) {
        // A key holding a NUL character has no BSON form: the encoder refuses it.
        return 0;
    }
    IBSONDocumentPtr decoded = NewDocument();
    try {
        decoded->LoadWhole(binary);
    } catch (const EBSONException& e) {
        fuzz::Fail("encoded document decodes", json, e.what());
    }
    fuzz::CheckEqual("binary round trip", binary, decoded->SaveToString());
    return 0;
}
