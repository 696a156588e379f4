// Logon exchanges: known answers for SCRAM, and MONGODB-CR and SCRAM against a scripted server.
#include <gtest/gtest.h>

#include <map>

#include "FakeMongoServer.h"
#include "crypto/Base64.h"
#include "crypto/Hmac.h"
#include "crypto/Md5.h"
#include "crypto/Pbkdf2.h"
#include "mongo/mongoAuth.h"
#include "mongo/mongoAuth3.h"

namespace quarnel {
namespace {

using test::AnswerLegacyHandshake;
using test::Doc;
using test::FakeConnection;
using test::FakeMessage;
using test::FakeMongoServer;

// The digest is the MD5 hex of "user:mongo:password". Escaping turns "=" into "=3D" and "," into
// "=2C", and the "=" added by one replacement is not escaped again.
TEST(AuthTest, PasswordDigestAndUserEscaping) {
    EXPECT_EQ(MongoPasswordDigest("a", "b"), Md5Hex("a:mongo:b"));
    EXPECT_EQ(MongoPasswordDigest("a", "b"), "30a1c93ee9cd31d879c2428939df4c1a");
    EXPECT_EQ(ScramEscapeUser("a=b,c"), "a=3Db=2Cc");
    EXPECT_EQ(ScramEscapeUser("=,"), "=3D=2C");
    EXPECT_EQ(AuthFailedMessage("bob"), "MongoWire: failed to authenticate as \"bob\"");
}

// 24 bytes is a multiple of 3, so Base64 gives exactly 32 characters with no "=" padding.
TEST(AuthTest, ClientNonceIs24RandomBytes) {
    const std::string a = NewScramNonce(), b = NewScramNonce();
    EXPECT_EQ(a.size(), 32u);
    EXPECT_EQ(a.find('='), std::string::npos);
    ASSERT_TRUE(Base64Decode(a).has_value());
    EXPECT_EQ(Base64Decode(a)->size(), 24u);
    EXPECT_NE(a, b);
}

// The nonce is fixed so that the whole exchange is repeatable and matches the published messages.
struct ScramVector {
    TScramMechanism mechanism;
    const char* nonce;
    const char* serverFirst;
    const char* clientFinal;
    const char* serverFinal;
};

// The example exchanges of RFC 5802 (SHA-1) and RFC 7677 (SHA-256), user "user", password
// "pencil" used directly as the secret.
TEST(AuthTest, ScramKnownExchanges) {
    const ScramVector vectors[] = {
        {TScramMechanism::Sha1, "fyko+d2lbbFgONRv9qkxdawL",
         "r=fyko+d2lbbFgONRv9qkxdawL3rfcNHYJY1ZVvWVs7j,s=QSXCR+Q6sek8bf92,i=4096",
         "c=biws,r=fyko+d2lbbFgONRv9qkxdawL3rfcNHYJY1ZVvWVs7j,p=v0X8v3Bz2T0CJGbJQyF0X+HI4Ts=",
         "v=rmF9pqV8S7suAoZWja4dJRkFsKQ="},
        {TScramMechanism::Sha256, "rOprNGfwEbeRWgbNEkqO",
         "r=rOprNGfwEbeRWgbNEkqO%hvYDpWUa2RaTCAfuxFIlj)hNlF$k0,s=W22ZaJ0SNY7soEsUEjb6gQ==,i=4096",
         "c=biws,r=rOprNGfwEbeRWgbNEkqO%hvYDpWUa2RaTCAfuxFIlj)hNlF$k0,"
         "p=dHzbZapWIk4jUhN+Ute9ytag9zjfMHgsqmmiz7AndVQ=",
         "v=6rriTRBi23WpRR/wtup+mMhUZUn/dB5nLTJRsjl95G4="},
    };
    for (const auto& v : vectors) {
        SCOPED_TRACE(v.nonce);
        // The nonce given to the constructor is used in place of a random one.
        TScramClient scram(v.mechanism, "user", "pencil", v.nonce);
        EXPECT_EQ(scram.ClientFirst(), std::string("n,,n=user,r=") + v.nonce);
        // Before ClientFinal has run no keys exist, so any server signature is refused.
        EXPECT_FALSE(scram.VerifyServerFinal(v.serverFinal));  // nothing derived yet
        // ClientFinal reads the server's nonce, salt and iteration count, derives the proof, and
        // returns the final message, or nothing if the server message is unusable.
        EXPECT_EQ(scram.ClientFinal(v.serverFirst), std::optional<std::string>(v.clientFinal));
        EXPECT_TRUE(scram.VerifyServerFinal(v.serverFinal));
        std::string changed = v.serverFinal;
        // Index 5 lies inside the Base64 signature after "v=", so changing it alters the
        // signature.
        changed[5] = changed[5] == 'A' ? 'B' : 'A';
        EXPECT_FALSE(scram.VerifyServerFinal(changed));
        // The comparison is exact: one extra character is refused.
        EXPECT_FALSE(scram.VerifyServerFinal(std::string(v.serverFinal) + "x"));
    }
}

TEST(AuthTest, UnusableServerFirstMessages) {
    // Each string must make ClientFinal return no value. The three i= cases cover a count of zero,
    // a missing count and a count that is not a number.
    const char* cases[] = {
        "r=OTHERnonce,s=QSXCR+Q6sek8bf92,i=4096",  // does not extend the client nonce
        "r=abc,s=QSXCR+Q6sek8bf92,i=4096",         // shorter than the client nonce
        "s=QSXCR+Q6sek8bf92,i=4096",               // no nonce
        "r=fyko+d2lbbFgONRv9qkxdawLxyz,i=4096",    // no salt
        "r=fyko+d2lbbFgONRv9qkxdawLxyz,s=QSXCR+Q6sek8bf92,i=0",
        "r=fyko+d2lbbFgONRv9qkxdawLxyz,s=QSXCR+Q6sek8bf92",
        "r=fyko+d2lbbFgONRv9qkxdawLxyz,s=QSXCR+Q6sek8bf92,i=40x6",
        "r=fyko+d2lbbFgONRv9qkxdawLxyz,s=not base64!,i=4096",
        // reading stops at an attribute without "=", so the salt after it is never seen
        "r=fyko+d2lbbFgONRv9qkxdawLxyz,junk,s=QSXCR+Q6sek8bf92,i=4096",
    };
    for (const char* serverFirst : cases) {
        SCOPED_TRACE(serverFirst);
        TScramClient scram(TScramMechanism::Sha1, "user", "pencil", "fyko+d2lbbFgONRv9qkxdawL");
        EXPECT_FALSE(scram.ClientFinal(serverFirst).has_value());
    }
}

TEST(AuthTest, SaslPrepMapsAndRefuses) {
    // No value means SaslPrep refuses the input; otherwise the mapped string is expected.
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"pencil", "pencil"},
        {"I\xC2\xADX", "IX"},  // soft hyphen maps to nothing
        {"a\xC2\xA0"
         "b",
         "a b"},                          // no-break space becomes a blank
        {"p\xC3\xA4ss", "p\xC3\xA4ss"},   // other letters stay
        {"a\x07", std::nullopt},          // control character
        {"a\xEE\x80\x80", std::nullopt},  // private use
        {"a\xFF", std::nullopt},          // not UTF-8
        {"a\xC3", std::nullopt},          // cut UTF-8
    };
    for (const auto& [input, expected] : cases) {
        SCOPED_TRACE(input);
        EXPECT_EQ(SaslPrep(input), expected);
    }
}

