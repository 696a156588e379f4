#pragma once
// Item maps: how the items of a session pair sources with targets, and what each item sets up
// before it is converted.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "rows/TableStruct.h"
#include "session/DataConvertModel.h"
#include "session/FieldsMap.h"
#include "session/SetOptions.h"

namespace quarnel {

class TConvertTypeOptions;
class TConvertSessionObjectFactory;

class TItemMapOptions : public TDataConvertModel {
  public:
    std::string ClassName() const override { return "TItemMapOptions"; }

    virtual void SetSourceSet(TSourceSetOptions* sourceSet) { FSourceSet = sourceSet; }
    virtual void SetDestSet(TDestSetOptions* destSet) { FDestSet = destSet; }
    virtual int ItemCount() const { return FSourceSet->ItemCount(); }
    virtual void ConfigItem(int index) = 0;
    virtual void AfterConvertItem(int) {}

    TSourceSetOptions* SourceSet() const { return FSourceSet; }
    TDestSetOptions* DestSet() const { return FDestSet; }

  protected:
    TSourceSetOptions* FSourceSet = nullptr;
    TDestSetOptions* FDestSet = nullptr;
};

class T1To1ItemMapOptions : public TItemMapOptions {
  public:
    std::string ClassName() const override { return "T1To1ItemMapOptions"; }
    void SaveTo(ISettingsSink&, const std::string&) const override {}
    void LoadFromFile(const std::string&, const std::string&) override {}
    int ItemCount() const override { return 1; }
    void ConfigItem(int) override {}
};

class TNTo1ItemMapOptions : public TItemMapOptions {
  public:
    std::string ClassName() const override { return "TNTo1ItemMapOptions"; }
    void SaveTo(ISettingsSink&, const std::string&) const override {}
    void LoadFromFile(const std::string&, const std::string&) override {}
    // Selects source i; the shared target is marked MultiItem, FirstItem for i = 0 and LastItem
    // for the last item.
    void ConfigItem(int index) override;
};

// The source side of the many-to-many map: the source of every element, as "Collections".
class TMongoCollectionItemMapSourceColumnOptions : public TDataConvertModel {
  public:
    explicit TMongoCollectionItemMapSourceColumnOptions(std::vector<TItemMapItem>& items)
        : FItems(&items) {}
    std::string ClassName() const override { return "TMongoCollectionItemMapSourceColumnOptions"; }

    std::vector<std::string> SourceItems() const;

    void SaveTo(ISettingsSink& sink, const std::string& section) const override;
    // The elements come from "TableMaps"; the list written here serves older readers.
    void LoadFromFile(const std::string&, const std::string&) override {}

  private:
    std::vector<TItemMapItem>* FItems;
};

// The target side of the many-to-many map: the table of each element and its field map.
class TTableItemMapDestColumnOptions : public TDataConvertModel {
  public:
    explicit TTableItemMapDestColumnOptions(std::vector<TItemMapItem>& items) : FItems(&items) {}
    std::string ClassName() const override { return "TTableItemMapDestColumnOptions"; }

    // Source name = field-map text.
    TNameValueList FieldsMaps;
    bool JustCreated = false;

    void SetSourceSet(TSourceSetOptions* sourceSet) { FSourceSet = sourceSet; }
    void SetDestSet(TDestSetOptions* destSet) { FDestSet = destSet; }

    // "TableMaps" then "FieldsMaps".
    void SaveTo(ISettingsSink& sink, const std::string& section) const override;
    void LoadFromFile(const std::string& fileName, const std::string& section) override;

    // The table to write for `table`: an existing one under that name, its safe name or the
    // name a new table of it would get (in any letter case), else a new table made from the
    // current source. Raises the reason, naming the table and the collection, when the table
    // cannot be made.
    std::string PrepareDestTable(const std::string& table);
    // Maps the fields of the current pair: by position for a table just made (and keeps that
    // map for the source), else from the map kept for the source.
    void ApplyFieldsMap(const std::string& sourceName);
    void RunDeferred();
    // For an element marked "To Be Created" whose table exists already (made by an earlier run,
    // or there before) but whose map was never stored: map the fields by name.
    void SetMapByNameWhenUnmapped(bool value) { FMapByNameWhenUnmapped = value; }

  private:
    // Every source column to the table column of its name: the same name, the name in another
    // letter case, or the name a table made from the collection gives the column. Raises a
    // message naming the collection and the table when a field has no column, or two fields one.
    void MapByName(const std::string& sourceName);

    std::vector<TItemMapItem>* FItems;
    TSourceSetOptions* FSourceSet = nullptr;
    TDestSetOptions* FDestSet = nullptr;
    TFieldsMapStringTranslator FTranslator;
    bool FMapByNameWhenUnmapped = false;
};

class TNToNItemMapOptions : public TItemMapOptions {
  public:
    // The column options are made by the factory for the source and target types.
    TNToNItemMapOptions(TConvertSessionObjectFactory& factory,
                        const TConvertTypeOptions& typeOptions);
    ~TNToNItemMapOptions() override;
    std::string ClassName() const override { return "TNToNItemMapOptions"; }

    std::vector<TItemMapItem> Items;
    TMongoCollectionItemMapSourceColumnOptions& SourceColumnOptions() { return *FSourceColumns; }
    TTableItemMapDestColumnOptions& DestColumnOptions() { return *FDestColumns; }
    const TTableItemMapDestColumnOptions& DestColumnOptions() const { return *FDestColumns; }

    void SetSourceSet(TSourceSetOptions* sourceSet) override;
    void SetDestSet(TDestSetOptions* destSet) override;

    void SaveTo(ISettingsSink& sink, const std::string& section) const override;
    void LoadFromFile(const std::string& fileName, const std::string& section) override;

    // The number of checked elements.
    int ItemCount() const override;
    // Raises "TNToNItemMapOptions.GetOriginIndex(<i>)" when there is no i-th checked element.
    int GetOriginIndex(int index) const;
    void ConfigItem(int index) override;
    void AfterConvertItem(int index) override;

  private:
    struct TRunTable {
        int Index = 0;       // the item that writes the table first
        std::string Source;  // its collection
        bool Named = false;  // the session names the table (not "To Be Created")
    };
    // Records that item `index` (collection `source`) writes `table` in this run; raises when
    // another item of the run writes it and the session did not name it for both.
    void ClaimTable(int index, const std::string& source, const std::string& table, bool named);

    std::unique_ptr<TMongoCollectionItemMapSourceColumnOptions> FSourceColumns;
    std::unique_ptr<TTableItemMapDestColumnOptions> FDestColumns;
    std::map<std::string, TRunTable> FRunTables;  // lower-cased table name
};

}  // namespace quarnel
