#pragma once
// Logon settings of the MongoDB server: host, port, database, user and the saved password of
// the base, in the per-user recent list, in a section of a settings or session file, and on
// the command line.
#include <cstdint>
#include <optional>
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
    // A mongodb:// or mongodb+srv:// string ("ConnectionString"; command line "uri"). Values
    // given on their own win over the string's: a non-empty Host (with Port, 27017 when 0)
    // replaces its hosts, a non-zero Port alone replaces their ports, and a non-empty
    // Database, Username, Password, AuthDatabase or TLS file replaces the string's. With a
    // string, Host, Port and Database read from a file stay empty and 0 when not written.
    // Stored without its password, which goes to Password (enciphered).
    std::string ConnectionString;
    // TLS ("Tls", "TlsCAFile", "TlsCertificateKeyFile", "TlsAllowInvalidCertificates"; command
    // line "tls", "tlsCAFile", ...). Unset flags leave the choice to the connection string;
    // without one TLS is off. Stored only when set, so settings without them read as before.
    std::optional<bool> Tls;
    std::string TlsCAFile;
    std::string TlsCertificateKeyFile;
    std::optional<bool> TlsAllowInvalidCertificates;
    // Waiting bounds in milliseconds ("ConnectTimeoutMS", "SocketTimeoutMS",
    // "ServerSelectionTimeoutMS"; command line "connectTimeoutMS", ...): connecting to one
    // server, each answer of a connected server, and the search for a server as a whole. 0 waits
    // without limit. Given ones win over the connection string's; unset ones leave the string's
    // or the defaults. Stored only when set.
    std::optional<int> ConnectTimeoutMS;
    std::optional<int> SocketTimeoutMS;
    std::optional<int> ServerSelectionTimeoutMS;

    std::string ClassName() const override { return "TMongoLogonOption"; }
    // "Software\Ostrane\MongoList".
    std::string GetListKey() const override;
    // False with "Please enter Host (hostname or ip)." when Host and ConnectionString are empty.
    bool Validate() override;
    // Raises "Invalid data type for 'Port'" when the entry has no integer "Port".
    void LoadFromRegistry(const std::string& server) override;
    void SaveToRegistry(const std::string& server) override;
    void LoadFromIni(const std::string& fileName, const std::string& section) override;
    void SaveToIni(const std::string& fileName, const std::string& section) override;
    std::string GetKindName() const override { return "Mongo"; }
    // Host, Port, Database, Username, Password (and AuthDatabase, uri, tls, tlsCAFile,
    // tlsCertificateKeyFile, tlsAllowInvalidCertificates when given), trimmed. A missing or
    // non-numeric Port raises the integer conversion error; with a uri a missing Port is
    // allowed. A malformed uri or flag raises its error here.
    void LoadFromCmdLine(const TNameValuePairs& pairs) override;
    // ' mongo_username="u" mongo_password="" mongo_host="h" mongo_database="d" mongo_port="p"',
    // for display. The password is never written into it.
    std::string GetCmdLineParams() const override;

    // Copies the settings into the connection, the connection string's merged with the values
    // given on their own. Raises for a malformed connection string or TLS files given with TLS
    // switched off.
    void ApplyToConnection(TMongoConnection& connection) const;
    // Username@Host:Port:Database of the connection: the entry name in the recent list.
    static std::string GetConnectionText(const TMongoConnection& connection);

  private:
    // Before storing: the connection string's password moves to Password, which is stored
    // enciphered (and in the recent list only with "Save Password").
    void StorePasswordApart();
};

}  // namespace quarnel
