/*
 * Holds the logon window's behaviour apart from its controls, working on a settings object and a
 * connection it does not own. Bind and SelectRecent load the recent-server list and the chosen
 * entry's settings. ShowSettings and TakeFields move values between the settings and the field
 * texts. Connect and DatabaseList take the fields, apply them to the connection and open it.
 * Status, Message and ShouldClose report the result to the window.
 */
#include "source/MongoLogonFormLogic.h"

#include <algorithm>
#include <stdexcept>

#include "rows/DataReader.h"
#include "source/MongoConnection.h"
#include "source/MongoConnectionString.h"
#include "source/MongoGlobalStore.h"
#include "source/MongoLogonOption.h"
#include "source/MongoObjectFactory.h"
#include "util/TextUtil.h"

namespace quarnel {
namespace {}  // namespace

std::string TMongoLogonFormLogic::Role() const {
    TMongoObjectFactory* factory = GetMongoObjectFactory();
    // The role is decided by whether this connection is the same object as the process-wide
    // factory's connection.
    return factory && &factory->GetConnection() == &connection_ ? "Source" : "Dest";
}

void TMongoLogonFormLogic::Bind() {
    recent_ = option_.LoadServerList();
    // The selection is reset first so that it stays -1 when the list turns out empty.
    selected_ = -1;
    if (recent_.empty()) {
        option_.Host = "localhost";
        return;
    }
    const std::string last = option_.GetLastServer(Role());
    const auto it = std::find(recent_.begin(), recent_.end(), last);
    // When the role's last server is no longer in the list, the first entry is loaded instead.
    SelectRecent(it == recent_.end() ? 0 : static_cast<int>(it - recent_.begin()));
}

void TMongoLogonFormLogic::SelectRecent(int index) {
    if (index < 0 || index >= static_cast<int>(recent_.size()))
        throw std::out_of_range("List index out of bounds (" + std::to_string(index) + ")");
    option_.LoadFromRegistry(recent_[index]);
    selected_ = index;
}

TMongoLogonFields TMongoLogonFormLogic::ShowSettings() const {
    TMongoLogonFields f;
    f.Username = option_.Username;
    f.Password = option_.Password;
    f.SavePassword = option_.SavePassword;
    f.Host = option_.Host;
    f.Port = std::to_string(option_.Port);
    f.Database = option_.Database;
    f.ConnectionString = option_.ConnectionString;
    f.Tls = option_.Tls.value_or(false);
    f.TlsCAFile = option_.TlsCAFile;
    f.TlsCertificateKeyFile = option_.TlsCertificateKeyFile;
    f.TlsAllowInvalidCertificates = option_.TlsAllowInvalidCertificates.value_or(false);
    return f;
}

bool TMongoLogonFormLogic::UsesServerFields(const TMongoLogonFields& fields) {
    return TrimControl(fields.ConnectionString).empty();
}

std::string TMongoLogonFormLogic::ConnectionStringDatabase(const std::string& text) {
    try {
        return ParseMongoConnectionString(TrimControl(text)).Database;
    } catch (const std::exception&) {
        return {};
    }
}

void TMongoLogonFormLogic::TakeFields(const TMongoLogonFields& fields) {
    const bool serverFields = UsesServerFields(fields);
    // The port is converted before any field is assigned, so bad port text throws with the
    // settings still unchanged. With a connection string, the port is 0 and the host is empty.
    const int port = serverFields ? StrToInt(TrimControl(fields.Port)) : 0;
    option_.Username = TrimControl(fields.Username);
    option_.Password = TrimControl(fields.Password);
    option_.SavePassword = fields.SavePassword;
    option_.Host = serverFields ? TrimControl(fields.Host) : std::string();
    option_.Port = port;
    option_.Database = TrimControl(fields.Database);
    option_.ConnectionString = TrimControl(fields.ConnectionString);
    // A check box cannot say "as the string says": unticked leaves the choice to the string
    // and to the TLS files, which turn TLS on.
    auto flag = [](bool ticked) { return ticked ? std::optional<bool>(true) : std::nullopt; };
    option_.Tls = flag(fields.Tls);
    option_.TlsAllowInvalidCertificates = flag(fields.TlsAllowInvalidCertificates);
    option_.TlsCAFile = TrimControl(fields.TlsCAFile);
    option_.TlsCertificateKeyFile = TrimControl(fields.TlsCertificateKeyFile);
}

bool TMongoLogonFormLogic::Connect(const TMongoLogonFields& fields) {
    shouldClose_ = false;
    StatusIsError = StatusIsSuccess = false;
    if (TrimControl(fields.Host).empty() && TrimControl(fields.ConnectionString).empty()) {
        Message = "Please input Server.";
        return false;
    }
    Status = "Connecting ...";
    try {
        // A bad port text fails here; the status must not stay at "Connecting ...".
        TakeFields(fields);
        option_.ApplyToConnection(connection_);
        connection_.Connect();
    } catch (const std::exception& e) {
        // An exception whose trimmed message is exactly this text is swallowed, and the result
        // then depends on IsConnected.
        if (TrimControl(e.what()) != "The operation completed successfully") {
            Status = "Cannot Connect.";
            StatusIsError = true;
            throw;
        }
    }
    if (!connection_.IsConnected()) return false;
    const std::string entry = TMongoLogonOption::GetConnectionText(connection_);
    // The connection text is both the key under which the settings are saved and the role's last
    // server.
    option_.SaveToRegistry(entry);
    option_.SetLastServer(entry, Role());
    Status = Mode == TMongoFormUseMode::fumConfig ? "Successful!" : "Connected.";
    StatusIsSuccess = true;
    shouldClose_ = Mode == TMongoFormUseMode::fumSingleLogon;
    return true;
}

std::vector<std::string> TMongoLogonFormLogic::DatabaseList(const TMongoLogonFields& fields,
                                                            int& selected) {
    // The list is read once and read again only when the database text changes; any other change
    // to the fields reuses the cached names.
    if (!filled_ || fields.Database != lastFillText_) {
        TakeFields(fields);
        option_.ApplyToConnection(connection_);
        // Overrides the database set by ApplyToConnection so the listing runs through "admin".
        connection_.Database = "admin";
        connection_.Connect();
        std::vector<std::string> names;
        try {
            names = TMongoDictionary(connection_).GetDatabaseNames();
        } catch (...) {
            // Leave nothing open behind a failed listing.
            try {
                connection_.Disconnect();
            } catch (...) {
            }
            throw;
        }
        connection_.Disconnect();
        databases_ = std::move(names);
        lastFillText_ = fields.Database;
        filled_ = true;
    }
    const auto it = std::find(databases_.begin(), databases_.end(), fields.Database);
    selected = databases_.empty()
                   ? -1
                   : (it == databases_.end() ? 0 : static_cast<int>(it - databases_.begin()));
    return databases_;
}

std::string TMongoLogonFormLogic::InitialStatus() const {
    return Mode == TMongoFormUseMode::fumConfig ? "" : "Not Connected.";
}

std::string TMongoLogonFormLogic::ConnectCaption() const {
    return Mode == TMongoFormUseMode::fumConfig ? "Test Connection" : "Connect";
}

}  // namespace quarnel
