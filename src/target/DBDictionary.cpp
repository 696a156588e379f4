#include "target/DBDictionary.h"

#include <cctype>

#include "log/Log.h"
#include "target/DBObjectFactory.h"
#include "util/TextUtil.h"

namespace quarnel {
namespace {

// An optional sign followed by at least one digit: "+12" and "-3" pass, while "", "-" and "MAX"
// fail.
bool IsInteger(const std::string& s) {
    if (s.empty()) return false;
    std::size_t i = (s[0] == '-' || s[0] == '+') ? 1 : 0;
    if (i == s.size()) return false;
    for (; i < s.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(s[i]))) return false;
    }
    return true;
}

// Exact, case-sensitive match; callers pass lower-cased type names.
bool IsOneOf(const std::string& t, std::initializer_list<const char*> words) {
    for (const char* w : words) {
        if (t == w) return true;
    }
    return false;
}

}  // namespace

// Example: user "sa", server "host", port 5432 and database "db" give "sa@host:5432:db". A server
// alone gives "host:", which is trimmed to "host". A port of 0 or less is left out, and with every
// part empty the result is "".
std::string ConnectionTextOf(const TSqlConnection& connection) {
    std::string text;
    if (!connection.Username.empty()) text += connection.Username + "@";
    if (!connection.Server.empty()) text += connection.Server + ":";
    if (connection.Port > 0) text += std::to_string(connection.Port) + ":";
    if (!connection.Database.empty()) text += connection.Database;
    if (!text.empty() && text.back() == ':') text.pop_back();
    return text;
}

void SplitDeclaredType(const std::string& declared, std::string& dataType, std::string& length,
                       std::string& precision, std::string& scale) {
    // Outputs are cleared first, so values from an earlier column never carry over.
    length.clear();
    precision.clear();
    scale.clear();
    const auto open = declared.find('(');
    // The search for ")" starts at "(" so that a ")" before it is not taken.
    const auto close = declared.find(')', open == std::string::npos ? 0 : open);
    // With no parentheses, or an unclosed one, the whole trimmed text is the data type and length,
    // precision and scale stay empty.
    if (open == std::string::npos || close == std::string::npos) {
        dataType = Trim(declared);
        return;
    }
    dataType = Trim(declared.substr(0, open));
    const std::string inner = Trim(declared.substr(open + 1, close - open - 1));
    const auto comma = inner.find(',');
    if (comma == std::string::npos) {
        // A non-integer argument such as "MAX" leaves length empty.
        if (IsInteger(inner)) length = inner;
    } else {
        const std::string p = Trim(inner.substr(0, comma));
        const std::string s = Trim(inner.substr(comma + 1));
        // Example: "NUMERIC(10, 2)" gives inner "10, 2", then precision "10" and scale "2".
        // "(10,x)" keeps only the precision.
        if (IsInteger(p)) precision = p;
        if (IsInteger(s)) scale = s;
    }
}

// ---- TDBDictionary ----------------------------------------------------------------------

void TDBDictionary::SetConnection(TSqlConnection* connection) {
    conn_ = connection;
    // A null connection still gets a SQLite helper. Each call replaces the previous helper.
    helper_ = CreateDBHelperForProvider(connection ? connection->ProviderName : "SQLite");
}

std::string TDBDictionary::GetConnectionInfo() const {
    return conn_ ? ConnectionTextOf(*conn_) : std::string();
}

std::vector<std::string> TDBDictionary::GetDBFieldTypes(const std::string& schema,
                                                        const std::string& table) {
    TLog::Global().Info("TDBDictionary.GetDBFieldTypes: " + schema + "." + table);
    std::vector<std::string> lines;
    for (const TColumnRow& row : GetColumnRows(schema, table)) {
        const std::string& t = row.dataType;
        std::string text;
        // Example: column price of type decimal with precision 10 and scale 2 gives
        // "price=decimal(10,2)". Here a length of "-1" is written as it is, not as MAX.
        if (t == "decimal" || t == "numeric") {
            text = t + "(" + row.precision + "," + row.scale + ")";
        } else if (IsOneOf(t,
                           {"varchar", "nvarchar", "char", "nchar", "vargraphic", "varbinary"})) {
            text = t + "(" + row.length + ")";
        } else {
            text = t;
        }
        lines.push_back(row.name + "=" + text);
    }
    return lines;
}

