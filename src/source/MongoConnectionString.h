#pragma once
// MongoDB connection strings: mongodb://[user[:password]@]host[:port][,host[:port]...]
// [/database][?options] and mongodb+srv://host[/database][?options].
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace quarnel {

// A malformed string or an unknown option; the message names the part at fault and never
// contains the password.
class EMongoConnectionStringError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

struct TMongoHostPort {
    std::string Host;
    std::uint16_t Port = 27017;
    bool operator==(const TMongoHostPort&) const = default;
};

enum class TReadPreferenceMode {
    Primary,
    PrimaryPreferred,
    Secondary,
    SecondaryPreferred,
    Nearest
};

// "primary", "primaryPreferred", ...
const char* ReadPreferenceName(TReadPreferenceMode mode);

// What a connection string says; options it does not give stay empty.
struct TMongoConnectionString {
    bool Srv = false;
    // The hosts; for mongodb+srv:// the one name whose SRV records list them.
    std::vector<TMongoHostPort> Hosts;
    std::optional<std::string> Username;
    std::optional<std::string> Password;
    std::string Database;
    std::optional<std::string> AuthSource;
    std::optional<std::string> AuthMechanism;
    std::optional<bool> Tls;
    std::optional<std::string> TlsCAFile;
    std::optional<std::string> TlsCertificateKeyFile;
    std::optional<bool> TlsAllowInvalidCertificates;
    std::optional<std::string> ReplicaSet;
    std::optional<TReadPreferenceMode> ReadPreference;
    std::optional<bool> DirectConnection;
    std::optional<int> ConnectTimeoutMS;
    std::optional<int> SocketTimeoutMS;
    std::optional<int> ServerSelectionTimeoutMS;
};

// Raises EMongoConnectionStringError "Invalid connection string: " + the part + ": " + why.
// Option names compare without regard to case. Options that only tune a driver's pool, writes
// or monitoring (appName, retryWrites, w, maxPoolSize, ...) are accepted and have no effect
// on reading.
TMongoConnectionString ParseMongoConnectionString(std::string_view text);

// Applies the options of a mongodb+srv:// host's TXT record ("authSource=admin&replicaSet=x");
// only authSource and replicaSet may appear there, and options of the string itself win.
void ApplySrvTxtOptions(TMongoConnectionString& target, std::string_view txt);

// The string with its password replaced by "*****", for showing and logging.
std::string MaskConnectionStringPassword(std::string_view text);
// The string without its password (the user name kept); the decoded password goes to
// `password` when one was there. A malformed string comes back unchanged.
std::string RemoveConnectionStringPassword(std::string_view text, std::string* password);

// Percent-decoding; EMongoConnectionStringError naming `part` on a malformed escape.
std::string PercentDecode(std::string_view text, std::string_view part);

}  // namespace quarnel
