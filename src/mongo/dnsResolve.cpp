/*
 * Runs each DNS look-up on a fresh c-ares channel that is driven to its end on the calling thread,
 * so look-ups share nothing except the once-only library initialisation. Query starts an
 * ares_query whose callback copies the raw answer into a TQueryResult, and TChannel::Run polls the
 * channel's sockets until c-ares watches none; LookupSrv and LookupTxt then parse that answer with
 * c-ares and free the reply lists. LookupHost uses ares_getaddrinfo instead, whose callback copies
 * each address into a THostResult. Failures become EDnsError carrying the c-ares message, except
 * that the two "no record" statuses give an empty result for TXT and host look-ups.
 */
#include "mongo/dnsResolve.h"

#include <ares.h>
#include <arpa/nameser.h>
#include <netinet/in.h>
#include <poll.h>

#include <cstring>
#include <memory>
#include <mutex>

namespace quarnel {

namespace {

// ares_library_init has to run before any channel is created; std::call_once makes that happen
// once per process, even when several threads build their first channel at the same moment.
void InitLibrary() {
    static std::once_flag once;
    std::call_once(once, [] { ares_library_init(ARES_LIB_INIT_ALL); });
}

// One c-ares channel for one look-up, run to its end on this thread.
class TChannel {
  public:
    // Only the option fields named in the mask are used, so the other zero-initialised fields keep
    // the c-ares defaults.
    TChannel(const std::string& servers, int timeoutMs) {
        InitLibrary();
        ares_options options{};
        int mask = ARES_OPT_TIMEOUTMS | ARES_OPT_TRIES;
        options.timeout = timeoutMs;
        options.tries = 2;
        // A writable local array, because the options field takes a plain char pointer.
        char lookups[] = "b";
        if (!servers.empty()) {
            options.lookups = lookups;
            mask |= ARES_OPT_LOOKUPS;
        }
        const int status = ares_init_options(&channel_, &options, mask);
        if (status != ARES_SUCCESS) {
            throw EDnsError(std::string("cannot start the DNS resolver: ") + ares_strerror(status));
        }
        if (!servers.empty()) {
            const int set = ares_set_servers_ports_csv(channel_, servers.c_str());
            if (set != ARES_SUCCESS) {
                // The constructor is about to throw, so the destructor will not run; the channel
                // that ares_init_options created is destroyed here instead.
                ares_destroy(channel_);
                throw EDnsError("invalid DNS servers \"" + servers + "\": " + ares_strerror(set));
            }
        }
    }
    ~TChannel() { ares_destroy(channel_); }
    TChannel(const TChannel&) = delete;
    TChannel& operator=(const TChannel&) = delete;

    ares_channel get() { return channel_; }

    // Processes the channel's sockets until no query is pending.
    void Run() {
        for (;;) {
            ares_socket_t sockets[ARES_GETSOCK_MAXNUM];
            // ares_getsock returns a bitmask with a read bit and a write bit for each socket slot;
            // each slot with a bit set becomes one pollfd entry.
            const int bits = ares_getsock(channel_, sockets, ARES_GETSOCK_MAXNUM);
            pollfd fds[ARES_GETSOCK_MAXNUM];
            int count = 0;
            for (int i = 0; i < ARES_GETSOCK_MAXNUM; ++i) {
                short events = 0;
                if (ARES_GETSOCK_READABLE(bits, i)) events |= POLLIN;
                if (ARES_GETSOCK_WRITABLE(bits, i)) events |= POLLOUT;
                if (events == 0) continue;
                fds[count++] = pollfd{sockets[i], events, 0};
            }
            // When c-ares watches no socket, the loop ends; this is its only exit.
            if (count == 0) return;
            timeval tv{};
            // The next query deadline, with no upper cap because the max argument is null. For
            // example, 1 s and 250000 µs gives 1250 ms; with no deadline the poll waits 1000 ms.
            const timeval* wait = ares_timeout(channel_, nullptr, &tv);
            const int ms = wait ? int(wait->tv_sec * 1000 + wait->tv_usec / 1000) : 1000;
            const int ready = ::poll(fds, nfds_t(count), ms);
            if (ready <= 0) {
                // After a poll timeout or a poll error, processing with no ready socket lets
                // c-ares expire overdue queries, start their second try and finally call the
                // callback. The loop then asks again which sockets to watch.
                ares_process_fd(channel_, ARES_SOCKET_BAD, ARES_SOCKET_BAD);
                continue;
            }
            for (int i = 0; i < count; ++i) {
                const short r = fds[i].revents;
                if (r == 0) continue;
                // Error and hang-up events are passed on as readable, so c-ares reads the socket
                // and sees the failure itself.
                ares_process_fd(channel_,
                                (r & (POLLIN | POLLERR | POLLHUP)) ? fds[i].fd : ARES_SOCKET_BAD,
                                (r & POLLOUT) ? fds[i].fd : ARES_SOCKET_BAD);
            }
        }
    }

