#pragma once
// Column types for sampled field kinds, per database kind, and the helper that maps a whole
// column list.
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace quarnel {

class TFieldKindTypeMap {
  public:
    TFieldKindTypeMap();

    // Selects the table of the kind (through KindFromProvider); other kinds select nothing.
    void SelectKind(const std::string& kind);
    // The column type of a field-kind name ("ftString", "memo", ...): DefaultFieldType for
    // string when that is set, "unknown"'s type for names the table lacks, empty without a
    // selected table.
    std::string MapType(const std::string& fieldKindName) const;

    // The value of "config.ini" [DBImport] DefaultFieldType in force (empty: none).
    static std::string DefaultFieldType();

  private:
    using Table = std::vector<std::pair<std::string, std::string>>;
    std::map<std::string, Table> tables_;
    const Table* selected_ = nullptr;
};

class TTableCreateHelper {
  public:
    std::string Schema;
    std::string Table;
    // name=type pairs, in input order.
    std::vector<std::pair<std::string, std::string>> MappedList;
    // Columns without types.
    std::vector<std::string> ColumnList;

    // Maps "name=ftKind" lines for the kind into MappedList.
    void MapColumns(const std::vector<std::string>& lines, const std::string& kind);

  private:
    TFieldKindTypeMap map_;
};

}  // namespace quarnel
