/*
 * Backs the field lists and the table structure, and decides from sample rows whether a column
 * holds integers or floats. The two list types keep a vector for order and a hash map from name to
 * position, and the map must be rebuilt whenever positions shift. TTableStruct owns one date
 * parser, chosen by SetDBType. ReadSourceSample and ReadSourceSampleForFieldTypes index sample
 * columns by a field's position in FieldNames and raise when that position lies past the first
 * sample row's width.
 */
#include "rows/TableStruct.h"

#include <charconv>
#include <climits>
#include <stdexcept>

#include "util/RegionalSettings.h"
#include "util/TextUtil.h"
#include "util/Utf16.h"

namespace quarnel {

namespace {

bool IsIgnoredCell(const std::string& cell) {
    // Empty cells and cells that read "n/a" after Lower are skipped by the column tests, neither
    // proving nor disproving a type.
    return cell.empty() || Lower(cell) == "n/a";
}

// Leading blanks are skipped like the runtime's integer conversion; nothing may follow.
template <class Int>
bool TryInteger(std::string_view text, Int& out) {
    while (!text.empty() && IsControlOrBlank(text.front())) text.remove_prefix(1);
    // std::from_chars rejects a leading '+', so it is removed here. Trailing text such as "42 ",
    // or an out-of-range value, makes the test fail.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return false;
    auto res = std::from_chars(text.data(), text.data() + text.size(), out);
    return res.ec == std::errc() && res.ptr == text.data() + text.size();
}

// Digits after a leading zero ("04217", "-007"): a code, not a number, whose zeros a numeric
// column would drop.
bool HasLeadingZero(std::string_view text) {
    while (!text.empty() && IsControlOrBlank(text.front())) text.remove_prefix(1);
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) text.remove_prefix(1);
    // "007" and "-04217" count, but "0", "0.5" and "-0" do not, because the second character must
    // be a digit.
    return text.size() > 1 && text[0] == '0' && text[1] >= '0' && text[1] <= '9';
}

bool TryFloat(std::string_view text, char decimalSeparator) {
    std::string t(TrimControlView(text));
    if (t.empty()) return false;
    for (char& c : t) {
        // With ',' as separator, "3,5" is accepted as 3.5 while "3.5" is rejected. With '.' as
        // separator, any ',' fails the character test.
        if (c == decimalSeparator)
            c = '.';
        else if (c == '.' && decimalSeparator != '.')
            return false;
        else if (!((c >= '0' && c <= '9') || c == '-' || c == '+' || c == 'e' || c == 'E'))
            return false;
    }
    std::string_view v = t;
    if (v.front() == '+') v.remove_prefix(1);
    double d = 0;
    auto res = std::from_chars(v.data(), v.data() + v.size(), d);
    return res.ec == std::errc() && res.ptr == v.data() + v.size();
}

template <class Test>
bool AllConvertibleColumn(const TSamples& samples, int column, Test test) {
    bool any = false;
    for (const auto& row : samples) {
        // Rows shorter than the column are passed over, so ragged samples do not fail the test.
        if (column < 0 || static_cast<std::size_t>(column) >= row.size()) continue;
        const std::string& cell = row[column];
        if (IsIgnoredCell(cell)) continue;
        if (!test(cell)) return false;
        any = true;
    }
    // Returns false when every cell was skipped, so an all-empty column is neither integer nor
    // float.
    return any;
}

std::string IndexMessage(const char* operation, const std::string& name, int index, int count) {
    return std::string("TTableStruct.") + operation + ", FieldName: " + name +
           " FieldIndex: " + std::to_string(index) + " > " +
           " Source Column Count: " + std::to_string(count) + " - 1";
}

}  // namespace

// ---- lists --------------------------------------------------------------------------------

std::size_t TNameNoCaseHash::operator()(std::string_view name) const {
    // Lower-cases A–Z before hashing, so names that differ only in ASCII case share a hash, as the
    // case-insensitive map requires.
    std::size_t h = 14695981039346656037ull;  // FNV-1a over the lower-cased bytes
    for (char c : name) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    }
    return h;
}

