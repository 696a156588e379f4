// mongodb+srv:// strings resolved through a DNS server on loopback that the test runs: the SRV
// records give the members, the TXT record the replica set and authentication database.
#include <gtest/gtest.h>

#include <memory>

#include "mongo/FakeMongoServer.h"
#include "mongo/dnsResolve.h"
#include "mongo/mongoWire.h"
#include "source/MongoConnection.h"
#include "source/MongoLogonOption.h"
#include "support/FakeDnsServer.h"

namespace quarnel {
namespace {

using test::Doc;
using test::FakeConnection;
using test::FakeDnsServer;
using test::FakeMessage;
using test::FakeMongoServer;
using test::FakeReplicaMember;
using Role = FakeReplicaMember::Role;

// A member of replica set "rs0" in the given role, whose collection answers with one document
// {from: <from>}. The member is declared before the server, so it is already built when the
// server's handler can first call it.
struct Member {
    FakeReplicaMember member;
    FakeMongoServer server;
    Member(Role role, const std::string& from)
        : member("rs0", role),
          server([this](FakeConnection& c, const FakeMessage& m) { member.Handle(c, m); }) {
        member.documents = {Doc({"from", from})};
    }
};

class MongoSrvTest : public ::testing::Test {
  protected:
    // The SRV records map the cluster name to both members' ports, one host name with a trailing
    // dot and one without. The TXT record is split into two strings that must be joined into a
    // single option string, "replicaSet=rs0&authSource=admin".
    void SetUp() override {
        dns.AddSrv("_mongodb._tcp.cluster.quarnel.test", 0, 0, a.server.Port(),
                   "node1.quarnel.test");
        dns.AddSrv("_mongodb._tcp.cluster.quarnel.test", 0, 0, b.server.Port(),
                   "node2.quarnel.test.");
        dns.AddTxt("cluster.quarnel.test", {"replicaSet=rs0&", "authSource=admin"});
        dns.AddA("node1.quarnel.test", "127.0.0.1");
        dns.AddA("node2.quarnel.test", "127.0.0.1");
        // Both members name node2 by host name and port as primary, so the connection reports that
        // name rather than an address.
        for (Member* m : {&a, &b})
            m->member.SetPrimary("node2.quarnel.test:" + std::to_string(b.server.Port()));
    }

    void Logon(const std::string& uri, const std::string& user = "",
               const std::string& password = "") {
        TMongoLogonOption option;
        option.ConnectionString = uri;
        option.Port = 0;
        option.Username = user;
        option.Password = password;
        // The resolver is pointed at the test's DNS server before the options are applied and the
        // connection made.
        connection.Server.DnsServers = dns.Address();
        option.ApplyToConnection(connection);
        connection.Connect();
    }
    std::string Failure(const std::string& uri) {
        try {
            Logon(uri);
        } catch (const std::exception& e) {
            return e.what();
        }
        return "";
    }

    FakeDnsServer dns;
    // The fields are built in declaration order: dns, then a, then b, then connection.
    Member a{Role::Secondary, "a"};
    Member b{Role::Primary, "b"};
    TMongoConnection connection;
};

TEST_F(MongoSrvTest, RecordsGiveTheMembersTheSetAndTheAuthenticationDatabase) {
    // tls=false is needed because the scripted members speak no TLS, as TlsIsOnByDefault shows.
    Logon("mongodb+srv://cluster.quarnel.test/shop?tls=false", "u", "p");
    EXPECT_EQ(connection.ConnectedServer(),
              "node2.quarnel.test:" + std::to_string(b.server.Port()));
    TMongoWireQuery query(connection.Wire());
    query.Query("c");
    auto doc = NewDocument();
    ASSERT_TRUE(query.Next(doc));
    EXPECT_EQ(doc->Get_Item("from").AsText(), "b");
    // The logon went to the TXT record's authSource; the reads to the string's database.
    const auto messages = b.server.MessagesOf(2013);
    ASSERT_GE(messages.size(), 2u);
    EXPECT_EQ(messages.front().query->Get_Item("$db").AsText(), "admin");
    EXPECT_EQ(messages.back().query->Get_Item("$db").AsText(), "shop");
}

TEST_F(MongoSrvTest, TlsIsOnByDefault) {
    const std::string failure =
        Failure("mongodb+srv://cluster.quarnel.test/?connectTimeoutMS=1000");
    EXPECT_TRUE(failure.starts_with(
        "No server in replica set \"rs0\" answered (tried: TLS handshake with node1.quarnel.test:"))
        << failure;
}

// The four cases are a host outside the domain, a name without any SRV record, two TXT records for
// one name, and a TXT option other than authSource or replicaSet. Each one fails before any member
// is contacted.
TEST_F(MongoSrvTest, BadRecordsAreRefused) {
    dns.AddSrv("_mongodb._tcp.evil.quarnel.test", 0, 0, a.server.Port(), "node1.example.com");
    dns.AddTxt("two.quarnel.test", {"replicaSet=x"});
    dns.AddTxt("two.quarnel.test", {"replicaSet=y"});
    dns.AddSrv("_mongodb._tcp.two.quarnel.test", 0, 0, a.server.Port(), "node1.quarnel.test");
    dns.AddSrv("_mongodb._tcp.opts.quarnel.test", 0, 0, a.server.Port(), "node1.quarnel.test");
    dns.AddTxt("opts.quarnel.test", {"tls=false"});
    const struct {
        const char* uri;
        std::string message;
    } cases[] = {
        {"mongodb+srv://evil.quarnel.test/?tls=false",
         "Cannot find the servers of mongodb+srv://evil.quarnel.test: The SRV record of "
         "evil.quarnel.test names the host node1.example.com, which is outside the domain "
         "quarnel.test"},
        {"mongodb+srv://none.quarnel.test/?tls=false",
         "Cannot find the servers of mongodb+srv://none.quarnel.test: no SRV record for "
         "_mongodb._tcp.none.quarnel.test (Domain name not found)"},
        {"mongodb+srv://two.quarnel.test/?tls=false",
         "Cannot find the servers of mongodb+srv://two.quarnel.test: more than one TXT record for "
         "two.quarnel.test"},
        {"mongodb+srv://opts.quarnel.test/?tls=false",
         "Cannot find the servers of mongodb+srv://opts.quarnel.test: Invalid connection string: "
         "TXT record option \"tls\": only authSource and replicaSet may be given by DNS"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.uri);
        EXPECT_EQ(Failure(c.uri), c.message);
    }
}

TEST(DnsResolverTest, LooksUpHostsAndReportsUnknownNames) {
    FakeDnsServer dns;
    dns.AddA("db.quarnel.test", "127.0.0.1");
    // The resolver takes the DNS server address and a timeout of 2000.
    const TDnsResolver resolver(dns.Address(), 2000);
    const auto addresses = resolver.LookupHost("db.quarnel.test", 27017);
    ASSERT_EQ(addresses.size(), 1u);
    EXPECT_EQ(addresses[0].address.ss_family, AF_INET);
    // Unknown names give empty results rather than errors; only an unusable server list throws
    // EDnsError.
    EXPECT_TRUE(resolver.LookupHost("nothing.quarnel.test", 1).empty());
    EXPECT_TRUE(resolver.LookupTxt("nothing.quarnel.test").empty());
    EXPECT_THROW(TDnsResolver("not a server list").LookupTxt("x"), EDnsError);
}

}  // namespace
}  // namespace quarnel
