#pragma once
// The program's connection to a MongoDB server and the catalogue of its databases and
// collections.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "source/MongoServerSelection.h"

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
    // TLS, several hosts, SRV, replica sets, read preference, timeouts: what a connection
    // string or the TLS settings add to Host and Port.
    TMongoServerOptions Server;

    // Opens the wire connection (freeing any earlier one without a logout) to the server that
    // Server selects and, when both the user name and the password are given, authenticates.
    // Failures name the server: "Cannot connect to h:27017: connection refused", "No primary
    // found in replica set ...", "MongoWire: failed to authenticate as "u" on h:27017". On an
    // authentication failure the connection is closed and a plain error raised.
    void Connect();
    // host:port of the server connected to; empty while closed.
    std::string ConnectedServer() const;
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
    TMongoHostPort connectedTo_;
};

// Logs on with one mechanism ("SCRAM-SHA-1", "SCRAM-SHA-256", "MONGODB-CR"), or with each in
// turn for an empty name or "DEFAULT".
void AuthenticateWith(TMongoWire& wire, const std::string& mechanism, const std::string& user,
                      const std::string& password, const std::string& authDatabase);
// "authMechanism X is not supported; use ...".
std::string UnsupportedMechanismMessage(const std::string& mechanism);
// The warning logged whenever a connection is opened without certificate checks.
std::string TlsChecksOffWarning(const std::string& server);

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
