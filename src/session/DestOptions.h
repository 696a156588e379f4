#pragma once
// The options of the target side: one table with its field list, the schema of a
// many-to-many run, and the writer chosen for a run.
#include <memory>
#include <string>
#include <vector>

#include "rows/TableStruct.h"
#include "session/DataConvertModel.h"

namespace quarnel {

class TDataWriter;

// One target field as the field map or the session file gives it.
struct TDestItemInfo {
    std::string DestField;
    std::string DataFormat;  // a date or number format, "auto detect", or empty
    std::string NullIf;      // a source value written as NULL
    bool Flag = false;
};

inline constexpr const char* kLoadTypes[] = {"Append", "Replace", "Update", "Upsert"};

class TDestOptions : public TDataConvertModel {
  public:
    std::string ClassName() const override { return "TDestOptions"; }

    std::vector<std::string> DestFieldNames;
    TNameValueList DateFormats;
    TNameValueList NullIfs;
    std::vector<std::string> FlagFields;  // kept for the field map; never set in this product
    TDataWriter* DataWriter = nullptr;    // the writer of the run (owned by the concrete class)
    // Set by the many-to-one item map before each item.
    bool MultiItem = false;
    bool FirstItem = false;
    bool LastItem = false;

    void ClearFields();
    // A field from a session file keeps any non-empty format; one from the field map keeps it
    // only when the target field is a date or time field.
    void AddDestItem(const TDestItemInfo& item, bool fromFile);
    virtual bool IsDateField(const std::string& fieldName) const;

    // Fills the destination structure from the database and chooses the writer.
    virtual void PrepareConvert() = 0;
    // The target table name, trimmed (for output).
    virtual std::string GetShortName() const = 0;
    // The fields of the target structure in table order (after it was rebuilt).
    virtual std::vector<std::string> AllTargetFields() const = 0;
    virtual void SetTarget(const std::string& schema, const std::string& table,
                           const std::string& loadType) = 0;
    virtual std::string TargetSchema() const = 0;
    virtual std::string TargetTable() const = 0;
};

class TDestSchemaOptions : public TDataConvertModel {
  public:
    // Takes the default schema of the target catalogue when a connection is installed.
    TDestSchemaOptions();
    std::string ClassName() const override { return "TDestSchemaOptions"; }

    std::string DestSchema;

    void SaveTo(ISettingsSink& sink, const std::string& section) const override;
    // "DestSchema"; when empty, "Schema".
    void LoadFromFile(const std::string& fileName, const std::string& section) override;
};

class TDestTableOptions : public TDataConvertModel {
  public:
    std::string ClassName() const override { return "TDestTableOptions"; }

    std::string DestTable;
    std::string LoadType;  // "Append", "Replace", "Update", "Upsert" or empty
    std::string UpdateKey;
    std::string SaveToSqlFile;
    std::string SqlToSqlEncoding;

    // LoadType as 0..3 (an empty type as 0, "Append"); "UpdateKey" only for "Update" and
    // "Upsert".
    void SaveTo(ISettingsSink& sink, const std::string& section) const override;
    // "DestTable"; when empty, "Table". A missing or empty "LoadType" is "Append"; a value that
    // is no number from 0 to 3 raises "Unknown LoadType ...".
    void LoadFromFile(const std::string& fileName, const std::string& section) override;
};

// One target table.
class TTableDestOptions : public TDestOptions {
  public:
    TTableDestOptions();
    ~TTableDestOptions() override;
    std::string ClassName() const override { return "TTableDestOptions"; }

    TDestSchemaOptions& SchemaOptions() { return *FSchemaOptions; }
    const TDestSchemaOptions& SchemaOptions() const { return *FSchemaOptions; }
    TDestTableOptions& TableOptions() { return *FTableOptions; }
    const TDestTableOptions& TableOptions() const { return *FTableOptions; }
    TDBTableStruct& TargetStruct() { return *FTargetStruct; }
    const TDBTableStruct& TargetStruct() const { return *FTargetStruct; }

