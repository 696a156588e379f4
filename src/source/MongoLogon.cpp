/*
 * Connects one MongoDB logon's settings object to its connection. Settings come from an ini
 * section, name=value arguments or the logon window, and ApplyToConnection copies them into the
 * connection before Connect opens it.
 */
#include "source/MongoLogon.h"

#include <stdexcept>

#include "source/MongoLogonFormLogic.h"

namespace quarnel {

TMongoLogon::TMongoLogon()
    : option_(std::make_unique<TMongoLogonOption>()),
      connection_(std::make_unique<TMongoConnection>()) {}

TMongoLogon::~TMongoLogon() = default;

TMongoLogonFormLogic& TMongoLogon::GetLogonForm() {
    // The window logic is made once, but Bind runs on every call and reloads the recent list and
    // the selected entry's settings.
    if (!form_) form_ = std::make_unique<TMongoLogonFormLogic>(*option_, *connection_);
    form_->Bind();
    return *form_;
}

bool TMongoLogon::LogonFromIni(const std::string& fileName, const std::string& sectionName) {
    try {
        option_->LoadFromIni(fileName, sectionName);
        // The fallback password is used only when the loaded section has an empty password.
        if (option_->Password.empty()) option_->Password = fallbackPassword_;
        option_->ApplyToConnection(*connection_);
        connection_->Connect();
    } catch (const std::exception& e) {
        // When the settings name no database, the one from the connection is shown, for instance
        // one taken from a connection string.
        const std::string& database =
            option_->Database.empty() ? connection_->Database : option_->Database;
        throw std::runtime_error("Can not via ini login database " + database + ". " + e.what());
    }
    return connection_->IsConnected();
}

bool TMongoLogon::LogonFromCmdLine(const std::vector<std::string>& params) {
    // Unlike LogonFromIni, loading and applying the arguments sit outside the try, so their errors
    // propagate without the "Can not via cmd" prefix.
    option_->LoadFromCmdLine(TNameValuePairs(params));
    option_->ApplyToConnection(*connection_);
    try {
        connection_->Connect();
    } catch (const std::exception& e) {
        // With a connection string the database may come from the string.
        const std::string& database =
            option_->Database.empty() ? connection_->Database : option_->Database;
        throw std::runtime_error("Can not via cmd login database " + database + ". " + e.what());
    }
    return connection_->IsConnected();
}

void TMongoLogon::Disconnect() {
    connection_->Disconnect();
}

bool TMongoLogon::IsConnected() {
    return connection_->IsConnected();
}

std::string TMongoLogon::GetConnectionText() const {
    return TMongoLogonOption::GetConnectionText(*connection_);
}

}  // namespace quarnel
