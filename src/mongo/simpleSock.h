#pragma once
// A thin blocking TCP client socket, optionally with TLS (TlsSession.h). Names are resolved
// for IPv4 and IPv6 and every address the resolver returns is tried in turn. Connecting and
// receiving are bounded by timeouts so that a dead or silent server ends in an error instead
// of a hang.
#include <sys/socket.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "mongo/TlsSession.h"

namespace quarnel {

// What kind of failure an ETcpSocketError reports.
enum class TSocketFailure {
    Other,
    Refused,
    UnknownHost,
    TimedOut,
    TlsHandshake,
    CertificateUntrusted,
    HostNameMismatch,
    TlsSetup,
};

// Every socket failure. Failures of Connect name the server ("Cannot connect to h:27017:
// connection refused", "TLS handshake with h:27017 failed: ..."); failures of an open
// connection carry the system's text for the error.
class ETcpSocketError : public std::runtime_error {
  public:
    explicit ETcpSocketError(const std::string& message,
                             TSocketFailure failure = TSocketFailure::Other)
        : std::runtime_error(message), failure_(failure) {}
    explicit ETcpSocketError(const char* message) : ETcpSocketError(std::string(message)) {}
    TSocketFailure Failure() const { return failure_; }

  private:
    TSocketFailure failure_;
};

// One address to connect to.
struct TSocketAddress {
    sockaddr_storage address{};
    socklen_t length = 0;
};
// Resolves a host name for Connect: the addresses to try in order, none for an unknown host;
// any other failure raises with the resolver's reason as message.
using TAddressResolver =
    std::function<std::vector<TSocketAddress>(const std::string& host, std::uint16_t port)>;

// "host:port", with an IPv6 literal in brackets.
std::string HostPortText(const std::string& host, std::uint16_t port);

class TTcpSocket {
  public:
    static constexpr int DefaultConnectTimeoutMs = 10'000;
    static constexpr int DefaultReceiveTimeoutMs = 300'000;

    TTcpSocket() = default;
    ~TTcpSocket();
    TTcpSocket(const TTcpSocket&) = delete;
    TTcpSocket& operator=(const TTcpSocket&) = delete;

    // Resolves the host (an empty host means this machine) and connects to the first address
    // that accepts within the connect timeout. Any earlier connection is closed first.
    void Connect(const std::string& host, std::uint16_t port);
    // Shuts the connection down in both directions; the handle stays until the next Connect
    // or destruction.
    void Disconnect();
    bool Connected() const { return connected_; }

    // One receive of at most `size` bytes; 0 when the peer has closed. Waits at most the
    // receive timeout. On failure the socket is disconnected and ETcpSocketError raised.
    std::size_t ReceiveBuf(void* buffer, std::size_t size);
    // Receives exactly `size` bytes unless the peer closes first; returns the count received.
    std::size_t ReceiveAll(void* buffer, std::size_t size);
    // Sends every byte (looping over partial sends); returns `length`. On failure the socket
    // is disconnected and ETcpSocketError raised.
    std::size_t SendBuf(const void* buffer, std::size_t length);

    void SetNoDelay(bool on);

    // Timeouts in milliseconds; 0 or less waits without limit.
    void SetConnectTimeout(int ms) { connectTimeoutMs_ = ms; }
    void SetReceiveTimeout(int ms);
    int ConnectTimeout() const { return connectTimeoutMs_; }
    int ReceiveTimeout() const { return receiveTimeoutMs_; }

    // TLS for the following Connects (off by default); the handshake runs inside Connect
    // within the connect timeout.
    void SetTls(const TTlsOptions& options) { tlsOptions_ = options; }
    const TTlsOptions& Tls() const { return tlsOptions_; }
    bool UsesTls() const { return tls_ != nullptr; }
    // Replaces the system's name resolution (getaddrinfo) for the following Connects.
    void SetResolver(TAddressResolver resolver) { resolver_ = std::move(resolver); }

  private:
    void Close();
    [[noreturn]] void Fail(int error);
    [[noreturn]] void FailTls(const ETlsError& error);
    std::vector<TSocketAddress> Resolve(const std::string& host, std::uint16_t port) const;

    int handle_ = -1;
    bool connected_ = false;
    std::string peer_;  // host:port of the last Connect, for messages
    TTlsOptions tlsOptions_;
    std::unique_ptr<TTlsSession> tls_;
    TAddressResolver resolver_;
    int connectTimeoutMs_ = DefaultConnectTimeoutMs;
    int receiveTimeoutMs_ = DefaultReceiveTimeoutMs;
};

}  // namespace quarnel
