#pragma once
// Table structures: the named fields of one side of a conversion with their field types, date
// formats and null texts, and for a destination the schema, table and load mode. TTableInfo and
// TFieldInfo describe a table to be created.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "rows/DateFormatParser.h"
#include "rows/FieldType.h"
#include "rows/LoadType.h"
#include "rows/Samples.h"

namespace quarnel {

class TDBObjectFactory;

// Hash and equality of names for lookups by string_view without making a string.
struct TNameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view name) const {
        return std::hash<std::string_view>{}(name);
    }
};
// The same, without regard to ASCII case.
struct TNameNoCaseHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view name) const;
};
struct TNameNoCaseEqual {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const;
};

// Ordered names with hashed, exact (case-sensitive) lookup.
class TNameList {
  public:
    TNameList() = default;
    TNameList(std::initializer_list<std::string> names) { Assign(names); }

    std::size_t Count() const { return FItems.size(); }
    bool Empty() const { return FItems.empty(); }
    const std::string& operator[](std::size_t i) const { return FItems[i]; }
    const std::vector<std::string>& Items() const { return FItems; }
    auto begin() const { return FItems.begin(); }
    auto end() const { return FItems.end(); }

    // 0-based position of the first entry equal to name, -1 when absent.
    int IndexOf(std::string_view name) const;
    bool Contains(std::string_view name) const { return IndexOf(name) >= 0; }
    void Add(std::string name);
    void Clear();
    void Assign(const std::vector<std::string>& names);
    template <class Range>
    void Assign(const Range& names) {
        Clear();
        for (const auto& n : names) Add(std::string(n));
    }

  private:
    std::vector<std::string> FItems;
    std::unordered_map<std::string, int, TNameHash, std::equal_to<>> FIndex;
};

// Ordered name=value pairs with hashed lookup of names without regard to (ASCII) case.
class TNameValueList {
  public:
    std::size_t Count() const { return FItems.size(); }
    bool Empty() const { return FItems.empty(); }
    const std::string& Name(std::size_t i) const { return FItems[i].first; }
    const std::string& Value(std::size_t i) const { return FItems[i].second; }
    void SetValueAt(std::size_t i, std::string value) { FItems[i].second = std::move(value); }

    // 0-based position of the entry with that name, -1 when absent.
    int IndexOfName(std::string_view name) const;
    bool Contains(std::string_view name) const { return IndexOfName(name) >= 0; }
    // The value of name; empty when absent.
    std::string Values(std::string_view name) const;
    // Replaces the value of name, or appends name=value when absent.
    void SetValue(std::string_view name, std::string value);
    // Removes the entry of name, if any.
    void Remove(std::string_view name);
    void Clear();
    // "name=value" lines in order.
    std::vector<std::string> Lines() const;

  private:
    void Reindex();

    std::vector<std::pair<std::string, std::string>> FItems;
    std::unordered_map<std::string, int, TNameNoCaseHash, TNameNoCaseEqual> FIndex;
};

// The fields of one side of a conversion.
class TTableStruct {
  public:
    TTableStruct();
    virtual ~TTableStruct();
    TTableStruct(const TTableStruct&) = delete;
    TTableStruct& operator=(const TTableStruct&) = delete;

    // The database kind ("Sqlite", ...); empty for a source.
    const std::string& DBType() const { return FDBType; }
    // When the kind differs: sets it and replaces the date parser by the kind's parser (found by
    // its qualified class name; a plain TDateFormatParser for an empty kind). Raises "Can not
    // find class type: ..." for a kind without a parser.
    void SetDBType(const std::string& kind);
    // The date parser of DBType (owned).
    TDateFormatParser& DateParser() const { return *FDateParser; }

    TNameValueList DateFormats;   // field name = date format, or "auto detect"
    TNameValueList NullValues;    // field name = text written as null (compared without case)
    TNameList NumericFields;      // fields found numeric by file-output sampling
    TNameList AllFieldNames;      // every column of the target table, in table order
    TNameValueList FieldDBTypes;  // field name = database type text from the catalogue
    std::unordered_map<std::string, TFieldType> FieldTypes;
    TNameList FieldNames;  // the fields that are written, in writing order
    std::string Schema;
    std::string Table;
    TLoadType LoadType = TLoadType::Replace;
    std::string UpdateKey;

    // Empties Schema, Table, UpdateKey and all lists; LoadType becomes Replace.
    virtual void Clear();
    void SetFieldNames(const std::vector<std::string>& names) { FieldNames.Assign(names); }
    // The field type of name; ftUnknown when it has none.
    TFieldType FieldType(const std::string& name) const;
    // One "name=ftType" line per entry of FieldNames.
    std::vector<std::string> FieldTypeNames() const;
    // The field type of name is ftDate, ftTime, ftDateTime, ftTimeStamp or ftTimeStampOffset.
    bool IsDateTimeField(const std::string& name) const;
    // Some DateFormats entry is "auto detect" (without regard to case).
    bool NeedReadSourceSample() const;
    // Detects the DateFormats entries that are still "auto detect" from the sample.
    void ReadSourceSample(const TSamples& samples);
    // Sets FieldTypes of every field of FieldNames from the sample: ftMemo, ftTimeStamp,
    // ftDateTime, ftInteger, ftFloat or ftString.
    void ReadSourceSampleForFieldTypes(const TSamples& samples);

  private:
    std::string FDBType;
    std::unique_ptr<TDateFormatParser> FDateParser;
};

// The destination structure, filled from the target catalogue.
class TDBTableStruct : public TTableStruct {
  public:
    explicit TDBTableStruct(TDBObjectFactory* factory = nullptr) : FFactory(factory) {}

    // The target's database object factory (not owned).
    TDBObjectFactory* Factory() const { return FFactory; }
    void SetFactory(TDBObjectFactory* factory) { FFactory = factory; }

    // Reads the target table's field names, types and database types through the factory's
    // connection and catalogue. Defined by the target library (it needs the SQLite catalogue).
    void FillStruct();

  private:
    TDBObjectFactory* FFactory;
};

// A table to be created: owned lists, made with the object.
struct TTableInfo {
    std::string Schema;
    std::string TableName;
    TNameList FieldNames;          // the columns in order
    TNameValueList FieldTypes;     // name = database type text
    TNameValueList NotNull;        // name = "true"/"false"
    TNameValueList PrimaryKey;     // name = "true"/"false"
    TNameValueList AutoIncrement;  // name = "true"/"false"
    TNameValueList DefaultValues;  // name = default value text
    TNameValueList Indexes;        // index name = comma-separated column names
    TNameValueList IndexKinds;     // index name = "UNIQUE" or another kind
};

// One column of a TTableInfo as the table creator writes it.
struct TFieldInfo {
    std::string Name;
    std::string Type;
    bool NotNull = false;
    bool PrimaryKey = false;
    bool AutoIncrement = false;
    std::string DefaultValue;
};

// A sample column is an integer column: at least one cell that is neither empty nor "N/A" and
// every such cell a 64-bit signed integer.
bool IsIntegerColumn(const TSamples& samples, int column);
// The same with floating-point numbers (decimal separator of the regional settings) or 64-bit
// integers.
bool IsFloatColumn(const TSamples& samples, int column);

}  // namespace quarnel
