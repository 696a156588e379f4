// The legacy wire protocol and the connection's error handling, against a scripted server.
#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <functional>
#include <string>
#include <thread>

#include "FakeMongoServer.h"
#include "mongo/mongoWire.h"
#include "support/ErrorOf.h"

namespace quarnel {
namespace {

using test::ErrorOf;

using test::AnswerLegacyHandshake;
using test::Doc;
using test::FakeConnection;
using test::FakeMessage;
using test::FakeMongoServer;

// A connection to the fake server, with a short receive timeout so that a test that waits
// for an answer that never comes fails instead of hanging.
struct Connected {
    explicit Connected(FakeMongoServer& server, std::string db = "db") : wire(std::move(db)) {
        wire.Socket().SetReceiveTimeout(5000);
        wire.Open("127.0.0.1", server.Port());
    }
    TMongoWire wire;
};

TEST(WireTest, HandshakeChoosesTheLegacyProtocol) {
    FakeMongoServer server([](FakeConnection& c, const FakeMessage& m) {
        if (AnswerLegacyHandshake(c, m)) return;
        c.Reply(m, {Doc({"x", std::int32_t(7)})});
    });
    Connected conn(server);
    EXPECT_EQ(conn.wire.MaxWireVersion(), 2);
    EXPECT_FALSE(conn.wire.UsesOpMsg());
    const auto hello = server.Messages().at(0);
    EXPECT_EQ(hello.opCode, 2004);
    EXPECT_EQ(hello.collection, "admin.$cmd");
    EXPECT_EQ(hello.requestId, 1);
    EXPECT_EQ(conn.wire.Database(), "db");
}

// Get without a query sends the empty document, numberToReturn 1 and the next request id.
TEST(WireTest, GetSendsTheLegacyQueryLayout) {
    FakeMongoServer server([](FakeConnection& c, const FakeMessage& m) {
        if (AnswerLegacyHandshake(c, m)) return;
        c.Reply(m, {Doc({"x", std::int32_t(7)})});
    });
    Connected conn(server);
    const auto doc = conn.wire.Get("coll");
    EXPECT_EQ(doc->Get_Item("x").AsInt32(), 7);
    const auto fields = Doc({"x", std::int32_t(1)});
    conn.wire.Get("other", Doc({"a", "b"}), fields);

    const auto queries = server.MessagesOf(2004);
    ASSERT_EQ(queries.size(), 3u);
    const std::string& b = queries[1].bytes;
    const std::string expected =
        std::string("\x29\0\0\0", 4) + std::string("\x02\0\0\0", 4) + std::string(4, '\0') +
        std::string("\xD4\x07\0\0", 4) + std::string(4, '\0') + std::string("db.coll\0", 8) +
        std::string(4, '\0') + std::string("\x01\0\0\0", 4) + std::string("\x05\0\0\0\0", 5);
    EXPECT_EQ(b, expected);
    EXPECT_EQ(queries[2].requestId, 3);
    EXPECT_EQ(queries[2].collection, "db.other");
    EXPECT_EQ(queries[2].query->Get_Item("a").AsText(), "b");
    EXPECT_EQ(queries[2].fieldsBytes, fields->SaveToString());
}

TEST(WireTest, RequestIdsWrapToOne) {
    FakeMongoServer server([](FakeConnection& c, const FakeMessage& m) {
        if (AnswerLegacyHandshake(c, m)) return;
        c.Reply(m, {Doc({"x", 1.0})});
    });
    Connected conn(server);
    conn.wire.SetNextRequestId(INT_MAX);
    conn.wire.Get("c");
    conn.wire.Get("c");
    const auto queries = server.MessagesOf(2004);
    ASSERT_EQ(queries.size(), 3u);
    EXPECT_EQ(queries[1].requestId, INT_MAX);
    EXPECT_EQ(queries[2].requestId, 1);
}

struct GetFailure {
    const char* name;
    std::function<void(FakeConnection&, const FakeMessage&)> answer;
    const char* message;
};

TEST(WireTest, GetFailures) {
    const GetFailure cases[] = {
        {"cursor not found", [](FakeConnection& c, const FakeMessage& m) { c.Reply(m, {}, 0, 1); },
         "MongoWire.Get: cursor not found"},
        {"no documents", [](FakeConnection& c, const FakeMessage& m) { c.Reply(m, {}); },
         "MongoWire.Get: no documents returned"},
        {"query failure",
         [](FakeConnection& c, const FakeMessage& m) {
             c.Reply(m, {Doc({"$err", "bad query"})}, 0, 2);
         },
         "MongoWire.Get: bad query"},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.name);
        FakeMongoServer server([&](FakeConnection& c, const FakeMessage& m) {
            if (!AnswerLegacyHandshake(c, m)) t.answer(c, m);
        });
        Connected conn(server);
        try {
            conn.wire.Get("c");
            ADD_FAILURE() << "no error";
        } catch (const EMongoQueryError& e) {
            EXPECT_STREQ(e.what(), t.message);
        }
    }
}

TEST(WireTest, RunCommandChecksOk) {
    FakeMongoServer server([](FakeConnection& c, const FakeMessage& m) {
        if (AnswerLegacyHandshake(c, m)) return;
        const std::string coll = VariantText(m.query->Get_Item("count"));
        if (coll == "good") {
            c.Reply(m, {Doc({"n", 42.0, "ok", 1.0})});
        } else if (coll == "big") {
            c.Reply(m, {Doc({"n", std::int64_t(5), "ok", std::int32_t(1)})});
        } else if (coll == "x") {
            c.Reply(m, {Doc({"ok", 0.0, "errmsg", "x"})});
        } else {
            c.Reply(m, {Doc({"ok", 0.0})});
        }
    });
    Connected conn(server);
    EXPECT_EQ(conn.wire.Count("good"), 42);
    EXPECT_EQ(conn.wire.Count("big"), 5);
    EXPECT_EQ(server.MessagesOf(2004).back().collection, "db.$cmd");
    const auto failed = [&](const char* coll) {
        try {
            conn.wire.RunCommand(Doc({"count", coll}));
        } catch (const EMongoCommandError& e) {
            return std::string(e.what());
        }
        return std::string("(no error)");
    };
    EXPECT_EQ(failed("x"), "Command \"count\" failed: x");
    EXPECT_EQ(failed("none"), "Unspecified error with \"count\"");
    EXPECT_EQ(ErrorOf([&] { conn.wire.RunCommand(NewDocument()); }), "Command failed");
}

// The collection's count comes from its statistics; a server that refuses those (a view, an
// older server) is asked with the count command, and its errors are the count's.
TEST(WireTest, CollectionCountFallsBackToCount) {
    FakeMongoServer server([](FakeConnection& c, const FakeMessage& m) {
        if (AnswerLegacyHandshake(c, m)) return;
        const std::string stats = VariantText(m.query->Get_Item("collStats"));
        const std::string count = VariantText(m.query->Get_Item("count"));
        if (stats == "stats") {
            c.Reply(m, {Doc({"count", std::int32_t(7), "ok", 1.0})});
        } else if (stats == "bigstats") {
            c.Reply(m, {Doc({"count", std::int64_t(9), "ok", 1.0})});
        } else if (!stats.empty()) {
            c.Reply(m, {Doc({"ok", 0.0, "errmsg", "not a collection"})});
        } else if (count == "view") {
            c.Reply(m, {Doc({"n", 3.0, "ok", 1.0})});
        } else {
            c.Reply(m, {Doc({"ok", 0.0, "errmsg", "no such"})});
        }
    });
    Connected conn(server);
    EXPECT_EQ(conn.wire.CollectionCount("stats"), 7);
    EXPECT_EQ(conn.wire.CollectionCount("bigstats"), 9);
    EXPECT_EQ(conn.wire.CollectionCount("view"), 3);
    EXPECT_EQ(ErrorOf([&] { conn.wire.CollectionCount("gone"); }),
              "Command \"count\" failed: no such");
}

TEST(WireTest, PingAnswersWithoutRaising) {
    FakeMongoServer server([](FakeConnection& c, const FakeMessage& m) {
        if (AnswerLegacyHandshake(c, m)) return;
        c.Reply(m, {Doc({"ok", m.collection == "admin.$cmd" ? 1.0 : 0.0})});
    });
    Connected conn(server);
    EXPECT_TRUE(conn.wire.Ping());
    EXPECT_EQ(conn.wire.Database(), "db");

    TMongoWire unopened("mine");
    EXPECT_FALSE(unopened.Ping());
    EXPECT_EQ(unopened.Database(), "mine");
    EXPECT_EQ(ErrorOf([&] { unopened.Get("c"); }), "MongoWire: not connected");
    EXPECT_THROW(unopened.Get("c"), EMongoNotConnected);
    EXPECT_EQ(ErrorOf([&] { unopened.ReadMsg(5); }),
              "MongoWire: ReadMsg called on not queued requestID");
}

// A server holding `total` documents numbered from 0, served in batches of `batch` (or all
// at once when the client asks for 0) from cursor id 77.
class LegacyCollection {
  public:
    LegacyCollection(int total, int batch) : total_(total), batch_(batch) {}
    void operator()(FakeConnection& c, const FakeMessage& m) {
        if (AnswerLegacyHandshake(c, m)) return;
        if (m.opCode == 2004) {
            next_ = m.numberToSkip;
            Answer(c, m, m.numberToReturn);
        } else if (m.opCode == 2005) {
            if (m.cursorId != 77) {
                c.Reply(m, {}, 0, 1);
                return;
            }
            Answer(c, m, m.numberToReturn);
        }
        // OP_KILL_CURSORS gets no answer.
    }

