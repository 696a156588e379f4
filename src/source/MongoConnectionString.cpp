/*
 * Parses MongoDB connection strings into a TMongoConnectionString, and rewrites them with the
 * password masked or removed. Split cuts the text, without decoding, into scheme, user
 * information, hosts, database and options. ParseMongoConnectionString then decodes and checks
 * each piece, reads each host with ParseHost, and fills the optional fields through ApplyOptions
 * and ApplyOption. ApplySrvTxtOptions uses the same option path with the TXT flag set, so it must
 * run after parsing for the string's own authSource and replicaSet to win. Every failure goes
 * through Fail, and no message quotes the user information.
 */
#include "source/MongoConnectionString.h"

#include <arpa/inet.h>

#include <algorithm>
#include <charconv>

#include "util/TextUtil.h"

namespace quarnel {

namespace {

// ParseMongoConnectionString compares the scheme Split picked against kSrv by content to set Srv.
constexpr std::string_view kPlain = "mongodb://";
constexpr std::string_view kSrv = "mongodb+srv://";

// Callers pass a part text that leaves out the user information wherever it could hold a password.
[[noreturn]] void Fail(std::string_view part, std::string_view why) {
    throw EMongoConnectionStringError("Invalid connection string: " + std::string(part) + ": " +
                                      std::string(why));
}

// The pieces of a string's authority and the rest, without decoding anything.
struct TRawParts {
    std::string_view scheme;
    std::string_view userInfo;  // before the last "@" of the authority
    bool hasUserInfo = false;
    std::string_view hosts;
    std::string_view database;
    std::string_view options;
};

TRawParts Split(std::string_view text) {
    TRawParts p;
    if (text.starts_with(kSrv)) {
        p.scheme = kSrv;
    } else if (text.starts_with(kPlain)) {
        p.scheme = kPlain;
    } else {
        Fail("scheme", "the string must begin with mongodb:// or mongodb+srv://");
    }
    std::string_view rest = text.substr(p.scheme.size());
    // The authority ends at the first "/" or "?"; a "/" or "?" in a password must be encoded,
    // so the user information is searched within the authority only.
    const std::size_t end = rest.find_first_of("/?");
    std::string_view authority = rest.substr(0, end);
    // With no "/" or "?", the whole remainder is the authority and nothing follows it.
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end);
    // The last "@" is used, so "a@b@h" gives user information "a@b"; ParseMongoConnectionString
    // rejects that with its own message.
    const std::size_t at = authority.rfind('@');
    if (at != std::string_view::npos) {
        p.hasUserInfo = true;
        p.userInfo = authority.substr(0, at);
        authority = authority.substr(at + 1);
    } else {
        // An "@" in the path, or in the options before any "=", ends user information that
        // held an unencoded "/" or "?": no part of it may be quoted back.
        const std::size_t later = rest.find('@');
        const std::size_t eq = rest.find('=');
        if (later != std::string_view::npos && (eq == std::string_view::npos || later < eq)) {
            Fail("user name and password",
                 "a \"/\", \"?\" or \"@\" in them must be written as %2F, %3F or %40");
        }
    }
    p.hosts = authority;
    if (rest.starts_with('/')) {
        rest.remove_prefix(1);
        const std::size_t q = rest.find('?');
        p.database = rest.substr(0, q);
        rest = q == std::string_view::npos ? std::string_view() : rest.substr(q);
    }
    if (rest.starts_with('?')) p.options = rest.substr(1);
    return p;
}

// The comparison ignores case, so "TRUE" and "1" both give true; anything else throws.
bool ParseBool(std::string_view name, std::string_view value) {
    const std::string v = Lower(value);
    if (v == "true" || v == "1") return true;
    if (v == "false" || v == "0") return false;
    Fail("option \"" + std::string(name) + "\"",
         "\"" + std::string(value) + "\" is not true or false");
}

int ParseMs(std::string_view name, std::string_view value) {
    int n = 0;
    // The whole text must be digits: "30s" stops ptr early, "-5" parses but fails n < 0, and
    // values too large for int set an error code.
    const auto [ptr, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
    if (ec != std::errc() || ptr != value.data() + value.size() || n < 0) {
        Fail("option \"" + std::string(name) + "\"",
             "\"" + std::string(value) + "\" is not a number of milliseconds");
    }
    return n;
}

TReadPreferenceMode ParseReadPreference(std::string_view value) {
    for (auto mode : {TReadPreferenceMode::Primary, TReadPreferenceMode::PrimaryPreferred,
                      TReadPreferenceMode::Secondary, TReadPreferenceMode::SecondaryPreferred,
                      TReadPreferenceMode::Nearest}) {
        // Both sides are lowercased, so "SECONDARYPREFERRED" matches secondaryPreferred.
        if (Lower(value) == Lower(ReadPreferenceName(mode))) return mode;
    }
    Fail("option \"readPreference\"",
         "\"" + std::string(value) +
             "\" is not one of primary, primaryPreferred, secondary, secondaryPreferred, nearest");
}

TMongoHostPort ParseHost(std::string_view text) {
    const std::string shown = "host \"" + std::string(text) + "\"";
    if (text.empty()) Fail("hosts", "a host name is empty");
    TMongoHostPort h;
    std::string_view portText;
    bool hasPort = false;
    // Example: "[::1]:27018" gives Host "::1" and port 27018; "[::1]" keeps the default port.
    if (text.front() == '[') {
        const std::size_t close = text.find(']');
        if (close == std::string_view::npos) Fail(shown, "the IPv6 address lacks its \"]\"");
        h.Host = std::string(text.substr(1, close - 1));
        // The parsed address is only used to validate the text; Host keeps the written form.
        in6_addr probe{};
        if (::inet_pton(AF_INET6, h.Host.c_str(), &probe) != 1) {
            Fail(shown, "not an IPv6 address");
        }
        std::string_view after = text.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':') Fail(shown, "unexpected text after \"]\"");
            portText = after.substr(1);
            hasPort = true;
        }
    } else {
        const std::size_t colon = text.find(':');
        if (colon != std::string_view::npos) {
            // A second colon means an unbracketed IPv6 address such as "::1", which is refused.
            if (text.find(':', colon + 1) != std::string_view::npos) {
                Fail(shown, "an IPv6 address must be written in brackets, as [::1]:27017");
            }
            portText = text.substr(colon + 1);
            hasPort = true;
        }
        h.Host = std::string(text.substr(0, colon));
        // Hosts are not percent-decoded, so an encoded socket path such as "%2Ftmp%2Fm.sock" is
        // caught here by its "%".
        if (h.Host.find('%') != std::string::npos || h.Host.find('/') != std::string::npos) {
            Fail(shown, "Unix domain sockets are not supported");
        }
        if (h.Host.empty()) Fail(shown, "the host name is empty");
    }
    // Without a port, Port keeps the TMongoHostPort default of 27017.
    if (hasPort) {
        int port = 0;
        const auto [ptr, ec] =
            std::from_chars(portText.data(), portText.data() + portText.size(), port);
        // "h:" (empty), "h:0", "h:70000" and "h:1x" all fail.
        if (portText.empty() || ec != std::errc() || ptr != portText.data() + portText.size() ||
            port < 1 || port > 65535) {
            Fail(shown, "the port must be a number from 1 to 65535");
        }
        h.Port = std::uint16_t(port);
    }
    return h;
}

