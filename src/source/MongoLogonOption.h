#pragma once
// Logon settings of the MongoDB server: host, port, database, user and the saved password of
// the base, in the per-user recent list, in a section of a settings or session file, and on
// the command line.
#include <cstdint>
#include <string>

#include "target/LogonOption.h"

namespace quarnel {

class TMongoConnection;

class TMongoLogonOption : public TLogonOption {
  public:
    std::string Host;
    std::int32_t Port = 27017;
    std::string Database;
    std::string Username;
    // Database that holds the user; empty: the user is authenticated against Database. Stored
    // under "AuthDatabase" only when set, so settings without it read as before.
    std::string AuthDatabase;

    std::string ClassName() const override { return "TMongoLogonOption"; }
    // "Software\Ostrane\MongoList".
    std::string GetListKey() const override;
    // False with "Please enter Host (hostname or ip)." when Host is empty.
    bool Validate() override;
    // Raises "Invalid data type for 'Port'" when the entry has no integer "Port".
    void LoadFromRegistry(const std::string& server) override;
    void SaveToRegistry(const std::string& server) override;
    void LoadFromIni(const std::string& fileName, const std::string& section) override;
    void SaveToIni(const std::string& fileName, const std::string& section) override;
    std::string GetKindName() const override { return "Mongo"; }
    // Host, Port, Database, Username, Password (and AuthDatabase when given), trimmed. A missing
    // or non-numeric Port raises the integer conversion error.
    void LoadFromCmdLine(const TNameValuePairs& pairs) override;
    // ' mongo_username="u" mongo_password="" mongo_host="h" mongo_database="d" mongo_port="p"',
    // for display. The password is never written into it.
    std::string GetCmdLineParams() const override;

    // Copies the settings into the connection.
    void ApplyToConnection(TMongoConnection& connection) const;
    // Username@Host:Port:Database of the connection: the entry name in the recent list.
    static std::string GetConnectionText(const TMongoConnection& connection);
};

}  // namespace quarnel
