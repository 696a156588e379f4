#include "source/MongoLogonOption.h"

#include <stdexcept>

#include "rows/DataReader.h"
#include "source/MongoConnection.h"
#include "util/MyIniFile.h"
#include "util/Registry.h"

namespace quarnel {
namespace {

std::string Trim(std::string_view s) {
    std::size_t b = 0, e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
    return std::string(s.substr(b, e - b));
}

}  // namespace

std::string TMongoLogonOption::GetListKey() const {
    return std::string(kMongoListRegistryKey);
}

bool TMongoLogonOption::Validate() {
    if (Host.empty()) {
        Message = "Please enter Host (hostname or ip).";
        return false;
    }
    return true;
}

void TMongoLogonOption::LoadFromRegistry(const std::string& server) {
    TLogonOption::LoadFromRegistry(server);
    TRegistryStore& store = Store();
    const std::string key = GetServerKey(server);
    Host = store.ReadString(key, "Host");
    int32_t port = 0;
    if (!store.ValueExists(key, "Port") || !TryParseIniInteger(store.ReadString(key, "Port"), port))
        throw std::runtime_error("Invalid data type for 'Port'");
    Port = port;
    Database = store.ReadString(key, "Database");
    Username = store.ReadString(key, "Username");
    AuthDatabase = store.ReadString(key, "AuthDatabase");
}

void TMongoLogonOption::SaveToRegistry(const std::string& server) {
    TLogonOption::SaveToRegistry(server);
    TRegistryStore& store = Store();
    const std::string key = GetServerKey(server);
    store.WriteString(key, "Host", Host);
    store.WriteString(key, "Port", std::to_string(Port));
    store.WriteString(key, "Database", Database);
    store.WriteString(key, "Username", Username);
    if (!AuthDatabase.empty())
        store.WriteString(key, "AuthDatabase", AuthDatabase);
    else if (store.ValueExists(key, "AuthDatabase"))
        store.DeleteValue(key, "AuthDatabase");
}

void TMongoLogonOption::LoadFromIni(const std::string& fileName, const std::string& section) {
    TLogonOption::LoadFromIni(fileName, section);
    TMyIniFile ini(fileName);
    Host = ini.ReadString(section, "Host", "localhost");
    Port = ini.ReadInteger(section, "Port", 27017);
    Database = ini.ReadString(section, "Database", "test");
    Username = ini.ReadString(section, "Username", "");
    AuthDatabase = ini.ReadString(section, "AuthDatabase", "");
}

void TMongoLogonOption::SaveToIni(const std::string& fileName, const std::string& section) {
    TLogonOption::SaveToIni(fileName, section);
    TMyIniFile ini(fileName);
    ini.WriteString(section, "DBType", "Mongo");
    ini.WriteString(section, "Host", Host);
    ini.WriteInteger(section, "Port", Port);
    ini.WriteString(section, "Database", Database);
    ini.WriteString(section, "Username", Username);
    if (!AuthDatabase.empty())
        ini.WriteString(section, "AuthDatabase", AuthDatabase);
    else if (ini.ValueExists(section, "AuthDatabase"))
        ini.DeleteKey(section, "AuthDatabase");
}

void TMongoLogonOption::LoadFromCmdLine(const TNameValuePairs& pairs) {
    Host = Trim(pairs.Values("Host"));
    Port = StrToInt(Trim(pairs.Values("Port")));
    Database = Trim(pairs.Values("Database"));
    Username = Trim(pairs.Values("Username"));
    Password = Trim(pairs.Values("Password"));
    AuthDatabase = Trim(pairs.Values("AuthDatabase"));
}

std::string TMongoLogonOption::GetCmdLineParams() const {
    return " mongo_username=\"" + Username + "\" mongo_password=\"\" mongo_host=\"" + Host +
           "\" mongo_database=\"" + Database + "\" mongo_port=\"" + std::to_string(Port) + "\"";
}

void TMongoLogonOption::ApplyToConnection(TMongoConnection& connection) const {
    connection.Host = Host;
    connection.Port = Port;
    connection.Database = Database;
    connection.Username = Username;
    connection.Password = Password;
    connection.AuthDatabase = AuthDatabase;
}

std::string TMongoLogonOption::GetConnectionText(const TMongoConnection& connection) {
    return connection.Username + "@" + connection.Host + ":" + std::to_string(connection.Port) +
           ":" + connection.Database;
}

}  // namespace quarnel
