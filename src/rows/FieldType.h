#pragma once
// Field kinds of the data-access layer. The numbers are fixed: they are compared and stored as
// numbers, and their names (lower-cased without "ft") index the column type map.
#include <string>
#include <string_view>

namespace quarnel {

enum class TFieldType : int {
    ftUnknown = 0,
    ftString = 1,
    ftSmallint = 2,
    ftInteger = 3,
    ftWord = 4,
    ftBoolean = 5,
    ftFloat = 6,
    ftCurrency = 7,
    ftBCD = 8,
    ftDate = 9,
    ftTime = 10,
    ftDateTime = 11,
    ftBytes = 12,
    ftVarBytes = 13,
    ftAutoInc = 14,
    ftBlob = 15,
    ftMemo = 16,
    ftGraphic = 17,
    ftFmtMemo = 18,
    ftWideString = 24,
    ftLargeint = 25,
    ftOraBlob = 30,
    ftOraClob = 31,
    ftTimeStamp = 36,
    ftWideMemo = 39,
    ftShortint = 43,
    ftTimeStampOffset = 49,
};

// "ftString", "ftMemo", ...; "ftUnknown" for a value outside the enumeration.
std::string FieldTypeName(TFieldType type);
// The inverse of FieldTypeName (exact spelling); ftUnknown when the name is not known.
TFieldType FieldTypeFromName(std::string_view name);

}  // namespace quarnel

namespace quarnel {

// ftDate, ftTime, ftDateTime, ftTimeStamp or ftTimeStampOffset.
constexpr bool IsDateTimeFieldType(TFieldType type) {
    return type == TFieldType::ftDate || type == TFieldType::ftTime ||
           type == TFieldType::ftDateTime || type == TFieldType::ftTimeStamp ||
           type == TFieldType::ftTimeStampOffset;
}

}  // namespace quarnel
