// The read-ahead of a cursor: documents handed over in order through a bounded queue, failures
// raised in their place on the reader's side, and a thread that ends when asked.
#include "mongo/mongoWireReadAhead.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <future>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>

#include "mongo/mongoWire.h"

namespace quarnel {
namespace {

using namespace std::chrono_literals;

// A cursor over documents {i: 0}, {i: 1}, ... delivered in server batches of `serverBatch`;
// it may fail at one position, report some documents as undecodable, or wait at one position
// until released, as a silent server would.
struct FakeCursor {
    int total = 0;
    int serverBatch = 1;
    int failAt = -1;
    std::set<int> undecodable;
    int waitAt = -1;
    std::promise<void> release;

    std::atomic<int> reads{0};
    std::atomic<bool> waiting{false};
    int next = 0;  // only the thread touches it

    bool Read(std::string& bytes, std::string& error) {
        ++reads;
        if (next == waitAt) {
            waiting = true;
            release.get_future().wait();
        }
        if (next == failAt) throw EMongoException("MongoWire: response aborted");
        if (next >= total) return false;
        TBSONDocument doc;
        doc.Set_Item("i", Variant(std::int32_t(next)));
        bytes = doc.SaveToString();
        error = undecodable.count(next) ? "bad document " + std::to_string(next) : "";
        ++next;
        return true;
    }
    bool Buffered() const { return next % serverBatch != 0; }

