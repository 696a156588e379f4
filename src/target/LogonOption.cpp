/*
 * Logon settings are read and written in three forms: a per-user store under a server subkey of
 * the list key, an ini section, and command-line name=value pairs. TLogonOption handles the
 * password fields. TDBLogonOption adds the Unicode and SSH settings, then calls the kind hooks, so
 * the shared keys are always handled before the kind's own keys. TSqliteDBLogonOption supplies the
 * database file and busy timeout, and copies settings to and from a connection. Passwords are
 * enciphered when saved and deciphered on load only when PasswordEncrypted is set.
 */
#include "target/LogonOption.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "target/DBDictionary.h"
#include "target/PasswordCipher.h"
#include "target/SqlConnection.h"
#include "util/MyIniFile.h"
#include "util/Registry.h"
#include "util/TextUtil.h"

namespace quarnel {
namespace {

const char* BoolText(bool b) {
    return b ? "True" : "False";
}

std::string Decipher(bool encrypted, const std::string& stored) {
    // An empty stored value stays empty even when it is flagged as enciphered.
    return encrypted && !stored.empty() ? DecryptPassword(stored) : stored;
}

}  // namespace

// Only the first "=" splits the line, so "Database=a=b" matches "database" and gives "a=b". Lines
// without "=" are skipped, and the earliest matching line wins.
std::string TNameValuePairs::Values(std::string_view name) const {
    const std::string wanted = Lower(std::string(name));
    for (const std::string& line : lines_) {
        const auto eq = line.find('=');
        if (eq == std::string::npos) continue;
        if (Lower(line.substr(0, eq)) == wanted) return line.substr(eq + 1);
    }
    return {};
}

bool BoolWordDef(std::string_view text, bool def) {
    const std::string t = Lower(Trim(text));
    if (t == "true") return true;
    if (t == "false") return false;
    if (t.empty()) return def;
    // The digits are only scanned, never converted, so any length is accepted. Examples: "-0"
    // gives false, "007" gives true, "+" alone or "1a" give def.
    std::size_t i = (t[0] == '-' || t[0] == '+') ? 1 : 0;
    if (i == t.size()) return def;
    bool nonZero = false;
    for (; i < t.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(t[i]))) return def;
        if (t[i] != '0') nonZero = true;
    }
    return nonZero;
}

std::string EncodeServerKey(const std::string& server) {
    // A backslash would start a new subkey in the store path, so "host\inst" is stored as
    // "host//inst".
    return ReplaceAll(server, "\\", "//");
}

std::string DecodeServerKey(const std::string& key) {
    return ReplaceAll(ReplaceAll(key, "//", "\\"), "_$slash$_", "\\");
}

// ---- TLogonOption -----------------------------------------------------------------------

TLogonOption::~TLogonOption() = default;

TRegistryStore& TLogonOption::Store() {
    // An explicitly set store takes priority and is not owned. Otherwise a default store is
    // created once and kept for later calls.
    if (store_) return *store_;
    if (!ownStore_) ownStore_ = std::make_unique<TRegistryStore>();
    return *ownStore_;
}

std::string TLogonOption::GetServerKey(const std::string& server) const {
    return GetListKey() + "\\" + EncodeServerKey(server);
}

std::vector<std::string> TLogonOption::LoadServerList() {
    TRegistryStore& store = Store();
    const std::string key = GetListKey();
    // The list key is created first so that its subkeys can be listed on first use.
    store.CreateKey(key);
    std::vector<std::string> list;
    for (const std::string& name : store.GetKeyNames(key)) {
        // "LastTime" is a subkey of the list key that is not a server, so it is left out.
        if (name == "LastTime") continue;
        list.push_back(DecodeServerKey(name));
    }
    return list;
}

std::string TLogonOption::GetLastServer(const std::string& role) {
    return Store().ReadString(GetListKey(), "Last" + role + "Server");
}

void TLogonOption::SetLastServer(const std::string& server, const std::string& role) {
    Store().WriteString(GetListKey(), "Last" + role + "Server", server);
}

