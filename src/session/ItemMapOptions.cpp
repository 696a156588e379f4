#include "session/ItemMapOptions.h"

#include <algorithm>
#include <stdexcept>

#include "log/Log.h"
#include "session/ConvertSessionObjectFactory.h"
#include "session/SessionServices.h"
#include "util/MyIniFile.h"

namespace quarnel {

// Many to one.

void TNTo1ItemMapOptions::ConfigItem(int index) {
    FSourceSet->SelectItem(index);
    TDestOptions& dest = FDestSet->DestOptions();
    dest.MultiItem = true;
    dest.FirstItem = index == 0;
    dest.LastItem = index + 1 == ItemCount();
}

// Many to many, source side.

std::vector<std::string> TMongoCollectionItemMapSourceColumnOptions::SourceItems() const {
    std::vector<std::string> names;
    for (const auto& item : *FItems) names.push_back(item.SourceItem);
    return names;
}

void TMongoCollectionItemMapSourceColumnOptions::SaveToFile(const std::string& fileName,
                                                            const std::string& section) {
    TMyIniFile ini(fileName);
    WriteDelimitedList(ini, section, "Collections", SourceItems());
}

bool TMongoCollectionItemMapSourceColumnOptions::IsEqual(const TDataConvertModel& other) const {
    const auto& o = dynamic_cast<const TMongoCollectionItemMapSourceColumnOptions&>(other);
    return SourceItems() == o.SourceItems();
}

// Many to many, target side.

void TTableItemMapDestColumnOptions::SaveToFile(const std::string& fileName,
                                                const std::string& section) {
    std::vector<std::pair<std::string, std::string>> maps;
    for (std::size_t i = 0; i < FieldsMaps.Count(); ++i)
        maps.emplace_back(FieldsMaps.Name(i), FieldsMaps.Value(i));
    TMyIniFile ini(fileName);
    ini.WriteString(section, "TableMaps", TableMapsToText(*FItems));
    ini.WriteString(section, "FieldsMaps", FieldsMapsToText(maps));
}

void TTableItemMapDestColumnOptions::LoadFromFile(const std::string& fileName,
                                                  const std::string& section) {
    TMyIniFile ini(fileName);
    *FItems = TableMapsFromText(ini.ReadString(section, "TableMaps"));
    FieldsMaps.Clear();
    for (const auto& [source, map] : FieldsMapsFromText(ini.ReadString(section, "FieldsMaps")))
        FieldsMaps.SetValue(source, map);
}

bool TTableItemMapDestColumnOptions::IsEqual(const TDataConvertModel& other) const {
    const auto& o = dynamic_cast<const TTableItemMapDestColumnOptions&>(other);
    return *FItems == *o.FItems && FieldsMaps.Lines() == o.FieldsMaps.Lines();
}

std::string TTableItemMapDestColumnOptions::PrepareDestTable(const std::string& table) {
    JustCreated = false;
    auto* destSet = dynamic_cast<TNItemDestSetOptions*>(FDestSet);
    if (!destSet) throw std::logic_error("TTableItemMapDestColumnOptions: no target schema set");
    TDestSetContainOptions& contain = destSet->ContainOptions();
    const std::string schema = contain.GetContainerName();
    std::vector<std::string> tables;
    if (auto* schemaContain = dynamic_cast<TSchemaContainOptions*>(&contain)) {
        schemaContain->RefreshExistingTables();
        tables = schemaContain->ExistingTables;
    } else {
        tables = RequireSessionServices().TableNames(schema);
    }
    auto listed = [&](const std::string& name) {
        return std::find(tables.begin(), tables.end(), name) != tables.end();
    };
    // The table is written under its safe name, so a table made by an earlier run under that
    // name is the same table.
    if (listed(table) || listed(SafeTableName(table))) return table;

    JustCreated = true;
    TSourceOptions& source = FSourceSet->SourceOptions();
    source.SelectAllColumns();
    source.BuildTableStruct();
    source.TableStruct().ReadSourceSampleForFieldTypes(source.SampleRows);
    return RequireSessionServices().CreateTable(schema, table,
                                                source.TableStruct().FieldTypeNames());
}

void TTableItemMapDestColumnOptions::ApplyFieldsMap(const std::string& sourceName) {
    TSourceOptions& source = FSourceSet->SourceOptions();
    TDestOptions& dest = FDestSet->DestOptions();
    FTranslator.SourceOptions = &source;
    FTranslator.DestOptions = &dest;
    const std::string stored = FieldsMaps.Values(sourceName);
    if (JustCreated || (stored.empty() && FMapByPositionWhenUnmapped)) {
        source.SelectAllColumns();
        dest.ClearFields();
        for (const auto& field : dest.AllTargetFields()) {
            TDestItemInfo item;
            item.DestField = field;
            item.DataFormat = "auto detect";
            dest.AddDestItem(item, true);
        }
        FieldsMaps.SetValue(sourceName, FTranslator.ToText());
        return;
    }
    if (stored.empty())
        throw std::runtime_error("No field map is stored for the collection " + sourceName + ".");
    FTranslator.FromText(stored);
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

void TNToNItemMapOptions::SetSourceSet(TSourceSetOptions* sourceSet) {
    TItemMapOptions::SetSourceSet(sourceSet);
    FDestColumns->SetSourceSet(sourceSet);
}

void TNToNItemMapOptions::SetDestSet(TDestSetOptions* destSet) {
    TItemMapOptions::SetDestSet(destSet);
    FDestColumns->SetDestSet(destSet);
}

void TNToNItemMapOptions::SaveToFile(const std::string& fileName, const std::string& section) {
    FSourceColumns->SaveToFile(fileName, section);
    FDestColumns->SaveToFile(fileName, section);
}

void TNToNItemMapOptions::LoadFromFile(const std::string& fileName, const std::string& section) {
    FSourceColumns->LoadFromFile(fileName, section);
    FDestColumns->LoadFromFile(fileName, section);
}

bool TNToNItemMapOptions::IsEqual(const TDataConvertModel& other) const {
    const auto& o = dynamic_cast<const TNToNItemMapOptions&>(other);
    return Items == o.Items && FSourceColumns->IsEqual(*o.FSourceColumns) &&
           FDestColumns->IsEqual(*o.FDestColumns);
}

int TNToNItemMapOptions::ItemCount() const {
    return static_cast<int>(std::count_if(Items.begin(), Items.end(),
                                          [](const TItemMapItem& i) { return i.Selected; }));
}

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
    const TItemMapItem item = Items[GetOriginIndex(index)];
    const std::string source = item.SourceItem;
    std::string dest = item.DestItem;

    auto* sourceSet = dynamic_cast<TNItemSourceSetOptions*>(FSourceSet);
    if (!sourceSet) throw std::logic_error("TNToNItemMapOptions: no source collection set");
    FSourceSet->SelectItem(sourceSet->ChoiceOptions().IndexOfItem(source));

    const bool toBeCreated = SameText(dest, kToBeCreated);
    if (toBeCreated) dest = source;
    try {
        dest = FDestColumns->PrepareDestTable(dest);
    } catch (const std::exception& e) {
        // The item goes on; it fails later if its table cannot be written.
        TLog::Global().Error(e.what());
    }
    FDestSet->SelectTarget(dest);
    FDestColumns->SetMapByPositionWhenUnmapped(toBeCreated);
    FDestColumns->ApplyFieldsMap(source);
}

void TNToNItemMapOptions::AfterConvertItem(int) {
    FDestColumns->RunDeferred();
}

}  // namespace quarnel
