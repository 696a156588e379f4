// Field discovery against the real test servers: which documents a scan reads (the first one,
// the first N, N at random, all of them, those a query selects), and the field paths, kinds and
// frequencies it reports for them.
#include <gtest/gtest.h>
#include <unistd.h>

#include "mongo/bsonUtils.h"
#include "mongo/mongoWire.h"
#include "source/FieldDiscovery.h"
#include "source/MongoConnection.h"
#include "support/TestServer.h"

namespace quarnel {
namespace {

IBSONDocumentPtr Cmd(std::string_view name, const Variant& value) {
    auto d = NewDocument();
    d->Set_Item(name, value);
    return d;
}

void Insert(TMongoWire& wire, const std::string& collection, const std::vector<std::string>& docs) {
    for (std::size_t from = 0; from < docs.size(); from += 500) {
        std::vector<Variant> batch;
        for (std::size_t i = from; i < std::min(docs.size(), from + 500); ++i)
            batch.push_back(Variant(JsonToBson(docs[i])));
        auto insert = Cmd("insert", Variant(collection));
        insert->Set_Item("documents", Variant::Array(varDocument, std::move(batch)));
        const auto answer = wire.RunCommand(insert);
        if (answer->Find("writeErrors")) throw std::runtime_error(BsonToJson(answer));
    }
}

std::vector<std::string> Keys(const TFieldShape& shape) {
    std::vector<std::string> keys;
    for (const TFieldShape& f : shape.Fields) keys.push_back(f.Key);
    return keys;
}

std::int64_t CountOf(const TFieldShape& shape, const std::string& key) {
    const TFieldShape* f = shape.Field(key);
    return f ? f->Count : 0;
}

class FieldDiscoveryServerTest : public ::testing::Test {
  protected:
    // 100 documents: i = 1..100; kind "a" (odd i) or "b"; score (an int) from i = 51 on; tag
    // every tenth; a nested document n on even i; a short array on the first three.
    void SetUp() override {
        const auto& s = test::GetTestServers().plain;
        connection_.Host = s.host;
        connection_.Port = s.port;
        connection_.Database = "discover_" + std::to_string(::getpid());
        connection_.Connect();
        Wire().RunCommand(Cmd("dropDatabase", Variant(std::int32_t(1))));
        std::vector<std::string> docs;
        for (int i = 1; i <= 100; ++i) {
            std::string d = "{\"_id\": " + std::to_string(i) + ", \"i\": " + std::to_string(i) +
                            ", \"kind\": \"" + (i % 2 ? "a" : "b") + "\"";
            if (i > 50) d += ", \"score\": " + std::to_string(i * 10);
            if (i % 10 == 0) d += ", \"tag\": \"t" + std::to_string(i) + "\"";
            if (i % 2 == 0) d += ", \"n\": {\"x\": " + std::to_string(i) + "}";
            if (i <= 3) d += ", \"arr\": [" + std::to_string(i) + ", \"s\"]";
            docs.push_back(d + "}");
        }
        Insert(Wire(), "ev", docs);
        Wire().RunCommand(Cmd("create", Variant("empty")));
    }

    void TearDown() override {
        try {
            Wire().RunCommand(Cmd("dropDatabase", Variant(std::int32_t(1))));
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what();
        }
    }

    TMongoWire& Wire() { return connection_.Wire(); }

