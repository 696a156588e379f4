/*
 * Serves the session-service interface from the public maps of FakeSessionServices. NewMongoReader
 * and ConfigMongoReader make readers that, on Open, load one stored collection into a
 * TMemoryDataReader. DiscoverFields reports that collection's columns as present in every row. The
 * catalogue calls read the tables map, and CreateTable adds entries to it. Each reader keeps a
 * pointer back to the services, so the services must outlive their readers. Calls also record what
 * they were asked (readersMade, lastSettings, discoveries, createdTables) for tests to check.
 */
#include "FakeSessionServices.h"

#include <stdexcept>

#include "rows/TableStruct.h"
#include "session/SourceOptions.h"
#include "source/MongoUtil.h"

namespace quarnel::test {

namespace {

// A reader over one collection of the fake server, chosen by the settings.
class FakeMongoReader : public TDataReader {
  public:
    // Holds a pointer to the services rather than a copy, so collections added to the services
    // after the reader is made are still seen by Open.
    explicit FakeMongoReader(FakeSessionServices& services) : services_(&services) {}

    std::string ClassName() const override { return "TMongoReader"; }
    // Configure must come before Open, because Open picks the collection from these settings.
    void Configure(const TMongoReaderSettings& settings) { settings_ = settings; }

    void Open() override {
        // Table sources take their name from SourceCollectionName; other kinds parse the query
        // text, so "db.events.find({n: {$gte: 19}})" opens "events". Every stored row is served,
        // whatever the query's filter.
        const std::string name =
            settings_.SourceKind == TSourceKind::Table
                ? SourceCollectionName(settings_.SourceKind, settings_.QueryText)
                : QuerySourceName(settings_.QueryText);
        auto it = services_->collections.find(name);
        // An unknown name throws runtime_error before rows_ is set.
        if (it == services_->collections.end())
            throw std::runtime_error("Collection not found: " + name);
        rows_ = std::make_unique<TMemoryDataReader>(it->second.columns, it->second.rows);
        rows_->Open();
    }
    void Close() override {
        if (rows_) rows_->Close();
    }
    // These calls use rows_ without a check, so they need a successful Open first; CurrentIndex,
    // RecordCount and ColumnCount instead answer 0, -1 and 0 before Open.
    void GotoIndex(int index) override { rows_->GotoIndex(index); }
    bool HasRecord() override { return rows_->HasRecord(); }
    void Next() override { rows_->Next(); }
    int CurrentIndex() override { return rows_ ? rows_->CurrentIndex() : 0; }
    std::string ColumnName(int column) override { return rows_->ColumnName(column); }
    std::string ColumnValue(int column) override { return rows_->ColumnValue(column); }
    int RecordCount() override { return rows_ ? rows_->RecordCount() : -1; }
    int ColumnCount() override { return rows_ ? rows_->ColumnCount() : 0; }
    std::string SourceInfo() override { return settings_.QueryText; }
    std::string BadFileName() override { return {}; }

  private:
    FakeSessionServices* services_;
    TMongoReaderSettings settings_;
    std::unique_ptr<TMemoryDataReader> rows_;
};

// Any catalogue type not listed, such as "TEXT", reads back as ftString.
TFieldType TypeOfDBType(const std::string& type) {
    if (type == "INTEGER") return TFieldType::ftInteger;
    if (type == "REAL") return TFieldType::ftFloat;
    if (type == "DATETIME") return TFieldType::ftDateTime;
    return TFieldType::ftString;
}

// Used by CreateTable; ftTimeStamp also becomes DATETIME, so it reads back through TypeOfDBType as
// ftDateTime, and every other name, such as "ftString", becomes TEXT.
std::string DBTypeOfFieldType(const std::string& typeName) {
    if (typeName == "ftInteger") return "INTEGER";
    if (typeName == "ftFloat") return "REAL";
    if (typeName == "ftDateTime" || typeName == "ftTimeStamp") return "DATETIME";
    return "TEXT";
}

}  // namespace

FakeSessionServices::FakeSessionServices() = default;
FakeSessionServices::~FakeSessionServices() = default;

std::unique_ptr<TDataReader> FakeSessionServices::NewMongoReader() {
    ++readersMade;
    return std::make_unique<FakeMongoReader>(*this);
}

void FakeSessionServices::ConfigMongoReader(TDataReader& reader,
                                            const TMongoReaderSettings& settings) {
    lastSettings = settings;
    // A reference dynamic_cast throws std::bad_cast when the reader was not made by
    // NewMongoReader.
    dynamic_cast<FakeMongoReader&>(reader).Configure(settings);
}

TDiscoveryResult FakeSessionServices::DiscoverFields(const TMongoReaderSettings& source,
                                                     const TDiscoverySettings& settings,
                                                     const TDiscoveryProgress&) {
    discoveries.push_back(settings);
    TDiscoveryResult result;
    // Unlike Open, the lookup uses SourceCollectionName for every source kind; an unknown
    // collection gives a default-constructed result.
    auto it = collections.find(SourceCollectionName(source.SourceKind, source.QueryText));
    if (it == collections.end()) return result;
    result.Root.Count = static_cast<std::int64_t>(it->second.rows.size());
    // Each column is counted in every row: a collection of 3 rows with columns n and kind gives
    // Root.Count 3 and a Count of 3 on both fields.
    for (const std::string& column : it->second.columns) {
        result.Root.Fields.emplace_back(column);
        result.Root.Fields.back().Count = result.Root.Count;
    }
    return result;
}

std::vector<std::string> FakeSessionServices::TableNames(const std::string&) {
    std::vector<std::string> names;
    // The schema is ignored, and the names come out in the map's sorted order.
    for (const auto& [name, table] : tables) names.push_back(name);
    return names;
}

void FakeSessionServices::FillTableStruct(TDBTableStruct& target) {
    // A missing table has no fields, as the catalogue reports it.
    auto it = tables.find(target.Table);
    if (it == tables.end()) return;
    std::vector<std::string> names;
    // Column order follows the stored fields vector, and each type is set both as the catalogue
    // text and as the matching field type.
    for (const auto& [name, type] : it->second.fields) {
        names.push_back(name);
        target.FieldDBTypes.SetValue(name, type);
        target.FieldTypes[name] = TypeOfDBType(type);
    }
    target.AllFieldNames.Assign(names);
    target.SetFieldNames(names);
}

std::string FakeSessionServices::NewTableName(const std::string& table) {
    std::string name = table;
    // Only '/', '\\', '.' and ' ' become '_', so "sales.2020" gives "sales_2020" and other
    // characters are kept.
    for (char& c : name)
        if (c == '/' || c == '\\' || c == '.' || c == ' ') c = '_';
    return name;
}

std::string FakeSessionServices::CreateTable(const std::string&, const std::string& table,
                                             const std::vector<std::string>& fieldTypes) {
    // failCreate is checked before anything else, so it fails even a table that already exists.
    if (failCreate) throw std::runtime_error("cannot create " + table);
    const std::string name = NewTableName(table);
    // The duplicate check runs on the rewritten name, so "k.1" followed by "k_1" collides on
    // "k_1".
    if (tables.count(name)) throw std::runtime_error("table " + name + " already exists");
    FakeTable created;
    for (const auto& line : fieldTypes) {
        // Each entry is split at its first '=' into name and field-type name, so "score=ftInteger"
        // gives the column ("score", "INTEGER").
        const auto eq = line.find('=');
        created.fields.emplace_back(line.substr(0, eq), DBTypeOfFieldType(line.substr(eq + 1)));
    }
    tables[name] = created;
    createdTables.push_back(name);
    return name;
}

}  // namespace quarnel::test
