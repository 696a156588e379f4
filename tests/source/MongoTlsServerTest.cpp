// Logons over TLS against the test server's TLS listeners, with a CA and certificates made for
// the run: what is trusted connects, everything else fails with its own message naming the
// server.
#include <gtest/gtest.h>

#include <algorithm>

#include "log/Log.h"
#include "mongo/mongoWire.h"
#include "source/MongoConnection.h"
#include "source/MongoLogon.h"
#include "support/TestServer.h"
#include "support/TlsTestServer.h"

namespace quarnel {
namespace {

using Args = std::vector<std::string>;

// Builds the command-line arguments for one logon. Host, port and the database tls_test come
// first, and the case's own settings are appended after them. Failure's prefix names the same
// database, tls_test.
Args Logon(const std::string& host, int port, Args more) {
    Args args{"Host=" + host, "Port=" + std::to_string(port), "Database=tls_test"};
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

// The message after the command line's prefix, or "" when the logon succeeded.
std::string Failure(const Args& args) {
    TMongoLogon logon;
    try {
        logon.LogonFromCmdLine(args);
    } catch (const std::exception& e) {
        // Cutting this prefix lets the cases compare only the reason. For example, "Can not via
        // cmd login database tls_test. The certificate of localhost:N is not trusted: …" becomes
        // "The certificate of localhost:N is not trusted: …". A message without the prefix is
        // returned whole.
        const std::string prefix = "Can not via cmd login database tls_test. ";
        const std::string what = e.what();
        return what.starts_with(prefix) ? what.substr(prefix.size()) : what;
    }
    // A logon that returns without throwing must also report a live connection. If it does not,
    // the expectation fails but "" is still returned.
    EXPECT_TRUE(logon.IsConnected());
    return "";
}

TEST(MongoTlsServerTest, TrustedCertificatesConnectAndOthersAreRefused) {
    QUARNEL_SKIP_WITHOUT_TLS_SERVER();
    const auto& t = test::GetTlsTestServers();
    // Messages name the server by the host the logon was given plus the port, so a logon by
    // address is expected under its own text.
    const std::string at = "localhost:" + std::to_string(t.tls.port);
    const std::string byAddress = "127.0.0.1:" + std::to_string(t.tls.port);
    struct Case {
        const char* what;
        Args args;
        std::string failure;  // "" for success; else how the message begins
    };
    // Each expected failure is only a prefix, because the rest of the message is the TLS library's
    // detail. Setting only tlsCAFile turns TLS on. Without a CA file, the run's CA is not in the
    // system store. With tlsAllowInvalidCertificates, both the unknown CA and the wrong host name
    // pass. A client without TLS fails against the TLS listener with a message that begins with
    // host:port.
    const Case cases[] = {
        {"trusted CA", Logon("localhost", t.tls.port, {"tls=1", "tlsCAFile=" + t.ca()}), ""},
        {"a CA file turns TLS on", Logon("localhost", t.tls.port, {"tlsCAFile=" + t.ca()}), ""},
        {"unknown CA", Logon("localhost", t.tls.port, {"tls=1", "tlsCAFile=" + t.otherCa()}),
         "The certificate of " + at + " is not trusted: "},
        {"system store", Logon("localhost", t.tls.port, {"tls=1"}),
         "The certificate of " + at + " is not trusted: "},
        {"wrong host name", Logon("127.0.0.1", t.tls.port, {"tls=1", "tlsCAFile=" + t.ca()}),
         "The certificate of " + byAddress + " is not valid for the host name \"127.0.0.1\""},
        {"allowed invalid",
         Logon("127.0.0.1", t.tls.port,
               {"tls=1", "tlsCAFile=" + t.otherCa(), "tlsAllowInvalidCertificates=1"}),
         ""},
        {"plain client", Logon("localhost", t.tls.port, {}), at + ": "},
        {"missing CA file", Logon("localhost", t.tls.port, {"tls=1", "tlsCAFile=/no/such.pem"}),
         "Cannot connect to " + at + ": cannot read the CA file /no/such.pem"},
    };
    for (const Case& c : cases) {
        // Labels every failed expectation inside this iteration with the case's name.
        SCOPED_TRACE(c.what);
        const std::string failure = Failure(c.args);
        if (c.failure.empty()) {
            EXPECT_EQ(failure, "");
        } else {
            // On a mismatch, the whole message is printed after the assertion.
            EXPECT_TRUE(failure.starts_with(c.failure)) << failure;
        }
    }
    // A plain client is told what the server may want.
    EXPECT_NE(Failure(Logon("localhost", t.tls.port, {})).find("connect with tls=1"),
              std::string::npos);
}

// This uses the plain test server, so there is no TLS skip. A TLS client fails there in the
// handshake, and the message names the server by plain.text().
TEST(MongoTlsServerTest, TlsClientToAPlainServerFailsInTheHandshake) {
    const auto& plain = test::GetTestServers().plain;
    const std::string failure = Failure(Logon(plain.host, plain.port, {"tls=1"}));
    EXPECT_TRUE(failure.starts_with("TLS handshake with " + plain.text() + " failed: ")) << failure;
}

// The tlsClient listener demands a client certificate. Without one, the handshake fails with a
// message that mentions "certificate". With the bundle of certificate and key, the logon succeeds.
TEST(MongoTlsServerTest, ClientCertificateRequiredAndGiven) {
    QUARNEL_SKIP_WITHOUT_TLS_SERVER();
    const auto& t = test::GetTlsTestServers();
    const std::string at = "localhost:" + std::to_string(t.tlsClient.port);
    const std::string without =
        Failure(Logon("localhost", t.tlsClient.port, {"tls=1", "tlsCAFile=" + t.ca()}));
    EXPECT_TRUE(without.starts_with("TLS handshake with " + at + " failed: ")) << without;
    EXPECT_NE(without.find("certificate"), std::string::npos) << without;
    EXPECT_EQ(Failure(Logon(
                  "localhost", t.tlsClient.port,
                  {"tls=1", "tlsCAFile=" + t.ca(), "tlsCertificateKeyFile=" + t.clientBundle()})),
              "");
    // A file that holds no key is refused before anything is sent.
    const std::string noKey = Failure(Logon(
        "localhost", t.tlsClient.port,
        {"tls=1", "tlsCAFile=" + t.ca(), "tlsCertificateKeyFile=" + t.files + "/client.pem"}));
    // Here the failure is reported as "Cannot connect to", not as a failed handshake.
    EXPECT_TRUE(
        noKey.starts_with("Cannot connect to " + at + ": cannot use the client certificate file "))
        << noKey;
}

// The connection string carries the same settings; reads work over TLS; switching the checks
// off leaves a warning in the log.
TEST(MongoTlsServerTest, ConnectionStringReadsOverTlsAndWarnsWhenUnchecked) {
    QUARNEL_SKIP_WITHOUT_TLS_SERVER();
    const auto& t = test::GetTlsTestServers();
    TMemoryLogAppender log;
    log.SetLevel(llWarn);
    TLog::Global().AddAppender(&log);
    TMongoLogon logon;
    ASSERT_TRUE(logon.LogonFromCmdLine({"uri=mongodb://127.0.0.1:" + std::to_string(t.tls.port) +
                                        "/tls_test?tls=true&tlsAllowInvalidCertificates=true"}));
    TMongoWire& wire = logon.GetConnection().Wire();
    auto insert = NewDocument();
    insert->Set_Item("insert", Variant("c"));
    // An insert command into collection c with the single document {a: 7}, which the query below
    // reads back.
    insert->Set_Item("documents",
                     Variant::Array(varDocument, {Variant(BuildDocument({"a", std::int32_t(7)}))}));
    wire.RunCommand(insert);
    TMongoWireQuery query(wire);
    query.Query("c");
    auto doc = NewDocument();
    ASSERT_TRUE(query.Next(doc));
    EXPECT_EQ(doc->Get_Item("a").AsInt64(), 7);
    // Dropping tls_test leaves the database empty for the next run.
    wire.RunCommand(BuildDocument({"dropDatabase", std::int32_t(1)}));
    // The appender is detached before the count is read. The check therefore covers only what this
    // logon and these commands logged, and it expects exactly one warning line.
    TLog::Global().RemoveAppender(&log);
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_NE(log.Lines()[0].find("[warn]\tTLS certificate checks are off for 127.0.0.1:"),
              std::string::npos)
        << log.Lines()[0];
}

}  // namespace
}  // namespace quarnel
