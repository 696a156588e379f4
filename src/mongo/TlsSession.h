#pragma once
// TLS over a connected TCP socket, through OpenSSL. The server's certificate chain and host
// name are verified unless the caller explicitly allows invalid certificates; the host name is
// sent as SNI. Every wait is bounded by a timeout, so a silent peer ends in an error.
#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>

namespace quarnel {

struct TTlsOptions {
    bool Enabled = false;
    // PEM file of the certificate authorities to trust; empty: the system's store.
    std::string CAFile;
    // PEM file holding the client certificate and its private key; empty: none.
    std::string CertificateKeyFile;
    // Accepts any certificate and host name. Off by default; for test servers only.
    bool AllowInvalidCertificates = false;

    bool operator==(const TTlsOptions&) const = default;
};

// What went wrong, so that callers can say it in their own words.
enum class TTlsFailure {
    Handshake,             // the TLS exchange itself failed
    CertificateUntrusted,  // the chain does not lead to a trusted authority, expired, ...
    HostNameMismatch,      // the certificate is valid but not for the host name asked for
    Setup,                 // an unreadable CA or client certificate file
};

class ETlsError : public std::runtime_error {
  public:
    ETlsError(TTlsFailure failure, const std::string& message, bool silent = false)
        : std::runtime_error(message), failure_(failure), silent_(silent) {}
    TTlsFailure Failure() const { return failure_; }
    // The peer did not answer within the time.
    bool Silent() const { return silent_; }

  private:
    TTlsFailure failure_;
    bool silent_;
};

class TTlsSession {
  public:
    // Runs the client handshake on the connected socket `fd` within `timeoutMs` (0: no limit).
    // `host` is the name the certificate must carry (a literal address is checked against the
    // certificate's addresses). Raises ETlsError; the messages carry OpenSSL's reason.
    TTlsSession(int fd, const std::string& host, const TTlsOptions& options, int timeoutMs);
    ~TTlsSession();
    TTlsSession(const TTlsSession&) = delete;
    TTlsSession& operator=(const TTlsSession&) = delete;

    // Reads at most `size` bytes; 0 when the peer has closed. Raises ETlsError on a TLS
    // failure (the message names OpenSSL's reason) and std::system_error for socket failures
    // and timeouts.
    std::size_t Read(void* buffer, std::size_t size, int timeoutMs);
    // Writes every byte; raises like Read.
    void Write(const void* buffer, std::size_t length, int timeoutMs);
    // Sends close_notify without waiting for the peer's.
    void Shutdown();
    // Whether any application data has come from the server yet (a TLS 1.3 server reports a
    // refused client certificate only after the client's handshake has finished).
    bool ReceivedData() const { return receivedData_; }

  private:
    struct State;
    std::unique_ptr<State> state_;
    int fd_;
    bool receivedData_ = false;
};

}  // namespace quarnel
