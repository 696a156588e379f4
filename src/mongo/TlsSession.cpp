/*
 * Runs a TLS client session with OpenSSL over a socket that is already connected. The constructor
 * makes the socket non-blocking, builds an SSL_CTX from the options (a CA file or the system
 * roots, an optional client certificate, peer checks against the host name or IP address), links
 * OpenSSL to the socket through its own BIO, and completes the handshake before the timeout. The
 * handshake, Read and Write share one loop: call OpenSSL, and on WANT_READ or WANT_WRITE poll the
 * socket for the time left and retry. A fatal error marks the session broken, so Shutdown then
 * sends no close_notify.
 */
#include "mongo/TlsSession.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <mutex>
#include <system_error>

namespace quarnel {

namespace {

// The socket's own transport for OpenSSL: send() with MSG_NOSIGNAL, so that a peer that has
// gone cannot end the process with SIGPIPE (OpenSSL's socket BIO writes with write()).
int BioWrite(BIO* bio, const char* data, int length) {
    // The descriptor rides in the BIO's data pointer as an integer, put there by the constructor.
    const int fd = int(reinterpret_cast<std::intptr_t>(BIO_get_data(bio)));
    // Retry flags from an earlier call are cleared first; a set flag tells SSL_get_error to report
    // WANT_WRITE instead of a failure.
    BIO_clear_retry_flags(bio);
    const ssize_t n = ::send(fd, data, std::size_t(length), MSG_NOSIGNAL);
    if (n < 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) BIO_set_retry_write(bio);
        return -1;
    }
    // A short send is returned as its count, and OpenSSL calls again for the rest.
    return int(n);
}

int BioRead(BIO* bio, char* data, int length) {
    const int fd = int(reinterpret_cast<std::intptr_t>(BIO_get_data(bio)));
    BIO_clear_retry_flags(bio);
    // recv gives 0 when the peer has closed; that 0 comes back with no retry flag, which OpenSSL
    // reads as end of data.
    const ssize_t n = ::recv(fd, data, std::size_t(length), 0);
    if (n < 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) BIO_set_retry_read(bio);
        return -1;
    }
    return int(n);
}

long BioCtrl(BIO*, int command, long, void*) {
    // Flush answers 1 because send() keeps no buffer of its own to flush; every other control
    // request answers 0.
    return command == BIO_CTRL_FLUSH ? 1 : 0;
}

BIO_METHOD* SocketMethod() {
    static BIO_METHOD* method = [] {
        // The method is made once per process and kept for its whole run; BIO_TYPE_SOURCE_SINK
        // marks it as an end BIO that talks to the socket directly.
        BIO_METHOD* m = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "quarnel socket");
        BIO_meth_set_write(m, BioWrite);
        BIO_meth_set_read(m, BioRead);
        BIO_meth_set_ctrl(m, BioCtrl);
        return m;
    }();
    return method;
}

// An encrypted private key would make OpenSSL prompt on the terminal; an unattended run must
// fail instead.
int NoPassword(char*, int, int, void*) {
    // A length of 0 is an empty password, so a load that needs one fails instead of waiting for
    // input.
    return 0;
}

// OpenSSL's reason for the oldest queued error, else `fallback`.
std::string OpenSslReason(const std::string& fallback) {
    const unsigned long code = ERR_peek_error();
    // The whole queue is emptied, so older errors cannot turn up in a later message.
    ERR_clear_error();
    if (code == 0) return fallback;
    // For a code with no registered reason the full error text is built instead.
    if (const char* reason = ERR_reason_error_string(code)) return reason;
    char text[256];
    ERR_error_string_n(code, text, sizeof text);
    return text;
}

bool IsAddressLiteral(const std::string& host) {
    // The buffer has the size of an IPv6 address, which also holds an IPv4 one.
    unsigned char buffer[sizeof(in6_addr)];
    return ::inet_pton(AF_INET, host.c_str(), buffer) == 1 ||
           ::inet_pton(AF_INET6, host.c_str(), buffer) == 1;
}

bool Readable(const std::string& path) {
    return std::ifstream(path, std::ios::binary).good();
}

// Waits for the socket; false when the time ran out.
bool Wait(int fd, short events, std::chrono::steady_clock::time_point deadline, bool bounded) {
    for (;;) {
        // -1 makes poll wait with no limit, used when the timeout is not positive.
        int wait = -1;
        if (bounded) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            // Under 1 ms left counts as out of time, since the count is rounded down.
            if (left.count() <= 0) return false;
            wait = int(left.count());
        }
        pollfd p{fd, events, 0};
        const int n = ::poll(&p, 1, wait);
        // An error or hang-up also ends the wait; the next OpenSSL call then reports the failure.
        if (n > 0) return true;
        if (n == 0) return false;
        // An interrupted poll is retried with the time left worked out again.
        if (errno != EINTR) throw std::system_error(errno, std::generic_category());
    }
}

std::chrono::steady_clock::time_point Deadline(int timeoutMs) {
    // A timeout of zero or less makes a deadline of now, which only matters when the caller's
    // bounded flag is true.
    return std::chrono::steady_clock::now() +
           std::chrono::milliseconds(timeoutMs > 0 ? timeoutMs : 0);
}

}  // namespace

