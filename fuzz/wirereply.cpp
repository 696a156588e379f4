// Wire replies: the client's reply parsing fed raw bytes. A small server on a loopback port
// answers each request of the client with the next message of the input: the input is a row
// of messages, each as long as its own first 4 bytes say; a message whose responseTo field is
// 0 gets the id of the request it answers, any other keeps its own. What is left when a length
// does not fit is sent as it stands and the connection closed. The client shakes hands, runs a
// command, reads a cursor to its end and counts a collection; every step either works or raises
// the client's own errors.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include "mongo/bsonDoc.h"
#include "mongo/bsonUtils.h"
#include "mongo/mongoWire.h"
#include "mongo/simpleSock.h"

namespace {

std::int32_t I32(const std::string& b, std::size_t at) {
    std::uint32_t u = 0;
    for (int i = 0; i < 4; ++i) u |= std::uint32_t(std::uint8_t(b[at + i])) << (8 * i);
    return std::int32_t(u);
}

bool ReadExactly(int fd, std::string& out, std::size_t size) {
    out.resize(size);
    std::size_t got = 0;
    while (got < size) {
        const ssize_t n = ::recv(fd, out.data() + got, size - got, 0);
        if (n <= 0) return false;
        got += std::size_t(n);
    }
    return true;
}

void SendAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n <= 0) return;
        data += n;
        size -= std::size_t(n);
    }
}

class ReplyServer {
  public:
    ReplyServer() {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&addr), len) != 0 ||
            ::listen(listener_, 4) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
            std::abort();
        port_ = ntohs(addr.sin_port);
        std::thread([this] { Serve(); }).detach();
    }

    std::uint16_t Port() const { return port_; }

    void SetInput(std::string input) {
        std::lock_guard lock(mutex_);
        input_ = std::move(input);
    }

  private:
    void Serve() {
        for (;;) {
            const int fd = ::accept(listener_, nullptr, nullptr);
            if (fd < 0) continue;
            std::string rest;
            {
                std::lock_guard lock(mutex_);
                rest = input_;
            }
            Answer(fd, rest);
            ::close(fd);
        }
    }

    static void Answer(int fd, std::string& rest) {
        std::string head, body;
        while (ReadExactly(fd, head, 16)) {
            const std::int32_t length = I32(head, 0);
            if (length < 16 || !ReadExactly(fd, body, std::size_t(length) - 16)) return;
            const std::int32_t requestId = I32(head, 4);
            const std::int32_t opCode = I32(head, 12);
            if (opCode == 2007) continue;  // OP_KILL_CURSORS gets no answer
            if (rest.size() < 16) {
                SendAll(fd, rest.data(), rest.size());
                return;
            }
            const std::int32_t size = I32(rest, 0);
            if (size < 16 || std::size_t(size) > rest.size()) {
                SendAll(fd, rest.data(), rest.size());
                return;
            }
            std::string message = rest.substr(0, std::size_t(size));
            rest.erase(0, std::size_t(size));
            if (I32(message, 8) == 0) {
                for (int i = 0; i < 4; ++i)
                    message[8 + i] = char(std::uint32_t(requestId) >> (8 * i));
            }
            SendAll(fd, message.data(), message.size());
        }
    }

    int listener_ = -1;
    std::uint16_t port_ = 0;
    std::mutex mutex_;
    std::string input_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quarnel;
    static ReplyServer server;
    server.SetInput(std::string(reinterpret_cast<const char*>(data), size));
    TMongoWire wire("fuzz");
    // A reply shorter than it claims waits for bytes that never come: the server closes the
    // connection, and the timeout bounds any other wait.
    wire.Socket().SetReceiveTimeout(2000);
    try {
        wire.Open("127.0.0.1", server.Port());
        try {
            wire.RunCommand(JsonToBson("{\"ping\":1}"));
        } catch (const EMongoCommandError&) {
        }
        {
            TMongoWireQuery query(wire);
            query.NumberToReturn = 2;
            query.Query("items", JsonToBson("{\"a\":1}"));
            IBSONDocumentPtr doc = NewDocument();
            for (int i = 0; i < 64 && query.Next(doc); ++i) {
            }
        }
        wire.Count("items");
    } catch (const EMongoException&) {
    } catch (const ETcpSocketError&) {
    } catch (const EBSONException&) {
    }
    return 0;
}
