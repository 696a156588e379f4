/*
 * Converts field maps and many-to-many maps between their session-file text and structured lists,
 * and applies a field-map text to a pair of source and destination options. Field-map rows are
 * "|"-joined and ";"-split, with booleans written as "-1" or "0". Table maps recognise collection
 * names that hold a separator by matching them against a given list. Name maps are written as a
 * comma list with double-quote wrapping, and on reading every quote is removed before the split.
 * TFieldsMapStringTranslator dereferences both SourceOptions and DestOptions, so both must be set
 * before ToText or FromText.
 */
#include "session/FieldsMap.h"

#include <algorithm>
#include <stdexcept>

#include "rows/DataReader.h"
#include "session/DestOptions.h"
#include "session/SourceOptions.h"
#include "util/MyIniFile.h"
#include "util/TextUtil.h"

namespace quarnel {

namespace {

// Older files separated the items with "#".
std::string MendHashSeparators(std::string_view text) {
    std::string out(text);
    // "#" is replaced only when the text holds no ";" at all. So "-1#a#b" becomes "-1;a;b", while
    // "-1;a#1;b" keeps its "#".
    if (out.find(';') == std::string::npos) std::replace(out.begin(), out.end(), '#', ';');
    return out;
}

}  // namespace

bool ParseMapBool(std::string_view text) {
    // Lowering first lets "TRUE" and "False" match. "-1" is accepted so that the output of
    // MapBoolText reads back as true.
    const std::string word = Lower(text);
    if (word == "-1" || word == "1" || word == "true") return true;
    if (word == "0" || word == "false") return false;
    throw std::invalid_argument("'" + std::string(text) + "' is not a valid boolean value");
}

std::string MapBoolText(bool value) {
    return value ? "-1" : "0";
}

std::string FieldMapRowsToText(const std::vector<TFieldMapRow>& rows) {
    std::string text;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const TFieldMapRow& r = rows[i];
        if (i > 0) text += '|';
        // An empty DateFormat still keeps its slot, so every row has five items. For example,
        // included "id" to "ID" without a format gives "-1;id;ID;;0".
        text += MapBoolText(r.Include) + ';' + r.SourceField + ';' + r.DestField + ';' +
                r.DateFormat + ';' + MapBoolText(r.Flag);
    }
    return text;
}

std::vector<TFieldMapRow> FieldMapRowsFromText(std::string_view text) {
    std::vector<TFieldMapRow> rows;
    // An empty text returns no rows before Split is reached, instead of failing the three-item
    // check below.
    if (text.empty()) return rows;
    for (const auto& line : Split(text, '|')) {
        const auto items = Split(line, ';');
        if (items.size() < 3) throw std::runtime_error("Invalid field map row: " + line);
        TFieldMapRow row;
        // A first item other than the accepted boolean words throws invalid_argument here.
        row.Include = ParseMapBool(items[0]);
        row.SourceField = items[1];
        row.DestField = items[2];
        // The fourth and fifth items are optional, and any items past the fifth are ignored.
        if (items.size() > 3) row.DateFormat = items[3];
        if (items.size() > 4) row.Flag = ParseMapBool(items[4]);
        rows.push_back(std::move(row));
    }
    return rows;
}

std::string TFieldsMapStringTranslator::ToText() const {
    const TSourceOptions& source = *SourceOptions;
    const TDestOptions& dest = *DestOptions;
    std::vector<TFieldMapRow> rows;
    for (std::size_t i = 0; i < source.SourceColumns.size(); ++i) {
        TFieldMapRow row;
        // Columns holds column indexes as decimal text, the form FromText writes. Column i is
        // included when "i" is among them.
        row.Include = std::find(source.Columns.begin(), source.Columns.end(), std::to_string(i)) !=
                      source.Columns.end();
        row.SourceField = source.SourceColumns[i];
        // The destination field is taken at the same position i in DestFieldNames. Excluded
        // columns, and positions past that list, keep an empty destination, an empty format and a
        // false flag.
        if (row.Include && i < dest.DestFieldNames.size()) {
            row.DestField = dest.DestFieldNames[i];
            row.DateFormat = dest.DateFormats.Values(row.DestField);
            row.Flag = std::find(dest.FlagFields.begin(), dest.FlagFields.end(), row.DestField) !=
                       dest.FlagFields.end();
        }
        rows.push_back(std::move(row));
    }
    return FieldMapRowsToText(rows);
}

void TFieldsMapStringTranslator::FromText(const std::string& text) {
    // Parsed first, so a malformed text leaves both sides as they were.
    const auto rows = FieldMapRowsFromText(text);
    TSourceOptions& source = *SourceOptions;
    TDestOptions& dest = *DestOptions;
    source.Columns.clear();
    source.SelectedColumnNames.clear();
    dest.ClearFields();
    // Excluded rows still advance i, so included rows keep their column number. For example,
    // "0;a;A|-1;b;B" gives Columns {"1"}.
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const TFieldMapRow& row = rows[i];
        if (!row.Include) continue;
        source.Columns.push_back(std::to_string(i));
        source.SelectedColumnNames.push_back(row.SourceField);
        TDestItemInfo item;
        item.DestField = row.DestField;
        item.DataFormat = row.DateFormat;
        item.Flag = row.Flag;
        // With fromFile false, AddDestItem keeps the format only for date or time target fields.
        dest.AddDestItem(item, false);
    }
}

