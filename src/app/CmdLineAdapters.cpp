#include "app/CmdLineAdapters.h"

#include <unistd.h>

#include <cstdio>
#include <stdexcept>

#include "log/Log.h"
#include "session/ConvertOutputer.h"
#include "session/ConvertSession.h"
#include "session/ConvertSessionExecutor.h"
#include "session/ConvertSessionObjectFactory.h"
#include "source/MongoLogon.h"
#include "target/DBObjectFactory.h"

namespace quarnel {

namespace {

// The run's own log says when the server's certificate went unchecked.
void WarnWhenTlsUnchecked(TMongoLogon& logon) {
    const TMongoConnection& connection = logon.GetConnection();
    if (connection.Server.Tls.Enabled && connection.Server.Tls.AllowInvalidCertificates) {
        TLog::GetLogger("cmdline").Log(llWarn, TlsChecksOffWarning(connection.ConnectedServer()));
    }
}

}  // namespace

bool TMongoCmdLineLogon::LogonFromCmdLine(const std::vector<std::string>& params) {
    const bool connected = logon_.LogonFromCmdLine(params);
    WarnWhenTlsUnchecked(logon_);
    return connected;
}

bool TMongoCmdLineLogon::LogonFromIni(const std::string& fileName, const std::string& section) {
    const bool connected = logon_.LogonFromIni(fileName, section);
    WarnWhenTlsUnchecked(logon_);
    return connected;
}

bool TDBCmdLineLogon::LogonFromCmdLine(const std::vector<std::string>& params) {
    return logon_.LogonFromCmdLine(TNameValuePairs(params));
}

bool TDBCmdLineLogon::LogonFromIni(const std::string& fileName, const std::string& section) {
    return logon_.LogonFromIni(fileName, section);
}

TFactorySessionRunner::TFactorySessionRunner(TBrevandSessionObjectFactory& factory)
    : factory_(factory) {}

TFactorySessionRunner::~TFactorySessionRunner() = default;

bool TFactorySessionRunner::IsSessionFile(const std::string& fileName) {
    return factory_.IsSessionFile(fileName);
}

void TFactorySessionRunner::LoadSession(const std::string& sessionFile) {
    session_.reset();
    session_ = factory_.LoadSession(sessionFile);
}

bool TFactorySessionRunner::RunLoadedSession(const std::string& sessionFile,
                                             const std::string& logFile) {
    if (!session_) throw std::logic_error("RunLoadedSession: no session loaded");
    std::unique_ptr<TOutputer> outputer;
    if (::isatty(STDERR_FILENO)) {
        auto terminal = std::make_unique<TTerminalConvertOutputer>(stderr);
        terminal->SetFileName(logFile);
        outputer = std::move(terminal);
    } else {
        outputer = factory_.NewOutputer(sessionFile, logFile);
    }
    std::unique_ptr<TSessionExecutor> executor = factory_.NewExecutor(sessionFile);
    executor->FromCmdLine = true;
    executor->SetSession(session_.get());
    executor->SetOutputer(outputer.get());
    const bool ran = executor->Execute();
    auto* convert = dynamic_cast<TConvertSessionExecutor*>(executor.get());
    const bool allSucceeded = ran && (!convert || convert->AllSucceeded());
    // Freed in the order executor, outputer, session.
    executor.reset();
    outputer.reset();
    session_.reset();
    return allSucceeded;
}

}  // namespace quarnel
