/*
 * Sets up each item of a conversion session before it is converted. The many-to-one map selects
 * one source per item and flags where that item sits in the shared target. The many-to-many map
 * takes each checked element in turn: it selects the element's collection, finds or creates its
 * table, claims the table for the run, selects it as target and applies a field map. Field maps
 * are kept per source name in FieldsMaps as text, so a map made for a new table or made by name is
 * saved and reused by later runs. ConfigItem must be called with index 0 first, because that
 * clears the run's table claims, and AfterConvertItem runs deferred work after each item.
 */
#include "session/ItemMapOptions.h"

#include <algorithm>
#include <optional>
#include <stdexcept>

#include "log/Log.h"
#include "session/ConvertSessionObjectFactory.h"
#include "session/SessionServices.h"
#include "util/MyIniFile.h"
#include "util/TextUtil.h"

namespace quarnel {

// Many to one.

void TNTo1ItemMapOptions::ConfigItem(int index) {
    FSourceSet->SelectItem(index);
    TDestOptions& dest = FDestSet->DestOptions();
    dest.MultiItem = true;
    // With three items, index 0 is first and index 2 is last, since 2 + 1 == 3. A lone item is
    // both first and last.
    dest.FirstItem = index == 0;
    dest.LastItem = index + 1 == ItemCount();
}

// Many to many, source side.

std::vector<std::string> TMongoCollectionItemMapSourceColumnOptions::SourceItems() const {
    std::vector<std::string> names;
    // Every element is listed, checked or not, in the order of Items.
    for (const auto& item : *FItems) names.push_back(item.SourceItem);
    return names;
}

void TMongoCollectionItemMapSourceColumnOptions::SaveTo(ISettingsSink& sink,
                                                        const std::string& section) const {
    WriteDelimitedList(sink, section, "Collections", SourceItems());
}

// Many to many, target side.

void TTableItemMapDestColumnOptions::SaveTo(ISettingsSink& sink, const std::string& section) const {
    // FieldsMaps is copied into pairs, in list order, for FieldsMapsToText.
    std::vector<std::pair<std::string, std::string>> maps;
    for (std::size_t i = 0; i < FieldsMaps.Count(); ++i)
        maps.emplace_back(FieldsMaps.Name(i), FieldsMaps.Value(i));
    sink.WriteString(section, "TableMaps", TableMapsToText(*FItems));
    sink.WriteString(section, "FieldsMaps", FieldsMapsToText(maps));
}

void TTableItemMapDestColumnOptions::LoadFromFile(const std::string& fileName,
                                                  const std::string& section) {
    TMyIniFile ini(fileName);
    // The chosen collections tell where a name with ";" or "|" ends.
    std::vector<std::string> sources = ReadDelimitedList(ini, section, "SelectedItems");
    for (auto& name : ReadDelimitedList(ini, section, "Collections")) sources.push_back(name);
    *FItems = TableMapsFromText(ini.ReadString(section, "TableMaps"), sources);
    // FieldsMaps is cleared first, so a map for a source that is absent from the file does not
    // survive the load.
    FieldsMaps.Clear();
    for (const auto& [source, map] : FieldsMapsFromText(ini.ReadString(section, "FieldsMaps")))
        FieldsMaps.SetValue(source, map);
}

std::string TTableItemMapDestColumnOptions::PrepareDestTable(const std::string& table) {
    // JustCreated is reset before any lookup, so a found table or a failure leaves it false. Only
    // the creation path below sets it.
    JustCreated = false;
    auto* destSet = dynamic_cast<TNItemDestSetOptions*>(FDestSet);
    if (!destSet) throw std::logic_error("TTableItemMapDestColumnOptions: no target schema set");
    TDestSetContainOptions& contain = destSet->ContainOptions();
    const std::string schema = contain.GetContainerName();
    std::vector<std::string> tables;
    // A schema container lists its own tables, refreshed first so that tables made earlier in this
    // run are seen. Other containers ask the session services by schema name.
    if (auto* schemaContain = dynamic_cast<TSchemaContainOptions*>(&contain)) {
        schemaContain->RefreshExistingTables();
        tables = schemaContain->ExistingTables;
    } else {
        tables = RequireSessionServices().TableNames(schema);
    }
    TSessionServices& services = RequireSessionServices();
    // The table is written under its safe name and made under the name the table creator makes
    // of that, so a table made by an earlier run is found under either; the database compares
    // table names without regard to case.
    const std::string safe = SafeTableName(table);
    // The candidate names are tried in order: the given name, its safe name, then the creator's
    // name for that. The earliest candidate with any match wins, and the database's own spelling
    // is returned.
    for (const std::string& name : {table, safe, services.NewTableName(safe)}) {
        for (const std::string& existing : tables)
            if (SameText(existing, name)) return existing;
    }

    TSourceOptions& source = FSourceSet->SourceOptions();
    // A collection with no sampled columns gives nothing to build a table from, so this fails
    // before any table is made.
    if (source.SourceColumns.empty())
        throw std::runtime_error("Can not create the table " + safe + " for the collection " +
                                 source.SourceName +
                                 ": the collection has no document to take the columns from.");
    // All columns are selected and typed from the sample rows, so the new table gets one column
    // per source column. ApplyFieldsMap relies on that for its mapping by position.
    source.SelectAllColumns();
    source.BuildTableStruct();
    source.TypeFieldsFromSample(source.SampleRows);
    std::string created;
    try {
        // The caller selects the name that CreateTable returns, not `safe`.
        created = services.CreateTable(schema, safe, source.NewTableFieldTypes());
    } catch (const std::exception& e) {
        // The creator's message is wrapped with the table and collection names. The caller sees a
        // runtime_error whatever the original exception type was.
        throw std::runtime_error("Can not create the table " + safe + " for the collection " +
                                 source.SourceName + ": " + e.what());
    }
    // JustCreated is set only after the table was made. ApplyFieldsMap reads it to choose mapping
    // by position.
    JustCreated = true;
    return created;
}

void TTableItemMapDestColumnOptions::ApplyFieldsMap(const std::string& sourceName) {
    TSourceOptions& source = FSourceSet->SourceOptions();
    TDestOptions& dest = FDestSet->DestOptions();
    FTranslator.SourceOptions = &source;
    FTranslator.DestOptions = &dest;
    const std::string stored = FieldsMaps.Values(sourceName);
    // For a table just made, any stored map is ignored and replaced. Each target field gets an
    // item in table order, which matches the source columns selected above.
    if (JustCreated) {
        // The new table has one column per source column, in the same order.
        source.SelectAllColumns();
        dest.ClearFields();
        for (const auto& field : dest.AllTargetFields()) {
            TDestItemInfo item;
            item.DestField = field;
            item.DataFormat = "auto detect";
            dest.AddDestItem(item, true);
        }
        // The map is stored so the next run finds the table existing and takes the stored-map
        // path.
        FieldsMaps.SetValue(sourceName, FTranslator.ToText());
        return;
    }
    // With no stored map, matching by name is tried only when ConfigItem allowed it, that is, for
    // an element marked "To Be Created". A table the session names must have a stored map.
    if (stored.empty() && FMapByNameWhenUnmapped) {
        MapByName(sourceName);
        return;
    }
    if (stored.empty())
        throw std::runtime_error("No field map is stored for the collection " + sourceName + ".");
    // FromText fills the source and target options bound at the top of this method.
    FTranslator.FromText(stored);
}

void TTableItemMapDestColumnOptions::MapByName(const std::string& sourceName) {
    TSourceOptions& source = FSourceSet->SourceOptions();
    TDestOptions& dest = FDestSet->DestOptions();
    const std::string table = dest.TargetTable();
    const std::vector<std::string> fields = dest.AllTargetFields();
    source.SelectAllColumns();
    // The column a table made from this collection would have given each field.
    std::vector<std::string> proposed;
    // proposed[i] lines up with SourceColumns[i], and madeNames is indexed the same way. If
    // madeNames is shorter, the trailing columns just skip the fallback.
    for (const std::string& column : source.SourceColumns)
        proposed.push_back(source.NewTableColumnName(column));
    const std::vector<std::string> madeNames = RequireSessionServices().NewColumnNames(proposed);
    // A field named "" (a key "" in the documents) may have a column named "": not found is
    // told apart from an empty name.
    const auto find = [&](const std::string& name) -> std::optional<std::string> {
        // An exact match is tried before a case-insensitive one. With fields "Name" and "name",
        // the column "name" maps to "name".
        for (const std::string& field : fields)
            if (field == name) return field;
        for (const std::string& field : fields)
            if (SameText(field, name)) return field;
        return std::nullopt;
    };
    std::vector<std::string> mapped;
    for (std::size_t i = 0; i < source.SourceColumns.size(); ++i) {
        const std::string& column = source.SourceColumns[i];
        std::optional<std::string> found = find(column);
        // If neither lookup finds the column's own name, the name a new table would give it is
        // tried.
        if (!found && i < madeNames.size()) found = find(madeNames[i]);
        if (!found)
            throw std::runtime_error("The table " + table + " has no column for the field " +
                                     column + " of the collection " + sourceName + ".");
        const std::string& field = *found;
        // One entry is pushed per column, so mapped[k] came from SourceColumns[k], and the message
        // can name both fields that claim one column.
        for (std::size_t k = 0; k < mapped.size(); ++k) {
            if (SameText(mapped[k], field))
                throw std::runtime_error("The fields " + source.SourceColumns[k] + " and " +
                                         column + " of the collection " + sourceName +
                                         " both map to the column " + field + " of the table " +
                                         table + ".");
        }
        mapped.push_back(field);
    }
    // The target's fields are cleared only after every column has matched, so a failure leaves
    // them unchanged.
    dest.ClearFields();
    for (const std::string& field : mapped) {
        TDestItemInfo item;
        item.DestField = field;
        item.DataFormat = "auto detect";
        // Only a date or time column of the table detects a date format.
        dest.AddDestItem(item, false);
    }
    FTranslator.SourceOptions = &source;
    FTranslator.DestOptions = &dest;
    // The name-based map is stored, so the next run takes the stored-map path.
    FieldsMaps.SetValue(sourceName, FTranslator.ToText());
}

void TTableItemMapDestColumnOptions::RunDeferred() {
    RequireSessionServices().RunDeferred();
}

// Many to many.

TNToNItemMapOptions::TNToNItemMapOptions(TConvertSessionObjectFactory& factory,
                                         const TConvertTypeOptions& typeOptions)
    : FSourceColumns(factory.NewItemMapSourceColumnOptions(typeOptions.SourceType, Items)),
      FDestColumns(factory.NewItemMapDestColumnOptions(typeOptions.DestType, Items)) {}

TNToNItemMapOptions::~TNToNItemMapOptions() = default;

// The target column options need the source set too, so it is passed on after the base stores it.
void TNToNItemMapOptions::SetSourceSet(TSourceSetOptions* sourceSet) {
    TItemMapOptions::SetSourceSet(sourceSet);
    FDestColumns->SetSourceSet(sourceSet);
}

// The target column options also need the target set, so it is passed on after the base stores it.
void TNToNItemMapOptions::SetDestSet(TDestSetOptions* destSet) {
    TItemMapOptions::SetDestSet(destSet);
    FDestColumns->SetDestSet(destSet);
}

// The source and target options write to the same section, source first.
void TNToNItemMapOptions::SaveTo(ISettingsSink& sink, const std::string& section) const {
    FSourceColumns->SaveTo(sink, section);
    FDestColumns->SaveTo(sink, section);
}

void TNToNItemMapOptions::LoadFromFile(const std::string& fileName, const std::string& section) {
    FSourceColumns->LoadFromFile(fileName, section);
    FDestColumns->LoadFromFile(fileName, section);
}

int TNToNItemMapOptions::ItemCount() const {
    return static_cast<int>(std::count_if(Items.begin(), Items.end(),
                                          [](const TItemMapItem& i) { return i.Selected; }));
}

// With Selected = {true, false, true}, index 1 skips k = 1 and returns 2. Index 2 has no match and
// raises.
int TNToNItemMapOptions::GetOriginIndex(int index) const {
    int seen = 0;
    for (std::size_t k = 0; k < Items.size(); ++k) {
        if (!Items[k].Selected) continue;
        if (seen == index) return static_cast<int>(k);
        ++seen;
    }
    throw std::out_of_range("TNToNItemMapOptions.GetOriginIndex(" + std::to_string(index) + ")");
}

void TNToNItemMapOptions::ConfigItem(int index) {
    // The executor configures its items from index 0 on: a new run.
    if (index == 0) FRunTables.clear();
    const TItemMapItem item = Items[GetOriginIndex(index)];
    const std::string source = item.SourceItem;
    std::string dest = item.DestItem;

    auto* sourceSet = dynamic_cast<TNItemSourceSetOptions*>(FSourceSet);
    if (!sourceSet) throw std::logic_error("TNToNItemMapOptions: no source collection set");
    // The element's collection must also be among the chosen collections. SelectItem takes its
    // position in that list, not its position in Items.
    const int chosen = sourceSet->ChoiceOptions().IndexOfItem(source);
    if (chosen < 0)
        throw std::runtime_error("The collection " + source +
                                 " of the table map is not among the chosen collections.");
    FSourceSet->SelectItem(chosen);

    // An element marked "To Be Created" targets a table named after its collection, which
    // PrepareDestTable then finds or makes.
    const bool toBeCreated = SameText(dest, kToBeCreated);
    if (toBeCreated) dest = source;
    try {
        dest = FDestColumns->PrepareDestTable(dest);
    } catch (const std::exception& e) {
        // The item fails with the reason, so the run's own log tells it too.
        TLog::Global().Error(e.what());
        // The rethrow keeps the original exception type for the executor.
        throw;
    }
    // The table is claimed under the safe name of the resolved table, so two items that reach it
    // under different spellings still collide.
    ClaimTable(index, source, SafeTableName(dest), !toBeCreated);
    FDestSet->SelectTarget(dest);
    // The flag is set before ApplyFieldsMap, which reads it when no map is stored.
    FDestColumns->SetMapByNameWhenUnmapped(toBeCreated);
    FDestColumns->ApplyFieldsMap(source);
}

void TNToNItemMapOptions::ClaimTable(int index, const std::string& source, const std::string& table,
                                     bool named) {
    // Table names are lower-cased so "Orders" and "ORDERS" count as one table.
    const std::string key = Lower(table);
    const auto it = FRunTables.find(key);
    // An item that claims the same table again is not a conflict.
    if (it != FRunTables.end() && it->second.Index == index) return;
    // Two items share a table only when the session names it for both; a table reached through
    // "To Be Created" belongs to its collection alone (with Replace, the second would wipe the
    // rows of the first).
    if (it != FRunTables.end() && (!named || !it->second.Named))
        throw std::runtime_error("The collection " + source + " would write the table " + table +
                                 ", which the collection " + it->second.Source +
                                 " writes in this run.");
    // Only the first claimant is recorded. If items 0 and 1 both name "T", item 1 passes, but a
    // later "To Be Created" item aimed at "T" raises and names item 0's collection.
    if (it == FRunTables.end()) FRunTables.emplace(key, TRunTable{index, source, named});
}

void TNToNItemMapOptions::AfterConvertItem(int) {
    // Deferred work runs after each item, not once at the end of the run.
    FDestColumns->RunDeferred();
}

}  // namespace quarnel
