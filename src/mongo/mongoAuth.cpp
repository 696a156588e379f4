/*
 * Implements the MONGODB-CR logon, the logout command, and a fallback chain that tries MONGODB-CR,
 * then SCRAM-SHA-1, then SCRAM-SHA-256. Each command runs against the authentication database
 * through TDatabaseSwitch: its constructor saves the connection's current database and its
 * destructor restores it, so the switch is undone even when a command throws.
 */
#include "mongo/mongoAuth.h"

#include "crypto/Md5.h"
#include "mongo/mongoAuth3.h"

namespace quarnel {

// For example, user "u" with password "p" gives the hex MD5 of "u:mongo:p".
std::string MongoPasswordDigest(std::string_view user, std::string_view password) {
    TMd5 md5;
    md5.Update(user);
    md5.Update(":mongo:");
    md5.Update(password);
    return HexDigest(md5.Final());
}

std::string AuthFailedMessage(std::string_view user) {
    return "MongoWire: failed to authenticate as \"" + std::string(user) + "\"";
}

TDatabaseSwitch::TDatabaseSwitch(TMongoWire& wire, std::string_view database)
    : wire_(wire), saved_(wire.Database()), switched_(!database.empty()) {
    if (switched_) wire_.SetDatabase(std::string(database));
}

TDatabaseSwitch::~TDatabaseSwitch() {
    if (switched_) wire_.SetDatabase(saved_);
}

void AuthenticateCR(TMongoWire& wire, std::string_view user, std::string_view password,
                    std::string_view authDatabase) {
    // The guard has to be a named object; an unnamed temporary would restore the database straight
    // away, before the commands are sent.
    const TDatabaseSwitch useAuthDatabase(wire, authDatabase);
    auto getNonce = NewDocument();
    getNonce->Set_Item("getnonce", Variant(std::int32_t(1)));
    const std::string nonce = VariantText(wire.Get("$cmd", getNonce)->Get_Item("nonce"));
    // The key is the hex MD5 of nonce + user + password digest, so the password itself never goes
    // over the wire.
    const std::string key = Md5Hex(nonce + std::string(user) + MongoPasswordDigest(user, password));
    auto authenticate = NewDocument();
    authenticate->Set_Item("authenticate", Variant(std::int32_t(1)));
    authenticate->Set_Item("nonce", Variant(nonce));
    authenticate->Set_Item("user", Variant(user));
    authenticate->Set_Item("key", Variant(key));
    if (!IsOkOne(wire.Get("$cmd", authenticate)->Get_Item("ok"))) {
        throw EMongoAuthenticationFailed(AuthFailedMessage(user));
    }
}

void Logout(TMongoWire& wire, std::string_view authDatabase) {
    const TDatabaseSwitch useAuthDatabase(wire, authDatabase);
    auto logout = NewDocument();
    logout->Set_Item("logout", Variant(std::int32_t(1)));
    if (!IsOkOne(wire.Get("$cmd", logout)->Get_Item("ok"))) {
        throw EMongoException("MongoWire: logout failed");
    }
}

void Authenticate(TMongoWire& wire, std::string_view user, std::string_view password,
                  std::string_view authDatabase) {
    // catch (...) also swallows transport errors from MONGODB-CR, so SCRAM-SHA-1 is always tried
    // afterwards.
    try {
        AuthenticateCR(wire, user, password, authDatabase);
        return;
    } catch (...) {
        // Servers since 3.0 offer no MONGODB-CR; SCRAM follows.
    }
    try {
        AuthenticateScram(wire, user, password, authDatabase);
        return;
    } catch (const EMongoAuthenticationFailed&) {
        // A user made for SCRAM-SHA-256 only; the message stays the same either way.
    }
    // This call has no handler, so its exception, whether a refusal or a transport error, reaches
    // the caller.
    AuthenticateScramSha256(wire, user, password, authDatabase);
}

}  // namespace quarnel