struct TTlsSession::State {
    SSL_CTX* ctx = nullptr;
    SSL* ssl = nullptr;
    bool broken = false;  // after a fatal error no close_notify may be sent
    // The SSL is freed before the context it was made from.
    ~State() {
        if (ssl) SSL_free(ssl);
        if (ctx) SSL_CTX_free(ctx);
    }
};

// state_ is a finished member before the body runs, so when a step below throws, the State
// destructor frees whatever ctx and ssl were already set.
TTlsSession::TTlsSession(int fd, const std::string& host, const TTlsOptions& options, int timeoutMs)
    : state_(std::make_unique<State>()), fd_(fd) {
    // Every wait is a poll() with the time left; OpenSSL must never block on its own.
    const int flags = ::fcntl(fd, F_GETFL, 0);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0) {
        throw std::system_error(errno, std::generic_category());
    }
    // Errors left queued by earlier OpenSSL work are cleared, so OpenSslReason reports only those
    // of this setup.
    ERR_clear_error();
    SSL_CTX* ctx = state_->ctx = SSL_CTX_new(TLS_client_method());
    if (ctx == nullptr) throw ETlsError(TTlsFailure::Setup, OpenSslReason("no TLS context"));
    // TLS 1.0 and 1.1 are refused.
    SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
    // Messages carry their own lengths, so a connection cut without close_notify is seen as a
    // short answer by the protocol; reading it as end of data keeps the socket's semantics.
    SSL_CTX_set_options(ctx, SSL_OP_IGNORE_UNEXPECTED_EOF);
    SSL_CTX_set_default_passwd_cb(ctx, NoPassword);
    // Without a verify callback, a failed peer check stops the handshake when SSL_VERIFY_PEER is
    // set.
    SSL_CTX_set_verify(ctx, options.AllowInvalidCertificates ? SSL_VERIFY_NONE : SSL_VERIFY_PEER,
                       nullptr);
    if (!options.CAFile.empty()) {
        if (!Readable(options.CAFile)) {
            // errno comes from the failed open; ENOENT is used when it is 0.
            throw ETlsError(TTlsFailure::Setup, "cannot read the CA file " + options.CAFile + ": " +
                                                    std::strerror(errno ? errno : ENOENT));
        }
        if (SSL_CTX_load_verify_locations(ctx, options.CAFile.c_str(), nullptr) != 1) {
            throw ETlsError(TTlsFailure::Setup, "cannot use the CA file " + options.CAFile + ": " +
                                                    OpenSslReason("no certificate found"));
        }
    } else if (SSL_CTX_set_default_verify_paths(ctx) != 1) {
        throw ETlsError(TTlsFailure::Setup,
                        "cannot load the system's certificate authorities: " + OpenSslReason(""));
    }
    if (!options.CertificateKeyFile.empty()) {
        const std::string& file = options.CertificateKeyFile;
        if (!Readable(file)) {
            throw ETlsError(TTlsFailure::Setup, "cannot read the client certificate file " + file +
                                                    ": " + std::strerror(errno ? errno : ENOENT));
        }
        // Certificate chain and key are read from the same PEM file, and check_private_key
        // confirms that the key matches the certificate.
        if (SSL_CTX_use_certificate_chain_file(ctx, file.c_str()) != 1 ||
            SSL_CTX_use_PrivateKey_file(ctx, file.c_str(), SSL_FILETYPE_PEM) != 1 ||
            SSL_CTX_check_private_key(ctx) != 1) {
            throw ETlsError(TTlsFailure::Setup,
                            "cannot use the client certificate file " + file +
                                " (it must hold the certificate and its unencrypted key): " +
                                OpenSslReason("no certificate or key found"));
        }
    }

    SSL* ssl = state_->ssl = SSL_new(ctx);
    BIO* bio = BIO_new(SocketMethod());
    if (ssl == nullptr || bio == nullptr) {
        // State frees the SSL, but the BIO is not yet owned by it here, so it is freed on its own.
        if (bio) BIO_free(bio);
        throw ETlsError(TTlsFailure::Setup, OpenSslReason("no TLS session"));
    }
    BIO_set_data(bio, reinterpret_cast<void*>(std::intptr_t(fd)));
    BIO_set_init(bio, 1);
    // One BIO serves both directions; from here the SSL owns it and SSL_free frees it.
    SSL_set_bio(ssl, bio, bio);
    const bool literal = IsAddressLiteral(host);
    // SNI carries only host names, so an address literal or an empty host sends none.
    if (!literal && !host.empty()) SSL_set_tlsext_host_name(ssl, host.c_str());
    if (!options.AllowInvalidCertificates) {
        X509_VERIFY_PARAM* param = SSL_get0_param(ssl);
        // A wildcard must cover a whole label, so "*.example.org" matches "db.example.org" but
        // "d*.example.org" matches nothing.
        X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
        // An address literal is checked against the certificate's IP entries, a name against its
        // DNS names.
        const int set = literal ? X509_VERIFY_PARAM_set1_ip_asc(param, host.c_str())
                                : X509_VERIFY_PARAM_set1_host(param, host.c_str(), 0);
        if (set != 1) throw ETlsError(TTlsFailure::Setup, "invalid host name " + host);
    }

    const auto deadline = Deadline(timeoutMs);
    for (;;) {
        ERR_clear_error();
        // errno is reset so a later SSL_ERROR_SYSCALL shows only what this call set.
        errno = 0;
        const int r = SSL_connect(ssl);
        if (r == 1) break;
        const int error = SSL_get_error(ssl, r);
        if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) {
            if (!Wait(fd, error == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT, deadline,
                      timeoutMs > 0)) {
                // Marked broken so no close_notify is sent on a handshake that never finished.
                state_->broken = true;
                throw ETlsError(TTlsFailure::Handshake, "no answer in time", true);
            }
            continue;
        }
        state_->broken = true;
        // The certificate check comes first, so a rejected certificate gets its own failure kind
        // and not a generic handshake error.
        const long verify = SSL_get_verify_result(ssl);
        if (!options.AllowInvalidCertificates && verify != X509_V_OK) {
            ERR_clear_error();
            const bool nameMismatch =
                verify == X509_V_ERR_HOSTNAME_MISMATCH || verify == X509_V_ERR_IP_ADDRESS_MISMATCH;
            throw ETlsError(
                nameMismatch ? TTlsFailure::HostNameMismatch : TTlsFailure::CertificateUntrusted,
                X509_verify_cert_error_string(verify));
        }
        const int sysError = errno;
        std::string fallback = "the server closed the connection";
        // SSL_ERROR_SYSCALL with errno 0 means the peer closed the connection, hence the default
        // text.
        if (error == SSL_ERROR_SYSCALL && sysError != 0) fallback = std::strerror(sysError);
        throw ETlsError(TTlsFailure::Handshake, OpenSslReason(fallback));
    }
}

