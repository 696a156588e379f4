/*
 * Implements the client side of SCRAM for MongoDB. TScramClient builds the messages from a user, a
 * secret and a client nonce. ClientFinal parses the server's first message and stores the salted
 * password and the auth message, and VerifyServerFinal reads those stored values, so ClientFinal
 * must succeed before VerifyServerFinal can return true. AuthenticateScramWith carries the
 * conversation over saslStart and saslContinue commands on the authentication database and turns
 * each refusal into EMongoAuthenticationFailed. SaslPrep and its UTF-8 helpers prepare the SHA-256
 * password using the mapping and prohibition tables only.
 */
#include "mongo/mongoAuth3.h"

#include <sys/random.h>

#include <cerrno>
#include <cstring>
#include <limits>

#include "crypto/Base64.h"
#include "crypto/Hmac.h"
#include "crypto/Pbkdf2.h"
#include "mongo/mongoAuth.h"

namespace quarnel {

namespace {

// Compares without an early exit, so the time taken says nothing about where texts differ.
// Byte for byte, in a time that does not depend on where the texts differ.
bool ConstantTimeEquals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    unsigned char diff = 0;
    for (std::size_t i = 0; i < a.size(); ++i) diff |= std::uint8_t(a[i] ^ b[i]);
    return diff == 0;
}

// Takes a by value and XORs only over the shorter length, so any tail of a beyond b is kept
// unchanged. Both inputs here are digests of the same size.
std::string Xor(std::string a, std::string_view b) {
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) a[i] = char(a[i] ^ b[i]);
    return a;
}