bool TNameNoCaseEqual::operator()(std::string_view a, std::string_view b) const {
    return SameText(a, b);
}

int TNameList::IndexOf(std::string_view name) const {
    auto it = FIndex.find(name);
    return it == FIndex.end() ? -1 : it->second;
}

void TNameList::Add(std::string name) {
    // emplace does not overwrite, so IndexOf on a duplicate name returns its first position while
    // the list still holds both copies.
    FIndex.emplace(name, static_cast<int>(FItems.size()));  // keeps the first occurrence
    FItems.push_back(std::move(name));
}

void TNameList::Clear() {
    FItems.clear();
    FIndex.clear();
}

void TNameList::Assign(const std::vector<std::string>& names) {
    Clear();
    for (const auto& n : names) Add(n);
}

int TNameValueList::IndexOfName(std::string_view name) const {
    auto it = FIndex.find(name);
    return it == FIndex.end() ? -1 : it->second;
}

std::string TNameValueList::Values(std::string_view name) const {
    int i = IndexOfName(name);
    return i < 0 ? std::string() : FItems[i].second;
}

void TNameValueList::SetValue(std::string_view name, std::string value) {
    int i = IndexOfName(name);
    if (i >= 0) {
        // An existing entry keeps its first spelling: setting "NAME" updates the value stored
        // under "Name".
        FItems[i].second = std::move(value);
        return;
    }
    FIndex.emplace(std::string(name), static_cast<int>(FItems.size()));
    FItems.emplace_back(std::string(name), std::move(value));
}

void TNameValueList::Remove(std::string_view name) {
    int i = IndexOfName(name);
    if (i < 0) return;
    FItems.erase(FItems.begin() + i);
    // Erasing shifts every later position down by one, so the whole map is rebuilt.
    Reindex();
}

void TNameValueList::Clear() {
    FItems.clear();
    FIndex.clear();
}

std::vector<std::string> TNameValueList::Lines() const {
    std::vector<std::string> lines;
    lines.reserve(FItems.size());
    for (const auto& [n, v] : FItems) lines.push_back(n + "=" + v);
    return lines;
}

void TNameValueList::Reindex() {
    FIndex.clear();
    for (std::size_t i = 0; i < FItems.size(); ++i)
        FIndex.emplace(FItems[i].first, static_cast<int>(i));
}

// ---- table structure ----------------------------------------------------------------------

TTableStruct::TTableStruct() : FDateParser(std::make_unique<TDateFormatParser>()) {}

TTableStruct::~TTableStruct() = default;

void TTableStruct::SetDBType(const std::string& kind) {
    // An unchanged kind returns before any parser is made, keeping the current parser.
    if (kind == FDBType) return;
    // Make the new parser first so that a failed lookup leaves the structure as it was.
    auto parser = CreateDateFormatParser(DateFormatParserClassName(kind));
    FDBType = kind;
    FDateParser = std::move(parser);
}

void TTableStruct::Clear() {
    // FDBType and the date parser are left as they are.
    Schema.clear();
    Table.clear();
    UpdateKey.clear();
    LoadType = TLoadType::Replace;
    AllFieldNames.Clear();
    FieldDBTypes.Clear();
    FieldTypes.clear();
    DateFormats.Clear();
    NullValues.Clear();
    NumericFields.Clear();
    FieldNames.Clear();
}

TFieldType TTableStruct::FieldType(const std::string& name) const {
    auto it = FieldTypes.find(name);
    return it == FieldTypes.end() ? TFieldType::ftUnknown : it->second;
}

std::vector<std::string> TTableStruct::FieldTypeNames() const {
    std::vector<std::string> lines;
    lines.reserve(FieldNames.Count());
    for (const auto& name : FieldNames)
        lines.push_back(name + "=" + FieldTypeName(FieldType(name)));
    return lines;
}

bool TTableStruct::IsDateTimeField(const std::string& name) const {
    return IsDateTimeFieldType(FieldType(name));
}

