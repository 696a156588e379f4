// Logons against the real test server that requires SCRAM, with users the test creates.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "mongo/mongoAuth.h"
#include "mongo/mongoAuth3.h"
#include "support/TestServer.h"

namespace quarnel {
namespace {

// Builds a document whose first key is the command name. Fields added later with Set_Item follow
// it.
IBSONDocumentPtr Cmd(std::string_view name, const Variant& value) {
    auto d = NewDocument();
    d->Set_Item(name, value);
    return d;
}

class AuthServerTest : public ::testing::Test {
  protected:
    // A per-process database name, so concurrent runs against one server do not share users or
    // data.
    static std::string Db() { return "auth_" + std::to_string(::getpid()); }

    // Opens a connection to the server that requires logon.
    static void Open(TMongoWire& wire) {
        const auto& server = test::GetTestServers().auth;
        // 30-second receive timeout, since SCRAM rounds against a real server can be slow.
        wire.Socket().SetReceiveTimeout(30'000);
        wire.Open(server.host, std::uint16_t(server.port));
    }

    static void SetUpTestSuite() {
        const auto& s = test::GetTestServers();
        // Without an auth server the suite creates nothing, and SetUp then skips each test.
        if (!s.HasAuth()) return;
        TMongoWire admin(Db());
        Open(admin);
        // Logs on with the configured administrator, then creates two users in Db(), each allowed
        // one SCRAM mechanism, and a collection c with one document that the logon cases count.
        Authenticate(admin, s.user, s.password, s.authDatabase);
        CreateUser(admin, "sha1user", "pw-one", "SCRAM-SHA-1");
        CreateUser(admin, "sha256user", "pw-two", "SCRAM-SHA-256");
        admin.RunCommand(Cmd("create", Variant("c")));
        auto insert = Cmd("insert", Variant("c"));
        insert->Set_Item("documents", Variant::ArrayOf({Variant(Cmd("a", Variant(1.0)))}));
        admin.RunCommand(insert);
    }
    static void TearDownTestSuite() {
        const auto& s = test::GetTestServers();
        if (!s.HasAuth()) return;
        TMongoWire admin(Db());
        Open(admin);
        Authenticate(admin, s.user, s.password, s.authDatabase);
        // Users are dropped before the database that holds them.
        admin.RunCommand(Cmd("dropAllUsersFromDatabase", Variant(std::int32_t(1))));
        admin.RunCommand(Cmd("dropDatabase", Variant(std::int32_t(1))));
    }
    void SetUp() override { QUARNEL_SKIP_WITHOUT_AUTH_SERVER(); }

    static void CreateUser(TMongoWire& wire, const char* user, const char* password,
                           const char* mechanism) {
        auto create = Cmd("createUser", Variant(user));
        create->Set_Item("pwd", Variant(password));
        create->Set_Item("roles", Variant::ArrayOf({}));
        create->Set_Item("mechanisms", Variant::ArrayOf({Variant(mechanism)}));
        wire.RunCommand(create);
    }
};

using AuthFunction = void (*)(TMongoWire&, std::string_view, std::string_view, std::string_view);

// authenticate is any logon function with the shared signature, and succeeds decides whether an
// empty error text is expected.
struct LogonCase {
    const char* name;
    AuthFunction authenticate;
    const char* user;
    const char* password;
    bool succeeds;
};

TEST_F(AuthServerTest, ScramLogons) {
    const LogonCase cases[] = {
        {"SHA-1", AuthenticateScram, "sha1user", "pw-one", true},
        {"SHA-256", AuthenticateScramSha256, "sha256user", "pw-two", true},
        {"SHA-1 wrong password", AuthenticateScram, "sha1user", "pw-One", false},
        {"SHA-256 wrong password", AuthenticateScramSha256, "sha256user", "pw-twO", false},
        {"SHA-1 for a SHA-256 user", AuthenticateScram, "sha256user", "pw-two", false},
        {"unknown user", AuthenticateScram, "nobody", "pw-one", false},
        {"whole chain, SHA-1 user", Authenticate, "sha1user", "pw-one", true},
        {"whole chain, SHA-256 user", Authenticate, "sha256user", "pw-two", true},
        {"whole chain, wrong password", Authenticate, "sha256user", "nope", false},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.name);
        TMongoWire wire(Db());
        Open(wire);
        std::string error;
        try {
            // An empty authentication database makes the logon use the connection's database,
            // Db(), where the users were created.
            t.authenticate(wire, t.user, t.password, {});
        } catch (const EMongoAuthenticationFailed& e) {
            error = e.what();
        }
        // A failure must appear as EMongoAuthenticationFailed carrying AuthFailedMessage(user).
        // Any other exception escapes the loop and fails the test.
        EXPECT_EQ(error, t.succeeds ? "" : AuthFailedMessage(t.user));
        if (t.succeeds) {
            // Reading the single document shows that the logon granted access to Db().
            EXPECT_EQ(wire.Count("c"), 1);
            Logout(wire);
        }
    }
}

// A user kept in "admin" reads another database; the connection stays on that database.
TEST_F(AuthServerTest, AuthenticationDatabaseDiffersFromDataDatabase) {
    const auto& s = test::GetTestServers();
    // The check below relies on the administrator being stored in a different database from Db().
    ASSERT_NE(s.authDatabase, Db());
    TMongoWire wire(Db());
    Open(wire);
    // Without an authentication database the logon is tried against Db(), where the administrator
    // does not exist.
    EXPECT_THROW(Authenticate(wire, s.user, s.password), EMongoAuthenticationFailed);
    Authenticate(wire, s.user, s.password, s.authDatabase);
    // Authenticating elsewhere does not change the connection's database.
    EXPECT_EQ(wire.Database(), Db());
    EXPECT_EQ(wire.Count("c"), 1);
}

TEST_F(AuthServerTest, DataNeedsALogon) {
    TMongoWire wire(Db());
    Open(wire);
    // Without a logon the server refuses the read, and it surfaces as EMongoCommandError.
    EXPECT_THROW(wire.Count("c"), EMongoCommandError);
}

}  // namespace
}  // namespace quarnel
