#pragma once
// One connection to a MongoDB server and one database, and cursors over query results.
//
// Two protocols are spoken, chosen per connection from the server's handshake answer: the
// legacy messages (OP_QUERY, OP_GET_MORE, OP_KILL_CURSORS answered by OP_REPLY) for servers
// whose maxWireVersion is below 6, and OP_MSG commands (find, getMore, killCursors) for every
// newer server, which refuses the legacy messages for anything but the handshake. The same
// operations work on both.
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "mongo/bsonDoc.h"
#include "mongo/simpleSock.h"

namespace quarnel {

class EMongoException : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};
class EMongoNotConnected : public EMongoException {
  public:
    using EMongoException::EMongoException;
};
class EMongoTransferError : public EMongoException {
  public:
    using EMongoException::EMongoException;
};
class EMongoQueryError : public EMongoException {
  public:
    using EMongoException::EMongoException;
};
class EMongoCommandError : public EMongoException {
  public:
    using EMongoException::EMongoException;
};
class EMongoAuthenticationFailed : public EMongoException {
  public:
    using EMongoException::EMongoException;
};

// A reply stream: the bytes of one answer and the read position inside them.
struct TMongoReply {
    std::string data;
    std::size_t position = 0;
};

namespace wire {
inline constexpr std::int32_t OP_REPLY = 1;
inline constexpr std::int32_t OP_QUERY = 2004;
inline constexpr std::int32_t OP_GET_MORE = 2005;
inline constexpr std::int32_t OP_KILL_CURSORS = 2007;
inline constexpr std::int32_t OP_MSG = 2013;
inline constexpr std::uint32_t MsgChecksumPresent = 1;
inline constexpr std::uint32_t MsgMoreToCome = 2;
// The first wire version whose servers take OP_MSG.
inline constexpr int OpMsgWireVersion = 6;
}  // namespace wire

// True when a command answer's "ok" is 1 as a number (1, 1.0 and 1 as a 64-bit integer).
bool IsOkOne(const Variant& ok);
// A value as message text: texts as they are, numbers in decimal, null and empty as "".
std::string VariantText(const Variant& value);

class TMongoWire {
  public:
    explicit TMongoWire(std::string database);
    virtual ~TMongoWire();
    TMongoWire(const TMongoWire&) = delete;
    TMongoWire& operator=(const TMongoWire&) = delete;

    // Connects (closing any earlier connection), switches on TCP_NODELAY and asks the server
    // for its wire version with isMaster on admin.$cmd.
    void Open(const std::string& host, std::uint16_t port);
    void Close();
    bool Connected() const { return socket_.Connected(); }

    // The first document of the query's answer. On "$cmd" the query is a command and the
    // answer is the command's reply, whatever its "ok".
    IBSONDocumentPtr Get(std::string_view collection, const IBSONDocumentPtr& query = nullptr,
                         const IBSONDocumentPtr& fields = nullptr);
    // The command's reply when its "ok" is 1; EMongoCommandError otherwise.
    IBSONDocumentPtr RunCommand(const IBSONDocumentPtr& command);
    // Whether the server answers {ping: 1} on "admin"; never raises.
    bool Ping();
    std::int32_t Count(std::string_view collection);
    // The number of documents in the whole collection from the server's collection statistics
    // (collStats "count"), falling back to Count when the server refuses that command (a view,
    // an older server, a missing right). Both are the collection's stored document count; the
    // statistics do not read the documents, which a count does on some servers.
    std::int32_t CollectionCount(std::string_view collection);
    // Receives answers until the one for this request is in its reply stream.
    void ReadMsg(std::int32_t requestId);

    const std::string& Database() const { return database_; }
    void SetDatabase(std::string database) { database_ = std::move(database); }
    // The server's maxWireVersion from the handshake (0 when it gave none).
    int MaxWireVersion() const { return maxWireVersion_; }
    bool UsesOpMsg() const { return maxWireVersion_ >= wire::OpMsgWireVersion; }
    // Connect and receive timeouts, TLS and name resolution are settings of the socket.
    TTcpSocket& Socket() { return socket_; }
    // The server's answer to the handshake (isMaster): its role in a replica set and more.
    const IBSONDocumentPtr& HandshakeReply() const { return handshakeReply_; }
    // Reading from a replica set member that may not be the primary: every OP_MSG command
    // carries this as "$readPreference" and every OP_QUERY the secondaryOk flag. None: reads
    // go to a primary only, as by default.
    void SetReadPreference(IBSONDocumentPtr readPreference) {
        readPreference_ = std::move(readPreference);
    }
    const IBSONDocumentPtr& ReadPreference() const { return readPreference_; }

    // The id the next request will carry; settable so that the wrap-around can be checked.
    std::int32_t NextRequestId() const { return nextRequestId_; }
    void SetNextRequestId(std::int32_t id) { nextRequestId_ = id; }

  private:
    friend class TMongoWireQuery;

    struct QueueEntry {
        std::int32_t id = 0;  // 0: free entry
        TMongoReply* reply = nullptr;
    };

    // Message building into msg_; every request runs under lockB_.
    void BeginMessage(std::int32_t opCode, std::int32_t firstWord);
    void AppendCollection(std::string_view collection);
    void AppendDocument(const IBSONDocumentPtr& document);
    // An OP_MSG whose body is the command with "$db" added.
    void BuildMsg(const IBSONDocumentPtr& command, std::uint32_t flags);
    // Sends msg_; with a reply stream the answer is queued for it. Returns the request id.
    std::int32_t Send(TMongoReply* reply);
    void Receive(TMongoReply& reply, std::size_t from, std::size_t to);
    void Skip(std::size_t count);
    void ForgetReply(const TMongoReply* reply);

