/*
 * Serves MongoDB wire-protocol messages on a loopback TCP port for tests. Run accepts one
 * connection at a time, and Serve reads each length-prefixed message, parses its header and opcode
 * fields into a FakeMessage, records it under the mutex and then passes it to the handler.
 * Handlers answer through FakeConnection, which builds OP_REPLY and OP_MSG frames with the total
 * length patched in once the frame is complete. FakeMsgCollection and FakeReplicaMember are
 * ready-made handlers, and the destructor stops the thread by writing to a wake pipe that every
 * poll also watches.
 */
#include "FakeMongoServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>

namespace quarnel::test {

namespace {

// Reads four little-endian bytes; each byte goes through uint8_t so it is not sign-extended. Bytes
// 2A 00 00 00 give 42. The caller must make sure at + 4 is within the view.
std::int32_t I32(std::string_view b, std::size_t at) {
    std::uint32_t u = 0;
    for (int i = 0; i < 4; ++i) u |= std::uint32_t(std::uint8_t(b[at + i])) << (8 * i);
    return std::int32_t(u);
}
// The low word is cast to uint32 first so a negative low half does not spread ones into the high
// word: low FFFFFFFF with high 0 gives 4294967295, not -1.
std::int64_t I64(std::string_view b, std::size_t at) {
    return std::int64_t(std::uint32_t(I32(b, at))) | (std::int64_t(I32(b, at + 4)) << 32);
}
// Appends the low byte first, so 42 becomes 2A 00 00 00.
void Put32(std::string& b, std::int32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(char(std::uint32_t(v) >> (8 * i)));
}
void Put64(std::string& b, std::int64_t v) {
    for (int i = 0; i < 8; ++i) b.push_back(char(std::uint64_t(v) >> (8 * i)));
}

// recv may return fewer bytes than asked, so it loops; end of stream (0) or an error gives false
// with the buffer only partly filled.
bool ReadExactly(int fd, char* p, std::size_t n) {
    while (n > 0) {
        const ssize_t got = ::recv(fd, p, n, 0);
        if (got <= 0) return false;
        p += got;
        n -= std::size_t(got);
    }
    return true;
}

IBSONDocumentPtr DecodeDoc(std::string_view bytes) {
    IBSONDocumentPtr d = NewDocument();
    d->LoadWhole(bytes);
    return d;
}

// The standard header is four int32s (length, requestId, responseTo, opCode); each opcode's own
// fields follow from offset 16.
FakeMessage Parse(std::string bytes) {
    FakeMessage m;
    const std::string_view b = bytes;
    m.requestId = I32(b, 4);
    m.responseTo = I32(b, 8);
    m.opCode = I32(b, 12);
    // Offset 16 holds a 4-byte word in each parsed opcode (flags for OP_QUERY and OP_MSG), so the
    // opcode-specific fields start at 20.
    std::size_t pos = 20;
    if (b.size() >= 20) m.flags = I32(b, 16);
    auto cstring = [&] {
        const std::size_t end = b.find('\0', pos);
        std::string s(b.substr(pos, end - pos));
        pos = end + 1;
        return s;
    };
    // The length is the document's own leading int32, which counts itself, so the copy takes the
    // whole document and moves pos past it.
    auto document = [&] {
        const std::size_t n = std::size_t(I32(b, pos));
        std::string s(b.substr(pos, n));
        pos += n;
        return s;
    };
    switch (m.opCode) {
        case 2004:
            m.collection = cstring();
            m.numberToSkip = I32(b, pos);
            m.numberToReturn = I32(b, pos + 4);
            pos += 8;
            m.queryBytes = document();
            // The fields selector of OP_QUERY is optional and only read when bytes remain after
            // the query.
            if (pos < b.size()) m.fieldsBytes = document();
            break;
        case 2005:
            m.collection = cstring();
            m.numberToReturn = I32(b, pos);
            m.cursorId = I64(b, pos + 4);
            break;
        case 2007:
            // Offset 20 holds the count of cursor ids; only the first id, at 24, is kept.
            m.cursorId = I64(b, 24);
            break;
        case 2013:
            // Offset 20 is the kind byte of the first section, so the body starts at 21; later
            // sections are not parsed.
            pos = 21;
            m.queryBytes = document();
            break;
    }
    // Only opcodes that carried a document get a decoded query, so for OP_GET_MORE and
    // OP_KILL_CURSORS it stays null and CommandName returns "".
    if (!m.queryBytes.empty()) m.query = DecodeDoc(m.queryBytes);
    if (!m.fieldsBytes.empty()) m.fields = DecodeDoc(m.fieldsBytes);
    m.bytes = std::move(bytes);
    return m;
}

}  // namespace

std::string FakeMessage::CommandName() const {
    if (!query) return "";
    const auto items = query->ToVarArray();
    // In OP_MSG the first key of the body names the command: {find: "items", batchSize: 2} gives
    // "find".
    return items.empty() ? "" : items.front().first;
}

// Does nothing after Close. Partial sends are resumed; MSG_NOSIGNAL turns a write to a peer that
// hung up into an error return instead of SIGPIPE, and any error just ends the send.
void FakeConnection::Send(const std::string& bytes) {
    if (fd_ < 0) return;
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return;
        sent += std::size_t(n);
    }
}