    TMongoConnection connection_;
};

// How many documents each setting reads, and which fields it therefore finds: the first
// document only by default, the first N in the collection's order, or every one.
TEST_F(FieldDiscoveryServerTest, ReadsTheChosenDocumentsInOrder) {
    struct Case {
        int sampleSize;
        std::int64_t read;
        std::int64_t expected;
        std::vector<std::string> keys;
        std::int64_t scores;
    };
    const std::vector<Case> cases = {
        {0, 1, -1, {"_id", "i", "kind", "arr"}, 0},
        {2, 2, 2, {"_id", "i", "kind", "arr", "n"}, 0},
        {50, 50, 50, {"_id", "i", "kind", "arr", "n", "tag"}, 0},
        {51, 51, 51, {"_id", "i", "kind", "arr", "n", "tag", "score"}, 1},
        {500, 100, 100, {"_id", "i", "kind", "arr", "n", "tag", "score"}, 50},
        {-1, 100, 100, {"_id", "i", "kind", "arr", "n", "tag", "score"}, 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sampleSize);
        const TDiscoveryResult r =
            DiscoverFields(Wire(), TSourceKind::Table, "ev.find()", {c.sampleSize});
        EXPECT_EQ(r.Root.Count, c.read);
        EXPECT_EQ(r.Expected, c.expected);
        EXPECT_FALSE(r.Stopped);
        EXPECT_EQ(Keys(r.Root), c.keys);
        EXPECT_EQ(CountOf(r.Root, "score"), c.scores);
    }
}

// Every path of the whole collection with its kinds and frequencies, nested fields and array
// elements included.
TEST_F(FieldDiscoveryServerTest, ReportsKindsAndFrequenciesOfEveryPath) {
    const TDiscoveryResult r = DiscoverFields(Wire(), TSourceKind::Table, "ev.find()", {-1});
    ASSERT_EQ(r.Root.Count, 100);
    const TFieldShape* score = r.Root.Field("score");
    ASSERT_NE(score, nullptr);
    EXPECT_EQ(score->KindsText(), "int");
    EXPECT_EQ(score->Sample, "510");
    EXPECT_EQ(CountOf(r.Root, "tag"), 10);
    EXPECT_EQ(CountOf(r.Root, "kind"), 100);
    const TFieldShape* n = r.Root.Field("n");
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->Count, 50);
    EXPECT_EQ(n->KindsText(), "object");
    EXPECT_EQ(CountOf(*n, "x"), 50);
    const TFieldShape* arr = r.Root.Field("arr");
    ASSERT_NE(arr, nullptr);
    EXPECT_EQ(arr->Count, 3);
    ASSERT_NE(arr->Elements, nullptr);
    EXPECT_EQ(arr->Elements->Count, 6);
    EXPECT_EQ(arr->Elements->KindsText(), "int 50%, string 50%");
}

// A query text's filter and projection choose the documents and fields, as the reader's.
TEST_F(FieldDiscoveryServerTest, QueryFilterAndProjectionApply) {
    const TDiscoveryResult r = DiscoverFields(
        Wire(), TSourceKind::Query, R"(db.ev.find({"kind": "b"}, {"score": 1, "tag": 1}))", {-1});
    EXPECT_EQ(r.Root.Count, 50);
    EXPECT_EQ(Keys(r.Root), (std::vector<std::string>{"_id", "tag", "score"}));
    EXPECT_EQ(CountOf(r.Root, "score"), 25);
    EXPECT_EQ(CountOf(r.Root, "tag"), 10);
}

// N documents picked by the server at random: N are read, and a sample as large as the
// collection finds every field. FerretDB has no $sample stage: its refusal is the error.
TEST_F(FieldDiscoveryServerTest, RandomSampleReadsNDocuments) {
    if (test::GetTestServers().IsFerretDB()) {
        try {
            DiscoverFields(Wire(), TSourceKind::Table, "ev.find()", {10, true});
            ADD_FAILURE() << "FerretDB took $sample";
        } catch (const EMongoException& e) {
            EXPECT_NE(std::string(e.what()).find("$sample"), std::string::npos) << e.what();
        }
        return;
    }
    // mongo-java-server shuffles for $sample with a random comparator, and the sort now and
    // then refuses it ("Comparison method violates its general contract!"): asked again.
    auto sample = [&](TSourceKind kind, const std::string& text, int size) {
        for (int attempt = 1;; ++attempt) {
            try {
                return DiscoverFields(Wire(), kind, text, {size, true});
            } catch (const EMongoException& e) {
                if (attempt == 5 || std::string(e.what()).find("violates its general contract") ==
                                        std::string::npos)
                    throw;
            }
        }
    };
    const TDiscoveryResult few = sample(TSourceKind::Table, "ev.find()", 10);
    EXPECT_EQ(few.Root.Count, 10);
    EXPECT_EQ(CountOf(few.Root, "i"), 10);
    const TDiscoveryResult all = sample(TSourceKind::Table, "ev.find()", 100);
    EXPECT_EQ(all.Root.Count, 100);
    EXPECT_EQ(CountOf(all.Root, "score"), 50);
    const TDiscoveryResult query =
        sample(TSourceKind::Query, R"(db.ev.find({"kind": "a"}, {"i": 1}))", 20);
    EXPECT_EQ(query.Root.Count, 20);
    EXPECT_EQ(Keys(query.Root), (std::vector<std::string>{"_id", "i"}));
}

// Progress is told the documents read and expected; false stops the scan with what it found.
TEST_F(FieldDiscoveryServerTest, ProgressCanStopTheScan) {
    std::vector<std::string> docs;
    for (int i = 0; i < 9000; ++i)
        docs.push_back("{\"k\": " + std::to_string(i) + (i >= 8500 ? ", \"late\": 1}" : "}"));
    Insert(Wire(), "big", docs);
    std::vector<std::pair<std::int64_t, std::int64_t>> calls;
    const TDiscoveryResult stopped = DiscoverFields(Wire(), TSourceKind::Table, "big.find()", {-1},
                                                    [&](std::int64_t done, std::int64_t of) {
                                                        calls.emplace_back(done, of);
                                                        return false;
                                                    });
    EXPECT_TRUE(stopped.Stopped);
    EXPECT_EQ(stopped.Root.Count, 4096);
    EXPECT_EQ(stopped.Root.Field("late"), nullptr);
    EXPECT_EQ(calls, (std::vector<std::pair<std::int64_t, std::int64_t>>{{4096, 9000}}));

    calls.clear();
    const TDiscoveryResult whole = DiscoverFields(Wire(), TSourceKind::Table, "big.find()", {-1},
                                                  [&](std::int64_t done, std::int64_t of) {
                                                      calls.emplace_back(done, of);
                                                      return true;
                                                  });
    EXPECT_FALSE(whole.Stopped);
    EXPECT_EQ(whole.Root.Count, 9000);
    EXPECT_EQ(CountOf(whole.Root, "late"), 500);
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back(), (std::pair<std::int64_t, std::int64_t>{9000, 9000}));
}

// Nothing to read: an empty or missing collection gives no fields, without an error.
TEST_F(FieldDiscoveryServerTest, EmptyAndMissingCollectionsHaveNoFields) {
    for (const char* source : {"empty.find()", "missing.find()"}) {
        SCOPED_TRACE(source);
        for (int size : {0, 10, -1}) {
            const TDiscoveryResult r = DiscoverFields(Wire(), TSourceKind::Table, source, {size});
            EXPECT_EQ(r.Root.Count, 0);
            EXPECT_TRUE(r.Root.Fields.empty());
        }
    }
}

}  // namespace
}  // namespace quarnel
