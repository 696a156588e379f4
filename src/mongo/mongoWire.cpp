/*
 * Builds MongoDB wire-protocol requests in one shared buffer, sends them over a single socket and
 * routes each answer to the reply stream queued under its request id. TMongoWire picks legacy
 * OP_QUERY/OP_REPLY or OP_MSG per connection from the maxWireVersion of the isMaster handshake
 * that Open runs, and offers one-document Get, commands and counts on top. TMongoWireQuery drives
 * a server cursor through TMongoWire's private message builders, queue and lockB_. It walks
 * encoded batches in place and decodes a document only when it is handed out. Open must run before
 * any request, because BeginMessage refuses to build on an unconnected socket.
 */
#include "mongo/mongoWire.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <sstream>
#include <utility>

#include "mongo/bsonTypes.h"

namespace quarnel {

namespace {

// Receive reads and grows a reply by at most this many bytes per step, and each reply buffer
// reserves this much up front.
constexpr std::size_t kPiece = 65536;
constexpr std::size_t kReplyDocsOffset = 36;  // first document of an OP_REPLY
// Server error code that both Get and cursors report as "cursor not found" rather than with the
// server's errmsg.
constexpr std::int32_t kCursorNotFoundCode = 43;

// Writes v at `at` in little-endian order, as the wire protocol needs; the four bytes must already
// exist in b.
void PutI32(std::string& b, std::size_t at, std::int32_t v) {
    const auto u = std::uint32_t(v);
    for (int i = 0; i < 4; ++i) b[at + i] = char(u >> (8 * i));
}
void AppendI32(std::string& b, std::int32_t v) {
    b.resize(b.size() + 4);
    PutI32(b, b.size() - 4, v);
}
void AppendI64(std::string& b, std::int64_t v) {
    const auto u = std::uint64_t(v);
    for (int i = 0; i < 8; ++i) b.push_back(char(u >> (8 * i)));
}
// Reads a little-endian int32 at `at`; callers check that four bytes are there.
std::int32_t GetI32(std::string_view b, std::size_t at) {
    std::uint32_t u = 0;
    for (int i = 0; i < 4; ++i) u |= std::uint32_t(std::uint8_t(b[at + i])) << (8 * i);
    return std::int32_t(u);
}
std::int64_t GetI64(std::string_view b, std::size_t at) {
    std::uint64_t u = 0;
    for (int i = 0; i < 8; ++i) u |= std::uint64_t(std::uint8_t(b[at + i])) << (8 * i);
    return std::int64_t(u);
}

// The encoding of an empty document: its own length, 5, then the terminator. It is sent when no
// query document is given.
const char kEmptyDocument[5] = {5, 0, 0, 0, 0};

[[noreturn]] void InvalidResponse() {
    throw EMongoException("MongoWire: invalid response");
}

// Walks the elements of an encoded document without decoding them; used to find the reply
// fields and the batch of a cursor answer in place.
struct RawElement {
    BsonType type{};
    std::string_view key;
    std::size_t value = 0;  // offset of the value
    std::size_t end = 0;    // offset just behind the value
};

// Offset of the NUL that ends a C string starting at `from`, searched only up to `limit`, so a key
// cannot run past its document.
std::size_t CStringEnd(std::string_view b, std::size_t from, std::size_t limit) {
    const auto* p = static_cast<const char*>(std::memchr(b.data() + from, 0, limit - from));
    if (p == nullptr) InvalidResponse();
    return std::size_t(p - b.data());
}

// Reads a length prefix and rejects one that would not fit before `limit` or that is negative.
std::size_t LengthAt(std::string_view b, std::size_t at, std::size_t limit) {
    if (at + 4 > limit) InvalidResponse();
    const std::int32_t n = GetI32(b, at);
    if (n < 0) InvalidResponse();
    return std::size_t(n);
}

// Reads the element at `pos` (inside a document ending before `limit`); false at the
// document's terminator.
bool NextElement(std::string_view b, std::size_t& pos, std::size_t limit, RawElement& e) {
    // Running past `limit` without meeting the terminator means the document is malformed.
    if (pos >= limit) InvalidResponse();
    e.type = BsonType(b[pos]);
    // A type byte of 0 is the document's terminator, so the walk ends without moving pos.
    if (BsonTypeByte(e.type) == 0) return false;
    const std::size_t keyEnd = CStringEnd(b, pos + 1, limit);
    e.key = b.substr(pos + 1, keyEnd - pos - 1);
    e.value = keyEnd + 1;
    // kBsonNoFit marks a value that cannot be sized inside the bound; it is treated as a malformed
    // answer.
    const std::size_t size = BsonValueSize(e.type, b, e.value, limit);
    if (size == kBsonNoFit) InvalidResponse();
    e.end = e.value + size;
    pos = e.end;
    return true;
}

// The bounds [begin + 4, end - 1) of the elements of the document at `at`.
std::size_t DocumentEnd(std::string_view b, std::size_t at, std::size_t limit) {
    const std::size_t n = LengthAt(b, at, limit);
    // Rejects a length under 5 (the size of an empty document), one reaching past `limit`, or a
    // last byte that is not the terminator. Returns the offset just past the document.
    if (n < 5 || n > limit - at || b[at + n - 1] != 0) InvalidResponse();
    return at + n;
}

// Converts a numeric or boolean element to double so that "ok" can be compared with 1. Every other
// type gives 0, so a text "1" does not count as ok.
double NumberOf(std::string_view b, const RawElement& e) {
    switch (e.type) {
        case BsonType::Double: {
            double d;
            std::memcpy(&d, b.data() + e.value, 8);
            return d;
        }
        case BsonType::Int32:
            return GetI32(b, e.value);
        case BsonType::Int64:
            return double(GetI64(b, e.value));
        case BsonType::Boolean:
            return b[e.value] != 0 ? 1 : 0;
        default:
            return 0;
    }
}

// The body (section kind 0) of an OP_MSG answer: its offset in the reply.
std::size_t MsgBody(const TMongoReply& reply) {
    const std::string_view b = reply.data;
    // 21 bytes is the 16-byte header, the 4-byte flag word and at least one section kind byte.
    if (b.size() < 21) InvalidResponse();
    const std::uint32_t flags = std::uint32_t(GetI32(b, 16));
    std::size_t limit = b.size();
    // A checksum takes the last four bytes, so the sections must end before it.
    if (flags & wire::MsgChecksumPresent) {
        if (limit < 25) InvalidResponse();
        limit -= 4;
    }
    // Sections follow the flag word at offset 20. Kind 1 sections (document sequences) are stepped
    // over by their own length until the body is found.
    for (std::size_t pos = 20; pos < limit;) {
        const char kind = b[pos++];
        if (kind == 0) {
            DocumentEnd(b, pos, limit);
            return pos;
        }
        if (kind != 1) InvalidResponse();
        const std::size_t size = LengthAt(b, pos, limit);
        // A kind 1 length counts its own four bytes, so less than 4 could never advance pos.
        if (size < 4 || size > limit - pos) InvalidResponse();
        pos += size;
    }
    InvalidResponse();
}

// Decodes the whole document starting at `at` into a fresh document object.
IBSONDocumentPtr DecodeAt(std::string_view data, std::size_t at) {
    IBSONDocumentPtr doc = NewDocument();
    TReadStream stream{data, at};
    doc->Load(stream);
    return doc;
}

// What a find or getMore answer holds.
struct CursorReply {
    bool ok = false;
    std::int64_t cursorId = 0;
    std::size_t batchPos = 0;  // first element of the batch array
    std::size_t batchEnd = 0;  // the array's terminator
    std::int32_t code = 0;
    std::string errmsg;
};

// Walks the body only as far as "ok" and "cursor", without decoding the batch. batchPos/batchEnd
// bound the batch array's elements so that documents can later be taken one at a time.
CursorReply ParseCursorReply(const TMongoReply& reply) {
    const std::string_view b = reply.data;
    const std::size_t body = MsgBody(reply);
    const std::size_t bodyEnd = DocumentEnd(b, body, b.size());
    CursorReply out;
    RawElement e;
    bool sawBatch = false;
    for (std::size_t pos = body + 4; NextElement(b, pos, bodyEnd, e);) {
        if (e.key == "ok") {
            // Only a numeric or boolean 1 counts; a missing "ok" leaves ok false and sends the
            // reply down the error path.
            out.ok = NumberOf(b, e) == 1;
        } else if (e.key == "cursor" && e.type == BsonType::Document) {
            // Each nested document is checked against its element's end, so a bad inner length
            // cannot reach past the outer value.
            const std::size_t cursorEnd = DocumentEnd(b, e.value, e.end);
            RawElement c;
            for (std::size_t cpos = e.value + 4; NextElement(b, cpos, cursorEnd, c);) {
                if (c.key == "id" && (c.type == BsonType::Int64 || c.type == BsonType::Int32)) {
                    out.cursorId =
                        c.type == BsonType::Int64 ? GetI64(b, c.value) : GetI32(b, c.value);
                } else if ((c.key == "firstBatch" || c.key == "nextBatch") &&
                           c.type == BsonType::Array) {
                    const std::size_t arrayEnd = DocumentEnd(b, c.value, c.end);
                    out.batchPos = c.value + 4;
                    // batchEnd is the offset of the array's terminator byte, not one past it. For
                    // an empty array it equals batchPos.
                    out.batchEnd = arrayEnd - 1;
                    sawBatch = true;
                }
            }
        }
    }
    // Error answers are decoded in full, since they are rare and small; "code" is taken whether
    // the server sent it as an integer or a double.
    if (!out.ok) {
        const IBSONDocumentPtr doc = DecodeAt(b, body);
        out.errmsg = VariantText(doc->Get_Item("errmsg"));
        const Variant code = doc->Get_Item("code");
        if (code.IsInteger() || code.IsFloat()) out.code = std::int32_t(code.AsDouble());
    } else if (!sawBatch) {
        // A successful answer with no batch array can be neither a find nor a getMore reply.
        InvalidResponse();
    }
    return out;
}

// Reads the next document of an OP_MSG batch into `doc`; false at the end of the batch.
bool NextBatchDocument(const TMongoReply& reply, std::size_t& pos, std::size_t end,
                       IBSONDocument* doc) {
    // pos reaching the terminator's offset means the batch is used up.
    if (pos >= end) return false;
    RawElement e;
    // The bound is one past the terminator so that NextElement can read the terminator byte itself
    // and end the walk.
    if (!NextElement(reply.data, pos, end + 1, e)) return false;
    if (e.type != BsonType::Document) InvalidResponse();
    // With a null doc only pos advances; ParseBatch uses this to count the documents.
    if (doc != nullptr) {
        doc->Clear();
        TReadStream stream{reply.data, e.value};
        doc->Load(stream);
    }
    return true;
}

// A copy of a command with a key added; the caller's document stays untouched.
IBSONDocumentPtr NewCommand(std::string_view name, const Variant& value) {
    // Each call makes a new document whose first key is the command name, which the server reads
    // as the command to run.
    IBSONDocumentPtr doc = NewDocument();
    doc->Set_Item(name, value);
    return doc;
}

}  // namespace

bool IsOkOne(const Variant& ok) {
    // Accepts integers or floats equal to 1. A text "1" or a boolean is rejected unless the
    // Variant reports it as a number.
    return (ok.IsInteger() || ok.IsFloat()) && ok.AsDouble() == 1.0;
}

std::string VariantText(const Variant& value) {
    if (value.IsText()) return value.AsText();
    if (value.IsEmpty() || value.IsNull()) return "";
    // Booleans are written "True"/"False". A float goes out with 15 significant digits, so 0.1
    // prints as "0.1" and not as its binary expansion.
    if (value.Type() == varBoolean) return value.AsBool() ? "True" : "False";
    if (value.IsInteger()) return std::to_string(value.AsInt64());
    if (value.IsFloat()) {
        std::ostringstream s;
        s.precision(15);
        s << value.AsDouble();
        return s.str();
    }
    return "";
}

// ---------------------------------------------------------------------------------------------
// TMongoWire

TMongoWire::TMongoWire(std::string database) : database_(std::move(database)) {
    // Reserving up front avoids regrowing the request buffer and Get's reply for typical message
    // sizes.
    msg_.reserve(kPiece);
    getReply_.data.reserve(kPiece);
}

TMongoWire::~TMongoWire() = default;

void TMongoWire::Open(const std::string& host, std::uint16_t port) {
    // Both locks are held so that no Get, request or ReadMsg runs while the connection and the
    // queue are replaced.
    std::lock_guard a(lockA_);
    std::lock_guard b(lockB_);
    // Queued entries refer to answers from the old connection, so the queue is emptied before the
    // reconnect. The wire version is reset so the handshake goes out as OP_QUERY.
    socket_.Disconnect();
    queue_.clear();
    maxWireVersion_ = 0;
    handshakeReply_.reset();
    socket_.Connect(host, port);
    socket_.SetNoDelay(true);
    // Runs with maxWireVersion_ at 0, so LegacyGet is used even for servers that would later get
    // OP_MSG.
    Handshake();
}

void TMongoWire::Close() {
    std::lock_guard b(lockB_);
    socket_.Disconnect();
    queue_.clear();
}

// isMaster over OP_QUERY is the one request that every server version answers.
void TMongoWire::Handshake() {
    // The handshake must address admin.$cmd. The caller's database is restored on both the normal
    // and the exception path.
    const std::string saved = database_;
    database_ = "admin";
    IBSONDocumentPtr answer;
    try {
        answer = LegacyGet("$cmd", NewCommand("isMaster", Variant(std::int32_t(1))), nullptr);
    } catch (...) {
        database_ = saved;
        throw;
    }
    database_ = saved;
    handshakeReply_ = answer;
    const Variant version = answer->Get_Item("maxWireVersion");
    // A version is taken only from an ok answer. Otherwise maxWireVersion_ stays 0 and the legacy
    // messages are used.
    if (IsOkOne(answer->Get_Item("ok")) && (version.IsInteger() || version.IsFloat())) {
        maxWireVersion_ = int(version.AsDouble());
    }
}

void TMongoWire::BeginMessage(std::int32_t opCode, std::int32_t firstWord) {
    if (!socket_.Connected()) throw EMongoNotConnected("MongoWire: not connected");
    // Sixteen zero bytes reserve the header. Send fills in length and request id, responseTo stays
    // 0, and the opcode goes at offset 12.
    msg_.assign(16, '\0');
    PutI32(msg_, 12, opCode);
    // The word after the header: OP_QUERY flags, OP_MSG flag bits, or the zero reserved field of
    // OP_GET_MORE and OP_KILL_CURSORS.
    AppendI32(msg_, firstWord);
}

void TMongoWire::AppendCollection(std::string_view collection) {
    // Writes the full collection name "database.collection" as a C string; for a Get on "$cmd"
    // this is "database.$cmd".
    msg_.append(database_);
    msg_.push_back('.');
    msg_.append(collection);
    msg_.push_back('\0');
}

void TMongoWire::AppendDocument(const IBSONDocumentPtr& document) {
    if (document) {
        document->Save(msg_, false);
    } else {
        // A null document is sent as an empty one, because the message format always needs a
        // document here.
        msg_.append(kEmptyDocument, sizeof kEmptyDocument);
    }
}

void TMongoWire::BuildMsg(const IBSONDocumentPtr& command, std::uint32_t flags) {
    BeginMessage(wire::OP_MSG, std::int32_t(flags));
    msg_.push_back('\0');  // section kind 0: the body
    const std::size_t start = msg_.size();
    AppendDocument(command);
    msg_.pop_back();  // reopen the document to add "$db"
    msg_.push_back(char(BsonType::String));
    msg_.append("$db");
    msg_.push_back('\0');
    // A string element's length counts the terminating NUL. For database "test" it is 5.
    AppendI32(msg_, std::int32_t(database_.size() + 1));
    msg_.append(database_);
    msg_.push_back('\0');
    // The read preference is added as a subdocument "$readPreference" only when one was set.
    if (readPreference_) {
        msg_.push_back(char(BsonType::Document));
        msg_.append("$readPreference");
        msg_.push_back('\0');
        readPreference_->Save(msg_, false);
    }
    // The terminator closes the body again, and its total length is written into the prefix at
    // `start`.
    msg_.push_back('\0');
    PutI32(msg_, start, std::int32_t(msg_.size() - start));
}

std::int32_t TMongoWire::Send(TMongoReply* reply) {
    // Request ids run from 1 up. After INT32_MAX the next is 1, and a value set to 0 or below
    // through SetNextRequestId also restarts at 1. This keeps 0 free as the free-entry mark.
    const std::int32_t id = nextRequestId_;
    nextRequestId_ = id == std::numeric_limits<std::int32_t>::max() ? 1 : id + 1;
    if (nextRequestId_ <= 0) nextRequestId_ = 1;
    QueueEntry* entry = nullptr;
    if (reply != nullptr) {
        // A freed entry (id 0) is reused before the queue grows. Without a reply stream nothing is
        // queued, since no answer is expected.
        for (auto& e : queue_) {
            if (e.id == 0) {
                entry = &e;
                break;
            }
        }
        if (entry == nullptr) {
            // Grows by four at a time when the queue is full.
            if (queue_.size() == queue_.capacity()) queue_.reserve(queue_.size() + 4);
            entry = &queue_.emplace_back();
        }
        *entry = QueueEntry{id, reply};
    }
    // Length and id are filled in only now, once the message is complete.
    PutI32(msg_, 0, std::int32_t(msg_.size()));
    PutI32(msg_, 4, id);
    try {
        socket_.SendBuf(msg_.data(), msg_.size());
    } catch (...) {
        // A failed send frees the entry, so ReadMsg cannot wait for an answer that will not come.
        if (entry != nullptr) *entry = QueueEntry{};
        throw;
    }
    return id;
}

void TMongoWire::Receive(TMongoReply& reply, std::size_t from, std::size_t to) {
    while (from < to) {
        // For example, a 100000-byte answer after its 12-byte header is read as 65536 and then
        // 34452 bytes, or more steps if the socket returns less.
        const std::size_t piece = std::min(kPiece, to - from);
        if (reply.data.size() < from + piece) reply.data.resize(from + piece);
        const std::size_t n = socket_.ReceiveBuf(reply.data.data() + from, piece);
        // A zero-byte read means the peer closed mid-answer. The connection is dropped because the
        // rest of the stream cannot be framed.
        if (n == 0) {
            socket_.Disconnect();
            throw EMongoException("MongoWire: response aborted");
        }
        from += n;
    }
    // Trims the buffer to the answer's exact length, since an earlier longer answer may have left
    // it bigger.
    reply.data.resize(to);
}

void TMongoWire::Skip(std::size_t count) {
    char buffer[4096];
    while (count > 0) {
        // Discards the body of an answer nobody waits for, so the next header is read from the
        // right place.
        const std::size_t n = socket_.ReceiveBuf(buffer, std::min(count, sizeof buffer));
        // A closed connection ends the skip quietly; the caller throws anyway.
        if (n == 0) return;
        count -= n;
    }
}

void TMongoWire::ForgetReply(const TMongoReply* reply) {
    std::lock_guard b(lockB_);
    for (auto& e : queue_) {
        // Unhooks a stream that is about to be destroyed, so a later ReadMsg cannot write an
        // answer into it. Its id stays in place, so such an answer is skipped as unexpected.
        if (e.reply == reply) e = QueueEntry{};
    }
}

void TMongoWire::ReadMsg(std::int32_t requestId) {
    std::lock_guard b(lockB_);
    // Id 0 marks free entries, so it is never matched.
    auto find = [this](std::int32_t id) -> QueueEntry* {
        if (id == 0) return nullptr;
        for (auto& e : queue_) {
            if (e.id == id) return &e;
        }
        return nullptr;
    };
    QueueEntry* mine = find(requestId);
    if (mine == nullptr) throw EMongoException("MongoWire: ReadMsg called on not queued requestID");
    // An earlier ReadMsg for another request may already have stored this answer while looking for
    // its own, leaving the entry's reply null. Then nothing is read from the socket.
    if (mine->reply == nullptr) {
        *mine = QueueEntry{};  // answered already, on behalf of this request
    } else {
        try {
            for (;;) {
                char head[12];
                // The first 12 header bytes are messageLength, requestID and responseTo. The
                // opcode word is read with the body.
                if (socket_.ReceiveAll(head, sizeof head) < sizeof head) {
                    socket_.Disconnect();
                    InvalidResponse();
                }
                const std::string_view h(head, sizeof head);
                // messageLength counts the whole message, header included, so a value below 16
                // cannot frame a message.
                const std::int32_t length = GetI32(h, 0);
                const std::int32_t responseTo = GetI32(h, 8);
                if (length < 16) {
                    socket_.Disconnect();
                    InvalidResponse();
                }
                // An answer for another queued request is stored in that request's stream, so
                // answers arriving out of order are not lost.
                QueueEntry* owner = find(responseTo);
                if (owner == nullptr || owner->reply == nullptr) {
                    // An answer for no queued stream is skipped to keep the framing, but it still
                    // ends this call with an error.
                    Skip(std::size_t(length) - sizeof head);
                    throw EMongoTransferError("MongoWire: unexpected response, requestID:" +
                                              std::to_string(responseTo));
                }
                // Nulling the reply marks the entry as answered. The owner's later ReadMsg then
                // only frees the entry.
                TMongoReply* reply = owner->reply;
                owner->reply = nullptr;
                // The caller's own entry is freed at once; entries answered on behalf of others
                // stay until their own ReadMsg.
                if (responseTo == requestId) *owner = QueueEntry{};
                reply->data.assign(head, sizeof head);
                Receive(*reply, sizeof head, std::size_t(length));
                // 36 is where an OP_REPLY's first document starts (header, flags, cursor id,
                // starting position, count). It is clamped to the size for shorter answers such as
                // OP_MSG.
                reply->position = std::min(kReplyDocsOffset, reply->data.size());
                if (responseTo == requestId) break;
            }
        } catch (...) {
            // On any failure the caller's entry is freed, so its id is not matched again.
            if (QueueEntry* e = find(requestId)) *e = QueueEntry{};
            throw;
        }
    }
}

std::int32_t TMongoWire::SendQuery(std::string_view collection, std::int32_t flags,
                                   std::int32_t skip, std::int32_t numberToReturn,
                                   const IBSONDocumentPtr& query, const IBSONDocumentPtr& fields,
                                   TMongoReply* reply) {
    std::lock_guard b(lockB_);
    constexpr std::int32_t kSecondaryOk = 4;
    // With a read preference set, the secondaryOk flag lets the query run on a non-primary member.
    BeginMessage(wire::OP_QUERY, readPreference_ ? flags | kSecondaryOk : flags);
    AppendCollection(collection);
    AppendI32(msg_, skip);
    AppendI32(msg_, numberToReturn);
    AppendDocument(query);
    // The field selector is optional in OP_QUERY, so it is left out when null.
    if (fields) fields->Save(msg_, false);
    return Send(reply);
}

std::int32_t TMongoWire::SendGetMore(std::string_view collection, std::int32_t numberToReturn,
                                     std::int64_t cursorId, TMongoReply* reply) {
    std::lock_guard b(lockB_);
    BeginMessage(wire::OP_GET_MORE, 0);
    AppendCollection(collection);
    AppendI32(msg_, numberToReturn);
    // OP_GET_MORE carries the collection, the batch size and the 64-bit cursor id, with no
    // document.
    AppendI64(msg_, cursorId);
    return Send(reply);
}

void TMongoWire::KillCursors(std::string_view collection, std::int64_t cursorId) {
    std::lock_guard b(lockB_);
    if (UsesOpMsg()) {
        // An ordinary command, answered like any other: a server may stop reading a connection
        // after a moreToCome message it does not expect, and an unread answer would be taken
        // for the answer to the next request.
        IBSONDocumentPtr command = NewCommand("killCursors", Variant(std::string(collection)));
        // "cursors" must be an array; here it holds the one id.
        command->Set_Item("cursors", Variant::Array(varInt64, {Variant(cursorId)}));
        TMongoReply answer;
        // The answer is read to keep the connection in step, and its content is ignored.
        Command(command, answer);
        // A refusal (the cursor timed out or is gone already) leaves nothing to close.
        return;
    }
    // Legacy path: one cursor id, preceded by the count 1. It is sent without a reply stream
    // because OP_KILL_CURSORS gets no answer.
    BeginMessage(wire::OP_KILL_CURSORS, 0);
    AppendI32(msg_, 1);
    AppendI64(msg_, cursorId);
    Send(nullptr);
}

std::size_t TMongoWire::Command(const IBSONDocumentPtr& command, TMongoReply& reply) {
    std::int32_t id;
    {
        std::lock_guard b(lockB_);
        // Building and sending run under lockB_, which is recursive, so callers that already hold
        // it are fine. Waiting happens in ReadMsg, which takes the lock itself.
        BuildMsg(command, 0);
        id = Send(&reply);
    }
    ReadMsg(id);
    return MsgBody(reply);
}

IBSONDocumentPtr TMongoWire::LegacyGet(std::string_view collection, const IBSONDocumentPtr& query,
                                       const IBSONDocumentPtr& fields) {
    // Asks for one document with no skip and no flags.
    const std::int32_t id = SendQuery(collection, 0, 0, 1, query, fields, &getReply_);
    ReadMsg(id);
    const std::string_view b = getReply_.data;
    // An answer shorter than the OP_REPLY header plus count cannot hold the flags checked next.
    if (b.size() < kReplyDocsOffset) InvalidResponse();
    const std::int32_t flags = GetI32(b, 16);
    // OP_REPLY flag bit 1 is CursorNotFound and bit 2 is QueryFailure. On a failure the error
    // document's "$err" is reported after it is decoded.
    if (flags & 1) throw EMongoQueryError("MongoWire.Get: cursor not found");
    // numberReturned at offset 32 is zero: nothing matched.
    if (GetI32(b, 32) == 0) throw EMongoQueryError("MongoWire.Get: no documents returned");
    IBSONDocumentPtr doc = DecodeAt(b, kReplyDocsOffset);
    if (flags & 2) throw EMongoQueryError("MongoWire.Get: " + VariantText(doc->Get_Item("$err")));
    return doc;
}

IBSONDocumentPtr TMongoWire::ModernGet(std::string_view collection, const IBSONDocumentPtr& query,
                                       const IBSONDocumentPtr& fields) {
    // On "$cmd" the query is itself the command, and its reply body is returned without checking
    // "ok".
    if (collection == "$cmd") {
        const std::size_t body = Command(query, getReply_);
        return DecodeAt(getReply_.data, body);
    }
    // A find with limit 1 and singleBatch stands in for OP_QUERY with numberToReturn 1, so the
    // server leaves no cursor open.
    IBSONDocumentPtr find = NewCommand("find", Variant(std::string(collection)));
    if (query) find->Set_Item("filter", Variant(query));
    if (fields) find->Set_Item("projection", Variant(fields));
    find->Set_Item("limit", Variant(std::int32_t(1)));
    find->Set_Item("singleBatch", Variant(true));
    Command(find, getReply_);
    CursorReply r = ParseCursorReply(getReply_);
    if (!r.ok) {
        if (r.code == kCursorNotFoundCode)
            throw EMongoQueryError("MongoWire.Get: cursor not found");
        throw EMongoQueryError("MongoWire.Get: " + r.errmsg);
    }
    IBSONDocumentPtr doc = NewDocument();
    if (!NextBatchDocument(getReply_, r.batchPos, r.batchEnd, doc.get())) {
        throw EMongoQueryError("MongoWire.Get: no documents returned");
    }
    return doc;
}

IBSONDocumentPtr TMongoWire::Get(std::string_view collection, const IBSONDocumentPtr& query,
                                 const IBSONDocumentPtr& fields) {
    // lockA_ keeps the shared getReply_ to one Get at a time, from sending until the document is
    // decoded.
    std::lock_guard a(lockA_);
    return UsesOpMsg() ? ModernGet(collection, query, fields)
                       : LegacyGet(collection, query, fields);
}

IBSONDocumentPtr TMongoWire::RunCommand(const IBSONDocumentPtr& command) {
    // Get returns the reply whatever its "ok", so the check is made here.
    IBSONDocumentPtr answer = Get("$cmd", command);
    if (IsOkOne(answer->Get_Item("ok"))) return answer;
    std::string message;
    try {
        // Failing to name the command (null or empty) ends in the generic "Command failed" through
        // the catch below.
        if (!command) throw std::runtime_error("no command");
        const TKeyValueList keys = command->ToVarArray();
        if (keys.empty()) throw std::runtime_error("no command");
        // The command's name is its first key, as NewCommand builds it.
        const std::string& name = keys.front().first;
        const Variant errmsg = answer->Get_Item("errmsg");
        if (errmsg.IsNull() || errmsg.IsEmpty()) {
            message = "Unspecified error with \"" + name + "\"";
        } else {
            message = "Command \"" + name + "\" failed: " + VariantText(errmsg);
        }
    } catch (...) {
        throw EMongoCommandError("Command failed");
    }
    throw EMongoCommandError(message);
}

bool TMongoWire::Ping() {
    // The database is switched to admin for the ping and restored whether or not it succeeded.
    const std::string saved = database_;
    database_ = "admin";
    bool ok = false;
    try {
        ok = IsOkOne(RunCommand(NewCommand("ping", Variant(std::int32_t(1))))->Get_Item("ok"));
    } catch (...) {
        ok = false;
    }
    database_ = saved;
    return ok;
}

std::int32_t TMongoWire::Count(std::string_view collection) {
    const IBSONDocumentPtr answer =
        RunCommand(NewCommand("count", Variant(std::string(collection))));
    const Variant n = answer->Get_Item("n");
    // An integer "n" is narrowed to 32 bits, and a float is rounded to the nearest integer first.
    if (n.IsInteger()) return std::int32_t(n.AsInt64());
    if (n.IsFloat()) return std::int32_t(std::llround(n.AsDouble()));
    throw EMongoCommandError("Command failed");
}

std::int32_t TMongoWire::CollectionCount(std::string_view collection) {
    try {
        const IBSONDocumentPtr answer =
            RunCommand(NewCommand("collStats", Variant(std::string(collection))));
        // A "count" that is neither integer nor float also falls through to Count. Only
        // EMongoCommandError is caught, so transport errors propagate.
        const Variant n = answer->Get_Item("count");
        if (n.IsInteger()) return std::int32_t(n.AsInt64());
        if (n.IsFloat()) return std::int32_t(std::llround(n.AsDouble()));
    } catch (const EMongoCommandError&) {
        // Refused: the count command below answers.
    }
    return Count(collection);
}

// ---------------------------------------------------------------------------------------------
// TMongoWireQuery

TMongoWireQuery::TMongoWireQuery(TMongoWire& wire) : wire_(wire) {
    // The first batch is read into this stream, so it is reserved like the connection's buffers.
    reply_.data.reserve(kPiece);
}

TMongoWireQuery::~TMongoWireQuery() {
    try {
        // KillCursor also reads any getMore sent ahead, before the streams are unhooked below.
        KillCursor();
    } catch (...) {
        // The connection is gone; so is the server's cursor.
    }
    // Both streams belong to this object. Entries still naming them must be unhooked before they
    // are destroyed.
    wire_.ForgetReply(&reply_);
    wire_.ForgetReply(&spare_);
}

void TMongoWireQuery::Query(std::string_view collection, const IBSONDocumentPtr& query,
                            std::int32_t flags, const IBSONDocumentPtr& fields) {
    // Closing the old cursor first also settles a pending getMore, so the connection is in step
    // before the new request.
    KillCursor();
    std::lock_guard b(wire_.lockB_);
    // The batch state is cleared before sending, so a failed request leaves no stale documents to
    // hand out.
    batchIndex_ = batchCount_ = 0;
    batchPos_ = batchEnd_ = 0;
    std::int32_t id;
    if (wire_.UsesOpMsg()) {
        IBSONDocumentPtr find = NewCommand("find", Variant(std::string(collection)));
        if (query) find->Set_Item("filter", Variant(query));
        if (fields) find->Set_Item("projection", Variant(fields));
        // batchSize and skip are only sent when positive; otherwise the server's defaults hold.
        if (NumberToReturn > 0) find->Set_Item("batchSize", Variant(NumberToReturn));
        if (NumberToSkip > 0) find->Set_Item("skip", Variant(NumberToSkip));
        wire_.BuildMsg(find, 0);
        id = wire_.Send(&reply_);
    } else {
        id = wire_.SendQuery(collection, flags, NumberToSkip, NumberToReturn, query, fields,
                             &reply_);
    }
    ReadBatch(id);
    // collection_ is set only after the first batch was taken, so getMore and killCursors use it.
    collection_ = std::string(collection);
}

void TMongoWireQuery::Aggregate(std::string_view collection, const Variant& pipeline) {
    KillCursor();
    // Legacy servers get no aggregation cursor here; this is checked before locking or sending.
    if (!wire_.UsesOpMsg())
        throw EMongoQueryError("MongoWire.Aggregate: the server does not take aggregation cursors");
    std::lock_guard b(wire_.lockB_);
    batchIndex_ = batchCount_ = 0;
    batchPos_ = batchEnd_ = 0;
    IBSONDocumentPtr command = NewCommand("aggregate", Variant(std::string(collection)));
    command->Set_Item("pipeline", pipeline);
    IBSONDocumentPtr cursor = NewDocument();
    // An empty "cursor" subdocument still asks for a cursor answer; batchSize is added only when
    // positive.
    if (NumberToReturn > 0) cursor->Set_Item("batchSize", Variant(NumberToReturn));
    command->Set_Item("cursor", Variant(cursor));
    wire_.BuildMsg(command, 0);
    const std::int32_t id = wire_.Send(&reply_);
    ReadBatch(id);
    collection_ = std::string(collection);
}

void TMongoWireQuery::ReadBatch(std::int32_t requestId) {
    // ReadMsg fills reply_, because every caller queued reply_ as the stream for this request.
    wire_.ReadMsg(requestId);
    ParseBatch();
}

std::int32_t TMongoWireQuery::SendGetMore(TMongoReply& into) {
    // For example, NumberToReturn 100 and GetMoreBatchSize 0 asks for 100 per getMore;
    // GetMoreBatchSize 500 asks for 500.
    const std::int32_t batch = GetMoreBatchSize > 0 ? GetMoreBatchSize : NumberToReturn;
    if (!wire_.UsesOpMsg()) return wire_.SendGetMore(collection_, batch, cursorId_, &into);
    IBSONDocumentPtr getMore = NewCommand("getMore", Variant(cursorId_));
    getMore->Set_Item("collection", Variant(collection_));
    // getMore takes the cursor id as its command value and the collection as a separate field.
    if (batch > 0) getMore->Set_Item("batchSize", Variant(batch));
    wire_.BuildMsg(getMore, 0);
    return wire_.Send(&into);
}

void TMongoWireQuery::SettlePending() {
    // Does nothing when no getMore is in flight.
    if (pendingId_ == 0) return;
    std::lock_guard b(wire_.lockB_);
    // The id is cleared before reading, so a failed read is not retried.
    wire_.ReadMsg(std::exchange(pendingId_, 0));
    // Its batch is the current one now, and its cursor id says whether the server still keeps
    // the cursor.
    std::swap(reply_, spare_);
    try {
        ParseBatch();
    } catch (const EMongoException&) {
        // A failed answer, including an error reply, marks the cursor as closed, so KillCursor
        // sends nothing for it.
        cursorId_ = 0;
    }
}

void TMongoWireQuery::ParseBatch() {
    // A new batch starts at index 0 in both protocols.
    batchIndex_ = 0;
    if (wire_.UsesOpMsg()) {
        batchCount_ = 0;
        batchPos_ = batchEnd_ = 0;
        const CursorReply r = ParseCursorReply(reply_);
        if (!r.ok) {
            // A refused find or getMore leaves no server cursor to close or continue.
            cursorId_ = 0;
            if (r.code == kCursorNotFoundCode) {
                throw EMongoQueryError("MongoWire.Query: cursor not found");
            }
            throw EMongoQueryError("MongoWire.Query: " + r.errmsg);
        }
        // A cursor id of 0 in the answer means the server has closed the cursor and this batch is
        // the last.
        cursorId_ = r.cursorId;
        batchPos_ = r.batchPos;
        batchEnd_ = r.batchEnd;
        // Counted by walking the element boundaries; nothing is decoded here.
        for (std::size_t pos = batchPos_; NextBatchDocument(reply_, pos, batchEnd_, nullptr);) {
            ++batchCount_;
        }
        return;
    }
    // Legacy path: the OP_REPLY header gives flags, cursor id and numberReturned. Documents start
    // at reply_.position, which ReadMsg set to 36.
    const std::string_view b = reply_.data;
    if (b.size() < kReplyDocsOffset) {
        batchCount_ = 0;
        InvalidResponse();
    }
    const std::int32_t flags = GetI32(b, 16);
    cursorId_ = GetI64(b, 20);
    // A negative numberReturned is taken as 0.
    batchCount_ = std::max(0, GetI32(b, 32));
    if (flags & 1) {
        batchCount_ = 0;
        throw EMongoQueryError("MongoWire.Query: cursor not found");
    }
    // For QueryFailure the single document at position is the error, read for its "$err" text.
    if (flags & 2) {
        batchCount_ = 0;
        const IBSONDocumentPtr err = DecodeAt(b, reply_.position);
        throw EMongoQueryError("MongoWire.Query: " + VariantText(err->Get_Item("$err")));
    }
}

bool TMongoWireQuery::Advance() {
    // Once every document of the batch has been handed out, the next batch is fetched, unless the
    // cursor is closed.
    if (batchIndex_ == batchCount_) {
        if (cursorId_ == 0) return false;
        std::lock_guard b(wire_.lockB_);
        // A getMore sent ahead went into spare_. Swapping makes it reply_, and the old batch's
        // buffer becomes the spare for the next one.
        if (pendingId_ != 0) {
            // Asked for while the last batch was read; its answer may be here already.
            wire_.ReadMsg(std::exchange(pendingId_, 0));
            std::swap(reply_, spare_);
            ParseBatch();
        } else {
            // Without pipelining, one round trip per batch: send, wait, parse into reply_.
            ReadBatch(SendGetMore(reply_));
        }
        // Asks for the following batch right away while the cursor stays open, so the server can
        // prepare it while this batch is read.
        if (PipelineGetMore && cursorId_ != 0) pendingId_ = SendGetMore(spare_);
        // An empty batch ends iteration even if the cursor id is still non-zero.
        if (batchCount_ == 0) return false;
    }
    // NumberToSkip tracks how many documents were handed out, so a later Query with the same
    // settings resumes after them.
    ++NumberToSkip;
    ++batchIndex_;
    return true;
}

std::pair<std::size_t, std::size_t> TMongoWireQuery::FrameDocument() {
    const std::string_view b = reply_.data;
    if (wire_.UsesOpMsg()) {
        RawElement e;
        // Reads one element and moves batchPos_ past it. The batch may only hold documents.
        if (batchPos_ >= batchEnd_ || !NextElement(b, batchPos_, batchEnd_ + 1, e) ||
            e.type != BsonType::Document)
            InvalidResponse();
        // Returns the document's offset and its own length prefix.
        return {e.value, std::size_t(GetI32(b, e.value))};
    }
    // The document's own length frames it: one that cannot be decoded is passed over, and the
    // next one is read from its start. A length that frames nothing leaves the rest unreadable.
    const std::size_t at = reply_.position;
    // A document needs four bytes for its length; too few gives -1, which the next check rejects.
    const std::int32_t length = at + 4 <= b.size() ? GetI32(b, at) : -1;
    if (length < 5 || std::size_t(length) > b.size() - at) {
        // The remaining documents of this batch are dropped, so the next Advance fetches more or
        // ends instead of reading from a lost position.
        batchIndex_ = batchCount_;
        InvalidResponse();
    }
    // For example, a 22-byte document at 36 moves position to 58, where the next document starts.
    reply_.position = at + std::size_t(length);
    return {at, std::size_t(length)};
}

bool TMongoWireQuery::Next(IBSONDocument* doc) {
    // A document object is required because the result is loaded into it in place.
    if (doc == nullptr) throw EMongoException("MongoWireQuery.Next: Doc required");
    if (!Advance()) return false;
    const std::size_t at = FrameDocument().first;
    // The target is cleared so that keys from an earlier document do not remain.
    doc->Clear();
    TReadStream stream{reply_.data, at};
    doc->Load(stream);
    return true;
}

bool TMongoWireQuery::NextBytes(std::string& bytes) {
    if (!Advance()) return false;
    const auto [at, length] = FrameDocument();
    // Copies exactly the framed bytes, length prefix and terminator included, into the caller's
    // string.
    bytes.assign(reply_.data, at, length);
    return true;
}

void TMongoWireQuery::KillCursor() {
    // The answer to a batch asked for ahead is read first: the connection stays in step.
    SettlePending();
    // Nothing is sent when no cursor is open, including one the pending answer just reported
    // closed.
    if (cursorId_ == 0) return;
    std::lock_guard b(wire_.lockB_);
    const std::int64_t id = cursorId_;
    // The id is cleared before sending, so a failed kill is not repeated by a later KillCursor or
    // the destructor.
    cursorId_ = 0;
    wire_.KillCursors(collection_, id);
}

}  // namespace quarnel
