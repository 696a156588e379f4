#pragma once
// The conversion item: the options of the item being converted, and the reader, writer and
// rejected-row file that the converter uses for it.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "rows/DataReader.h"
#include "session/ConvertSession.h"

namespace quarnel {

class TBadFileCreator;
class TChildTableWriter;
class TDataWriter;
class TMongoReader;
class TUniDBWriter;
class TUnmappedFieldCounter;

// The row window of a "Part" rows selection. Opening it checks the skip against the source's
// real count (known only once the source is open, not from the sample) and moves past the
// skipped rows, so they are never handed on, whatever the count and the limit. Over a source
// that cannot count (-1) it reports -1 too and ends after its limit or with the source, so
// the item converts up to the limit, and a skip past the end gives no rows.
class TConvertRowWindow : public TPartRowDataReader {
  public:
    using TPartRowDataReader::TPartRowDataReader;
    std::string ClassName() const override { return "TPartRowDataReader"; }
    void Open() override;
    bool HasRecord() override;
    int RecordCount() override;

  private:
    bool Unbounded() { return Reader().RecordCount() < 0; }
};

class TConvertItem : public IConvertItem {
  public:
    TConvertItem();
    ~TConvertItem() override;
    std::string ClassName() const override { return "TConvertItem"; }

    void Assign(bool multi, TConvertTypeOptions& typeOptions, TSourceOptions& source,
                TDestOptions& dest, TConvertRowsSelectOptions& rowsSelect,
                TConvertMiscOptions& misc) override;

    bool Multi = false;
    TConvertTypeOptions* TypeOptions = nullptr;
    TSourceOptions* SourceOptions = nullptr;
    TDestOptions* DestOptions = nullptr;
    TConvertRowsSelectOptions* RowsSelectOptions = nullptr;
    TConvertMiscOptions* MiscOptions = nullptr;
    TDataReader* DataReader = nullptr;
    TDataWriter* DataWriter = nullptr;
    TBadFileCreator& BadFileCreator() { return *FBadFileCreator; }
    // Receives the lines an item has to tell the run's output (set by the executor).
    std::function<void(const std::string&)> OnNotice;

    // A run starts: the shared writer of a many-to-one run is neither prepared nor begun.
    void BeginRun();
    // Readies the source, the writer (for a shared writer only once per run), the row window
    // and the writer's sample. A later item of a shared table whose source takes every column
    // reads the column names of the item that first delivered columns to the table, so each
    // field goes to the column of its name; fields the table has no column for are told (see
    // OnNotice) and not converted.
    void Prepare();
    // The rejected-row file takes the reader; fails when the reader has more columns than the
    // writer.
    void DoAfterDataReaderOpen();
    // Frees the row window of the item (the reader it wraps stays).
    void ReleaseRowWindow();

    // This item writes into a table shared by every item of the run.
    bool SharesWriter() const;
    // The shared writer's BeforeWork must run for this item: it is the first item, or no
    // earlier item of the run got that far.
    bool ShouldBeginWriter() const;
    // The shared writer's AfterWork runs for this item: it is the last item.
    bool ShouldFinishWriter() const;
    void MarkWriterBegun() { FWriterBegun = true; }
    void MarkWriterFinished() { FWriterFinished = true; }
    // The shared writer began and was not finished (a last item that failed or a stopped run).
    bool WriterNeedsFinish() const { return FWriterBegun && !FWriterFinished && DataWriter; }

    // The source's sample rows with the columns in the order the item's reader delivers them.
    TSamples SampleInReaderOrder() const;

    // Notes the fields of the current row's document that no column of the item takes.
    void CountUnmappedFields();
    // Reads the child rows of the current row's document, which its parent row then writes.
    // Raises the reason for a value that a child table's column cannot take: the row is
    // rejected.
    void PrepareChildRows();
    // Tells the run's output and the log how many documents of the item carried such fields,
    // and their most frequent names; then forgets them.
    void ReportUnmappedFields();

  private:
    // With arrays as child tables: makes the tables of the arrays the discovery found and has
    // the writer write their rows with each parent row.
    void PrepareChildTables();
    // Tells what the child tables did not take, and lets them go.
    void ReleaseChildTables();
    void Notice(const std::string& text);
    // Tells the run's output and the log about the fields of this item's source that the
    // shared table has no column for.
    void NoticeUnmappedFields();

    std::unique_ptr<TBadFileCreator> FBadFileCreator;
    std::unique_ptr<TConvertRowWindow> FRowWindow;
    // Over a document source while a conversion of the item runs.
    std::unique_ptr<TUnmappedFieldCounter> FUnmapped;
    std::unique_ptr<TChildTableWriter> FChildren;
    // The writer that writes FChildren's rows with its own.
    TUniDBWriter* FChildWriter = nullptr;
    TMongoReader* FDocuments = nullptr;
    // The source's reader is a column filter (its positions are the source's ReaderColumns).
    bool FColumnFiltered = false;
    bool FWriterPrepared = false;
    bool FWriterBegun = false;
    bool FWriterFinished = false;
    // The columns, in writing order, of the item that first delivered columns to the shared
    // writer of this run.
    std::vector<std::string> FSharedColumnNames;
};

// Enters TConvertItem in the class registry under "UConvertItem.TConvertItem".
void RegisterConvertItemClass();

}  // namespace quarnel
