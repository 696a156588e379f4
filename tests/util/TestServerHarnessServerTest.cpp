// Proves the test-server harness: the fixture started a server and the tests can reach it.
// The exchange is written out by hand (one OP_MSG "ping"), independent of the client code.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "support/TestServer.h"

namespace {

void PutInt32(std::string& out, int32_t v) {
    for (int i = 0; i < 4; ++i)
        out += static_cast<char>((static_cast<uint32_t>(v) >> (8 * i)) & 0xFF);
}

int32_t GetInt32(const std::string& in, std::size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(in[at + i]);
    return static_cast<int32_t>(v);
}

// {ping: 1, $db: "admin"} as BSON.
std::string PingDocument() {
    std::string body;
    body += '\x10';
    body += std::string("ping") + '\0';
    PutInt32(body, 1);
    body += '\x02';
    body += std::string("$db") + '\0';
    PutInt32(body, 6);
    body += std::string("admin") + '\0';
    body += '\0';
    std::string doc;
    PutInt32(doc, static_cast<int32_t>(body.size() + 4));
    return doc + body;
}

std::string Exchange(const quarnel::test::ServerAddress& address, const std::string& request) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    EXPECT_GE(fd, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(static_cast<uint16_t>(address.port));
    inet_pton(AF_INET, address.host.c_str(), &sa.sin_addr);
    EXPECT_EQ(0, connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa)) << std::strerror(errno);
    EXPECT_EQ(static_cast<ssize_t>(request.size()), send(fd, request.data(), request.size(), 0));
    std::string reply;
    char buf[4096];
    while (reply.size() < 4 || reply.size() < static_cast<std::size_t>(GetInt32(reply, 0))) {
        const ssize_t n = recv(fd, buf, sizeof buf, 0);
        if (n <= 0) break;
        reply.append(buf, static_cast<std::size_t>(n));
    }
    close(fd);
    return reply;
}

TEST(TestServerHarness, AnswersARawPing) {
    const auto& servers = quarnel::test::GetTestServers();
    std::vector<quarnel::test::ServerAddress> addresses{servers.plain};
    if (servers.HasAuth()) addresses.push_back(servers.auth);
    for (const auto& address : addresses) {
        SCOPED_TRACE(address.text());
        const std::string doc = PingDocument();
        std::string message;
        PutInt32(message, static_cast<int32_t>(16 + 4 + 1 + doc.size()));
        PutInt32(message, 7);     // request id
        PutInt32(message, 0);     // response to
        PutInt32(message, 2013);  // OP_MSG
        PutInt32(message, 0);     // flag bits
        message += '\0';          // section kind 0: the body document
        message += doc;

        const std::string reply = Exchange(address, message);
        ASSERT_GE(reply.size(), 21u);
        EXPECT_EQ(GetInt32(reply, 0), static_cast<int32_t>(reply.size()));
        EXPECT_EQ(GetInt32(reply, 8), 7);  // answers our request id
        EXPECT_EQ(GetInt32(reply, 12), 2013);
        // The body holds the element ok: 1.0 (type 0x01, name "ok", little-endian double 1.0).
        const std::string okOne =
            std::string("\x01ok\0", 4) + std::string("\0\0\0\0\0\0\xf0\x3f", 8);
        EXPECT_NE(reply.find(okOne), std::string::npos);
    }
}

}  // namespace