TTlsSession::~TTlsSession() = default;

std::size_t TTlsSession::Read(void* buffer, std::size_t size, int timeoutMs) {
    const auto deadline = Deadline(timeoutMs);
    for (;;) {
        ERR_clear_error();
        errno = 0;
        std::size_t got = 0;
        const int r = SSL_read_ex(state_->ssl, buffer, size, &got);
        if (r == 1) {
            // receivedData_ is set on every successful read.
            receivedData_ = true;
            return got;
        }
        const int error = SSL_get_error(state_->ssl, r);
        if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) {
            if (!Wait(fd_, error == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT, deadline,
                      timeoutMs > 0)) {
                // A timeout raises ETIMEDOUT and does not mark the session broken, so a later
                // Shutdown still sends close_notify.
                throw std::system_error(ETIMEDOUT, std::generic_category());
            }
            continue;
        }
        // A close_notify from the peer ends the data like a recv that returns 0.
        if (error == SSL_ERROR_ZERO_RETURN) return 0;
        state_->broken = true;
        const int sysError = errno;
        if (error == SSL_ERROR_SYSCALL) {
            if (ERR_peek_error() == 0) {
                // A system error with neither errno nor a queued OpenSSL error is taken as end of
                // data and returns 0.
                if (sysError == 0) return 0;
                throw std::system_error(sysError, std::generic_category());
            }
        }
        // TLS errors after the handshake are also reported as TTlsFailure::Handshake.
        throw ETlsError(TTlsFailure::Handshake, OpenSslReason("TLS failure"));
    }
}

void TTlsSession::Write(const void* buffer, std::size_t length, int timeoutMs) {
    const auto deadline = Deadline(timeoutMs);
    const auto* p = static_cast<const char*>(buffer);
    while (length > 0) {
        ERR_clear_error();
        errno = 0;
        std::size_t written = 0;
        const int r = SSL_write_ex(state_->ssl, p, length, &written);
        if (r == 1) {
            // The loop moves on by the bytes written until the whole buffer is sent.
            p += written;
            length -= written;
            continue;
        }
        const int error = SSL_get_error(state_->ssl, r);
        if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) {
            if (!Wait(fd_, error == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT, deadline,
                      timeoutMs > 0)) {
                throw std::system_error(ETIMEDOUT, std::generic_category());
            }
            continue;
        }
        state_->broken = true;
        const int sysError = errno;
        if (error == SSL_ERROR_SYSCALL && ERR_peek_error() == 0) {
            // EPIPE stands in when the failure left errno at 0.
            throw std::system_error(sysError ? sysError : EPIPE, std::generic_category());
        }
        throw ETlsError(TTlsFailure::Handshake, OpenSslReason("TLS failure"));
    }
}

void TTlsSession::Shutdown() {
    // Only the first call sends close_notify; after it, or after a fatal error, the call does
    // nothing.
    if (state_->broken) return;
    state_->broken = true;
    ERR_clear_error();
    // A single SSL_shutdown sends close_notify without waiting for the peer's reply; its result is
    // ignored, and the queue is cleared so its errors cannot turn up in later messages.
    SSL_shutdown(state_->ssl);
    ERR_clear_error();
}

}  // namespace quarnel
