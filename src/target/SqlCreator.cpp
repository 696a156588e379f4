/*
 * Builds the write statement for one target table (insert, update by key, or upsert) and turns
 * source cell texts into SQL literals. SetTableStruct picks the database helper that quotes names
 * and forms parameter expressions. GetWriteSql first runs Prepare, which gives each column a
 * unique parameter name, sorts the columns into date, numeric and large-object classes, and builds
 * each column's value expression. GetValueLiteral then replaces one column's ":name" marker in the
 * statement text with a literal cleaned for its class. It learns date and number formats per
 * column from the values it sees, and relies on the names and classes Prepare left.
 */
#include "target/SqlCreator.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <stdexcept>

#include "log/Log.h"
#include "target/DBObjectFactory.h"
#include "target/SqlConnection.h"
#include "util/MyIniFile.h"
#include "util/TextUtil.h"
#include "util/Utf16.h"

namespace quarnel {
namespace {

// An exact match, so the column classes compare names with case.
bool Contains(const std::vector<std::string>& list, const std::string& name) {
    return std::find(list.begin(), list.end(), name) != list.end();
}

// Joined with commas and no blanks.
std::string Join(const std::vector<std::string>& items) {
    std::string out;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i) out += ",";
        out += items[i];
    }
    return out;
}

// "'&" becomes "&", line breaks become blanks.
std::string CleanLiteralText(const std::string& value) {
    // Example: "R'&D" followed by CR LF becomes "R&D" followed by two blanks.
    std::string v = ReplaceAll(value, "'&", "&");
    for (char& c : v) {
        if (c == '\r' || c == '\n') c = ' ';
    }
    return v;
}

// A plain decimal or hexadecimal number, as a literal may hold it unquoted.
bool IsNumberLiteral(const std::string& text) {
    // Accepts an optional sign, then either "0x" with at least one hex digit, or digits with an
    // optional fraction and an exponent that must have digits. "-1.5e3", ".5", "5." and "0x1F"
    // pass; "", ".", "1e" and "1,5" fail.
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
    if (text.compare(i, 2, "0x") == 0 || text.compare(i, 2, "0X") == 0) {
        i += 2;
        if (i == text.size()) return false;
        for (; i < text.size(); ++i) {
            if (!std::isxdigit(static_cast<unsigned char>(text[i]))) return false;
        }
        return true;
    }
    bool digits = false;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) digits = true;
    if (i < text.size() && text[i] == '.') {
        for (++i; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
            digits = true;
        }
    }
    if (!digits) return false;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
        bool exp = false;
        for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i)
            exp = true;
        if (!exp) return false;
    }
    return i == text.size();
}

// Bytes of 0x80 and above pass, so UTF-8 letters stay in parameter names.
bool IsIdentChar(char c) {
    const auto u = static_cast<unsigned char>(c);
    return std::isalnum(u) || c == '_' || u >= 0x80;
}

}  // namespace

// Line breaks are dropped, '/' is kept, and every other non-name character becomes '_'. The text
// is then cut at its first '/', prefixed with "p_", cut by Utf16Left to 28, and given "_0".
// Example: "Order Date/Time" becomes "Order_Date/Time", then "p_Order_Date_0".
std::string BaseParamName(const std::string& column) {
    static const std::string kReplaced = " .-:\"\\?|`~!@#$%^&*()[]<>'";
    std::string name;
    for (char c : column) {
        if (c == '\r' || c == '\n') continue;
        if (c != '/' && (kReplaced.find(c) != std::string::npos || !IsIdentChar(c))) c = '_';
        name.push_back(c);
    }
    const auto slash = name.find('/');
    if (slash != std::string::npos) name = name.substr(0, slash);
    name = "p_" + name;
    if (Utf16Length(name) > 28) name = Utf16Left(name, 28);
    return name + "_0";
}

// Keeps the first 26 units and adds "_" and a three-digit counter. The counter is read back only
// from a name longer than 26 whose rest is "_" and at most 9 digits. Example: "p_a_0" gives
// "p_a_0_001", then "p_a_0_001_001", while a 30-unit base name gives head + "_001", then "_002".
std::string NextParamName(const std::string& name) {
    const std::string head = Utf16Left(name, 26);
    int n = 1;
    if (Utf16Length(name) > 26) {
        const std::string rest = name.substr(head.size());
        if (!rest.empty() && rest[0] == '_') {
            const std::string digits = rest.substr(1);
            const bool numeric = !digits.empty() && digits.size() < 10 &&
                                 std::all_of(digits.begin(), digits.end(), [](char c) {
                                     return std::isdigit(static_cast<unsigned char>(c));
                                 });
            if (numeric) n = 1 + std::stoi(digits);
        }
    }
    char buffer[16];
    // The counter is padded to three digits; from 1000 on it just grows longer.
    std::snprintf(buffer, sizeof buffer, "%03d", n);
    return head + "_" + buffer;
}

