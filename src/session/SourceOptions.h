#pragma once
// The options of one source of a conversion item: which columns to take, the sample read from
// the source, and the reader that delivers the rows.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "rows/DataReader.h"
#include "rows/Samples.h"
#include "rows/TableStruct.h"
#include "session/DataConvertModel.h"
#include "session/SessionServices.h"

namespace quarnel {

class TSourceOptions : public TDataConvertModel {
  public:
    static constexpr int SampleRowCount = 10;

    TSourceOptions();
    ~TSourceOptions() override;

    std::string ClassName() const override { return "TSourceOptions"; }

    std::string SetType = "SetType1To1";
    std::string SourceName;
    std::string SourceTitle;
    bool MapColumns = false;
    std::vector<std::string> Columns;  // 0-based positions as texts, in target order
    std::vector<std::string> SelectedColumnNames;
    std::vector<std::string> SourceColumns;
    // Chosen names that the sampled source lacks among SourceColumns and that its reader reads
    // by name from every row; the reader's (and the sample's) columns after SourceColumns.
    std::vector<std::string> NamedColumns;
    // Rows of cells for SourceColumns, then NamedColumns.
    TSamples SampleRows;

    // Field discovery before the sample: 0 takes the fields of the first document only; N > 0
    // scans the first N documents (N picked at random by the server with RandomSample); -1
    // scans every document. The fields found become source columns after the first
    // document's own.
    int SampleSize = 0;
    bool RandomSample = false;
    // Columns in the order the fields first appear in the documents instead of the hash order.
    bool DocumentOrder = false;
    // Embedded documents and arrays as relaxed Extended JSON instead of plain JSON and the
    // array text, so that BSON types survive (see TMongoReader::TypedJson).
    bool TypedJson = false;
    // Above 0: embedded documents down to this many levels become columns named by their paths
    // (see TMongoReader::FlattenDepth); new tables name them with "_" for ".".
    int FlattenDepth = 0;
    // Arrays as rows of child tables "<table>_<field>" (see ChildTables.h), for a collection
    // written into a table of its own; the parent's _id is then a column, and a discovery of
    // the first SampleRowCount documents at least tells which fields hold arrays.
    bool ArrayTables = false;
    // With ArrayTables: a field that the discovery saw holding arrays only (and nulls) is no
    // column of the parent; its child table holds its values.
    bool DropArrayColumns = false;
    // This source and conversion kind can write child tables (a collection into a table of its
    // own); ArrayTablesApply: they are asked for too.
    virtual bool OffersArrayTables() const { return false; }
    bool ArrayTablesApply() const { return ArrayTables && OffersArrayTables(); }
    // What the last discovery found; null when the last sample ran none.
    std::shared_ptr<const TDiscoveryResult> Discovery;
    // Told the progress of a discovery; false stops it, keeping the fields found so far.
    TDiscoveryProgress DiscoveryProgress;
    TDiscoverySettings DiscoverySettings() const;
    // "Field discovery of <source>: <n> documents read, <f> fields found, <c> columns" for the
    // last sample; empty when it ran no discovery.
    const std::string& DiscoverySummary() const { return FDiscoverySummary; }

    void SaveTo(ISettingsSink& sink, const std::string& section) const override;
    // Raises the integer conversion error for a column position that is not a number.
    void LoadFromFile(const std::string& fileName, const std::string& section) override;
    // A column name as a new table is proposed it: with FlattenDepth, a path's "." becomes "_",
    // so that the table keeps the whole path ("address_street") instead of its last key.
    std::string NewTableColumnName(const std::string& name) const;
    // The table structure's "name=type" lines with the names of NewTableColumnName.
    std::vector<std::string> NewTableFieldTypes() const;
    // The keys of SampleSize, RandomSample, DocumentOrder, TypedJson, FlattenDepth, ArrayTables
    // and DropArrayColumns alone.
    void LoadFieldOptions(const std::string& fileName, const std::string& section);
    // Reads a fresh sample: the column names and at most SampleRowCount rows. A chosen name
    // the source lacks is read by name when the reader can (see NamedColumns).
    void AfterLoad() override;
    // Reads a fresh sample unless the one in hand was read from the same source, has not
    // served a run yet and holds every chosen name: choosing an item and running it read the
    // source's first rows once.
    void RefreshSample();
    // The sample in hand is too old for a run: the next run or item choice reads it again.
    void ExpireSample() { FUnusedSampleOf.reset(); }
    // The base text, CR LF, "Source:" + GetSourceInfo().
    std::string GetDescription() const override;

    TTableStruct& TableStruct() { return *FTableStruct; }
    // The field types of the table structure from the sample (see
    // TTableStruct::ReadSourceSampleForFieldTypes); a field without a value in the sample
    // that a discovery found holding only numbers is an integer or float field.
    void TypeFieldsFromSample(const TSamples& samples);
    // The raw reader; null until it is made.
    TDataReader* Reader() const { return FReader.get(); }

