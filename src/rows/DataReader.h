#pragma once
// The row cursor every source implements, the column and row filters that wrap a reader, and
// the rules that assemble a source's reader for one conversion item.
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "rows/Samples.h"
#include "rows/ValueKind.h"

namespace quarnel {

// A forward cursor over rows whose cells are text. Made closed with current index 0; Open makes
// the first row current with index 1.
// The connection to the source was lost while reading and could not be restored: the rows read
// before it stand, and the message says how many and where to go on.
class ESourceConnectionLost : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class TDataReader {
  public:
    TDataReader() = default;
    virtual ~TDataReader() = default;
    TDataReader(const TDataReader&) = delete;
    TDataReader& operator=(const TDataReader&) = delete;

    // The class name shown by Description ("TMongoReader", ...).
    virtual std::string ClassName() const = 0;

    virtual int CurrentIndex();
    // " Row " + the current index.
    virtual std::string PositionInfo();
    virtual bool HasHeaderRow();
    // "DataReader class " + ClassName() + CR LF + " Desc: " + SourceInfo().
    virtual std::string Description();
    // Opens the source, fixes the column list, makes the first row current, index 1.
    virtual void Open() = 0;
    // Releases the cursor; the reader can be opened again.
    virtual void Close() = 0;
    // Calls Open.
    virtual void OpenAll();
    // Calls Open; a reader may instead open for at most `count` rows.
    virtual void OpenFirst(int count);
    // Makes the row with that 1-based index current; nothing when it already is.
    virtual void GotoIndex(int index) = 0;
    virtual bool HasRecord() = 0;
    // Moves to the following row and adds 1 to the current index, also when no row follows.
    virtual void Next() = 0;
    virtual std::string ColumnName(int column) = 0;
    // The current row's cell as the source gives it; raises when it cannot be read.
    virtual std::string ColumnValue(int column) = 0;
    // The same text put into `out`, whose buffer a caller reading every cell reuses; the
    // default takes ColumnValue. After a failure `out` may hold anything.
    virtual void ColumnValueTo(int column, std::string& out);
    // The value written to the target; calls ColumnValueTo.
    std::string FilteredValue(int column);
    virtual void FilteredValueTo(int column, std::string& out);
    // What the current row's cell was rendered from; Unknown unless the reader can tell.
    virtual TValueKind ValueKind(int /*column*/) { return TValueKind::Unknown; }
    // The current row's cell as the signed 64-bit number its text (of kind Integer) names,
    // for a caller that would only parse that text again; false when the reader cannot tell
    // or the cell is no such number.
    virtual bool WholeNumber(int /*column*/, std::int64_t& /*value*/) { return false; }
    // The same for a cell of kind Float: the double its text names, when that is the very
    // double the source holds (the text has all its digits); false otherwise.
    virtual bool RealNumber(int /*column*/, double& /*value*/) { return false; }
    // Why the current row cannot be read at all (its cells then raise that reason); empty when
    // it can. Such a row still counts as a row: Next moves past it.
    virtual std::string RowError() { return {}; }
    // Rows the reader will deliver, or -1 when it cannot tell.
    virtual int RecordCount() = 0;
    virtual int ColumnCount() = 0;
    // One-line description of the source; works before Open and after Close.
    virtual std::string SourceInfo() = 0;
    // Path of the rejected-row file for this source; works before Open and after Close.
    virtual std::string BadFileName() = 0;
    // A reader that can read any named field of a row adds a column that reads `name` from
    // every row, after its own columns, and returns its position (the position of the column
    // it has already under that name). Call it while the reader is open; the column stays
    // through Close and later Opens until ClearNamedColumns. -1: this reader cannot.
    virtual int AddNamedColumn(const std::string& name);
    virtual void ClearNamedColumns() {}

  protected:
    bool FHeader = false;
    int FCurrentIndex = 0;
};

// Wraps a reader it does not own and passes every operation through, except that OpenAll and
// OpenFirst call the filter's own Open (a filter never opens its source for a first batch).
class TFilterDataReader : public TDataReader {
  public:
    explicit TFilterDataReader(TDataReader& reader) : FReader(&reader) {}

    TDataReader& Reader() const { return *FReader; }

    std::string ClassName() const override { return "TFilterDataReader"; }
    int CurrentIndex() override;
    std::string PositionInfo() override;
    bool HasHeaderRow() override;
    // "FilterDataReader class " + ClassName() + CR LF + " " + the wrapped Description().
    std::string Description() override;
    void Open() override;
    void Close() override;
    void GotoIndex(int index) override;
    bool HasRecord() override;
    void Next() override;
    std::string ColumnName(int column) override;
    std::string ColumnValue(int column) override;
    void FilteredValueTo(int column, std::string& out) override;
    TValueKind ValueKind(int column) override;
    bool WholeNumber(int column, std::int64_t& value) override;
    bool RealNumber(int column, double& value) override;
    std::string RowError() override;
    int RecordCount() override;
    int ColumnCount() override;
    std::string SourceInfo() override;
    std::string BadFileName() override;

  private:
    TDataReader* FReader;
};

// Presents a chosen subset of the wrapped reader's columns in a chosen order. Position i is
// wrapped column StrToInt(list[i]); -1 gives empty names and values. The list is a reference.
class TPartColumnDataReader : public TFilterDataReader {
  public:
    TPartColumnDataReader(TDataReader& reader, const std::vector<std::string>& columnIndexes);

