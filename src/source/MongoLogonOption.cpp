/*
 * Reads and writes the MongoDB logon settings in the registry store, in an INI section and from
 * command-line pairs, and turns them into the settings of a live connection. Optional flags and
 * millisecond bounds go through ParseFlag and ParseMilliseconds on load, and through FlagText and
 * MillisecondsText on save. WriteOptional removes a key whose text is empty, so an unset value
 * reads back as unset. Each save first calls StorePasswordApart, so the connection string is
 * written without its password. ApplyToConnection merges the fields with the parsed connection
 * string, and the fields given on their own take precedence.
 */
#include "source/MongoLogonOption.h"

#include <stdexcept>

#include "rows/DataReader.h"
#include "source/MongoConnection.h"
#include "source/MongoConnectionString.h"
#include "util/MyIniFile.h"
#include "util/Registry.h"
#include "util/TextUtil.h"

namespace quarnel {
namespace {

// A switch given as text: nothing for an empty text, else 1/0, true/false or yes/no.
std::optional<bool> ParseFlag(const std::string& name, const std::string& text) {
    // The comparison is case-insensitive after trimming: " YES " gives true and "Off" throws. An
    // empty or whitespace-only text gives nullopt, so callers can tell an unset flag from false.
    const std::string t = Lower(TrimControl(text));
    if (t.empty()) return std::nullopt;
    if (t == "1" || t == "true" || t == "yes") return true;
    if (t == "0" || t == "false" || t == "no") return false;
    // The message quotes the trimmed text in its original case, not the lowered copy used for
    // matching.
    throw std::runtime_error("Invalid value \"" + TrimControl(text) + "\" for " + name +
                             ": use 1 or 0");
}

// A number of milliseconds given as text: nothing for an empty text.
std::optional<int> ParseMilliseconds(const std::string& name, const std::string& text) {
    const std::string t = TrimControl(text);
    if (t.empty()) return std::nullopt;
    int ms = 0;
    // Negative numbers are refused as well as non-integers, but 0 is accepted: "-5" throws, "0"
    // gives 0 and "2500" gives 2500.
    if (!TryParseIniInteger(t, ms) || ms < 0)
        throw std::runtime_error("Invalid value \"" + t + "\" for " + name +
                                 ": give a number of milliseconds");
    return ms;
}

std::string MillisecondsText(const std::optional<int>& ms) {
    // An unset bound becomes the empty text, which WriteOptional turns into removing the key.
    return ms ? std::to_string(*ms) : "";
}

const char* FlagText(bool on) {
    return on ? "1" : "0";
}

// Keys written only when set: an empty value removes the key.
template <class Store>
void WriteOptional(Store& store, const std::string& where, const char* name,
                   const std::string& value) {
    // An empty value never stays stored as an empty key, so a later load reads "" and parses it
    // back to nullopt. The ValueExists check keeps a missing key from being deleted.
    if (!value.empty())
        store.WriteString(where, name, value);
    else if (store.ValueExists(where, name))
        store.DeleteValue(where, name);
}

// TMyIniFile names its removal DeleteKey; the registry store DeleteValue.
struct TIniStore {
    TMyIniFile& ini;
    void WriteString(const std::string& s, const char* n, const std::string& v) {
        ini.WriteString(s, n, v);
    }
    bool ValueExists(const std::string& s, const char* n) { return ini.ValueExists(s, n); }
    void DeleteValue(const std::string& s, const char* n) { ini.DeleteKey(s, n); }
};

std::string OptionalFlagText(const std::optional<bool>& flag) {
    // nullopt gives "", which removes the key on save; true gives "1" and false gives "0".
    return flag ? FlagText(*flag) : "";
}

}  // namespace

void TMongoLogonOption::StorePasswordApart() {
    std::string uriPassword;
    // A password is detected by the change in length alone: when removing it leaves the string as
    // long as before, neither the string nor Password is touched.
    const std::string without = RemoveConnectionStringPassword(ConnectionString, &uriPassword);
    if (without.size() == ConnectionString.size()) return;
    // A password given on its own wins over the string's anyway.
    if (Password.empty()) Password = uriPassword;
    // Reached only when something was removed, so the stored string never carries the password.
    ConnectionString = without;
}

namespace {

template <class Store>
void SaveConnectionKeys(const TMongoLogonOption& o, Store& store, const std::string& where) {
    // The registry and INI saves both use this, so they share the same key names and the same rule
    // of removing these eight keys when they are unset.
    WriteOptional(store, where, "ConnectionString", o.ConnectionString);
    WriteOptional(store, where, "Tls", OptionalFlagText(o.Tls));
    WriteOptional(store, where, "TlsCAFile", o.TlsCAFile);
    WriteOptional(store, where, "TlsCertificateKeyFile", o.TlsCertificateKeyFile);
    WriteOptional(store, where, "TlsAllowInvalidCertificates",
                  OptionalFlagText(o.TlsAllowInvalidCertificates));
    WriteOptional(store, where, "ConnectTimeoutMS", MillisecondsText(o.ConnectTimeoutMS));
    WriteOptional(store, where, "SocketTimeoutMS", MillisecondsText(o.SocketTimeoutMS));
    WriteOptional(store, where, "ServerSelectionTimeoutMS",
                  MillisecondsText(o.ServerSelectionTimeoutMS));
}

// Reads the waiting bounds with `read(name)` giving the stored text of a key.
template <class Read>
void LoadTimeouts(TMongoLogonOption& o, Read read) {
    // A missing key reads as "" and so gives nullopt. A bad value throws with the stored key name,
    // after the earlier fields have already been assigned.
    o.ConnectTimeoutMS = ParseMilliseconds("ConnectTimeoutMS", read("ConnectTimeoutMS"));
    o.SocketTimeoutMS = ParseMilliseconds("SocketTimeoutMS", read("SocketTimeoutMS"));
    o.ServerSelectionTimeoutMS =
        ParseMilliseconds("ServerSelectionTimeoutMS", read("ServerSelectionTimeoutMS"));
}

}  // namespace

std::string TMongoLogonOption::GetListKey() const {
    return std::string(kMongoListRegistryKey);
}

bool TMongoLogonOption::Validate() {
    // Either a host or a connection string is enough. Message is set only on failure.
    if (Host.empty() && ConnectionString.empty()) {
        Message = "Please enter Host (hostname or ip).";
        return false;
    }
    return true;
}

void TMongoLogonOption::LoadFromRegistry(const std::string& server) {
    // The base part of the entry is loaded before the Mongo keys.
    TLogonOption::LoadFromRegistry(server);
    TRegistryStore& store = Store();
    const std::string key = GetServerKey(server);
    ConnectionString = store.ReadString(key, "ConnectionString");
    // A malformed flag throws here and ends the load, leaving the fields assigned so far in place.
    Tls = ParseFlag("Tls", store.ReadString(key, "Tls"));
    TlsCAFile = store.ReadString(key, "TlsCAFile");
    TlsCertificateKeyFile = store.ReadString(key, "TlsCertificateKeyFile");
    TlsAllowInvalidCertificates = ParseFlag("TlsAllowInvalidCertificates",
                                            store.ReadString(key, "TlsAllowInvalidCertificates"));
    LoadTimeouts(*this, [&](const char* name) { return store.ReadString(key, name); });
    Host = store.ReadString(key, "Host");
    int32_t port = 0;
    // In the registry Port is required: a missing key or non-integer text throws, unlike the INI
    // load, which falls back to a default. ValueExists is checked first, so a missing key is never
    // read.
    if (!store.ValueExists(key, "Port") || !TryParseIniInteger(store.ReadString(key, "Port"), port))
        throw std::runtime_error("Invalid data type for 'Port'");
    // Port is assigned only after a successful parse, so on a throw it keeps its previous value.
    Port = port;
    Database = store.ReadString(key, "Database");
    Username = store.ReadString(key, "Username");
    AuthDatabase = store.ReadString(key, "AuthDatabase");
}

void TMongoLogonOption::SaveToRegistry(const std::string& server) {
    // Runs before the base save, so the password moved out of the connection string is already in
    // Password when the base save runs.
    StorePasswordApart();
    TLogonOption::SaveToRegistry(server);
    TRegistryStore& store = Store();
    const std::string key = GetServerKey(server);
    // Host, Port, Database and Username are always written, even when empty. Only AuthDatabase and
    // the connection keys are removed when empty.
    SaveConnectionKeys(*this, store, key);
    store.WriteString(key, "Host", Host);
    store.WriteString(key, "Port", std::to_string(Port));
    store.WriteString(key, "Database", Database);
    store.WriteString(key, "Username", Username);
    // Follows the same rule as WriteOptional, written out inline against the registry store.
    if (!AuthDatabase.empty())
        store.WriteString(key, "AuthDatabase", AuthDatabase);
    else if (store.ValueExists(key, "AuthDatabase"))
        store.DeleteValue(key, "AuthDatabase");
}

void TMongoLogonOption::LoadFromIni(const std::string& fileName, const std::string& section) {
    TLogonOption::LoadFromIni(fileName, section);
    // A separate TMyIniFile is opened on the same file after the base section has been loaded.
    TMyIniFile ini(fileName);
    ConnectionString = ini.ReadString(section, "ConnectionString", "");
    Tls = ParseFlag("Tls", ini.ReadString(section, "Tls", ""));
    TlsCAFile = ini.ReadString(section, "TlsCAFile", "");
    TlsCertificateKeyFile = ini.ReadString(section, "TlsCertificateKeyFile", "");
    TlsAllowInvalidCertificates = ParseFlag(
        "TlsAllowInvalidCertificates", ini.ReadString(section, "TlsAllowInvalidCertificates", ""));
    LoadTimeouts(*this, [&](const char* name) { return ini.ReadString(section, name, ""); });
    // With a connection string, what the section leaves out comes from the string.
    const bool fromString = !ConnectionString.empty();
    // Without a connection string, missing keys read as "localhost", 27017 and "test". With one
    // they read as "", 0 and "", which ApplyToConnection takes as not given and fills from the
    // string.
    Host = ini.ReadString(section, "Host", fromString ? "" : "localhost");
    Port = ini.ReadInteger(section, "Port", fromString ? 0 : 27017);
    Database = ini.ReadString(section, "Database", fromString ? "" : "test");
    Username = ini.ReadString(section, "Username", "");
    AuthDatabase = ini.ReadString(section, "AuthDatabase", "");
}

void TMongoLogonOption::SaveToIni(const std::string& fileName, const std::string& section) {
    StorePasswordApart();
    TLogonOption::SaveToIni(fileName, section);
    TMyIniFile ini(fileName);
    TIniStore store{ini};
    SaveConnectionKeys(*this, store, section);
    // The section is tagged with its kind on every save.
    ini.WriteString(section, "DBType", "Mongo");
    ini.WriteString(section, "Host", Host);
    // Port is written as an integer key here, while the registry save writes it as text.
    ini.WriteInteger(section, "Port", Port);
    ini.WriteString(section, "Database", Database);
    ini.WriteString(section, "Username", Username);
    if (!AuthDatabase.empty())
        ini.WriteString(section, "AuthDatabase", AuthDatabase);
    else if (ini.ValueExists(section, "AuthDatabase"))
        ini.DeleteKey(section, "AuthDatabase");
}

void TMongoLogonOption::LoadFromCmdLine(const TNameValuePairs& pairs) {
    // On the command line the connection string comes from the "uri" pair.
    ConnectionString = TrimControl(pairs.Values("uri"));
    Host = TrimControl(pairs.Values("Host"));
    const std::string port = TrimControl(pairs.Values("Port"));
    // Without a uri, StrToInt runs even on empty text and raises. With a uri, an empty Port gives
    // 0, meaning not given: uri set and Port "" gives 0; no uri and Port "5000" gives 5000.
    Port = ConnectionString.empty() || !port.empty() ? StrToInt(port) : 0;
    Database = TrimControl(pairs.Values("Database"));
    Username = TrimControl(pairs.Values("Username"));
    // Unlike the file and registry loads, this reads Password directly from the pairs.
    Password = TrimControl(pairs.Values("Password"));
    AuthDatabase = TrimControl(pairs.Values("AuthDatabase"));
    // Command-line names are lower camel case ("tls") while the stored keys are not ("Tls").
    // ParseFlag and ParseMilliseconds trim the text themselves.
    Tls = ParseFlag("tls", pairs.Values("tls"));
    TlsCAFile = TrimControl(pairs.Values("tlsCAFile"));
    TlsCertificateKeyFile = TrimControl(pairs.Values("tlsCertificateKeyFile"));
    TlsAllowInvalidCertificates =
        ParseFlag("tlsAllowInvalidCertificates", pairs.Values("tlsAllowInvalidCertificates"));
    ConnectTimeoutMS = ParseMilliseconds("connectTimeoutMS", pairs.Values("connectTimeoutMS"));
    SocketTimeoutMS = ParseMilliseconds("socketTimeoutMS", pairs.Values("socketTimeoutMS"));
    ServerSelectionTimeoutMS =
        ParseMilliseconds("serverSelectionTimeoutMS", pairs.Values("serverSelectionTimeoutMS"));
    // A malformed string fails before any connection attempt.
    if (!ConnectionString.empty()) ParseMongoConnectionString(ConnectionString);
}

std::string TMongoLogonOption::GetCmdLineParams() const {
    // mongo_password is always written as an empty quoted value.
    std::string params = " mongo_username=\"" + Username + "\" mongo_password=\"\" mongo_host=\"" +
                         Host + "\" mongo_database=\"" + Database + "\" mongo_port=\"" +
                         std::to_string(Port) + "\"";
    if (!ConnectionString.empty()) {
        // The string is included only with its password masked.
        params += " mongo_uri=\"" + MaskConnectionStringPassword(ConnectionString) + "\"";
    }
    return params;
}

void TMongoLogonOption::ApplyToConnection(TMongoConnection& connection) const {
    // Without a string, cs stays default-constructed, so its optional fields are empty and only
    // the fields given on their own apply.
    TMongoConnectionString cs;
    if (!ConnectionString.empty()) cs = ParseMongoConnectionString(ConnectionString);
    // A non-empty field of its own wins, then the string's value, then "". For example, Username
    // "" with a string user "bob" gives "bob".
    auto given = [](const std::string& own, const std::optional<std::string>& fromString) {
        return !own.empty() ? own : fromString.value_or("");
    };
    TMongoServerOptions server;
    // These defaults stand unless the string supplies the hosts below.
    connection.Host = Host;
    connection.Port = Port;
    // The string's hosts are used only when Host is empty; a non-empty Host replaces all of them.
    if (!ConnectionString.empty() && Host.empty()) {
        if (cs.Srv) {
            if (Port != 0) {
                throw std::runtime_error(
                    "Port cannot be given with a mongodb+srv:// connection string");
            }
            // The single name of an SRV string is kept as SrvHost. Host and 27017 fill the
            // connection's own Host and Port, which GetConnectionText shows.
            server.SrvHost = cs.Hosts.front().Host;
            connection.Host = server.SrvHost;
            connection.Port = 27017;
        } else {
            server.Hosts = cs.Hosts;
            if (Port != 0) {
                // The range is checked only when the port replaces the string's ports.
                if (Port < 1 || Port > 65535) {
                    throw std::runtime_error("Invalid port " + std::to_string(Port));
                }
                // A Port given alone replaces every host's port: a:27017,b:27018 with Port 27020
                // becomes a:27020,b:27020.
                for (TMongoHostPort& h : server.Hosts) h.Port = static_cast<std::uint16_t>(Port);
            }
            // The first host of the list fills the connection's own Host and Port.
            connection.Host = server.Hosts.front().Host;
            connection.Port = server.Hosts.front().Port;
        }
    } else if (!ConnectionString.empty() && Port == 0) {
        // A Host of its own with Port 0 falls back to 27017 when a string is present.
        connection.Port = 27017;
    }
    // A non-empty Database wins. Otherwise, with a string, its database is used, or "test" when it
    // has none. Without a string, the empty Database stays.
    connection.Database = !Database.empty()           ? Database
                          : !ConnectionString.empty() ? (cs.Database.empty() ? "test" : cs.Database)
                                                      : Database;
    connection.Username = given(Username, cs.Username);
    connection.Password = given(Password, cs.Password);
    connection.AuthDatabase = given(AuthDatabase, cs.AuthSource);

    server.Tls.CAFile = given(TlsCAFile, cs.TlsCAFile);
    server.Tls.CertificateKeyFile = given(TlsCertificateKeyFile, cs.TlsCertificateKeyFile);
    server.Tls.AllowInvalidCertificates =
        TlsAllowInvalidCertificates.value_or(cs.TlsAllowInvalidCertificates.value_or(false));
    const bool tlsDetails = !server.Tls.CAFile.empty() || !server.Tls.CertificateKeyFile.empty() ||
                            server.Tls.AllowInvalidCertificates;
    const std::optional<bool> tls = Tls ? Tls : cs.Tls;
    // TLS files or the allow-invalid switch mean TLS, unless TLS was switched off outright.
    server.Tls.Enabled = tls.value_or(cs.Srv || tlsDetails);
    if (!server.Tls.Enabled && tlsDetails) {
        throw std::runtime_error(
            "TLS settings (a CA file, a client certificate or tlsAllowInvalidCertificates) are "
            "given but TLS is switched off");
    }
    // The replica set, read preference, direct connection and auth mechanism come only from the
    // string; no field of its own overrides them.
    server.ReplicaSet = cs.ReplicaSet.value_or("");
    server.ReadPreference = cs.ReadPreference.value_or(TReadPreferenceMode::Primary);
    server.DirectConnection = cs.DirectConnection;
    // A bound of its own wins when set, even when it is 0. Otherwise the string's bound is used.
    // When neither is set, the TMongoServerOptions default stays.
    if (const auto ms = ConnectTimeoutMS ? ConnectTimeoutMS : cs.ConnectTimeoutMS)
        server.ConnectTimeoutMs = *ms;
    if (const auto ms = SocketTimeoutMS ? SocketTimeoutMS : cs.SocketTimeoutMS)
        server.SocketTimeoutMs = *ms;
    if (const auto ms =
            ServerSelectionTimeoutMS ? ServerSelectionTimeoutMS : cs.ServerSelectionTimeoutMS)
        server.ServerSelectionTimeoutMs = *ms;
    server.AuthMechanism = cs.AuthMechanism.value_or("");
    // Name servers are a setting of the connection itself, not of the logon.
    server.DnsServers = connection.Server.DnsServers;
    // The whole server block is replaced, so every option not set above takes its default from
    // TMongoServerOptions.
    connection.Server = server;
}

std::string TMongoLogonOption::GetConnectionText(const TMongoConnection& connection) {
    // It uses the connection's values after ApplyToConnection, so for an SRV string the text shows
    // the SRV name with port 27017.
    return connection.Username + "@" + connection.Host + ":" + std::to_string(connection.Port) +
           ":" + connection.Database;
}

}  // namespace quarnel
