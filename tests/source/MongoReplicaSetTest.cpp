// Replica sets played by the scripted server: which member a logon reads from, what it sends
// there, and the one message that names every member tried when none will do.
#include <gtest/gtest.h>

#include <memory>

#include "mongo/FakeMongoServer.h"
#include "mongo/mongoWire.h"
#include "source/MongoConnection.h"
#include "source/MongoLogonOption.h"

namespace quarnel {
namespace {

using test::Doc;
using test::FakeConnection;
using test::FakeMessage;
using test::FakeMongoServer;
using test::FakeReplicaMember;
using Role = FakeReplicaMember::Role;

// A port on which nothing listens.
std::uint16_t DownPort() {
    FakeMongoServer gone([](FakeConnection&, const FakeMessage&) {});
    return gone.Port();
}

struct Member {
    std::string name;
    FakeReplicaMember member;
    FakeMongoServer server;
    Member(const std::string& n, Role role, int wireVersion = 17)
        : name(n),
          member("rs0", role, wireVersion),
          server([this](FakeConnection& c, const FakeMessage& m) { member.Handle(c, m); }) {
        member.documents = {Doc({"from", name})};
    }
    std::string At() const { return "127.0.0.1:" + std::to_string(server.Port()); }
    // The commands it got over OP_MSG, by name.
    std::vector<FakeMessage> Commands(const std::string& name) const {
        std::vector<FakeMessage> out;
        for (const auto& m : server.MessagesOf(2013)) {
            if (m.CommandName() == name) out.push_back(m);
        }
        return out;
    }
};

// Three members: a secondary that names the primary, a primary, and one more secondary.
class MongoReplicaSetTest : public ::testing::Test {
  protected:
    void SetUp() override {
        a = std::make_unique<Member>("a", Role::Secondary);
        b = std::make_unique<Member>("b", Role::Primary);
        c = std::make_unique<Member>("c", Role::Secondary);
        for (Member* m : {a.get(), b.get(), c.get()}) {
            m->member.SetHosts({a->At(), b->At(), c->At()});
            m->member.SetPrimary(b->At());
        }
        down = "127.0.0.1:" + std::to_string(DownPort());
    }

    // Logs on with the string and reads the collection; the member that answered.
    std::string ReadFrom(const std::string& uri) {
        TMongoLogonOption option;
        option.ConnectionString = uri;
        option.Port = 0;
        option.ApplyToConnection(connection);
        connection.Connect();
        TMongoWireQuery query(connection.Wire());
        query.Query("c");
        auto doc = NewDocument();
        if (!query.Next(doc)) return "";
        return doc->Get_Item("from").AsText();
    }
    std::string Failure(const std::string& uri) {
        try {
            ReadFrom(uri);
        } catch (const std::exception& e) {
            return e.what();
        }
        return "";
    }