// Decodes one UTF-8 sequence at `i` and moves past it; -1 for invalid bytes.
long NextCodePoint(std::string_view s, std::size_t& i) {
    const auto c = std::uint8_t(s[i++]);
    if (c < 0x80) return c;
    // The lead byte sets the count of continuation bytes: 110xxxxx gives 1, 1110xxxx gives 2,
    // 11110xxx gives 3. A stray continuation byte, a lead byte of 0xF8 or above, or a sequence cut
    // short gives -1.
    const int extra = (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : 0;
    if (extra == 0 || i + std::size_t(extra) > s.size()) return -1;
    // The mask keeps the lead byte's payload bits. For example, 0xC3 with one extra byte keeps
    // 0x03, and the continuation 0xA9 then gives (0x03 << 6) | 0x29 = 0xE9.
    long cp = c & (0x3F >> extra);
    for (int k = 0; k < extra; ++k) {
        const auto next = std::uint8_t(s[i++]);
        if ((next & 0xC0) != 0x80) return -1;
        cp = (cp << 6) | (next & 0x3F);
    }
    return cp;
}

// The inverse of NextCodePoint: for example, 0xE9 is written as the bytes C3 A9.
void AppendUtf8(std::string& out, long cp) {
    if (cp < 0x80) {
        out.push_back(char(cp));
    } else if (cp < 0x800) {
        out.push_back(char(0xC0 | (cp >> 6)));
        out.push_back(char(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(char(0xE0 | (cp >> 12)));
        out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(char(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(char(0xF0 | (cp >> 18)));
        out.push_back(char(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(char(0x80 | (cp & 0x3F)));
    }
}

bool InRange(long cp, long lo, long hi) {
    return cp >= lo && cp <= hi;
}

// RFC 3454 table C.1.2.
bool IsNonAsciiSpace(long cp) {
    return cp == 0xA0 || cp == 0x1680 || InRange(cp, 0x2000, 0x200B) || cp == 0x202F ||
           cp == 0x205F || cp == 0x3000;
}
// RFC 3454 table B.1.
bool MapsToNothing(long cp) {
    return cp == 0xAD || cp == 0x34F || cp == 0x1806 || InRange(cp, 0x180B, 0x180D) ||
           InRange(cp, 0x200C, 0x200D) || cp == 0x2060 || InRange(cp, 0xFE00, 0xFE0F) ||
           cp == 0xFEFF;
}
// RFC 4013 section 2.3: tables C.2.1 to C.9.
bool IsProhibited(long cp) {
    // The test (cp & 0xFFFE) == 0xFFFE covers the last two code points of every plane, for example
    // 0xFFFE, 0xFFFF, 0x1FFFE and 0x1FFFF.
    return cp < 0x20 || InRange(cp, 0x7F, 0x9F) || cp == 0x6DD || cp == 0x70F || cp == 0x180E ||
           InRange(cp, 0x200E, 0x200F) || InRange(cp, 0x2028, 0x202E) ||
           InRange(cp, 0x2060, 0x2063) || InRange(cp, 0x206A, 0x206F) || cp == 0xFEFF ||
           InRange(cp, 0xFFF9, 0xFFFD) || InRange(cp, 0x1D173, 0x1D17A) ||
           InRange(cp, 0xE000, 0xF8FF) || InRange(cp, 0xF0000, 0xFFFFD) ||
           InRange(cp, 0x100000, 0x10FFFD) || InRange(cp, 0xFDD0, 0xFDEF) ||
           (cp & 0xFFFE) == 0xFFFE || InRange(cp, 0xD800, 0xDFFF) || cp == 0x340 || cp == 0x341 ||
           InRange(cp, 0x2FF0, 0x2FFB) || cp == 0xE0001 || InRange(cp, 0xE0020, 0xE007F);
}

// The payload may come back as binary or as a string. Any other type gives empty text, which
// ClientFinal rejects for lack of a nonce and which VerifyServerFinal cannot match.
std::string PayloadText(const Variant& v) {
    if (v.IsBytes()) return std::string(v.AsBytes());
    if (v.IsText()) return v.AsText();
    return {};
}

}  // namespace

// Each character is handled once, so the output is never escaped twice; for example, "a,b=c"
// becomes "a=2Cb=3Dc".
std::string ScramEscapeUser(std::string_view user) {
    std::string out;
    for (const char c : user) {
        if (c == '=') {
            out += "=3D";
        } else if (c == ',') {
            out += "=2C";
        } else {
            out.push_back(c);
        }
    }
    return out;
}

std::string NewScramNonce() {
    char bytes[24];
    std::size_t got = 0;
    // getrandom may return fewer bytes than asked for, so the loop continues until all 24 bytes
    // are filled and retries after EINTR.
    while (got < sizeof bytes) {
        const ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw std::runtime_error(std::strerror(errno));
        }
        got += std::size_t(n);
    }
    return Base64Encode(std::string_view(bytes, sizeof bytes));
}

// For example, "a", then U+00A0, then "b" gives "a b". A soft hyphen is dropped, while a control
// character or invalid UTF-8 makes the whole result empty.
std::optional<std::string> SaslPrep(std::string_view password) {
    std::string out;
    out.reserve(password.size());
    for (std::size_t i = 0; i < password.size();) {
        const long cp = NextCodePoint(password, i);
        if (cp < 0) return std::nullopt;
        if (IsNonAsciiSpace(cp)) {
            out.push_back(' ');
        } else if (MapsToNothing(cp)) {
            continue;
        } else if (IsProhibited(cp)) {
            return std::nullopt;
        } else {
            AppendUtf8(out, cp);
        }
    }
    return out;
}

TScramClient::TScramClient(TScramMechanism mechanism, std::string_view user, std::string secret,
                           std::string clientNonce)
    : mechanism_(mechanism),
      clientFirstBare_("n=" + ScramEscapeUser(user) + ",r=" + clientNonce),
      secret_(std::move(secret)),
      clientNonce_(std::move(clientNonce)) {}

const char* TScramClient::MechanismName() const {
    return mechanism_ == TScramMechanism::Sha1 ? "SCRAM-SHA-1" : "SCRAM-SHA-256";
}

// The "n,," prefix says no channel binding and no authorisation identity.
std::string TScramClient::ClientFirst() const {
    return "n,," + clientFirstBare_;
}

std::string TScramClient::Hmac(std::string_view key, std::string_view data) const {
    return mechanism_ == TScramMechanism::Sha1 ? HmacSha1(key, data) : HmacSha256(key, data);
}

std::string TScramClient::Hash(std::string_view data) const {
    return mechanism_ == TScramMechanism::Sha1 ? DigestBytes(TSha1::Hash(data))
                                               : DigestBytes(TSha256::Hash(data));
}

std::optional<std::string> TScramClient::ClientFinal(std::string_view serverFirst) {
    std::string nonce, salt;
    std::uint64_t iterations = 0;
    // The attributes are split on commas. Unknown letters are skipped, a repeated letter
    // overwrites the earlier value, and the first attribute without a letter followed by "=" stops
    // the parsing.
    for (std::size_t pos = 0; pos < serverFirst.size();) {
        std::size_t end = serverFirst.find(',', pos);
        if (end == std::string_view::npos) end = serverFirst.size();
        const std::string_view attribute = serverFirst.substr(pos, end - pos);
        pos = end + 1;
        if (attribute.size() < 2 || attribute[1] != '=') break;
        const std::string_view value = attribute.substr(2);
        switch (attribute[0]) {
            case 'r':
                nonce = value;
                break;
            case 's':
                salt = value;
                break;
            case 'i':
                iterations = 0;
                for (const char c : value) {
                    // The count must be all digits and at most 4294967295; for example, "i=4096"
                    // gives 4096.
                    if (c < '0' || c > '9') return std::nullopt;
                    iterations = iterations * 10 + std::uint64_t(c - '0');
                    if (iterations > std::numeric_limits<std::uint32_t>::max()) {
                        return std::nullopt;
                    }
                }
                break;
        }
    }
    if (nonce.empty() || salt.empty() || iterations == 0) return std::nullopt;
    // The server's nonce has to begin with the client nonce; the server appends its own part after
    // it.
    if (nonce.compare(0, clientNonce_.size(), clientNonce_) != 0) return std::nullopt;
    const std::optional<std::string> saltBytes = Base64Decode(salt);
    if (!saltBytes) return std::nullopt;

    const std::string withoutProof = "c=biws,r=" + nonce;
    const auto iterationCount = std::uint32_t(iterations);
    // The requested key length equals the digest size: 20 bytes for SHA-1 and 32 for SHA-256.
    saltedPassword_ = mechanism_ == TScramMechanism::Sha1
                          ? Pbkdf2HmacSha1(secret_, *saltBytes, iterationCount, 20)
                          : Pbkdf2HmacSha256(secret_, *saltBytes, iterationCount, 32);
    const std::string clientKey = Hmac(saltedPassword_, "Client Key");
    const std::string storedKey = Hash(clientKey);
    // The stored auth message is reused by VerifyServerFinal.
    authMessage_ = clientFirstBare_ + "," + std::string(serverFirst) + "," + withoutProof;
    const std::string clientSignature = Hmac(storedKey, authMessage_);
    // The proof is ClientKey XOR HMAC(StoredKey, AuthMessage), encoded in Base64.
    return withoutProof + ",p=" + Base64Encode(Xor(clientKey, clientSignature));
}

bool TScramClient::VerifyServerFinal(std::string_view serverFinal) const {
    // An empty salted password means ClientFinal never reached the key derivation, so nothing can
    // be verified.
    if (saltedPassword_.empty()) return false;
    const std::string serverKey = Hmac(saltedPassword_, "Server Key");
    // The whole message must match exactly, so any extra attribute after the signature makes the
    // check fail.
    return ConstantTimeEquals(serverFinal, "v=" + Base64Encode(Hmac(serverKey, authMessage_)));
}

void AuthenticateScramWith(TMongoWire& wire, TScramMechanism mechanism, std::string_view user,
                           std::string_view password, std::string_view authDatabase,
                           const std::string& clientNonce) {
    std::string secret;
    if (mechanism == TScramMechanism::Sha1) {
        secret = MongoPasswordDigest(user, password);
    } else {
        std::optional<std::string> prepared = SaslPrep(password);
        if (!prepared) throw EMongoAuthenticationFailed(AuthFailedMessage(user));
        secret = std::move(*prepared);
    }
    // Throws from inside the lambda, so each fail() call ends the conversation on the spot.
    const auto fail = [&] { throw EMongoAuthenticationFailed(AuthFailedMessage(user)); };
    TScramClient scram(mechanism, user, std::move(secret), clientNonce);
    // The guard is created only after the secret is prepared, and its destructor restores the
    // database whenever fail() throws.
    const TDatabaseSwitch useAuthDatabase(wire, authDatabase);

    auto start = NewDocument();
    start->Set_Item("saslStart", Variant(std::int32_t(1)));
    start->Set_Item("mechanism", Variant(scram.MechanismName()));
    start->Set_Item("payload", Variant::Bytes(scram.ClientFirst()));
    const IBSONDocumentPtr first = wire.Get("$cmd", start);
    const Variant conversationId = first->Get_Item("conversationId");
    if (conversationId.IsNull()) fail();
    const std::optional<std::string> clientFinal =
        scram.ClientFinal(PayloadText(first->Get_Item("payload")));
    if (!clientFinal) fail();

    auto next = NewDocument();
    next->Set_Item("saslContinue", Variant(std::int32_t(1)));
    next->Set_Item("payload", Variant::Bytes(*clientFinal));
    // Each saslContinue has to carry the id the server gave in its saslStart reply.
    next->Set_Item("conversationId", conversationId);
    const IBSONDocumentPtr second = wire.Get("$cmd", next);
    if (second->Get_Item("conversationId").IsNull()) fail();
    if (!IsOkOne(second->Get_Item("ok"))) fail();
    if (!scram.VerifyServerFinal(PayloadText(second->Get_Item("payload")))) fail();

    // The server counts the logon as done only when the conversation is: servers that do
    // not end it with the signature expect one more, empty, step.
    const Variant done = second->Get_Item("done");
    // Only an explicit boolean false asks for another step; a missing "done" or one of another
    // type counts as finished.
    if (done.Type() == varBoolean && !done.AsBool()) {
        auto last = NewDocument();
        last->Set_Item("saslContinue", Variant(std::int32_t(1)));
        last->Set_Item("payload", Variant::Bytes(std::string_view()));
        last->Set_Item("conversationId", conversationId);
        const IBSONDocumentPtr third = wire.Get("$cmd", last);
        const Variant finished = third->Get_Item("done");
        if (!IsOkOne(third->Get_Item("ok")) ||
            (finished.Type() == varBoolean && !finished.AsBool())) {
            fail();
        }
    }
}

void AuthenticateScram(TMongoWire& wire, std::string_view user, std::string_view password,
                       std::string_view authDatabase) {
    // Each attempt gets a fresh nonce.
    AuthenticateScramWith(wire, TScramMechanism::Sha1, user, password, authDatabase,
                          NewScramNonce());
}

void AuthenticateScramSha256(TMongoWire& wire, std::string_view user, std::string_view password,
                             std::string_view authDatabase) {
    AuthenticateScramWith(wire, TScramMechanism::Sha256, user, password, authDatabase,
                          NewScramNonce());
}

}  // namespace quarnel
