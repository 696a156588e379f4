/*
 * Implements the session services by forwarding each call to one of four factories held by
 * reference. Readers and field discovery go to the MongoDB side; catalogue queries, table creation
 * and writers go to the target side. CreateTable keeps its creation command in FLastCreate so that
 * RunDeferred can run the command's index statements later. Only one command is pending at a time:
 * a newer CreateTable replaces one that RunDeferred has not yet run. NewDataWriter picks an
 * SQL-script writer when a script file name is set, and otherwise the database writer from the
 * target convert factory.
 */
#include "session/SessionServicesImpl.h"

#include <stdexcept>

#include "rows/TableStruct.h"
#include "source/MongoObjectFactory.h"
#include "tables/FieldKindTypeMap.h"
#include "tables/TableCreator.h"
#include "target/DBDictionary.h"
#include "target/DBObjectFactory.h"
#include "util/MyIniFile.h"
#include "writers/DataWriter.h"
#include "writers/SqlWriter.h"

namespace quarnel {

TSessionServicesImpl::TSessionServicesImpl(TMongoObjectFactory& mongo,
                                           TMongoConvertObjectFactory& mongoConvert,
                                           TDBObjectFactory& db, TDBConvertObjectFactory& dbConvert)
    : FMongo(mongo), FMongoConvert(mongoConvert), FDB(db), FDBConvert(dbConvert) {}

TSessionServicesImpl::~TSessionServicesImpl() = default;

std::unique_ptr<TDataReader> TSessionServicesImpl::NewMongoReader() {
    return FMongoConvert.CreateReader();
}

void TSessionServicesImpl::ConfigMongoReader(TDataReader& reader,
                                             const TMongoReaderSettings& settings) {
    // The settings are plain fields of TMongoReader. A reader of any other class is rejected with
    // a logic_error instead of being configured.
    auto* mongo = dynamic_cast<TMongoReader*>(&reader);
    if (!mongo) throw std::logic_error("ConfigMongoReader: not a TMongoReader");
    mongo->SourceKind = settings.SourceKind;
    mongo->QueryText = settings.QueryText;
    mongo->IncludeMongoID = settings.IncludeMongoID;
    mongo->DocumentOrder = settings.DocumentOrder;
    mongo->TypedJson = settings.TypedJson;
    mongo->FlattenDepth = settings.FlattenDepth;
}

TDiscoveryResult TSessionServicesImpl::DiscoverFields(const TMongoReaderSettings& source,
                                                      const TDiscoverySettings& settings,
                                                      const TDiscoveryProgress& progress) {
    // Discovery runs on the open connection's wire rather than on a reader, so it needs no
    // configured reader. Only the source kind and query text are passed; flattening and the _id
    // option do not change what is scanned.
    return quarnel::DiscoverFields(FMongo.GetConnection().Wire(), source.SourceKind,
                                   source.QueryText, settings, progress);
}

std::string TSessionServicesImpl::MongoDatabaseName() {
    return FMongo.GetConnection().Database;
}

std::string TSessionServicesImpl::TargetDatabaseName() {
    return FDB.GetDictionary().GetDatabaseName();
}

std::string TSessionServicesImpl::DefaultSchemaName() {
    return FDB.GetDictionary().GetDefaultSchema();
}

std::vector<std::string> TSessionServicesImpl::TableNames(const std::string& schema) {
    return FDB.GetDictionary().GetTables(schema);
}

void TSessionServicesImpl::FillTableStruct(TDBTableStruct& target) {
    // The whole table list is read afresh and compared with SameText, so "Orders" finds a table
    // listed as "orders".
    bool found = false;
    // SQLite matches table names without regard to case.
    for (const auto& name : FDB.GetDictionary().GetTables(target.Schema))
        if (SameText(name, target.Table)) found = true;
    if (!found)
        throw std::runtime_error("Table " + target.Table +
                                 " does not exist in the target database.");
    // The structure gets the target factory and database type before FillStruct runs.
    target.SetFactory(&FDB);
    target.SetDBType(FDB.GetDBType());
    target.FillStruct();
}

std::string TSessionServicesImpl::CreateTable(const std::string& schema, const std::string& table,
                                              const std::vector<std::string>& fieldTypes) {
    TTableCreateHelper helper;
    // The helper maps the "name=ftType" lines to column definitions for the target database type,
    // and the command creates the table from MappedList.
    helper.MapColumns(fieldTypes, FDB.GetDBType());
    auto command = std::make_unique<TCreateDestTableCommand>(FDB);
    const std::string name = command->CreateFromColumns(schema, table, helper.MappedList);
    // The command is stored only after CreateFromColumns returns. If creation throws, any earlier
    // pending command stays in FLastCreate.
    FLastCreate = std::move(command);
    return name;
}

std::string TSessionServicesImpl::NewTableName(const std::string& table) {
    // A fresh creator for the target type only normalises the name, so the database is not
    // touched.
    return CreateTableCreator(FDB.GetDBType())->NormalizeTableName(table);
}

std::vector<std::string> TSessionServicesImpl::NewColumnNames(
    const std::vector<std::string>& columns) {
    return CreateTableCreator(FDB.GetDBType())->NormalizeColumnNames(columns);
}

void TSessionServicesImpl::RunDeferred() {
    if (!FLastCreate) return;
    // The command is moved out before CreateIndexes runs, so FLastCreate is empty even if index
    // creation throws. A second RunDeferred then does nothing.
    std::unique_ptr<TCreateDestTableCommand> command = std::move(FLastCreate);
    command->CreateIndexes();
}

std::shared_ptr<TDataWriter> TSessionServicesImpl::NewDataWriter(
    TDBTableStruct& target, const TDataWriterSettings& settings) {
    // A non-empty script file name selects the SQL writer. The encoding is set only when one is
    // given; otherwise the writer keeps its own default.
    if (!settings.SaveToSqlFile.empty()) {
        auto writer = std::make_shared<TSqlWriter>();
        writer->SetFileName(settings.SaveToSqlFile);
        if (!settings.SqlToSqlEncoding.empty()) writer->SetEncoding(settings.SqlToSqlEncoding);
        writer->SetTableStruct(&target);
        return writer;
    }
    std::unique_ptr<TDBWriter> writer = FDBConvert.CreateWriter();
    writer->SetTableStruct(&target);
    // The database writer arrives as a unique_ptr and is handed over to shared ownership as a
    // TDataWriter.
    return std::shared_ptr<TDataWriter>(std::move(writer));
}

}  // namespace quarnel