// Options that tune a driver's connection pool, writes, compression or monitoring. Nothing
// here writes or keeps connections in a pool, so they have no effect; refusing them would
// refuse the strings that hosting services hand out.
bool IsWithoutEffect(const std::string& lowerName) {
    // The names are lowercase because callers pass the option name after Lower.
    static const char* const names[] = {
        "appname",
        "retrywrites",
        "retryreads",
        "w",
        "wtimeoutms",
        "journal",
        "maxpoolsize",
        "minpoolsize",
        "maxidletimems",
        "maxconnecting",
        "waitqueuetimeoutms",
        "serverselectiontryonce",
        "heartbeatfrequencyms",
        "localthresholdms",
        "compressors",
        "zlibcompressionlevel",
        "readconcernlevel",
        "maxstalenessseconds",
        "uuidrepresentation",
    };
    return std::any_of(std::begin(names), std::end(names),
                       [&](const char* n) { return lowerName == n; });
}

void ApplyOption(TMongoConnectionString& cs, std::string_view name, const std::string& value,
                 bool fromTxt) {
    const std::string key = Lower(name);
    const std::string part = "option \"" + std::string(name) + "\"";
    // loadBalanced is let through from TXT so that a true value reaches the refusal further down.
    if (fromTxt && key != "authsource" && key != "replicaset" && key != "loadbalanced") {
        Fail("TXT record option \"" + std::string(name) + "\"",
             "only authSource and replicaSet may be given by DNS");
    }
    if (key == "authsource") {
        // A TXT value only fills an empty field, so the string's own value wins whichever order
        // the options arrive in.
        if (!fromTxt || !cs.AuthSource) cs.AuthSource = value;
    } else if (key == "authmechanism") {
        // The mechanism is stored in upper case, so "scram-sha-256" is kept as "SCRAM-SHA-256".
        const std::string m = Upper(value);
        if (m != "DEFAULT" && m != "SCRAM-SHA-1" && m != "SCRAM-SHA-256" && m != "MONGODB-CR") {
            Fail(part, "\"" + value +
                           "\" is not supported; use SCRAM-SHA-256, SCRAM-SHA-1 or MONGODB-CR");
        }
        cs.AuthMechanism = m;
    } else if (key == "tls" || key == "ssl") {
        const bool on = ParseBool(name, value);
        // tls and ssl are one setting: "tls=true&ssl=false" fails, while repeating the same value
        // is accepted.
        if (cs.Tls && *cs.Tls != on) Fail(part, "contradicts an earlier tls or ssl option");
        cs.Tls = on;
    } else if (key == "tlscafile") {
        cs.TlsCAFile = value;
    } else if (key == "tlscertificatekeyfile") {
        cs.TlsCertificateKeyFile = value;
    } else if (key == "tlsallowinvalidcertificates") {
        cs.TlsAllowInvalidCertificates = ParseBool(name, value);
    } else if (key == "replicaset") {
        if (value.empty()) Fail(part, "the replica set name is empty");
        if (!fromTxt || !cs.ReplicaSet) cs.ReplicaSet = value;
    } else if (key == "readpreference") {
        cs.ReadPreference = ParseReadPreference(value);
    } else if (key == "directconnection") {
        cs.DirectConnection = ParseBool(name, value);
    } else if (key == "connecttimeoutms") {
        cs.ConnectTimeoutMS = ParseMs(name, value);
    } else if (key == "sockettimeoutms") {
        cs.SocketTimeoutMS = ParseMs(name, value);
    } else if (key == "serverselectiontimeoutms") {
        cs.ServerSelectionTimeoutMS = ParseMs(name, value);
    } else if (key == "loadbalanced") {
        // loadBalanced=false is accepted and changes nothing.
        if (ParseBool(name, value)) Fail(part, "load-balanced connections are not supported");
    } else if (IsWithoutEffect(key)) {
        // Accepted; see IsWithoutEffect.
    } else if (key.starts_with("tls") || key.starts_with("ssl") || key.starts_with("auth") ||
               key.starts_with("readpreference") || key.starts_with("gssapi")) {
        // Names with these prefixes that are not handled above, such as tlsInsecure, are reported
        // as not supported rather than unknown.
        Fail(part, "not supported");
    } else {
        Fail(part, "unknown option");
    }
}

