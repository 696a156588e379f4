#pragma once
// The per-kind object factory of the target side, the logon object that owns the connection,
// and the facade the main window uses.
#include <functional>
#include <memory>
#include <string>

#include "target/LogonOption.h"
#include "target/SqlConnection.h"
#include "target/TargetObject.h"

namespace quarnel {

class TDBHelper;
class TDBDictionary;
class TUniSqlExecutor;

// "Postgres", "MsSql", "Mysql", "Sqlite", "DBF" by substring of the lower-cased provider name;
// otherwise the text unchanged.
std::string KindFromProvider(const std::string& provider);
// "SQL Server", "MySQL", "PostgreSQL", "SQLite" for the kind words; otherwise unchanged.
std::string ProviderFromKind(const std::string& kind);
// "My", "Ora", "PG", "Sql", "Mdb" to their kind words; otherwise unchanged.
std::string KindFromAbbreviation(const std::string& abbreviation);
// "U" + kind + role + ".T" + kind + role, the kind passed through KindFromProvider first.
std::string QualifiedClassName(const std::string& kind, const std::string& role);

// The data-access provider object of a kind.
class TUniProvider : public TTargetObject {
  public:
    explicit TUniProvider(std::string name) : name_(std::move(name)) {}
    virtual ~TUniProvider() = default;
    const std::string& ProviderName() const { return name_; }

  private:
    std::string name_;
};

// Owns the connection and the logon settings of one database kind.
class TDBLogon {
  public:
    explicit TDBLogon(std::string kind);
    ~TDBLogon();
    TDBLogon(const TDBLogon&) = delete;
    TDBLogon& operator=(const TDBLogon&) = delete;

    const std::string& DBKind() const { return kind_; }
    TSqlConnection& Connection() { return *connection_; }
    TDBLogonOption& GetLogonOption() { return *option_; }
    TUniProvider& Provider() { return *provider_; }

    // Loads the settings from the section and connects. Raises "Can not via ini login
    // database <db>. <message>" on failure. Returns whether the connection is open.
    bool LogonFromIni(const std::string& fileName, const std::string& section);
    // The same from command-line pairs: "Can not via cmd login database <db>. <message>".
    bool LogonFromCmdLine(const TNameValuePairs& pairs);
    // Opens the connection when it is not usable; an error goes to the error handler (a
    // message box in window mode) and false is returned.
    bool EnsureConnected();
    std::string GetConnectionText() const;
    void Disconnect();
    bool IsConnected() const;

    // Where EnsureConnected reports a failure; by default the error is logged.
    void SetErrorHandler(std::function<void(const std::string&)> handler) {
        errorHandler_ = std::move(handler);
    }

  private:
    std::string kind_;
    std::unique_ptr<TUniProvider> provider_;
    std::unique_ptr<TSqlConnection> connection_;
    TSSHConnectionOption tunnel_;
    std::unique_ptr<TDBLogonOption> option_;
    std::function<void(const std::string&)> errorHandler_;
};

class TDBObjectFactory {
  public:
    explicit TDBObjectFactory(std::string kind);
    virtual ~TDBObjectFactory();
    TDBObjectFactory(const TDBObjectFactory&) = delete;
    TDBObjectFactory& operator=(const TDBObjectFactory&) = delete;

    virtual std::string GetDBType() const { return kind_; }
    virtual TDBDictionary& GetDictionary() { return *dictionary_; }
    virtual TDBLogon& GetLogon() { return *logon_; }
    virtual TUniSqlExecutor& GetSqlExecutor() { return *executor_; }
    TSqlConnection& GetConnection() { return logon_->Connection(); }

    // Objects of a kind, made by qualified class name from the registered classes.
    static std::unique_ptr<TDBDictionary> CreateDictionary(const std::string& kind,
                                                           TSqlConnection* connection);
    static std::unique_ptr<TDBHelper> CreateDBHelper(const std::string& kind);
    static std::unique_ptr<TDBLogonOption> CreateLogonOption(const std::string& kind);
    static std::unique_ptr<TDBLogon> CreateLogon(const std::string& kind);

  private:
    std::string kind_;
    std::unique_ptr<TDBLogon> logon_;
    std::unique_ptr<TDBDictionary> dictionary_;
    std::unique_ptr<TUniSqlExecutor> executor_;
};

class TDBFacade {
  public:
    explicit TDBFacade(TDBObjectFactory* factory) : factory_(factory) {}
    // Closes the connection; true when it is closed afterwards.
    bool Disconnect();
    bool IsConnected() const;
    std::string GetConnectionInfo() const;

  private:
    TDBObjectFactory* factory_;
};

}  // namespace quarnel