    // OP_QUERY for a cursor or Get; OP_GET_MORE; OP_KILL_CURSORS.
    std::int32_t SendQuery(std::string_view collection, std::int32_t flags, std::int32_t skip,
                           std::int32_t numberToReturn, const IBSONDocumentPtr& query,
                           const IBSONDocumentPtr& fields, TMongoReply* reply);
    std::int32_t SendGetMore(std::string_view collection, std::int32_t numberToReturn,
                             std::int64_t cursorId, TMongoReply* reply);
    // OP_KILL_CURSORS (no answer exists), or the killCursors command and its answer.
    void KillCursors(std::string_view collection, std::int64_t cursorId);
    // Sends a command as OP_MSG and waits for its answer; returns the body's offset in reply.
    std::size_t Command(const IBSONDocumentPtr& command, TMongoReply& reply);

    IBSONDocumentPtr LegacyGet(std::string_view collection, const IBSONDocumentPtr& query,
                               const IBSONDocumentPtr& fields);
    IBSONDocumentPtr ModernGet(std::string_view collection, const IBSONDocumentPtr& query,
                               const IBSONDocumentPtr& fields);
    void Handshake();

    TTcpSocket socket_;
    std::string msg_;       // requests are built here
    TMongoReply getReply_;  // answers of Get
    std::string database_;
    std::recursive_mutex lockA_;  // a whole Get
    std::recursive_mutex lockB_;  // building and sending messages, ReadMsg, the queue
    std::vector<QueueEntry> queue_;
    std::int32_t nextRequestId_ = 1;
    int maxWireVersion_ = 0;
    IBSONDocumentPtr handshakeReply_;
    IBSONDocumentPtr readPreference_;
};

class TMongoWireQuery {
  public:
    explicit TMongoWireQuery(TMongoWire& wire);
    ~TMongoWireQuery();
    TMongoWireQuery(const TMongoWireQuery&) = delete;
    TMongoWireQuery& operator=(const TMongoWireQuery&) = delete;

    // Closes any open cursor, sends the query with NumberToSkip and NumberToReturn and reads
    // the first batch.
    void Query(std::string_view collection, const IBSONDocumentPtr& query = nullptr,
               std::int32_t flags = 0, const IBSONDocumentPtr& fields = nullptr);
    // Closes any open cursor and starts one on an aggregation pipeline (an array of stage
    // documents) with batch size NumberToReturn. Needs a server that takes OP_MSG; older ones
    // raise EMongoQueryError.
    void Aggregate(std::string_view collection, const Variant& pipeline);
    // Loads the next document into `doc` (cleared first); false at the end.
    bool Next(IBSONDocument* doc);
    bool Next(const IBSONDocumentPtr& doc) { return Next(doc.get()); }
    // The next document's encoded bytes, copied into `bytes`, undecoded; false at the end. The
    // cursor moves as Next moves it; decoding the bytes gives what Next would have given.
    bool NextBytes(std::string& bytes);
    // Closes the server cursor, when one is open: OP_KILL_CURSORS is not answered; on OP_MSG
    // the killCursors command's answer is read, so the connection stays in step with servers
    // that answer every command.
    void KillCursor();

    std::int64_t CursorId() const { return cursorId_; }
    // Documents of the current batch not handed out yet: Next needs no round trip for them.
    std::int32_t BufferedCount() const { return batchCount_ - batchIndex_; }

    // Batch size asked of the server (0: the server's default).
    std::int32_t NumberToReturn = 0;
    // Batch size of the later batches (getMore); 0: NumberToReturn.
    std::int32_t GetMoreBatchSize = 0;
    // Documents to skip; grows by one for every document handed out.
    std::int32_t NumberToSkip = 0;
    // Asks for the next batch as soon as a batch arrives, so that the server prepares it while
    // this one is read (a reader thread that reads every batch). The answer waits in a second
    // buffer; a cursor closed early has asked for one batch more than it read.
    bool PipelineGetMore = false;

  private:
    // Receives the answer to `requestId` into reply_ and takes its batch.
    void ReadBatch(std::int32_t requestId);
    void ParseBatch();
    // Sends getMore for the next batch, its answer to go into `into`; returns the request id.
    std::int32_t SendGetMore(TMongoReply& into);
    // Receives the answer to a getMore sent ahead, if any, as the current batch.
    void SettlePending();
    // Moves to the next document, fetching the next batch when this one is used up; false at
    // the end.
    bool Advance();
    // The position and length of the current document in reply_ (after Advance); raises for
    // an answer that frames no document there.
    std::pair<std::size_t, std::size_t> FrameDocument();

    TMongoWire& wire_;
    TMongoReply reply_;
    TMongoReply spare_;           // the answer to a getMore sent ahead
    std::int32_t pendingId_ = 0;  // its request id; 0: none in flight
    std::int32_t batchIndex_ = 0;
    std::int32_t batchCount_ = 0;
    std::string collection_;
    std::int64_t cursorId_ = 0;
    // OP_MSG batches: the next array element of the batch and the end of the array.
    std::size_t batchPos_ = 0;
    std::size_t batchEnd_ = 0;
};

}  // namespace quarnel