  private:
    void Answer(FakeConnection& c, const FakeMessage& m, int asked) {
        const int n = std::min(asked > 0 ? std::min(asked, batch_) : batch_, total_ - next_);
        std::vector<IBSONDocumentPtr> docs;
        for (int i = 0; i < n; ++i) docs.push_back(Doc({"i", std::int32_t(next_ + i)}));
        next_ += n;
        c.Reply(m, docs, next_ < total_ ? 77 : 0);
    }
    int total_, batch_, next_ = 0;
};

TEST(WireTest, CursorPagesThroughBatches) {
    FakeMongoServer server(LegacyCollection(5, 2));
    Connected conn(server);
    TMongoWireQuery query(conn.wire);
    query.NumberToReturn = 2;
    query.Query("items", Doc({"i", Doc({"$gte", std::int32_t(0)})}));
    auto doc = NewDocument();
    std::vector<int> seen;
    while (query.Next(doc)) seen.push_back(doc->Get_Item("i").AsInt32());
    EXPECT_EQ(seen, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(query.NumberToSkip, 5);
    EXPECT_EQ(query.CursorId(), 0);
    EXPECT_FALSE(query.Next(doc));
    const auto more = server.MessagesOf(2005);
    ASSERT_EQ(more.size(), 2u);
    EXPECT_EQ(more[0].collection, "db.items");
    EXPECT_EQ(more[0].numberToReturn, 2);
    EXPECT_EQ(more[0].cursorId, 77);
    EXPECT_TRUE(server.MessagesOf(2007).empty());
    EXPECT_EQ(server.MessagesOf(2004).back().numberToReturn, 2);
}

// The later batches may be asked larger than the first.
TEST(WireTest, GetMoreAsksItsOwnBatchSize) {
    FakeMongoServer server(LegacyCollection(8, 10));
    Connected conn(server);
    TMongoWireQuery query(conn.wire);
    query.NumberToReturn = 2;
    query.GetMoreBatchSize = 3;
    query.Query("items");
    auto doc = NewDocument();
    std::vector<int> seen;
    while (query.Next(doc)) seen.push_back(doc->Get_Item("i").AsInt32());
    EXPECT_EQ(seen, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(server.MessagesOf(2004).back().numberToReturn, 2);
    const auto more = server.MessagesOf(2005);
    ASSERT_EQ(more.size(), 2u);
    EXPECT_EQ(more[0].numberToReturn, 3);
    EXPECT_EQ(more[1].numberToReturn, 3);
}

// A first batch with cursor id 0 holds everything: no OP_GET_MORE follows.
TEST(WireTest, SingleBatchNeedsNoGetMore) {
    FakeMongoServer server(LegacyCollection(3, 100));
    Connected conn(server);
    TMongoWireQuery query(conn.wire);
    query.Query("items");
    auto doc = NewDocument();
    int count = 0;
    while (query.Next(doc)) ++count;
    EXPECT_EQ(count, 3);
    EXPECT_TRUE(server.MessagesOf(2005).empty());
    EXPECT_EQ(ErrorOf([&] { query.Next(nullptr); }), "MongoWireQuery.Next: Doc required");
}

// Freeing a cursor that is still open sends one OP_KILL_CURSORS, and nothing waits for an
// answer: the next request on the connection is answered at once.
TEST(WireTest, FreeingAnOpenCursorKillsItOnce) {
    FakeMongoServer server(LegacyCollection(10, 4));
    Connected conn(server);
    {
        TMongoWireQuery query(conn.wire);
        query.Query("items");
        auto doc = NewDocument();
        ASSERT_TRUE(query.Next(doc));
        EXPECT_EQ(query.CursorId(), 77);
    }
    EXPECT_EQ(conn.wire.Get("items")->Get_Item("i").AsInt32(), 0);
    const auto kills = server.MessagesOf(2007);
    ASSERT_EQ(kills.size(), 1u);
    EXPECT_EQ(kills[0].cursorId, 77);
    EXPECT_EQ(kills[0].bytes.size(), 32u);
    EXPECT_EQ(kills[0].flags, 0);
}

// On OP_MSG a cursor freed before its end is closed with the killCursors command, sent like
// every other command and answered: the next request gets its own answer, also from a server
// that stops reading a connection after a message flagged moreToCome.
TEST(WireTest, KillCursorsOnOpMsgIsAnAnsweredCommand) {
    test::FakeMsgCollection items(10);
    FakeMongoServer server(std::ref(items));
    Connected conn(server);
    ASSERT_TRUE(conn.wire.UsesOpMsg());
    {
        TMongoWireQuery query(conn.wire);
        query.NumberToReturn = 3;
        query.Query("items");
        auto doc = NewDocument();
        ASSERT_TRUE(query.Next(doc));
        EXPECT_EQ(query.CursorId(), 42);
    }
    const auto ping = conn.wire.RunCommand(Doc({"ping", std::int32_t(1)}));
    EXPECT_EQ(ping->Find("cursorsKilled"), nullptr) << "the kill's answer was read as the ping's";

    std::vector<FakeMessage> kills;
    for (const auto& m : server.MessagesOf(2013))
        if (m.CommandName() == "killCursors") kills.push_back(m);
    ASSERT_EQ(kills.size(), 1u);
    EXPECT_EQ(kills[0].flags, 0);
    EXPECT_EQ(kills[0].query->Get_Item("killCursors").AsText(), "items");
    EXPECT_EQ(kills[0].query->Get_Item("cursors").ArrayItem(0).AsInt64(), 42);
    EXPECT_EQ(kills[0].query->Get_Item("$db").AsText(), "db");
}

// A cursor that asks for each batch as the one before arrives reads the same documents with
// the same requests, on both protocols; the request for a batch is out before the batch
// before it is read.
TEST(WireTest, PipelinedGetMoreReadsTheSameBatchesEarlier) {
    for (bool legacy : {true, false}) {
        for (bool pipelined : {false, true}) {
            SCOPED_TRACE(std::string(legacy ? "OP_QUERY" : "OP_MSG") +
                         (pipelined ? ", pipelined" : ""));
            test::FakeMsgCollection items(10);
            FakeMongoServer server(legacy ? FakeMongoServer::Handler(LegacyCollection(10, 3))
                                          : FakeMongoServer::Handler(std::ref(items)));
            Connected conn(server);
            TMongoWireQuery query(conn.wire);
            query.NumberToReturn = 3;
            query.PipelineGetMore = pipelined;
            query.Query("items");
            auto doc = NewDocument();
            std::vector<int> seen;
            auto getMores = [&] {
                int n = 0;
                for (const auto& m : server.Messages())
                    n += m.opCode == 2005 || (m.opCode == 2013 && m.CommandName() == "getMore");
                return n;
            };
            while (query.Next(doc)) {
                seen.push_back(doc->Get_Item("i").AsInt32());
                // The first document of the second batch: with the pipeline, the third batch
                // has been asked for already (the server may take a moment to see it).
                if (seen.size() == 4) {
                    for (int i = 0; i < 200 && pipelined && getMores() < 2; ++i)
                        std::this_thread::sleep_for(std::chrono::milliseconds(10));
                    EXPECT_EQ(getMores(), pipelined ? 2 : 1);
                }
            }
            EXPECT_EQ(seen, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
            EXPECT_EQ(getMores(), 3);
            EXPECT_EQ(query.CursorId(), 0);
        }
    }
}

// A pipelined cursor freed early reads the answer it asked for before it kills the cursor:
// the next request gets its own answer; a cursor whose last batch was in that answer is not
// killed at all.
TEST(WireTest, PipelinedCursorFreedEarlyStaysInStep) {
    for (int total : {20, 6}) {
        SCOPED_TRACE(total);
        test::FakeMsgCollection items(total);
        FakeMongoServer server(std::ref(items));
        Connected conn(server);
        {
            TMongoWireQuery query(conn.wire);
            query.NumberToReturn = 3;
            query.PipelineGetMore = true;
            query.Query("items");
            auto doc = NewDocument();
            for (int i = 0; i < 4; ++i) ASSERT_TRUE(query.Next(doc));
        }
        const auto ping = conn.wire.RunCommand(Doc({"ping", std::int32_t(1)}));
        EXPECT_EQ(ping->Find("cursor"), nullptr) << "a batch was read as the ping's answer";
        int kills = 0;
        for (const auto& m : server.MessagesOf(2013)) kills += m.CommandName() == "killCursors";
        EXPECT_EQ(kills, total > 9 ? 1 : 0);
    }
}

TEST(WireTest, CursorErrors) {
    FakeMongoServer server([](FakeConnection& c, const FakeMessage& m) {
        if (AnswerLegacyHandshake(c, m)) return;
        if (m.opCode == 2005) {
            c.Reply(m, {}, 0, 1);
        } else if (m.collection == "db.bad") {
            c.Reply(m, {Doc({"$err", "no such thing"})}, 0, 2);
        } else {
            c.Reply(m, {Doc({"i", std::int32_t(1)})}, 99);
        }
    });
    Connected conn(server);
    TMongoWireQuery query(conn.wire);
    auto doc = NewDocument();
    EXPECT_EQ(ErrorOf([&] { query.Query("bad"); }), "MongoWire.Query: no such thing");
    EXPECT_FALSE(query.Next(doc));
    query.Query("good");
    ASSERT_TRUE(query.Next(doc));
    EXPECT_EQ(ErrorOf([&] { query.Next(doc); }), "MongoWire.Query: cursor not found");
}

// An answer to no queued request is read to its end, so the next answer is still found.
TEST(WireTest, UnexpectedAnswerIsSkippedWhole) {
    int gets = 0;
    FakeMongoServer server([&](FakeConnection& c, const FakeMessage& m) {
        if (AnswerLegacyHandshake(c, m)) return;
        if (++gets == 1) {
            c.Send(test::OpReplyBytes(999, {Doc({"pad", std::string(100000, 'p')})}));
        } else {
            c.Reply(m, {Doc({"x", std::int32_t(2)})});
        }
    });
    Connected conn(server);
    try {
        conn.wire.Get("c");
        FAIL() << "no error";
    } catch (const EMongoTransferError& e) {
        EXPECT_STREQ(e.what(), "MongoWire: unexpected response, requestID:999");
    }
    EXPECT_EQ(conn.wire.Get("c")->Get_Item("x").AsInt32(), 2);
}

struct BrokenAnswer {
    const char* name;
    std::function<void(FakeConnection&, const FakeMessage&)> answer;
    const char* message;
};

// A connection that breaks inside an answer ends in an error, and later requests are refused.
TEST(WireTest, BrokenAnswers) {
    const BrokenAnswer cases[] = {
        {"closed inside the answer",
         [](FakeConnection& c, const FakeMessage& m) {
             const std::string reply = test::OpReplyBytes(m.requestId, {Doc({"x", "yyyy"})});
             c.Send(reply.substr(0, 30));
             c.Close();
         },
         "MongoWire: response aborted"},
        {"fewer than 12 bytes",
         [](FakeConnection& c, const FakeMessage& m) {
             c.Send(test::OpReplyBytes(m.requestId, {}).substr(0, 8));
             c.Close();
         },
         "MongoWire: invalid response"},
        {"closed before answering", [](FakeConnection& c, const FakeMessage&) { c.Close(); },
         "MongoWire: invalid response"},
        {"length below a header",
         [](FakeConnection& c, const FakeMessage& m) {
             std::string reply = test::OpReplyBytes(m.requestId, {});
             reply[0] = 8;
             c.Send(reply);
         },
         "MongoWire: invalid response"},
        {"reply without its fixed fields",
         [](FakeConnection& c, const FakeMessage& m) {
             std::string reply = test::OpReplyBytes(m.requestId, {}).substr(0, 20);
             reply[0] = 20;
             c.Send(reply);
         },
         "MongoWire: invalid response"},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.name);
        FakeMongoServer server([&](FakeConnection& c, const FakeMessage& m) {
            if (!AnswerLegacyHandshake(c, m)) t.answer(c, m);
        });
        Connected conn(server);
        EXPECT_EQ(ErrorOf([&] { conn.wire.Get("c"); }), t.message);
    }
    // After a failed receive every request is refused until the connection is opened again.
    FakeMongoServer server([&](FakeConnection& c, const FakeMessage& m) {
        if (!AnswerLegacyHandshake(c, m)) c.Close();
    });
    Connected conn(server);
    EXPECT_THROW(conn.wire.Get("c"), EMongoException);
    EXPECT_EQ(ErrorOf([&] { conn.wire.Get("c"); }), "MongoWire: not connected");
}

// An OP_MSG find answer whose body starts with a field "note" holding `noteValue` (a string
// element's value bytes) before the cursor of one document {x: 1}.
std::string FindAnswerWithNote(const FakeMessage& to, const std::string& noteValue) {
    auto cursor = Doc({"id", std::int64_t(0), "firstBatch",
                       Variant::ArrayOf({Variant(Doc({"x", std::int32_t(1)}))})});
    std::string body(4, '\0');
    body += std::string("\x02note\0", 6) + noteValue;
    body += std::string(
                "\x03"
                "cursor\0",
                8) +
            cursor->SaveToString();
    body += std::string("\x01ok\0", 4) + std::string("\0\0\0\0\0\0\xF0\x3F", 8);
    body.push_back('\0');
    const auto put32 = [](std::string& b, std::size_t at, std::size_t v) {
        for (int i = 0; i < 4; ++i) b[at + i] = char(v >> (8 * i));
    };
    put32(body, 0, body.size());
    std::string msg(20, '\0');
    put32(msg, 4, 9000 + std::size_t(to.requestId));
    put32(msg, 8, std::size_t(to.requestId));
    put32(msg, 12, 2013);
    msg.push_back('\0');  // section kind 0: the body
    msg += body;
    put32(msg, 0, msg.size());
    return msg;
}

// The reply walker measures the fields it steps over by the same rules as the decoder: a
// string whose length or terminator is impossible makes the answer invalid.
TEST(WireTest, AnswerWithAnImpossibleFieldIsInvalid) {
    const struct {
        const char* name;
        std::string note;
        const char* error;
    } cases[] = {
        {"well-formed", std::string("\x02\0\0\0y\0", 6), "(no error)"},
        {"length 0", std::string("\0\0\0\0", 4), "MongoWire: invalid response"},
        {"no terminator", std::string("\x02\0\0\0yy", 6), "MongoWire: invalid response"},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.name);
        FakeMongoServer server([&](FakeConnection& c, const FakeMessage& m) {
            if (m.opCode == 2004 && m.CommandName() == "isMaster") {
                c.Reply(m, {Doc({"ismaster", true, "maxWireVersion", std::int32_t(8), "ok", 1.0})});
            } else {
                c.Send(FindAnswerWithNote(m, t.note));
            }
        });
        Connected conn(server);
        ASSERT_TRUE(conn.wire.UsesOpMsg());
        IBSONDocumentPtr doc;
        EXPECT_EQ(ErrorOf([&] { doc = conn.wire.Get("c"); }), t.error);
        if (doc) {
            EXPECT_EQ(doc->Get_Item("x").AsInt32(), 1);
        }
    }
}

TEST(WireTest, SilentServerTimesOut) {
    FakeMongoServer server([](FakeConnection& c, const FakeMessage& m) {
        AnswerLegacyHandshake(c, m);  // and nothing else
    });
    Connected conn(server);
    conn.wire.Socket().SetReceiveTimeout(200);
    EXPECT_THROW(conn.wire.Get("c"), ETcpSocketError);
    EXPECT_EQ(ErrorOf([&] { conn.wire.Get("c"); }), "MongoWire: not connected");
}

}  // namespace
}  // namespace quarnel
