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
    return table_ ? table_->FieldNames.Items() : std::vector<std::string>();
}

bool TDBWriter::NeedReadSourceSample() const {
    return table_ && table_->NeedReadSourceSample();
}

void TDBWriter::ReadSourceSample(const TSamples& samples) {
    if (table_) table_->ReadSourceSample(samples);
}

void TDBWriter::SetTableStruct(TDBTableStruct* structure) {
    table_ = structure;
    creator_.SetTableStruct(structure);
}

std::string TDBWriter::GetLoadType() const {
    return table_ ? table_->LoadType : std::string();
}

// ---- TUniDBWriter -----------------------------------------------------------------------

TUniDBWriter::TUniDBWriter() = default;
TUniDBWriter::~TUniDBWriter() = default;

void TUniDBWriter::BeforeWork() {
    rowCounter_ = 0;
    skip_ = false;
    if (GetFieldNames().empty()) throw std::runtime_error("FieldNames is not init.");
    BeforeOpenHook();
    if (skip_) return;
    if (Lower(GetLoadType()) == "replace") {
        // SQLite has no TRUNCATE: the first statement fails there and DELETE empties the table.
        try {
            query_.SetSQL(creator_.GetTruncateSql());
            query_.Execute();
        } catch (const std::exception&) {
            try {
                query_.SetSQL(creator_.GetDeleteSql());
                query_.Execute();
            } catch (const std::exception& e) {
                throw std::runtime_error(query_.SQL() + "\r\n" + e.what());
            }
        }
    }
    AfterEmptyHook();
    ChooseStrategy();
    auto executor = CreateWriteExecutor(strategy_);
    executor->SetSqlCreator(&creator_);
    executor->SetFieldNames(&table_->FieldNames.Items());
    executor->SetQuery(&query_);
    executor->Begin();
    executor_ = std::move(executor);
}

void TUniDBWriter::AfterWork() {
    if (!executor_) return;
    std::unique_ptr<TDBWriteExecutor> executor = std::move(executor_);
    executor->Finish();
    AfterCloseHook();
}

void TUniDBWriter::SetValue(int position, const std::string& text, TValueKind kind) {
    if (!executor_) throw std::runtime_error("TUniDBWriter.SetValue: BeforeWork was not called");
    executor_->SetValue(rowCounter_, position, text, kind);
}

void TUniDBWriter::Write() {
    if (!executor_) throw std::runtime_error("TUniDBWriter.Write: BeforeWork was not called");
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
    std::call_once(once, [] {
        TTargetClassRegistry::Instance().Register<TDBWriter>(
            QualifiedClassName("Sqlite", "Writer"), "TDBWriter",
            [] { return std::make_unique<TSqliteWriter>(); });
    });
}

std::unique_ptr<TDBWriter> TDBConvertObjectFactory::CreateWriter() {
    RegisterSqliteWriterClasses();
    auto writer = TTargetClassRegistry::Instance().Create<TDBWriter>(
        QualifiedClassName(KindFromProvider(conn_->ProviderName), "Writer"), "TDBWriter");
    writer->SetConnection(conn_);
    return writer;
}

std::unique_ptr<TDateFormatParser> TDBConvertObjectFactory::CreateDateFormatParser(
    const std::string& kind) {
    return quarnel::CreateDateFormatParser(DateFormatParserClassName(KindFromProvider(kind)));
}

}  // namespace quarnel