    virtual void CreateTableStruct();
    // The raw reader when every source column is taken in source order, else a column filter
    // over it (owned here). A choice with names is looked up by name in this source's columns.
    virtual TDataReader& DataReader();
    // The raw reader's positions of the columns DataReader delivers, after DataReader made a
    // column filter; -1 for a chosen name this source lacks.
    const std::vector<std::string>& ReaderColumns() const { return FReaderColumns; }
    virtual void ConfigReader() = 0;
    virtual void RefreshReader() { ConfigReader(); }
    virtual void BuildTableStruct();
    virtual std::vector<std::string> GetSelectedColumnNames() const;
    // Clears Columns when any position is not below the number of source columns.
    virtual void DropInvalidColumns();
    virtual bool IsAllColumnsSelectable() const { return true; }
    virtual void BeforePrepare() {}
    virtual int IndexOfColumn(const std::string& name) const;
    // Chooses every column and builds the table structure from them.
    virtual void PrepareStruct();
    virtual std::string GetSourceInfo() const = 0;
    virtual std::string GetShortName() const { return SourceName; }
    virtual void SetItemName(const std::string&) {}

    // Every column, in source order.
    void SelectAllColumns();
    // SourceColumns, then NamedColumns: the columns of the raw reader and of the sample.
    std::vector<std::string> SampledColumns() const;
    // The sample positions of the chosen columns, in choice order: each chosen name looked up
    // on its own (-1 when the sample lacks it), else the chosen positions; every column when
    // nothing is chosen. The run reads the same columns.
    std::vector<int> ChosenSamplePositions() const;
    // The sample with the chosen columns in choice order (empty cells for -1).
    TSamples ChosenSample() const;
    // Before a run: a fresh sample, a valid column choice, the structure and the reader. A
    // choice with names stays as it is (each source maps it by name); a choice of positions
    // only is dropped when this source lacks one of them; no choice takes every column.
    void PrepareConvert();

  protected:
    // The reader (made on first use through the session services) pointed at `settings`.
    void ApplyReaderSettings(const TMongoReaderSettings& settings);

  private:
    std::unique_ptr<TDataReader> FReader;
    // Where a sample comes from: the reader's settings in the connection's database.
    struct TSampleSource {
        TMongoReaderSettings Reader;
        std::string Database;
        TDiscoverySettings Discovery;
        bool operator==(const TSampleSource&) const = default;
    };
    TSampleSource CurrentSampleSource() const;
    // Every chosen name is a column of the sample or was asked of its reader by name.
    bool SampleCoversChoice() const;
    // With a sample size: scans the source and asks the reader for the fields its first
    // document lacks.
    void DiscoverColumns(TDataReader& reader);

    // What the reader was last pointed at, and the source of a sample no run has used yet.
    TMongoReaderSettings FReaderSettings;
    std::optional<TSampleSource> FUnusedSampleOf;
    // The chosen names the sampled source lacked, asked of its reader by name.
    std::vector<std::string> FAskedNames;
    std::string FDiscoverySummary;
    std::unique_ptr<TTableStruct> FTableStruct;
    TPartColumnDataReaderAdapter FColumnFilter;
    std::vector<std::string> FReaderColumns;
};

class TMongoCollectionSourceOptions : public TSourceOptions {
  public:
    std::string ClassName() const override { return "TMongoCollectionSourceOptions"; }

    std::string SourceCollection;
    bool IncludeMongoID = false;
    // Not when the collections of a run all go to one table.
    bool OffersArrayTables() const override;

    void SaveTo(ISettingsSink& sink, const std::string& section) const override;
    void LoadFromFile(const std::string& fileName, const std::string& section) override;

    // Source kind "Table", query "<collection>.find()"; the names follow the collection.
    void ConfigReader() override;
    TMongoReaderSettings ReaderSettings() const;
    std::string GetSourceInfo() const override;
    std::string GetShortName() const override;
    void SetItemName(const std::string& name) override;
};

class TMongoQuerySourceOptions : public TSourceOptions {
  public:
    std::string ClassName() const override { return "TMongoQuerySourceOptions"; }

    std::string Query;

    void SaveTo(ISettingsSink& sink, const std::string& section) const override;
    void LoadFromFile(const std::string& fileName, const std::string& section) override;

    void ConfigReader() override;
    TMongoReaderSettings ReaderSettings() const;
    // The query when shorter than 85 characters, else its first 80 and " ...".
    std::string GetSourceInfo() const override;
};

// Field options that replace those of every source loaded from a session file from now on
// (given on the command line); an empty member keeps the file's.
struct TFieldOptionOverrides {
    std::optional<int> SampleSize;
    std::optional<bool> RandomSample;
    std::optional<bool> DocumentOrder;
    std::optional<bool> TypedJson;
    std::optional<int> FlattenDepth;
    std::optional<bool> ArrayTables;
    std::optional<bool> DropArrayColumns;
    bool operator==(const TFieldOptionOverrides&) const = default;
};
void SetFieldOptionOverrides(const TFieldOptionOverrides& overrides);
const TFieldOptionOverrides& GetFieldOptionOverrides();

// The collection a query names: the text before its find call (see FindCallPosition) without a
// leading "db."; "data" when nothing is left.
std::string QuerySourceName(const std::string& query);
// The query for a display line: itself when shorter than 85 characters, else its first 80
// characters and " ...".
std::string ShortQueryText(const std::string& query);

}  // namespace quarnel
