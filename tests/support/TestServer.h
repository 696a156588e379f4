#pragma once
// The test servers started by the CTest fixture (scripts/test-server.sh). Every server test runs
// once per server implementation (FerretDB, mongo-java-server); CTest names the one a run is
// for, and this hands its address, and the user of its authenticating instance when it has one.
#include <string>

namespace quarnel::test {

struct ServerAddress {
    std::string host;
    int port = 0;
    std::string text() const { return host + ":" + std::to_string(port); }
};

struct TestServers {
    std::string name;     // "ferretdb" or "mongo-java-server"
    ServerAddress plain;  // accepts every command without logon
    // An instance that requires SCRAM authentication, with one user; absent (port 0) on a
    // server without authentication.
    ServerAddress auth;
    std::string user;
    std::string password;
    std::string authDatabase;
    // Put first on PYTHONPATH for pymongo to reach this server (empty: the installed pymongo).
    std::string pythonPath;

    bool HasAuth() const { return auth.port != 0; }
    bool IsFerretDB() const { return name == "ferretdb"; }
    bool IsJavaServer() const { return name == "mongo-java-server"; }
    // "python3", with this server's PYTHONPATH in front when it needs one: a shell command
    // prefix for scripts that use pymongo.
    std::string Python() const;
};

// Reads the description that the fixture wrote; fails the calling test (fatal) when the fixture
// did not run, since a test labelled "server" must never pass without its server.
const TestServers& GetTestServers();

}  // namespace quarnel::test

// Skips the calling test on a server without authentication, saying so.
#define QUARNEL_SKIP_WITHOUT_AUTH_SERVER()                                                   \
    do {                                                                                     \
        if (!::quarnel::test::GetTestServers().HasAuth())                                    \
            GTEST_SKIP() << ::quarnel::test::GetTestServers().name                           \
                         << " has no authentication: logons with a user are tested against " \
                            "FerretDB";                                                      \
    } while (0)
