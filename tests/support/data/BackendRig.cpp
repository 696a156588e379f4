/*
 * Sets up both real ends of a conversion for one test. A per-process database on the plain test
 * server is reached through the program's Mongo factory. An SQLite file in the rig's temp folder
 * is reached through the DB factory. Convert factories are built over both connections and
 * combined into session services, which stay installed globally for the rig's lifetime. Insert,
 * Exec and Rows let a test seed the source and inspect the target.
 */
#include "support/data/BackendRig.h"

#include <unistd.h>

#include "mongo/bsonDoc.h"
#include "mongo/mongoWire.h"
#include "session/ConvertSessionObjectFactory.h"
#include "session/SessionServicesImpl.h"
#include "source/MongoObjectFactory.h"
#include "support/TestServer.h"
#include "support/data/ConvertTestData.h"
#include "target/DBObjectFactory.h"
#include "target/SqlConnection.h"
#include "writers/DataWriter.h"

namespace quarnel::test {

namespace {

void DropDatabase(TMongoObjectFactory& mongo) {
    auto command = NewDocument();
    command->Set_Item("dropDatabase", Variant(std::int32_t(1)));
    // The server's answer is not checked, so dropping a database that does not exist is not an
    // error here.
    mongo.GetConnection().Wire().RunCommand(command);
}

}  // namespace

// The process id suffix keeps test processes that run at the same time from sharing a database.
// The SQLite path and the environment overrides are already set by member initialisers before this
// body runs.
BackendRig::BackendRig(const std::string& name) : mongoDb(name + "_" + std::to_string(::getpid())) {
    // Session classes are registered before any factory is made.
    RegisterSessionClasses();
    mongo_ = std::make_unique<TMongoObjectFactory>();
    const TestServers& servers = GetTestServers();
    mongo_->GetLogon().LogonFromCmdLine({"Host=" + servers.plain.host,
                                         "Port=" + std::to_string(servers.plain.port),
                                         "Database=" + mongoDb});
    // Dropped first, so documents left by an earlier run with the same name cannot leak into this
    // test.
    DropDatabase(*mongo_);

    db_ = std::make_unique<TDBObjectFactory>("Sqlite");
    TSqlConnection& c = db_->GetConnection();
    c.Database = sqliteFile;
    // Lets Connect create target.db, which does not exist yet in the fresh folder.
    c.SetSpecificOption("ForceCreateDatabase", "True");
    c.Connect();

    // The convert factories hold the already-connected connections, so they must come after both
    // Connect steps. The services need all four factories.
    mongoConvert_ = std::make_unique<TMongoConvertObjectFactory>(mongo_->GetConnection());
    dbConvert_ = std::make_unique<TDBConvertObjectFactory>(&db_->GetConnection());
    services_ = std::make_unique<TSessionServicesImpl>(*mongo_, *mongoConvert_, *db_, *dbConvert_);
    SetSessionServices(services_.get());
    sessionFactory_ = std::make_unique<TBrevandSessionObjectFactory>();
}

BackendRig::~BackendRig() {
    // The global services pointer is cleared first. The members, services_ included, are destroyed
    // only after this body, so nothing global points at a dead object.
    SetSessionServices(nullptr);
    try {
        // Exceptions are swallowed because a destructor must not throw.
        DropDatabase(*mongo_);
    } catch (...) {
        // The server may be gone already; the database goes with its data folder.
    }
}

void BackendRig::Insert(const std::string& collection, const std::vector<std::string>& jsonDocs) {
    InsertJsonDocuments(mongo_->GetConnection().Wire(), collection, jsonDocs);
}

void BackendRig::Exec(const std::string& sql) {
    db_->GetConnection().ExecSql(sql);
}

// A separate connection, so rows still uncommitted on the DB factory's connection are not seen.
std::vector<std::string> BackendRig::Rows(const std::string& sql) {
    return ReadSqliteRows(sqliteFile, sql);
}

}  // namespace quarnel::test
