/*
 * Builds a conversion session from a factory and its type options, and keeps six option models in
 * one fixed list that saving, loading, comparing and logging all walk in the same order. Every
 * model writes its own entries into one settings file, under the session's section, which is
 * "Convert" when none is set. Unsaved edits are found by loading the file into a fresh copy of the
 * session and comparing the two model by model. The executor calls ConfigOne before each item is
 * converted and AfterConvertOne after it.
 */
#include "session/ConvertSession.h"

#include <filesystem>

#include "log/Log.h"
#include "session/ConvertSessionObjectFactory.h"
#include "util/MyIniFile.h"
#include "util/Registry.h"

namespace quarnel {

// Without a key the session keeps no recent list. The set store is used when there is one;
// otherwise a default store lives only for this call.
void TTaskSession::AddToMruList(const std::string& fileName) {
    if (MruListKey.empty()) return;
    try {
        if (FStore) {
            TRecentList(*FStore, MruListKey).Add(fileName);
        } else {
            TRegistryStore store;
            TRecentList(store, MruListKey).Add(fileName);
        }
    } catch (const std::exception& e) {
        TLog::Global().Debug("Cannot add " + fileName + " to the recent sessions: " + e.what());
    }
}

std::vector<std::string> TTaskSession::MruList() {
    if (MruListKey.empty()) return {};
    if (FStore) return TRecentList(*FStore, MruListKey).List();
    TRegistryStore store;
    return TRecentList(store, MruListKey).List();
}

TConvertSession::TConvertSession(TConvertSessionObjectFactory& factory,
                                 std::unique_ptr<TConvertTypeOptions> typeOptions)
    : FFactory(&factory), FConvertTypeOptions(std::move(typeOptions)) {
    const TConvertTypeOptions& types = *FConvertTypeOptions;
    FSourceSetOptions = factory.NewSourceSetOptions(types);
    FDestSetOptions = factory.NewDestSetOptions(types);
    FItemMapOptions = factory.NewItemMapOptions(types);
    FRowsSelectOptions = std::make_unique<TConvertRowsSelectOptions>();
    FMiscOptions = std::make_unique<TConvertMiscOptions>();
    // The item map reads the two set models through plain pointers, which stay valid while this
    // session owns them.
    FItemMapOptions->SetSourceSet(FSourceSetOptions.get());
    FItemMapOptions->SetDestSet(FDestSetOptions.get());
    // SaveModels, LoadFromFile, IsEqual and LogModels all follow this order, so a load reads the
    // type options before any other model.
    FModels = {FConvertTypeOptions.get(), FSourceSetOptions.get(),  FDestSetOptions.get(),
               FItemMapOptions.get(),     FRowsSelectOptions.get(), FMiscOptions.get()};
    if (TRttiUtil::IsRegistered(kConvertItemClassName))
        FConvertItem =
            TRttiUtil::CreateInstance<IConvertItem>(kConvertItemClassName, "TConvertItem");
}

TConvertSession::~TConvertSession() = default;

void TConvertSession::SaveToFile(const std::string& fileName) {
    FileName = fileName;
    namespace fs = std::filesystem;
    // An existing file is backed up before the models overwrite it, e.g. "job.uld" is copied to
    // "job.uld.bak".
    if (fs::exists(fileName)) CopySettingsFile(fileName, fileName + ".bak");
    AddToMruList(fileName);
    SaveModels(fileName);
}

void TConvertSession::SaveModels(const std::string& fileName) {
    if (SectionName.empty()) SectionName = "Convert";
    for (TDataConvertModel* model : FModels) model->SaveToFile(fileName, SectionName);
}

void TConvertSession::LoadFromFile(const std::string& fileName) {
    FileName = fileName;
    AddToMruList(fileName);
    if (SectionName.empty()) SectionName = "Convert";
    for (TDataConvertModel* model : FModels) {
        model->LoadFromFile(fileName, SectionName);
        model->AfterLoad();
    }
    // A file that stores no convert type takes one from its extension, e.g. ".uld" gives
    // "MongoCollectionToTable" in the product factory; an unknown extension leaves it empty.
    if (FConvertTypeOptions->ConvertType.empty()) {
        FConvertTypeOptions->ConvertType =
            FFactory->GetConvertTypeByExt(std::filesystem::path(fileName).extension().string());
    }
}

bool TConvertSession::IsEqual(const TConvertSession& other) const {
    if (FModels.size() != other.FModels.size()) return false;
    for (std::size_t i = 0; i < FModels.size(); ++i) {
        // Models are paired by position, and a pair must have the same dynamic type before the
        // models compare their own values.
        if (typeid(*FModels[i]) != typeid(*other.FModels[i])) return false;
        if (!FModels[i]->IsEqual(*other.FModels[i])) return false;
    }
    return true;
}

bool TConvertSession::IsBlank() const {
    if (!FileName.empty()) return false;
    // An unsaved session counts as blank while it has no target or no items.
    return FDestSetOptions->GetTargetInfo().empty() || ItemCount() == 0;
}

// Only the four type fields carry over. The factory builds every other model fresh and applies the
// file settings of the convert type.
std::unique_ptr<TConvertSession> TConvertSession::NewEmptyCopy() const {
    auto types = std::make_unique<TConvertTypeOptions>();
    types->ConvertType = FConvertTypeOptions->ConvertType;
    types->SourceType = FConvertTypeOptions->SourceType;
    types->DestType = FConvertTypeOptions->DestType;
    types->SourceStoreType = FConvertTypeOptions->SourceStoreType;
    return FFactory->NewSession(std::move(types));
}

std::string TConvertSession::GetDescription() const {
    return "From : " + FSourceSetOptions->GetSourceInfo() + kCRLF +
           "To : " + FDestSetOptions->GetTargetInfo();
}

bool TConvertSession::IsChanged() const {
    if (FileName.empty()) return true;
    try {
        std::unique_ptr<TConvertSession> saved = NewEmptyCopy();
        // A null store would mean the default store, but the key cleared next makes AddToMruList
        // return before it uses any store.
        saved->SetRegistryStore(nullptr);
        saved->MruListKey.clear();  // a comparison is not a use of the file
        saved->LoadFromFile(FileName);
        return !IsEqual(*saved);
    } catch (const std::exception& e) {
        TLog::Global().Debug("Cannot compare the session with " + FileName + ": " + e.what());
        // A file that no longer loads counts as a change.
        return true;
    }
}

std::string TConvertSession::GetTitle() const {
    return FileName.empty() ? GetDescription() : FileName;
}

int TConvertSession::ItemCount() const {
    return FItemMapOptions->ItemCount();
}

void TConvertSession::ConfigOne(int index) {
    FItemMapOptions->ConfigItem(index);
    LogModels();
    // The first argument tells the item whether the session has more than one item.
    if (FConvertItem) {
        FConvertItem->Assign(ItemCount() > 1, *FConvertTypeOptions, SourceOptions(), DestOptions(),
                             *FRowsSelectOptions, *FMiscOptions);
    }
}

void TConvertSession::AfterConvertOne(int index) {
    FItemMapOptions->AfterConvertItem(index);
}

void TConvertSession::LogModels() const {
    TLogger& log = TLog::Global();
    for (const TDataConvertModel* model : FModels) log.Debug(model->GetDescription());
}

}  // namespace quarnel
