#pragma once
// The dynamic value held by BSON document elements: a kind tag plus a payload. Kind tags follow
// the OLE Automation VARTYPE numbering; an array adds varArray (0x2000) to its element kind.
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace quarnel {

class IBSONDocument;
using IBSONDocumentPtr = std::shared_ptr<IBSONDocument>;

using VarType = std::uint16_t;

inline constexpr VarType varEmpty = 0x0000;
inline constexpr VarType varNull = 0x0001;
inline constexpr VarType varSmallint = 0x0002;
inline constexpr VarType varInteger = 0x0003;
inline constexpr VarType varSingle = 0x0004;
inline constexpr VarType varDouble = 0x0005;
inline constexpr VarType varCurrency = 0x0006;
inline constexpr VarType varDate = 0x0007;
inline constexpr VarType varText = 0x0008;
inline constexpr VarType varDispatch = 0x0009;
inline constexpr VarType varError = 0x000A;
inline constexpr VarType varBoolean = 0x000B;
inline constexpr VarType varAny = 0x000C;  // element kind of arrays of mixed kinds
inline constexpr VarType varDocument = 0x000D;
inline constexpr VarType varShortInt = 0x0010;
inline constexpr VarType varByte = 0x0011;
inline constexpr VarType varWord = 0x0012;
inline constexpr VarType varLongWord = 0x0013;
inline constexpr VarType varInt64 = 0x0014;
inline constexpr VarType varUInt64 = 0x0015;
inline constexpr VarType varArray = 0x2000;
inline constexpr VarType varByRef = 0x4000;
inline constexpr VarType varTypeMask = 0x0FFF;

inline constexpr VarType varBytes = varArray | varByte;  // 0x2011

// Raised when a value is asked for as a kind it does not hold.
class EVariantTypeCastError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class Variant;

// Items of an array value. `dimensions` is 1 for every array the program makes; the encoders
// refuse anything else.
struct VariantArray {
    VarType elementKind = varAny;
    std::vector<Variant> items;
    int dimensions = 1;
};

class Variant {
  public:
    Variant() = default;  // empty
    Variant(bool value) : type_(varBoolean) { num_.b = value; }
    Variant(std::int32_t value) : type_(varInteger) { num_.i = value; }
    Variant(std::int64_t value) : type_(varInt64) { num_.i = value; }
    Variant(double value) : type_(varDouble) { num_.d = value; }
    Variant(std::string value) : type_(varText), text_(std::move(value)) {}
    Variant(std::string_view value) : type_(varText), text_(value) {}
    Variant(const char* value) : type_(varText), text_(value) {}
    Variant(IBSONDocumentPtr document);

    static Variant Null();
    static Variant DateTime(double days);
    static Variant Bytes(std::string_view bytes);
    static Variant Bytes(const std::vector<std::uint8_t>& bytes);
    static Variant Array(VarType elementKind, std::vector<Variant> items);
    // An array whose element kind is the common kind of the items, or varAny when they differ
    // (an empty array is varAny too); arrays as items make the kind varAny.
    static Variant ArrayOf(std::vector<Variant> items);
    // Integer and floating kinds other than the main ones (varSmallint, varByte, varSingle,
    // varCurrency, varUInt64 ...).
    static Variant IntegerOfKind(VarType kind, std::int64_t value);
    static Variant FloatOfKind(VarType kind, double value);
    // A value of any tag without payload; for kinds the program never makes by itself.
    static Variant OfKind(VarType kind);

    VarType Type() const { return type_; }
    bool IsEmpty() const { return type_ == varEmpty; }
    bool IsNull() const { return type_ == varNull; }
    bool IsArray() const { return (type_ & varArray) != 0; }
    bool IsBytes() const { return type_ == varBytes; }
    bool IsDocument() const { return type_ == varDocument; }
    bool IsText() const { return type_ == varText; }
    bool IsInteger() const;  // every integer kind
    bool IsFloat() const;    // double, single, currency (not date-time)

    bool AsBool() const;
    std::int64_t AsInt64() const;  // any integer kind, boolean as 0/1
    std::int32_t AsInt32() const;
    double AsDouble() const;  // integers, floats and date-time
    double AsDateTime() const;
    const std::string& AsText() const;
    const IBSONDocumentPtr& AsDocument() const;
    std::string_view AsBytes() const;
    std::vector<std::uint8_t> BytesVector() const;
    const VariantArray& AsArray() const;  // not for bytes

    // Number of items of an array or bytes value, and one item (a bytes item is a varByte).
    std::size_t ArrayLength() const;
    Variant ArrayItem(std::size_t index) const;

    // In-place setters: they keep the storage of the previous text or bytes, so that a value
    // overwritten row after row does not allocate once its buffer is large enough.
    void SetText(std::string_view text);
    void SetBytes(std::string_view bytes);
    void SetInt32(std::int32_t value) { Reset(varInteger).i = value; }
    void SetInt64(std::int64_t value) { Reset(varInt64).i = value; }
    void SetDouble(double value) { Reset(varDouble).d = value; }
    void SetDateTime(double value) { Reset(varDate).d = value; }
    void SetBool(bool value) { Reset(varBoolean).b = value; }
    void SetNull() { Reset(varNull); }
    void SetEmpty() { Reset(varEmpty); }
    void SetDocument(IBSONDocumentPtr document);
    void SetArray(std::shared_ptr<VariantArray> array);

    // Deep for arrays, by identity for documents.
    bool operator==(const Variant& other) const;

    // The BSON type byte of a decoded value whose kind alone does not tell it (an ObjectId or a
    // Decimal128 held as text, a timestamp held as an integer, binary data ...; 0 for the
    // others) and a binary value's subtype. Every setter clears them; comparisons ignore them.
    std::uint8_t SourceType() const { return sourceType_; }
    std::uint8_t SourceSubtype() const { return sourceSubtype_; }
    void SetSourceType(std::uint8_t type, std::uint8_t subtype = 0) {
        sourceType_ = type;
        sourceSubtype_ = subtype;
    }

  private:
    union Number {
        bool b;
        std::int64_t i;
        double d;
    };
    Number& Reset(VarType type) {
        type_ = type;
        sourceType_ = 0;
        sourceSubtype_ = 0;
        document_.reset();
        array_.reset();
        return num_;
    }
    [[noreturn]] void CastError(VarType wanted) const;

    VarType type_ = varEmpty;
    std::uint8_t sourceType_ = 0;
    std::uint8_t sourceSubtype_ = 0;
    Number num_{.i = 0};
    std::string text_;  // text or bytes
    IBSONDocumentPtr document_;
    std::shared_ptr<VariantArray> array_;
};

// Four uppercase hexadecimal digits of a kind tag, as messages show it ("200C").
std::string VarTypeHex(VarType type);

}  // namespace quarnel
