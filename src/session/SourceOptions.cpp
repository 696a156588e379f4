/*
 * Implements the options of a MongoDB source: the column choice, sampling, field discovery and the
 * reader these configure. ConfigReader, in the collection and query classes, turns the options
 * into reader settings and applies them through the session services. AfterLoad then opens the
 * reader, runs field discovery to add columns and reads up to SampleRowCount rows into SampleRows.
 * It also records the settings the sample was taken with, so RefreshSample can skip resampling
 * while they and the chosen names are unchanged. PrepareConvert settles the column choice, the
 * table structure and the reader before conversion. Overrides set with SetFieldOptionOverrides
 * replace the field options of every later load.
 */
#include "session/SourceOptions.h"

#include <algorithm>

#include "log/Log.h"
#include "session/SetOptions.h"
#include "source/FlattenedFields.h"
#include "source/MongoReader.h"
#include "source/MongoUtil.h"
#include "util/MyIniFile.h"
#include "util/Utf16.h"

namespace quarnel {

namespace {
// Each override that holds a value replaces the value read from the file in LoadFieldOptions; one
// without a value leaves the file's value. Setting overrides does not change options that are
// already loaded.
TFieldOptionOverrides gFieldOverrides;
}

void SetFieldOptionOverrides(const TFieldOptionOverrides& overrides) {
    gFieldOverrides = overrides;
}

const TFieldOptionOverrides& GetFieldOptionOverrides() {
    return gFieldOverrides;
}

TSourceOptions::TSourceOptions() {
    // The structure is created in the constructor, so FTableStruct is set from the start.
    CreateTableStruct();
}

TSourceOptions::~TSourceOptions() = default;

void TSourceOptions::CreateTableStruct() {
    FTableStruct = std::make_unique<TTableStruct>();
}

void TSourceOptions::SaveTo(ISettingsSink& sink, const std::string& section) const {
    std::vector<std::string> oneBased;
    oneBased.reserve(Columns.size());
    // Columns holds zero-based positions as text, and the file stores them one-based. For example
    // "0" is written as "1", and LoadFromFile subtracts 1 again.
    for (const auto& c : Columns) oneBased.push_back(std::to_string(StrToInt(c) + 1));
    sink.WriteString(section, "Columns", ListToBarText(oneBased));
    sink.WriteString(section, "SelectedColumnNames", ListToBarText(SelectedColumnNames));
    sink.WriteBool(section, "MapColumns", MapColumns);
    // The keys of options left at their defaults are not written: such a file reads the same
    // in versions without them.
    const auto number = [&](const char* key, int value) {
        // A zero value deletes the key, so a value left in the same file by an earlier save does
        // not come back on load.
        if (value != 0)
            sink.WriteInteger(section, key, value);
        else
            sink.DeleteKey(section, key);
    };
    const auto flag = [&](const char* key, bool on) {
        if (on)
            sink.WriteBool(section, key, true);
        else
            sink.DeleteKey(section, key);
    };
    number("SampleSize", SampleSize);
    flag("RandomSample", RandomSample);
    flag("DocumentOrder", DocumentOrder);
    flag("TypedJson", TypedJson);
    number("FlattenDepth", FlattenDepth);
    flag("ArrayTables", ArrayTables);
    flag("DropArrayColumns", DropArrayColumns);
}

void TSourceOptions::LoadFromFile(const std::string& fileName, const std::string& section) {
    TMyIniFile ini(fileName);
    MapColumns = ini.ReadBool(section, "MapColumns", false);
    Columns.clear();
    for (const auto& part : BarTextToList(ini.ReadString(section, "Columns")))
        Columns.push_back(std::to_string(StrToInt(part) - 1));
    SelectedColumnNames = BarTextToList(ini.ReadString(section, "SelectedColumnNames"));
    // The field options are read from the same section by a second pass over the file, which also
    // applies the overrides.
    LoadFieldOptions(fileName, section);
}

void TSourceOptions::LoadFieldOptions(const std::string& fileName, const std::string& section) {
    TMyIniFile ini(fileName);
    // Anything below -1 is raised to -1; for example -5 reads as -1. Only sizes above 0 allow a
    // random sample (see DiscoverySettings).
    SampleSize = std::max(-1, ini.ReadInteger(section, "SampleSize", 0));
    RandomSample = ini.ReadBool(section, "RandomSample", false);
    DocumentOrder = ini.ReadBool(section, "DocumentOrder", false);
    TypedJson = ini.ReadBool(section, "TypedJson", false);
    // The depth is held between 0 and kMaxFlattenDepth; a negative value reads as 0.
    FlattenDepth = std::clamp(ini.ReadInteger(section, "FlattenDepth", 0), 0, kMaxFlattenDepth);
    ArrayTables = ini.ReadBool(section, "ArrayTables", false);
    DropArrayColumns = ini.ReadBool(section, "DropArrayColumns", false);
    // The overrides come after the clamping above and replace the values it produced.
    SampleSize = gFieldOverrides.SampleSize.value_or(SampleSize);
    RandomSample = gFieldOverrides.RandomSample.value_or(RandomSample);
    DocumentOrder = gFieldOverrides.DocumentOrder.value_or(DocumentOrder);
    TypedJson = gFieldOverrides.TypedJson.value_or(TypedJson);
    FlattenDepth = gFieldOverrides.FlattenDepth.value_or(FlattenDepth);
    ArrayTables = gFieldOverrides.ArrayTables.value_or(ArrayTables);
    DropArrayColumns = gFieldOverrides.DropArrayColumns.value_or(DropArrayColumns);
}

std::string TSourceOptions::NewTableColumnName(const std::string& name) const {
    // At depth 0 the field name is the column name unchanged; otherwise it goes through
    // PathColumnName.
    return FlattenDepth > 0 ? PathColumnName(name) : name;
}

std::vector<std::string> TSourceOptions::NewTableFieldTypes() const {
    const TTableStruct& fields = *FTableStruct;
    std::vector<std::string> lines;
    // This gives one "column=typename" line per field, in FieldNames order: the form CreateTable
    // takes.
    for (const std::string& name : fields.FieldNames)
        lines.push_back(NewTableColumnName(name) + "=" + FieldTypeName(fields.FieldType(name)));
    return lines;
}

TDiscoverySettings TSourceOptions::DiscoverySettings() const {
    // Child tables take their columns from the elements the discovery saw.
    const int size = SampleSize == 0 && ArrayTablesApply() ? SampleRowCount : SampleSize;
    // For example, SampleSize 0 with array tables applying gives a discovery of SampleRowCount
    // documents. Random sampling needs a size above 0, so -1 never samples randomly.
    return TDiscoverySettings{size, RandomSample && size > 0};
}

void TSourceOptions::AfterLoad() {
    // The recorded sample source is cleared first. If anything below throws, none is recorded, and
    // the next RefreshSample samples again.
    FUnusedSampleOf.reset();
    SourceColumns.clear();
    NamedColumns.clear();
    FAskedNames.clear();
    SampleRows.clear();
    Discovery.reset();
    FDiscoverySummary.clear();
    CreateTableStruct();
    // ConfigReader creates FReader when it is missing, so the dereference below has a reader.
    ConfigReader();
    TDataReader& reader = *FReader;
    // Named columns from the previous sample are removed before discovery adds the current ones.
    reader.ClearNamedColumns();
    // The sample needs at most SampleRowCount rows: a first batch of that size gives the same
    // columns and rows without asking the server to count the whole collection.
    reader.OpenFirst(SampleRowCount);
    // The reader is closed on any exception before it is rethrown.
    try {
        // Discovery runs before the column count is taken, so the discovered fields are among the
        // reader's columns that SourceColumns lists.
        DiscoverColumns(reader);
        const int own = reader.ColumnCount();
        for (int c = 0; c < own; ++c) SourceColumns.push_back(reader.ColumnName(c));
        // Only the first row fixes the reader's columns: a chosen name it lacks would read
        // empty even where a later row has a value, so it is read by name when the reader can.
        for (const std::string& name : SelectedColumnNames) {
            if (IndexOfColumn(name) >= 0 ||
                std::find(NamedColumns.begin(), NamedColumns.end(), name) != NamedColumns.end())
                continue;
            FAskedNames.push_back(name);
            // Every asked name is recorded, even one the reader refuses. SampleCoversChoice then
            // does not force a resample for a name the reader cannot add.
            if (reader.AddNamedColumn(name) >= 0) NamedColumns.push_back(name);
        }
        const int columns = reader.ColumnCount();
        // A reader may report a current row at the start of an empty source; its count ends
        // the sample then.
        const int total = reader.RecordCount();
        // Sampling stops at SampleRowCount rows, at the end of the source, or once the position
        // passes the record count; a negative count means the count is unknown.
        while (static_cast<int>(SampleRows.size()) < SampleRowCount && reader.HasRecord() &&
               (total < 0 || reader.CurrentIndex() <= total)) {
            // A row that cannot be read, or one with a value that cannot be rendered, has no
            // cells to sample; the conversion rejects it.
            if (reader.RowError().empty()) {
                TSampleRow row;
                row.reserve(columns);
                try {
                    // A cell that throws drops the whole row, so each stored row has exactly
                    // `columns` cells.
                    for (int c = 0; c < columns; ++c) row.push_back(reader.ColumnValue(c));
                    SampleRows.push_back(std::move(row));
                } catch (const std::exception&) {
                }
            }
            // The reader advances past skipped rows too, so a bad row cannot stall the loop.
            reader.Next();
        }
    } catch (...) {
        reader.Close();
        throw;
    }
    reader.Close();
    // The sample source is recorded only after the sample completed.
    FUnusedSampleOf = CurrentSampleSource();
}

void TSourceOptions::DiscoverColumns(TDataReader& reader) {
    auto* documents = dynamic_cast<TMongoReader*>(&reader);
    // Fields left out by an earlier discovery are restored first, so each discovery decides
    // afresh.
    if (documents && !documents->LeftOutFields().empty()) documents->LeaveOutFields({});
    const TDiscoverySettings settings = DiscoverySettings();
    // With a size of 0 no discovery runs, and the reader keeps only the columns it found itself.
    if (settings.SampleSize == 0) return;
    TLogger& log = TLog::Global();
    auto found = std::make_shared<TDiscoveryResult>(
        RequireSessionServices().DiscoverFields(FReaderSettings, settings, DiscoveryProgress));
    // A field seen only as an array is left out of the parent rows when its elements go to child
    // tables and DropArrayColumns is set.
    if (documents && ArrayTablesApply() && DropArrayColumns) {
        std::vector<std::string> arrays;
        ForEachFlattenedShape(
            found->Root, FlattenDepth,
            [&arrays](const std::string& name, const TFieldShape& field) {
                if (field.Has(BsonType::Array) && !field.HasOtherThan(BsonType::Array))
                    arrays.push_back(name);
            });
        if (!arrays.empty()) documents->LeaveOutFields(std::move(arrays));
    }
    // The first document's own fields are the reader's already; the others follow in the
    // order they were first seen, or in the hash order like the reader's own.
    std::vector<std::string> names;
    // Names are collected in the order the flattened walk visits them, and each is kept once.
    ForEachFlattenedShape(found->Root, FlattenDepth,
                          [&names](const std::string& name, const TFieldShape&) {
                              if (std::find(names.begin(), names.end(), name) == names.end())
                                  names.push_back(name);
                          });
    // Unless DocumentOrder is set, the names are sorted into the same order the reader uses for
    // its own columns.
    if (!DocumentOrder) SortMongoColumnNames(names);
    for (const std::string& name : names) reader.AddNamedColumn(name);
    // For example: "Field discovery of orders: 500 documents read, 12 fields found, 12 columns",
    // with " (stopped)" after "read" when the discovery was stopped.
    FDiscoverySummary = "Field discovery of " + GetShortName() + ": " +
                        std::to_string(found->Root.Count) + " documents read" +
                        (found->Stopped ? " (stopped)" : "") + ", " + std::to_string(names.size()) +
                        " fields found, " + std::to_string(reader.ColumnCount()) + " columns";
    log.Debug(FDiscoverySummary);
    Discovery = std::move(found);
}

namespace {

// Every kind of the field other than null and undefined is one of `kinds`, and it has one.
bool OnlyKinds(const TFieldShape& field, std::initializer_list<BsonType> kinds) {
    // For example, kinds Int32 and Null with the list {Int32, Int64} give true. A field seen only
    // as Null gives false, because it has no kind left to count.
    bool any = false;
    for (const TKindCount& k : field.Kinds) {
        if (k.Type == BsonType::Null || k.Type == BsonType::Undefined) continue;
        if (std::find(kinds.begin(), kinds.end(), k.Type) == kinds.end()) return false;
        any = true;
    }
    return any;
}

}  // namespace

void TSourceOptions::TypeFieldsFromSample(const TSamples& samples) {
    TTableStruct& fields = TableStruct();
    // The sample rows type the fields first; discovery only decides for fields with no sampled
    // text.
    fields.ReadSourceSampleForFieldTypes(samples);
    if (!Discovery) return;
    // A field that the sample rows lack (the reader renders a missing field as "null") has
    // no text to be typed by: the kinds the discovery saw decide for numbers.
    for (std::size_t i = 0; i < fields.FieldNames.Count(); ++i) {
        const bool sampled =
            std::any_of(samples.begin(), samples.end(), [i](const TSampleRow& row) {
                // Empty text and the text "null" both count as missing; a row shorter than i has
                // no value for that field.
                return i < row.size() && !row[i].empty() && row[i] != "null";
            });
        if (sampled) continue;
        const TFieldShape* field =
            FindFlattenedShape(Discovery->Root, fields.FieldNames[i], FlattenDepth);
        if (!field) continue;
        // For example, Int32 and Int64 only give ftInteger, and any Double among them gives
        // ftFloat. A String anywhere keeps the type from the sample.
        if (OnlyKinds(*field, {BsonType::Int32, BsonType::Int64}))
            fields.FieldTypes[fields.FieldNames[i]] = TFieldType::ftInteger;
        else if (OnlyKinds(*field, {BsonType::Int32, BsonType::Int64, BsonType::Double}))
            fields.FieldTypes[fields.FieldNames[i]] = TFieldType::ftFloat;
    }
}

TSourceOptions::TSampleSource TSourceOptions::CurrentSampleSource() const {
    // A change to any part (reader settings, MongoDB database or discovery settings) makes the
    // recorded sample stale.
    return TSampleSource{FReaderSettings, RequireSessionServices().MongoDatabaseName(),
                         DiscoverySettings()};
}

void TSourceOptions::RefreshSample() {
    // ConfigReader runs first so that FReaderSettings reflects the current options before the
    // comparison.
    ConfigReader();
    if (FUnusedSampleOf && *FUnusedSampleOf == CurrentSampleSource() && SampleCoversChoice())
        return;
    AfterLoad();
}

bool TSourceOptions::SampleCoversChoice() const {
    // A chosen name is covered when it is a source column or was asked of the reader in the last
    // sample.
    for (const std::string& name : SelectedColumnNames)
        if (IndexOfColumn(name) < 0 &&
            std::find(FAskedNames.begin(), FAskedNames.end(), name) == FAskedNames.end())
            return false;
    return true;
}

std::string TSourceOptions::GetDescription() const {
    return TDataConvertModel::GetDescription() + kCRLF + "Source:" + GetSourceInfo();
}

TDataReader& TSourceOptions::DataReader() {
    // The reader is created and configured on first use.
    if (!FReader) ConfigReader();
    return AssembleColumnReader(*FReader, Columns, SelectedColumnNames, SampledColumns(),
                                FReaderColumns, FColumnFilter);
}

void TSourceOptions::BuildTableStruct() {
    FTableStruct->Clear();
    // The structure's fields are the chosen names; the positions in Columns play no part here.
    FTableStruct->SetFieldNames(SelectedColumnNames);
}

std::vector<std::string> TSourceOptions::GetSelectedColumnNames() const {
    std::vector<std::string> names;
    for (const auto& c : Columns) {
        const int i = StrToInt(c);
        // Positions outside the current source columns are skipped.
        if (i >= 0 && i < static_cast<int>(SourceColumns.size())) names.push_back(SourceColumns[i]);
    }
    return names;
}

void TSourceOptions::DropInvalidColumns() {
    for (const auto& c : Columns) {
        // A single position past the source columns empties the whole choice. For example, with 3
        // source columns, {"0", "3"} is cleared.
        if (StrToInt(c) >= static_cast<int>(SourceColumns.size())) {
            Columns.clear();
            return;
        }
    }
}

int TSourceOptions::IndexOfColumn(const std::string& name) const {
    for (std::size_t i = 0; i < SourceColumns.size(); ++i)
        if (SourceColumns[i] == name) return static_cast<int>(i);
    return -1;
}

void TSourceOptions::SelectAllColumns() {
    Columns.clear();
    for (std::size_t i = 0; i < SourceColumns.size(); ++i) Columns.push_back(std::to_string(i));
    // Positions "0" to "n-1" and the names are set together, so both forms of the choice agree.
    SelectedColumnNames = SourceColumns;
}

std::vector<std::string> TSourceOptions::SampledColumns() const {
    // This is the column order of each stored sample row: the reader's own columns, then the named
    // ones added afterwards.
    std::vector<std::string> names = SourceColumns;
    names.insert(names.end(), NamedColumns.begin(), NamedColumns.end());
    return names;
}

std::vector<int> TSourceOptions::ChosenSamplePositions() const {
    std::vector<int> positions;
    // Names take precedence over positions, and with neither every source column is taken.
    if (!SelectedColumnNames.empty()) {
        for (const auto& p : ColumnPositionsOfNames(SelectedColumnNames, SampledColumns()))
            positions.push_back(StrToInt(p));
    } else if (!Columns.empty()) {
        for (const auto& c : Columns) positions.push_back(StrToInt(c));
    } else {
        for (std::size_t i = 0; i < SourceColumns.size(); ++i)
            positions.push_back(static_cast<int>(i));
    }
    return positions;
}

TSamples TSourceOptions::ChosenSample() const {
    const std::vector<int> positions = ChosenSamplePositions();
    TSamples chosen;
    chosen.reserve(SampleRows.size());
    for (const TSampleRow& row : SampleRows) {
        TSampleRow out;
        out.reserve(positions.size());
        // A position outside the row gives an empty cell, so every output row has one cell per
        // position.
        for (int p : positions)
            out.push_back(p >= 0 && p < static_cast<int>(row.size()) ? row[p] : std::string());
        chosen.push_back(std::move(out));
    }
    return chosen;
}

void TSourceOptions::PrepareStruct() {
    SelectAllColumns();
    BuildTableStruct();
}

void TSourceOptions::PrepareConvert() {
    BeforePrepare();
    RefreshSample();
    ExpireSample();
    // The names are the choice: positions were counted in another sample, perhaps of another
    // collection, and would move every later value into the wrong column.
    if (SelectedColumnNames.empty()) {
        DropInvalidColumns();
        // When no position survives, every source column is chosen.
        if (Columns.empty()) SelectAllColumns();
    }
    BuildTableStruct();
    // The reader is configured last, with the options as they now stand.
    ConfigReader();
}

void TSourceOptions::ApplyReaderSettings(const TMongoReaderSettings& settings) {
    TSessionServices& services = RequireSessionServices();
    // The reader is created once and reconfigured afterwards. FReaderSettings is stored only after
    // configuring succeeds.
    if (!FReader) FReader = services.NewMongoReader();
    services.ConfigMongoReader(*FReader, settings);
    FReaderSettings = settings;
}

// Collection source.

void TMongoCollectionSourceOptions::SaveTo(ISettingsSink& sink, const std::string& section) const {
    TSourceOptions::SaveTo(sink, section);
    sink.WriteString(section, "SourceCollection", SourceCollection);
    // IncludeMongoID is always written, unlike the options above that are omitted at their
    // defaults.
    sink.WriteBool(section, "IncludeMongoID", IncludeMongoID);
}

void TMongoCollectionSourceOptions::LoadFromFile(const std::string& fileName,
                                                 const std::string& section) {
    TSourceOptions::LoadFromFile(fileName, section);
    TMyIniFile ini(fileName);
    SourceCollection = ini.ReadString(section, "SourceCollection");
    IncludeMongoID = ini.ReadBool(section, "IncludeMongoID", false);
}

bool TMongoCollectionSourceOptions::OffersArrayTables() const {
    // SetType is a std::string, so the comparison is by text; every set type other than N to 1
    // offers array tables, including an empty one.
    return SetType != kSetTypeNTo1;
}

// The _id column is included when asked for or when array tables apply.
TMongoReaderSettings TMongoCollectionSourceOptions::ReaderSettings() const {
    // Child rows name their parent by its _id, so the parent table has that column.
    TMongoReaderSettings settings{TSourceKind::Table, SourceCollection + kWholeCollectionSuffix,
                                  IncludeMongoID || ArrayTablesApply()};
    settings.DocumentOrder = DocumentOrder;
    settings.TypedJson = TypedJson;
    settings.FlattenDepth = FlattenDepth;
    return settings;
}

void TMongoCollectionSourceOptions::ConfigReader() {
    // The name and title follow the collection before the reader is configured.
    SourceName = SourceCollection;
    SourceTitle = SourceCollection;
    ApplyReaderSettings(ReaderSettings());
}

std::string TMongoCollectionSourceOptions::GetSourceInfo() const {
    return TrimControl(SourceCollection);
}

std::string TMongoCollectionSourceOptions::GetShortName() const {
    return TrimControl(SourceCollection);
}

void TMongoCollectionSourceOptions::SetItemName(const std::string& name) {
    SourceCollection = name;
    ConfigReader();
}

// Query source.

std::string QuerySourceName(const std::string& query) {
    // The name is the text before the call position with a leading "db." removed. No call
    // position, or an empty remainder, gives "data".
    const auto at = FindCallPosition(query);
    std::string name = at == std::string::npos ? std::string() : query.substr(0, at);
    if (name.rfind("db.", 0) == 0) name.erase(0, 3);
    return name.empty() ? "data" : name;
}

std::string ShortQueryText(const std::string& query) {
    // Lengths count UTF-16 units. A query of 84 units is shown whole; one of 100 units shows its
    // first 80 followed by " ...".
    if (Utf16Length(query) < 85) return query;
    return Utf16Left(query, 80) + " ...";
}

void TMongoQuerySourceOptions::SaveTo(ISettingsSink& sink, const std::string& section) const {
    TSourceOptions::SaveTo(sink, section);
    // Line breaks are encoded so that a query of several lines fits one settings value, and
    // LoadFromFile decodes them.
    sink.WriteString(section, "Query", EncodeLineBreaks(Query));
}

void TMongoQuerySourceOptions::LoadFromFile(const std::string& fileName,
                                            const std::string& section) {
    TSourceOptions::LoadFromFile(fileName, section);
    TMyIniFile ini(fileName);
    Query = DecodeLineBreaks(ini.ReadString(section, "Query"));
}

TMongoReaderSettings TMongoQuerySourceOptions::ReaderSettings() const {
    // A query source never asks for the _id column; only a collection source sets that flag.
    TMongoReaderSettings settings{TSourceKind::Query, Query, false};
    settings.DocumentOrder = DocumentOrder;
    settings.TypedJson = TypedJson;
    settings.FlattenDepth = FlattenDepth;
    return settings;
}

void TMongoQuerySourceOptions::ConfigReader() {
    // The name is derived from the query text, so it changes whenever the query changes.
    SourceName = QuerySourceName(Query);
    SourceTitle = SourceName;
    ApplyReaderSettings(ReaderSettings());
}

std::string TMongoQuerySourceOptions::GetSourceInfo() const {
    return ShortQueryText(Query);
}

}  // namespace quarnel