    TMongoReadAhead Start(int batches, int batchSize,
                          std::size_t batchBytes = static_cast<std::size_t>(-1)) {
        return TMongoReadAhead([this](std::string& b, std::string& e) { return Read(b, e); },
                               [this] { return Buffered(); }, batches, batchSize, batchBytes);
    }
};

// The number {i: n} of a document's bytes.
std::int64_t NumberOf(std::string_view bytes) {
    TBSONDocument doc;
    doc.LoadWhole(bytes);
    return doc.Get_Item("i").AsInt64();
}

// Waits until `done` holds (bounded), for states reached by the other thread.
template <typename Done>
bool Eventually(Done done) {
    for (int i = 0; i < 500 && !done(); ++i) std::this_thread::sleep_for(10ms);
    return done();
}

// Every document arrives once, in cursor order, whatever the sizes of the server's batches
// and of the hand-off; the buffers are reused, never more than the queue holds.
TEST(MongoReadAhead, HandsOverEveryDocumentInOrder) {
    struct Case {
        int total, serverBatch, batches, batchSize;
    };
    for (const Case& c : {Case{0, 1, 1, 1}, Case{1, 1, 1, 1}, Case{7, 3, 1, 2},
                          Case{1000, 101, 2, 16}, Case{2500, 1000, 4, 1000}}) {
        SCOPED_TRACE(std::to_string(c.total) + " documents, server batch " +
                     std::to_string(c.serverBatch) + ", " + std::to_string(c.batches) + "x" +
                     std::to_string(c.batchSize));
        FakeCursor cursor;
        cursor.total = c.total;
        cursor.serverBatch = c.serverBatch;
        TMongoReadAhead ahead = cursor.Start(c.batches, c.batchSize);
        std::set<const char*> buffers;
        std::string error;
        std::string_view bytes;
        int expected = 0;
        while (ahead.Next(bytes, error)) {
            ASSERT_EQ(NumberOf(bytes), expected);
            EXPECT_EQ(error, "");
            buffers.insert(bytes.data());
            ++expected;
        }
        EXPECT_EQ(expected, c.total);
        EXPECT_TRUE(ahead.Finished());
        EXPECT_FALSE(ahead.Next(bytes, error));
        EXPECT_LE(buffers.size(), std::size_t(c.batches + 2) * c.batchSize);
    }
}

// A document the cursor could not decode is still one document, in its place, with its reason.
TEST(MongoReadAhead, UndecodableDocumentsKeepTheirPlace) {
    FakeCursor cursor;
    cursor.total = 10;
    cursor.serverBatch = 4;
    cursor.undecodable = {0, 4, 5, 9};
    TMongoReadAhead ahead = cursor.Start(2, 3);
    std::string error;
    std::string_view bytes;
    for (int i = 0; i < 10; ++i) {
        ASSERT_TRUE(ahead.Next(bytes, error));
        EXPECT_EQ(error, cursor.undecodable.count(i) ? "bad document " + std::to_string(i) : "");
    }
    EXPECT_FALSE(ahead.Next(bytes, error));
}

// A failure of the cursor reaches the reader after every document read before it, with the
// cursor's own message; the thread has ended and reads no further.
TEST(MongoReadAhead, FailureIsRaisedInItsPlace) {
    FakeCursor cursor;
    cursor.total = 100;
    cursor.serverBatch = 8;
    cursor.failAt = 50;
    TMongoReadAhead ahead = cursor.Start(3, 5);
    std::string error;
    std::string_view bytes;
    for (int i = 0; i < 50; ++i) {
        ASSERT_TRUE(ahead.Next(bytes, error));
        EXPECT_EQ(NumberOf(bytes), i);
    }
    try {
        ahead.Next(bytes, error);
        FAIL() << "the failure was not raised";
    } catch (const EMongoException& e) {
        EXPECT_STREQ(e.what(), "MongoWire: response aborted");
    }
    EXPECT_TRUE(ahead.Finished());
    EXPECT_EQ(cursor.reads, 51);
    EXPECT_FALSE(ahead.Next(bytes, error));
}

// With nobody reading, the thread fills the queue and then waits: the documents read ahead
// are bounded by the queue, not by the collection.
TEST(MongoReadAhead, ReadsNoFurtherThanTheQueueHolds) {
    FakeCursor cursor;
    cursor.total = 100000;
    cursor.serverBatch = 1000;
    TMongoReadAhead ahead = cursor.Start(2, 10);
    const int bound = (2 + 2) * 10;
    ASSERT_TRUE(Eventually([&] { return cursor.reads >= bound; }));
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(cursor.reads, bound);

    // Taking documents makes room again, one batch at a time.
    std::string error;
    std::string_view bytes;
    for (int i = 0; i < 11; ++i) ASSERT_TRUE(ahead.Next(bytes, error));
    ASSERT_TRUE(Eventually([&] { return cursor.reads >= bound + 10; }));
    ahead.Stop();
    EXPECT_TRUE(ahead.Finished());
    EXPECT_FALSE(ahead.Next(bytes, error));
}

// A batch is handed over once its documents' bytes reach the cap, before it has its count: the
// reader gets the documents read so far while the cursor waits at a later one.
TEST(MongoReadAhead, ABatchEndsAtItsByteCap) {
    FakeCursor cursor;
    cursor.total = 100;
    cursor.serverBatch = 100;
    cursor.waitAt = 10;
    FakeCursor one;
    one.total = 1;
    std::string first;
    std::string error;
    ASSERT_TRUE(one.Read(first, error));
    // Three documents of {i: n} fill a batch; without the cap none would be handed over
    // before the cursor reads its fiftieth.
    TMongoReadAhead ahead = cursor.Start(4, 50, 3 * first.size());
    std::string_view bytes;
    for (int i = 0; i < 9; ++i) {
        ASSERT_TRUE(ahead.Next(bytes, error));
        EXPECT_EQ(NumberOf(bytes), i);
    }
    EXPECT_TRUE(Eventually([&] { return cursor.waiting.load(); }));
    cursor.release.set_value();
    int expected = 9;
    while (ahead.Next(bytes, error)) EXPECT_EQ(NumberOf(bytes), expected++);
    EXPECT_EQ(expected, 100);
}

// Stop while the thread waits for the server returns once the answer is in; nothing is read
// after it, and the cursor is the caller's again.
TEST(MongoReadAhead, StopWaitsForTheAnswerInFlightOnly) {
    FakeCursor cursor;
    cursor.total = 1000;
    cursor.serverBatch = 10;
    // The server is silent when asked for the fourth batch.
    cursor.waitAt = 30;
    TMongoReadAhead ahead = cursor.Start(8, 10);
    std::string error;
    std::string_view bytes;
    for (int i = 0; i < 30; ++i) ASSERT_TRUE(ahead.Next(bytes, error));
    ASSERT_TRUE(Eventually([&] { return cursor.waiting.load(); }));

    std::atomic<bool> stopped{false};
    std::thread stopper([&] {
        ahead.Stop();
        stopped = true;
    });
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(stopped);
    cursor.release.set_value();
    stopper.join();
    EXPECT_TRUE(stopped);
    EXPECT_TRUE(ahead.Finished());
    // Nothing is read once Stop has returned (on a quiet machine the stop is seen right after
    // the answer: 31 reads), and the caller reads on by itself from there.
    const int reads = cursor.reads;
    EXPECT_GE(reads, 31);
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(cursor.reads, reads);
    std::string next;
    ASSERT_TRUE(cursor.Read(next, error));
    EXPECT_EQ(NumberOf(next), reads);
}

// Destroying a read-ahead nobody drained ends its thread.
TEST(MongoReadAhead, DestructionEndsTheThread) {
    FakeCursor cursor;
    cursor.total = 100000;
    cursor.serverBatch = 100;
    {
        TMongoReadAhead ahead = cursor.Start(4, 100);
        ASSERT_TRUE(Eventually([&] { return cursor.reads > 0; }));
    }
    const int reads = cursor.reads;
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(cursor.reads, reads);
    EXPECT_LE(reads, 6 * 100);
}

}  // namespace
}  // namespace quarnel
