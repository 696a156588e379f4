#pragma once
// Session services over in-memory collections and an in-memory target catalogue, for tests that
// exercise session files and item maps without servers.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "rows/DataReader.h"
#include "session/SessionServices.h"

namespace quarnel::test {

struct FakeCollection {
    std::vector<std::string> columns;
    std::vector<std::vector<std::string>> rows;
};

struct FakeTable {
    std::vector<std::pair<std::string, std::string>> fields;  // name, database type
};

class FakeSessionServices : public TSessionServices {
  public:
    FakeSessionServices();
    ~FakeSessionServices() override;

    std::map<std::string, FakeCollection> collections;
    std::map<std::string, FakeTable> tables;
    std::string mongoDatabase = "shop";
    std::string targetDatabase = "/data/shop.db";
    std::string defaultSchema;
    std::vector<std::string> createdTables;
    int deferredRuns = 0;
    bool failCreate = false;
    int readersMade = 0;
    TMongoReaderSettings lastSettings;
    // Every discovery asked for; each finds the columns of its collection in every row.
    std::vector<TDiscoverySettings> discoveries;

    std::unique_ptr<TDataReader> NewMongoReader() override;
    void ConfigMongoReader(TDataReader& reader, const TMongoReaderSettings& settings) override;
    std::string MongoDatabaseName() override { return mongoDatabase; }
    TDiscoveryResult DiscoverFields(const TMongoReaderSettings& source,
                                    const TDiscoverySettings& settings,
                                    const TDiscoveryProgress& progress) override;
    std::string TargetDatabaseName() override { return targetDatabase; }
    std::string DefaultSchemaName() override { return defaultSchema; }
    std::vector<std::string> TableNames(const std::string& schema) override;
    void FillTableStruct(TDBTableStruct& target) override;
    std::string CreateTable(const std::string& schema, const std::string& table,
                            const std::vector<std::string>& fieldTypes) override;
    // Tables are named as CreateTable names them; columns keep their names.
    std::string NewTableName(const std::string& table) override;
    std::vector<std::string> NewColumnNames(const std::vector<std::string>& columns) override {
        return columns;
    }
    void RunDeferred() override { ++deferredRuns; }
    std::shared_ptr<TDataWriter> NewDataWriter(TDBTableStruct&,
                                               const TDataWriterSettings&) override {
        return nullptr;
    }
};

// Installs the services for the life of the object.
class ScopedSessionServices {
  public:
    explicit ScopedSessionServices(TSessionServices& services) { SetSessionServices(&services); }
    ~ScopedSessionServices() { SetSessionServices(nullptr); }
};

}  // namespace quarnel::test