std::string TableMapsToText(const std::vector<TItemMapItem>& items) {
    std::string text;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) text += '|';
        // Items are written as they stand, with no escaping of ";" or "|" inside names.
        text +=
            MapBoolText(items[i].Selected) + ';' + items[i].SourceItem + ';' + items[i].DestItem;
    }
    return text;
}

namespace {

// The longest name of `names` that stands at `at` of `text` and is followed by ";".
std::size_t NameLengthAt(const std::string& text, std::size_t at,
                         const std::vector<std::string>& names) {
    std::size_t best = 0;
    for (const std::string& name : names) {
        // The bound check makes sure the name ends before the text does and is followed by ";".
        // When several names fit, the longest wins: "a;b;c" is taken over "a;b".
        if (name.size() > best && text.compare(at, name.size(), name) == 0 &&
            at + name.size() < text.size() && text[at + name.size()] == ';')
            best = name.size();
    }
    return best;
}

}  // namespace

std::vector<TItemMapItem> TableMapsFromText(std::string_view text,
                                            const std::vector<std::string>& sources) {
    std::vector<TItemMapItem> items;
    // Blanks are trimmed before the "#" repair, so an all-blank value returns no items.
    const std::string value = MendHashSeparators(TrimBlanks(text));
    if (value.empty()) return items;
    // The items are written without escaping: a collection name that holds a separator is
    // recognised among the chosen collections instead.
    std::vector<std::string> special;
    for (const std::string& source : sources)
        if (source.find_first_of(";|") != std::string::npos) special.push_back(source);
    std::size_t at = 0;
    while (at <= value.size()) {
        std::size_t end = value.find('|', at);
        std::string checkedText, source, dest;
        bool complete = false;
        // A special name is looked for only just after the item's first ";", and only when that
        // ";" comes before the next "|".
        const std::size_t semi = value.find(';', at);
        const std::size_t nameLength =
            semi != std::string::npos && (end == std::string::npos || semi < end)
                ? NameLengthAt(value, semi + 1, special)
                : 0;
        if (nameLength > 0) {
            checkedText = value.substr(at, semi - at);
            // For example, with sources {"x|y"} and text "-1;x|y;T": semi is 2 and the name length
            // is 3. destStart is 2+1+3+1=7, dest is "T" and end is npos.
            source = value.substr(semi + 1, nameLength);
            const std::size_t destStart = semi + 1 + nameLength + 1;
            // The item end is searched again past the name, because the name itself may hold "|".
            end = value.find('|', destStart);
            dest = value.substr(destStart,
                                end == std::string::npos ? std::string::npos : end - destStart);
            complete = true;
        } else {
            const auto parts = Split(
                value.substr(at, end == std::string::npos ? std::string::npos : end - at), ';');
            // An item of fewer than three parts is skipped silently. An item with more parts keeps
            // only the first three.
            if (parts.size() >= 3) {
                checkedText = parts[0];
                source = parts[1];
                dest = parts[2];
                complete = true;
            }
        }
        if (complete) {
            bool checked = false;
            // An unreadable checked mark counts as unchecked and drops the item, instead of
            // throwing as FieldMapRowsFromText does.
            try {
                checked = ParseMapBool(TrimBlanks(checkedText));
            } catch (const std::invalid_argument&) {
                checked = false;
            }
            if (checked) items.push_back(TItemMapItem{true, source, dest});
        }
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return items;
}

std::string FieldsMapsToText(const std::vector<std::pair<std::string, std::string>>& maps) {
    std::string text;
    for (std::size_t i = 0; i < maps.size(); ++i) {
        const std::string entry = maps[i].first + "=" + maps[i].second;
        if (i > 0) text += ',';
        // An entry is quoted only when it holds a blank, a comma or a double quote. For example,
        // ("First Name","FN") becomes "\"First Name=FN\"".
        if (entry.find_first_of(" ,\"") == std::string::npos) {
            text += entry;
            continue;
        }
        text += '"';
        for (char c : entry) {
            if (c == '"') text += '"';
            text += c;
        }
        text += '"';
    }
    return text;
}

std::vector<std::pair<std::string, std::string>> FieldsMapsFromText(std::string_view text) {
    std::vector<std::pair<std::string, std::string>> maps;
    std::string value = MendHashSeparators(text);
    // All double quotes, doubled ones included, are dropped before splitting at ",".
    value.erase(std::remove(value.begin(), value.end(), '"'), value.end());
    if (TrimBlanks(value).empty()) return maps;
    for (const auto& entry : Split(value, ',')) {
        const auto eq = entry.find('=');
        // An entry without "=" maps to an empty value. The split is at the first "=", so "a=b=c"
        // gives ("a","b=c").
        if (eq == std::string::npos) {
            maps.emplace_back(entry, std::string());
        } else {
            maps.emplace_back(entry.substr(0, eq), entry.substr(eq + 1));
        }
    }
    return maps;
}

std::string DefaultDestFieldName(const std::string& sourceColumn) {
    std::string name = TrimControl(sourceColumn);
    // After TrimControl, "a.b:c" becomes "a_b_c".
    for (char& c : name)
        if (c == '.' || c == ':' || c == '\\' || c == '/') c = '_';
    return name;
}

}  // namespace quarnel
