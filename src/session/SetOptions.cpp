#include "session/SetOptions.h"

#include <stdexcept>

#include "session/ConvertSessionObjectFactory.h"
#include "session/FieldsMap.h"
#include "session/SessionServices.h"
#include "util/MyIniFile.h"

namespace quarnel {

std::string CurrentMongoDatabaseName() {
    TSessionServices* services = GetSessionServices();
    return services ? services->MongoDatabaseName() : std::string();
}

std::string CurrentTargetDatabaseName() {
    TSessionServices* services = GetSessionServices();
    return services ? services->TargetDatabaseName() : std::string();
}

// Chosen collections.

void TSourceItemsOptions::SaveToFile(const std::string& fileName, const std::string& section) {
    TMyIniFile ini(fileName);
    WriteDelimitedList(ini, section, "SelectedItems", SelectedItems);
}

void TSourceItemsOptions::LoadFromFile(const std::string& fileName, const std::string& section) {
    TMyIniFile ini(fileName);
    SelectedItems = ReadDelimitedList(ini, section, "SelectedItems");
    if (SelectedItems.empty()) SelectedItems = ReadDelimitedList(ini, section, "Tables");
    if (SelectedItems.empty()) SelectedItems = ReadDelimitedList(ini, section, "Collections");
    if (SelectedItems.empty()) {
        for (const auto& item : TableMapsFromText(ini.ReadString(section, "TableMaps")))
            SelectedItems.push_back(item.SourceItem);
    }
}

bool TSourceItemsOptions::IsEqual(const TDataConvertModel& other) const {
    return SelectedItems == dynamic_cast<const TSourceItemsOptions&>(other).SelectedItems;
}

TMongoCollectionsChoiceOptions::TMongoCollectionsChoiceOptions()
    : FItems(std::make_unique<TSourceItemsOptions>()) {}

TMongoCollectionsChoiceOptions::~TMongoCollectionsChoiceOptions() = default;

void TMongoCollectionsChoiceOptions::SaveToFile(const std::string& fileName,
                                                const std::string& section) {
    FItems->SaveToFile(fileName, section);
}

void TMongoCollectionsChoiceOptions::LoadFromFile(const std::string& fileName,
                                                  const std::string& section) {
    FItems->LoadFromFile(fileName, section);
}

bool TMongoCollectionsChoiceOptions::IsEqual(const TDataConvertModel& other) const {
    return FItems->IsEqual(*dynamic_cast<const TMongoCollectionsChoiceOptions&>(other).FItems);
}

int TMongoCollectionsChoiceOptions::ItemCount() const {
    return static_cast<int>(FItems->SelectedItems.size());
}

std::string TMongoCollectionsChoiceOptions::ItemName(int index) const {
    if (index < 0 || index >= ItemCount())
        throw std::out_of_range("List index out of bounds (" + std::to_string(index) + ")");
    return FItems->SelectedItems[index];
}

int TMongoCollectionsChoiceOptions::IndexOfItem(const std::string& name) const {
    for (int i = 0; i < ItemCount(); ++i)
        if (FItems->SelectedItems[i] == name) return i;
    return -1;
}

void TMongoCollectionsChoiceOptions::SelectItem(int index, TSourceOptions& source) {
    const std::string name = ItemName(index);
    source.SetItemName(name);
    source.SourceName = name;
    source.SourceTitle = name;
}

std::string TMongoCollectionsChoiceOptions::GetDatabaseName() const {
    return CurrentMongoDatabaseName();
}

// Source sets.

TSourceSetOptions::TSourceSetOptions(TConvertSessionObjectFactory& factory, std::string itemType)
    : FSourceItemType(std::move(itemType)),
      FSourceOptions(factory.NewSourceOptions(FSourceItemType)) {}

TSourceSetOptions::~TSourceSetOptions() = default;

void T1ItemSourceSetOptions::SaveToFile(const std::string& fileName, const std::string& section) {
    FSourceOptions->SaveToFile(fileName, section);
}

void T1ItemSourceSetOptions::LoadFromFile(const std::string& fileName, const std::string& section) {
    FSourceOptions->LoadFromFile(fileName, section);
}

bool T1ItemSourceSetOptions::IsEqual(const TDataConvertModel& other) const {
    return FSourceOptions->IsEqual(
        *dynamic_cast<const T1ItemSourceSetOptions&>(other).FSourceOptions);
}

void T1ItemSourceSetOptions::AfterLoad() {
    FSourceOptions->AfterLoad();
}

std::string T1ItemSourceSetOptions::GetDescription() const {
    return FSourceOptions->GetDescription();
}

std::string T1ItemSourceSetOptions::GetSourceInfo() const {
    return FSourceOptions->GetSourceInfo();
}

TNItemSourceSetOptions::TNItemSourceSetOptions(TConvertSessionObjectFactory& factory,
                                               std::string itemType, std::string setType)
    : TSourceSetOptions(factory, std::move(itemType)),
      FSetType(std::move(setType)),
      FChoiceOptions(factory.NewSourceSetChoiceOptions(FSourceItemType)) {
    FSourceOptions->SetType = FSetType;
}

TNItemSourceSetOptions::~TNItemSourceSetOptions() = default;

void TNItemSourceSetOptions::SaveToFile(const std::string& fileName, const std::string& section) {
    FChoiceOptions->SaveToFile(fileName, section);
    FSourceOptions->SaveToFile(fileName, section);
}

void TNItemSourceSetOptions::LoadFromFile(const std::string& fileName, const std::string& section) {
    FChoiceOptions->LoadFromFile(fileName, section);
    // An older many-to-many file without a column choice takes every column of each collection.
    if (FSetType == kSetTypeNTo1 || TMyIniFile(fileName).ValueExists(section, "MapColumns"))
        FSourceOptions->LoadFromFile(fileName, section);
    else
        FSourceOptions->LoadFieldOptions(fileName, section);
}

bool TNItemSourceSetOptions::IsEqual(const TDataConvertModel& other) const {
    const auto& o = dynamic_cast<const TNItemSourceSetOptions&>(other);
    return FChoiceOptions->IsEqual(*o.FChoiceOptions) && FSourceOptions->IsEqual(*o.FSourceOptions);
}

void TNItemSourceSetOptions::AfterLoad() {
    FSourceOptions->SetItemName(FChoiceOptions->ItemName(0));
    FSourceOptions->AfterLoad();
}

void TNItemSourceSetOptions::SelectItem(int index) {
    FChoiceOptions->SelectItem(index, *FSourceOptions);
    if (!FSourceOptions->MapColumns) {
        FSourceOptions->Columns.clear();
        FSourceOptions->SelectedColumnNames.clear();
    }
    FSourceOptions->RefreshSample();
}

int TNItemSourceSetOptions::ItemCount() const {
    return FChoiceOptions->ItemCount();
}

std::string TNItemSourceSetOptions::GetSourceInfo() const {
    return FChoiceOptions->GetDatabaseName();
}

// Target sets.

TDestSetOptions::TDestSetOptions(TConvertSessionObjectFactory& factory, std::string itemType)
    : FDestItemType(std::move(itemType)), FDestOptions(factory.NewDestOptions(FDestItemType)) {}

TDestSetOptions::~TDestSetOptions() = default;

void T1ItemDestSetOptions::SaveToFile(const std::string& fileName, const std::string& section) {
    FDestOptions->SaveToFile(fileName, section);
}

void T1ItemDestSetOptions::LoadFromFile(const std::string& fileName, const std::string& section) {
    FDestOptions->LoadFromFile(fileName, section);
}

bool T1ItemDestSetOptions::IsEqual(const TDataConvertModel& other) const {
    return FDestOptions->IsEqual(*dynamic_cast<const T1ItemDestSetOptions&>(other).FDestOptions);
}

void T1ItemDestSetOptions::AfterLoad() {
    FDestOptions->AfterLoad();
}

std::string T1ItemDestSetOptions::GetDescription() const {
    return FDestOptions->GetDescription();
}

std::string T1ItemDestSetOptions::GetTargetInfo() const {
    const std::string schema = FDestOptions->TargetSchema();
    return "DB: " + CurrentTargetDatabaseName() +
           ", Table: " + (schema.empty() ? std::string() : schema + ".") +
           FDestOptions->TargetTable();
}

TNItemDestSetOptions::TNItemDestSetOptions(TConvertSessionObjectFactory& factory,
                                           std::string itemType)
    : TDestSetOptions(factory, std::move(itemType)),
      FContainOptions(factory.NewDestSetContainOptions(FDestItemType)) {}

TNItemDestSetOptions::~TNItemDestSetOptions() = default;

void TNItemDestSetOptions::SaveToFile(const std::string& fileName, const std::string& section) {
    FContainOptions->SaveToFile(fileName, section);
}

void TNItemDestSetOptions::LoadFromFile(const std::string& fileName, const std::string& section) {
    FContainOptions->LoadFromFile(fileName, section);
}

bool TNItemDestSetOptions::IsEqual(const TDataConvertModel& other) const {
    return FContainOptions->IsEqual(
        *dynamic_cast<const TNItemDestSetOptions&>(other).FContainOptions);
}

void TNItemDestSetOptions::AfterLoad() {
    FContainOptions->AfterLoad();
}

void TNItemDestSetOptions::SelectTarget(const std::string& targetName) {
    FContainOptions->FillDestOptions(*FDestOptions, targetName);
}

std::string TNItemDestSetOptions::GetTargetInfo() const {
    const std::string schema = FContainOptions->GetContainerName();
    return schema.empty() ? CurrentTargetDatabaseName() : schema;
}

}  // namespace quarnel