void TLogonOption::LoadFromRegistry(const std::string& server) {
    TRegistryStore& store = Store();
    const std::string key = GetServerKey(server);
    // An empty value gives false for both flags.
    SavePassword = BoolWordDef(store.ReadString(key, "Save Password"), false);
    PasswordEncrypted = BoolWordDef(store.ReadString(key, "PasswordEncrypted"), false);
    Password = Decipher(PasswordEncrypted, store.ReadString(key, "Password"));
}

void TLogonOption::SaveToRegistry(const std::string& server) {
    TRegistryStore& store = Store();
    const std::string key = GetServerKey(server);
    store.WriteString(key, "Save Password", SavePassword ? "1" : "0");
    // The flag is always "1", because the Password written below is either enciphered or empty.
    store.WriteString(key, "PasswordEncrypted", "1");
    store.WriteString(key, "Password",
                      SavePassword && !Password.empty() ? EncryptPassword(Password) : "");
}

void TLogonOption::LoadFromIni(const std::string& fileName, const std::string& section) {
    TMyIniFile ini(fileName);
    SavePassword = ini.ReadBool(section, "SavePassword", false);
    PasswordEncrypted = ini.ReadBool(section, "PasswordEncrypted", false);
    Password = Decipher(PasswordEncrypted, ini.ReadString(section, "Password"));
}

void TLogonOption::SaveToIni(const std::string& fileName, const std::string& section) {
    TMyIniFile ini(fileName);
    ini.WriteBool(section, "SavePassword", SavePassword);
    ini.WriteBool(section, "PasswordEncrypted", true);
    // The password is written enciphered whether or not SavePassword is set. An empty password is
    // written as "".
    ini.WriteString(section, "Password", Password.empty() ? "" : EncryptPassword(Password));
}

// ---- TDBLogonOption ---------------------------------------------------------------------

std::string TDBLogonOption::GetListKey() const {
    std::string kind = GetKindName();
    // The list key uses the kind name with two spellings shortened; "Sqlite" gives a key ending in
    // "\SqliteList".
    if (kind == "PostgreSQL") kind = "Postgres";
    if (kind == "SQL Server") kind = "SqlServer";
    return "Software\\Ostrane\\" + kind + "List";
}

void TDBLogonOption::LoadFromRegistry(const std::string& server) {
    TLogonOption::LoadFromRegistry(server);
    TRegistryStore& store = Store();
    const std::string key = GetServerKey(server);
    // A present value loads as "True" or "False". A missing value gives "0", which BoolWordDef
    // still reads as false.
    UseUnicode = store.ValueExists(key, "UseUnicode")
                     ? BoolText(BoolWordDef(store.ReadString(key, "UseUnicode"), false))
                     : "0";
    UseSSH = BoolWordDef(store.ReadString(key, "UseSSH"), false);
    if (UseSSH) {
        // The SSH fields are read only when UseSSH is set; otherwise they keep their previous
        // values.
        SSHOption.Host = store.ReadString(key, "SSHHost");
        const std::string port = store.ReadString(key, "SSHPort");
        // An empty port gives 22. A non-numeric port becomes 0 through atoi.
        SSHOption.Port = port.empty() ? 22 : std::atoi(port.c_str());
        SSHOption.Username = store.ReadString(key, "SSHUsername");
    }
    LoadKindFromRegistry(server);
}

void TDBLogonOption::SaveToRegistry(const std::string& server) {
    TLogonOption::SaveToRegistry(server);
    TRegistryStore& store = Store();
    const std::string key = GetServerKey(server);
    // UseUnicode is normalised, so "True", "true" and "1" are all stored as "1".
    store.WriteString(key, "UseUnicode", BoolWordDef(UseUnicode, false) ? "1" : "0");
    store.WriteString(key, "UseSSH", UseSSH ? "1" : "0");
    // The SSH details are written only when enabled, and older stored values are left as they
    // were.
    if (UseSSH) {
        store.WriteString(key, "SSHHost", SSHOption.Host);
        store.WriteString(key, "SSHPort", std::to_string(SSHOption.Port));
        store.WriteString(key, "SSHUsername", SSHOption.Username);
    }
    SaveKindToRegistry(server);
}

