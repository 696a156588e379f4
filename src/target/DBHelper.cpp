/*
 * Implements the field-kind tests, the null-marker checks and the default SQL dialect of
 * TDBHelper, with SQLite overrides for name quoting, upserts and row limits. GetQualifiedName and
 * JoinQuotedNames both go through the virtual QuoteName, so a subclass that changes quoting
 * changes every generated name. CreateDBHelperForProvider maps a provider to a kind word and asks
 * the object factory for that kind's helper.
 */
#include "target/DBHelper.h"

#include <stdexcept>

#include "target/DBObjectFactory.h"
#include "util/TextUtil.h"

namespace quarnel {
namespace {

// Compares byte by byte after ASCII case folding; different lengths fail at once.
bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

}  // namespace

bool IsBlobFieldType(TFieldType t) {
    using F = TFieldType;
    return t == F::ftVarBytes || t == F::ftBlob || t == F::ftGraphic || t == F::ftOraBlob;
}

bool IsMemoFieldType(TFieldType t) {
    using F = TFieldType;
    return t == F::ftMemo || t == F::ftFmtMemo || t == F::ftOraClob || t == F::ftWideMemo;
}

bool IsLobFieldType(TFieldType t) {
    return IsBlobFieldType(t) || IsMemoFieldType(t);
}

bool IsNumericFieldType(TFieldType t) {
    using F = TFieldType;
    return t == F::ftSmallint || t == F::ftInteger || t == F::ftWord || t == F::ftFloat ||
           t == F::ftCurrency || t == F::ftBCD || t == F::ftAutoInc || t == F::ftLargeint ||
           t == F::ftShortint;
}

bool IsNullText(std::string_view text) {
    return text == "null" || text == "(null)";
}

bool IsEmptyNumberText(std::string_view text) {
    // "n/a" and "N/a" match; "0" and " " do not.
    return text.empty() || text == "-" || text == "--" || EqualsNoCase(text, "N/A");
}

std::string TDBHelper::EscapeText(const std::string& text) const {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        out.push_back(c);
        // Example: "O'Brien" becomes "O''Brien".
        if (c == '\'') out.push_back('\'');
    }
    return out;
}

std::string TDBHelper::GetParamExpr(const std::string& param, const std::string&) const {
    return ":" + param;
}

std::string TDBHelper::GetLobParamExpr(const std::string& param, const std::string&) const {
    return ":" + param;
}

std::string TDBHelper::GetStringToDateFunction(TFieldType) const {
    // The base returns empty text only for kinds that need no date function.
    if (NeedsDateFunction()) {
        throw std::runtime_error("Class: " + ClassName() +
                                 " Should implement GetStringToDateFunction");
    }
    return {};
}

std::string TDBHelper::LimitSql(const std::string& sql, int) const {
    return sql;
}

bool TDBHelper::CountRecords(TSqlConnection*, const std::string&) const {
    return true;
}

void TDBHelper::AdjustColumnType(std::vector<std::pair<std::string, std::string>>&) const {}

std::string TDBHelper::GetQualifiedName(const std::string& schema, const std::string& table) const {
    // Example with SQLite quoting: schema " main " and table "t" give "[main].[t]"; an empty or
    // blank schema gives "[t]".
    std::string result = QuoteName(Trim(table));
    const std::string s = Trim(schema);
    if (!s.empty()) result = QuoteName(s) + "." + result;
    return result;
}

std::string TDBHelper::JoinQuotedNames(const std::vector<std::string>& names) const {
    std::string out;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i) out += ",";
        out += QuoteName(names[i]);
    }
    return out;
}

std::string TSqliteDBHelper::QuoteName(const std::string& name) const {
    // A name already in brackets: "[" first, "]" last and no "]" in between.
    if (name.size() >= 2 && name.front() == '[' && name.back() == ']' &&
        name.find(']') == name.size() - 1) {
        return name;
    }
    if (name.find(']') != std::string::npos) {
        std::string out = "\"";
        // Example: a]"b becomes "a]""b", with the inner double quote doubled.
        for (char c : name) {
            out.push_back(c);
            if (c == '"') out.push_back('"');
        }
        return out + "\"";
    }
    // A "[" inside the brackets is harmless: only "]" ends a bracketed name.
    return "[" + name + "]";
}

std::string TSqliteDBHelper::GetUpsertSql(const std::string& schema, const std::string& table,
                                          const std::vector<std::string>& valueExpressions,
                                          const std::vector<std::string>& columns,
                                          const std::string&) const {
    std::string values;
    for (std::size_t i = 0; i < valueExpressions.size(); ++i) {
        if (i) values += ",";
        values += valueExpressions[i];
    }
    // The key column is ignored; the replace relies on the table's own keys. Example: columns id
    // and name with values :id and :name give INSERT OR REPLACE INTO [t] ([id],[name]) VALUES
    // (:id,:name), with a CRLF before VALUES.
    return "INSERT OR REPLACE INTO " + GetQualifiedName(schema, table) + " (" +
           JoinQuotedNames(columns) + ")\r\nVALUES (" + values + ")";
}

std::string TSqliteDBHelper::LimitSql(const std::string& sql, int n) const {
    // Example: n = 10 appends " limit 10" to the statement.
    return sql + " limit " + std::to_string(n);
}

std::unique_ptr<TDBHelper> CreateDBHelperForProvider(const std::string& providerOrKind) {
    return TDBObjectFactory::CreateDBHelper(KindFromProvider(providerOrKind));
}

}  // namespace quarnel
