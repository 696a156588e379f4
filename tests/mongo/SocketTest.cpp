// The TCP socket against loopback listeners made by the test.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "mongo/simpleSock.h"

namespace quarnel {
namespace {

// A listening socket on a free loopback port of the given family.
class Listener {
  public:
    explicit Listener(int family = AF_INET, int backlog = 8) {
        fd_ = ::socket(family, SOCK_STREAM, 0);
        if (fd_ < 0) return;
        sockaddr_storage addr{};
        socklen_t len;
        if (family == AF_INET) {
            auto* a = reinterpret_cast<sockaddr_in*>(&addr);
            a->sin_family = AF_INET;
            a->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            len = sizeof *a;
        } else {
            auto* a = reinterpret_cast<sockaddr_in6*>(&addr);
            a->sin6_family = AF_INET6;
            a->sin6_addr = in6addr_loopback;
            len = sizeof *a;
        }
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&addr), len) != 0 ||
            ::listen(fd_, backlog) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
            ::close(fd_);
            fd_ = -1;
            return;
        }
        port_ = family == AF_INET ? ntohs(reinterpret_cast<sockaddr_in*>(&addr)->sin_port)
                                  : ntohs(reinterpret_cast<sockaddr_in6*>(&addr)->sin6_port);
    }
    ~Listener() {
        if (fd_ >= 0) ::close(fd_);
    }
    bool ok() const { return fd_ >= 0; }
    std::uint16_t port() const { return port_; }
    int Accept() { return ::accept(fd_, nullptr, nullptr); }

  private:
    int fd_ = -1;
    std::uint16_t port_ = 0;
};

// A port on which nothing listens: bound, then closed.
std::uint16_t ClosedPort() {
    Listener l;
    return l.port();
}

struct AddressCase {
    int family;
    const char* host;
};

// Literal addresses of both families, and a name that may resolve to ::1 before 127.0.0.1
// (the listener is IPv4 only, so the IPv4 address must be tried after a refused IPv6 one).
TEST(SocketTest, ConnectsAndExchangesBytes) {
    const AddressCase cases[] = {{AF_INET, "127.0.0.1"}, {AF_INET6, "::1"}, {AF_INET, "localhost"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.host);
        Listener listener(c.family);
        if (!listener.ok()) {
            ASSERT_EQ(c.family, AF_INET6) << "IPv4 loopback must be available";
            continue;  // no IPv6 on this machine
        }
        TTcpSocket socket;
        socket.Connect(c.host, listener.port());
        EXPECT_TRUE(socket.Connected());
        socket.SetNoDelay(true);
        const int peer = listener.Accept();
        ASSERT_GE(peer, 0);
        EXPECT_EQ(socket.SendBuf("ping", 4), 4u);
        char got[8] = {};
        ASSERT_EQ(::recv(peer, got, 4, MSG_WAITALL), 4);
        EXPECT_STREQ(got, "ping");
        ASSERT_EQ(::send(peer, "pong!", 5, 0), 5);
        char back[8] = {};
        EXPECT_EQ(socket.ReceiveAll(back, 5), 5u);
        EXPECT_STREQ(back, "pong!");
        // The peer closes: a receive returns 0 instead of failing.
        ::close(peer);
        EXPECT_EQ(socket.ReceiveBuf(back, sizeof back), 0u);
    }
}

// A send far larger than the socket buffers is delivered whole while the peer reads slowly.
TEST(SocketTest, SendDeliversEveryByte) {
    Listener listener;
    ASSERT_TRUE(listener.ok());
    TTcpSocket socket;
    socket.Connect("127.0.0.1", listener.port());
    const int peer = listener.Accept();
    ASSERT_GE(peer, 0);
    std::string data(8 << 20, '\0');
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = char(i * 31 + (i >> 13));
    std::string received;
    std::thread reader([&] {
        std::vector<char> buf(7000);
        for (;;) {
            const ssize_t n = ::recv(peer, buf.data(), buf.size(), 0);
            if (n <= 0) break;
            received.append(buf.data(), std::size_t(n));
        }
    });
    EXPECT_EQ(socket.SendBuf(data.data(), data.size()), data.size());
    socket.Disconnect();
    reader.join();
    ::close(peer);
    EXPECT_FALSE(socket.Connected());
    EXPECT_TRUE(received == data);
}

