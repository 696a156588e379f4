/*
 * Maps field-kind names such as "ftString" to column types of a selected database kind, and maps
 * whole "name=kind" column lists with them. The constructor fills one lookup table per kind, with
 * only "sqlite" here. SelectKind must run before MapType, because MapType returns empty while no
 * table is selected. MapColumns selects the kind, maps each line, lets the kind's DB helper adjust
 * the list, and logs the lists before and after.
 */
#include "tables/FieldKindTypeMap.h"

#include <cctype>

#include "log/Log.h"
#include "target/DBHelper.h"
#include "target/DBObjectFactory.h"
#include "util/AppConfig.h"
#include "util/TextUtil.h"

namespace quarnel {
namespace {

// Deletes every "ft" anywhere in the text, not only a leading one, so "ftdatetime" becomes
// "datetime".
std::string RemoveFt(std::string s) {
    std::size_t pos;
    while ((pos = s.find("ft")) != std::string::npos) s.erase(pos, 2);
    return s;
}

}  // namespace

TFieldKindTypeMap::TFieldKindTypeMap() {
    // The other kinds' vocabularies are never selected by this program.
    tables_["sqlite"] = {
        {"integer", "integer"},
        {"largeint", "bigint"},
        {"bytes", "string"},
        {"boolean", "boolean"},
        {"string", "varchar(255)"},
        {"datetime", "datetime"},
        {"date", "date"},
        {"time", "time"},
        {"float", "double"},
        {"blob", "blob"},
        {"widestring", "vargraphic(255)"},
        {"memo", "text"},
        {"unknown", "varchar(255)"},
        {"timestamp", "timestamp"},
    };
}

std::string TFieldKindTypeMap::DefaultFieldType() {
    return GetAppConfig().DefaultFieldType;
}

void TFieldKindTypeMap::SelectKind(const std::string& kind) {
    auto it = tables_.find(Lower(KindFromProvider(kind)));
    // An unknown kind leaves selected_ null, so later MapType calls return empty. The pointer
    // stays valid because tables_ is not changed after construction.
    selected_ = it == tables_.end() ? nullptr : &it->second;
}

std::string TFieldKindTypeMap::MapType(const std::string& fieldKindName) const {
    if (!selected_) return {};
    const std::string n = RemoveFt(Lower(fieldKindName));
    auto lookup = [&](const std::string& key) {
        for (const auto& [name, type] : *selected_) {
            if (name == key) return type;
        }
        return std::string();
    };
    std::string result;
    const std::string defaultType = DefaultFieldType();
    // Only "string" takes the configured default. With DefaultFieldType "TEXT", "ftString" gives
    // "TEXT" while "ftMemo" still gives "text".
    if (n == "string" && !defaultType.empty()) {
        result = defaultType;
    } else {
        result = lookup(n);
    }
    // Names the table lacks fall back to the "unknown" type: "ftCurrency" becomes "currency",
    // finds nothing, and gets "varchar(255)".
    if (result.empty()) result = lookup("unknown");
    return result;
}

void TTableCreateHelper::MapColumns(const std::vector<std::string>& lines,
                                    const std::string& kind) {
    map_.SelectKind(kind);
    std::string input;
    for (const std::string& line : lines) input += line + "\r\n";
    TLog::Global().Debug("Source DB Type: Query");
    TLog::Global().Debug(input);
    MappedList.clear();
    for (const std::string& line : lines) {
        // The last '=' splits, so a name may itself hold '='. A line without one keeps the whole
        // line as the name and an empty kind, which maps to the "unknown" type.
        const auto eq = line.rfind('=');
        const std::string name = eq == std::string::npos ? line : line.substr(0, eq);
        const std::string value = eq == std::string::npos ? std::string() : line.substr(eq + 1);
        MappedList.emplace_back(name, map_.MapType(value));
    }
    // The kind's helper may rewrite types in place, and this happens before the result is logged.
    TDBObjectFactory::CreateDBHelper(KindFromProvider(kind))->AdjustColumnType(MappedList);
    std::string output;
    for (const auto& [name, type] : MappedList) output += name + "=" + type + "\r\n";
    TLog::Global().Debug("Dest DB Type: " + kind);
    TLog::Global().Debug(output);
}

}  // namespace quarnel