TSqlCreator::TSqlCreator() = default;
TSqlCreator::~TSqlCreator() = default;

void TSqlCreator::SetTableStruct(TDBTableStruct* structure) {
    table_ = structure;
    // A null structure, or one with no database kind, gets the SQLite helper; each call replaces
    // the helper.
    const std::string kind =
        structure && !structure->DBType().empty() ? structure->DBType() : "Sqlite";
    helper_ = TDBObjectFactory::CreateDBHelper(kind);
}

void TSqlCreator::ReadSample(const TSamples& samples) {
    table_->ReadSourceSample(samples);
    // Only columns whose date format the sample settled become date columns; MakeColumnClasses
    // clears and rebuilds this list.
    dateColumns_.clear();
    for (std::size_t i = 0; i < table_->DateFormats.Count(); ++i) {
        if (!table_->DateFormats.Value(i).empty())
            dateColumns_.push_back(table_->DateFormats.Name(i));
    }
}

// Keeps only the names of numeric kinds; they stand in for the table's numeric list when the table
// has no field types.
void TSqlCreator::SetNumericFields(const std::map<std::string, TFieldType>& kinds) {
    numericOverride_.clear();
    for (const auto& [name, kind] : kinds) {
        if (IsNumericFieldType(kind)) numericOverride_.push_back(name);
    }
}

std::string TSqlCreator::ColumnName(int i) const {
    return table_->FieldNames[static_cast<std::size_t>(i)];
}

TFieldType TSqlCreator::FieldKind(int i) const {
    return table_->FieldType(ColumnName(i));
}

void TSqlCreator::MakeParamNames() {
    paramNames_.clear();
    // Parameters are looked up without regard to case ("X Y" and "x-y" give p_X_Y_0 and
    // p_x_y_0): names that differ only in case would bind one column's value to the other.
    const auto taken = [this](const std::string& name) {
        return std::any_of(paramNames_.begin(), paramNames_.end(),
                           [&name](const std::string& p) { return SameText(p, name); });
    };
    // paramNames_ follows FieldNames index for index, which Prepare and GetValueLiteral rely on.
    for (const std::string& column : table_->FieldNames) {
        std::string name = BaseParamName(column);
        while (taken(name)) name = NextParamName(name);
        paramNames_.push_back(name);
    }
}

void TSqlCreator::MakeColumnClasses() {
    dateColumns_.clear();
    numericColumns_.clear();
    lobColumns_.clear();
    hasBlob_ = false;
    // Without field types, every DateFormats name is a date column (empty formats too), and
    // numeric columns come from the override, otherwise from the table.
    if (table_->FieldTypes.empty()) {
        for (std::size_t i = 0; i < table_->DateFormats.Count(); ++i) {
            dateColumns_.push_back(table_->DateFormats.Name(i));
        }
        if (!numericOverride_.empty()) {
            numericColumns_ = numericOverride_;
        } else {
            numericColumns_.assign(table_->NumericFields.begin(), table_->NumericFields.end());
        }
        return;
    }
    for (const std::string& column : table_->FieldNames) {
        const TFieldType k = table_->FieldType(column);
        // With types, each column lands in at most one class, date first, so a date-time kind
        // never counts as numeric.
        if (IsDateTimeFieldType(k)) {
            dateColumns_.push_back(column);
        } else if (IsNumericFieldType(k)) {
            numericColumns_.push_back(column);
        } else if (IsLobFieldType(k)) {
            lobColumns_.push_back(column);
            if (IsBlobFieldType(k)) hasBlob_ = true;
        }
    }
}

void TSqlCreator::Prepare() {
    // Cached date work and the learned number formats are reset, so each new statement learns its
    // formats afresh.
    table_->DateParser().ClearCaches();
    MakeParamNames();
    MakeColumnClasses();
    numberFormats_.assign(table_->FieldNames.Count(), TNumberFormat::nfUndefined);
    valueExpressions_.clear();
    for (std::size_t i = 0; i < table_->FieldNames.Count(); ++i) {
        const std::string& column = table_->FieldNames[i];
        const std::string& p = paramNames_[i];
        const std::string t = table_->FieldDBTypes.Values(column);
        if (IsLobColumn(column)) {
            // A column without a database type binds its parameter bare (":p_Id_0"); with a type,
            // the helper wraps the parameter.
            valueExpressions_.push_back(t.empty() ? ":" + p : helper_->GetLobParamExpr(p, t));
        } else {
            // Kinds that need a date function would wrap date columns here; SQLite takes the
            // date text as it is.
            valueExpressions_.push_back(t.empty() ? ":" + p : helper_->GetParamExpr(p, t));
        }
    }
}