bool TTableStruct::NeedReadSourceSample() const {
    for (std::size_t i = 0; i < DateFormats.Count(); ++i)
        if (Lower(DateFormats.Value(i)) == kAutoDetectFormat) return true;
    return false;
}

void TTableStruct::ReadSourceSample(const TSamples& samples) {
    if (DateFormats.Empty() || samples.empty()) return;
    // Only the first row's width bounds the column index; later rows may be shorter.
    const int k = static_cast<int>(samples.front().size());
    for (std::size_t e = 0; e < DateFormats.Count(); ++e) {
        if (Lower(DateFormats.Value(e)) != kAutoDetectFormat) continue;
        const std::string name = DateFormats.Name(e);
        const int i = FieldNames.IndexOf(name);
        // With three sample columns, a field at position 3 raises with a message that reads
        // "FieldIndex: 3 >  Source Column Count: 3 - 1".
        if (i > k - 1) throw std::runtime_error(IndexMessage("ReadSourceSample", name, i, k));
        DateFormats.SetValueAt(e, FDateParser->DetectForDestination(samples, i));
    }
}

void TTableStruct::ReadSourceSampleForFieldTypes(const TSamples& samples) {
    // Every field starts as ftString, so an empty sample, or a column no test claims, stays text.
    for (const auto& name : FieldNames) FieldTypes[name] = TFieldType::ftString;
    if (samples.empty()) return;
    const int k = static_cast<int>(samples.front().size());
    for (std::size_t idx = 0; idx < FieldNames.Count(); ++idx) {
        const int i = static_cast<int>(idx);
        const std::string& name = FieldNames[idx];
        if (i > k - 1)
            throw std::runtime_error(IndexMessage("ReadSourceSampleForFieldTypes", name, i, k));
        bool memo = false;
        for (const auto& row : samples)
            if (static_cast<std::size_t>(i) < row.size() && Utf16Length(row[i]) >= 256) {
                memo = true;
                break;
            }
        if (memo) {
            FieldTypes[name] = TFieldType::ftMemo;
            continue;
        }
        const std::string format = FDateParser->DetectForSource(samples, i);
        std::string upper = format;
        for (char& c : upper)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        // A result of "cannot detect" in any case, one that mentions Excel, or the formats yyyymm
        // and yymmdd do not make a date column. Such columns go on to the number tests.
        if (upper != "CANNOT DETECT" && upper.find("EXCEL") == std::string::npos &&
            format != "yyyymm" && format != "yymmdd") {
            const std::string normalised = FDateParser->NormaliseFormat(format);
            // A normalised format containing "ff" gives ftTimeStamp; any other detected format
            // gives ftDateTime.
            FieldTypes[name] = normalised.find("ff") != std::string::npos ? TFieldType::ftTimeStamp
                                                                          : TFieldType::ftDateTime;
            continue;
        }
        // The integer test runs first, because an integer column would also pass the float test.
        if (IsIntegerColumn(samples, i))
            FieldTypes[name] = TFieldType::ftInteger;
        else if (IsFloatColumn(samples, i))
            FieldTypes[name] = TFieldType::ftFloat;
    }
}

bool IsIntegerColumn(const TSamples& samples, int column) {
    // 64-bit: the integer columns made for such a column keep every digit of these values.
    return AllConvertibleColumn(samples, column, [](const std::string& cell) {
        long long v = 0;
        return !HasLeadingZero(cell) && TryInteger(cell, v);
    });
}

bool IsFloatColumn(const TSamples& samples, int column) {
    // The separator is read from the regional settings on each call, not taken from the
    // structure's parser.
    const char sep = GetRegionalSettings().decimalSeparator;
    return AllConvertibleColumn(samples, column, [sep](const std::string& cell) {
        long long v = 0;
        if (HasLeadingZero(cell)) return false;
        // Either test is enough, so a column mixing "12" and "3,5" under a ',' separator is a
        // float column.
        return TryFloat(cell, sep) || TryInteger(cell, v);
    });
}

}  // namespace quarnel
