/*
 * Runs a producer thread that fills reusable batches of document bytes through readOne_ while the
 * reader drains earlier ones. Run takes an empty batch from free_, Fill loads it, and Run appends
 * it to ready_. Both steps happen under mutex_ and are signalled on changed_. Next walks the
 * current batch slot by slot, then returns it to free_ and waits for the next ready one. A batch
 * marked last ends both sides: the producer returns, and the reader joins the thread and rethrows
 * any stored failure. Stop sets stopping_, wakes both sides and joins, after which Next returns
 * false.
 */
#include "mongo/mongoWireReadAhead.h"

#include <algorithm>

namespace quarnel {

TMongoReadAhead::TMongoReadAhead(TReadOne readOne, TBuffered buffered, int batches, int batchSize,
                                 std::size_t batchBytes)
    : readOne_(std::move(readOne)), buffered_(std::move(buffered)), batchBytes_(batchBytes) {
    // A batchSize of 0 or less still gives one slot per batch.
    const std::size_t size = static_cast<std::size_t>(std::max(batchSize, 1));
    // Up to `batches` waiting, one being filled and one being read.
    const int total = std::max(batches, 1) + 2;
    for (int i = 0; i < total; ++i) {
        auto batch = std::make_unique<Batch>();
        batch->slots.resize(size);
        free_.push_back(batch.get());
        all_.push_back(std::move(batch));
    }
    thread_ = std::thread([this] { Run(); });
}

TMongoReadAhead::~TMongoReadAhead() {
    Stop();
}

bool TMongoReadAhead::Fill(Batch& batch) {
    batch.count = 0;
    batch.last = false;
    batch.failure = nullptr;
    std::size_t bytes = 0;
    try {
        while (batch.count < batch.slots.size()) {
            Slot& slot = batch.slots[batch.count];
            if (!readOne_(slot.bytes, slot.error)) {
                batch.last = true;
                break;
            }
            ++batch.count;
            bytes += slot.bytes.size();
            // The cap is checked after the document is counted, so a batch can pass it by one
            // document: with a cap of 1000 and 600-byte documents, the batch closes at 2 documents
            // and 1200 bytes.
            if (bytes >= batchBytes_) break;
            // The next document needs a round trip to the server: hand these over first.
            if (!buffered_() || stopping_.load(std::memory_order_relaxed)) break;
        }
    } catch (...) {
        // Slots filled before the exception stay counted, so the reader gets those documents
        // before the failure is rethrown.
        batch.failure = std::current_exception();
        batch.last = true;
    }
    return !batch.last;
}

void TMongoReadAhead::Run() {
    for (;;) {
        Batch* batch = nullptr;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [this] { return stopping_ || !free_.empty(); });
            if (stopping_) break;
            batch = free_.back();
            free_.pop_back();
        }
        const bool more = Fill(*batch);
        {
            std::lock_guard lock(mutex_);
            ready_.push_back(batch);
            if (!more) ended_ = true;
        }
        changed_.notify_all();
        // ended_ is already set under the lock above, so the stop path below is skipped.
        if (!more) return;
    }
    {
        std::lock_guard lock(mutex_);
        ended_ = true;
    }
    changed_.notify_all();
}

bool TMongoReadAhead::Next(std::string_view& bytes, std::string& error) {
    for (;;) {
        if (finished_) {
            error.clear();
            bytes = {};
            return false;
        }
        if (current_ != nullptr) {
            if (position_ < current_->count) {
                Slot& slot = current_->slots[position_++];
                error = slot.error;
                bytes = slot.bytes;
                return true;
            }
            // A last batch is never returned to free_. The thread is joined before rethrowing, so
            // the cursor is the caller's when the exception arrives.
            if (current_->last) {
                const std::exception_ptr failure = current_->failure;
                Join();
                finished_ = true;
                if (failure) std::rethrow_exception(failure);
                continue;
            }
            {
                std::lock_guard lock(mutex_);
                free_.push_back(current_);
                current_ = nullptr;
            }
            changed_.notify_all();
        }
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return !ready_.empty() || ended_; });
        // ended_ with nothing queued happens only after Stop ends Run before it fills another
        // batch.
        if (ready_.empty()) {
            // Stopped before anything more was read.
            lock.unlock();
            Join();
            finished_ = true;
            continue;
        }
        current_ = ready_.front();
        ready_.pop_front();
        position_ = 0;
    }
}

void TMongoReadAhead::Stop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    Join();
    finished_ = true;
}

void TMongoReadAhead::Join() {
    if (thread_.joinable()) thread_.join();
}

}  // namespace quarnel
