#pragma once
// A conversion session: its six option models, its file and its recent-files list; it sets up
// one item after another for the executor.
#include <memory>
#include <string>
#include <vector>

#include "session/DataConvertModel.h"
#include "session/ItemMapOptions.h"
#include "session/SetOptions.h"

namespace quarnel {

class TConvertSessionObjectFactory;
class TRegistryStore;

// The executor's conversion item, made by name ("UConvertItem.TConvertItem") when that class is
// registered; the session hands it the options of the current item.
class IConvertItem : public TRttiObject {
  public:
    virtual void Assign(bool multi, TConvertTypeOptions& typeOptions, TSourceOptions& source,
                        TDestOptions& dest, TConvertRowsSelectOptions& rowsSelect,
                        TConvertMiscOptions& misc) = 0;
};

inline constexpr const char* kConvertItemClassName = "UConvertItem.TConvertItem";

class TTaskSession : public TRttiObject {
  public:
    std::string ClassName() const override { return "TTaskSession"; }

    // Key path of the recent-files list in the per-user store.
    std::string MruListKey;
    std::string FileFilter;
    std::string DefaultExt;
    std::string SectionName;
    std::string FileName;

    // The store of the recent-files list; the default per-user store when none is set.
    void SetRegistryStore(TRegistryStore* store) { FStore = store; }
    // Adds the file to the recent-files list. A store that cannot be written does not stop a
    // save or a load; it is logged.
    void AddToMruList(const std::string& fileName);
    std::vector<std::string> MruList();

  private:
    TRegistryStore* FStore = nullptr;
};

class TConvertSession : public TTaskSession {
  public:
    TConvertSession(TConvertSessionObjectFactory& factory,
                    std::unique_ptr<TConvertTypeOptions> typeOptions);
    ~TConvertSession() override;
    std::string ClassName() const override { return "TConvertSession"; }

    TConvertSessionObjectFactory& Factory() const { return *FFactory; }
    const std::vector<TDataConvertModel*>& Models() const { return FModels; }
    TConvertTypeOptions& ConvertTypeOptions() { return *FConvertTypeOptions; }
    const TConvertTypeOptions& ConvertTypeOptions() const { return *FConvertTypeOptions; }
    TSourceSetOptions& SourceSetOptions() { return *FSourceSetOptions; }
    const TSourceSetOptions& SourceSetOptions() const { return *FSourceSetOptions; }
    TDestSetOptions& DestSetOptions() { return *FDestSetOptions; }
    const TDestSetOptions& DestSetOptions() const { return *FDestSetOptions; }
    TItemMapOptions& ItemMapOptions() { return *FItemMapOptions; }
    TConvertRowsSelectOptions& RowsSelectOptions() { return *FRowsSelectOptions; }
    TConvertMiscOptions& MiscOptions() { return *FMiscOptions; }
    // Null when no item class is registered.
    IConvertItem* ConvertItem() const { return FConvertItem.get(); }

    // The current item's options.
    TSourceOptions& SourceOptions() { return FSourceSetOptions->SourceOptions(); }
    TDestOptions& DestOptions() { return FDestSetOptions->DestOptions(); }

    // Copies an existing file to "<file>.bak" first, then writes every model.
    void SaveToFile(const std::string& fileName);
    void LoadFromFile(const std::string& fileName);
    bool IsEqual(const TConvertSession& other) const;
    void SaveModels(const std::string& fileName);
    bool IsBlank() const;
    std::unique_ptr<TConvertSession> NewEmptyCopy() const;
    // "From : " + source info + CR LF + "To : " + target info.
    std::string GetDescription() const;
    // True for a session never saved, or one that differs from a fresh load of its file (or
    // whose file cannot be loaded any more).
    bool IsChanged() const;
    std::string GetTitle() const;
    int ItemCount() const;
    void ConfigOne(int index);
    void AfterConvertOne(int index);
    void LogModels() const;

  private:
    TConvertSessionObjectFactory* FFactory;
    std::vector<TDataConvertModel*> FModels;
    std::unique_ptr<TConvertTypeOptions> FConvertTypeOptions;
    std::unique_ptr<TSourceSetOptions> FSourceSetOptions;
    std::unique_ptr<TDestSetOptions> FDestSetOptions;
    std::unique_ptr<TItemMapOptions> FItemMapOptions;
    std::unique_ptr<TConvertRowsSelectOptions> FRowsSelectOptions;
    std::unique_ptr<TConvertMiscOptions> FMiscOptions;
    std::unique_ptr<IConvertItem> FConvertItem;
};

}  // namespace quarnel