std::string TSqlCreator::GetWriteSql() {
    Prepare();
    const TLoadType mode = table_->LoadType;
    if (mode == TLoadType::Update) {
        // The key is compared trimmed and without case: " id " matches column "ID", and an empty
        // key matches nothing and throws.
        const std::string key = Upper(Trim(table_->UpdateKey));
        bool found = false;
        for (const std::string& column : table_->FieldNames) {
            if (!key.empty() && Upper(column) == key) found = true;
        }
        if (!found) throw std::runtime_error("Please check Update Key: " + table_->UpdateKey);
        return GetUpdateSql();
    }
    if (mode == TLoadType::Upsert) return GetUpsertSql();
    // Every load type other than Update and Upsert inserts.
    return GetInsertSql();
}

std::string TSqlCreator::GetQualifiedTableName() const {
    return helper_->GetQualifiedName(table_->Schema, table_->Table);
}

std::string TSqlCreator::GetInsertSql() const {
    return "insert into " + GetQualifiedTableName() + " (" +
           helper_->JoinQuotedNames(table_->FieldNames.Items()) + ") \r\n  values (" +
           Join(valueExpressions_) + ") ";
}

// Every column except the key goes into SET, and the key gives the WHERE clause with the same
// value expression. Example: columns Id and Name with key "id" give set Name=:p_Name_0, where
// Id=:p_Id_0 (names quoted by the helper).
std::string TSqlCreator::GetUpdateSql() const {
    std::string set;
    std::string where;
    std::string keyColumn;
    const std::string key = Upper(Trim(table_->UpdateKey));
    for (std::size_t i = 0; i < table_->FieldNames.Count(); ++i) {
        const std::string& column = table_->FieldNames[i];
        const std::string assignment = helper_->QuoteName(column) + "=" + valueExpressions_[i];
        if (Upper(column) != key) {
            set += (set.empty() ? "" : ",") + assignment;
        } else {
            where = "where " + assignment + " ";
            keyColumn = helper_->QuoteName(column);
        }
    }
    // With the key as the only column there is nothing to change: the key set to itself keeps
    // the statement valid and its rows matched as they are.
    if (set.empty()) set = keyColumn + "=" + keyColumn;
    return "update " + GetQualifiedTableName() + " set " + set + "\r\n" + where;
}

std::string TSqlCreator::GetUpsertSql() const {
    return helper_->GetUpsertSql(table_->Schema, table_->Table, valueExpressions_,
                                 table_->FieldNames.Items(), table_->UpdateKey);
}

bool TSqlCreator::IsDateColumn(const std::string& name) const {
    return Contains(dateColumns_, name);
}
bool TSqlCreator::IsNumericColumn(const std::string& name) const {
    return Contains(numericColumns_, name);
}
bool TSqlCreator::IsLobColumn(const std::string& name) const {
    return Contains(lobColumns_, name);
}

bool TSqlCreator::IsNullValue(const std::string& column, const std::string& value) const {
    // Asked for every cell; most tables name no null text at all.
    if (table_->NullValues.Empty()) return false;
    // The null text IndexOfName finds for the column is compared without case: an entry Qty=NA
    // makes "na" in Qty null.
    const int at = table_->NullValues.IndexOfName(column);
    return at >= 0 && SameText(table_->NullValues.Value(static_cast<std::size_t>(at)), value);
}

bool TSqlCreator::IsEmptyDate(std::string_view value) {
    static const char* const kEmpty[] = {"",
                                         "-",
                                         "--",
                                         "null",
                                         "1899-12-31",
                                         "1899-12-31 00:00:00",
                                         "1900-01-01",
                                         "1900-01-01 00:00:00",
                                         "0000-00-00 00:00:00.0",
                                         "00-00-0000",
                                         "0/0/0 0:0:0.0"};
    // Asked for every date cell: a longer text is none of them.
    if (value.size() > 21) return false;
    for (const char* e : kEmpty) {
        if (value == e) return true;
    }
    // The listed texts match exactly and "n/a" matches without case; GetValueLiteral passes the
    // value trimmed and lower-cased.
    return SameText(value, "n/a");
}

