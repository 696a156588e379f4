/*
 * Loads, once per process, the addresses of the two TLS listeners and the folder of their PEM
 * files. They come from the same server.env that the plain server description uses. A missing
 * listener key is reported with a hint about installing openssl.
 */
#include "support/TlsTestServer.h"

#include <cstdlib>
#include <fstream>
#include <map>
#include <stdexcept>

namespace quarnel::test {

namespace {

// The value has the form host:port and is split at the last colon, as in the plain server loader.
ServerAddress Address(const std::map<std::string, std::string>& values, const std::string& key) {
    const auto it = values.find(key);
    if (it == values.end()) {
        throw std::runtime_error("no TLS test server (" + key +
                                 "): is openssl installed (scripts/install.sh)?");
    }
    const auto colon = it->second.rfind(':');
    return ServerAddress{it->second.substr(0, colon), std::stoi(it->second.substr(colon + 1))};
}

TlsTestServers Load() {
    const char* dir = std::getenv("QUARNEL_TEST_SERVER_DIR");
    if (dir == nullptr || *dir == '\0') {
        throw std::runtime_error("QUARNEL_TEST_SERVER_DIR is not set: run the tests through ctest");
    }
    // A missing file is not reported on its own here. values stays empty, and the first Address
    // call throws for QUARNEL_MONGO_TLS_ADDR.
    std::ifstream in(std::string(dir) + "/server.env");
    std::map<std::string, std::string> values;
    for (std::string line; std::getline(in, line);) {
        const auto eq = line.find('=');
        if (eq != std::string::npos) values[line.substr(0, eq)] = line.substr(eq + 1);
    }
    TlsTestServers s;
    s.tls = Address(values, "QUARNEL_MONGO_TLS_ADDR");
    s.tlsClient = Address(values, "QUARNEL_MONGO_TLS_CLIENT_ADDR");
    // at() throws std::out_of_range when the folder key is absent.
    s.files = values.at("QUARNEL_MONGO_TLS_FILES");
    return s;
}

}  // namespace

const TlsTestServers& GetTlsTestServers() {
    // Initialised once. A throwing Load leaves it uninitialised, so a later call retries.
    static const TlsTestServers servers = Load();
    return servers;
}

}  // namespace quarnel::test