// The server side of SCRAM as a server computes it: it knows only the stored and server keys.
class ScramServer {
  public:
    // Each fault breaks one step of the exchange, and None runs it correctly.
    enum class Fault { None, ForeignNonce, WrongSignature, NoConversationId, NeedsEmptyStep };

    ScramServer(std::string user, std::string secret, Fault fault)
        : user_(std::move(user)), fault_(fault) {
        salt_ = "saltsaltsalt";
        // secret is the password as the client should use it. Only the salted-password-derived
        // stored key and server key are kept, as a server holds them.
        const std::string salted = Pbkdf2HmacSha1(secret, salt_, 4096, 20);
        storedKey_ = DigestBytes(TSha1::Hash(HmacSha1(salted, "Client Key")));
        serverKey_ = HmacSha1(salted, "Server Key");
    }

    void operator()(FakeConnection& c, const FakeMessage& m) {
        // When the helper has already answered the message, nothing else replies.
        if (AnswerLegacyHandshake(c, m)) return;
        const std::string command = m.CommandName();
        // Refusing getnonce makes the client chain move on to SCRAM.
        if (command == "getnonce") {  // no MONGODB-CR here
            c.Reply(m, {Doc({"ok", 0.0, "errmsg", "no such cmd: getnonce"})});
        } else if (command == "authenticate") {
            c.Reply(m, {Doc({"ok", 0.0, "errmsg", "auth failed"})});
        } else if (command == "saslStart") {
            const std::string payload(m.query->Get_Item("payload").AsBytes());
            // Dropping the first three characters removes the "n,," header and leaves the bare
            // client-first message that the auth message starts with.
            clientFirstBare_ = payload.substr(3);
            const std::string clientNonce =
                clientFirstBare_.substr(clientFirstBare_.find(",r=") + 3);
            const std::string nonce =
                (fault_ == Fault::ForeignNonce ? std::string("other") : clientNonce) + "SERVER";
            serverFirst_ = "r=" + nonce + ",s=" + Base64Encode(salt_) + ",i=4096";
            c.Reply(m, {Doc({"conversationId", std::int32_t(1), "done", false, "payload",
                             Variant::Bytes(serverFirst_), "ok", 1.0})});
        } else if (command == "saslContinue") {
            const std::string payload(m.query->Get_Item("payload").AsBytes());
            // An empty payload is the client's extra step after a reply with done false, and the
            // server now ends the conversation.
            if (payload.empty()) {
                c.Reply(m, {Doc({"conversationId", std::int32_t(1), "done", true, "payload",
                                 Variant::Bytes(""), "ok", 1.0})});
                emptyStep_ = true;
                return;
            }
            // The auth message ends with the client-final text up to, but not including, ",p=".
            const std::size_t p = payload.find(",p=");
            const std::string authMessage =
                clientFirstBare_ + "," + serverFirst_ + "," + payload.substr(0, p);
            const std::string signature = HmacSha1(storedKey_, authMessage);
            std::string clientKey = *Base64Decode(payload.substr(p + 3));
            // Proof XOR client signature gives back the client key, whose SHA-1 must equal the
            // stored key. Both are 20 bytes for SHA-1.
            for (std::size_t i = 0; i < clientKey.size(); ++i) clientKey[i] ^= signature[i];
            if (DigestBytes(TSha1::Hash(clientKey)) != storedKey_) {
                c.Reply(m, {Doc({"ok", 0.0, "errmsg", "Authentication failed."})});
                return;
            }
            std::string serverFinal = "v=" + Base64Encode(HmacSha1(serverKey_, authMessage));
            // Index 4 is the third Base64 character of the signature, so exactly one character
            // changes.
            if (fault_ == Fault::WrongSignature) serverFinal[4] = serverFinal[4] == 'A' ? 'B' : 'A';
            // NeedsEmptyStep replies with done false, so the client must send one more, empty,
            // saslContinue, which is why that case expects 2.
            auto answer = Doc({"done", fault_ != Fault::NeedsEmptyStep, "payload",
                               Variant::Bytes(serverFinal), "ok", 1.0});
            // Omitting the conversation id is expected to make the client fail even though the
            // signature is right.
            if (fault_ != Fault::NoConversationId) {
                answer->Set_Item("conversationId", Variant(std::int32_t(1)));
            }
            c.Reply(m, {answer});
        } else {
            // Any other command succeeds, so steps outside SCRAM do not get in the way.
            c.Reply(m, {Doc({"ok", 1.0})});
        }
    }
    // Set when the client sent the empty final step.
    bool emptyStep_ = false;

