/*
 * Implements the blocking TCP client. Connect resolves the host through a custom resolver or
 * getaddrinfo and tries each address with a non-blocking connect bounded by poll. It then
 * optionally wraps the handle in a TLS session. Receives poll for readability up to the receive
 * timeout before calling recv, while sends rely on SO_SNDTIMEO derived from that same timeout.
 * Failures on an open connection go through Fail or FailTls, which disconnect and throw
 * ETcpSocketError with a TSocketFailure kind; Connect maps the last address's errno to Refused,
 * TimedOut or Other.
 */
#include "mongo/simpleSock.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <system_error>

namespace quarnel {

namespace {

std::string ErrorText(int error) {
    return std::strerror(error);
}

// Waits until the socket is ready for `events`; returns 0 when ready, else an errno value
// (ETIMEDOUT when the time ran out).
int WaitFor(int handle, short events, int timeoutMs) {
    using Clock = std::chrono::steady_clock;
    // The deadline is fixed once, so a retry after EINTR waits only for the time left instead of
    // starting over.
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // A timeout of 0 or less keeps wait at -1, which poll treats as no limit.
        int wait = -1;
        if (timeoutMs > 0) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0) return ETIMEDOUT;
            wait = int(left.count());
        }
        pollfd p{handle, events, 0};
        const int n = ::poll(&p, 1, wait);
        // revents is not inspected: an error or hang-up also counts as ready, and the following
        // SO_ERROR check or recv reports it.
        if (n > 0) return 0;
        if (n == 0) return ETIMEDOUT;
        if (errno != EINTR) return errno;
    }
}

// Connects one freshly made socket to one address within the timeout; returns 0 or an errno.
int ConnectOne(int handle, const TSocketAddress& address, int timeoutMs) {
    const int flags = ::fcntl(handle, F_GETFL, 0);
    // Non-blocking mode lets connect return EINPROGRESS, so the wait for it can be bounded by
    // poll.
    if (flags < 0 || ::fcntl(handle, F_SETFL, flags | O_NONBLOCK) < 0) return errno;
    int error = 0;
    if (::connect(handle, reinterpret_cast<const sockaddr*>(&address.address), address.length) !=
        0) {
        error = errno;
        // For a pending connect, writability marks completion and SO_ERROR then holds its outcome,
        // 0 on success.
        if (error == EINPROGRESS || error == EINTR) {
            error = WaitFor(handle, POLLOUT, timeoutMs);
            if (error == 0) {
                socklen_t len = sizeof error;
                if (::getsockopt(handle, SOL_SOCKET, SO_ERROR, &error, &len) != 0) error = errno;
            }
        }
    }
    // The original blocking flags are restored only on success; on failure the caller closes the
    // handle anyway.
    if (error == 0 && ::fcntl(handle, F_SETFL, flags) < 0) error = errno;
    return error;
}

// "10 s" for whole seconds, else "1500 ms".
std::string DurationText(int ms) {
    // For example, 10000 gives "10 s", 1500 gives "1500 ms", and 0 gives "0 s".
    return ms % 1000 == 0 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms";
}

}  // namespace

