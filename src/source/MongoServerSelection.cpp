/*
 * Picks the MongoDB server to read from and returns its open wire, with a read preference set when
 * one is needed. The seeds are the given hosts or, for a mongodb+srv name, the SRV records, each
 * checked to lie in the name's domain, plus options from TXT records. Each seed is probed with a
 * connect and a handshake, and its role is read from the hello reply. The members and the primary
 * it names are queued, the primary at the front, until one with the wanted role answers. Probes
 * that could be a second choice stay open, and the lowest round-trip time wins once the queue is
 * empty. Otherwise an error lists every server tried, and the whole search is bounded by the
 * server selection timeout.
 */
#include "source/MongoServerSelection.h"

#include <algorithm>
#include <chrono>
#include <deque>
#include <set>
#include <stdexcept>

#include "log/Log.h"
#include "mongo/dnsResolve.h"
#include "mongo/mongoWire.h"
#include "util/TextUtil.h"

namespace quarnel {

namespace {

// More members than any replica set has: a hostile answer cannot keep the search going.
constexpr std::size_t kMaxMembers = 64;

std::string Text(const TMongoHostPort& h) {
    return HostPortText(h.Host, h.Port);
}

// Whole seconds print as seconds, for example 5000 gives "5 s" while 1500 gives "1500 ms".
std::string DurationText(int ms) {
    return ms % 1000 == 0 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms";
}

// A boolean gives its value, and any number counts as true when nonzero; every other kind counts
// as false.
bool Flag(const IBSONDocumentPtr& doc, std::string_view key) {
    const Variant v = doc->Get_Item(key);
    if (v.Type() == varBoolean) return v.AsBool();
    return (v.IsInteger() || v.IsFloat()) && v.AsDouble() != 0;
}

// Any value that is not text gives an empty string, so callers test for emptiness instead of the
// value's kind.
std::string TextOf(const IBSONDocumentPtr& doc, std::string_view key) {
    const Variant v = doc->Get_Item(key);
    return v.IsText() ? v.AsText() : std::string();
}

enum class TRole { Standalone, Mongos, Primary, Secondary, Arbiter, NotReady };

// Without a setName, an "isdbgrid" message marks a router and the isreplicaset flag marks a member
// that is not readable. Inside a set, hidden is tested first, so a hidden member is NotReady
// whatever its other flags say. A set member with none of the flags is NotReady too.
TRole RoleOf(const IBSONDocumentPtr& hello) {
    const bool inSet = !TextOf(hello, "setName").empty();
    if (!inSet) {
        if (TextOf(hello, "msg") == "isdbgrid") return TRole::Mongos;
        return Flag(hello, "isreplicaset") ? TRole::NotReady : TRole::Standalone;
    }
    if (Flag(hello, "hidden")) return TRole::NotReady;
    if (Flag(hello, "ismaster") || Flag(hello, "isWritablePrimary")) return TRole::Primary;
    if (Flag(hello, "secondary")) return TRole::Secondary;
    if (Flag(hello, "arbiterOnly")) return TRole::Arbiter;
    return TRole::NotReady;
}

// The texts go into the tried list of the final error and the connect logs.
const char* RoleText(TRole role) {
    switch (role) {
        case TRole::Standalone:
            return "standalone server, not a replica set member";
        case TRole::Mongos:
            return "mongos router";
        case TRole::Primary:
            return "primary";
        case TRole::Secondary:
            return "secondary";
        case TRole::Arbiter:
            return "arbiter";
        case TRole::NotReady:
            return "not readable (hidden, starting up or recovering)";
    }
    return "";
}

// "host:port" (or "[v6]:port", or "host" for the default port) from a member list.
std::optional<TMongoHostPort> ParseMember(const std::string& text) {
    // Prefixing the scheme reuses the connection string parser. Exactly one host is accepted; a
    // parse error or a list of several hosts gives nullopt, so a malformed member entry is skipped
    // instead of ending the search.
    try {
        const TMongoConnectionString cs = ParseMongoConnectionString("mongodb://" + text);
        if (cs.Hosts.size() == 1) return cs.Hosts.front();
    } catch (const EMongoConnectionStringError&) {
    }
    return std::nullopt;
}

// One member's probe result. The wire is kept only when error is empty, and rttMs spans the
// connect together with the awaited handshake.
struct TProbe {
    std::unique_ptr<TMongoWire> wire;
    TMongoHostPort at;
    IBSONDocumentPtr hello;
    TRole role = TRole::Standalone;
    double rttMs = 0;
    std::string error;  // empty when the member answered
};

// Connection failures come back in the result's error instead of being raised, so the caller can
// go on to the next member.
TProbe Probe(const std::string& database, const TMongoHostPort& at,
             const TMongoServerOptions& options, const TAddressResolver& resolver) {
    TProbe p;
    p.at = at;
    const std::string where = Text(at);
    // Said before the wait, so that even a run that then hangs leaves this line in its log.
    const std::string waiting =
        "Connecting to " + where + " (timeout " +
        (options.ConnectTimeoutMs > 0 ? DurationText(options.ConnectTimeoutMs)
                                      : std::string("none")) +
        ")";
    TLog::GetLogger(kConnectLoggerName).Info(waiting);
    TLog::Global().Debug(waiting);
    auto wire = std::make_unique<TMongoWire>(database);
    TTcpSocket& socket = wire->Socket();
    socket.SetTls(options.Tls);
    socket.SetConnectTimeout(options.ConnectTimeoutMs);
    // The handshake is part of connecting: its answer is awaited no longer than the connect.
    socket.SetReceiveTimeout(options.ConnectTimeoutMs);
    if (resolver) socket.SetResolver(resolver);
    const auto start = std::chrono::steady_clock::now();
    try {
        wire->Open(at.Host, at.Port);
    } catch (const ETcpSocketError& e) {
        const std::string_view what = e.what();
        // A socket message that already names the server is kept as is. A timeout gets a uniform
        // "no answer within" text, and any other failure is prefixed with the address.
        if (what.find(where) != std::string_view::npos) {
            p.error = e.what();  // the socket's own messages name the server
        } else if (e.Failure() == TSocketFailure::TimedOut) {
            p.error = where + ": no answer within " + DurationText(options.ConnectTimeoutMs);
        } else {
            p.error = where + ": " + e.what();
        }
    } catch (const std::exception& e) {
        p.error = where + ": " + e.what();
    }
    // A plain client that meets a TLS server gets its answer cut, garbled or never.
    if (!p.error.empty() && !options.Tls.Enabled && p.error.starts_with(where + ":") &&
        p.error.find(": no answer within ") == std::string::npos) {
        p.error += " (if the server requires TLS, connect with tls=1)";
    }
    if (!p.error.empty()) return p;
    p.rttMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    // After the handshake, reads wait the socket timeout instead of the connect timeout.
    socket.SetReceiveTimeout(options.SocketTimeoutMs);
    // When there is no handshake reply, an empty document is used, so RoleOf always has a document
    // to read.
    p.hello = wire->HandshakeReply() ? wire->HandshakeReply() : NewDocument();
    p.role = RoleOf(p.hello);
    p.wire = std::move(wire);
    return p;
}

// The SRV records of a mongodb+srv:// name as hosts, checked to lie in the name's own domain
// so that a forged record cannot send the logon elsewhere.
std::vector<TMongoHostPort> SrvHosts(const TDnsResolver& dns, const std::string& name) {
    // For "cluster0.example.net" (two dots) the parent is "example.net", and the target
    // "a.example.net." loses its trailing dot and passes. A name with one dot is its own parent,
    // so a target must end in "." plus the whole name. A single record outside the domain rejects
    // the whole lookup.
    const std::string lower = Lower(name);
    const std::size_t dots = std::size_t(std::count(lower.begin(), lower.end(), '.'));
    // host.domain.tld: the parent domain is domain.tld; a shorter name is its own parent.
    const std::string parent = dots >= 2 ? lower.substr(lower.find('.') + 1) : lower;
    std::vector<TMongoHostPort> hosts;
    for (const TSrvRecord& r : dns.LookupSrv("_mongodb._tcp." + name)) {
        std::string target = Lower(r.Target);
        if (target.ends_with('.')) target.pop_back();
        if (!target.ends_with("." + parent)) {
            throw std::runtime_error("The SRV record of " + name + " names the host " + target +
                                     ", which is outside the domain " + parent);
        }
        hosts.push_back({target, r.Port});
    }
    return hosts;
}

// The items are joined with "; ", and an empty list gives an empty string.
std::string Joined(const std::vector<std::string>& items) {
    std::string out;
    for (const std::string& s : items) out += (out.empty() ? "" : "; ") + s;
    return out;
}

IBSONDocumentPtr ReadPreferenceDocument(TReadPreferenceMode mode) {
    IBSONDocumentPtr doc = NewDocument();
    doc->Set_Item("mode", Variant(std::string(ReadPreferenceName(mode))));
    return doc;
}

// Moves the wire out, so the probe holds none afterwards.
TSelectedServer Selected(TProbe& p) {
    TSelectedServer s;
    s.Wire = std::move(p.wire);
    s.Address = p.at;
    return s;
}

}  // namespace

TSelectedServer SelectMongoServer(const std::string& database,
                                  const std::vector<TMongoHostPort>& given,
                                  const TMongoServerOptions& options) {
    const TReadPreferenceMode mode = options.ReadPreference;
    std::vector<TMongoHostPort> seeds = given;
    std::string replicaSet = options.ReplicaSet;
    std::string dnsAuthSource;
    TAddressResolver resolver;
    if (!options.SrvHost.empty()) {
        // DNS lookups wait at most 5 s, even when the connect timeout is longer.
        const TDnsResolver dns(options.DnsServers, std::min(options.ConnectTimeoutMs, 5000));
        try {
            seeds = SrvHosts(dns, options.SrvHost);
            const std::vector<std::string> txt = dns.LookupTxt(options.SrvHost);
            if (txt.size() > 1) {
                throw std::runtime_error("more than one TXT record for " + options.SrvHost);
            }
            if (!txt.empty()) {
                TMongoConnectionString fromDns;
                ApplySrvTxtOptions(fromDns, txt.front());
                // An explicit replicaSet option wins over the TXT one, and the TXT authSource is
                // passed back in DnsAuthSource.
                if (replicaSet.empty() && fromDns.ReplicaSet) replicaSet = *fromDns.ReplicaSet;
                if (fromDns.AuthSource) dnsAuthSource = *fromDns.AuthSource;
            }
        } catch (const std::exception& e) {
            // Every failure here, the domain check included, is raised with the SRV name in front.
            throw std::runtime_error("Cannot find the servers of mongodb+srv://" + options.SrvHost +
                                     ": " + e.what());
        }
        // With custom DNS servers, member host names are also resolved through them at connect
        // time. Without them the resolver stays empty, and Probe leaves the socket's own
        // resolution.
        if (!options.DnsServers.empty()) {
            resolver = [servers = options.DnsServers, ms = options.ConnectTimeoutMs](
                           const std::string& host, std::uint16_t port) {
                return TDnsResolver(servers, std::min(ms, 5000)).LookupHost(host, port);
            };
        }
    }
    // This also covers an SRV lookup that returned no records.
    if (seeds.empty()) throw std::runtime_error("No MongoDB host is given");

    // Any mode other than primary is sent with every read. In primary mode, a direct connection to
    // a member that is not the primary gets primaryPreferred, so its data can still be read.
    auto finish = [&](TProbe& p, bool direct) {
        TSelectedServer s = Selected(p);
        s.DnsAuthSource = dnsAuthSource;
        if (mode != TReadPreferenceMode::Primary) {
            s.Wire->SetReadPreference(ReadPreferenceDocument(mode));
        } else if (direct && p.role != TRole::Primary && p.role != TRole::Standalone &&
                   p.role != TRole::Mongos) {
            // Asked for this member alone: its data is read whatever its role.
            s.Wire->SetReadPreference(
                ReadPreferenceDocument(TReadPreferenceMode::PrimaryPreferred));
        }
        return s;
    };

    // A direct connection probes only the first seed and takes it whatever its role; a failure is
    // raised with the probe's own message.
    if (options.DirectConnection.value_or(false)) {
        TProbe p = Probe(database, seeds.front(), options, resolver);
        if (!p.error.empty()) throw std::runtime_error(p.error);
        return finish(p, true);
    }

    // In set mode a standalone server is rejected, so a lone seed given without a set name is the
    // only case where one is accepted.
    const bool setMode = !replicaSet.empty() || seeds.size() > 1 || !options.SrvHost.empty();
    std::deque<TMongoHostPort> queue;
    std::set<std::string> seen;
    auto enqueue = [&](const TMongoHostPort& h, bool front) {
        // Addresses are deduplicated by lower-cased host:port and capped at 64 distinct ones. An
        // address already seen is never moved, not even to the front.
        if (seen.size() >= kMaxMembers || !seen.insert(Lower(Text(h))).second) return;
        if (front) {
            queue.push_front(h);
        } else {
            queue.push_back(h);
        }
    };
    for (const TMongoHostPort& s : seeds) enqueue(s, false);

    std::vector<std::string> tried;
    std::vector<TProbe> candidates;  // members that may serve the reads
    std::string setName = replicaSet;
    bool anyAnswered = false;
    // This is the first choice per mode. Nearest never matches, so every member is probed and then
    // compared by round-trip time.
    auto wanted = [&](TRole role) {
        switch (mode) {
            case TReadPreferenceMode::Primary:
            case TReadPreferenceMode::PrimaryPreferred:
                return role == TRole::Primary;
            case TReadPreferenceMode::Secondary:
            case TReadPreferenceMode::SecondaryPreferred:
                return role == TRole::Secondary;
            case TReadPreferenceMode::Nearest:
                return false;  // every member is asked, then the fastest chosen
        }
        return false;
    };

    // Server selection as a whole is bounded too: each member gets what is left of it.
    using Clock = std::chrono::steady_clock;
    const int selectionMs = options.ServerSelectionTimeoutMs;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(selectionMs);
    TMongoServerOptions probeOptions = options;
    while (!queue.empty()) {
        const TMongoHostPort at = queue.front();
        // A timeout of 0 or less leaves the search unbounded, and each probe keeps the configured
        // connect timeout.
        if (selectionMs > 0) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now())
                    .count();
            if (left <= 0) {
                tried.push_back("server selection gave up after " + DurationText(selectionMs) +
                                " (serverSelectionTimeoutMS) before " + Text(at));
                break;
            }
            // The few milliseconds between the start and the first try are not taken off it.
            const bool fits = options.ConnectTimeoutMs > 0 && options.ConnectTimeoutMs <= left + 50;
            probeOptions.ConnectTimeoutMs =
                fits ? options.ConnectTimeoutMs : static_cast<int>(left);
        }
        queue.pop_front();
        TProbe p = Probe(database, at, probeOptions, resolver);
        // A failed probe is recorded and the search goes on.
        if (!p.error.empty()) {
            tried.push_back(p.error);
            continue;
        }
        anyAnswered = true;
        const std::string where = Text(at);
        const std::string memberSet = TextOf(p.hello, "setName");
        // A member of another set is rejected, and the members it lists are not followed.
        if (!replicaSet.empty() && memberSet != replicaSet) {
            tried.push_back(where + ": " +
                            (memberSet.empty() ? std::string("not a member of a replica set")
                                               : "member of replica set \"" + memberSet + "\""));
            continue;
        }
        // A router is accepted at once whatever the read preference is.
        if (p.role == TRole::Mongos || (p.role == TRole::Standalone && !setMode)) {
            return finish(p, false);
        }
        if (p.role == TRole::Standalone) {
            tried.push_back(where + ": " + RoleText(p.role));
            continue;
        }
        // The first member that answers names the set for the error messages.
        if (setName.empty()) setName = memberSet;
        // The members it knows; the primary it names is asked next.
        for (const char* list : {"hosts", "passives"}) {
            const Variant members = p.hello->Get_Item(list);
            if (!members.IsArray()) continue;
            for (std::size_t i = 0; i < members.ArrayLength(); ++i) {
                const Variant m = members.ArrayItem(i);
                if (!m.IsText()) continue;
                if (auto h = ParseMember(m.AsText())) enqueue(*h, false);
            }
        }
        // The named primary goes to the front and is probed next, unless it was already seen.
        if (auto primary = ParseMember(TextOf(p.hello, "primary"))) enqueue(*primary, true);
        // Arbiters and members that are not readable are never chosen, but the members they list
        // are still queued.
        if (p.role != TRole::Primary && p.role != TRole::Secondary) {
            tried.push_back(where + ": " + RoleText(p.role));
            continue;
        }
        if (wanted(p.role)) return finish(p, false);
        tried.push_back(where + ": " + RoleText(p.role));
        // Kept open only when it may be the second choice.
        const bool fallback =
            mode == TReadPreferenceMode::Nearest ||
            (mode == TReadPreferenceMode::PrimaryPreferred && p.role == TRole::Secondary) ||
            (mode == TReadPreferenceMode::SecondaryPreferred && p.role == TRole::Primary);
        if (fallback) candidates.push_back(std::move(p));
    }

    // No member was the first choice: the second one, or the fastest for "nearest".
    auto pick = [&](TRole role) -> TProbe* {
        TProbe* best = nullptr;
        for (TProbe& c : candidates) {
            if (c.role == role && (!best || c.rttMs < best->rttMs)) best = &c;
        }
        return best;
    };
    TProbe* chosen = nullptr;
    // Primary and secondary modes have no second choice.
    switch (mode) {
        case TReadPreferenceMode::Primary:
        case TReadPreferenceMode::Secondary:
            break;
        case TReadPreferenceMode::PrimaryPreferred:
            chosen = pick(TRole::Secondary);
            break;
        case TReadPreferenceMode::SecondaryPreferred:
            chosen = pick(TRole::Primary);
            break;
        case TReadPreferenceMode::Nearest:
            for (TProbe& c : candidates) {
                if (!chosen || c.rttMs < chosen->rttMs) chosen = &c;
            }
            break;
    }
    if (chosen) return finish(*chosen, false);

    // A single host that did not answer keeps its own message.
    if (!anyAnswered && tried.size() == 1 && !setMode) throw std::runtime_error(tried.front());
    const std::string set = setName.empty() ? "" : " in replica set \"" + setName + "\"";
    const std::string list = " (tried: " + Joined(tried) + ")";
    if (!anyAnswered) {
        throw std::runtime_error("No server" + set + " answered" + list);
    }
    // The default case covers the preferred modes and nearest, which found no member they could
    // fall back on.
    switch (mode) {
        case TReadPreferenceMode::Primary:
            throw std::runtime_error("No primary found" + set + list);
        case TReadPreferenceMode::Secondary:
            throw std::runtime_error("No secondary found" + set + list);
        default:
            throw std::runtime_error("No readable member found" + set + list);
    }
}

}  // namespace quarnel
