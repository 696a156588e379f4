#pragma once
// The test servers started by the CTest fixture (scripts/test-server.sh): their addresses and
// the credentials of the user on the server that requires authentication.
#include <string>

namespace quarnel::test {

struct ServerAddress {
    std::string host;
    int port = 0;
    std::string text() const { return host + ":" + std::to_string(port); }
};

struct TestServers {
    ServerAddress plain;  // accepts every command without logon
    ServerAddress auth;   // requires SCRAM authentication
    std::string user;
    std::string password;
    std::string authDatabase;
};

// Reads the addresses that the fixture wrote; fails the calling test (fatal) when the fixture
// did not run, since a test labelled "server" must never pass without its server.
const TestServers& GetTestServers();

}  // namespace quarnel::test
