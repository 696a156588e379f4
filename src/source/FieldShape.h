#pragma once
// The shape of a set of documents: every field path, how often it occurs, the BSON types it
// holds and a sample value. Documents are walked in their encoded form, without decoding them.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "mongo/bsonTypes.h"

namespace quarnel {

// How often one BSON type occurred at a path.
struct TKindCount {
    BsonType Type{};
    std::int64_t Count = 0;
};

// One field of the documents (or the documents themselves, at the root).
struct TFieldShape {
    std::string Key;
    // Occurrences: of the key in its parent's documents; at the root, documents read; for the
    // elements of an array, elements.
    std::int64_t Count = 0;
    // The types found, in the order they were first seen.
    std::vector<TKindCount> Kinds;
    // The first value that is not null, as a short text.
    std::string Sample;
    // The fields of its embedded documents (the top-level fields at the root), in the order
    // they were first seen.
    std::vector<TFieldShape> Fields;
    // The elements of its arrays; null when it never held a non-empty array.
    std::unique_ptr<TFieldShape> Elements;

    TFieldShape() = default;
    explicit TFieldShape(std::string key) : Key(std::move(key)) {}
    TFieldShape(TFieldShape&&) = default;
    TFieldShape& operator=(TFieldShape&&) = default;

    bool Has(BsonType type) const { return CountOf(type) > 0; }
    std::int64_t CountOf(BsonType type) const;
    // Has a type other than `a` and `b` (and null, undefined).
    bool HasOtherThan(BsonType a, BsonType b = BsonType::Null) const;
    const TFieldShape* Field(std::string_view key) const;
    // "string 90%, null 10%": the types with their share of the occurrences.
    std::string KindsText() const;
};

// The columns of a shape with embedded documents split to `depth` (see FlattenedFields.h): each
// field as visit(name, shape), its own fields after it. A field that held embedded documents
// with fields, at a level that is split, is a column itself only when it also held values of
// another kind; its fields are columns then. Depth 0 gives the top-level fields.
void ForEachFlattenedShape(
    const TFieldShape& root, int depth,
    const std::function<void(const std::string&, const TFieldShape&)>& visit);
// The field named `name` by ForEachFlattenedShape, or null.
const TFieldShape* FindFlattenedShape(const TFieldShape& root, const std::string& name, int depth);

// Deepest level of embedded documents and arrays that is walked; deeper values count only as
// the document or array they are at this level.
inline constexpr int kMaxShapeDepth = 32;

class TShapeCollector {
  public:
    // Adds one encoded document. False, with nothing added, when the bytes are no well-formed
    // document (it counts as unreadable).
    bool AddDocument(std::string_view bson);

    const TFieldShape& Root() const { return FRoot; }
    TFieldShape TakeRoot() { return std::move(FRoot); }
    std::int64_t Documents() const { return FRoot.Count; }
    std::int64_t Unreadable() const { return FUnreadable; }

  private:
    TFieldShape FRoot;
    std::int64_t FUnreadable = 0;
};

// Checks that `bson` holds one well-formed document: lengths, element types, terminators and
// nesting (the text contents are not checked).
bool IsWellFormedBson(std::string_view bson);

}  // namespace quarnel