  private:
    std::string user_, salt_, storedKey_, serverKey_, clientFirstBare_, serverFirst_;
    Fault fault_;
};

// Counts recorded messages by command name over the server's whole message list.
int CountCommands(const FakeMongoServer& server, const std::string& name) {
    int n = 0;
    for (const auto& m : server.Messages()) n += m.CommandName() == name ? 1 : 0;
    return n;
}

struct ScramCase {
    const char* name;
    ScramServer::Fault fault;
    const char* password;
    bool succeeds;
    int continues;  // saslContinue messages expected
};

TEST(AuthTest, ScramSha1AgainstScriptedServer) {
    using F = ScramServer::Fault;
    const ScramCase cases[] = {
        {"success", F::None, "secret", true, 1},
        {"success with the empty last step", F::NeedsEmptyStep, "secret", true, 2},
        {"wrong password", F::None, "Secret", false, 1},
        {"foreign server nonce", F::ForeignNonce, "secret", false, 0},
        {"server signature off by one character", F::WrongSignature, "secret", false, 1},
        {"no conversation id", F::NoConversationId, "secret", false, 1},
    };
    // The "=" and "," in the name check that the client escapes the user name in the first
    // payload.
    const std::string user = "us=er,1";
    for (const auto& t : cases) {
        SCOPED_TRACE(t.name);
        // The server secret is MongoPasswordDigest of the user and "secret", so SCRAM-SHA-1 must
        // be run with that digest, and the password "Secret" yields a different one.
        ScramServer scram(user, MongoPasswordDigest(user, "secret"), t.fault);
        // std::ref makes the server call this object rather than a copy of it.
        FakeMongoServer server(std::ref(scram));
        TMongoWire wire("db");
        wire.Socket().SetReceiveTimeout(5000);
        wire.Open("127.0.0.1", server.Port());
        std::string error;
        try {
            AuthenticateScram(wire, user, t.password);
        } catch (const EMongoAuthenticationFailed& e) {
            error = e.what();
        }
        EXPECT_EQ(error, t.succeeds ? "" : "MongoWire: failed to authenticate as \"us=er,1\"");
        EXPECT_EQ(CountCommands(server, "saslContinue"), t.continues);
        // saslStart is expected as the second message the server recorded.
        const auto start = server.Messages().at(1);
        EXPECT_EQ(start.collection, "db.$cmd");
        EXPECT_EQ(start.query->Get_Item("mechanism").AsText(), "SCRAM-SHA-1");
        const std::string first(start.query->Get_Item("payload").AsBytes());
        // rfind with position 0 is a prefix test. The escaped user is followed by a 32-character
        // Base64 nonce.
        EXPECT_EQ(first.rfind("n,,n=us=3Der=2C1,r=", 0), 0u) << first;
        EXPECT_EQ(first.size(), std::string("n,,n=us=3Der=2C1,r=").size() + 32);
    }
}