  private:
    ares_channel channel_ = nullptr;
};

// The status starts as a failure code, so the result never reads as success if the callback has
// not set it.
struct TQueryResult {
    int status = ARES_ENOTINITIALIZED;
    std::string answer;
};

// Copies the answer so it stays valid after the callback returns; the class and answer-length
// arguments are not used.
void OnQuery(void* arg, int status, int, unsigned char* buffer, int length) {
    auto* result = static_cast<TQueryResult*>(arg);
    result->status = status;
    if (status == ARES_SUCCESS && buffer != nullptr && length > 0) {
        result->answer.assign(reinterpret_cast<const char*>(buffer), std::size_t(length));
    }
}

// The result is a plain local, because the callback runs on this thread, inside either ares_query
// or Run.
TQueryResult Query(const std::string& servers, int timeoutMs, const std::string& name, int type) {
    TChannel channel(servers, timeoutMs);
    TQueryResult result;
    ares_query(channel.get(), name.c_str(), ns_c_in, type, OnQuery, &result);
    channel.Run();
    return result;
}

bool IsNoRecord(int status) {
    return status == ARES_ENOTFOUND || status == ARES_ENODATA;
}

// The c-ares parsers take a non-const unsigned char pointer, and the non-const data() of
// std::string provides one.
unsigned char* Bytes(std::string& s) {
    return reinterpret_cast<unsigned char*>(s.data());
}

}  // namespace

// A timeout of zero or less falls back to 5000 ms, so for example 0 becomes 5000.
TDnsResolver::TDnsResolver(std::string servers, int timeoutMs)
    : servers_(std::move(servers)), timeoutMs_(timeoutMs > 0 ? timeoutMs : 5000) {}

std::vector<TSrvRecord> TDnsResolver::LookupSrv(const std::string& name) const {
    TQueryResult r = Query(servers_, timeoutMs_, name, ns_t_srv);
    if (r.status != ARES_SUCCESS) {
        throw EDnsError("no SRV record for " + name + " (" + ares_strerror(r.status) + ")");
    }
    ares_srv_reply* replies = nullptr;
    const int parsed = ares_parse_srv_reply(Bytes(r.answer), int(r.answer.size()), &replies);
    if (parsed != ARES_SUCCESS) {
        throw EDnsError("no SRV record for " + name + " (" + ares_strerror(parsed) + ")");
    }
    std::vector<TSrvRecord> out;
    for (const ares_srv_reply* p = replies; p != nullptr; p = p->next) {
        // The host text is copied into Target before ares_free_data releases the list that owns
        // it.
        out.push_back({p->host, p->port, p->priority, p->weight});
    }
    ares_free_data(replies);
    // An empty SRV answer is an error here, unlike in LookupTxt.
    if (out.empty()) throw EDnsError("no SRV record for " + name);
    return out;
}

std::vector<std::string> TDnsResolver::LookupTxt(const std::string& name) const {
    TQueryResult r = Query(servers_, timeoutMs_, name, ns_t_txt);
    // The no-record statuses, from the query or from the parse, give an empty list instead of an
    // exception.
    if (IsNoRecord(r.status)) return {};
    if (r.status != ARES_SUCCESS) {
        throw EDnsError("TXT look-up for " + name + " failed (" + ares_strerror(r.status) + ")");
    }
    ares_txt_ext* replies = nullptr;
    const int parsed = ares_parse_txt_reply_ext(Bytes(r.answer), int(r.answer.size()), &replies);
    if (IsNoRecord(parsed)) return {};
    if (parsed != ARES_SUCCESS) {
        throw EDnsError("TXT look-up for " + name + " failed (" + ares_strerror(parsed) + ")");
    }
    std::vector<std::string> out;
    for (const ares_txt_ext* p = replies; p != nullptr; p = p->next) {
        // A record's strings follow one another; record_start marks the first of each.
        if (p->record_start || out.empty()) out.emplace_back();
        // For example, a first record with the strings "v=1" and "x" followed by a record with "y"
        // gives {"v=1x", "y"}. The out.empty() test keeps back() valid even when the first entry
        // has no record_start.
        out.back().append(reinterpret_cast<const char*>(p->txt), p->length);
    }
    ares_free_data(replies);
    return out;
}

namespace {

struct THostResult {
    int status = ARES_ENOTINITIALIZED;
    std::vector<TSocketAddress> addresses;
};

// The callback owns info and frees it. A node whose address does not fit in sockaddr_storage is
// skipped rather than copied.
void OnHost(void* arg, int status, int, ares_addrinfo* info) {
    auto* result = static_cast<THostResult*>(arg);
    result->status = status;
    if (info == nullptr) return;
    for (const ares_addrinfo_node* n = info->nodes; n != nullptr; n = n->ai_next) {
        if (n->ai_addrlen > sizeof(sockaddr_storage)) continue;
        TSocketAddress a;
        std::memcpy(&a.address, n->ai_addr, n->ai_addrlen);
        a.length = socklen_t(n->ai_addrlen);
        result->addresses.push_back(a);
    }
    ares_freeaddrinfo(info);
}

}  // namespace

std::vector<TSocketAddress> TDnsResolver::LookupHost(const std::string& host,
                                                     std::uint16_t port) const {
    TChannel channel(servers_, timeoutMs_);
    ares_addrinfo_hints hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    THostResult result;
    // The port goes in as a decimal service name, for example 27017 as "27017", so c-ares writes
    // it into each returned address.
    const std::string service = std::to_string(port);
    ares_getaddrinfo(channel.get(), host.c_str(), service.c_str(), &hints, OnHost, &result);
    channel.Run();
    // An unknown host gives an empty list; any other failure status throws, even if some addresses
    // were collected.
    if (result.status == ARES_SUCCESS || IsNoRecord(result.status)) return result.addresses;
    throw EDnsError(ares_strerror(result.status));
}

}  // namespace quarnel