void ApplyOptions(TMongoConnectionString& cs, std::string_view options, bool fromTxt) {
    if (options.empty()) return;
    for (const std::string& pair : quarnel::Split(options, '&')) {
        // Empty pieces, as in "a=1&&b=2" or a trailing "&", are skipped.
        if (pair.empty()) continue;
        const std::size_t eq = pair.find('=');
        // "x" and "=x" fail. Only the first "=" splits, so "a=b=c" gives value "b=c".
        if (eq == std::string::npos || eq == 0) {
            Fail("option \"" + pair + "\"", "an option must be written as name=value");
        }
        const std::string name = pair.substr(0, eq);
        // Only the value is percent-decoded; the name is matched as written, apart from case.
        ApplyOption(cs, name, PercentDecode(pair.substr(eq + 1), "option \"" + name + "\""),
                    fromTxt);
    }
}

}  // namespace

const char* ReadPreferenceName(TReadPreferenceMode mode) {
    switch (mode) {
        case TReadPreferenceMode::Primary:
            return "primary";
        case TReadPreferenceMode::PrimaryPreferred:
            return "primaryPreferred";
        case TReadPreferenceMode::Secondary:
            return "secondary";
        case TReadPreferenceMode::SecondaryPreferred:
            return "secondaryPreferred";
        case TReadPreferenceMode::Nearest:
            return "nearest";
    }
    // Reached only for a value outside the enumerators.
    return "primary";
}

std::string PercentDecode(std::string_view text, std::string_view part) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out.push_back(text[i]);
            continue;
        }
        // A "%" near the end reads -1 for missing digits, so "%" and "%4" fail. "%2F" gives
        // 2*16+15 = 47, the "/" character.
        const int hi = i + 1 < text.size() ? HexDigitValue(text[i + 1]) : -1;
        const int lo = i + 2 < text.size() ? HexDigitValue(text[i + 2]) : -1;
        if (hi < 0 || lo < 0) Fail(part, "a \"%\" must be followed by two hexadecimal digits");
        out.push_back(char(hi * 16 + lo));
        i += 2;
    }
    return out;
}

