#pragma once
// The source and target sides of a session, for one item or for several: they own the options
// of the current item and, for several items, the choice of collections or the target schema.
#include <memory>
#include <string>
#include <vector>

#include "session/DataConvertModel.h"
#include "session/DestOptions.h"
#include "session/SourceOptions.h"

namespace quarnel {

class TConvertSessionObjectFactory;

// The chosen collection names.
class TSourceItemsOptions : public TDataConvertModel {
  public:
    std::string ClassName() const override { return "TSourceItemsOptions"; }

    std::vector<std::string> SelectedItems;

    void SaveTo(ISettingsSink& sink, const std::string& section) const override;
    // "SelectedItems"; when it gives no items "Tables", then "Collections", then the sources of
    // the checked entries of "TableMaps".
    void LoadFromFile(const std::string& fileName, const std::string& section) override;
};

class TSourceSetChoiceOptions : public TDataConvertModel {
  public:
    std::string ClassName() const override { return "TSourceSetChoiceOptions"; }
    virtual int ItemCount() const = 0;
    // Raises "List index out of bounds (<i>)" for a position outside the list.
    virtual std::string ItemName(int index) const = 0;
    virtual int IndexOfItem(const std::string& name) const = 0;
    // Points the source options at item i.
    virtual void SelectItem(int index, TSourceOptions& source) = 0;
    virtual std::string GetDatabaseName() const = 0;
};

class TMongoCollectionsChoiceOptions : public TSourceSetChoiceOptions {
  public:
    TMongoCollectionsChoiceOptions();
    ~TMongoCollectionsChoiceOptions() override;
    std::string ClassName() const override { return "TMongoCollectionsChoiceOptions"; }

    TSourceItemsOptions& SourceItemsOptions() { return *FItems; }
    const TSourceItemsOptions& SourceItemsOptions() const { return *FItems; }

    void SaveTo(ISettingsSink& sink, const std::string& section) const override;
    void LoadFromFile(const std::string& fileName, const std::string& section) override;

    int ItemCount() const override;
    std::string ItemName(int index) const override;
    int IndexOfItem(const std::string& name) const override;
    void SelectItem(int index, TSourceOptions& source) override;
    // The database of the open MongoDB connection.
    std::string GetDatabaseName() const override;

  private:
    std::unique_ptr<TSourceItemsOptions> FItems;
};

class TSourceSetOptions : public TDataConvertModel {
  public:
    TSourceSetOptions(TConvertSessionObjectFactory& factory, std::string itemType);
    ~TSourceSetOptions() override;
    std::string ClassName() const override { return "TSourceSetOptions"; }

    const std::string& SourceItemType() const { return FSourceItemType; }
    TSourceOptions& SourceOptions() { return *FSourceOptions; }
    const TSourceOptions& SourceOptions() const { return *FSourceOptions; }

    virtual void SelectItem(int index) = 0;
    virtual int ItemCount() const = 0;
    virtual std::string GetSourceInfo() const = 0;

  protected:
    std::string FSourceItemType;
    std::unique_ptr<TSourceOptions> FSourceOptions;
};

class T1ItemSourceSetOptions : public TSourceSetOptions {
  public:
    using TSourceSetOptions::TSourceSetOptions;
    std::string ClassName() const override { return "T1ItemSourceSetOptions"; }

    void SaveTo(ISettingsSink& sink, const std::string& section) const override;
    void LoadFromFile(const std::string& fileName, const std::string& section) override;
    void AfterLoad() override;
    std::string GetDescription() const override;

    void SelectItem(int) override {}
    int ItemCount() const override { return 1; }
    std::string GetSourceInfo() const override;
};

inline constexpr const char* kSetTypeNTo1 = "SetTypeNTo1";
inline constexpr const char* kSetTypeNToN = "SetTypeNToN";

class TNItemSourceSetOptions : public TSourceSetOptions {
  public:
    TNItemSourceSetOptions(TConvertSessionObjectFactory& factory, std::string itemType,
                           std::string setType);
    ~TNItemSourceSetOptions() override;
    std::string ClassName() const override { return "TNItemSourceSetOptions"; }

    const std::string& SetType() const { return FSetType; }
    TSourceSetChoiceOptions& ChoiceOptions() { return *FChoiceOptions; }
    const TSourceSetChoiceOptions& ChoiceOptions() const { return *FChoiceOptions; }

    void SaveTo(ISettingsSink& sink, const std::string& section) const override;
    // The source options' keys are read for N to 1 always, for N to N only when the section
    // holds "MapColumns".
    void LoadFromFile(const std::string& fileName, const std::string& section) override;
    // The first chosen collection, sampled; raises a list index error when none is chosen.
    void AfterLoad() override;

    // Points the source options at collection i; without "MapColumns" the column choice is
    // cleared (all columns); then a fresh sample.
    void SelectItem(int index) override;
    int ItemCount() const override;
    std::string GetSourceInfo() const override;

  private:
    std::string FSetType;
    std::unique_ptr<TSourceSetChoiceOptions> FChoiceOptions;
};

class TDestSetOptions : public TDataConvertModel {
  public:
    TDestSetOptions(TConvertSessionObjectFactory& factory, std::string itemType);
    ~TDestSetOptions() override;
    std::string ClassName() const override { return "TDestSetOptions"; }

    const std::string& DestItemType() const { return FDestItemType; }
    TDestOptions& DestOptions() { return *FDestOptions; }
    const TDestOptions& DestOptions() const { return *FDestOptions; }

    virtual void SelectTarget(const std::string& targetName) = 0;
    virtual std::string GetTargetInfo() const = 0;

  protected:
    std::string FDestItemType;
    std::unique_ptr<TDestOptions> FDestOptions;
};

class T1ItemDestSetOptions : public TDestSetOptions {
  public:
    using TDestSetOptions::TDestSetOptions;
    std::string ClassName() const override { return "T1ItemDestSetOptions"; }

    void SaveTo(ISettingsSink& sink, const std::string& section) const override;
    void LoadFromFile(const std::string& fileName, const std::string& section) override;
    void AfterLoad() override;
    std::string GetDescription() const override;

    void SelectTarget(const std::string&) override {}
    // "DB: " + database + ", Table: " + [schema + "."] + table.
    std::string GetTargetInfo() const override;
};

class TNItemDestSetOptions : public TDestSetOptions {
  public:
    TNItemDestSetOptions(TConvertSessionObjectFactory& factory, std::string itemType);
    ~TNItemDestSetOptions() override;
    std::string ClassName() const override { return "TNItemDestSetOptions"; }

    TDestSetContainOptions& ContainOptions() { return *FContainOptions; }
    const TDestSetContainOptions& ContainOptions() const { return *FContainOptions; }

    void SaveTo(ISettingsSink& sink, const std::string& section) const override;
    void LoadFromFile(const std::string& fileName, const std::string& section) override;
    void AfterLoad() override;

    void SelectTarget(const std::string& targetName) override;
    // The schema, or the database when the schema is empty.
    std::string GetTargetInfo() const override;

  private:
    std::unique_ptr<TDestSetContainOptions> FContainOptions;
};

// The database names of the open connections; empty without them.
std::string CurrentMongoDatabaseName();
std::string CurrentTargetDatabaseName();

}  // namespace quarnel
