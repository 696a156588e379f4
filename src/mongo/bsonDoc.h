#pragma once
// BSON documents: the in-memory document of key and variant-value pairs and its binary codec.
//
// A document keeps its elements in the order their keys were first stored (the encoding order)
// and a key index sorted by ordinal comparison for lookups. Every Load starts a new generation:
// elements not stored again become stale and read as absent, but keep their slot, so reloading
// one object for every row allocates nothing for keys already seen.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "mongo/Variant.h"

namespace quarnel {

// Errors of the BSON codec.
class EBSONException : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// An operation the codec refuses ("Not implemented", unsupported array shapes).
class EInvalidOperation : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Interface and class identifiers of the document.
inline constexpr std::string_view IID_IBSONDocument = "{42534F4E-0000-0001-C000-000000000001}";
inline constexpr std::string_view CLSID_BSONDocument = "{42534F4E-0000-0002-C000-000000000002}";

// Texts that carry BSON types without a variant kind of their own (UTF-8 of U+FFF1 ... U+FFF2).
inline constexpr std::string_view bsonRegExPrefix =
    "\xEF\xBF\xB1"
    "bsonRegEx"
    "\xEF\xBF\xB2";
inline constexpr std::string_view bsonJavaScriptCodePrefix =
    "\xEF\xBF\xB1"
    "bsonJavaScriptCode"
    "\xEF\xBF\xB2";

// A readable byte stream: the bytes and the current position inside them.
struct TReadStream {
    std::string_view data;
    std::size_t position = 0;
};

using TKeyValueList = std::vector<std::pair<std::string, Variant>>;

class IBSONDocument {
  public:
    virtual ~IBSONDocument() = default;

    // The value of the live element with that key; null when absent or stale.
    virtual Variant Get_Item(std::string_view key) = 0;
    // The live value without copying it; nullptr when absent or stale. Valid until the document
    // is next changed.
    virtual const Variant* Find(std::string_view key) = 0;
    // Find, trying first the element at `hint` (a position an earlier call gave, or -1), and
    // setting `hint` to where the key was found. Documents of one collection, decoded into one
    // reused document, keep their keys at the same positions.
    virtual const Variant* FindNear(std::string_view key, std::int32_t& hint) {
        (void)hint;
        return Find(key);
    }
    virtual void Set_Item(std::string_view key, const Variant& value) = 0;
    // One (key, value) pair per live element, in element order.
    virtual TKeyValueList ToVarArray() = 0;
    // Calls `visit` (key, value) for each live element in element order, without copying.
    // The document must not be changed during the walk.
    template <typename Visit>
    void ForEachElement(Visit&& visit);
    // Empties every value (embedded documents are cleared in place); keys and order stay.
    virtual void Clear() = 0;

    // Persistence.
    virtual std::string GetClassID() const { return std::string(CLSID_BSONDocument); }
    virtual bool IsDirty() const = 0;
    // Decodes one document at the stream's position and leaves the position just behind it.
    virtual void Load(TReadStream& stream) = 0;
    // Appends the encoded live elements to `out`.
    virtual void Save(std::string& out, bool clearDirty) = 0;
    // Always fails ("Not implemented").
    virtual std::uint64_t GetSizeMax();

    // Decodes a document starting at `offset`; returns the number of bytes it took.
    std::size_t LoadFrom(std::string_view data, std::size_t offset = 0);
    // Decodes a buffer that must hold exactly one document.
    void LoadWhole(std::string_view data);
    // The encoded document as a new byte string.
    std::string SaveToString(bool clearDirty = false);
};

class TBSONDocument final : public IBSONDocument {
  public:
    TBSONDocument() = default;
    TBSONDocument(const TBSONDocument&) = delete;
    TBSONDocument& operator=(const TBSONDocument&) = delete;

    Variant Get_Item(std::string_view key) override;
    const Variant* Find(std::string_view key) override;
    const Variant* FindNear(std::string_view key, std::int32_t& hint) override;
    void Set_Item(std::string_view key, const Variant& value) override;
    TKeyValueList ToVarArray() override;
    void Clear() override;
    bool IsDirty() const override { return dirty_; }
    void Load(TReadStream& stream) override;
    void Save(std::string& out, bool clearDirty) override;

    template <typename Visit>
    void ForEachLive(Visit&& visit) {
        for (const Element& e : elements_) {
            if (e.stamp == generation_) visit(std::string_view(e.key), e.value);
        }
    }

  private:
    struct Element {
        std::string key;
        Variant value;
        std::int32_t stamp = 0;
    };
    friend class BsonDecoder;

    bool Lookup(std::string_view key);
    // The element for the key, made when missing and stamped live; its value is left as it is.
    Variant& Slot(std::string_view key);
    void LoadAt(TReadStream& stream, int depth);
    void SaveAt(std::string& out, int depth);

    bool dirty_ = false;
    std::vector<Element> elements_;
    std::vector<std::int32_t> keyIndex_;
    std::int32_t generation_ = 0;
    // One-entry cache of the last lookup.
    std::int32_t cacheElement_ = -1;
    std::int32_t cacheInsertPos_ = 0;
    bool cacheFound_ = false;
};

template <typename Visit>
void IBSONDocument::ForEachElement(Visit&& visit) {
    if (auto* own = dynamic_cast<TBSONDocument*>(this)) {
        own->ForEachLive(visit);
        return;
    }
    for (const auto& [key, value] : ToVarArray()) visit(std::string_view(key), value);
}

// A new, empty document.
IBSONDocumentPtr NewDocument();
// A document from alternating keys and values; the text "[" as a value opens an embedded
// document under the preceding key and the text "]" in a key position closes it.
IBSONDocumentPtr BuildDocument(const std::vector<Variant>& items);
// The document a document-kind value refers to; EVariantTypeCastError for any other value.
IBSONDocumentPtr DocumentFromValue(const Variant& value);

// "ObjectID(\"...\")" with lowercase digits from 12 bytes.
std::string ObjectIdToText(const std::uint8_t* bytes);
// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" from 16 bytes in GUID memory layout (the first three
// groups little-endian), as the legacy UUID subtype 3 stores them.
std::string GuidToText(const std::uint8_t* bytes);
// The same text from 16 bytes in RFC 4122 order (the digits in byte order), as the standard UUID
// subtype 4 stores them; a text in GUID form is encoded back this way.
std::string UuidToText(const std::uint8_t* bytes);
// Whether a text has the 38-character GUID shape (braces and dashes in place).
bool IsGuidShape(std::string_view text);
// The 16 bytes of a text of GUID shape in digit order, as UuidToText wrote them; false when the
// text has another shape or a digit that is none.
bool GuidTextToBytes(std::string_view text, std::uint8_t* bytes);
// The pattern and options of a regular-expression text (bsonRegExPrefix, "/", pattern, "/",
// options; the first "/" may be missing). Options are letters, so the last "/" ends the pattern.
struct TRegexParts {
    std::string_view pattern;
    std::string_view options;
};
TRegexParts SplitRegexText(std::string_view text);
// Decimal128 value (16 bytes, little-endian) as its decimal string ("1.23E+3", "NaN", "-0").
std::string Decimal128ToText(const std::uint8_t* bytes);

// Deepest nesting of documents and arrays the codecs accept, so that hostile input cannot
// exhaust the stack.
inline constexpr int kMaxNestingDepth = 1000;

}  // namespace quarnel
