#pragma once
// The command-line processor's logons and session runner over the real objects: the MongoDB
// and SQLite logon objects, and the session object factory with its executor and outputer.
#include <memory>
#include <string>
#include <vector>

#include "app/CmdLineProcessor.h"

namespace quarnel {

class TMongoLogon;
class TDBLogon;
class TConvertSession;
class TBrevandSessionObjectFactory;

class TMongoCmdLineLogon : public ICmdLineLogon {
  public:
    explicit TMongoCmdLineLogon(TMongoLogon& logon) : logon_(logon) {}
    bool LogonFromCmdLine(const std::vector<std::string>& params) override;
    bool LogonFromIni(const std::string& fileName, const std::string& section) override;

  private:
    TMongoLogon& logon_;
};

class TDBCmdLineLogon : public ICmdLineLogon {
  public:
    explicit TDBCmdLineLogon(TDBLogon& logon) : logon_(logon) {}
    bool LogonFromCmdLine(const std::vector<std::string>& params) override;
    bool LogonFromIni(const std::string& fileName, const std::string& section) override;

  private:
    TDBLogon& logon_;
};

class TFactorySessionRunner : public ISessionRunner {
  public:
    explicit TFactorySessionRunner(TBrevandSessionObjectFactory& factory);
    ~TFactorySessionRunner() override;

    bool IsSessionFile(const std::string& fileName) override;
    void LoadSession(const std::string& sessionFile) override;
    // When standard error is a terminal, each item also shows a live progress line there.
    bool RunLoadedSession(const std::string& sessionFile, const std::string& logFile) override;

  private:
    TBrevandSessionObjectFactory& factory_;
    std::unique_ptr<TConvertSession> session_;
};

}  // namespace quarnel
