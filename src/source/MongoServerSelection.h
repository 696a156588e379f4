#pragma once
// Finding the server to read from: one host as given, the members of a replica set (from a
// host list, a replicaSet name or the SRV records of a mongodb+srv:// name), each asked for its
// role with the handshake, and the member the read preference asks for.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "mongo/TlsSession.h"
#include "mongo/simpleSock.h"
#include "source/MongoConnectionString.h"

namespace quarnel {

class TMongoWire;

// The logger that says which server is being connected to, and how long that may take, before
// the wait begins; a run attaches its log to it.
inline constexpr const char* kConnectLoggerName = "connect";

struct TMongoServerOptions {
    // The hosts to start from; empty: the connection's Host and Port.
    std::vector<TMongoHostPort> Hosts;
    // A mongodb+srv:// name whose SRV records list the hosts (TLS is then on by default).
    std::string SrvHost;
    TTlsOptions Tls;
    std::string ReplicaSet;
    TReadPreferenceMode ReadPreference = TReadPreferenceMode::Primary;
    std::optional<bool> DirectConnection;
    int ConnectTimeoutMs = TTcpSocket::DefaultConnectTimeoutMs;
    int SocketTimeoutMs = TTcpSocket::DefaultReceiveTimeoutMs;
    // The whole search for a server to read from, every member asked; 0 or less: no limit.
    static constexpr int DefaultServerSelectionTimeoutMs = 30'000;
    int ServerSelectionTimeoutMs = DefaultServerSelectionTimeoutMs;
    // Empty: MONGODB-CR, then SCRAM-SHA-1, then SCRAM-SHA-256.
    std::string AuthMechanism;
    // Name servers for the SRV and TXT look-ups and the hosts they name ("127.0.0.1:5353");
    // empty: the system's resolver.
    std::string DnsServers;

    bool operator==(const TMongoServerOptions&) const = default;
};

struct TSelectedServer {
    std::unique_ptr<TMongoWire> Wire;
    TMongoHostPort Address;
    // authSource from the SRV name's TXT record, when it gave one.
    std::string DnsAuthSource;
};

// Opens the connection to the server to read from, on `database`. With one host and no
// replica set name, that host, unless it is a replica set member that names another primary
// (directConnection=true: that host whatever its role). Otherwise every member is asked until
// the read preference is met. Raises a plain error naming each host tried and why, such as
// "No primary found in replica set \"rs0\" (tried: a:27017: secondary; Cannot connect to
// b:27017: connection refused)"; a single host's own error passes unchanged.
TSelectedServer SelectMongoServer(const std::string& database,
                                  const std::vector<TMongoHostPort>& seeds,
                                  const TMongoServerOptions& options);

}  // namespace quarnel