void TDBLogonOption::LoadFromIni(const std::string& fileName, const std::string& section) {
    TLogonOption::LoadFromIni(fileName, section);
    TMyIniFile ini(fileName);
    // The ini flag is kept as "True" or "False".
    UseUnicode = BoolText(ini.ReadBool(section, "UseUnicode", false));
    UseSSH = ini.ReadBool(section, "UseSSH", false);
    if (UseSSH) {
        SSHOption.Host = ini.ReadString(section, "SSHHost");
        SSHOption.Port = ini.ReadInteger(section, "SSHPort", 22);
        SSHOption.Username = ini.ReadString(section, "SSHUsername");
    }
    LoadKindFromIni(fileName, section);
}

void TDBLogonOption::SaveToIni(const std::string& fileName, const std::string& section) {
    TLogonOption::SaveToIni(fileName, section);
    TMyIniFile ini(fileName);
    ini.WriteBool(section, "UseUnicode", BoolWordDef(UseUnicode, false));
    ini.WriteBool(section, "UseSSH", UseSSH);
    ini.WriteString(section, "DBType", GetKindName());
    if (UseSSH) {
        ini.WriteString(section, "SSHHost", SSHOption.Host);
        ini.WriteInteger(section, "SSHPort", SSHOption.Port);
        ini.WriteString(section, "SSHUsername", SSHOption.Username);
    }
    SaveKindToIni(fileName, section);
}

std::string TDBLogonOption::GetDescription() const {
    // Example for SQLite with defaults: "DBType: Sqlite, UseSSH: 0, UseUnicode: False". The
    // password is not included.
    return "DBType: " + GetKindName() + ", UseSSH: " + (UseSSH ? "-1" : "0") +
           ", UseUnicode: " + UseUnicode;
}

void TDBLogonOption::LoadFromConnectionAndTunnel(const TSqlConnection& connection,
                                                 const TSSHConnectionOption* tunnel) {
    // A null tunnel skips the SSH copy, and the connection fields are still loaded.
    if (tunnel) SSHOption = *tunnel;
    LoadFromConnection(connection);
}

void TDBLogonOption::SaveToConnectionAndTunnel(TSqlConnection& connection,
                                               TSSHConnectionOption* tunnel) const {
    if (tunnel) *tunnel = SSHOption;
    SaveToConnection(connection);
}

std::string TDBLogonOption::ConnectionText(const TSqlConnection& connection) const {
    return ConnectionTextOf(connection);
}

// ---- TSqliteDBLogonOption ---------------------------------------------------------------

bool TSqliteDBLogonOption::Validate() {
    if (Database.empty()) {
        Message = "Please choose Sqlite file.";
        return false;
    }
    std::error_code ec;
    // The error_code overload does not throw. A check that fails is reported as a missing file.
    if (!std::filesystem::exists(Database, ec)) {
        Message = "File " + Database + " not exists.";
        return false;
    }
    return true;
}

namespace {

// Returns the trimmed text. An empty value means the connection default. Up to 9 digits are
// accepted, so at most 999,999,999, which fits a 32-bit int. "250" passes, while "-1", "1.5" and
// "10000000000" throw.
std::string CheckedMilliseconds(const std::string& name, const std::string& value) {
    const std::string text = Trim(value);
    if (text.empty()) return text;
    const bool digits = text.size() <= 9 && std::all_of(text.begin(), text.end(), [](char c) {
                            return c >= '0' && c <= '9';
                        });
    if (!digits)
        throw std::runtime_error("Invalid value \"" + text + "\" for " + name +
                                 ": give a number of milliseconds");
    return text;
}

}  // namespace

void TSqliteDBLogonOption::LoadFromCmdLine(const TNameValuePairs& pairs) {
    // The timeout is checked first, so an invalid value throws before any other field changes.
    BusyTimeoutMS =
        CheckedMilliseconds("sqlite_busy_timeout_ms", pairs.Values("sqlite_busy_timeout_ms"));
    // The "sqlite_" names take precedence, and the generic "database" and "password" are used only
    // when those are empty.
    Database = Trim(pairs.Values("sqlite_database"));
    if (Database.empty()) Database = Trim(pairs.Values("database"));
    Password = Trim(pairs.Values("sqlite_password"));
    if (Password.empty()) Password = Trim(pairs.Values("password"));
    // The value is lowered, so "TRUE" is stored as "true". An absent value gives "False".
    UseUnicode = Lower(Trim(pairs.Values("sqlite_unicode")));
    if (UseUnicode.empty()) UseUnicode = "False";
}