// The full logon order: MONGODB-CR first; when the server refuses it, SCRAM.
TEST(AuthTest, ChainFallsBackFromCrToScram) {
    ScramServer scram("u", MongoPasswordDigest("u", "pw"), ScramServer::Fault::None);
    FakeMongoServer server(std::ref(scram));
    TMongoWire wire("data");
    wire.Open("127.0.0.1", server.Port());
    // "admin" is the authentication database: the SCRAM commands go there while the connection
    // stays on "data".
    Authenticate(wire, "u", "pw", "admin");
    // One refused getnonce from the MONGODB-CR attempt, then one SCRAM start.
    EXPECT_EQ(CountCommands(server, "getnonce"), 1);
    EXPECT_EQ(CountCommands(server, "saslStart"), 1);
    for (const auto& m : server.Messages()) {
        if (m.CommandName() == "saslStart") {
            EXPECT_EQ(m.collection, "admin.$cmd");
        }
    }
    EXPECT_EQ(wire.Database(), "data");
}

// MONGODB-CR: the server checks the key as MongoDB 2 did.
class CrServer {
  public:
    void operator()(FakeConnection& c, const FakeMessage& m) {
        if (AnswerLegacyHandshake(c, m)) return;
        const std::string command = m.CommandName();
        if (command == "getnonce") {
            // A fixed nonce lets the server compute the key it expects.
            c.Reply(m, {Doc({"nonce", "2334dba8fd971017", "ok", 1.0})});
        } else if (command == "authenticate") {
            std::vector<std::string> keys;
            for (const auto& [k, v] : m.query->ToVarArray()) keys.push_back(k);
            // Records whether the fields came in this order, which the test then requires.
            keysInOrder = keys == std::vector<std::string>{"authenticate", "nonce", "user", "key"};
            const std::string user = m.query->Get_Item("user").AsText();
            // The expected key is the MD5 hex of the nonce, the user and the password digest for
            // "right".
            const std::string expected =
                Md5Hex("2334dba8fd971017" + user + MongoPasswordDigest(user, "right"));
            c.Reply(m, {Doc({"ok", m.query->Get_Item("key").AsText() == expected ? 1.0 : 0.0})});
        } else if (command == "logout") {
            // logoutOk lets the test switch the logout reply to a failure.
            c.Reply(m, {Doc({"ok", logoutOk ? 1.0 : 0.0})});
        } else {
            // Unknown commands fail, so a stray SCRAM attempt would not succeed here.
            c.Reply(m, {Doc({"ok", 0.0})});
        }
    }
    bool keysInOrder = false;
    bool logoutOk = true;
};

TEST(AuthTest, MongodbCrAndLogout) {
    CrServer cr;
    FakeMongoServer server(std::ref(cr));
    TMongoWire wire("db");
    wire.Open("127.0.0.1", server.Port());
    AuthenticateCR(wire, "joe", "right");
    EXPECT_TRUE(cr.keysInOrder);
    try {
        AuthenticateCR(wire, "joe", "wrong");
        FAIL() << "wrong password accepted";
    } catch (const EMongoAuthenticationFailed& e) {
        EXPECT_STREQ(e.what(), "MongoWire: failed to authenticate as \"joe\"");
    }
    // MONGODB-CR succeeds first, so the chain never starts SCRAM.
    Authenticate(wire, "joe", "right");
    EXPECT_EQ(CountCommands(server, "saslStart"), 0);
    Logout(wire);
    // A logout the server refuses must raise EMongoException rather than return quietly.
    cr.logoutOk = false;
    try {
        Logout(wire);
        FAIL() << "failed logout reported as done";
    } catch (const EMongoException& e) {
        EXPECT_STREQ(e.what(), "MongoWire: logout failed");
    }
}

}  // namespace
}  // namespace quarnel
