/*
 * Builds the target side of a conversion. TTableDestOptions joins a schema model, a table model
 * and the chosen fields, saving and loading them all in one section; before a run it turns them
 * into the target table structure and the data writer. TSchemaContainOptions serves many-to-many
 * runs: it holds the schema and a load type and fills each item's TDestOptions from them. A single
 * table stores its load type as a position in kLoadTypes, and a batch stores it as a name. Both
 * loaders refuse a value that names no load type.
 */
#include "session/DestOptions.h"

#include <stdexcept>

#include "session/SessionServices.h"
#include "util/MyIniFile.h"
#include "util/TextUtil.h"

namespace quarnel {

// Target options.

void TDestOptions::ClearFields() {
    // Only the field choices are reset; schema, table and load type stay, which FillDestOptions
    // relies on right after SetTarget.
    DestFieldNames.clear();
    DateFormats.Clear();
    NullIfs.Clear();
    FlagFields.clear();
}

void TDestOptions::AddDestItem(const TDestItemInfo& item, bool fromFile) {
    DestFieldNames.push_back(item.DestField);
    // A format read from the file is always kept; otherwise only a field IsDateField accepts keeps
    // one, and the base IsDateField accepts none, while TTableDestOptions asks its target
    // structure.
    if (!item.DataFormat.empty() && (fromFile || IsDateField(item.DestField)))
        DateFormats.SetValue(item.DestField, item.DataFormat);
    if (!item.NullIf.empty()) NullIfs.SetValue(item.DestField, item.NullIf);
    // A repeated field name is pushed again rather than merged.
    if (item.Flag) FlagFields.push_back(item.DestField);
}

bool TDestOptions::IsDateField(const std::string&) const {
    return false;
}

std::string SafeTableName(const std::string& name) {
    // Backslashes and slashes become underscores ("a/b\c" gives "a_b_c"); every other character is
    // kept.
    std::string out = name;
    for (char& c : out)
        if (c == '\\' || c == '/') c = '_';
    return out;
}

// Schema.

TDestSchemaOptions::TDestSchemaOptions() {
    // With no services registered the schema starts empty.
    if (TSessionServices* services = GetSessionServices())
        DestSchema = services->DefaultSchemaName();
}

void TDestSchemaOptions::SaveTo(ISettingsSink& sink, const std::string& section) const {
    sink.WriteString(section, "DestSchema", DestSchema);
}

void TDestSchemaOptions::LoadFromFile(const std::string& fileName, const std::string& section) {
    TMyIniFile ini(fileName);
    DestSchema = ini.ReadString(section, "DestSchema");
    // An empty DestSchema counts as absent, so a file naming the schema only under "Schema" still
    // loads it.
    if (DestSchema.empty()) DestSchema = ini.ReadString(section, "Schema");
}

// Table.

namespace {

// The position of a load type name in kLoadTypes, -1 when it is none.
int LoadTypeIndex(const std::string& loadType, bool ignoreCase = false) {
    // Tries the four names in order; with ignoreCase "append" matches Append, otherwise only the
    // exact spelling does.
    for (int i = 0; i < 4; ++i)
        if (ignoreCase ? SameText(loadType, kLoadTypes[i]) : loadType == kLoadTypes[i]) return i;
    return -1;
}

}  // namespace

std::string EffectiveLoadType(const std::string& loadType) {
    // An empty load type means Append both when saving and when building the target structure.
    return loadType.empty() ? "Append" : loadType;
}

void TDestTableOptions::SaveTo(ISettingsSink& sink, const std::string& section) const {
    sink.WriteString(section, "DestTable", DestTable);
    // The names in their exact case only: the file holds the position among them.
    const int index = LoadTypeIndex(EffectiveLoadType(LoadType));
    // A name in another case, such as "append", is refused here even though the batch loader
    // accepts it.
    if (index < 0) throw std::runtime_error("Unknown LoadType " + LoadType + ".");
    sink.WriteInteger(section, "LoadType", index);
    const TLoadType type = LoadTypeFromText(kLoadTypes[index]);
    // UpdateKey is written only for Update and Upsert, so with Append or Replace it leaves the
    // file and IsEqual's comparison.
    if (type == TLoadType::Update || type == TLoadType::Upsert)
        sink.WriteString(section, "UpdateKey", UpdateKey);
    sink.WriteString(section, "SaveToSqlFile", SaveToSqlFile);
    sink.WriteString(section, "SqlToSqlEncoding", SqlToSqlEncoding);
}

void TDestTableOptions::LoadFromFile(const std::string& fileName, const std::string& section) {
    TMyIniFile ini(fileName);
    DestTable = ini.ReadString(section, "DestTable");
    if (DestTable.empty()) DestTable = ini.ReadString(section, "Table");
    // A missing or empty value inserts without emptying; a number that names no load type
    // must not fall back to one that deletes rows.
    if (ini.ReadString(section, "LoadType").empty()) {
        LoadType = "Append";
    } else {
        // A stored value outside 0 to 3, for example 4 or -2, raises with the stored text rather
        // than picking some load type.
        const int32_t index = ini.ReadInteger(section, "LoadType", -1);
        if (index < 0 || index >= 4)
            throw std::runtime_error("Unknown LoadType " + ini.ReadString(section, "LoadType") +
                                     ": use 0 (Append), 1 (Replace), 2 (Update) or 3 (Upsert).");
        LoadType = kLoadTypes[index];
    }
    // UpdateKey is read whatever the load type, so one kept under Append stays in memory though
    // SaveTo will not write it.
    UpdateKey = ini.ReadString(section, "UpdateKey");
    SaveToSqlFile = ini.ReadString(section, "SaveToSqlFile");
    SqlToSqlEncoding = ini.ReadString(section, "SqlToSqlEncoding");
}

// One target table.

TTableDestOptions::TTableDestOptions()
    : FSchemaOptions(std::make_unique<TDestSchemaOptions>()),
      FTableOptions(std::make_unique<TDestTableOptions>()),
      FTargetStruct(std::make_unique<TDBTableStruct>()) {}

TTableDestOptions::~TTableDestOptions() = default;

// Each field becomes name;dbType;dateFormat;nullText, joined by '|': fields a and b, with only a
// having date format yyyy, give "a;;yyyy;|b;;;" without DB types.
std::string TTableDestOptions::FieldsText(bool withDbTypes) const {
    std::string text;
    for (std::size_t i = 0; i < DestFieldNames.size(); ++i) {
        const std::string& name = DestFieldNames[i];
        if (i > 0) text += '|';
        text += name + ';' + (withDbTypes ? FTargetStruct->FieldDBTypes.Values(name) : "") + ';' +
                DateFormats.Values(name) + ';' + NullIfs.Values(name);
    }
    return text;
}

namespace {

// A semicolon wins wherever it appears; otherwise the first of ',', '#', '*' found, tried in that
// order, else ';'. One separator serves every entry.
char FieldsSeparator(const std::string& value) {
    if (value.find(';') != std::string::npos) return ';';
    for (char c : {',', '#', '*'})
        if (value.find(c) != std::string::npos) return c;
    return ';';
}

}  // namespace

void TTableDestOptions::ReadFieldsText(const std::string& value) {
    // Clearing first means an empty value leaves no fields, and a parse error midway keeps the
    // entries read before it.
    ClearFields();
    if (value.empty()) return;
    const char separator = FieldsSeparator(value);
    for (const auto& entry : Split(value, '|')) {
        const auto parts = Split(entry, separator);
        if (parts.size() < 3)
            throw std::runtime_error("TTableDestOptions.LoadFromFile, Parse Fields Error.");
        TDestItemInfo item;
        item.DestField = parts[0];
        // With exactly three parts the third is the null text; with more, the third is the date
        // format and the fourth the null text. The second part is never read.
        if (parts.size() == 3) {
            item.NullIf = parts[2];
        } else {
            item.DataFormat = parts[2];
            item.NullIf = parts[3];
        }
        // Passing true keeps every date format given, whether or not the target structure knows
        // the field.
        AddDestItem(item, true);
    }
}

void TTableDestOptions::SaveTo(ISettingsSink& sink, const std::string& section) const {
    FSchemaOptions->SaveTo(sink, section);
    FTableOptions->SaveTo(sink, section);
    // Comparison sinks leave out DB types, so models differing only in looked-up column types
    // still compare equal.
    sink.WriteString(section, "DestFields", FieldsText(!sink.ForComparison()));
}

void TTableDestOptions::LoadFromFile(const std::string& fileName, const std::string& section) {
    // Both inner models read the same section; a bad load type stops the load before any field is
    // read.
    FSchemaOptions->LoadFromFile(fileName, section);
    FTableOptions->LoadFromFile(fileName, section);
    TMyIniFile ini(fileName);
    std::string fields = ini.ReadString(section, "DestFields");
    if (fields.empty()) fields = ini.ReadString(section, "Fields");
    ReadFieldsText(fields);
}

void TTableDestOptions::RebuildTargetStruct() {
    TDBTableStruct& target = *FTargetStruct;
    target.Clear();
    // A table name that TrimControl leaves empty keeps the structure cleared and skips the
    // services lookup.
    if (TrimControl(FTableOptions->DestTable).empty()) return;
    target.Schema = FSchemaOptions->DestSchema;
    target.Table = FTableOptions->DestTable;
    target.LoadType = LoadTypeFromText(EffectiveLoadType(FTableOptions->LoadType));
    target.UpdateKey = FTableOptions->UpdateKey;
    // The table's own columns are filled in first, so the chosen names can be matched against
    // them.
    RequireSessionServices().FillTableStruct(target);
    if (!DestFieldNames.empty()) {
        // SQLite matches column names without regard to ASCII case: a chosen field spelt in
        // another case is the table's column, with its kind, its date format and null text.
        const auto column = [&target](const std::string& name) {
            for (const std::string& c : target.AllFieldNames)
                if (SameText(c, name)) return c;
            // A name with no matching column in any case stays as written.
            return name;
        };
        std::vector<std::string> names;
        for (const std::string& name : DestFieldNames) names.push_back(column(name));
        target.SetFieldNames(names);
        target.DateFormats.Clear();
        // Formats and null texts are keyed by the matched column spelling, so a field chosen as
        // "NAME" for column "name" gets its entries under "name".
        for (std::size_t i = 0; i < DateFormats.Count(); ++i)
            target.DateFormats.SetValue(column(DateFormats.Name(i)), DateFormats.Value(i));
        target.NullValues.Clear();
        for (std::size_t i = 0; i < NullIfs.Count(); ++i)
            target.NullValues.SetValue(column(NullIfs.Name(i)), NullIfs.Value(i));
    }
}

void TTableDestOptions::AfterLoad() {
    // Loading only reads keys; the structure is rebuilt here through the session services.
    RebuildTargetStruct();
}

std::string TTableDestOptions::GetDescription() const {
    std::string text =
        TDataConvertModel::GetDescription() + kCRLF + "Dest Selected Field Value Kind:" + kCRLF;
    for (const auto& line : FTargetStruct->FieldTypeNames()) text += line + kCRLF;
    text += "Dest All Field DB Type:";
    for (const auto& line : FTargetStruct->FieldDBTypes.Lines()) text += kCRLF + line;
    return text;
}

bool TTableDestOptions::IsDateField(const std::string& fieldName) const {
    // The answer comes from the structure as last rebuilt.
    return FTargetStruct->IsDateTimeField(fieldName);
}

void TTableDestOptions::PrepareConvert() {
    // Rebuilding first lets the writer see the current table, fields and load type.
    RebuildTargetStruct();
    TDataWriterSettings settings{FTableOptions->SaveToSqlFile, FTableOptions->SqlToSqlEncoding};
    // The old writer goes only after the new one exists, so a failure leaves the run's writer.
    FWriter = RequireSessionServices().NewDataWriter(*FTargetStruct, settings);
    // DataWriter points into FWriter, which keeps the writer alive until the next PrepareConvert
    // replaces it.
    DataWriter = FWriter.get();
}

std::string TTableDestOptions::GetShortName() const {
    return TrimControl(FTableOptions->DestTable);
}

std::vector<std::string> TTableDestOptions::AllTargetFields() const {
    const TDBTableStruct& target = *FTargetStruct;
    // The chosen names stand in when the table's column list is empty.
    return target.AllFieldNames.Empty() ? target.FieldNames.Items() : target.AllFieldNames.Items();
}

void TTableDestOptions::SetTarget(const std::string& schema, const std::string& table,
                                  const std::string& loadType) {
    // Only the three target keys change; the fields and structure stay until the caller clears or
    // rebuilds them.
    FSchemaOptions->DestSchema = schema;
    FTableOptions->DestTable = table;
    FTableOptions->LoadType = loadType;
}

// Many-to-many load type.

void TDestBatchDBOptions::SaveTo(ISettingsSink& sink, const std::string& section) const {
    sink.WriteString(section, "LoadType", LoadType);
}

void TDestBatchDBOptions::LoadFromFile(const std::string& fileName, const std::string& section) {
    const std::string text = TMyIniFile(fileName).ReadString(section, "LoadType");
    // Older files hold numbers: "0" is "Replace", "1" is "Append". A missing or empty value
    // inserts without emptying.
    if (text.empty() || text == "1") {
        LoadType = "Append";
    } else if (text == "0") {
        LoadType = "Replace";
    } else {
        // Names match in any case: "upsert" is stored as "Upsert".
        const int index = LoadTypeIndex(text, true);
        if (index < 0)
            throw std::runtime_error("Unknown LoadType " + text +
                                     ": use Append, Replace, Update or Upsert.");
        LoadType = kLoadTypes[index];
    }
}

// Schema of a many-to-many run.

TSchemaContainOptions::TSchemaContainOptions()
    : FSchemaOptions(std::make_unique<TDestSchemaOptions>()),
      FBatchOptions(std::make_unique<TDestBatchDBOptions>()) {
    // Without services the table list stays empty here; AfterLoad fills it later.
    if (GetSessionServices()) RefreshExistingTables();
}

TSchemaContainOptions::~TSchemaContainOptions() = default;

void TSchemaContainOptions::SaveTo(ISettingsSink& sink, const std::string& section) const {
    FSchemaOptions->SaveTo(sink, section);
    FBatchOptions->SaveTo(sink, section);
}

void TSchemaContainOptions::LoadFromFile(const std::string& fileName, const std::string& section) {
    FSchemaOptions->LoadFromFile(fileName, section);
    FBatchOptions->LoadFromFile(fileName, section);
}

void TSchemaContainOptions::AfterLoad() {
    RefreshExistingTables();
}

void TSchemaContainOptions::RefreshExistingTables() {
    // Lists the tables of the current schema, so it must run again whenever the schema changes, as
    // AfterLoad does after a load.
    ExistingTables = RequireSessionServices().TableNames(FSchemaOptions->DestSchema);
}

void TSchemaContainOptions::FillDestOptions(TDestOptions& dest, const std::string& targetName) {
    // Every target gets the shared schema and load type, with slashes in its name made
    // underscores.
    dest.SetTarget(FSchemaOptions->DestSchema, SafeTableName(targetName), FBatchOptions->LoadType);
    dest.ClearFields();
    // Only a table target rebuilds its structure; other TDestOptions kinds just get the new target
    // and no fields.
    if (auto* table = dynamic_cast<TTableDestOptions*>(&dest)) table->RebuildTargetStruct();
}

}  // namespace quarnel