std::string TSqliteDBLogonOption::GetCmdLineParams() const {
    // With Database "/data/a.db" and UseUnicode "False", the result is '
    // sqlite_database="/data/a.db" sqlite_password="" sqlite_unicode="False"'.
    std::string params = " sqlite_database=\"" + Database +
                         "\" sqlite_password=\"\" sqlite_unicode=\"" + UseUnicode + "\"";
    if (!BusyTimeoutMS.empty()) params += " sqlite_busy_timeout_ms=\"" + BusyTimeoutMS + "\"";
    return params;
}

std::vector<std::string> TSqliteDBLogonOption::GetCmdLineArgs() const {
    std::vector<std::string> args{"sqlite_database=" + Database,
                                  "sqlite_password=", "sqlite_unicode=" + UseUnicode};
    if (!BusyTimeoutMS.empty()) args.push_back("sqlite_busy_timeout_ms=" + BusyTimeoutMS);
    return args;
}

void TSqliteDBLogonOption::LoadFromConnection(const TSqlConnection& connection) {
    Database = connection.Database;
    Password = connection.Password;
    // The option names "UseUnicode" and "BusyTimeoutMS" must match those written by
    // SaveToConnection.
    UseUnicode = connection.SpecificOption("UseUnicode");
    BusyTimeoutMS = connection.SpecificOption("BusyTimeoutMS");
}

void TSqliteDBLogonOption::SaveToConnection(TSqlConnection& connection) const {
    connection.Database = Database;
    connection.Password = Password;
    connection.SetSpecificOption("UseUnicode", UseUnicode);
    connection.SetSpecificOption("BusyTimeoutMS", BusyTimeoutMS);
}

void TSqliteDBLogonOption::InitConnection(TSqlConnection& connection) const {
    connection.SetSpecificOption("Direct", "True");
    connection.SetSpecificOption("NativeDate", "False");
}

void TSqliteDBLogonOption::LoadKindFromRegistry(const std::string& server) {
    Database = Store().ReadString(GetServerKey(server), "Database");
    // A stored timeout is validated when read, so bad text in the store throws here.
    BusyTimeoutMS = CheckedMilliseconds("BusyTimeoutMS",
                                        Store().ReadString(GetServerKey(server), "BusyTimeoutMS"));
}

void TSqliteDBLogonOption::SaveKindToRegistry(const std::string& server) {
    Store().WriteString(GetServerKey(server), "Database", Database);
    if (!BusyTimeoutMS.empty())
        Store().WriteString(GetServerKey(server), "BusyTimeoutMS", BusyTimeoutMS);
    else if (Store().ValueExists(GetServerKey(server), "BusyTimeoutMS"))
        Store().DeleteValue(GetServerKey(server), "BusyTimeoutMS");
}

void TSqliteDBLogonOption::LoadKindFromIni(const std::string& fileName,
                                           const std::string& section) {
    TMyIniFile ini(fileName);
    Database = ini.ReadString(section, "Database");
    // This is validated the same way as the registry value; invalid text throws.
    BusyTimeoutMS = CheckedMilliseconds("BusyTimeoutMS", ini.ReadString(section, "BusyTimeoutMS"));
}

void TSqliteDBLogonOption::SaveKindToIni(const std::string& fileName, const std::string& section) {
    TMyIniFile ini(fileName);
    ini.WriteString(section, "Database", Database);
    if (!BusyTimeoutMS.empty())
        ini.WriteString(section, "BusyTimeoutMS", BusyTimeoutMS);
    else if (ini.ValueExists(section, "BusyTimeoutMS"))
        ini.DeleteKey(section, "BusyTimeoutMS");
}

}  // namespace quarnel
