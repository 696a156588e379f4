#pragma once
// The session services over the open connections: MongoDB readers from the Mongo convert
// factory, the SQLite catalogue, table creation and writers from the target factories.
#include <memory>

#include "session/SessionServices.h"

namespace quarnel {

class TMongoObjectFactory;
class TMongoConvertObjectFactory;
class TDBObjectFactory;
class TDBConvertObjectFactory;
class TCreateDestTableCommand;

class TSessionServicesImpl : public TSessionServices {
  public:
    // References, not owned; they must outlive the services.
    TSessionServicesImpl(TMongoObjectFactory& mongo, TMongoConvertObjectFactory& mongoConvert,
                         TDBObjectFactory& db, TDBConvertObjectFactory& dbConvert);
    ~TSessionServicesImpl() override;

    std::unique_ptr<TDataReader> NewMongoReader() override;
    void ConfigMongoReader(TDataReader& reader, const TMongoReaderSettings& settings) override;
    std::string MongoDatabaseName() override;
    TDiscoveryResult DiscoverFields(const TMongoReaderSettings& source,
                                    const TDiscoverySettings& settings,
                                    const TDiscoveryProgress& progress) override;

    std::string TargetDatabaseName() override;
    std::string DefaultSchemaName() override;
    std::vector<std::string> TableNames(const std::string& schema) override;
    // Raises "Table <name> does not exist in the target database." for a missing table.
    void FillTableStruct(TDBTableStruct& target) override;
    std::string CreateTable(const std::string& schema, const std::string& table,
                            const std::vector<std::string>& fieldTypes) override;
    std::string NewTableName(const std::string& table) override;
    std::vector<std::string> NewColumnNames(const std::vector<std::string>& columns) override;
    void RunDeferred() override;
    std::shared_ptr<TDataWriter> NewDataWriter(TDBTableStruct& target,
                                               const TDataWriterSettings& settings) override;

  private:
    TMongoObjectFactory& FMongo;
    TMongoConvertObjectFactory& FMongoConvert;
    TDBObjectFactory& FDB;
    TDBConvertObjectFactory& FDBConvert;
    std::unique_ptr<TCreateDestTableCommand> FLastCreate;
};

}  // namespace quarnel
