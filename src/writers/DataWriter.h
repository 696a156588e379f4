#pragma once
// Row sinks: the writer interface, the database writer of the SQLite target and the factory
// that makes writers by their qualified class names.
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "rows/DateFormatParser.h"
#include "rows/Samples.h"
#include "rows/TableStruct.h"
#include "rows/ValueKind.h"
#include "target/SqlConnection.h"
#include "target/SqlCreator.h"
#include "target/TargetObject.h"
#include "writers/WriteStrategy.h"

namespace quarnel {

class TDBWriteExecutor;

// A failure of the target itself rather than of one row (a full disk or file-size limit, an
// I/O error, a read-only or corrupt file, a lock held past the busy timeout): the item cannot
// go on. The rows written since the last commit are not stored; RowsLost says how many, not
// counting the row being written when it failed. For a writer shared by several items those
// rows may include rows of the earlier items.
class ETargetWriteError : public std::runtime_error {
  public:
    ETargetWriteError(const std::string& message, int rowsLost)
        : std::runtime_error(message), RowsLost(rowsLost) {}
    int RowsLost;
};

// A sink for the rows of one conversion item (or of several items that write one table).
//
// Call order. A writer is used in this order, on one thread:
//
//   [NeedInitBySourceTableStruct() -> InitBySourceTableStruct()]
//   [NeedReadSourceSample()        -> ReadSourceSample()]
//   BeforeWork()
//   for every row: BeginRow(), SetValue() for each column, Write()
//   AfterWork()
//
// Several items that write one table share one writer: BeforeWork runs once, before the
// first item's rows, and AfterWork once, after the last item's rows (or when the run ends
// early); the rows of all items go through the same BeforeWork/AfterWork pair.
//
// Faults. Every method raises std::exception subclasses only, in two kinds:
//   - ETargetWriteError: the target itself failed. The item cannot go on; the caller stops
//     writing rows and does not count RowsLost rows as converted.
//   - any other std::exception (std::runtime_error with the message to show): a fault of the
//     row being written (from SetValue or Write: the caller rejects that row and goes on with
//     the next) or of the setup (from BeforeWork: the item fails before writing any row).
//
// Ownership. Structures and connections handed to a writer are not owned by it and must
// outlive its use; texts are copied. The writer owns what it makes for the run (statements,
// files) and releases them in AfterWork or its destructor.
//
// The base class is a writer that takes every row and stores nothing; its methods raise
// nothing.
class TDataWriter {
  public:
    virtual ~TDataWriter() = default;

    // The writer's class name, as the log shows it. Any time.
    virtual std::string ClassName() const = 0;

    // The destination columns written, in writing order: SetValue's `position` indexes this
    // list. Empty until the destination structure is set. Any time; raises nothing.
    virtual std::vector<std::string> GetFieldNames() const = 0;

    // Starts the run: opens the target (a transaction, a file), empties it first for the
    // "Replace" load type, and prepares the statement. Call once before the first row.
    // Raises ETargetWriteError when the target cannot be written, std::runtime_error when the
    // run cannot start (no columns, a statement the table refuses, an update key that is no
    // column). After a failure no row may be written; nothing has been stored.
    virtual void BeforeWork() {}

    // Ends the run: stores (commits, closes) what was written and releases the statement or
    // file. Call once after the last row; does nothing when BeforeWork did not complete, so it
    // is safe on every path out of a run. Raises ETargetWriteError when the rows could not be
    // stored (RowsLost says how many were lost); may raise std::runtime_error for other
    // faults of the target's last step, the rows then being in an unknown state.
    virtual void AfterWork() {}

    // Starts a row. Call before the row's first SetValue. Raises nothing.
    virtual void BeginRow() {}

    // One cell of the current row, at `position` in GetFieldNames() (0-based, in range); `kind`
    // says when the text was rendered from a number of the source, which a numeric column then
    // takes as that number. REQUIRES: BeforeWork completed, BeginRow called for this row.
    // Raises std::runtime_error when the text cannot be taken by its column (a row fault: the
    // caller drops the row without calling Write).
    virtual void SetValue(int /*position*/, const std::string& /*text*/,
                          TValueKind /*kind*/ = TValueKind::Unknown) {}
    // Whether the column at `position` takes a number of the source through SetWholeNumber or
    // SetRealNumber exactly as SetValue takes the text that names it, with TValueKind Integer
    // or Float, so that the caller need not render it. BeforeWork completed; raises nothing.
    virtual bool TakesSourceNumbers(int /*position*/) const { return false; }
    // That cell of the current row as the number. REQUIRES: TakesSourceNumbers(position).
    virtual void SetWholeNumber(int /*position*/, std::int64_t /*value*/) {}
    virtual void SetRealNumber(int /*position*/, double /*value*/) {}

