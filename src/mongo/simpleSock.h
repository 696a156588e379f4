#pragma once
// A thin blocking TCP client socket. Names are resolved for IPv4 and IPv6 and every address
// the resolver returns is tried in turn. Connecting and receiving are bounded by timeouts so
// that a dead or silent server ends in an error instead of a hang.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace quarnel {

// Every socket failure; the message is the system's text for the error.
class ETcpSocketError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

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

  private:
    void Close();
    [[noreturn]] void Fail(int error);

    int handle_ = -1;
    bool connected_ = false;
    int connectTimeoutMs_ = DefaultConnectTimeoutMs;
    int receiveTimeoutMs_ = DefaultReceiveTimeoutMs;
};

}  // namespace quarnel