std::unique_ptr<TTableInfo> TDBDictionary::GetTableInfo(const std::string& schema,
                                                        const std::string& table) {
    TLog::Global().Info("TDBDictionary.GetTableInfo: " + schema + "." + table);
    auto info = std::make_unique<TTableInfo>();
    info->Schema = schema;
    info->TableName = table;
    for (const TColumnRow& row : GetColumnRows(schema, table)) {
        const std::string& t = row.dataType;
        std::string text;
        if (t == "decimal" || t == "numeric") {
            text = t + "(" + row.precision + "," + row.scale + ")";
        } else if (IsOneOf(t, {"varchar", "nvarchar", "varchar2", "nvarchar2", "vargraphic",
                               "varbinary"})) {
            // A length of "-1" becomes MAX: varchar with length -1 gives "varchar(MAX)".
            text = t + "(" + (row.length == "-1" ? std::string("MAX") : row.length) + ")";
        } else if (t == "char" || t == "nchar") {
            text = t + "(" + row.length + ")";
        } else {
            text = t;
        }
        info->FieldNames.Add(row.name);
        info->FieldTypes.SetValue(row.name, text);
        // NotNull holds "-1" when the row's nullable is "0", and "0" otherwise.
        info->NotNull.SetValue(row.name, row.nullable == "0" ? "-1" : "0");
        // Every column starts as "No"; GetIndexes then adds entries keyed by index name to the
        // same list.
        info->IndexKinds.SetValue(row.name, "No");
        info->DefaultValues.SetValue(row.name, row.defaultValue);
    }
    // Indexes are read after the columns, and constraints last, all into the same info.
    GetIndexes(schema, table, *info);
    GetConstraints(schema, table, *info);
    return info;
}

// Only single-column unique indexes count: a unique index over "a,b" is skipped.
std::vector<std::string> TDBDictionary::GetUniqueIndexFields(const std::string& schema,
                                                             const std::string& table) {
    TTableInfo info;
    GetIndexes(schema, table, info);
    std::vector<std::string> fields;
    for (std::size_t i = 0; i < info.IndexKinds.Count(); ++i) {
        if (info.IndexKinds.Value(i) != "UNIQUE") continue;
        // The column list is looked up by index name, which is the key GetIndexes wrote.
        const std::string columns = info.Indexes.Values(info.IndexKinds.Name(i));
        if (columns.find(',') == std::string::npos) fields.push_back(columns);
    }
    return fields;
}

std::string TDBDictionary::GetDropTableSql(const std::string& schema, const std::string& table) {
    return "drop table " + GetQualifiedName(schema, table);
}

std::string TDBDictionary::GetSelectAllSql(const std::string& schema,
                                           const std::string& table) const {
    return "select * from " + GetQualifiedName(schema, table);
}

std::string TDBDictionary::GetCountSql(const std::string& schema, const std::string& table) const {
    return "select count(1) from " + GetQualifiedName(schema, table);
}

std::string TDBDictionary::GetQualifiedName(const std::string& schema,
                                            const std::string& table) const {
    return helper_->GetQualifiedName(schema, table);
}

std::vector<std::string> TDBDictionary::GetFieldNames(const std::string& schema,
                                                      const std::string& table) {
    // "where 1=0" returns no rows, only the result's column description, e.g. "select * from [t]
    // where 1=0".
    const std::string sql = GetSelectAllSql(schema, table) + " where 1=0";
    std::vector<std::string> names;
    try {
        TSqlQuery q(conn_);
        q.SetSQL(sql);
        q.Open();
        for (const TSqlField& f : q.Fields()) names.push_back(f.Name);
    } catch (const std::exception&) {
        // A table that cannot be read simply has no names to offer.
    }
    // Logged whether or not the query succeeded.
    TLog::Global().Info("TDBDictionary.GetFieldNames: " + sql);
    return names;
}

bool TDBDictionary::SupportsSchemas() const {
    // A null connection gives an empty provider, which counts as supporting schemas.
    const std::string p = Lower(conn_ ? conn_->ProviderName : std::string());
    return !(p == "access" || p == "sqlite" || p == "dbf");
}

// ---- TSqliteDBDictionary ----------------------------------------------------------------

std::vector<std::string> TSqliteDBDictionary::ObjectNames(const std::string& type) {
    TSqlQuery q(conn_);
    // The kind is bound as one value and compared with the lower-cased type column.
    q.SetSQL("SELECT name, type FROM sqlite_master WHERE lower(type) IN (:type) ORDER BY name");
    q.ParamByName("type").AsString(type);
    q.Open();
    std::vector<std::string> names;
    for (; !q.Eof(); q.Next()) names.push_back(q.AsString(0));
    return names;
}

std::vector<std::string> TSqliteDBDictionary::GetTables(const std::string&) {
    std::vector<std::string> names = ObjectNames("table");
    // sqlite_sequence is SQLite's internal table for AUTOINCREMENT counters; every exact match is
    // removed.
    std::erase(names, std::string("sqlite_sequence"));
    return names;
}

std::vector<std::string> TSqliteDBDictionary::GetViews(const std::string&) {
    return ObjectNames("view");
}

