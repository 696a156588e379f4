/*
 * Answers DNS queries on a loopback UDP socket from records the test adds. The constructor binds a
 * port the kernel picks, opens a wake pipe and starts a thread in Run. Run polls both descriptors,
 * hands each datagram to Answer and sends back the reply it builds. The Add methods encode record
 * data in wire form when a record is added, under mutex_, so Answer only copies bytes while the
 * test may still be adding. The destructor writes to the pipe so that Run returns before the join
 * and the closes.
 */
#include "support/FakeDnsServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>

namespace quarnel::test {

namespace {

// DNS record type codes, as they appear in questions and answers.
constexpr std::uint16_t kA = 1, kTxt = 16, kSrv = 33;

// Appends in network byte order: Put16(b, 0x8180) appends 0x81, then 0x80.
void Put16(std::string& b, std::uint16_t v) {
    b.push_back(char(v >> 8));
    b.push_back(char(v & 0xFF));
}

// Stored and queried names are both lowered, so lookups ignore letter case.
std::string Lower(std::string s) {
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// A name in wire form: length-prefixed labels and a zero byte.
std::string WireName(const std::string& name) {
    // For example, "a.bc" becomes \x01 a \x02 b c \x00. A trailing dot adds no empty label,
    // because the loop stops once from reaches the end.
    std::string out;
    std::size_t from = 0;
    while (from < name.size()) {
        std::size_t dot = name.find('.', from);
        if (dot == std::string::npos) dot = name.size();
        out.push_back(char(dot - from));
        out.append(name, from, dot - from);
        from = dot + 1;
    }
    out.push_back('\0');
    return out;
}

}  // namespace

// sin_port is left at zero, so bind takes a free port and getsockname reads it back. Any failed
// step throws.
FakeDnsServer::FakeDnsServer() {
    fd_ = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), len) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0 || ::pipe(wake_) != 0) {
        throw std::runtime_error("fake DNS server: cannot bind");
    }
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { Run(); });
}

FakeDnsServer::~FakeDnsServer() {
    // The byte makes the pipe readable, and Run returns. The join must come before the closes, so
    // that fd_ is not closed while the thread still polls it.
    const char c = 0;
    (void)!::write(wake_[1], &c, 1);
    thread_.join();
    ::close(fd_);
    ::close(wake_[0]);
    ::close(wake_[1]);
}

std::string FakeDnsServer::Address() const {
    return "127.0.0.1:" + std::to_string(port_);
}

// SRV data is priority, weight and port as 16-bit values, then the target name in uncompressed
// wire form.
void FakeDnsServer::AddSrv(const std::string& name, std::uint16_t priority, std::uint16_t weight,
                           std::uint16_t port, const std::string& target) {
    std::string rdata;
    Put16(rdata, priority);
    Put16(rdata, weight);
    Put16(rdata, port);
    rdata += WireName(target);
    std::lock_guard l(mutex_);
    records_[Lower(name)].push_back({kSrv, rdata});
}

// TXT data is each string preceded by one length byte.
void FakeDnsServer::AddTxt(const std::string& name, const std::vector<std::string>& strings) {
    std::string rdata;
    for (const std::string& s : strings) {
        rdata.push_back(char(s.size()));
        rdata += s;
    }
    std::lock_guard l(mutex_);
    records_[Lower(name)].push_back({kTxt, rdata});
}

// A data is the four address bytes in the network order that inet_pton writes.
void FakeDnsServer::AddA(const std::string& name, const std::string& ipv4) {
    in_addr a{};
    ::inet_pton(AF_INET, ipv4.c_str(), &a);
    std::lock_guard l(mutex_);
    records_[Lower(name)].push_back({kA, std::string(reinterpret_cast<const char*>(&a), 4)});
}

// The 12-byte header comes first. An empty return makes Run send nothing.
std::string FakeDnsServer::Answer(const std::string& q) {
    if (q.size() < 12) return {};
    // The question: labels from offset 12, then type and class.
    std::string name;
    std::size_t pos = 12;
    while (pos < q.size() && q[pos] != 0) {
        const std::size_t n = std::uint8_t(q[pos]);
        if (!name.empty()) name += '.';
        name.append(q, pos + 1, n);
        pos += n + 1;
    }
    // Steps over the zero byte that ends the name. The type and class, two bytes each, must
    // follow.
    pos += 1;
    if (pos + 4 > q.size()) return {};
    const std::uint16_t type =
        std::uint16_t((std::uint8_t(q[pos]) << 8) | std::uint8_t(q[pos + 1]));
    // The question section (name, type, class) is copied verbatim into the reply.
    const std::string question = q.substr(12, pos + 4 - 12);

    std::vector<Record> answers;
    // A known name with no record of the asked type gets no error and zero answers. An unknown
    // name gets "no such domain".
    bool known = false;
    {
        std::lock_guard l(mutex_);
        const auto it = records_.find(Lower(name));
        if (it != records_.end()) {
            known = true;
            for (const Record& r : it->second) {
                if (r.type == type) answers.push_back(r);
            }
        }
    }
    // The id is copied so the resolver can match the reply. The counts are one question, the
    // answers, and no authority or additional records.
    std::string out = q.substr(0, 2);     // id
    Put16(out, known ? 0x8180 : 0x8183);  // answer, recursion, no error / no such domain
    Put16(out, 1);
    Put16(out, std::uint16_t(answers.size()));
    Put16(out, 0);
    Put16(out, 0);
    out += question;
    for (const Record& r : answers) {
        // 0xC00C is a compression pointer to offset 12, where the question's name starts.
        Put16(out, 0xC00C);  // the name of the question
        Put16(out, r.type);
        // Class IN, then the TTL as two 16-bit halves, which gives 60 seconds.
        Put16(out, 1);
        Put16(out, 0);
        Put16(out, 60);  // TTL
        Put16(out, std::uint16_t(r.rdata.size()));
        out += r.rdata;
    }
    return out;
}

void FakeDnsServer::Run() {
    for (;;) {
        pollfd p[2] = {{fd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        if (::poll(p, 2, -1) <= 0) continue;
        if (p[1].revents != 0) return;
        char buffer[1500];
        sockaddr_storage from{};
        socklen_t fromLength = sizeof from;
        const ssize_t n = ::recvfrom(fd_, buffer, sizeof buffer, 0,
                                     reinterpret_cast<sockaddr*>(&from), &fromLength);
        if (n <= 0) continue;
        // Counts every datagram received, including ones too short to answer.
        ++queries_;
        const std::string reply = Answer(std::string(buffer, std::size_t(n)));
        if (reply.empty()) continue;
        ::sendto(fd_, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr*>(&from),
                 fromLength);
    }
}

}  // namespace quarnel::test
