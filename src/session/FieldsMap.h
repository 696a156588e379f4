#pragma once
// Field maps: which source column goes to which destination field, in the text form kept in
// session files, and the pairs of collections and tables of a many-to-many run.
#include <string>
#include <string_view>
#include <vector>

namespace quarnel {

class TSourceOptions;
class TDestOptions;

// The mark of a destination table that does not exist yet.
inline constexpr const char* kToBeCreated = "To Be Created";

// One row of a field map, one per source column in origin order.
struct TFieldMapRow {
    bool Include = false;
    std::string SourceField;
    std::string DestField;
    std::string DateFormat;
    bool Flag = false;
    bool operator==(const TFieldMapRow&) const = default;
};

// "-1", "0", "1", "true" and "false" in any case; raises "'<text>' is not a valid boolean
// value" for anything else.
bool ParseMapBool(std::string_view text);
// "-1" or "0".
std::string MapBoolText(bool value);

// Rows joined with "|", each Include;SourceField;DestField;DateFormat;Flag.
std::string FieldMapRowsToText(const std::vector<TFieldMapRow>& rows);
// Raises "Invalid field map row: <row>" for a row of fewer than three items; a missing date
// format is empty and a missing flag false. An empty text gives no rows.
std::vector<TFieldMapRow> FieldMapRowsFromText(std::string_view text);

// Builds and applies field-map texts on a pair of source and destination options.
class TFieldsMapStringTranslator {
  public:
    TSourceOptions* SourceOptions = nullptr;
    TDestOptions* DestOptions = nullptr;

    // One row per origin source column; included columns carry the destination field at the
    // same list position.
    std::string ToText() const;
    // Replaces the column choice and the destination fields by the included rows of the text.
    void FromText(const std::string& text);
};

// One pair of a many-to-many map.
struct TItemMapItem {
    bool Selected = false;
    std::string SourceItem;
    std::string DestItem;
    bool operator==(const TItemMapItem&) const = default;
};

// "TableMaps": items joined with "|", each Checked;Source;Dest with Checked "-1" or "0".
std::string TableMapsToText(const std::vector<TItemMapItem>& items);
// Only checked items are taken. A value without ";" is an older one written with "#". A source
// of `sources` (the chosen collections) whose name holds ";" or "|" is read whole.
std::vector<TItemMapItem> TableMapsFromText(std::string_view text,
                                            const std::vector<std::string>& sources = {});

// "FieldsMaps": source=map entries as one comma-delimited list, an entry with a blank, comma or
// double quote in double quotes with inner quotes doubled.
std::string FieldsMapsToText(const std::vector<std::pair<std::string, std::string>>& maps);
// The "#" rule as for "TableMaps", then every double quote is removed and the text is split at
// every ",".
std::vector<std::pair<std::string, std::string>> FieldsMapsFromText(std::string_view text);

// Default destination field name for a source column: trimmed, with ".", ":", "\" and "/" made
// "_".
std::string DefaultDestFieldName(const std::string& sourceColumn);

}  // namespace quarnel
