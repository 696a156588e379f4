/*
 * Builds and wires the database objects for one kind name such as "Sqlite". The mapping functions
 * normalise kind spellings, and QualifiedClassName turns a kind and role into a registry class
 * name. The registry then creates the object; the SQLite classes are registered once, on first
 * use. TDBLogon owns the connection and the kind's logon option, loads settings from an ini
 * section or command-line pairs, and connects. TDBObjectFactory owns one logon plus a dictionary
 * and executor that hold that logon's connection, so the logon is built first and released last.
 * TDBFacade forwards to a factory it does not own.
 */
#include "target/DBObjectFactory.h"

#include <cctype>
#include <mutex>

#include "log/Log.h"
#include "target/ClassRegistry.h"
#include "target/DBDictionary.h"
#include "target/DBHelper.h"
#include "util/TextUtil.h"

namespace quarnel {
namespace {

// The provider class name of a kind: "SQLiteUniProvider.TSQLiteUniProvider".
std::string ProviderClassName(const std::string& kind) {
    // A kind that is not listed is used as written, so "Oracle" gives
    // "OracleUniProvider.TOracleUniProvider".
    std::string x = kind;
    if (kind == "Postgres")
        x = "PostgreSQL";
    else if (kind == "Mysql")
        x = "MySQL";
    else if (kind == "Sqlite")
        x = "SQLite";
    else if (kind == "Dbf")
        x = "DBF";
    else if (kind == "MsSql")
        x = "SQLServer";
    // For "Sqlite", x becomes "SQLite" and the result is "SQLiteUniProvider.TSQLiteUniProvider",
    // which is the name registered in RegisterSqliteTargetClasses.
    return x + "UniProvider.T" + x + "UniProvider";
}

}  // namespace

std::string KindFromProvider(const std::string& provider) {
    // The checks run in this order and the first match wins, so a text containing both "postgres"
    // and "sqlite" gives "Postgres". Example: "SQLite" is lowered to "sqlite" and gives "Sqlite".
    // Text that matches nothing comes back with its original case.
    const std::string p = Lower(provider);
    if (p.find("postgres") != std::string::npos) return "Postgres";
    if (p.find("sql server") != std::string::npos) return "MsSql";
    if (p.find("mysql") != std::string::npos) return "Mysql";
    if (p.find("sqlite") != std::string::npos) return "Sqlite";
    if (p.find("dbf") != std::string::npos) return "DBF";
    return provider;
}

std::string ProviderFromKind(const std::string& kind) {
    if (kind == "MsSql") return "SQL Server";
    if (kind == "Mysql") return "MySQL";
    if (kind == "Postgres") return "PostgreSQL";
    if (kind == "Sqlite") return "SQLite";
    return kind;
}

// Matching is exact and case-sensitive, so "pg" is returned unchanged.
std::string KindFromAbbreviation(const std::string& abbreviation) {
    if (abbreviation == "My") return "Mysql";
    if (abbreviation == "Ora") return "Oracle";
    if (abbreviation == "PG") return "Postgres";
    if (abbreviation == "Sql") return "MsSql";
    if (abbreviation == "Mdb") return "Access";
    return abbreviation;
}

// The kind is normalised first, so "SQLite" and "Sqlite" both give k = "Sqlite". With the role
// "DBHelper", the result is "USqliteDBHelper.TSqliteDBHelper".
std::string QualifiedClassName(const std::string& kind, const std::string& role) {
    const std::string k = KindFromProvider(kind);
    return "U" + k + role + ".T" + k + role;
}

void RegisterSqliteTargetClasses() {
    // std::call_once lets every constructor and Create method call this freely. The four
    // registrations happen once per process, even under concurrent first calls.
    static std::once_flag once;
    std::call_once(once, [] {
        auto& r = TTargetClassRegistry::Instance();
        r.Register("SQLiteUniProvider.TSQLiteUniProvider",
                   [] { return std::make_unique<TUniProvider>("SQLite"); });
        r.Register(QualifiedClassName("Sqlite", "DBLogonOption"),
                   [] { return std::make_unique<TSqliteDBLogonOption>(); });
        r.Register(QualifiedClassName("Sqlite", "DBHelper"),
                   [] { return std::make_unique<TSqliteDBHelper>(); });
        r.Register(QualifiedClassName("Sqlite", "DBDictionary"),
                   [] { return std::make_unique<TSqliteDBDictionary>(); });
    });
}

// ---- TDBLogon ---------------------------------------------------------------------------

TDBLogon::TDBLogon(std::string kind) : kind_(std::move(kind)) {
    // Registration must precede the first Create call, because the provider and the logon option
    // are looked up by name.
    RegisterSqliteTargetClasses();
    provider_ = TTargetClassRegistry::Instance().Create<TUniProvider>(ProviderClassName(kind_),
                                                                      "TUniProvider");
    connection_ = std::make_unique<TSqlConnection>();
    connection_->LoginPrompt = false;
    // Both "Sqlite" and "SQLite" pass through KindFromProvider as "Sqlite" and come back as
    // "SQLite".
    connection_->ProviderName = ProviderFromKind(KindFromProvider(kind_));
    option_ = TDBObjectFactory::CreateLogonOption(kind_);
    // Fixed kind options are set once at construction, before any settings are loaded.
    // SaveToConnection sets different option names, so these stay in place.
    option_->InitConnection(*connection_);
}

TDBLogon::~TDBLogon() {
    // The option is released before the connection is closed. The remaining members are then
    // destroyed in reverse declaration order, connection_ after option_.
    option_.reset();
    connection_->Disconnect();
}

bool TDBLogon::LogonFromIni(const std::string& fileName, const std::string& section) {
    option_->LoadFromIni(fileName, section);
    // The tunnel copy is refreshed along with the connection fields.
    option_->SaveToConnectionAndTunnel(*connection_, &tunnel_);
    // An SQLite file is opened directly: the tunnel setting is carried along but never used.
    try {
        // Disconnecting first makes the settings just written take effect, even when a connection
        // was already open.
        connection_->Disconnect();
        connection_->Connect();
    } catch (const std::exception& e) {
        // The original error text is kept after the database name, and the exception propagates to
        // the caller.
        throw std::runtime_error("Can not via ini login database " + connection_->Database + ". " +
                                 e.what());
    }
    option_->AfterConnect(*connection_);
    return connection_->Connected();
}

bool TDBLogon::LogonFromCmdLine(const TNameValuePairs& pairs) {
    option_->LoadFromCmdLine(pairs);
    option_->SaveToConnectionAndTunnel(*connection_, &tunnel_);
    try {
        connection_->Disconnect();
        connection_->Connect();
    } catch (const std::exception& e) {
        throw std::runtime_error("Can not via cmd login database " + connection_->Database + ". " +
                                 e.what());
    }
    option_->AfterConnect(*connection_);
    return connection_->Connected();
}

bool TDBLogon::EnsureConnected() {
    auto helper = TDBObjectFactory::CreateDBHelper(kind_);
    // A helper is created on every call. An empty test statement means an open connection is
    // trusted without a round trip.
    const std::string testSql = helper->GetTestSql();
    bool good = false;
    if (connection_->Connected()) {
        if (testSql.empty()) {
            good = true;
        } else {
            try {
                connection_->ExecSql(testSql);
                good = true;
            } catch (const std::exception&) {
                // A failed test closes the stale connection so that the Connect below starts
                // fresh.
                connection_->Disconnect();
            }
        }
    }
    if (!good) {
        try {
            connection_->Connect();
        } catch (const std::exception& e) {
            // Connect errors are reported but not thrown. The caller sees the failure only through
            // the false return value.
            if (errorHandler_) {
                errorHandler_(e.what());
            } else {
                TLog::Global().Error(e.what());
            }
        }
    }
    return connection_->Connected();
}

std::string TDBLogon::GetConnectionText() const {
    return option_->ConnectionText(*connection_);
}

void TDBLogon::Disconnect() {
    connection_->Disconnect();
}

bool TDBLogon::IsConnected() const {
    return connection_->Connected();
}

// ---- TDBObjectFactory -------------------------------------------------------------------

TDBObjectFactory::TDBObjectFactory(std::string kind) : kind_(std::move(kind)) {
    RegisterSqliteTargetClasses();
    // The logon is created first, because the dictionary and executor are handed a pointer to the
    // connection it owns.
    logon_ = CreateLogon(kind_);
    dictionary_ = CreateDictionary(kind_, &logon_->Connection());
    executor_ = std::make_unique<TUniSqlExecutor>(&logon_->Connection());
}

TDBObjectFactory::~TDBObjectFactory() {
    // The dictionary and executor are reset before the logon, because they point at the connection
    // the logon owns.
    executor_.reset();
    dictionary_.reset();
    logon_.reset();
}

std::unique_ptr<TDBDictionary> TDBObjectFactory::CreateDictionary(const std::string& kind,
                                                                  TSqlConnection* connection) {
    RegisterSqliteTargetClasses();
    auto dictionary = TTargetClassRegistry::Instance().Create<TDBDictionary>(
        QualifiedClassName(kind, "DBDictionary"), "TDBDictionary");
    // The connection pointer is stored without ownership, so its owner must outlive the
    // dictionary.
    dictionary->SetConnection(connection);
    return dictionary;
}

std::unique_ptr<TDBHelper> TDBObjectFactory::CreateDBHelper(const std::string& kind) {
    RegisterSqliteTargetClasses();
    return TTargetClassRegistry::Instance().Create<TDBHelper>(QualifiedClassName(kind, "DBHelper"),
                                                              "TDBHelper");
}

std::unique_ptr<TDBLogonOption> TDBObjectFactory::CreateLogonOption(const std::string& kind) {
    RegisterSqliteTargetClasses();
    return TTargetClassRegistry::Instance().Create<TDBLogonOption>(
        QualifiedClassName(kind, "DBLogonOption"), "TDBLogonOption");
}

std::unique_ptr<TDBLogon> TDBObjectFactory::CreateLogon(const std::string& kind) {
    return std::make_unique<TDBLogon>(kind);
}

// ---- TDBFacade --------------------------------------------------------------------------

bool TDBFacade::Disconnect() {
    // factory_ is not owned. It must be non-null and must outlive the facade.
    factory_->GetLogon().Disconnect();
    return !factory_->GetLogon().IsConnected();
}

bool TDBFacade::IsConnected() const {
    return factory_->GetLogon().IsConnected();
}

std::string TDBFacade::GetConnectionInfo() const {
    return factory_->GetDictionary().GetConnectionInfo();
}

}  // namespace quarnel