std::string TSqlCreator::ConvertDate(const std::string& column, const std::string& value) {
    const int known = table_->DateFormats.IndexOfName(column);
    if (known >= 0 && !table_->DateFormats.Value(static_cast<std::size_t>(known)).empty()) {
        return table_->DateParser().ConvertDateText(
            value, table_->DateFormats.Value(static_cast<std::size_t>(known)));
    }
    // When no format is known yet, the detected one is stored, so later values of the column are
    // converted with it rather than detected again.
    const std::string format = table_->DateParser().DetectNormalised(value);
    table_->DateFormats.SetValue(column, format);
    return table_->DateParser().ConvertDateText(value, format);
}

std::string TSqlCreator::ParseNumber(int i, const std::string& value, const std::string& context) {
    auto& format = numberFormats_.at(static_cast<std::size_t>(i));
    // Hexadecimal is told by the text's own letters: such a text neither fixes the column's
    // form nor follows it, and a later "123" of a column that began with "1A" stays 123.
    const TNumberFormat own = numberParser_.DetectFormat(value);
    if (own == TNumberFormat::nfHex) return numberParser_.Normalize(value, own, context);
    // The first value that is not hexadecimal fixes the column's format for every later decimal
    // value, and the choice is logged once.
    if (format == TNumberFormat::nfUndefined) {
        format = own;
        TLog::Global().Debug("In TSqlCreator.ParseNumber, " + ColumnName(i) + " => " +
                             NumberFormatName(format));
    }
    return numberParser_.Normalize(value, format, context);
}

std::string TSqlCreator::GetValueLiteral(const std::string& statement, int i,
                                         const std::string& value) {
    // Each call replaces only column i's marker in the statement given; calling it once for every
    // column turns the statement into one of literals.
    const std::string column = ColumnName(i);
    std::string v = IsNullValue(column, value) ? std::string("null") : value;
    std::string literal;
    if (IsDateColumn(column)) {
        v = CleanLiteralText(v);
        const std::string w = Lower(Trim(v));
        if (IsEmptyDate(w)) {
            literal = "null";
        } else if (w == helper_->GetNowKeyword()) {
            literal = w;
        } else {
            // Escaped after the conversion, so that nothing the parser passes through can end
            // the literal.
            literal = "'" + helper_->EscapeText(ConvertDate(column, v)) + "'";
        }
    } else if (FieldKind(i) == TFieldType::ftBoolean) {
        // An empty cell is NULL. Any other value is normalized and must be a whole integer:
        // std::stoll and to_string turn "007" into 7, and leftover text, as in "1.5", is refused.
        if (value.empty()) {
            literal = "null";
        } else {
            const std::string n = ParseNumber(i, value, "SQL");
            try {
                std::size_t used = 0;
                const long long b = std::stoll(n, &used);
                if (used != n.size()) throw std::invalid_argument(n);
                literal = std::to_string(b);
            } catch (const std::logic_error&) {
                throw std::runtime_error("'" + n + "' is not a valid integer value");
            }
        }
    } else if (IsNumericColumn(column)) {
        v = CleanLiteralText(v);
        const std::string w = Lower(Trim(v));
        // Text in parentheses keeps only its inside: "(12.5)" gives "12.5", and "(5" gives
        // everything after '('. The checks below still use w, the full text.
        if (w.find('(') != std::string::npos) {
            const auto open = v.find('(');
            const auto close = v.find(')', open);
            v = v.substr(open + 1,
                         close == std::string::npos ? std::string::npos : close - open - 1);
        }
        if (w == "null" || w == "n/a" || w == "na" || w == "nan") {
            literal = "null";
        } else if (!w.empty() && w != "-" && w != "--") {
            literal = Trim(ParseNumber(i, v, "SQL"));
            // The literal goes into the statement unquoted: only a number may stand there.
            if (!IsNumberLiteral(literal)) {
                throw std::runtime_error("'" + v + "' is not a valid floating point value");
            }
        } else {
            literal = "null";
        }
    } else if (v == "null") {
        literal = "null";
    } else {
        literal = "'" + helper_->EscapeText(ReplaceAll(v, "'&", "&")) + "'";
    }
    // The marker is replaced whole, so replacing ":p_a_0" leaves ":p_a_01" untouched.
    return ReplaceParamMarker(statement, ParamName(i), literal);
}

}  // namespace quarnel
