/*
 * Implements the row cursor's default behaviour, a pass-through filter with column and row
 * variants, the rules that pick a source's reader for one item, an integer parser, sampling, and
 * an in-memory reader. A TFilterDataReader forwards each call to the reader it wraps.
 * TPartColumnDataReader maps each of its positions through a list of position texts parsed by
 * StrToInt, and TPartRowDataReader shifts indexes by its start row. AssembleColumnReader either
 * hands back the raw reader or has the adapter build one column filter that reads the caller's
 * readerPositions by reference. ReadReaderSample opens the reader, reads the names and up to
 * maxRows rows, and closes it on every path.
 */
#include "rows/DataReader.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <stdexcept>

namespace quarnel {

// The base cursor keeps its index in FCurrentIndex, which derived readers set on Open, Next and
// Close; filters override this to report another reader's index.
int TDataReader::CurrentIndex() {
    return FCurrentIndex;
}

std::string TDataReader::PositionInfo() {
    return " Row " + std::to_string(CurrentIndex());
}

bool TDataReader::HasHeaderRow() {
    return FHeader;
}

std::string TDataReader::Description() {
    return "DataReader class " + ClassName() + "\r\n Desc: " + SourceInfo();
}

void TDataReader::OpenAll() {
    Open();
}

// The count is ignored here, so a reader that does not override this opens fully;
// TMemoryDataReader records the count after calling Open.
void TDataReader::OpenFirst(int /*count*/) {
    Open();
}

void TDataReader::ColumnValueTo(int column, std::string& out) {
    out = ColumnValue(column);
}

// Goes through the virtual FilteredValueTo, so a filter's override decides the text even when this
// is called through the base type.
std::string TDataReader::FilteredValue(int column) {
    std::string out;
    FilteredValueTo(column, out);
    return out;
}

// By default the filtered value is the raw cell text.
void TDataReader::FilteredValueTo(int column, std::string& out) {
    ColumnValueTo(column, out);
}

// -1 tells the caller this reader cannot add columns by name; the base class keeps no named
// columns, so ClearNamedColumns has nothing to clear.
int TDataReader::AddNamedColumn(const std::string& /*name*/) {
    return -1;
}

// --- TFilterDataReader -------------------------------------------------------------------

int TFilterDataReader::CurrentIndex() {
    // Index, position text and header flag come from the wrapped reader, so a filter keeps no row
    // state of its own.
    return FReader->CurrentIndex();
}
std::string TFilterDataReader::PositionInfo() {
    return FReader->PositionInfo();
}
bool TFilterDataReader::HasHeaderRow() {
    return FReader->HasHeaderRow();
}
std::string TFilterDataReader::Description() {
    // Nests the wrapped reader's description, so a chain of filters lists every layer down to the
    // source.
    return "FilterDataReader class " + ClassName() + "\r\n " + FReader->Description();
}
// The base OpenAll and OpenFirst reach this override, so a filter opens the wrapped reader fully
// and passes no first-batch count on.
void TFilterDataReader::Open() {
    FReader->Open();
}
void TFilterDataReader::Close() {
    FReader->Close();
}
void TFilterDataReader::GotoIndex(int index) {
    FReader->GotoIndex(index);
}
bool TFilterDataReader::HasRecord() {
    return FReader->HasRecord();
}
void TFilterDataReader::Next() {
    FReader->Next();
}
std::string TFilterDataReader::ColumnName(int column) {
    return FReader->ColumnName(column);
}
std::string TFilterDataReader::ColumnValue(int column) {
    return FReader->ColumnValue(column);
}
void TFilterDataReader::FilteredValueTo(int column, std::string& out) {
    FReader->FilteredValueTo(column, out);
}
bool TFilterDataReader::WholeNumber(int column, std::int64_t& value) {
    return FReader->WholeNumber(column, value);
}
bool TFilterDataReader::RealNumber(int column, double& value) {
    return FReader->RealNumber(column, value);
}
TValueKind TFilterDataReader::ValueKind(int column) {
    return FReader->ValueKind(column);
}
std::string TFilterDataReader::RowError() {
    return FReader->RowError();
}
int TFilterDataReader::RecordCount() {
    return FReader->RecordCount();
}
int TFilterDataReader::ColumnCount() {
    return FReader->ColumnCount();
}
std::string TFilterDataReader::SourceInfo() {
    return FReader->SourceInfo();
}
std::string TFilterDataReader::BadFileName() {
    return FReader->BadFileName();
}

// --- TPartColumnDataReader ---------------------------------------------------------------

TPartColumnDataReader::TPartColumnDataReader(TDataReader& reader,
                                             const std::vector<std::string>& columnIndexes)
    : TFilterDataReader(reader), FColumnIndexes(&columnIndexes) {}

// The filter has exactly as many columns as position texts, whatever the wrapped reader has; two
// entries may name the same wrapped column.
int TPartColumnDataReader::ColumnCount() {
    return static_cast<int>(FColumnIndexes->size());
}

// Two failures are possible: a position outside the list raises out_of_range, and an entry that is
// no integer text raises invalid_argument from StrToInt. The entry is parsed again on every call:
// "3" gives wrapped column 3, "-1" gives -1.
int TPartColumnDataReader::SourceColumn(int column) const {
    if (column < 0 || static_cast<std::size_t>(column) >= FColumnIndexes->size())
        throw std::out_of_range("List index out of bounds (" + std::to_string(column) + ")");
    return StrToInt((*FColumnIndexes)[column]);
}

std::string TPartColumnDataReader::ColumnName(int column) {
    int k = SourceColumn(column);
    // -1 marks a selected name the source lacks (see ColumnPositionsOfNames); it reads as an empty
    // name without calling the wrapped reader.
    return k == -1 ? std::string() : Reader().ColumnName(k);
}

std::string TPartColumnDataReader::ColumnValue(int column) {
    int k = SourceColumn(column);
    return k == -1 ? std::string() : Reader().ColumnValue(k);
}

TValueKind TPartColumnDataReader::ValueKind(int column) {
    const int k = SourceColumn(column);
    // A missing column reports Unknown, and the number getters below report false, so callers fall
    // back to its empty text.
    return k == -1 ? TValueKind::Unknown : Reader().ValueKind(k);
}

bool TPartColumnDataReader::WholeNumber(int column, std::int64_t& value) {
    const int k = SourceColumn(column);
    return k != -1 && Reader().WholeNumber(k, value);
}

bool TPartColumnDataReader::RealNumber(int column, double& value) {
    const int k = SourceColumn(column);
    return k != -1 && Reader().RealNumber(k, value);
}

// out is cleared for a missing column so a reused buffer carries no text from the previous cell.
void TPartColumnDataReader::FilteredValueTo(int column, std::string& out) {
    const int k = SourceColumn(column);
    if (k == -1)
        out.clear();
    else
        Reader().FilteredValueTo(k, out);
}

TPartColumnDataReader& TPartColumnDataReaderAdapter::MakeFilter(
    TDataReader& reader, const std::vector<std::string>& columnIndexes) {
    // The old filter is freed before the new one is built, so the adapter holds none if
    // construction throws, and any reference to the previous filter is dangling after this call.
    FFilter.reset();
    FFilter = std::make_unique<TPartColumnDataReader>(reader, columnIndexes);
    return *FFilter;
}

// --- TPartRowDataReader ------------------------------------------------------------------

TPartRowDataReader::TPartRowDataReader(TDataReader& reader, int startRow, int limit)
    : TFilterDataReader(reader), FStartRow(startRow), FLimit(limit) {}

// Maps the wrapped index to the window's own 1-based index: with start row 11, wrapped row 11 is 1
// and wrapped row 15 is 5.
int TPartRowDataReader::CurrentIndex() {
    return Reader().CurrentIndex() - FStartRow + 1;
}

void TPartRowDataReader::GotoIndex(int index) {
    // The reverse mapping: window index 1 with start row 11 goes to wrapped row 11.
    Reader().GotoIndex(index + FStartRow - 1);
}

int TPartRowDataReader::RecordCount() {
    // 64-bit arithmetic: a huge skip must not overflow into a positive count.
    long long n = static_cast<long long>(Reader().RecordCount()) + 1 - FStartRow;
    // Clamps to the limit: 100 wrapped rows from start row 11 leave 90, which a limit of 50 caps
    // to 50.
    if (n >= FLimit) n = FLimit;
    // A start row past the end gives a negative difference, e.g. 100 rows from start row 120 give
    // -19, reported as no rows.
    if (n < 0) n = 0;
    return static_cast<int>(n);
}

// --- assembly ----------------------------------------------------------------------------

int StrToInt(const std::string& text) {
    // Every failure raises the same invalid_argument naming the whole text; the int return type
    // lets each check read as return fail().
    auto fail = [&]() -> int {
        throw std::invalid_argument("'" + text + "' is not a valid integer value");
    };
    if (text.empty()) return fail();
    std::size_t i = 0;
    bool negative = false;
    // At most one sign is taken; a sign alone, or a sign and prefix with no digits, fails at the
    // length check below.
    if (text[i] == '-' || text[i] == '+') negative = text[i++] == '-';
    int base = 10;
    // Both "$" and "0x"/"0X" select hexadecimal; a blank anywhere fails because only digits pass
    // the loop.
    if (i < text.size() && text[i] == '$') {
        base = 16;
        ++i;
    } else if (i + 1 < text.size() && text[i] == '0' &&
               (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    if (i >= text.size()) return fail();
    long long value = 0;
    for (; i < text.size(); ++i) {
        char c = text[i];
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else
            return fail();
        value = value * base + d;
        // The cap keeps a long run of digits from overflowing the 64-bit accumulator; it lies one
        // past the largest 32-bit unsigned value, which the range checks below still reject.
        if (value > 0x100000000LL) return fail();
    }
    if (negative) value = -value;
    // Decimal values must fit a signed 32-bit int: "2147483647" and "-2147483648" pass,
    // "2147483648" fails.
    if (base == 10 && (value > INT_MAX || value < INT_MIN)) return fail();
    if (base == 16) {
        // Hexadecimal texts wrap into the 32-bit range like the runtime's conversion.
        if (value > 0xFFFFFFFFLL || value < -0xFFFFFFFFLL) return fail();
        // Hexadecimal wraps through unsigned: "$FFFFFFFF" is 4294967295 and becomes -1, and "-$1"
        // becomes -1 too.
        return static_cast<int>(static_cast<unsigned int>(value));
    }
    return static_cast<int>(value);
}

namespace {

std::string JoinTrimmed(const std::vector<std::string>& lines) {
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // Lines are joined with CR LF before trimming, so only blanks at the very start and end
        // go; blanks inside or between names still count.
        if (i) text += "\r\n";
        text += lines[i];
    }
    // Any byte up to space counts as blank, which covers control characters as well as spaces.
    auto isBlank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
    std::size_t b = 0, e = text.size();
    while (b < e && isBlank(text[b])) ++b;
    while (e > b && isBlank(text[e - 1])) --e;
    return text.substr(b, e - b);
}

}  // namespace

bool AllColumnsSelected(const std::vector<std::string>& selectedNames,
                        const std::vector<std::string>& selectedPositions,
                        const std::vector<std::string>& originNames) {
    // A source column named "" at either end would vanish in the trimmed text: a selection
    // without it must not read it.
    if (!selectedNames.empty())
        return selectedNames.size() >= originNames.size() &&
               JoinTrimmed(selectedNames) == JoinTrimmed(originNames);
    // Only the count is compared here: three positions against three origin columns count as all
    // selected.
    return selectedPositions.size() == originNames.size();
}

std::vector<std::string> ColumnPositionsOfNames(const std::vector<std::string>& names,
                                                const std::vector<std::string>& originNames) {
    std::vector<std::string> positions;
    positions.reserve(names.size());
    for (const auto& name : names) {
        // When the source repeats a name, the first column with that exact name wins.
        const auto at = std::find(originNames.begin(), originNames.end(), name);
        positions.push_back(std::to_string(
            at == originNames.end() ? -1 : static_cast<int>(at - originNames.begin())));
    }
    return positions;
}

TDataReader& AssembleColumnReader(TDataReader& raw,
                                  const std::vector<std::string>& selectedPositions,
                                  const std::vector<std::string>& selectedNames,
                                  const std::vector<std::string>& originNames,
                                  std::vector<std::string>& readerPositions,
                                  TPartColumnDataReaderAdapter& adapter) {
    if (AllColumnsSelected(selectedNames, selectedPositions, originNames)) return raw;
    // readerPositions is filled only when a filter is built; the filter keeps a pointer to it, so
    // the caller's vector must outlive the returned filter.
    readerPositions = selectedNames.empty() ? selectedPositions
                                            : ColumnPositionsOfNames(selectedNames, originNames);
    return adapter.MakeFilter(raw, readerPositions);
}

void CheckSkipRows(int skip, int total) {
    // The sum is 64-bit so a skip of INT_MAX cannot overflow. With total 10, skip 10 raises and
    // skip 9 passes; a total of 0 or -1 never raises.
    if (total > 0 && static_cast<long long>(total) < static_cast<long long>(skip) + 1)
        throw std::runtime_error("Error: Skip rows (" + std::to_string(skip) + ") >= Total rows (" +
                                 std::to_string(total) + ")");
}

namespace {
void ReadOpenSample(TDataReader& reader, std::vector<std::string>& originNames, TSamples& samples,
                    int maxRows);
}  // namespace

void ReadReaderSample(TDataReader& reader, std::vector<std::string>& originNames, TSamples& samples,
                      int maxRows) {
    // The outputs are cleared first, so on failure they hold only what was read before the error.
    originNames.clear();
    samples.clear();
    reader.OpenFirst(maxRows);
    try {
        ReadOpenSample(reader, originNames, samples, maxRows);
    } catch (...) {
        try {
            // Close also runs on the error path, and its own failure is swallowed so that the
            // rethrow below carries the original error.
            reader.Close();
        } catch (...) {
            // The error that ended the sampling is the one the caller must see.
        }
        throw;
    }
    reader.Close();
}

namespace {

void ReadOpenSample(TDataReader& reader, std::vector<std::string>& originNames, TSamples& samples,
                    int maxRows) {
    const int n = reader.RecordCount();
    const int c = reader.ColumnCount();
    for (int i = 0; i < c; ++i) originNames.push_back(reader.ColumnName(i));
    // A reader that reports -1 is read until HasRecord turns false or maxRows is reached; a
    // counted reader is trusted, and HasRecord is not checked for it.
    const bool counted = n >= 0;
    const int rows = counted ? std::min(n, maxRows) : maxRows;
    for (int r = 0; r < rows; ++r) {
        // Next is called only between rows, because Open already made row 1 current: a count of 3
        // with maxRows 10 reads three rows with two calls to Next.
        if (r > 0) reader.Next();
        if (!counted && !reader.HasRecord()) break;
        TSampleRow row;
        row.reserve(c);
        for (int i = 0; i < c; ++i) row.push_back(reader.ColumnValue(i));
        samples.push_back(std::move(row));
    }
}

}  // namespace

// --- TMemoryDataReader -------------------------------------------------------------------

TMemoryDataReader::TMemoryDataReader(std::vector<std::string> columns,
                                     std::vector<std::vector<std::string>> rows,
                                     std::string sourceInfo, std::string badFileName)
    : FColumns(std::move(columns)),
      FRows(std::move(rows)),
      FSourceInfo(std::move(sourceInfo)),
      FBadFileName(std::move(badFileName)) {}

void TMemoryDataReader::Open() {
    // Open resets the cursor and the OpenFirst record; the counter lets tests see how often the
    // source was opened.
    FOpen = true;
    FCurrentIndex = 1;
    FLastOpenFirst = -1;
    ++FOpenCount;
}

void TMemoryDataReader::OpenFirst(int count) {
    Open();
    // Recorded after Open, which resets it to -1.
    FLastOpenFirst = count;
}

void TMemoryDataReader::Close() {
    FOpen = false;
    FCurrentIndex = 0;
}

void TMemoryDataReader::GotoIndex(int index) {
    // Only GotoIndex checks that the reader is open; any index is accepted, and HasRecord decides
    // whether it holds a row.
    if (!FOpen) throw std::runtime_error("TMemoryDataReader: reader is not open");
    FCurrentIndex = index;
}

bool TMemoryDataReader::HasRecord() {
    // Index 1 is FRows[0]; index 0 (closed) or an index past the last row has no record.
    return FOpen && FCurrentIndex >= 1 && static_cast<std::size_t>(FCurrentIndex) <= FRows.size();
}

void TMemoryDataReader::Next() {
    // No bounds check, in line with the cursor rule that Next adds 1 even when no row follows.
    ++FCurrentIndex;
}

void TMemoryDataReader::CheckColumn(int column) const {
    if (column < 0 || static_cast<std::size_t>(column) >= FColumns.size())
        throw std::out_of_range("TMemoryDataReader: no column " + std::to_string(column));
}

std::string TMemoryDataReader::ColumnName(int column) {
    CheckColumn(column);
    return FColumns[column];
}

std::string TMemoryDataReader::ColumnValue(int column) {
    CheckColumn(column);
    if (!HasRecord())
        throw std::runtime_error("TMemoryDataReader: no current row at index " +
                                 std::to_string(FCurrentIndex));
    const auto& row = FRows[FCurrentIndex - 1];
    // A row shorter than the column list reads empty for its missing cells instead of raising.
    return static_cast<std::size_t>(column) < row.size() ? row[column] : std::string();
}

int TMemoryDataReader::RecordCount() {
    // -2 means no override was set; any other value, including -1 for a source that cannot count,
    // is reported as it is.
    return FRecordCountOverride != -2 ? FRecordCountOverride : static_cast<int>(FRows.size());
}

int TMemoryDataReader::ColumnCount() {
    return static_cast<int>(FColumns.size());
}

}  // namespace quarnel