    std::string ClassName() const override { return "TPartColumnDataReader"; }
    int ColumnCount() override;
    std::string ColumnName(int column) override;
    std::string ColumnValue(int column) override;
    void FilteredValueTo(int column, std::string& out) override;
    TValueKind ValueKind(int column) override;
    bool WholeNumber(int column, std::int64_t& value) override;
    bool RealNumber(int column, double& value) override;

    const std::vector<std::string>& ColumnIndexes() const { return *FColumnIndexes; }

  private:
    // The wrapped column of filter position `column`, -1 for an empty column.
    int SourceColumn(int column) const;

    const std::vector<std::string>* FColumnIndexes;
};

// Holds and owns at most one column filter; making a new one frees the previous one.
class TPartColumnDataReaderAdapter {
  public:
    TPartColumnDataReader& MakeFilter(TDataReader& reader,
                                      const std::vector<std::string>& columnIndexes);
    TPartColumnDataReader* Filter() const { return FFilter.get(); }

  private:
    std::unique_ptr<TPartColumnDataReader> FFilter;
};

// A window of the wrapped reader's rows: starts at wrapped row `startRow` (1-based) and holds
// at most `limit` rows; its own index counts from 1.
class TPartRowDataReader : public TFilterDataReader {
  public:
    TPartRowDataReader(TDataReader& reader, int startRow, int limit);

    std::string ClassName() const override { return "TPartRowDataReader"; }
    int CurrentIndex() override;
    void GotoIndex(int index) override;
    int RecordCount() override;

    int StartRow() const { return FStartRow; }
    int Limit() const { return FLimit; }

  private:
    int FStartRow;
    int FLimit;
};

// Delphi's StrToInt: decimal (or "$" hexadecimal) 32-bit integer, blanks not allowed; raises
// "'<text>' is not a valid integer value" otherwise.
int StrToInt(const std::string& text);

// True when the selection covers all origin columns in origin order: with selected names, there
// are at least as many as origin columns and the names joined by line breaks and trimmed equal
// the origin names treated the same way; without names, when there are as many selected
// positions as origin columns.
bool AllColumnsSelected(const std::vector<std::string>& selectedNames,
                        const std::vector<std::string>& selectedPositions,
                        const std::vector<std::string>& originNames);

// The positions of `names` among `originNames` as decimal texts, each name looked up on its own
// (exact, case-sensitive); -1 for a name the source lacks.
std::vector<std::string> ColumnPositionsOfNames(const std::vector<std::string>& names,
                                                const std::vector<std::string>& originNames);

// The reader for one item: the raw reader when all columns are selected; otherwise a column
// filter over the raw reader reading `readerPositions`, which are the positions of the selected
// names (when there are any) or else a copy of the selected positions. The choice itself is left
// as it is, so the next source maps its own columns by name again. `readerPositions` must live
// as long as the filter.
TDataReader& AssembleColumnReader(TDataReader& raw,
                                  const std::vector<std::string>& selectedPositions,
                                  const std::vector<std::string>& selectedNames,
                                  const std::vector<std::string>& originNames,
                                  std::vector<std::string>& readerPositions,
                                  TPartColumnDataReaderAdapter& adapter);

// Raises "Error: Skip rows (<skip>) >= Total rows (<total>)" when 0 < total < skip + 1.
void CheckSkipRows(int skip, int total);

// Reads the origin column names and a sample of the first rows: OpenFirst(maxRows), the column
// names, min(RecordCount, maxRows) rows with Next between two rows, then Close (also when a step
// fails). A reader that cannot count (-1) gives the rows it has, up to maxRows.
void ReadReaderSample(TDataReader& reader, std::vector<std::string>& originNames, TSamples& samples,
                      int maxRows = 10);

// A reader over rows held in memory, for tests and small in-process sources. RecordCount is the
// number of rows unless set otherwise (-1 to model a source that cannot count).
class TMemoryDataReader : public TDataReader {
  public:
    TMemoryDataReader(std::vector<std::string> columns, std::vector<std::vector<std::string>> rows,
                      std::string sourceInfo = "From Memory", std::string badFileName = "");

    std::string ClassName() const override { return "TMemoryDataReader"; }
    void Open() override;
    void Close() override;
    void OpenFirst(int count) override;
    void GotoIndex(int index) override;
    bool HasRecord() override;
    void Next() override;
    std::string ColumnName(int column) override;
    std::string ColumnValue(int column) override;
    int RecordCount() override;
    int ColumnCount() override;
    std::string SourceInfo() override { return FSourceInfo; }
    std::string BadFileName() override { return FBadFileName; }

    void SetRecordCount(int count) { FRecordCountOverride = count; }
    bool IsOpen() const { return FOpen; }
    // The count passed to the last OpenFirst, -1 when the reader was last opened by Open.
    int LastOpenFirstCount() const { return FLastOpenFirst; }
    // Number of times Open has been called (directly or through OpenAll/OpenFirst).
    int OpenCount() const { return FOpenCount; }

  private:
    void CheckColumn(int column) const;

    std::vector<std::string> FColumns;
    std::vector<std::vector<std::string>> FRows;
    std::string FSourceInfo;
    std::string FBadFileName;
    int FRecordCountOverride = -2;
    bool FOpen = false;
    int FLastOpenFirst = -1;
    int FOpenCount = 0;
};

}  // namespace quarnel
