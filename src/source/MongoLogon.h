#pragma once
// The MongoDB logon object: the logon settings, the connection, and the logon window's logic.
#include <memory>
#include <string>
#include <vector>

#include "source/MongoConnection.h"
#include "source/MongoLogonOption.h"

namespace quarnel {

class TMongoLogonFormLogic;

class TMongoLogon {
  public:
    TMongoLogon();
    ~TMongoLogon();
    TMongoLogon(const TMongoLogon&) = delete;
    TMongoLogon& operator=(const TMongoLogon&) = delete;

    // The logon window's logic, bound to the settings and the connection (the recent list
    // loaded); made on first use and owned here.
    TMongoLogonFormLogic& GetLogonForm();
    TMongoLogonOption& GetLogonOption() { return *option_; }
    TMongoConnection& GetConnection() { return *connection_; }

    // Logon with the settings of a section of a settings or session file. Any error becomes
    // "Can not via ini login database " + Database + ". " + its message. A section without a
    // password uses the fallback password, when one is set.
    bool LogonFromIni(const std::string& fileName, const std::string& sectionName);
    void SetFallbackPassword(std::string password) { fallbackPassword_ = std::move(password); }
    // Logon with name=value arguments. Errors of the arguments propagate unchanged; connect
    // errors become "Can not via cmd login database " + Database + ". " + their message.
    bool LogonFromCmdLine(const std::vector<std::string>& params);
    void Disconnect();
    bool IsConnected();
    std::string GetConnectionText() const;

  private:
    std::unique_ptr<TMongoLogonFormLogic> form_;
    std::unique_ptr<TMongoLogonOption> option_;
    std::unique_ptr<TMongoConnection> connection_;
    std::string fallbackPassword_;
};

}  // namespace quarnel
