#pragma once
// A query cursor read ahead of its reader: a thread of its own fetches the following batches
// while the reader works on the current documents. The documents are handed over in order, as
// their encoded bytes, through a bounded queue of batches whose buffers are reused, so the
// memory taken stays the same however many documents the cursor gives. The reader decodes them:
// a decoded document is several times the size of its bytes, and decoding it where it is used
// keeps it in that core's cache.
//
// The thread touches the cursor, the connection under it and the buffers of the batches it
// fills, nothing else. Failures of the cursor are handed over in their place, after the
// documents read before them, and raised on the reader's side.
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace quarnel {

class TMongoReadAhead {
  public:
    // Reads the cursor's next document's bytes into `bytes`; false at the end. A document that
    // cannot be read may give true with the reason in `error` (empty otherwise). Runs on the
    // thread.
    using TReadOne = std::function<bool(std::string& bytes, std::string& error)>;
    // Whether the cursor holds the next document already (TMongoWireQuery::BufferedCount above
    // 0): the documents read so far are handed over before a round trip to the server.
    using TBuffered = std::function<bool()>;

    // Starts the thread on a cursor whose query has been sent. Until the thread has ended
    // (Stop, the end of the documents, a failure) nothing else may use that cursor. At most
    // `batches` batches wait (at least 1), each of up to `batchSize` documents (at least 1) and
    // closed early once its documents' bytes reach `batchBytes`: large batches wake the other
    // thread seldom, and the byte cap keeps the queue small when documents are large.
    TMongoReadAhead(TReadOne readOne, TBuffered buffered, int batches, int batchSize,
                    std::size_t batchBytes = static_cast<std::size_t>(-1));
    ~TMongoReadAhead();
    TMongoReadAhead(const TMongoReadAhead&) = delete;
    TMongoReadAhead& operator=(const TMongoReadAhead&) = delete;

    // The next document's bytes in cursor order, valid until the next call or Stop; false at
    // the end. `error` as TReadOne set it. A failure of the cursor is raised here, in its place;
    // the thread has ended then, Finished() is true and the cursor is the caller's again.
    bool Next(std::string_view& bytes, std::string& error);
    // Ends the thread: at once when it copies or waits for room, else once the server has
    // answered the request in flight. The cursor is the caller's again; documents still
    // queued are dropped.
    void Stop();
    // Whether every document has been handed out (or a failure raised, or Stop called): the
    // thread has ended.
    bool Finished() const { return finished_; }

  private:
    struct Slot {
        std::string bytes;
        std::string error;
    };
    struct Batch {
        std::vector<Slot> slots;
        std::size_t count = 0;       // slots filled
        bool last = false;           // nothing follows this batch
        std::exception_ptr failure;  // raised after the filled slots
    };

    void Run();
    // Fills one batch; true when more may follow.
    bool Fill(Batch& batch);
    void Join();

    TReadOne readOne_;
    TBuffered buffered_;
    std::size_t batchBytes_;
    std::vector<std::unique_ptr<Batch>> all_;

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Batch*> ready_;  // filled, in cursor order
    std::vector<Batch*> free_;
    bool ended_ = false;  // the thread has handed over its last batch or been stopped
    std::atomic<bool> stopping_{false};

    // The reader's side.
    Batch* current_ = nullptr;
    std::size_t position_ = 0;
    bool finished_ = false;

    std::thread thread_;
};

}  // namespace quarnel
