#pragma once
// Row sinks: the writer interface, the database writer of the SQLite target and the factory
// that makes writers by their qualified class names.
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

namespace quarnel {

class TDBWriteExecutor;

// A failure of the target itself rather than of one row (a full disk or file-size limit, an
// I/O error, a read-only or corrupt file, a lock held past the busy timeout): the item cannot
// go on. The rows written since the last commit are not stored; RowsLost says how many, not
// counting the row being written when it failed.
class ETargetWriteError : public std::runtime_error {
  public:
    ETargetWriteError(const std::string& message, int rowsLost)
        : std::runtime_error(message), RowsLost(rowsLost) {}
    int RowsLost;
};

class TDataWriter {
  public:
    virtual ~TDataWriter() = default;
    virtual std::string ClassName() const = 0;

    // The destination columns written, in writing order.
    virtual std::vector<std::string> GetFieldNames() const = 0;
    virtual void BeforeWork() {}
    virtual void AfterWork() {}
    virtual void BeginRow() {}
    // One cell of the row; `kind` says when the text was rendered from a number of the source,
    // which a numeric column then takes as that number.
    virtual void SetValue(int /*position*/, const std::string& /*text*/,
                          TValueKind /*kind*/ = TValueKind::Unknown) {}
    virtual void Write() {}
    virtual bool IsBatchMode() const { return false; }
    virtual std::string GetBatchRowsText() const { return {}; }
    virtual std::string GetDescription() const { return {}; }
    virtual bool NeedInitBySourceTableStruct() const { return true; }
    virtual void InitBySourceTableStruct(TTableStruct& /*source*/) {}
    virtual bool NeedReadSourceSample() const { return false; }
    virtual void ReadSourceSample(const TSamples& /*samples*/) {}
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

    // The destination structure (not owned); also handed to the statement generator.
    void SetTableStruct(TDBTableStruct* structure);
    TDBTableStruct* TableStruct() const { return table_; }
    std::string GetLoadType() const;
    TSqlCreator& SqlCreator() { return creator_; }

    // Binds the writer's query to the target connection.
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

    // Fails with "FieldNames is not init." without destination columns. Makes the write
    // strategy (which prepares the statement and opens the transaction); then "Replace" checks
    // the statement and empties the table (a TRUNCATE, else a DELETE) inside that transaction.
    void BeforeWork() override;
    void AfterWork() override;
    void SetValue(int position, const std::string& text,
                  TValueKind kind = TValueKind::Unknown) override;
    // Posts the row; the row counter counts successful rows only.
    void Write() override;
    bool IsBatchMode() const override { return strategy_ != "one_by_one"; }
    std::string GetBatchRowsText() const override;
    // "To Table: " + the qualified table name.
    std::string GetDescription() const override;

    int RowCounter() const { return rowCounter_; }
    const std::string& StrategyName() const { return strategy_; }

  protected:
    virtual void ChooseStrategy() { strategy_ = "one_by_one"; }
    virtual void BeforeOpenHook() {}
    virtual void AfterEmptyHook() {}
    virtual void AfterCloseHook() {}

    std::string strategy_ = "one_by_one";
    bool skip_ = false;

  private:
    // Compiles the write statement when the executor left it unprepared.
    void CheckWriteStatement();
    void EmptyTable();

    TSqlQuery query_;
    std::unique_ptr<TDBWriteExecutor> executor_;
    int rowCounter_ = 0;
};

class TSqliteWriter : public TUniDBWriter {
  public:
    std::string ClassName() const override { return "TSqliteWriter"; }

  protected:
    void ChooseStrategy() override { strategy_ = "one_by_one"; }
};

// Registers TSqliteWriter under "USqliteWriter.TSqliteWriter".
void RegisterSqliteWriterClasses();

// Makes writers (and date parsers) for the target connection's kind.
class TDBConvertObjectFactory {
  public:
    explicit TDBConvertObjectFactory(TSqlConnection* connection) : conn_(connection) {}
    // The "Writer" class of the connection's kind, bound to the connection. Raises "Cast Error:
    // TObject to TDBWriter, Real type: ..." for a class that is no database writer.
    std::unique_ptr<TDBWriter> CreateWriter();
    std::unique_ptr<TDateFormatParser> CreateDateFormatParser(const std::string& kind);

  private:
    TSqlConnection* conn_;
};

}  // namespace quarnel
