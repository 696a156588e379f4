/*
 * Opens, authenticates and closes the program's wire connection to a MongoDB server, and lists
 * databases and collections through it. Connect builds seed hosts, lets SelectMongoServer choose a
 * server, authenticates on that wire, and only then stores the wire and its address, so a failed
 * Connect leaves the object closed. Wire() is the gate for every later call and raises while
 * closed. TMongoDictionary borrows the connection through it, switching the wire's database for
 * listDatabases and following listCollections cursors with getMore.
 */
#include "source/MongoConnection.h"

#include <stdexcept>

#include "log/Log.h"
#include "mongo/bsonUtils.h"
#include "mongo/mongoAuth.h"
#include "mongo/mongoAuth3.h"
#include "mongo/mongoWire.h"
#include "util/TextUtil.h"

namespace quarnel {

TMongoConnection::TMongoConnection() = default;
TMongoConnection::~TMongoConnection() = default;

void TMongoConnection::Connect() {
    // The earlier wire is dropped first, so an exception later in Connect leaves no connection
    // open.
    wire_.reset();
    std::vector<TMongoHostPort> seeds = Server.Hosts;
    // Host and Port are used only when neither a host list nor an SRV name is given. The range
    // check comes before narrowing to 16 bits, so 70000 is rejected instead of wrapping.
    if (seeds.empty() && Server.SrvHost.empty()) {
        if (Port < 1 || Port > 65535)
            throw std::runtime_error("Invalid port " + std::to_string(Port));
        seeds.push_back({Host, static_cast<std::uint16_t>(Port)});
    }
    TSelectedServer selected = SelectMongoServer(Database, seeds, Server);
    const std::string where = HostPortText(selected.Address.Host, selected.Address.Port);
    // Both a user name and a password are needed to authenticate; with only one, the connection
    // stays unauthenticated.
    if (!Username.empty() && !Password.empty()) {
        const std::string authDatabase =
            AuthDatabase.empty() ? selected.DnsAuthSource : AuthDatabase;
        try {
            AuthenticateWith(*selected.Wire, Server.AuthMechanism, Username, Password,
                             authDatabase);
        } catch (const EMongoAuthenticationFailed& e) {
            // The half-open connection is freed with `selected`.
            throw std::runtime_error(std::string(e.what()) + " on " + where);
        } catch (const std::exception& e) {
            throw std::runtime_error(where + ": " + e.what());
        }
    }
    // The warning is logged on every successful Connect with unchecked certificates.
    if (Server.Tls.Enabled && Server.Tls.AllowInvalidCertificates) {
        TLog::Global().Log(llWarn, TlsChecksOffWarning(where));
    }
    // The wire is stored only after selection and authentication have succeeded.
    wire_ = std::move(selected.Wire);
    connectedTo_ = selected.Address;
}

std::string TMongoConnection::ConnectedServer() const {
    return wire_ ? HostPortText(connectedTo_.Host, connectedTo_.Port) : std::string();
}

std::string TlsChecksOffWarning(const std::string& server) {
    return "TLS certificate checks are off for " + server +
           " (tlsAllowInvalidCertificates): the server's identity is not verified";
}

void AuthenticateWith(TMongoWire& wire, const std::string& mechanism, const std::string& user,
                      const std::string& password, const std::string& authDatabase) {
    // Names are compared in upper case, so "scram-sha-256" matches. An unknown name throws before
    // anything is sent.
    const std::string m = Upper(mechanism);
    if (m.empty() || m == "DEFAULT") {
        // MONGODB-CR first, then the SCRAM mechanisms.
        Authenticate(wire, user, password, authDatabase);
    } else if (m == "SCRAM-SHA-1") {
        AuthenticateScram(wire, user, password, authDatabase);
    } else if (m == "SCRAM-SHA-256") {
        AuthenticateScramSha256(wire, user, password, authDatabase);
    } else if (m == "MONGODB-CR") {
        AuthenticateCR(wire, user, password, authDatabase);
    } else {
        throw std::runtime_error(UnsupportedMechanismMessage(mechanism));
    }
}

std::string UnsupportedMechanismMessage(const std::string& mechanism) {
    return "authMechanism " + mechanism +
           " is not supported; use SCRAM-SHA-256, SCRAM-SHA-1 or MONGODB-CR";
}

void TMongoConnection::Disconnect() {
    if (!wire_) return;
    // Uses the same condition as Connect's authentication. If Logout throws, the reset below is
    // skipped and the wire stays open.
    if (!Username.empty() && !Password.empty()) Logout(*wire_, AuthDatabase);
    wire_.reset();
}

bool TMongoConnection::IsConnected() {
    return wire_ && wire_->Ping();
}

TMongoWire& TMongoConnection::Wire() {
    if (!wire_) throw EMongoNotConnected("MongoWire: not connected");
    return *wire_;
}

std::string TMongoConnection::RunCommand(const std::string& commandJson) {
    TLog::Global().Debug("RunCommand: " + commandJson);
    TMongoWire& wire = Wire();
    // The JSON text becomes BSON for the wire, and the BSON answer is turned back into JSON.
    return BsonToJson(wire.RunCommand(JsonToBson(commandJson)));
}

std::string TMongoConnection::GetServerVersion() {
    return RunCommand("{ \"buildInfo\" : 1 }");
}

// ---- TMongoDictionary ---------------------------------------------------------------------

namespace {

// Appends the names of a batch (an array of documents) to the list.
void AddNames(const Variant& batch, std::vector<std::string>& names) {
    // A batch that is not an array adds nothing; items that are not documents, or whose name is
    // not text, are skipped.
    if (!batch.IsArray()) return;
    const std::size_t n = batch.ArrayLength();
    for (std::size_t i = 0; i < n; ++i) {
        const Variant item = batch.ArrayItem(i);
        if (!item.IsDocument()) continue;
        const Variant name = item.AsDocument()->Get_Item("name");
        if (name.IsText()) names.push_back(name.AsText());
    }
}

}  // namespace

std::vector<std::string> TMongoDictionary::GetDatabaseNames() {
    TMongoWire& wire = connection_->Wire();
    TLog::Global().Debug("RunCommand: { listDatabases: 1 }");
    // MongoDB answers listDatabases on "admin" only; the connection's database comes back after.
    const std::string database = wire.Database();
    wire.SetDatabase("admin");
    IBSONDocumentPtr answer;
    try {
        answer = wire.RunCommand(JsonToBson("{ listDatabases: 1 }"));
    } catch (...) {
        wire.SetDatabase(database);
        throw;
    }
    wire.SetDatabase(database);
    std::vector<std::string> names;
    AddNames(answer->Get_Item("databases"), names);
    return names;
}

std::vector<std::string> TMongoDictionary::GetCollectionNames() {
    TMongoWire& wire = connection_->Wire();
    TLog::Global().Debug("RunCommand: { listCollections: 1 }");
    IBSONDocumentPtr command = JsonToBson("{ listCollections: 1 }");
    // A cursor batch size is added only when it is positive.
    if (ListCollectionsBatchSize > 0) {
        command->Set_Item(
            "cursor",
            Variant(JsonToBson("{ batchSize: " + std::to_string(ListCollectionsBatchSize) + " }")));
    }
    const IBSONDocumentPtr answer = wire.RunCommand(command);
    std::vector<std::string> names;
    const Variant cursor = answer->Get_Item("cursor");
    // An answer without a cursor document gives an empty list.
    if (!cursor.IsDocument()) return names;
    IBSONDocumentPtr current = cursor.AsDocument();
    AddNames(current->Get_Item("firstBatch"), names);
    // Later batches: a database with more collections than one batch lists them all.
    std::string collection = "$cmd.listCollections";
    const Variant ns = current->Get_Item("ns");
    if (ns.IsText()) {
        const std::size_t dot = ns.AsText().find('.');
        if (dot != std::string::npos) collection = ns.AsText().substr(dot + 1);
    }
    for (;;) {
        const Variant id = current->Get_Item("id");
        // A cursor id of 0, or one that is not an integer, means no batches remain.
        if (!id.IsInteger() || id.AsInt64() == 0) break;
        const IBSONDocumentPtr getMore = NewDocument();
        getMore->Set_Item("getMore", Variant(id.AsInt64()));
        getMore->Set_Item("collection", Variant(collection));
        const IBSONDocumentPtr more = wire.RunCommand(getMore);
        const Variant next = more->Get_Item("cursor");
        if (!next.IsDocument()) break;
        current = next.AsDocument();
        const std::size_t before = names.size();
        AddNames(current->Get_Item("nextBatch"), names);
        // A server that keeps its cursor open without sending names would hold us forever.
        if (names.size() == before) break;
    }
    return names;
}

}  // namespace quarnel