std::string HostPortText(const std::string& host, std::uint16_t port) {
    // Any colon marks an IPv6 literal: ("::1", 27017) gives "[::1]:27017", while ("db", 27017)
    // gives "db:27017".
    const bool v6 = host.find(':') != std::string::npos;
    return (v6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

TTcpSocket::~TTcpSocket() {
    Close();
}

void TTcpSocket::Close() {
    // The TLS session is released before the descriptor it was built on is closed.
    tls_.reset();
    if (handle_ >= 0) ::close(handle_);
    handle_ = -1;
    connected_ = false;
}

// ETIMEDOUT maps to TimedOut and every other errno to Other.
void TTcpSocket::Fail(int error) {
    Disconnect();
    throw ETcpSocketError(ErrorText(error),
                          error == ETIMEDOUT ? TSocketFailure::TimedOut : TSocketFailure::Other);
}

void TTcpSocket::FailTls(const ETlsError& error) {
    // This must be read before Disconnect shuts the session down. With no application data
    // received yet, the error counts as part of the handshake.
    const bool inHandshake = tls_ && !tls_->ReceivedData();
    Disconnect();
    // A TLS 1.3 server refuses a client certificate only after the client's side of the
    // handshake has finished: the refusal arrives with the first read.
    if (inHandshake) {
        throw ETcpSocketError("TLS handshake with " + peer_ + " failed: " + error.what(),
                              TSocketFailure::TlsHandshake);
    }
    throw ETcpSocketError("TLS failure on the connection to " + peer_ + ": " + error.what());
}

std::vector<TSocketAddress> TTcpSocket::Resolve(const std::string& host, std::uint16_t port) const {
    const std::string where = "Cannot connect to " + peer_ + ": ";
    std::vector<TSocketAddress> out;
    // With a custom resolver, both a thrown exception and an empty result are reported as
    // UnknownHost.
    if (resolver_) {
        try {
            out = resolver_(host, port);
        } catch (const std::exception& e) {
            throw ETcpSocketError(where + "cannot resolve the host name (" + e.what() + ")",
                                  TSocketFailure::UnknownHost);
        }
        if (out.empty()) throw ETcpSocketError(where + "unknown host", TSocketFailure::UnknownHost);
        return out;
    }
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    // AI_ADDRCONFIG limits results to the address families this machine has configured.
    hints.ai_flags = AI_ADDRCONFIG;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    const int rc =
        ::getaddrinfo(host.empty() ? nullptr : host.c_str(), service.c_str(), &hints, &found);
    if (rc == EAI_NONAME || rc == EAI_NODATA) {
        throw ETcpSocketError(where + "unknown host", TSocketFailure::UnknownHost);
    }
    if (rc != 0) {
        throw ETcpSocketError(where + "cannot resolve the host name (" +
                                  (rc == EAI_SYSTEM ? ErrorText(errno) : ::gai_strerror(rc)) + ")",
                              TSocketFailure::UnknownHost);
    }
    // The list is freed on every exit from here, including when push_back throws.
    const std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> list(found, &::freeaddrinfo);
    for (const addrinfo* a = found; a != nullptr; a = a->ai_next) {
        TSocketAddress address;
        // sockaddr_storage is large enough for any family's address, so ai_addrlen bytes always
        // fit.
        std::memcpy(&address.address, a->ai_addr, a->ai_addrlen);
        address.length = a->ai_addrlen;
        out.push_back(address);
    }
    if (out.empty()) throw ETcpSocketError(where + "unknown host", TSocketFailure::UnknownHost);
    return out;
}

void TTcpSocket::Connect(const std::string& host, std::uint16_t port) {
    Close();
    peer_ = HostPortText(host, port);
    const std::string where = "Cannot connect to " + peer_ + ": ";
    int lastError = EHOSTUNREACH;
    for (const TSocketAddress& a : Resolve(host, port)) {
        const int family = a.address.ss_family;
        const int handle = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
        if (handle < 0) {
            lastError = errno;
            continue;
        }
        // Only the latest failure is kept. If IPv6 is refused and then IPv4 times out, the message
        // says "timed out".
        lastError = ConnectOne(handle, a, connectTimeoutMs_);
        if (lastError != 0) {
            ::close(handle);
            continue;
        }
        if (tlsOptions_.Enabled) {
            // A refused certificate is refused on every address: no further tries.
            try {
                tls_ = std::make_unique<TTlsSession>(handle, host, tlsOptions_, connectTimeoutMs_);
            } catch (const ETlsError& e) {
                ::close(handle);
                // Only Handshake falls through to the generic handshake message below; the other
                // three kinds throw at once.
                switch (e.Failure()) {
                    case TTlsFailure::CertificateUntrusted:
                        throw ETcpSocketError(
                            "The certificate of " + peer_ + " is not trusted: " + e.what(),
                            TSocketFailure::CertificateUntrusted);
                    case TTlsFailure::HostNameMismatch:
                        throw ETcpSocketError("The certificate of " + peer_ +
                                                  " is not valid for the host name \"" + host +
                                                  "\"",
                                              TSocketFailure::HostNameMismatch);
                    case TTlsFailure::Setup:
                        throw ETcpSocketError(where + e.what(), TSocketFailure::TlsSetup);
                    case TTlsFailure::Handshake:
                        break;
                }
                // A silent handshake produces, for example, "TLS handshake with h:27017 failed: no
                // answer within 10 s (does the server speak TLS?)".
                const std::string reason = e.Silent() ? "no answer within " +
                                                            DurationText(connectTimeoutMs_) +
                                                            " (does the server speak TLS?)"
                                                      : e.what();
                throw ETcpSocketError("TLS handshake with " + peer_ + " failed: " + reason,
                                      TSocketFailure::TlsHandshake);
            } catch (const std::system_error& e) {
                ::close(handle);
                throw ETcpSocketError(where + e.code().message());
            }
        }
        handle_ = handle;
        connected_ = true;
        // The stored timeout is reapplied now that handle_ is valid; a SetReceiveTimeout call made
        // before Connect only recorded the value.
        SetReceiveTimeout(receiveTimeoutMs_);
        return;
    }
    if (lastError == ECONNREFUSED) {
        throw ETcpSocketError(where + "connection refused", TSocketFailure::Refused);
    }
    if (lastError == ETIMEDOUT) {
        throw ETcpSocketError(where + "timed out after " + DurationText(connectTimeoutMs_),
                              TSocketFailure::TimedOut);
    }
    throw ETcpSocketError(where + ErrorText(lastError));
}

void TTcpSocket::Disconnect() {
    // A repeated call does nothing. The handle stays open, so handle_ remains valid until Close.
    if (!connected_) return;
    connected_ = false;
    if (tls_) tls_->Shutdown();
    ::shutdown(handle_, SHUT_RDWR);
}

std::size_t TTcpSocket::ReceiveBuf(void* buffer, std::size_t size) {
    // After Close, handle_ is -1 and any receive fails with ENOTCONN.
    if (handle_ < 0) Fail(ENOTCONN);
    if (tls_) {
        try {
            // Both catch handlers call noreturn functions, so the TLS path never falls through
            // into the plain recv loop.
            return tls_->Read(buffer, size, receiveTimeoutMs_);
        } catch (const ETlsError& e) {
            FailTls(e);
        } catch (const std::system_error& e) {
            Fail(e.code().value());
        }
    }
    for (;;) {
        // poll bounds the wait; recv on the blocking socket would otherwise wait without limit.
        const int waited = WaitFor(handle_, POLLIN, receiveTimeoutMs_);
        if (waited != 0) Fail(waited);
        const ssize_t n = ::recv(handle_, buffer, size, 0);
        if (n >= 0) return std::size_t(n);
        // EAGAIN is retried because a readiness report from poll can still leave recv with nothing
        // to read.
        if (errno != EINTR && errno != EAGAIN) Fail(errno);
    }
}

std::size_t TTcpSocket::ReceiveAll(void* buffer, std::size_t size) {
    auto* p = static_cast<char*>(buffer);
    std::size_t got = 0;
    while (got < size) {
        const std::size_t n = ReceiveBuf(p + got, size - got);
        // A return of 0 means the peer closed. For example, asking for 16 bytes when 10 arrive
        // before the close returns 10.
        if (n == 0) break;
        got += n;
    }
    return got;
}

std::size_t TTcpSocket::SendBuf(const void* buffer, std::size_t length) {
    if (handle_ < 0) Fail(ENOTCONN);
    if (tls_) {
        try {
            // The TLS write is bounded by the receive timeout, as plain sends are through
            // SO_SNDTIMEO.
            tls_->Write(buffer, length, receiveTimeoutMs_);
            return length;
        } catch (const ETlsError& e) {
            FailTls(e);
        } catch (const std::system_error& e) {
            Fail(e.code().value());
        }
    }
    const auto* p = static_cast<const char*>(buffer);
    std::size_t sent = 0;
    while (sent < length) {
        // MSG_NOSIGNAL makes a closed peer yield EPIPE instead of raising SIGPIPE.
        const ssize_t n = ::send(handle_, p + sent, length - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += std::size_t(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        // The send timeout (the receive timeout) ran out: the peer has stopped reading.
        Fail(n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) ? ETIMEDOUT
             : n < 0                                            ? errno
                                                                : EPIPE);
    }
    return length;
}

void TTcpSocket::SetNoDelay(bool on) {
    const int value = on ? 1 : 0;
    // handle_ is checked first, so setsockopt never runs on -1 and the error names ENOTCONN.
    if (handle_ < 0 || ::setsockopt(handle_, IPPROTO_TCP, TCP_NODELAY, &value, sizeof value) != 0) {
        throw ETcpSocketError(ErrorText(handle_ < 0 ? ENOTCONN : errno));
    }
}

void TTcpSocket::SetReceiveTimeout(int ms) {
    receiveTimeoutMs_ = ms;
    // Without a socket, only the value is stored; Connect applies it.
    if (handle_ < 0) return;
    // Receives are bounded by poll(); this bounds a send that the peer never drains.
    timeval tv{};
    // A value of 0 or less leaves tv zero, which SO_SNDTIMEO treats as no limit; 1500 becomes 1 s
    // and 500000 us.
    if (ms > 0) {
        tv.tv_sec = ms / 1000;
        tv.tv_usec = (ms % 1000) * 1000;
    }
    ::setsockopt(handle_, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

}  // namespace quarnel
