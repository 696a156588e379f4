/*
 * Converts field types to their spelled names and back through one constant table that pairs each
 * enumerator with its name. Both directions search the table linearly, so a new field type needs a
 * pair here to be named or parsed.
 */
#include "rows/FieldType.h"

#include <array>
#include <utility>

namespace quarnel {

namespace {

// Order does not matter to either lookup. The numeric gaps of the enumeration, such as 19 to 23,
// need no entries.
constexpr std::array<std::pair<TFieldType, std::string_view>, 27> kNames{{
    {TFieldType::ftUnknown, "ftUnknown"},     {TFieldType::ftString, "ftString"},
    {TFieldType::ftSmallint, "ftSmallint"},   {TFieldType::ftInteger, "ftInteger"},
    {TFieldType::ftWord, "ftWord"},           {TFieldType::ftBoolean, "ftBoolean"},
    {TFieldType::ftFloat, "ftFloat"},         {TFieldType::ftCurrency, "ftCurrency"},
    {TFieldType::ftBCD, "ftBCD"},             {TFieldType::ftDate, "ftDate"},
    {TFieldType::ftTime, "ftTime"},           {TFieldType::ftDateTime, "ftDateTime"},
    {TFieldType::ftBytes, "ftBytes"},         {TFieldType::ftVarBytes, "ftVarBytes"},
    {TFieldType::ftAutoInc, "ftAutoInc"},     {TFieldType::ftBlob, "ftBlob"},
    {TFieldType::ftMemo, "ftMemo"},           {TFieldType::ftGraphic, "ftGraphic"},
    {TFieldType::ftFmtMemo, "ftFmtMemo"},     {TFieldType::ftWideString, "ftWideString"},
    {TFieldType::ftLargeint, "ftLargeint"},   {TFieldType::ftOraBlob, "ftOraBlob"},
    {TFieldType::ftOraClob, "ftOraClob"},     {TFieldType::ftTimeStamp, "ftTimeStamp"},
    {TFieldType::ftWideMemo, "ftWideMemo"},   {TFieldType::ftShortint, "ftShortint"},
    {TFieldType::ftTimeStampOffset, "ftTimeStampOffset"},
}};

}  // namespace

std::string FieldTypeName(TFieldType type) {
    for (const auto& [t, name] : kNames)
        if (t == type) return std::string(name);
    // Reached for a number cast into TFieldType that has no pair, for example
    // static_cast<TFieldType>(19).
    return "ftUnknown";
}

TFieldType FieldTypeFromName(std::string_view name) {
    // The comparison is exact: "ftstring" finds nothing and yields ftUnknown, as does an empty
    // name.
    for (const auto& [t, n] : kNames)
        if (n == name) return t;
    return TFieldType::ftUnknown;
}

}  // namespace quarnel