void FakeConnection::Reply(const FakeMessage& to, const std::vector<IBSONDocumentPtr>& docs,
                           std::int64_t cursorId, std::int32_t flags) {
    Send(OpReplyBytes(to.requestId, docs, cursorId, flags));
}

// Builds a header with a length placeholder, the flag word 0 and a section kind byte 0, then the
// body; the length is filled in last.
void FakeConnection::ReplyMsg(const FakeMessage& to, const IBSONDocumentPtr& body) {
    std::string b;
    Put32(b, 0);
    // The addition is done unsigned so a large requestId wraps instead of overflowing a signed
    // int.
    Put32(b, std::int32_t(9000u + std::uint32_t(to.requestId)));
    Put32(b, to.requestId);
    Put32(b, 2013);
    Put32(b, 0);
    b.push_back('\0');
    b += body->SaveToString();
    const std::int32_t n = std::int32_t(b.size());
    // For a 22-byte body the total is 16 + 4 + 1 + 22 = 43, written little-endian into bytes 0 to
    // 3.
    for (int i = 0; i < 4; ++i) b[i] = char(std::uint32_t(n) >> (8 * i));
    Send(b);
}

// shutdown gives the peer end of stream, but the descriptor is not closed here; Run closes it
// after Serve returns. fd_ = -1 makes closed() true, which ends Serve's loop and turns Send into a
// no-op.
void FakeConnection::Close() {
    if (fd_ >= 0) ::shutdown(fd_, SHUT_RDWR);
    fd_ = -1;
}

std::string OpReplyBytes(std::int32_t responseTo, const std::vector<IBSONDocumentPtr>& docs,
                         std::int64_t cursorId, std::int32_t flags) {
    std::vector<std::string> raw;
    for (const auto& d : docs) raw.push_back(d->SaveToString());
    return OpReplyRawBytes(responseTo, raw, cursorId, flags);
}

// OP_REPLY (opcode 1): header, response flags, cursor id, starting position 0, then the count and
// the documents. The count is the number of strings given, whatever their bytes hold.
std::string OpReplyRawBytes(std::int32_t responseTo, const std::vector<std::string>& rawDocs,
                            std::int64_t cursorId, std::int32_t flags) {
    std::string b;
    Put32(b, 0);
    // Reply ids come from the request id plus 5000, apart from the 9000 offset ReplyMsg uses.
    Put32(b, std::int32_t(5000u + std::uint32_t(responseTo)));
    Put32(b, responseTo);
    Put32(b, 1);
    Put32(b, flags);
    Put64(b, cursorId);
    Put32(b, 0);
    Put32(b, std::int32_t(rawDocs.size()));
    for (const auto& d : rawDocs) b += d;
    const std::int32_t n = std::int32_t(b.size());
    for (int i = 0; i < 4; ++i) b[i] = char(std::uint32_t(n) >> (8 * i));
    return b;
}

IBSONDocumentPtr Doc(const std::vector<Variant>& items) {
    return BuildDocument(items);
}

// Any other message returns false, so a caller can pass it to another handler.
bool AnswerLegacyHandshake(FakeConnection& c, const FakeMessage& m) {
    if (m.opCode != 2004 || m.CommandName() != "isMaster") return false;
    c.Reply(m, {Doc({"ismaster", true, "maxWireVersion", std::int32_t(2), "ok", 1.0})});
    return true;
}

