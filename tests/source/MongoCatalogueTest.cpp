// Catalogue answers that the test server never gives, from the scripted server.
#include <gtest/gtest.h>

#include "mongo/FakeMongoServer.h"
#include "mongo/mongoWire.h"
#include "source/MongoConnection.h"

namespace quarnel {
namespace {

using test::Doc;
using test::FakeConnection;
using test::FakeMessage;
using test::FakeMongoServer;

Variant Names(const std::vector<std::string>& names) {
    std::vector<Variant> items;
    for (const std::string& n : names)
        items.push_back(Variant(Doc({"name", n, "type", "collection"})));
    return Variant::Array(varDocument, std::move(items));
}

TEST(MongoCatalogue, CollectionNamesReadEveryBatchInOrder) {
    FakeMongoServer server([](FakeConnection& c, const FakeMessage& m) {
        if (AnswerLegacyHandshake(c, m)) return;
        const std::string cmd = m.CommandName();
        if (cmd == "listCollections") {
            c.Reply(m, {Doc({"cursor",
                             Variant(Doc({"id", std::int64_t(77), "ns", "shop.$cmd.listCollections",
                                          "firstBatch", Names({"b", "a"})})),
                             "ok", 1.0})});
        } else if (cmd == "getMore") {
            const std::int64_t id = m.query->Get_Item("getMore").AsInt64();
            const bool last = id == 78;
            c.Reply(m, {Doc({"cursor",
                             Variant(Doc({"id", std::int64_t(last ? 0 : 78), "ns",
                                          "shop.$cmd.listCollections", "nextBatch",
                                          last ? Names({"z"}) : Names({"d", "c"})})),
                             "ok", 1.0})});
        } else {
            c.Reply(m, {Doc({"ok", 0.0, "errmsg", "unexpected " + cmd})});
        }
    });
    TMongoConnection connection;
    connection.Host = "127.0.0.1";
    connection.Port = server.Port();
    connection.Database = "shop";
    connection.Connect();
    TMongoDictionary dictionary(connection);
    EXPECT_EQ(dictionary.GetCollectionNames(), (std::vector<std::string>{"b", "a", "d", "c", "z"}));

    std::vector<std::string> getMoreCollections;
    for (const FakeMessage& m : server.Messages()) {
        if (m.query && m.CommandName() == "getMore")
            getMoreCollections.push_back(m.query->Get_Item("collection").AsText());
    }
    EXPECT_EQ(getMoreCollections,
              (std::vector<std::string>{"$cmd.listCollections", "$cmd.listCollections"}));
}

TEST(MongoCatalogue, AnswerWithoutCursorGivesNoCollections) {
    FakeMongoServer server([](FakeConnection& c, const FakeMessage& m) {
        if (AnswerLegacyHandshake(c, m)) return;
        c.Reply(m, {Doc({"ok", 1.0})});
    });
    TMongoConnection connection;
    connection.Host = "127.0.0.1";
    connection.Port = server.Port();
    connection.Database = "shop";
    connection.Connect();
    EXPECT_TRUE(TMongoDictionary(connection).GetCollectionNames().empty());
}

TEST(MongoCatalogue, ClosedConnectionFails) {
    TMongoConnection connection;
    TMongoDictionary dictionary(connection);
    EXPECT_FALSE(connection.IsConnected());
    for (auto call : {+[](TMongoDictionary& d) { d.GetCollectionNames(); },
                      +[](TMongoDictionary& d) { d.GetDatabaseNames(); }}) {
        try {
            call(dictionary);
            ADD_FAILURE() << "no error";
        } catch (const std::exception& e) {
            EXPECT_STREQ(e.what(), "MongoWire: not connected");
        }
    }
}

// MongoDB lists databases on "admin" only; the connection keeps its own database for the rest,
// also when the listing fails.
TEST(MongoCatalogue, DatabaseNamesAreListedOnAdmin) {
    bool refuse = false;
    FakeMongoServer server([&](FakeConnection& c, const FakeMessage& m) {
        if (AnswerLegacyHandshake(c, m)) return;
        if (m.CommandName() != "listDatabases") {
            c.Reply(m, {Doc({"cursor", Doc({"id", std::int64_t(0), "firstBatch", Names({"c"})}),
                             "ok", 1.0})});
        } else if (m.collection != "admin.$cmd" || refuse) {
            c.Reply(m, {Doc({"ok", 0.0, "errmsg",
                             "listDatabases may only be run against the "
                             "admin database."})});
        } else {
            c.Reply(m, {Doc({"databases", Names({"shop", "admin"}), "ok", 1.0})});
        }
    });
    TMongoConnection connection;
    connection.Host = "127.0.0.1";
    connection.Port = server.Port();
    connection.Database = "shop";
    connection.Connect();
    TMongoDictionary dictionary(connection);
    EXPECT_EQ(dictionary.GetDatabaseNames(), (std::vector<std::string>{"shop", "admin"}));
    EXPECT_EQ(dictionary.GetCollectionNames(), std::vector<std::string>{"c"});
    refuse = true;
    EXPECT_THROW(dictionary.GetDatabaseNames(), EMongoCommandError);
    EXPECT_EQ(connection.Wire().Database(), "shop");
    EXPECT_EQ(server.Messages().back().collection, "admin.$cmd");
    EXPECT_EQ(dictionary.GetCollectionNames(), std::vector<std::string>{"c"});
    EXPECT_EQ(server.Messages().back().collection, "shop.$cmd");
}

}  // namespace
}  // namespace quarnel
