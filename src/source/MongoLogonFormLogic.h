#pragma once
// What the MongoDB logon window does with the settings and the connection, apart from its
// controls: the recent-server list, the connect button and the database drop-down.
#include <string>
#include <vector>

namespace quarnel {

class TMongoLogonOption;
class TMongoConnection;

// Use modes of a logon window (same numbering as the target side's).
enum class TMongoFormUseMode {
    fumConfig = 0,
    fumSingleLogon = 1,
    fumMultiLogon = 2,
    fumSwitchLogon = 3
};

// The texts of the window's fields.
struct TMongoLogonFields {
    std::string Username;
    std::string Password;
    bool SavePassword = false;
    std::string Host;
    std::string Port = "27017";
    std::string Database;
    // With a connection string the server and port fields are not used; the other fields,
    // when filled or ticked, win over the string's values.
    std::string ConnectionString;
    bool Tls = false;
    std::string TlsCAFile;
    std::string TlsCertificateKeyFile;
    bool TlsAllowInvalidCertificates = false;
};

class TMongoLogonFormLogic {
  public:
    TMongoLogonFormLogic(TMongoLogonOption& option, TMongoConnection& connection)
        : option_(option), connection_(connection) {}

    TMongoFormUseMode Mode = TMongoFormUseMode::fumSingleLogon;

    // "Source" when the connection is the process-wide MongoDB connection, else "Dest".
    std::string Role() const;

    // Fills the recent list (the entries of the list key, "LastTime" left out) and selects
    // the entry last logged on to in this role, else the first, loading its settings; with
    // an empty list the host becomes "localhost".
    void Bind();
    const std::vector<std::string>& RecentList() const { return recent_; }
    // -1 when the list is empty.
    int SelectedIndex() const { return selected_; }
    // Loads the settings of another entry of the list.
    void SelectRecent(int index);

    // The settings as field texts, and back: texts trimmed, the port as an integer (the
    // integer conversion error when it is not one). With a connection string the server and
    // port are left to it; an unticked TLS box leaves TLS to the string and the TLS files.
    TMongoLogonFields ShowSettings() const;
    void TakeFields(const TMongoLogonFields& fields);
    // Whether the server and port fields take part (not with a connection string).
    static bool UsesServerFields(const TMongoLogonFields& fields);
    // The database a connection string names; empty when it names none or cannot be read.
    static std::string ConnectionStringDatabase(const std::string& text);

    // The connect button. Returns false with Message "Please input Server." when the host and
    // the connection string are empty. A failed connect sets the status "Cannot Connect." and
    // raises the error again. On success the settings are saved under the connection text, which
    // becomes the last server of the role.
    bool Connect(const TMongoLogonFields& fields);
    // After a successful Connect in fumSingleLogon the window closes.
    bool ShouldClose() const { return shouldClose_; }

    // The database drop-down: the server's databases, read through "admin" (connect, list,
    // disconnect) when the database text differs from that of the last fill. `selected` is
    // the entry equal to the text, else 0 (-1 for an empty list).
    std::vector<std::string> DatabaseList(const TMongoLogonFields& fields, int& selected);

    std::string Message;
    // Status label: text and whether it shows an error (red) or a success (green).
    std::string Status;
    bool StatusIsError = false;
    bool StatusIsSuccess = false;
    // Initial status label and connect button caption of the mode.
    std::string InitialStatus() const;
    std::string ConnectCaption() const;

  private:
    TMongoLogonOption& option_;
    TMongoConnection& connection_;
    std::vector<std::string> recent_;
    int selected_ = -1;
    bool shouldClose_ = false;
    bool filled_ = false;
    std::string lastFillText_;
    std::vector<std::string> databases_;
};

}  // namespace quarnel
