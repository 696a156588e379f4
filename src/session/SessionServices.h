#pragma once
// What the session models need from the open connections of both sides: the MongoDB reader and
// database name, and the target catalogue, table creation and writers. The application installs
// one implementation over its object factories; a session that needs a connection while none is
// installed fails with kNoSessionServicesMessage.
#include <memory>
#include <string>
#include <vector>

#include "source/FieldDiscovery.h"

namespace quarnel {

class TDataReader;
class TDataWriter;
class TDBTableStruct;

inline constexpr const char* kNoSessionServicesMessage =
    "No database connection: log on to the MongoDB server and the SQLite file first.";

// How a MongoDB reader is pointed at its source.
struct TMongoReaderSettings {
    TSourceKind SourceKind = TSourceKind::Table;
    std::string QueryText;  // "<collection>.find()" or the query as the user wrote it
    bool IncludeMongoID = false;
    // Columns in the order the fields first appear in the documents instead of the hash order.
    bool DocumentOrder = false;
    // Embedded documents and arrays as relaxed Extended JSON.
    bool TypedJson = false;
    // Embedded documents split into columns down to this many levels (0: none).
    int FlattenDepth = 0;
    bool operator==(const TMongoReaderSettings&) const = default;
};

// The writer's settings taken from the destination options.
struct TDataWriterSettings {
    std::string SaveToSqlFile;  // not empty: write an SQL script instead of the database
    std::string SqlToSqlEncoding;
};

class TSessionServices {
  public:
    virtual ~TSessionServices() = default;

    // Source side.
    virtual std::unique_ptr<TDataReader> NewMongoReader() = 0;
    virtual void ConfigMongoReader(TDataReader& reader, const TMongoReaderSettings& settings) = 0;
    // The database of the open MongoDB connection.
    virtual std::string MongoDatabaseName() = 0;
    // Scans the documents the reader settings name for their fields (see DiscoverFields).
    virtual TDiscoveryResult DiscoverFields(const TMongoReaderSettings& source,
                                            const TDiscoverySettings& settings,
                                            const TDiscoveryProgress& progress);

    // Target side.
    virtual std::string TargetDatabaseName() = 0;
    virtual std::string DefaultSchemaName() = 0;
    // The tables of the schema, as the catalogue lists them (read afresh).
    virtual std::vector<std::string> TableNames(const std::string& schema) = 0;
    // Fills the structure's field names, types and database types from the catalogue, for the
    // structure's Schema and Table.
    virtual void FillTableStruct(TDBTableStruct& target) = 0;
    // Creates a table from "name=ftType" lines; returns the name the table was created under.
    virtual std::string CreateTable(const std::string& schema, const std::string& table,
                                    const std::vector<std::string>& fieldTypes) = 0;
    // The names CreateTable gives a table proposed as `table`, and columns proposed as
    // `columns` (in order); nothing is created.
    virtual std::string NewTableName(const std::string& table) = 0;
    virtual std::vector<std::string> NewColumnNames(const std::vector<std::string>& columns) = 0;
    // Runs the statements the last table creation deferred (indexes).
    virtual void RunDeferred() = 0;
    // The writer of one target structure (database or SQL-script writer).
    virtual std::shared_ptr<TDataWriter> NewDataWriter(TDBTableStruct& target,
                                                       const TDataWriterSettings& settings) = 0;
};

// The process-wide services (not owned); null until the application installs them.
TSessionServices* GetSessionServices();
void SetSessionServices(TSessionServices* services);
// The installed services; raises kNoSessionServicesMessage when none are installed.
TSessionServices& RequireSessionServices();

}  // namespace quarnel
