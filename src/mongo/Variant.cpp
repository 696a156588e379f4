/*
 * Implements Variant: factories that build a value of one kind, accessors that return the payload
 * or raise EVariantTypeCastError naming both kind tags in hex, in-place setters, and equality.
 * Every setter and factory goes through Reset, which sets the tag and clears the source type,
 * document and array pointers. Only the text buffer is kept from the previous payload, which lets
 * setters reuse it. Bytes values carry the varArray bit but keep their payload in the text
 * storage, not in a VariantArray, so the array accessors treat them separately.
 */
#include "mongo/Variant.h"

#include <cstdio>

namespace quarnel {

Variant::Variant(IBSONDocumentPtr document) : type_(varDocument), document_(std::move(document)) {}

Variant Variant::Null() {
    Variant v;
    v.type_ = varNull;
    return v;
}

Variant Variant::DateTime(double days) {
    Variant v;
    v.SetDateTime(days);
    return v;
}

Variant Variant::Bytes(std::string_view bytes) {
    Variant v;
    v.SetBytes(bytes);
    return v;
}

Variant Variant::Bytes(const std::vector<std::uint8_t>& bytes) {
    return Bytes(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

Variant Variant::Array(VarType elementKind, std::vector<Variant> items) {
    auto array = std::make_shared<VariantArray>();
    array->elementKind = elementKind;
    array->items = std::move(items);
    Variant v;
    v.SetArray(std::move(array));
    return v;
}

Variant Variant::ArrayOf(std::vector<Variant> items) {
    VarType kind = varAny;
    // The kind comes from the first item and survives only while each later item has exactly that
    // tag. Any array item, bytes included since varBytes carries varArray, stops the scan with
    // varAny. Example: {Int32 1, Int32 2} gives varInteger; {Int32 1, Int64 2} gives varAny
    // because the tags differ even though both are integers.
    for (std::size_t i = 0; i < items.size(); ++i) {
        VarType t = items[i].Type();
        if (t & varArray) {
            kind = varAny;
            break;
        }
        if (i == 0) {
            kind = t;
        } else if (t != kind) {
            kind = varAny;
            break;
        }
    }
    return Array(kind, std::move(items));
}

Variant Variant::IntegerOfKind(VarType kind, std::int64_t value) {
    Variant v;
    // Reset returns the number union, so tag and payload are set in one expression; the kind is
    // not checked to be an integer kind.
    v.Reset(kind).i = value;
    return v;
}

Variant Variant::FloatOfKind(VarType kind, double value) {
    Variant v;
    v.Reset(kind).d = value;
    return v;
}

Variant Variant::OfKind(VarType kind) {
    Variant v;
    v.Reset(kind);
    return v;
}

bool Variant::IsInteger() const {
    switch (type_) {
        case varSmallint:
        case varInteger:
        case varShortInt:
        case varByte:
        case varWord:
        case varLongWord:
        case varInt64:
        case varUInt64:
            return true;
        default:
            return false;
    }
}

bool Variant::IsFloat() const {
    return type_ == varDouble || type_ == varSingle || type_ == varCurrency;
}

void Variant::CastError(VarType wanted) const {
    throw EVariantTypeCastError("Could not convert variant of type (" + VarTypeHex(type_) +
                                ") into type (" + VarTypeHex(wanted) + ")");
}

bool Variant::AsBool() const {
    if (type_ == varBoolean) return num_.b;
    // Every integer kind is accepted here, with any nonzero value reading as true; floats and text
    // raise.
    if (IsInteger()) return num_.i != 0;
    CastError(varBoolean);
}

std::int64_t Variant::AsInt64() const {
    if (IsInteger()) return num_.i;
    if (type_ == varBoolean) return num_.b ? 1 : 0;
    CastError(varInt64);
}

std::int32_t Variant::AsInt32() const {
    std::int64_t v = AsInt64();
    // The value is widened first and then range-checked: a varInt64 of 3000000000 exceeds
    // INT32_MAX and raises with varInteger as the wanted kind.
    if (v < INT32_MIN || v > INT32_MAX) CastError(varInteger);
    return static_cast<std::int32_t>(v);
}

double Variant::AsDouble() const {
    // Date-time values share the double payload, so they read as their day count.
    if (IsFloat() || type_ == varDate) return num_.d;
    if (IsInteger()) return static_cast<double>(num_.i);
    CastError(varDouble);
}

double Variant::AsDateTime() const {
    // Any float kind reads as a day count, but integers are refused.
    if (type_ == varDate || IsFloat()) return num_.d;
    CastError(varDate);
}

const std::string& Variant::AsText() const {
    if (type_ != varText) CastError(varText);
    return text_;
}

const IBSONDocumentPtr& Variant::AsDocument() const {
    if (type_ != varDocument) CastError(varDocument);
    return document_;
}

std::string_view Variant::AsBytes() const {
    if (type_ != varBytes) CastError(varBytes);
    // The view points into text_ and stays valid only until this value is set again or destroyed.
    return text_;
}

std::vector<std::uint8_t> Variant::BytesVector() const {
    std::string_view b = AsBytes();
    return std::vector<std::uint8_t>(b.begin(), b.end());
}

const VariantArray& Variant::AsArray() const {
    // Bytes values are refused because their items live in text_; the wanted kind shows as "200C"
    // in the message.
    if (!IsArray() || type_ == varBytes || !array_) CastError(varArray | varAny);
    return *array_;
}

std::size_t Variant::ArrayLength() const {
    if (type_ == varBytes) return text_.size();
    return AsArray().items.size();
}

Variant Variant::ArrayItem(std::size_t index) const {
    if (type_ == varBytes) {
        // at() raises std::out_of_range past the end; the cast to uint8_t before widening keeps
        // every item in 0..255.
        return IntegerOfKind(varByte, static_cast<std::uint8_t>(text_.at(index)));
    }
    return AsArray().items.at(index);
}

void Variant::SetText(std::string_view text) {
    Reset(varText);
    text_.assign(text);
}

void Variant::SetBytes(std::string_view bytes) {
    Reset(varBytes);
    text_.assign(bytes);
}

void Variant::SetDocument(IBSONDocumentPtr document) {
    Reset(varDocument);
    document_ = std::move(document);
}

void Variant::SetArray(std::shared_ptr<VariantArray> array) {
    VarType kind = array ? array->elementKind : varAny;
    // The tag is varArray plus the element kind's low 12 bits; a null array pointer gives varArray
    // | varAny (0x200C).
    Reset(static_cast<VarType>(varArray | (kind & varTypeMask)));
    array_ = std::move(array);
}

bool Variant::operator==(const Variant& other) const {
    // Tags must match exactly, so an Int32 5 and an Int64 5 are unequal.
    if (type_ != other.type_) return false;
    switch (type_) {
        case varEmpty:
        case varNull:
            return true;
        case varBoolean:
            return num_.b == other.num_.b;
        case varText:
        case varBytes:
            return text_ == other.text_;
        case varDocument:
            return document_ == other.document_;
        case varDouble:
        case varSingle:
        case varCurrency:
        case varDate:
            return num_.d == other.num_.d;
        default:
            break;
    }
    if (IsArray()) {
        // Arrays without a payload are equal only when both pointers are null.
        if (!array_ || !other.array_) return array_ == other.array_;
        return array_->items == other.array_->items &&
               array_->dimensions == other.array_->dimensions;
    }
    // Every integer kind, and any other tag not handled above, compares the int64 payload.
    return num_.i == other.num_.i;
}

std::string VarTypeHex(VarType type) {
    char buf[8];
    // %04X zero-pads to four uppercase digits: 0x000C gives "000C", 0x2011 gives "2011".
    std::snprintf(buf, sizeof buf, "%04X", static_cast<unsigned>(type));
    return buf;
}

}  // namespace quarnel
