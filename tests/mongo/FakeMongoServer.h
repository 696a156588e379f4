#pragma once
// A scripted MongoDB server on a loopback port, for what no real server will do: the legacy
// protocol, MONGODB-CR, broken or hostile answers, silence and disconnects at chosen bytes.
// One connection is served at a time; every message is recorded and handed to the handler.
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "mongo/bsonDoc.h"

namespace quarnel::test {

struct FakeMessage {
    std::int32_t requestId = 0;
    std::int32_t responseTo = 0;
    std::int32_t opCode = 0;
    std::string bytes;  // the whole message, header included

    // OP_QUERY, OP_GET_MORE, OP_KILL_CURSORS; OP_MSG flags in `flags`.
    std::int32_t flags = 0;
    std::string collection;  // full collection name
    std::int32_t numberToSkip = 0;
    std::int32_t numberToReturn = 0;
    std::int64_t cursorId = 0;
    std::string queryBytes;  // the query document (OP_QUERY) or the body (OP_MSG)
    std::string fieldsBytes;
    IBSONDocumentPtr query;  // decoded queryBytes
    IBSONDocumentPtr fields;

    // The first key of the query or body.
    std::string CommandName() const;
};

class FakeConnection {
  public:
    explicit FakeConnection(int fd) : fd_(fd) {}
    void Send(const std::string& bytes);
    // An OP_REPLY answering `to`.
    void Reply(const FakeMessage& to, const std::vector<IBSONDocumentPtr>& docs,
               std::int64_t cursorId = 0, std::int32_t flags = 0);
    // An OP_MSG answer with one body.
    void ReplyMsg(const FakeMessage& to, const IBSONDocumentPtr& body);
    void Close();
    bool closed() const { return fd_ < 0; }

  private:
    int fd_;
};

std::string OpReplyBytes(std::int32_t responseTo, const std::vector<IBSONDocumentPtr>& docs,
                         std::int64_t cursorId = 0, std::int32_t flags = 0);
// The same with documents given as their bytes, which may be anything.
std::string OpReplyRawBytes(std::int32_t responseTo, const std::vector<std::string>& rawDocs,
                            std::int64_t cursorId = 0, std::int32_t flags = 0);
// A document from alternating keys and values.
IBSONDocumentPtr Doc(const std::vector<Variant>& items);

// Answers isMaster as a legacy server (maxWireVersion 2); true when the message was one.
bool AnswerLegacyHandshake(FakeConnection& c, const FakeMessage& m);

// A server of the OP_MSG era (maxWireVersion 8) holding one collection of `total` documents
// {_id: i, i: i} (i from 0), served through find, getMore and killCursors in the batch sizes
// asked, and counted by count and collStats. Like some real servers, it stops answering on a
// connection once a message arrives flagged moreToCome. Pass it by std::ref to keep its state
// readable.
class FakeMsgCollection {
  public:
    explicit FakeMsgCollection(int total) : total_(total) {}
    void operator()(FakeConnection& c, const FakeMessage& m);

  private:
    void Batch(FakeConnection& c, const FakeMessage& m, const char* key, int asked);

    int total_;
    int next_ = 0;
    bool silent_ = false;
};

// A member of a scripted replica set: its handshake answer follows its current role, which a
// test may change between connections (a primary stepping down).
class FakeReplicaMember {
  public:
    enum class Role { Primary, Secondary, Arbiter };
    FakeReplicaMember(std::string setName, Role role, int maxWireVersion = 17);

    void SetRole(Role role);
    // host:port of the primary this member names ("" for none), and the set's members.
    void SetPrimary(std::string primary);
    void SetHosts(std::vector<std::string> hosts);
    // Answers the handshake; find and getMore over OP_MSG get `documents` in one batch, and
    // any other command {ok: 1}. Legacy members (maxWireVersion below 6) answer OP_QUERY finds.
    void Handle(FakeConnection& c, const FakeMessage& m);
    std::vector<IBSONDocumentPtr> documents;

  private:
    IBSONDocumentPtr Hello() const;
    mutable std::mutex mutex_;
    std::string setName_;
    Role role_;
    int maxWireVersion_;
    std::string primary_;
    std::vector<std::string> hosts_;
};

class FakeMongoServer {
  public:
    using Handler = std::function<void(FakeConnection&, const FakeMessage&)>;
    explicit FakeMongoServer(Handler handler);
    ~FakeMongoServer();
    FakeMongoServer(const FakeMongoServer&) = delete;
    FakeMongoServer& operator=(const FakeMongoServer&) = delete;

    std::uint16_t Port() const { return port_; }
    std::vector<FakeMessage> Messages() const;
    // Messages with this opCode received so far.
    std::vector<FakeMessage> MessagesOf(std::int32_t opCode) const;

  private:
    void Run();
    void Serve(int fd);

    Handler handler_;
    int listenFd_ = -1;
    int wakeFd_[2] = {-1, -1};
    std::uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    std::vector<FakeMessage> messages_;
    std::thread thread_;
};

}  // namespace quarnel::test
