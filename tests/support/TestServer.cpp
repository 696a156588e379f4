/*
 * Loads, once per process, the test servers' description from the server.env file in the folder
 * that QUARNEL_TEST_SERVER_DIR names. The file holds KEY=VALUE lines. The plain address and the
 * server name are required. The authenticating instance is filled only when its address key is
 * present. Every test then shares the one cached TestServers.
 */
#include "support/TestServer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <stdexcept>

namespace quarnel::test {

namespace {

ServerAddress ParseAddress(const std::string& text) {
    const auto colon = text.rfind(':');
    if (colon == std::string::npos) throw std::runtime_error("bad test server address: " + text);
    return ServerAddress{text.substr(0, colon), std::stoi(text.substr(colon + 1))};
}

std::string Value(const std::map<std::string, std::string>& values, const std::string& key) {
    const auto it = values.find(key);
    return it == values.end() ? std::string() : it->second;
}

// Each line splits at its first '=', so a value may itself contain '='. Lines without '=' are
// skipped, and a repeated key keeps its last value.
TestServers Load() {
    const char* dir = std::getenv("QUARNEL_TEST_SERVER_DIR");
    if (dir == nullptr || *dir == '\0') {
        throw std::runtime_error("QUARNEL_TEST_SERVER_DIR is not set: run the tests through ctest");
    }
    std::ifstream in(std::string(dir) + "/server.env");
    if (!in)
        throw std::runtime_error(std::string("test server not started: no ") + dir + "/server.env");
    std::map<std::string, std::string> values;
    for (std::string line; std::getline(in, line);) {
        const auto eq = line.find('=');
        if (eq != std::string::npos) values[line.substr(0, eq)] = line.substr(eq + 1);
    }
    TestServers s;
    // at() throws std::out_of_range when a required key is missing.
    s.name = values.at("QUARNEL_TEST_SERVER_NAME");
    s.plain = ParseAddress(values.at("QUARNEL_MONGO_ADDR"));
    // Without the auth address, auth keeps port 0 (HasAuth is false), and user, password and
    // database stay empty.
    if (values.count("QUARNEL_MONGO_AUTH_ADDR")) {
        s.auth = ParseAddress(values.at("QUARNEL_MONGO_AUTH_ADDR"));
        s.user = values.at("QUARNEL_MONGO_AUTH_USER");
        s.password = values.at("QUARNEL_MONGO_AUTH_PASSWORD");
        s.authDatabase = values.at("QUARNEL_MONGO_AUTH_DATABASE");
    }
    s.pythonPath = Value(values, "QUARNEL_PYTHONPATH");
    return s;
}

}  // namespace

std::string TestServers::Python() const {
    if (pythonPath.empty()) return "python3";
    // The path is single-quoted for the shell. ${PYTHONPATH:+:$PYTHONPATH} appends the caller's
    // PYTHONPATH after a colon only when it is set and not empty.
    return "PYTHONPATH='" + pythonPath + "'${PYTHONPATH:+:$PYTHONPATH} python3";
}

const TestServers& GetTestServers() {
    // A function-local static is initialised once, even across threads. If Load throws, the static
    // stays uninitialised and the next call tries again.
    static const TestServers servers = Load();
    return servers;
}

}  // namespace quarnel::test