// Each way of failing to connect has its own message, and each names the server.
TEST(SocketTest, ConnectFailuresNameTheServerAndTheCause) {
    const std::uint16_t closed = ClosedPort();
    struct Case {
        const char* host;
        std::uint16_t port;
        std::string message;
        TSocketFailure failure;
    };
    const Case cases[] = {
        {"127.0.0.1", closed,
         "Cannot connect to 127.0.0.1:" + std::to_string(closed) + ": connection refused",
         TSocketFailure::Refused},
        {"no-such-host.invalid", 27017,
         "Cannot connect to no-such-host.invalid:27017: unknown host", TSocketFailure::UnknownHost},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host);
        TTcpSocket socket;
        try {
            socket.Connect(c.host, c.port);
            FAIL() << "connect succeeded";
        } catch (const ETcpSocketError& e) {
            EXPECT_EQ(e.what(), c.message);
            EXPECT_EQ(e.Failure(), c.failure);
        }
        EXPECT_FALSE(socket.Connected());
    }
    // A resolver in place of the system's: its addresses are used, none means unknown.
    TTcpSocket socket;
    socket.SetResolver(
        [](const std::string&, std::uint16_t) { return std::vector<TSocketAddress>{}; });
    try {
        socket.Connect("localhost", 1);
        FAIL() << "connect succeeded";
    } catch (const ETcpSocketError& e) {
        EXPECT_STREQ(e.what(), "Cannot connect to localhost:1: unknown host");
    }
    EXPECT_EQ(HostPortText("::1", 27017), "[::1]:27017");
}

// A server that accepts but never answers ends in an error, and the socket is disconnected.
TEST(SocketTest, ReceiveTimesOut) {
    Listener listener;
    ASSERT_TRUE(listener.ok());
    TTcpSocket socket;
    socket.SetReceiveTimeout(200);
    socket.Connect("127.0.0.1", listener.port());
    const int peer = listener.Accept();
    char buf[4];
    try {
        socket.ReceiveBuf(buf, sizeof buf);
        FAIL() << "receive from a silent server returned";
    } catch (const ETcpSocketError& e) {
        EXPECT_STREQ(e.what(), std::strerror(ETIMEDOUT));
    }
    EXPECT_FALSE(socket.Connected());
    ::close(peer);
}

// With a full accept queue the kernel drops further connection attempts, so the connect
// would wait for the whole system retry period without its own timeout.
TEST(SocketTest, ConnectTimesOut) {
    Listener listener(AF_INET, 0);
    ASSERT_TRUE(listener.ok());
    std::vector<std::unique_ptr<TTcpSocket>> fillers;
    bool timedOut = false;
    for (int i = 0; i < 8 && !timedOut; ++i) {
        auto s = std::make_unique<TTcpSocket>();
        s->SetConnectTimeout(300);
        try {
            s->Connect("127.0.0.1", listener.port());
        } catch (const ETcpSocketError& e) {
            EXPECT_EQ(e.what(), "Cannot connect to 127.0.0.1:" + std::to_string(listener.port()) +
                                    ": timed out after 300 ms");
            EXPECT_EQ(e.Failure(), TSocketFailure::TimedOut);
            timedOut = true;
        }
        fillers.push_back(std::move(s));
    }
    EXPECT_TRUE(timedOut);
}

TEST(SocketTest, UnconnectedSocketRefusesTraffic) {
    TTcpSocket socket;
    char buf[4] = {};
    EXPECT_THROW(socket.SendBuf(buf, 4), ETcpSocketError);
    EXPECT_THROW(socket.ReceiveBuf(buf, 4), ETcpSocketError);
    EXPECT_THROW(socket.SetNoDelay(true), ETcpSocketError);
    EXPECT_EQ(TTcpSocket().ConnectTimeout(), 10'000);
    EXPECT_EQ(TTcpSocket().ReceiveTimeout(), 300'000);
}

}  // namespace
}  // namespace quarnel