std::vector<TDBDictionary::TColumnRow> TSqliteDBDictionary::GetColumnRows(
    const std::string&, const std::string& table) {
    // The table-valued form of the pragma takes the name as a bound value, so no table name
    // can change the statement.
    TSqlQuery q(conn_);
    q.SetSQL("SELECT name, type, \"notnull\", dflt_value FROM pragma_table_info(:table)");
    // The name passes through NormalizeName, which returns it unchanged in the base.
    q.ParamByName("table").AsString(NormalizeName(table));
    q.Open();
    std::vector<TColumnRow> rows;
    for (; !q.Eof(); q.Next()) {
        TColumnRow row;
        row.name = q.AsString(0);
        SplitDeclaredType(q.AsString(1), row.dataType, row.length, row.precision, row.scale);
        // Lower-casing after the split lets the exact type comparisons of the base class match
        // "VARCHAR" too.
        row.dataType = Lower(row.dataType);
        row.nullable = q.AsString(2) == "0" ? "1" : "0";
        row.defaultValue = q.AsString(3);
        rows.push_back(std::move(row));
    }
    return rows;
}

void TSqliteDBDictionary::GetIndexes(const std::string&, const std::string& table,
                                     TTableInfo& info) {
    TSqlQuery list(conn_);
    list.SetSQL("SELECT name, \"unique\" FROM pragma_index_list(:table)");
    list.ParamByName("table").AsString(NormalizeName(table));
    list.Open();
    // Index names are collected and the list query closed before the per-index queries open.
    std::vector<std::string> indexes;
    for (; !list.Eof(); list.Next()) {
        const std::string name = list.AsString(0);
        info.IndexKinds.SetValue(name,
                                 BoolWordDef(list.AsString(1), false) ? "UNIQUE" : "NON_UNIQUE");
        indexes.push_back(name);
    }
    list.Close();
    for (const std::string& index : indexes) {
        TSqlQuery cols(conn_);
        cols.SetSQL("SELECT name FROM pragma_index_info(:index) ORDER BY seqno");
        cols.ParamByName("index").AsString(index);
        cols.Open();
        for (; !cols.Eof(); cols.Next()) {
            // Columns are appended in seqno order, so an index on (a,b) is stored as "a,b".
            const std::string existing = info.Indexes.Values(index);
            info.Indexes.SetValue(
                index, existing.empty() ? cols.AsString(0) : existing + "," + cols.AsString(0));
        }
    }
}

std::vector<std::pair<std::string, std::string>> TSqliteDBDictionary::KeyRows(
    const std::string& table) {
    TSqlQuery q(conn_);
    // In SQLite, pk is 0 for columns outside the primary key and otherwise the column's 1-based
    // position in it.
    q.SetSQL("SELECT name, pk FROM pragma_table_info(:table)");
    q.ParamByName("table").AsString(table);
    q.Open();
    std::vector<std::pair<std::string, std::string>> rows;
    for (; !q.Eof(); q.Next()) rows.emplace_back(q.AsString(0), q.AsString(1));
    return rows;
}

void TSqliteDBDictionary::GetConstraints(const std::string& schema, const std::string& table,
                                         TTableInfo& info) {
    TLog::Global().Info("TSqliteDBDictionary.GetConstraints: " + schema + "." + table);
    std::string lastKey;
    for (const auto& [name, pk] : KeyRows(table)) {
        if (pk == "0") continue;
        // PrimaryKey maps each key column to its position text.
        info.PrimaryKey.SetValue(name, pk);
        lastKey = name;
    }
    // Without a primary key there is nothing to mark as autoincrement.
    if (lastKey.empty()) return;
    try {
        TSqlQuery q(conn_);
        q.SetSQL("SELECT COUNT(1) c FROM sqlite_sequence WHERE name=:table");
        q.ParamByName("table").AsString(table);
        q.Open();
        // atoll yields 0 for text that is not a number. A count above zero marks the last key
        // column in table order with "-1".
        if (std::atoll(q.AsString(0).c_str()) > 0) info.AutoIncrement.SetValue(lastKey, "-1");
    } catch (const std::exception& e) {
        // No sqlite_sequence exists before the first AUTOINCREMENT table.
        TLog::Global().Info(std::string("TSqliteDBDictionary.GetConstraints: ") + e.what());
    }
}

std::vector<std::string> TSqliteDBDictionary::GetUniqueIndexFields(const std::string& schema,
                                                                   const std::string& table) {
    TLog::Global().Info("TSqliteDBDictionary.GetUniqueIndexFields: " + schema + "." + table);
    std::vector<std::string> fields;
    // Unlike the base, this reads primary-key columns rather than unique indexes.
    for (const auto& [name, pk] : KeyRows(table)) {
        if (pk != "0") fields.push_back(name);
    }
    return fields;
}

// ---- TUniSqlExecutor --------------------------------------------------------------------

bool TUniSqlExecutor::ExecuteSql(const std::string& text) {
    TLog::Global().Debug(text);
    // Set true before the run. On failure it becomes false and the exception is rethrown, so
    // callers see the exception rather than a false return.
    success_ = true;
    try {
        conn_->ExecSql(text);
    } catch (...) {
        success_ = false;
        throw;
    }
    // Reconnecting makes the schema change visible; the DBF kind keeps its connection open.
    if (KindFromProvider(conn_->ProviderName) != "DBF") {
        conn_->Disconnect();
        conn_->Connect();
    }
    return success_;
}

}  // namespace quarnel
