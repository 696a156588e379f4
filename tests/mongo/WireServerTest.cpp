// The connection and cursors against the real test server (OP_MSG).
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

#include "mongo/mongoWire.h"
#include "support/ErrorOf.h"
#include "support/TestServer.h"

namespace quarnel {
namespace {

using test::ErrorOf;

IBSONDocumentPtr Cmd(std::string_view name, const Variant& value) {
    auto d = NewDocument();
    d->Set_Item(name, value);
    return d;
}

// One database per test program run, filled once with collections of the sizes the cursor
// tests need; documents carry their insertion number in "i".
class WireServerTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // The process id in the name keeps two runs of this program on the same server from
        // sharing, or dropping, each other's database.
        database_ = "wire_" + std::to_string(::getpid());
        TMongoWire wire(database_);
        const auto& server = test::GetTestServers().plain;
        wire.Open(server.host, std::uint16_t(server.port));
        // The sizes sit around the batch sizes used below: 111 documents fill exactly one batch of
        // 111 and 112 need one more, while 0 and 1 cover the empty and single-document edges.
        for (int size : {0, 1, 111, 112, 10000}) Fill(wire, "n" + std::to_string(size), size);
    }
    static void TearDownTestSuite() {
        TMongoWire wire(database_);
        const auto& server = test::GetTestServers().plain;
        wire.Open(server.host, std::uint16_t(server.port));
        // Dropping the whole database removes every collection that SetUpTestSuite created, so
        // nothing is left on the server after the run.
        wire.RunCommand(Cmd("dropDatabase", Variant(std::int32_t(1))));
    }
    static void Fill(TMongoWire& wire, const std::string& collection, int size) {
        wire.RunCommand(Cmd("create", Variant(collection)));
        // Documents go in insert commands of at most 1000. For example, 10000 becomes ten inserts
        // with the last covering 9000..9999. Size 0 sends no insert, but the create above still
        // leaves an empty collection.
        for (int start = 0; start < size; start += 1000) {
            std::vector<Variant> docs;
            for (int i = start; i < std::min(size, start + 1000); ++i) {
                auto d = NewDocument();
                d->Set_Item("i", Variant(std::int32_t(i)));
                d->Set_Item("text", Variant("document " + std::to_string(i)));
                docs.emplace_back(d);
            }
            auto insert = Cmd("insert", Variant(collection));
            insert->Set_Item("documents", Variant::ArrayOf(std::move(docs)));
            wire.RunCommand(insert);
        }
    }

    // Each test opens its own connection. wire_ was built with database_, which SetUpTestSuite
    // sets before gtest constructs any test object.
    void SetUp() override {
        const auto& server = test::GetTestServers().plain;
        wire_.Open(server.host, std::uint16_t(server.port));
    }

    static std::string database_;
    TMongoWire wire_{database_};
};

std::string WireServerTest::database_;

TEST_F(WireServerTest, HandshakePingCountAndCommands) {
    EXPECT_TRUE(wire_.UsesOpMsg());
    EXPECT_GE(wire_.MaxWireVersion(), 6);
    EXPECT_TRUE(wire_.Ping());
    EXPECT_EQ(wire_.Database(), database_);
    EXPECT_EQ(wire_.Count("n111"), 111);
    // A collection that does not exist counts as 0 rather than raising.
    EXPECT_EQ(wire_.Count("missing"), 0);
    // Both ways of counting must agree on every size, including the missing collection.
    for (const char* coll : {"n0", "n1", "n111", "n10000", "missing"}) {
        EXPECT_EQ(wire_.CollectionCount(coll), wire_.Count(coll)) << coll;
    }
    const auto answer = wire_.RunCommand(Cmd("listCollections", Variant(std::int32_t(1))));
    EXPECT_TRUE(IsOkOne(answer->Get_Item("ok")));
    const std::string failed =
        ErrorOf([&] { wire_.RunCommand(Cmd("noSuchCommand", Variant(std::int32_t(1)))); });
    // rfind at position 0 checks for a prefix: the server's own error text follows the colon.
    EXPECT_EQ(failed.rfind("Command \"noSuchCommand\" failed: ", 0), 0u) << failed;
    EXPECT_THROW(wire_.RunCommand(Cmd("noSuchCommand", Variant(std::int32_t(1)))),
                 EMongoCommandError);
}

TEST_F(WireServerTest, GetReadsOneDocument) {
    auto filter = Cmd("i", Variant(std::int32_t(57)));
    auto fields = Cmd("text", Variant(std::int32_t(1)));
    const auto doc = wire_.Get("n111", filter, fields);
    EXPECT_EQ(doc->Get_Item("text").AsText(), "document 57");
    // The projection keeps only "text", so "i" is absent and Get_Item gives null.
    EXPECT_TRUE(doc->Get_Item("i").IsNull());  // projected away
    EXPECT_EQ(ErrorOf([&] { wire_.Get("n0"); }), "MongoWire.Get: no documents returned");
    const std::string bad =
        ErrorOf([&] { wire_.Get("n1", Cmd("$bad", Variant(std::int32_t(1)))); });
    EXPECT_EQ(bad.rfind("MongoWire.Get: ", 0), 0u) << bad;
    EXPECT_GT(bad.size(), std::string("MongoWire.Get: ").size());
}

