/*
 * Implements the database writer's run over a write executor, the log text of any writer, and the
 * factory that makes writers by class name. BeforeWork builds the executor from the chosen
 * strategy, hands it the statement generator, the column list, the query and the companion, and
 * lets it prepare the statement and open the transaction. Only then, for "Replace", is the table
 * emptied. The executor is stored only when setup completes, so SetValue, Write and AfterWork see
 * none after a failed or skipped setup. rowCounter_ is the row index the executor uses for commit
 * intervals and date tracing.
 */
#include "writers/DataWriter.h"

#include <cctype>
#include <mutex>
#include <stdexcept>

#include "target/ClassRegistry.h"
#include "target/DBObjectFactory.h"
#include "util/TextUtil.h"
#include "writers/OneByOneExecutor.h"

namespace quarnel {

std::string DataWriterLogText(const TDataWriter& writer) {
    return "DataWriter class " + writer.ClassName() + "\r\n Desc: " + writer.GetDescription();
}

// ---- TDBWriter --------------------------------------------------------------------------

TDBWriter::TDBWriter() = default;
TDBWriter::~TDBWriter() = default;

std::vector<std::string> TDBWriter::GetFieldNames() const {
    // A copy of the structure's names; empty without a structure, which BeforeWork then refuses.
    return table_ ? table_->FieldNames.Items() : std::vector<std::string>();
}

bool TDBWriter::NeedReadSourceSample() const {
    return table_ && table_->NeedReadSourceSample();
}

void TDBWriter::ReadSourceSample(const TSamples& samples) {
    if (table_) table_->ReadSourceSample(samples);
}

void TDBWriter::SetTableStruct(TDBTableStruct* structure) {
    // The same pointer goes to the statement generator, so changes made through ReadSourceSample
    // reach the generated statements too.
    table_ = structure;
    creator_.SetTableStruct(structure);
}

TLoadType TDBWriter::GetLoadType() const {
    return table_ ? table_->LoadType : TLoadType::Append;
}

// ---- TUniDBWriter -----------------------------------------------------------------------

TUniDBWriter::TUniDBWriter() = default;
TUniDBWriter::~TUniDBWriter() = default;

void TUniDBWriter::BeforeWork() {
    // Reset for each run, so a writer can run again after AfterWork.
    rowCounter_ = 0;
    skip_ = false;
    // Checked before any hook or transaction, so this failure leaves nothing to undo.
    if (GetFieldNames().empty()) throw std::runtime_error("FieldNames is not init.");
    BeforeOpenHook();
    // A subclass hook may set skip_: setup ends with no executor, so later rows raise "BeforeWork
    // was not called" and AfterWork does nothing.
    if (skip_) return;
    ChooseStrategy();
    // Held locally until the end: if Begin or the emptying raises, it is destroyed here and
    // executor_ stays empty.
    auto executor = CreateWriteExecutor(strategy_);
    executor->SetSqlCreator(&creator_);
    executor->SetFieldNames(&table_->FieldNames.Items());
    executor->SetQuery(&query_);
    executor->SetRowCompanion(companion_);
    // The write statement is made and the transaction opened before "Replace" empties the
    // table, so a statement the table cannot take fails with the old rows still there, and
    // the emptying is undone unless the rows that replace them get committed.
    executor->Begin();
    if (GetLoadType() == TLoadType::Replace) {
        try {
            CheckWriteStatement();
            EmptyTable();
            if (companion_) companion_->TableEmptied();
        } catch (...) {
            TSqlConnection* conn = query_.Connection();
            // Rolls back only an open transaction; the bare rethrow keeps the exception's type, so
            // an ETargetWriteError from EmptyTable reaches the caller unchanged.
            if (conn && conn->InTransaction()) conn->Rollback();
            throw;
        }
    }
    AfterEmptyHook();
    executor_ = std::move(executor);
}

void TUniDBWriter::CheckWriteStatement() {
    // A statement with large-object columns is not prepared by the executor: compile it here.
    if (query_.Prepared()) return;
    // A separate query, so the write statement's text and state in query_ stay as the executor
    // left them; a refusal uses the same "SQL + CR LF + reason" form.
    TSqlQuery check(query_.Connection());
    check.SetSQL(query_.SQL());
    try {
        check.Prepare();
    } catch (const std::exception& e) {
        throw std::runtime_error(query_.SQL() + "\r\n" + e.what());
    }
}

void TUniDBWriter::EmptyTable() {
    // Its own statement: the writer's query holds the prepared write statement.
    TSqlQuery empty(query_.Connection());
    // SQLite has no TRUNCATE: the first statement fails there and DELETE empties the table.
    try {
        empty.SetSQL(creator_.GetTruncateSql());
        empty.Execute();
    } catch (const std::exception&) {
        try {
            empty.SetSQL(creator_.GetDeleteSql());
            empty.Execute();
        } catch (const std::exception& e) {
            TSqlConnection& conn = *query_.Connection();
            const std::string message = empty.SQL() + "\r\n" + e.what();
            // The connection's last error decides the kind of fault; RowsLost is 0 because no row
            // of this run has been written yet.
            if (IsTargetFailure(conn)) throw ETargetWriteError(TargetFailureText(conn, message), 0);
            throw std::runtime_error(message);
        }
    }
}

void TUniDBWriter::AfterWork() {
    if (!executor_) return;
    // Moved out before Finish, so executor_ is empty even when Finish raises and a second
    // AfterWork does nothing; AfterCloseHook then does not run.
    std::unique_ptr<TDBWriteExecutor> executor = std::move(executor_);
    executor->Finish();
    AfterCloseHook();
}

void TUniDBWriter::SetValue(int position, const std::string& text, TValueKind kind) {
    if (!executor_) throw std::runtime_error("TUniDBWriter.SetValue: BeforeWork was not called");
    // rowCounter_ is the current row's index; the executor traces dates only while it is at most
    // kTracedRows.
    executor_->SetValue(rowCounter_, position, text, kind);
}

bool TUniDBWriter::TakesSourceNumbers(int position) const {
    return executor_ && executor_->TakesSourceNumbers(position);
}

void TUniDBWriter::SetWholeNumber(int position, std::int64_t value) {
    executor_->SetWholeNumber(position, value);
}

void TUniDBWriter::SetRealNumber(int position, double value) {
    executor_->SetRealNumber(position, value);
}

void TUniDBWriter::Write() {
    if (!executor_) throw std::runtime_error("TUniDBWriter.Write: BeforeWork was not called");
    // Post raises for a refused row, so the counter does not move; it commits when (index + 1) is
    // a multiple of the interval, e.g. with 1000 after index 999.
    executor_->Post(rowCounter_);
    ++rowCounter_;
}

std::string TUniDBWriter::GetBatchRowsText() const {
    return executor_ ? executor_->BatchRowsText() : std::string();
}

std::string TUniDBWriter::GetDescription() const {
    if (!table_) return "To Table: ";
    return "To Table: " + creator_.GetQualifiedTableName();
}

// ---- registration and factory -----------------------------------------------------------

void RegisterSqliteWriterClasses() {
    static std::once_flag once;
    // call_once registers the class once however often and from however many threads the factory
    // runs.
    std::call_once(once, [] {
        TTargetClassRegistry::Instance().Register(QualifiedClassName("Sqlite", "Writer"),
                                                  [] { return std::make_unique<TSqliteWriter>(); });
    });
}

std::unique_ptr<TDBWriter> TDBConvertObjectFactory::CreateWriter() {
    // Registration on demand, so the SQLite class is present before the lookup.
    RegisterSqliteWriterClasses();
    auto writer = TTargetClassRegistry::Instance().Create<TDBWriter>(
        QualifiedClassName(KindFromProvider(conn_->ProviderName), "Writer"), "TDBWriter");
    writer->SetConnection(conn_);
    return writer;
}

std::unique_ptr<TDateFormatParser> TDBConvertObjectFactory::CreateDateFormatParser(
    const std::string& kind) {
    // The kind goes through the same provider mapping as the writer class names.
    return quarnel::CreateDateFormatParser(DateFormatParserClassName(KindFromProvider(kind)));
}

}  // namespace quarnel
