#pragma once
// Logon settings and their three persistent forms: the per-user list of recent servers, a
// section of a settings or session file, and command-line name=value pairs. Passwords are
// stored enciphered (PasswordCipher.h) and never logged or shown.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "target/TargetObject.h"
#include "util/Registry.h"

namespace quarnel {

class TRegistryStore;
class TSqlConnection;

// Name=value lines of a command line; names compare without regard to case.
class TNameValuePairs {
  public:
    TNameValuePairs() = default;
    explicit TNameValuePairs(std::vector<std::string> lines) : lines_(std::move(lines)) {}
    void Add(std::string line) { lines_.push_back(std::move(line)); }
    // The value after the first "=" of the first line whose name matches; empty when absent.
    std::string Values(std::string_view name) const;
    const std::vector<std::string>& Lines() const { return lines_; }

  private:
    std::vector<std::string> lines_;
};

// "True"/"False" in any case, or a number (non-zero is true); anything else gives `def`.
bool BoolWordDef(std::string_view text, bool def);

// "//" for every "\"; the reverse also turns "_$slash$_" into "\".
std::string EncodeServerKey(const std::string& server);
std::string DecodeServerKey(const std::string& key);

class TLogonOption {
  public:
    TLogonOption() = default;
    virtual ~TLogonOption();
    TLogonOption(const TLogonOption&) = delete;
    TLogonOption& operator=(const TLogonOption&) = delete;

    std::string Password;
    bool SavePassword = false;
    bool PasswordEncrypted = false;
    std::string Message;
    std::string UseUnicode = "False";

    virtual std::string ClassName() const = 0;
    virtual std::string GetListKey() const = 0;
    virtual bool Validate() = 0;
    virtual void LoadFromRegistry(const std::string& server);
    virtual void SaveToRegistry(const std::string& server);
    virtual void LoadFromIni(const std::string& fileName, const std::string& section);
    virtual void SaveToIni(const std::string& fileName, const std::string& section);
    virtual std::string GetKindName() const = 0;
    virtual void LoadFromCmdLine(const TNameValuePairs& pairs) = 0;
    virtual std::string GetCmdLineParams() const = 0;
    virtual std::string GetDescription() const { return {}; }

    std::string GetServerKey(const std::string& server) const;
    std::vector<std::string> LoadServerList();
    // The "Last" + role + "Server" value of the list key; role is "" in this product.
    std::string GetLastServer(const std::string& role = "");
    void SetLastServer(const std::string& server, const std::string& role = "");

    // The per-user store to use (tests and the application); the default store otherwise.
    void SetRegistryStore(TRegistryStore* store) { store_ = store; }

  protected:
    TRegistryStore& Store();

  private:
    TRegistryStore* store_ = nullptr;
    std::unique_ptr<TRegistryStore> ownStore_;
};

// Settings of an SSH tunnel. Carried and stored with database logon settings; the SQLite target
// needs no server, so no tunnel is ever opened for it.
struct TSSHConnectionOption {
    std::string Host;
    int Port = 22;
    std::string Username;
};

class TDBLogonOption : public TLogonOption, public TTargetObject {
  public:
    bool UseSSH = false;
    TSSHConnectionOption SSHOption;

    std::string GetListKey() const override;
    std::string GetKindName() const override { return GetDBTypeName(); }
    void LoadFromRegistry(const std::string& server) override;
    void SaveToRegistry(const std::string& server) override;
    void LoadFromIni(const std::string& fileName, const std::string& section) override;
    void SaveToIni(const std::string& fileName, const std::string& section) override;
    std::string GetDescription() const override;

    virtual void LoadFromConnection(const TSqlConnection& connection) = 0;
    virtual void SaveToConnection(TSqlConnection& connection) const = 0;
    virtual std::string GetDBTypeName() const = 0;
    virtual void LoadFromConnectionAndTunnel(const TSqlConnection& connection,
                                             const TSSHConnectionOption* tunnel);
    virtual void SaveToConnectionAndTunnel(TSqlConnection& connection,
                                           TSSHConnectionOption* tunnel) const;
    virtual void InitConnection(TSqlConnection&) const {}
    virtual void AfterConnect(TSqlConnection&) const {}
    virtual std::string ConnectionText(const TSqlConnection& connection) const;

  protected:
    // The kind's own keys, after the shared ones.
    virtual void LoadKindFromRegistry(const std::string&) {}
    virtual void SaveKindToRegistry(const std::string&) {}
    virtual void LoadKindFromIni(const std::string&, const std::string&) {}
    virtual void SaveKindToIni(const std::string&, const std::string&) {}
};

class TSqliteDBLogonOption : public TDBLogonOption {
  public:
    std::string Database;
    // How long a lock held by another program is waited for, in milliseconds ("BusyTimeoutMS";
    // command line "sqlite_busy_timeout_ms"); empty: the connection's default. Stored only
    // when set. A text that is no whole number of 0 or more is refused when read.
    std::string BusyTimeoutMS;

    std::string ClassName() const override { return "TSqliteDBLogonOption"; }
    std::string GetDBTypeName() const override { return "Sqlite"; }
    // "Please choose Sqlite file." / "File <path> not exists."
    bool Validate() override;
    void LoadFromCmdLine(const TNameValuePairs& pairs) override;
    // ' sqlite_database="<path>" sqlite_password="" sqlite_unicode="<flag>"'. The password is
    // left empty: an SQLite file opens without it, and a command line must not carry it.
    std::string GetCmdLineParams() const override;
    // The same arguments as name=value pairs without quotes, for callers that quote values
    // for a shell themselves.
    std::vector<std::string> GetCmdLineArgs() const;
    void LoadFromConnection(const TSqlConnection& connection) override;
    void SaveToConnection(TSqlConnection& connection) const override;
    // "Direct" = "True", "NativeDate" = "False".
    void InitConnection(TSqlConnection& connection) const override;

  protected:
    void LoadKindFromRegistry(const std::string& server) override;
    void SaveKindToRegistry(const std::string& server) override;
    void LoadKindFromIni(const std::string& fileName, const std::string& section) override;
    void SaveKindToIni(const std::string& fileName, const std::string& section) override;
};

}  // namespace quarnel