struct CursorCase {
    int size;
    int numberToReturn;
};

// Every document exactly once and in order, whatever the batch size.
TEST_F(WireServerTest, CursorsReadEveryDocumentOnce) {
    for (int size : {0, 1, 111, 112, 10000}) {
        // Each pair is (first batch size, getMore batch size); 0 leaves the size to the server,
        // and {1, 2} forces many small round trips.
        for (auto [batch, getMore] : {std::pair{0, 0}, {1, 0}, {111, 0}, {111, 1000}, {1, 2}}) {
            SCOPED_TRACE("size " + std::to_string(size) + " batch " + std::to_string(batch) +
                         " getMore " + std::to_string(getMore));
            TMongoWireQuery query(wire_);
            query.NumberToReturn = batch;
            query.GetMoreBatchSize = getMore;
            query.Query("n" + std::to_string(size));
            auto doc = NewDocument();
            int expected = 0;
            bool inOrder = true;
            while (query.Next(doc)) {
                inOrder = inOrder && doc->Get_Item("i").AsInt32() == expected;
                ++expected;
            }
            EXPECT_TRUE(inOrder);
            EXPECT_EQ(expected, size);
            // NumberToSkip advances with each document read, so after a full pass it equals the
            // collection size.
            EXPECT_EQ(query.NumberToSkip, size);
            // An exhausted cursor reports id 0; the server has closed it.
            EXPECT_EQ(query.CursorId(), 0);
        }
    }
}

TEST_F(WireServerTest, SkipFilterAndProjection) {
    TMongoWireQuery query(wire_);
    query.NumberToSkip = 100;
    query.NumberToReturn = 5;
    // The filter i < 120 with 100 skipped leaves documents 100..119, so 20 documents arrive in
    // four batches of 5. The projection keeps only "i".
    query.Query("n10000", Cmd("i", Cmd("$lt", Variant(std::int32_t(120)))), 0,
                Cmd("i", Variant(std::int32_t(1))));
    auto doc = NewDocument();
    std::vector<int> seen;
    while (query.Next(doc)) {
        seen.push_back(doc->Get_Item("i").AsInt32());
        EXPECT_TRUE(doc->Get_Item("text").IsNull());
    }
    ASSERT_EQ(seen.size(), 20u);
    EXPECT_EQ(seen.front(), 100);
    EXPECT_EQ(seen.back(), 119);
}

// A cursor freed before its end is killed on the server; the connection stays in step.
TEST_F(WireServerTest, FreedCursorIsKilled) {
    std::int64_t id = 0;
    {
        TMongoWireQuery query(wire_);
        query.NumberToReturn = 10;
        query.Query("n112");
        auto doc = NewDocument();
        ASSERT_TRUE(query.Next(doc));
        id = query.CursorId();
        // Only 10 of 112 documents are read, so the server still holds the cursor open.
        ASSERT_NE(id, 0);
    }
    auto getMore = Cmd("getMore", Variant(id));
    getMore->Set_Item("collection", Variant("n112"));
    // A getMore on the old id fails, which shows that the query's destructor killed the cursor on
    // the server.
    EXPECT_THROW(wire_.RunCommand(getMore), EMongoCommandError);
    // Both counts still answer correctly, which shows no stray reply from the kill is left on the
    // connection.
    EXPECT_EQ(wire_.Count("n112"), 112);
    EXPECT_EQ(wire_.CollectionCount("n112"), 112);
    // A new query on the same cursor object after a kill starts afresh.
    TMongoWireQuery query(wire_);
    query.NumberToReturn = 50;
    query.Query("n112");
    auto doc = NewDocument();
    ASSERT_TRUE(query.Next(doc));
    EXPECT_EQ(query.NumberToSkip, 1);  // kept across queries: the caller resets it
    query.NumberToSkip = 0;
    // The same object runs a second query, with the skip reset so that all 111 documents come
    // back.
    query.Query("n111");
    int count = 0;
    while (query.Next(doc)) ++count;
    EXPECT_EQ(count, 111);
}

TEST_F(WireServerTest, CursorErrors) {
    TMongoWireQuery query(wire_);
    const std::string bad =
        ErrorOf([&] { query.Query("n1", Cmd("$bad", Variant(std::int32_t(1)))); });
    EXPECT_EQ(bad.rfind("MongoWire.Query: ", 0), 0u) << bad;
    // A bad filter reports the server's message, not the cursor-not-found text used below.
    EXPECT_NE(bad, "MongoWire.Query: cursor not found");

    // The server forgets the cursor behind the client's back.
    query.NumberToReturn = 2;
    query.Query("n111");
    auto doc = NewDocument();
    ASSERT_TRUE(query.Next(doc));
    ASSERT_TRUE(query.Next(doc));
    auto kill = Cmd("killCursors", Variant("n111"));
    // The cursor is killed by a raw command, using the id the query object still holds.
    kill->Set_Item("cursors", Variant::Array(varInt64, {Variant(query.CursorId())}));
    wire_.RunCommand(kill);
    // The first Next after the kill raises; the one after it just reports the end.
    EXPECT_EQ(ErrorOf([&] { query.Next(doc); }), "MongoWire.Query: cursor not found");
    EXPECT_FALSE(query.Next(doc));
}

}  // namespace
}  // namespace quarnel
