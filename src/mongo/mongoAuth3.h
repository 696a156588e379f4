#pragma once
// SCRAM authentication (RFC 5802 as MongoDB applies it, RFC 7677 for SHA-256).
#include <optional>
#include <string>
#include <string_view>

#include "mongo/mongoWire.h"

namespace quarnel {

enum class TScramMechanism { Sha1, Sha256 };

// The client side of one SCRAM conversation, without any transport.
class TScramClient {
  public:
    // `secret` is what the salted password is derived from: the MongoDB password digest for
    // SHA-1, the SASLprep-ed password for SHA-256.
    TScramClient(TScramMechanism mechanism, std::string_view user, std::string secret,
                 std::string clientNonce);

    const char* MechanismName() const;
    // "n,," + client-first-bare.
    std::string ClientFirst() const;
    // client-final for the server's first message; nothing when that message is unusable
    // (no nonce or salt, iteration count 0, or a nonce that does not extend ours).
    std::optional<std::string> ClientFinal(std::string_view serverFirst);
    // Whether the server's final message proves that it knows the password.
    bool VerifyServerFinal(std::string_view serverFinal) const;

  private:
    std::string Hmac(std::string_view key, std::string_view data) const;
    std::string Hash(std::string_view data) const;

    TScramMechanism mechanism_;
    std::string clientFirstBare_;
    std::string secret_;
    std::string clientNonce_;
    std::string saltedPassword_;
    std::string authMessage_;
};

// "=" becomes "=3D" and "," becomes "=2C".
std::string ScramEscapeUser(std::string_view user);
// 24 random bytes from the system's secure source, in Base64 (32 characters).
std::string NewScramNonce();
// SASLprep (RFC 4013) of a password: non-ASCII spaces become a blank, characters mapped to
// nothing are dropped; nothing when prohibited characters remain. ASCII passes unchanged.
// Unicode normalisation (NFKC) is not applied.
std::optional<std::string> SaslPrep(std::string_view password);

// SCRAM-SHA-1 from the password digest, as MongoDB 3 expects.
void AuthenticateScram(TMongoWire& wire, std::string_view user, std::string_view password,
                       std::string_view authDatabase = {});
// SCRAM-SHA-256 from the SASLprep-ed plain password.
void AuthenticateScramSha256(TMongoWire& wire, std::string_view user, std::string_view password,
                             std::string_view authDatabase = {});

// One SCRAM conversation with a given client nonce (for tests with known answers).
void AuthenticateScramWith(TMongoWire& wire, TScramMechanism mechanism, std::string_view user,
                           std::string_view password, std::string_view authDatabase,
                           const std::string& clientNonce);

}  // namespace quarnel