    // Stores the current row. REQUIRES: BeforeWork completed; every column set for this row.
    // Raises std::runtime_error when the target refuses this row (a row fault: the row is not
    // stored, the next row may be written), ETargetWriteError when the target failed (the
    // rows since the last commit are lost; no further row should be written).
    virtual void Write() {}

    // Whether the writer collects rows and sends them in batches; then a failed Write stands
    // for the rows of GetBatchRowsText (the rejected batch) rather than for the current row.
    virtual bool IsBatchMode() const { return false; }
    // The rows of the batch that failed last, as text for the rejected-row file; empty when
    // the writer writes one row at a time. Raises nothing.
    virtual std::string GetBatchRowsText() const { return {}; }
    // A one-line description for the log and the progress display ("To Table: ...").
    // Any time; raises nothing.
    virtual std::string GetDescription() const { return {}; }

    // Whether InitBySourceTableStruct must be called before BeforeWork.
    virtual bool NeedInitBySourceTableStruct() const { return true; }
    // Takes the column names and kinds of the source. `source` is not owned; a writer may keep
    // a reference to it, so it must outlive the run. Before BeforeWork; raises nothing.
    virtual void InitBySourceTableStruct(TTableStruct& /*source*/) {}
    // Whether ReadSourceSample must be called before BeforeWork.
    virtual bool NeedReadSourceSample() const { return false; }
    // Takes sample rows of the source (in the order of GetFieldNames) to settle what is left
    // to detection, such as date formats; `samples` is read during the call only. Before
    // BeforeWork. Raises std::runtime_error when a sample row is shorter than the columns
    // need.
    virtual void ReadSourceSample(const TSamples& /*samples*/) {}
};

// Rows of other tables that belong to each row a database writer writes (the child rows of a
// document's arrays). They go through the writer's connection inside its transaction, so that a
// row and its companions are committed, or rolled back, together.
class IRowCompanion {
  public:
    virtual ~IRowCompanion() = default;
    // "Replace" emptied the writer's table, in the transaction that stores the new rows.
    virtual void TableEmptied() = 0;
    // The current row's statement ran and changed `changed` rows; its commit point has not been
    // reached. Any exception ends the item like a failure of the target: the rows since the
    // last commit are rolled back.
    virtual void RowWritten(int changed) = 0;
};

// "DataWriter class " + class name + CR LF + " Desc: " + description.
std::string DataWriterLogText(const TDataWriter& writer);

class TDBWriter : public TDataWriter, public TTargetObject {
  public:
    TDBWriter();
    ~TDBWriter() override;

    std::vector<std::string> GetFieldNames() const override;
    bool NeedInitBySourceTableStruct() const override { return false; }
    bool NeedReadSourceSample() const override;
    void ReadSourceSample(const TSamples& samples) override;

    // The destination structure: columns, load type, update key, date formats and null texts.
    // Not owned; must outlive the writer's use. Also handed to the statement generator (and
    // changed by ReadSourceSample). Call before BeforeWork.
    void SetTableStruct(TDBTableStruct* structure);
    TDBTableStruct* TableStruct() const { return table_; }
    // The destination structure's load type; Append without one.
    TLoadType GetLoadType() const;
    TSqlCreator& SqlCreator() { return creator_; }

    // Binds the writer's query to the target connection. Not owned; must stay connected and
    // outlive the writer's use. The writer opens, commits and rolls back transactions on it.
    // Call before BeforeWork.
    virtual void SetConnection(TSqlConnection* connection) = 0;

  protected:
    TDBTableStruct* table_ = nullptr;
    TSqlCreator creator_;
};

// The database writer over the data-access layer.
class TUniDBWriter : public TDBWriter {
  public:
    TUniDBWriter();
    ~TUniDBWriter() override;