    std::unique_ptr<Member> a, b, c;
    std::string down;
    TMongoConnection connection;
};

TEST_F(MongoReplicaSetTest, ASecondaryLeadsToThePrimaryPastAMemberThatIsDown) {
    EXPECT_EQ(ReadFrom("mongodb://" + down + "," + a->At() + "/db?replicaSet=rs0"), "b");
    EXPECT_EQ(connection.ConnectedServer(), b->At());
    // The secondary was asked for its role only; the primary was not told any read preference.
    EXPECT_TRUE(a->Commands("find").empty());
    ASSERT_EQ(b->Commands("find").size(), 1u);
    EXPECT_FALSE(b->Commands("find")[0].query->Find("$readPreference"));
    EXPECT_TRUE(c->server.Messages().empty());

    // One host and no set name: a member that names another primary is followed as well.
    EXPECT_EQ(ReadFrom("mongodb://" + a->At() + "/db"), "b");
}

TEST_F(MongoReplicaSetTest, ReadPreferenceChoosesASecondaryAndSaysSo) {
    EXPECT_EQ(ReadFrom("mongodb://" + b->At() + "," + c->At() +
                       "/db?replicaSet=rs0&readPreference=secondary"),
              "c");
    ASSERT_EQ(c->Commands("find").size(), 1u);
    const IBSONDocumentPtr body = c->Commands("find")[0].query;
    ASSERT_TRUE(body->Find("$readPreference"));
    EXPECT_EQ(body->Get_Item("$readPreference").AsDocument()->Get_Item("mode").AsText(),
              "secondary");

    // Without any secondary, secondaryPreferred falls back to the primary.
    c->member.SetRole(Role::Arbiter);
    a->member.SetRole(Role::Arbiter);
    EXPECT_EQ(
        ReadFrom("mongodb://" + b->At() + "/db?replicaSet=rs0&readPreference=secondaryPreferred"),
        "b");
    // directConnection reads from the member named, whatever its role.
    c->member.SetRole(Role::Secondary);
    EXPECT_EQ(ReadFrom("mongodb://" + c->At() + "/db?directConnection=true"), "c");
    EXPECT_EQ(c->Commands("find")
                  .back()
                  .query->Get_Item("$readPreference")
                  .AsDocument()
                  ->Get_Item("mode")
                  .AsText(),
              "primaryPreferred");
}

TEST_F(MongoReplicaSetTest, LegacySecondaryGetsTheSecondaryOkFlag) {
    Member old("old", Role::Secondary, 2);
    old.member.SetHosts({old.At()});
    EXPECT_EQ(ReadFrom("mongodb://" + old.At() + "/db?replicaSet=rs0&readPreference=nearest"),
              "old");
    const auto queries = old.server.MessagesOf(2004);
    ASSERT_FALSE(queries.empty());
    EXPECT_EQ(queries.back().collection, "db.c");
    EXPECT_EQ(queries.back().flags & 4, 4);
}

TEST_F(MongoReplicaSetTest, APrimaryThatStepsDownBetweenSessions) {
    const std::string uri = "mongodb://" + a->At() + "," + b->At() + "/db?replicaSet=rs0";
    EXPECT_EQ(ReadFrom(uri), "b");
    connection.Disconnect();
    b->member.SetRole(Role::Secondary);
    c->member.SetRole(Role::Primary);
    for (Member* m : {a.get(), b.get(), c.get()}) m->member.SetPrimary(c->At());
    EXPECT_EQ(ReadFrom(uri), "c");
    EXPECT_EQ(connection.ConnectedServer(), c->At());
}

TEST_F(MongoReplicaSetTest, NoPrimaryNamesEveryMemberTried) {
    b->member.SetRole(Role::Secondary);
    for (Member* m : {a.get(), b.get(), c.get()}) m->member.SetPrimary("");
    EXPECT_EQ(Failure("mongodb://" + down + "," + a->At() + "/db?replicaSet=rs0"),
              "No primary found in replica set \"rs0\" (tried: Cannot connect to " + down +
                  ": connection refused; " + a->At() + ": secondary; " + b->At() + ": secondary; " +
                  c->At() + ": secondary)");
    EXPECT_EQ(connection.WireOrNull(), nullptr);

    // A member of another set does not count.
    EXPECT_EQ(Failure("mongodb://" + a->At() + "/db?replicaSet=other"),
              "No primary found in replica set \"other\" (tried: " + a->At() +
                  ": member of replica set \"rs0\")");
    // Nobody answers at all.
    EXPECT_EQ(Failure("mongodb://" + down + "/db?replicaSet=rs0"),
              "No server in replica set \"rs0\" answered (tried: Cannot connect to " + down +
                  ": connection refused)");
    // A single host keeps its own message.
    EXPECT_EQ(Failure("mongodb://" + down + "/db"),
              "Cannot connect to " + down + ": connection refused");
}

// A server that takes the connection but never answers the handshake.
TEST(MongoConnectErrorsTest, ASilentServerTimesOutWithinTheConnectTimeout) {
    FakeMongoServer silent([](FakeConnection&, const FakeMessage&) {});
    const std::string at = "127.0.0.1:" + std::to_string(silent.Port());
    TMongoLogonOption option;
    option.ConnectionString = "mongodb://" + at + "/db?connectTimeoutMS=300";
    option.Port = 0;
    TMongoConnection connection;
    option.ApplyToConnection(connection);
    try {
        connection.Connect();
        FAIL() << "connected";
    } catch (const std::exception& e) {
        EXPECT_EQ(std::string(e.what()), at + ": no answer within 300 ms");
    }
}

// Silent members one after another: the search as a whole ends at the selection timeout.
TEST(MongoConnectErrorsTest, ServerSelectionGivesUpAfterItsTimeout) {
    FakeMongoServer first([](FakeConnection&, const FakeMessage&) {});
    FakeMongoServer second([](FakeConnection&, const FakeMessage&) {});
    const std::string a = "127.0.0.1:" + std::to_string(first.Port());
    const std::string b = "127.0.0.1:" + std::to_string(second.Port());
    TMongoLogonOption option;
    option.ConnectionString =
        "mongodb://" + a + "," + b + "/db?connectTimeoutMS=400&serverSelectionTimeoutMS=400";
    option.Port = 0;
    TMongoConnection connection;
    option.ApplyToConnection(connection);
    try {
        connection.Connect();
        FAIL() << "connected";
    } catch (const std::exception& e) {
        EXPECT_EQ(std::string(e.what()),
                  "No server answered (tried: " + a +
                      ": no answer within 400 ms; server selection gave up after 400 ms "
                      "(serverSelectionTimeoutMS) before " +
                      b + ")");
    }
}

}  // namespace
}  // namespace quarnel
