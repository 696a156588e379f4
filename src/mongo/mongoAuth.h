#pragma once
// Logon to a MongoDB server: MONGODB-CR, then SCRAM-SHA-1 and SCRAM-SHA-256 (mongoAuth3.h),
// and logout. Nothing here logs: no password, digest, proof or nonce ever leaves this code
// other than as the protocol requires.
#include <string>
#include <string_view>

#include "mongo/mongoWire.h"

namespace quarnel {

// Hex MD5 of user + ":mongo:" + password: what MONGODB-CR and SCRAM-SHA-1 derive from.
std::string MongoPasswordDigest(std::string_view user, std::string_view password);

// "MongoWire: failed to authenticate as " + the user name in double quotes.
std::string AuthFailedMessage(std::string_view user);

// The MONGODB-CR exchange on the connection's database, or on `authDatabase` when that is
// not empty. Raises EMongoAuthenticationFailed when the server refuses.
void AuthenticateCR(TMongoWire& wire, std::string_view user, std::string_view password,
                    std::string_view authDatabase = {});

// Sends {logout: 1}; EMongoException "MongoWire: logout failed" unless its "ok" is 1.
void Logout(TMongoWire& wire, std::string_view authDatabase = {});

// Tries MONGODB-CR, then SCRAM-SHA-1, then SCRAM-SHA-256; the first that succeeds ends the
// logon. When all fail, raises EMongoAuthenticationFailed with the SCRAM failure's message.
// Transport errors of the last attempt pass through unchanged.
void Authenticate(TMongoWire& wire, std::string_view user, std::string_view password,
                  std::string_view authDatabase = {});

// Switches the connection to another database for the life of the guard (no switch when
// the name is empty).
class TDatabaseSwitch {
  public:
    TDatabaseSwitch(TMongoWire& wire, std::string_view database);
    ~TDatabaseSwitch();
    TDatabaseSwitch(const TDatabaseSwitch&) = delete;
    TDatabaseSwitch& operator=(const TDatabaseSwitch&) = delete;

  private:
    TMongoWire& wire_;
    std::string saved_;
    bool switched_;
};

}  // namespace quarnel
