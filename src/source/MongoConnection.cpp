#include "source/MongoConnection.h"

#include <stdexcept>

#include "log/Log.h"
#include "mongo/bsonUtils.h"
#include "mongo/mongoAuth.h"
#include "mongo/mongoWire.h"

namespace quarnel {

TMongoConnection::TMongoConnection() = default;
TMongoConnection::~TMongoConnection() = default;

void TMongoConnection::Connect() {
    wire_.reset();
    if (Port < 1 || Port > 65535) throw std::runtime_error("Invalid port " + std::to_string(Port));
    auto wire = std::make_unique<TMongoWire>(Database);
    wire->Open(Host, static_cast<std::uint16_t>(Port));
    if (!Username.empty() && !Password.empty()) {
        try {
            // MONGODB-CR first, then the SCRAM mechanisms.
            Authenticate(*wire, Username, Password, AuthDatabase);
        } catch (const std::exception& e) {
            // The half-open connection is freed with `wire`.
            throw std::runtime_error(e.what());
        }
    }
    wire_ = std::move(wire);
}

void TMongoConnection::Disconnect() {
    if (!wire_) return;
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
    return BsonToJson(wire.RunCommand(JsonToBson(commandJson)));
}

std::string TMongoConnection::GetServerVersion() {
    return RunCommand("{ \"buildInfo\" : 1 }");
}

// ---- TMongoDictionary ---------------------------------------------------------------------

namespace {

// Appends the names of a batch (an array of documents) to the list.
void AddNames(const Variant& batch, std::vector<std::string>& names) {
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
    if (ListCollectionsBatchSize > 0) {
        command->Set_Item(
            "cursor",
            Variant(JsonToBson("{ batchSize: " + std::to_string(ListCollectionsBatchSize) + " }")));
    }
    const IBSONDocumentPtr answer = wire.RunCommand(command);
    std::vector<std::string> names;
    const Variant cursor = answer->Get_Item("cursor");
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
