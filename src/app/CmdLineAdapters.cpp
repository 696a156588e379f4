/*
 * Adapts the MongoDB and SQLite logon objects and the session object factory to the command-line
 * processor's interfaces. The MongoDB logon resolves its password from the arguments or the
 * environment, connects, then warns on the "cmdline" logger when TLS accepts invalid certificates.
 * The SQLite logon refuses any SQLite password, whether given as an argument, in the environment
 * or in the ini section, and passes the remaining arguments on. The session runner keeps the
 * session loaded by LoadSession until RunLoadedSession builds an outputer and executor around it,
 * runs it with stop signals checked, and frees all three.
 */
#include "app/CmdLineAdapters.h"

#include <unistd.h>

#include <cstdio>
#include <stdexcept>

#include "app/PasswordSources.h"
#include "app/StopSignals.h"
#include "log/Log.h"
#include "session/ConvertOutputer.h"
#include "session/ConvertSession.h"
#include "session/ConvertSessionExecutor.h"
#include "session/ConvertSessionObjectFactory.h"
#include "source/MongoLogon.h"
#include "target/DBObjectFactory.h"
#include "util/MyIniFile.h"
#include "util/TextUtil.h"

namespace quarnel {

namespace {

// The run's own log says when the server's certificate went unchecked.
void WarnWhenTlsUnchecked(TMongoLogon& logon) {
    // The warning needs both the TLS switch and the invalid-certificate allowance; either one
    // alone logs nothing.
    const TMongoConnection& connection = logon.GetConnection();
    if (connection.Server.Tls.Enabled && connection.Server.Tls.AllowInvalidCertificates) {
        TLog::GetLogger("cmdline").Log(llWarn, TlsChecksOffWarning(connection.ConnectedServer()));
    }
}

}  // namespace

bool TMongoCmdLineLogon::LogonFromCmdLine(const std::vector<std::string>& params) {
    const bool connected = logon_.LogonFromCmdLine(ResolveMongoPassword(params));
    // Reached whenever the logon returns, connected or not, so the warning does not depend on the
    // connection's outcome.
    WarnWhenTlsUnchecked(logon_);
    return connected;
}

bool TMongoCmdLineLogon::LogonFromIni(const std::string& fileName, const std::string& section) {
    // The environment's password is handed to the logon before the ini is read.
    logon_.SetFallbackPassword(PasswordFromEnvironment(kMongoPasswordVariable));
    const bool connected = logon_.LogonFromIni(fileName, section);
    WarnWhenTlsUnchecked(logon_);
    return connected;
}

namespace {

// The logon window refuses an SQLite password too: a password would be kept but never used.
constexpr const char* kNoSqlitePassword = "Enciphered SQLite files are not supported";

// Matches only name=value arguments, comparing the text before the first '=' without regard to
// case: "Password=x" matches "password", while a bare "password" does not.
bool IsArgumentNamed(const std::string& param, std::string_view name) {
    const std::size_t eq = param.find('=');
    return eq != std::string::npos && SameText(std::string_view(param).substr(0, eq), name);
}

}  // namespace

bool TDBCmdLineLogon::LogonFromCmdLine(const std::vector<std::string>& params) {
    const TNameValuePairs pairs(params);
    // "sqlite_database" wins over "database"; the name here serves only the error messages.
    std::string file = Trim(pairs.Values("sqlite_database"));
    if (file.empty()) file = Trim(pairs.Values("database"));
    // A non-blank SQLite password raises before any connection is tried, so the run stops at
    // logon.
    if (!Trim(pairs.Values("sqlite_password")).empty())
        throw std::runtime_error("Can not via cmd login database " + file + ". " +
                                 kNoSqlitePassword + ": leave sqlite_password empty.");
    if (!PasswordFromEnvironment(kSqlitePasswordVariable).empty())
        throw std::runtime_error("Can not via cmd login database " + file + ". " +
                                 kNoSqlitePassword + ": unset " + kSqlitePasswordVariable + ".");
    // "Password" is the MongoDB user's password; it never serves the SQLite file.
    std::vector<std::string> lines;
    // Every "password=" argument is dropped, whatever its case: ["database=a.db", "Password=s"]
    // becomes ["database=a.db"].
    for (const auto& param : params)
        if (!IsArgumentNamed(param, "password")) lines.push_back(param);
    return logon_.LogonFromCmdLine(TNameValuePairs(std::move(lines)));
}

bool TDBCmdLineLogon::LogonFromIni(const std::string& fileName, const std::string& section) {
    TMyIniFile ini(fileName);
    // The environment is checked before the section, so with both set the message names the
    // variable.
    if (!PasswordFromEnvironment(kSqlitePasswordVariable).empty())
        throw std::runtime_error("Can not via ini login database " +
                                 ini.ReadString(section, "Database") + ". " + kNoSqlitePassword +
                                 ": unset " + kSqlitePasswordVariable + ".");
    if (!ini.ReadString(section, "Password").empty())
        throw std::runtime_error("Can not via ini login database " +
                                 ini.ReadString(section, "Database") + ". " + kNoSqlitePassword +
                                 ": leave Password of section " + section + " in " + fileName +
                                 " empty.");
    return logon_.LogonFromIni(fileName, section);
}

TFactorySessionRunner::TFactorySessionRunner(TBrevandSessionObjectFactory& factory)
    : factory_(factory) {}

TFactorySessionRunner::~TFactorySessionRunner() = default;

// Defers to the factory instead of the base class's extension test.
bool TFactorySessionRunner::IsSessionFile(const std::string& fileName) {
    return factory_.IsSessionFile(fileName);
}

void TFactorySessionRunner::LoadSession(const std::string& sessionFile) {
    // The previous session is freed first. If loading raises, session_ stays empty and a later
    // RunLoadedSession raises logic_error.
    session_.reset();
    session_ = factory_.LoadSession(sessionFile);
}

bool TFactorySessionRunner::RunLoadedSession(const std::string& sessionFile,
                                             const std::string& logFile) {
    if (!session_) throw std::logic_error("RunLoadedSession: no session loaded");
    std::unique_ptr<TOutputer> outputer;
    // A terminal gets the live progress outputer on standard error, which is still given the log
    // file name; otherwise the factory picks the outputer.
    if (::isatty(STDERR_FILENO)) {
        auto terminal = std::make_unique<TTerminalConvertOutputer>(stderr);
        terminal->SetFileName(logFile);
        outputer = std::move(terminal);
    } else {
        outputer = factory_.NewOutputer(sessionFile, logFile);
    }
    std::unique_ptr<TSessionExecutor> executor = factory_.NewExecutor(sessionFile);
    // The executor holds raw pointers to the session and outputer, so both must outlive it; this
    // is why the frees below run in that order.
    executor->FromCmdLine = true;
    executor->SetSession(session_.get());
    executor->SetOutputer(outputer.get());
    // A stop signal stops the run as Stop does: checked now (it may have come during the logon
    // or the loading) and after every row.
    bool stopped = false;
    // `stopped` makes Stop and its log line happen once, even when the signal stays pending on
    // later checks.
    const auto stopOnSignal = [&] {
        const int signal = PendingStopSignal();
        if (stopped || signal == 0) return;
        stopped = true;
        TLog::GetLogger("cmdline").Info(StopSignalName(signal) +
                                        " received: the run stops after the current row.");
        executor->Stop();
    };
    TConvertRunOptions options;
    options.ProcessMessages = stopOnSignal;
    executor->SetRunOptions(std::move(options));
    stopOnSignal();
    const bool ran = executor->Execute();
    // Only a conversion executor reports per-item outcomes; any other executor's result rests on
    // Execute alone. Example: Execute returns true but one item failed, so the result is false.
    auto* convert = dynamic_cast<TConvertSessionExecutor*>(executor.get());
    const bool allSucceeded = ran && (!convert || convert->AllSucceeded());
    // Freed in the order executor, outputer, session.
    executor.reset();
    outputer.reset();
    session_.reset();
    return allSucceeded;
}

}  // namespace quarnel