    void SaveTo(ISettingsSink& sink, const std::string& section) const override;
    // Raises "TTableDestOptions.LoadFromFile, Parse Fields Error." for a field entry of fewer
    // than three parts.
    void LoadFromFile(const std::string& fileName, const std::string& section) override;
    // Rebuilds the target structure from the database.
    void AfterLoad() override;
    std::string GetDescription() const override;

    bool IsDateField(const std::string& fieldName) const override;
    void PrepareConvert() override;
    std::string GetShortName() const override;
    std::vector<std::string> AllTargetFields() const override;
    void SetTarget(const std::string& schema, const std::string& table,
                   const std::string& loadType) override;
    std::string TargetSchema() const override { return FSchemaOptions->DestSchema; }
    std::string TargetTable() const override { return FTableOptions->DestTable; }

    // "DestFields": name;dbtype;format;nullif entries joined with "|". The database types come
    // from the table and are not read back: `withDbTypes` false leaves them empty.
    std::string FieldsText(bool withDbTypes = true) const;
    // Reads a "DestFields" value into the field lists (cleared first).
    void ReadFieldsText(const std::string& value);
    // Clears the target structure and, when a table is named, fills it from the database and
    // selects DestFieldNames with their formats and null texts.
    void RebuildTargetStruct();

  private:
    std::unique_ptr<TDestSchemaOptions> FSchemaOptions;
    std::unique_ptr<TDestTableOptions> FTableOptions;
    std::unique_ptr<TDBTableStruct> FTargetStruct;
    std::shared_ptr<TDataWriter> FWriter;
};

// The load type of every table of a many-to-many run.
class TDestBatchDBOptions : public TDataConvertModel {
  public:
    std::string ClassName() const override { return "TDestBatchDBOptions"; }

    std::string LoadType;

    void SaveTo(ISettingsSink& sink, const std::string& section) const override;
    // The four names in any letter case; older numeric values: "0" is "Replace", "1" is
    // "Append". A missing or empty value is "Append"; anything else raises "Unknown LoadType".
    void LoadFromFile(const std::string& fileName, const std::string& section) override;
};

class TDestSetContainOptions : public TDataConvertModel {
  public:
    std::string ClassName() const override { return "TDestSetContainOptions"; }
    // Points the destination options at one target of the set.
    virtual void FillDestOptions(TDestOptions& dest, const std::string& targetName) = 0;
    virtual std::string GetContainerName() const = 0;
};

// The schema of a many-to-many run and the tables it holds.
class TSchemaContainOptions : public TDestSetContainOptions {
  public:
    TSchemaContainOptions();
    ~TSchemaContainOptions() override;
    std::string ClassName() const override { return "TSchemaContainOptions"; }

    TDestSchemaOptions& SchemaOptions() { return *FSchemaOptions; }
    const TDestSchemaOptions& SchemaOptions() const { return *FSchemaOptions; }
    TDestBatchDBOptions& BatchOptions() { return *FBatchOptions; }
    const TDestBatchDBOptions& BatchOptions() const { return *FBatchOptions; }
    std::vector<std::string> ExistingTables;

    void SaveTo(ISettingsSink& sink, const std::string& section) const override;
    void LoadFromFile(const std::string& fileName, const std::string& section) override;
    // Refreshes ExistingTables.
    void AfterLoad() override;

    // Reads the tables of the schema (nothing without a connection).
    void RefreshExistingTables();
    // Schema, table (every "\" and "/" made "_"), the batch load type; fresh field lists and a
    // rebuilt target structure.
    void FillDestOptions(TDestOptions& dest, const std::string& targetName) override;
    std::string GetContainerName() const override { return FSchemaOptions->DestSchema; }

  private:
    std::unique_ptr<TDestSchemaOptions> FSchemaOptions;
    std::unique_ptr<TDestBatchDBOptions> FBatchOptions;
};

// A target table name with every "\" and "/" made "_".
std::string SafeTableName(const std::string& name);

// The load type a run uses: an empty one inserts without emptying the table ("Append").
std::string EffectiveLoadType(const std::string& loadType);

}  // namespace quarnel