void FakeMsgCollection::operator()(FakeConnection& c, const FakeMessage& m) {
    if (silent_) return;
    if (m.opCode == 2004 && m.CommandName() == "isMaster") {
        c.Reply(m, {Doc({"ismaster", true, "maxWireVersion", std::int32_t(8), "ok", 1.0})});
        return;
    }
    if (m.opCode != 2013) return;
    // Flag bit 2 is moreToCome. silent_ is never cleared, so after it this object answers no
    // message at all, including those on later connections.
    if (m.flags & 2) {
        silent_ = true;
        return;
    }
    const std::string command = m.CommandName();
    const Variant batchSize = m.query->Get_Item("batchSize");
    // A batchSize that is missing or not an integer counts as 101.
    const int asked = batchSize.IsInteger() ? int(batchSize.AsInt64()) : 101;
    if (command == "find") {
        const Variant skip = m.query->Get_Item("skip");
        // Each find restarts at its skip (or 0), while getMore goes on from where the last batch
        // stopped.
        next_ = skip.IsInteger() ? int(skip.AsInt64()) : 0;
        Batch(c, m, "firstBatch", asked);
    } else if (command == "getMore") {
        Batch(c, m, "nextBatch", asked);
    } else if (command == "killCursors") {
        // The killed cursor is reported as 42, the id Batch gives to an open cursor.
        c.ReplyMsg(m, Doc({"cursorsKilled", Variant::Array(varInt64, {Variant(std::int64_t(42))}),
                           "ok", 1.0}));
    } else if (command == "count") {
        c.ReplyMsg(m, Doc({"n", std::int32_t(total_), "ok", 1.0}));
    } else if (command == "collStats") {
        c.ReplyMsg(m, Doc({"count", std::int32_t(total_), "ok", 1.0}));
    } else {
        c.ReplyMsg(m, Doc({"ok", 1.0}));
    }
}

FakeReplicaMember::FakeReplicaMember(std::string setName, Role role, int maxWireVersion)
    : setName_(std::move(setName)), role_(role), maxWireVersion_(maxWireVersion) {}

void FakeReplicaMember::SetRole(Role role) {
    std::lock_guard l(mutex_);
    role_ = role;
}

void FakeReplicaMember::SetPrimary(std::string primary) {
    std::lock_guard l(mutex_);
    primary_ = std::move(primary);
}

void FakeReplicaMember::SetHosts(std::vector<std::string> hosts) {
    std::lock_guard l(mutex_);
    hosts_ = std::move(hosts);
}

// Built under the lock so a role change from the test thread is never half seen. Only an arbiter
// gets arbiterOnly, and primary is only sent when one has been named.
IBSONDocumentPtr FakeReplicaMember::Hello() const {
    std::lock_guard l(mutex_);
    std::vector<Variant> hosts;
    for (const auto& h : hosts_) hosts.emplace_back(h);
    auto hello = Doc({"ismaster", role_ == Role::Primary, "secondary", role_ == Role::Secondary,
                      "setName", setName_, "hosts", Variant::Array(varText, hosts),
                      "maxWireVersion", std::int32_t(maxWireVersion_), "ok", 1.0});
    if (role_ == Role::Arbiter) hello->Set_Item("arbiterOnly", Variant(true));
    if (!primary_.empty()) hello->Set_Item("primary", Variant(primary_));
    return hello;
}

// OP_QUERY isMaster gets Hello(); any other OP_QUERY gets all of `documents` in one OP_REPLY with
// cursor 0. OP_MSG find or getMore gets them in one batch with cursor id 0, other OP_MSG commands
// get {ok: 1}, and other opcodes get no answer.
void FakeReplicaMember::Handle(FakeConnection& c, const FakeMessage& m) {
    if (m.opCode == 2004 && m.CommandName() == "isMaster") {
        c.Reply(m, {Hello()});
    } else if (m.opCode == 2004) {
        c.Reply(m, documents);
    } else if (m.opCode == 2013 && (m.CommandName() == "find" || m.CommandName() == "getMore")) {
        std::vector<Variant> batch;
        for (const auto& d : documents) batch.emplace_back(d);
        c.ReplyMsg(m, Doc({"cursor",
                           Doc({"id", std::int64_t(0), "ns", std::string("db.c"),
                                m.CommandName() == "find" ? "firstBatch" : "nextBatch",
                                Variant::Array(varDocument, batch)}),
                           "ok", 1.0}));
    } else if (m.opCode == 2013) {
        c.ReplyMsg(m, Doc({"ok", 1.0}));
    }
}