TMongoConnectionString ParseMongoConnectionString(std::string_view text) {
    const TRawParts raw = Split(text);
    TMongoConnectionString cs;
    cs.Srv = raw.scheme == kSrv;
    if (raw.hasUserInfo) {
        // The user information is never quoted in a message: it may hold the password.
        const std::string part = "user name and password";
        // Split took the last "@", so any "@" left here was unencoded.
        if (raw.userInfo.find('@') != std::string_view::npos) {
            Fail(part, "an \"@\" in them must be written as %40");
        }
        // The first colon separates the user name from the password. "u:@h" sets an empty
        // Password; "u@h" leaves Password unset.
        const std::size_t colon = raw.userInfo.find(':');
        const std::string_view user = raw.userInfo.substr(0, colon);
        if (user.empty()) Fail(part, "the user name is empty");
        cs.Username = PercentDecode(user, part);
        if (colon != std::string_view::npos) {
            const std::string_view password = raw.userInfo.substr(colon + 1);
            if (password.find(':') != std::string_view::npos) {
                Fail(part, "a \":\" in the password must be written as %3A");
            }
            cs.Password = PercentDecode(password, part);
        }
    }
    if (raw.hosts.empty()) Fail("hosts", "no host is given");
    for (const std::string& host : quarnel::Split(raw.hosts, ','))
        cs.Hosts.push_back(ParseHost(host));
    // The database is decoded before the check, so an encoded "%24" is refused like "$".
    cs.Database = PercentDecode(raw.database, "database");
    if (cs.Database.find_first_of("/\\ \"$") != std::string::npos) {
        Fail("database \"" + cs.Database + "\"",
             "a database name cannot contain / \\ \" $ or blanks");
    }
    // Options are applied before the checks below because directConnection comes from them.
    ApplyOptions(cs, raw.options, false);

    const bool direct = cs.DirectConnection.value_or(false);
    if (cs.Srv) {
        const std::string shown = "host \"" + std::string(raw.hosts) + "\"";
        if (cs.Hosts.size() != 1) Fail("hosts", "mongodb+srv:// takes exactly one host name");
        // The raw text is checked because Hosts[0].Port defaults to 27017 and cannot show whether
        // ":27017" was written.
        if (raw.hosts.find(':') != std::string_view::npos) {
            Fail(shown, "mongodb+srv:// takes a host name without a port");
        }
        if (cs.Hosts[0].Host.find('.') == std::string::npos) {
            Fail(shown, "mongodb+srv:// needs a domain name such as cluster0.example.net");
        }
        if (direct) Fail("option \"directConnection\"", "cannot be true with mongodb+srv://");
    } else if (direct && cs.Hosts.size() != 1) {
        Fail("option \"directConnection\"", "true needs exactly one host");
    }
    return cs;
}

void ApplySrvTxtOptions(TMongoConnectionString& target, std::string_view txt) {
    // Must run after ParseMongoConnectionString has filled `target`, or TXT values would fill
    // fields the string sets later.
    ApplyOptions(target, txt, true);
}

std::string RemoveConnectionStringPassword(std::string_view text, std::string* password) {
    TRawParts raw;
    try {
        // A malformed string comes back unchanged, and `password` is left untouched.
        raw = Split(text);
    } catch (const EMongoConnectionStringError&) {
        return std::string(text);
    }
    if (!raw.hasUserInfo) return std::string(text);
    const std::size_t colon = raw.userInfo.find(':');
    if (colon == std::string_view::npos) return std::string(text);
    if (password != nullptr) {
        try {
            *password = PercentDecode(raw.userInfo.substr(colon + 1), "password");
        } catch (const EMongoConnectionStringError&) {
            *password = std::string(raw.userInfo.substr(colon + 1));
        }
    }
    const std::size_t from = std::size_t(raw.userInfo.data() - text.data()) + colon;
    const std::size_t to = std::size_t(raw.userInfo.data() - text.data()) + raw.userInfo.size();
    return std::string(text.substr(0, from)) + std::string(text.substr(to));
}

std::string MaskConnectionStringPassword(std::string_view text) {
    TRawParts raw;
    try {
        raw = Split(text);
    } catch (const EMongoConnectionStringError&) {
        // Not a string this code can read: hide everything before an "@", which may hold a
        // password.
        const std::size_t at = text.rfind('@');
        if (at == std::string_view::npos) return std::string(text);
        const std::size_t scheme = text.find("://");
        const std::size_t from = scheme == std::string_view::npos ? 0 : scheme + 3;
        return std::string(text.substr(0, std::min(from, at))) + "*****" +
               std::string(text.substr(at));
    }
    const std::size_t colon = raw.hasUserInfo ? raw.userInfo.find(':') : std::string_view::npos;
    if (colon == std::string_view::npos) return std::string(text);
    const std::size_t from = std::size_t(raw.userInfo.data() - text.data()) + colon + 1;
    const std::size_t to = std::size_t(raw.userInfo.data() - text.data()) + raw.userInfo.size();
    return std::string(text.substr(0, from)) + "*****" + std::string(text.substr(to));
}

}  // namespace quarnel
