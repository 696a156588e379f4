/*
 * Implements the source and target sides of a session. One-item sets forward save, load, AfterLoad
 * and descriptions to their single options object. The many-item source set pairs a collection
 * choice with one source options object, which SelectItem repoints at each collection in turn. The
 * many-item target set delegates to a contain-options object, which fills the shared dest options
 * for each target name. Database names come from the installed services and are empty when none
 * are installed, so the info texts can be built before logging on.
 */
#include "session/SetOptions.h"

#include <stdexcept>

#include "session/ConvertSessionObjectFactory.h"
#include "session/FieldsMap.h"
#include "session/SessionServices.h"
#include "util/MyIniFile.h"

namespace quarnel {

std::string CurrentMongoDatabaseName() {
    TSessionServices* services = GetSessionServices();
    // Missing services give an empty name instead of the exception RequireSessionServices would
    // raise.
    return services ? services->MongoDatabaseName() : std::string();
}

std::string CurrentTargetDatabaseName() {
    TSessionServices* services = GetSessionServices();
    return services ? services->TargetDatabaseName() : std::string();
}

// Chosen collections.

void TSourceItemsOptions::SaveTo(ISettingsSink& sink, const std::string& section) const {
    WriteDelimitedList(sink, section, "SelectedItems", SelectedItems);
}

void TSourceItemsOptions::LoadFromFile(const std::string& fileName, const std::string& section) {
    TMyIniFile ini(fileName);
    SelectedItems = ReadDelimitedList(ini, section, "SelectedItems");
    // The first key that yields any item wins. A section holding only "Collections" is read
    // through that key once "SelectedItems" and "Tables" give nothing.
    if (SelectedItems.empty()) SelectedItems = ReadDelimitedList(ini, section, "Tables");
    if (SelectedItems.empty()) SelectedItems = ReadDelimitedList(ini, section, "Collections");
    if (SelectedItems.empty()) {
        // The sources are taken in TableMaps order. A source named in more than one entry appears
        // more than once.
        for (const auto& item : TableMapsFromText(ini.ReadString(section, "TableMaps")))
            SelectedItems.push_back(item.SourceItem);
    }
}

TMongoCollectionsChoiceOptions::TMongoCollectionsChoiceOptions()
    : FItems(std::make_unique<TSourceItemsOptions>()) {}

TMongoCollectionsChoiceOptions::~TMongoCollectionsChoiceOptions() = default;

void TMongoCollectionsChoiceOptions::SaveTo(ISettingsSink& sink, const std::string& section) const {
    FItems->SaveTo(sink, section);
}

void TMongoCollectionsChoiceOptions::LoadFromFile(const std::string& fileName,
                                                  const std::string& section) {
    FItems->LoadFromFile(fileName, section);
}

int TMongoCollectionsChoiceOptions::ItemCount() const {
    return static_cast<int>(FItems->SelectedItems.size());
}

std::string TMongoCollectionsChoiceOptions::ItemName(int index) const {
    // Any negative or past-the-end position throws with the index in the text. For example,
    // ItemName(3) on three items gives "List index out of bounds (3)".
    if (index < 0 || index >= ItemCount())
        throw std::out_of_range("List index out of bounds (" + std::to_string(index) + ")");
    return FItems->SelectedItems[index];
}

int TMongoCollectionsChoiceOptions::IndexOfItem(const std::string& name) const {
    // This is a linear, case-sensitive search, and the first match wins when a name is listed
    // twice.
    for (int i = 0; i < ItemCount(); ++i)
        if (FItems->SelectedItems[i] == name) return i;
    return -1;
}

void TMongoCollectionsChoiceOptions::SelectItem(int index, TSourceOptions& source) {
    // The name is looked up first, so a bad index throws before the source options are changed.
    const std::string name = ItemName(index);
    // SetItemName may set SourceName on its own (the query source derives it from its query). The
    // two assignments after it make both the name and the title show the chosen item.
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

void T1ItemSourceSetOptions::SaveTo(ISettingsSink& sink, const std::string& section) const {
    FSourceOptions->SaveTo(sink, section);
}

void T1ItemSourceSetOptions::LoadFromFile(const std::string& fileName, const std::string& section) {
    FSourceOptions->LoadFromFile(fileName, section);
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
    // The set type is handed to the source options; the collection source compares it with
    // kSetTypeNTo1 to decide whether array tables are offered.
    FSourceOptions->SetType = FSetType;
}

TNItemSourceSetOptions::~TNItemSourceSetOptions() = default;

void TNItemSourceSetOptions::SaveTo(ISettingsSink& sink, const std::string& section) const {
    // The choice and the source options share the same section, with the choice written first.
    FChoiceOptions->SaveTo(sink, section);
    FSourceOptions->SaveTo(sink, section);
}

void TNItemSourceSetOptions::LoadFromFile(const std::string& fileName, const std::string& section) {
    // FSetType is a std::string, so the comparison with kSetTypeNTo1 compares text. The other
    // branch reads only the field options and leaves the column choice as it is.
    FChoiceOptions->LoadFromFile(fileName, section);
    // An older many-to-many file without a column choice takes every column of each collection.
    if (FSetType == kSetTypeNTo1 || TMyIniFile(fileName).ValueExists(section, "MapColumns"))
        FSourceOptions->LoadFromFile(fileName, section);
    else
        FSourceOptions->LoadFieldOptions(fileName, section);
}

void TNItemSourceSetOptions::AfterLoad() {
    // The options are pointed at the first collection before AfterLoad, so the sample is taken
    // from it.
    FSourceOptions->SetItemName(FChoiceOptions->ItemName(0));
    FSourceOptions->AfterLoad();
}

void TNItemSourceSetOptions::SelectItem(int index) {
    FChoiceOptions->SelectItem(index, *FSourceOptions);
    // Without MapColumns, the previous collection's column choice would not fit the new one, so it
    // is emptied. With MapColumns the names are kept, and RefreshSample resamples when a name is
    // not covered.
    if (!FSourceOptions->MapColumns) {
        FSourceOptions->Columns.clear();
        FSourceOptions->SelectedColumnNames.clear();
    }
    // RefreshSample skips resampling when the reader settings, database and discovery settings
    // match the last sample and every chosen name is covered.
    FSourceOptions->RefreshSample();
}

int TNItemSourceSetOptions::ItemCount() const {
    return FChoiceOptions->ItemCount();
}

std::string TNItemSourceSetOptions::GetSourceInfo() const {
    // For many items the source info is the MongoDB database name, not any one collection.
    return FChoiceOptions->GetDatabaseName();
}

// Target sets.

TDestSetOptions::TDestSetOptions(TConvertSessionObjectFactory& factory, std::string itemType)
    : FDestItemType(std::move(itemType)), FDestOptions(factory.NewDestOptions(FDestItemType)) {}

TDestSetOptions::~TDestSetOptions() = default;

void T1ItemDestSetOptions::SaveTo(ISettingsSink& sink, const std::string& section) const {
    FDestOptions->SaveTo(sink, section);
}

void T1ItemDestSetOptions::LoadFromFile(const std::string& fileName, const std::string& section) {
    FDestOptions->LoadFromFile(fileName, section);
}

void T1ItemDestSetOptions::AfterLoad() {
    FDestOptions->AfterLoad();
}

std::string T1ItemDestSetOptions::GetDescription() const {
    return FDestOptions->GetDescription();
}

std::string T1ItemDestSetOptions::GetTargetInfo() const {
    // For example, schema "main", database "x.db" and table "t" give "DB: x.db, Table: main.t". An
    // empty schema gives "DB: x.db, Table: t".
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

void TNItemDestSetOptions::SaveTo(ISettingsSink& sink, const std::string& section) const {
    // Only the contain options are saved; the dest options are filled from them for each target by
    // SelectTarget.
    FContainOptions->SaveTo(sink, section);
}

void TNItemDestSetOptions::LoadFromFile(const std::string& fileName, const std::string& section) {
    FContainOptions->LoadFromFile(fileName, section);
}

void TNItemDestSetOptions::AfterLoad() {
    FContainOptions->AfterLoad();
}

void TNItemDestSetOptions::SelectTarget(const std::string& targetName) {
    // Each call refills the one shared dest options object, replacing the previous target's
    // values.
    FContainOptions->FillDestOptions(*FDestOptions, targetName);
}

std::string TNItemDestSetOptions::GetTargetInfo() const {
    const std::string schema = FContainOptions->GetContainerName();
    // For example, schema "main" gives "main". An empty schema gives the target database name, or
    // an empty string when no services are installed.
    return schema.empty() ? CurrentTargetDatabaseName() : schema;
}

}  // namespace quarnel
