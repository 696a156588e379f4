#pragma once
// The program's connection to a MongoDB server and the catalogue of its databases and
// collections.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace quarnel {

class TMongoWire;

class TMongoConnection {
  public:
    TMongoConnection();
    ~TMongoConnection();
    TMongoConnection(const TMongoConnection&) = delete;
    TMongoConnection& operator=(const TMongoConnection&) = delete;

    std::string Host;
    std::int32_t Port = 27017;
    std::string Database;
    std::string Username;
    std::string Password;
    // Database that holds the user ("authSource"); empty: the user is authenticated against
    // Database.
    std::string AuthDatabase;

    // Opens the wire connection (freeing any earlier one without a logout) and, when both the
    // user name and the password are given, authenticates. On an authentication failure the
    // connection is closed and a plain error with the failure's message is raised.
    void Connect();
    // Logs out (when authenticated) and closes. A failing logout leaves the connection open.
    void Disconnect();
    // True when a wire connection exists and the server answers a ping.
    bool IsConnected();
    // Runs a command given as JSON text and returns the answer as JSON text.
    std::string RunCommand(const std::string& commandJson);
    // The answer of buildInfo as JSON text.
    std::string GetServerVersion();

    // The open wire connection; raises EMongoNotConnected "MongoWire: not connected" when
    // there is none.
    TMongoWire& Wire();
    TMongoWire* WireOrNull() const { return wire_.get(); }

  private:
    std::unique_ptr<TMongoWire> wire_;
};

class TMongoDictionary {
  public:
    explicit TMongoDictionary(TMongoConnection& connection) : connection_(&connection) {}

    // The names of the server's databases, in the server's order.
    std::vector<std::string> GetDatabaseNames();
    std::string GetDatabaseName() const { return connection_->Database; }
    // The names of the collections of the connection's database, in the server's order; every
    // batch of the server's cursor is read.
    std::vector<std::string> GetCollectionNames();

    TMongoConnection& Connection() const { return *connection_; }

    // Batch size asked of listCollections; 0 leaves it to the server.
    int ListCollectionsBatchSize = 0;

  private:
    TMongoConnection* connection_;
};

}  // namespace quarnel