void FakeMsgCollection::Batch(FakeConnection& c, const FakeMessage& m, const char* key, int asked) {
    // The batch is the smaller of the size asked (101 when not positive) and what remains. With
    // total 5, asked 2: ids 0 and 1, then 2 and 3, then 4. A skip past the end makes n negative,
    // so no documents go out and next_ becomes total_.
    const int n = std::min(asked > 0 ? asked : 101, total_ - next_);
    std::vector<Variant> docs;
    for (int i = next_; i < next_ + n; ++i)
        docs.emplace_back(Doc({"_id", std::int32_t(i), "i", std::int32_t(i)}));
    next_ += n;
    // 42 while documents remain and 0 once exhausted, which marks the cursor as finished.
    const std::int64_t id = next_ < total_ ? 42 : 0;
    c.ReplyMsg(
        m, Doc({"cursor",
                Doc({"id", Variant(id), "ns", "db.items", key, Variant::ArrayOf(std::move(docs))}),
                "ok", 1.0}));
}

// sin_port stays 0, so the system picks a free port, which getsockname reads back. Any failed step
// throws.
FakeMongoServer::FakeMongoServer(Handler handler) : handler_(std::move(handler)) {
    listenFd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (listenFd_ < 0 || ::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), len) != 0 ||
        ::listen(listenFd_, 4) != 0 ||
        ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0 ||
        ::pipe(wakeFd_) != 0) {
        throw std::runtime_error("fake server: cannot listen");
    }
    port_ = ntohs(addr.sin_port);
    // The thread is started last, after the port and both descriptors are set.
    thread_ = std::thread([this] { Run(); });
}

// Setting stop_ and writing one byte to the wake pipe makes the poll in Run or Serve return; the
// descriptors are closed only after the join, so the thread never polls a closed one.
FakeMongoServer::~FakeMongoServer() {
    stop_ = true;
    const char c = 0;
    (void)!::write(wakeFd_[1], &c, 1);
    thread_.join();
    ::close(listenFd_);
    ::close(wakeFd_[0]);
    ::close(wakeFd_[1]);
}

// Returns a copy made under the lock, so a test can read it while the server thread appends.
std::vector<FakeMessage> FakeMongoServer::Messages() const {
    std::lock_guard l(mutex_);
    return messages_;
}

std::vector<FakeMessage> FakeMongoServer::MessagesOf(std::int32_t opCode) const {
    std::vector<FakeMessage> out;
    for (auto& m : Messages()) {
        if (m.opCode == opCode) out.push_back(m);
    }
    return out;
}

// The wake pipe is never drained, so once written it stays readable and every later poll in Run or
// Serve sees it.
void FakeMongoServer::Run() {
    while (!stop_) {
        pollfd p[2] = {{listenFd_, POLLIN, 0}, {wakeFd_[0], POLLIN, 0}};
        // A failed poll (for instance one interrupted by a signal) is simply retried.
        if (::poll(p, 2, -1) <= 0) continue;
        if (p[1].revents != 0) break;
        const int fd = ::accept(listenFd_, nullptr, nullptr);
        if (fd < 0) continue;
        // Each connection is served to its end before the next is accepted; further clients wait
        // in the listen backlog of 4.
        Serve(fd);
        ::close(fd);
    }
}

void FakeMongoServer::Serve(int fd) {
    FakeConnection connection(fd);
    while (!stop_ && !connection.closed()) {
        pollfd p[2] = {{fd, POLLIN, 0}, {wakeFd_[0], POLLIN, 0}};
        if (::poll(p, 2, -1) <= 0) continue;
        if (p[1].revents != 0) return;
        // The 16-byte header is read first to learn the total length.
        std::string bytes(16, '\0');
        if (!ReadExactly(fd, bytes.data(), 16)) return;
        const std::int32_t length = I32(bytes, 0);
        // A length smaller than the header or over 64 MiB (64 << 20 = 67108864 bytes) ends the
        // connection.
        if (length < 16 || length > (64 << 20)) return;
        bytes.resize(std::size_t(length));
        if (!ReadExactly(fd, bytes.data() + 16, bytes.size() - 16)) return;
        FakeMessage message = Parse(std::move(bytes));
        {
            std::lock_guard l(mutex_);
            // Recorded before the handler runs, so a test sees the message even if the handler
            // answers nothing or closes the connection.
            messages_.push_back(message);
        }
        // The handler may call Close, which ends this loop after it returns.
        handler_(connection, message);
    }
}

}  // namespace quarnel::test