    std::string ClassName() const override { return "TUniDBWriter"; }
    void SetConnection(TSqlConnection* connection) override { query_.SetConnection(connection); }
    TSqlQuery& Query() { return query_; }
    // Writes its rows with each row of this writer (not owned; null for none). Before BeforeWork.
    void SetRowCompanion(IRowCompanion* companion) { companion_ = companion; }

    // Raises "FieldNames is not init." without destination columns. Rolls back a transaction
    // left open on the connection, makes the write strategy (which prepares the statement and
    // opens the transaction; a refused statement raises its text + CR LF + the reason, an
    // update key that is no column "Please check Update Key: ..."); then "Replace" checks the
    // statement and empties the table (a TRUNCATE, else a DELETE) inside that transaction, so
    // the old rows stay until new ones are committed. A failure of that check or of the
    // emptying rolls the transaction back. A failure of the database file while emptying raises
    // ETargetWriteError with RowsLost 0.
    void BeforeWork() override;
    // Commits the open transaction and releases the statement. A commit the database file
    // refuses raises ETargetWriteError (the transaction rolled back); another failed commit
    // raises the driver's error unchanged.
    void AfterWork() override;
    // Binds the text to the statement's parameter by the column's kind. Raises
    // "TOneByOneExecutor.SetValue " + column + CR LF + the reason for a text the kind cannot
    // take, "TUniDBWriter.SetValue: BeforeWork was not called" out of order.
    void SetValue(int position, const std::string& text,
                  TValueKind kind = TValueKind::Unknown) override;
    // Numeric columns, unless a null text is set for the column.
    bool TakesSourceNumbers(int position) const override;
    void SetWholeNumber(int position, std::int64_t value) override;
    void SetRealNumber(int position, double value) override;
    // Executes the statement; after every CommitInterval successful rows the transaction is
    // committed and a new one opened. The row counter counts successful rows only. A refused
    // row raises the statement text + CR LF + the reason (and says so when the database rolled
    // the whole transaction back itself); a failure of the database file raises
    // ETargetWriteError after rolling back what was not committed, and a later Write opens a
    // new transaction. Raises "TUniDBWriter.Write: BeforeWork was not called" out of order.
    void Write() override;
    bool IsBatchMode() const override { return strategy_ != TWriteStrategy::OneByOne; }
    std::string GetBatchRowsText() const override;
    // "To Table: " + the qualified table name.
    std::string GetDescription() const override;

    int RowCounter() const { return rowCounter_; }
    TWriteStrategy Strategy() const { return strategy_; }

  protected:
    virtual void ChooseStrategy() { strategy_ = TWriteStrategy::OneByOne; }
    virtual void BeforeOpenHook() {}
    virtual void AfterEmptyHook() {}
    virtual void AfterCloseHook() {}

    TWriteStrategy strategy_ = TWriteStrategy::OneByOne;
    bool skip_ = false;

  private:
    // Compiles the write statement when the executor left it unprepared.
    void CheckWriteStatement();
    void EmptyTable();

    TSqlQuery query_;
    std::unique_ptr<TDBWriteExecutor> executor_;
    IRowCompanion* companion_ = nullptr;
    int rowCounter_ = 0;
};

class TSqliteWriter : public TUniDBWriter {
  public:
    std::string ClassName() const override { return "TSqliteWriter"; }

  protected:
    void ChooseStrategy() override { strategy_ = TWriteStrategy::OneByOne; }
};

// Registers TSqliteWriter under "USqliteWriter.TSqliteWriter".
void RegisterSqliteWriterClasses();

// Makes writers (and date parsers) for the target connection's kind.
class TDBConvertObjectFactory {
  public:
    // `connection` is not owned and must outlive the factory and the writers it makes.
    explicit TDBConvertObjectFactory(TSqlConnection* connection) : conn_(connection) {}
    // A new writer of the "Writer" class of the connection's kind, bound to the connection; the
    // caller owns it, the connection must outlive it. Raises "Cast Error: TObject to
    // TDBWriter, Real type: ..." for a class that is no database writer.
    std::unique_ptr<TDBWriter> CreateWriter();
    std::unique_ptr<TDateFormatParser> CreateDateFormatParser(const std::string& kind);

  private:
    TSqlConnection* conn_;
};

}  // namespace quarnel
