/*
 * Builds CREATE TABLE and CREATE INDEX statements from a TTableInfo and runs them through an
 * executor, with name cleaning and checking shared by both creation paths. A kind's creator is
 * made by registered class name, and its constructor must call Init so the kind's vocabulary, LOB
 * types and helper are loaded. Prepare reads the description given by SetTableInfo and fills
 * createSql_ and indexSql_, which CreateTable and GetSqlText then use. TCreateDestTableCommand
 * creates a table straight from name=type pairs. TDestTableCreator proposes rows from mapped
 * source kinds, checks user-edited rows, and builds the description before creating the table or
 * only showing its SQL.
 */
#include "tables/TableCreator.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <mutex>
#include <random>

#include "tables/FieldKindTypeMap.h"
#include "target/ClassRegistry.h"
#include "target/DBObjectFactory.h"
#include "target/LogonOption.h"
#include "util/TextUtil.h"
#include "util/Utf16.h"

namespace quarnel {
namespace {

bool Contains(const std::vector<std::string>& list, const std::string& item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

// Splits a comma list of index columns and trims each entry. "a, b" gives {"a","b"}, so the list
// equals a one-column vector only when there is a single entry.
std::vector<std::string> SplitColumns(const std::string& text) {
    std::vector<std::string> out = Split(text, ',');
    for (std::string& column : out) column = Trim(column);
    return out;
}

// The unique-name rule of parameter names with a head of `head` characters.
std::string NextUniqueName(const std::string& name, std::size_t head) {
    // h is the first head UTF-16 units of the name. A name no longer than head is kept whole and
    // gets "_001", so with a head of 251 "city" becomes "city_001".
    const std::string h = Utf16Left(name, head);
    int n = 1;
    if (Utf16Length(name) > head) {
        const std::string rest = name.substr(h.size());
        // A longer name whose remainder is "_" plus one to nine digits continues its counter:
        // remainder "_007" gives n 8 and the suffix "_008". The ten-character limit keeps stoi
        // within int.
        if (rest.size() > 1 && rest[0] == '_' && rest.size() < 11 &&
            std::all_of(rest.begin() + 1, rest.end(),
                        [](char c) { return std::isdigit(static_cast<unsigned char>(c)); })) {
            n = 1 + std::stoi(rest.substr(1));
        }
    }
    char buffer[16];
    // %03d pads to three digits; counters of 1000 and above print in full.
    std::snprintf(buffer, sizeof buffer, "%03d", n);
    return h + "_" + buffer;
}

bool IsNameChar(char c) {
    const auto u = static_cast<unsigned char>(c);
    // Bytes from 0x80 up are accepted so UTF-8 letters of other scripts count as name characters.
    return std::isalnum(u) || c == '_' || u >= 0x80;
}

}  // namespace

// Splits the name on every dot and walks neighbouring segments, each step editing r, the running
// result. With "a.b.c" the first step leaves "b.c" and the second leaves "c". A name without dots
// comes back unchanged.
std::string ReduceDottedPath(const std::string& name) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
        const auto dot = name.find('.', start);
        parts.push_back(
            name.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
    std::string r = name;
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        const std::string& p = parts[i];
        const std::string& next = parts[i + 1];
        // A segment equal to the next one plus "s" is not dropped. When the next segment also
        // begins with the text after this segment's first dash, the segment's first occurrence in
        // r is cut to its text before the dash.
        if (p == next + "s") {
            const auto dash = p.find('-');
            if (dash != std::string::npos && next.rfind(p.substr(dash + 1), 0) == 0) {
                const auto at = r.find(p);
                if (at != std::string::npos)
                    r = r.substr(0, at) + p.substr(0, dash) + r.substr(at + p.size());
            }
        } else {
            // Otherwise everything up to and including the first "segment." in r is dropped. If
            // that text is no longer found, r stays as it is.
            const auto at = r.find(p + ".");
            if (at != std::string::npos) r = r.substr(at + p.size() + 1);
        }
    }
    return r;
}

// ---- TTableCreator ----------------------------------------------------------------------

TTableCreator::TTableCreator() = default;
TTableCreator::~TTableCreator() = default;

// Calls pure virtual loaders, so it must run from the most derived constructor, as
// TSqliteTableCreator's does. Virtual calls made while the base is being constructed do not reach
// the kind's overrides.
void TTableCreator::Init() {
    LoadTypeVocabulary();
    LoadLobTypes();
    quoteChars_ = {"\"", "[", "]"};
    removedChars_ = {"(", ")", "'", "#", "$"};
    replacedChars_ = {" ", "\t", "|", "/", ".", ",", ";", ":", "-", "+", "<br/>", "<br>"};
    wideReplacedChars_ = {"\xEF\xBC\x88", "\xEF\xBC\x89"};  // full-width ( and )
    helper_ = CreateHelper();
    // typeModes_ takes the kind's own default before a configured DefaultFieldType replaces
    // defaultType_. The mode list therefore keeps the built-in type, while proposals and untyped
    // columns use the configured one. helper_ must exist first because the CLOB type name comes
    // from it.
    typeModes_ = {Lower(defaultType_), Lower(helper_->GetClobTypeName())};
    const std::string configured = TFieldKindTypeMap::DefaultFieldType();
    if (!configured.empty()) defaultType_ = configured;
}

std::string TTableCreator::GetQualifiedTableName() const {
    return helper_->GetQualifiedName(info_->Schema, info_->TableName);
}

// The order matters: quotes and removed characters go first, the dotted-path reduction runs while
// dots still separate segments, and only then do separators become "_". Example: column
// "[Order.Total Price]" becomes "Order.Total Price", then "Total Price", then "Total_Price".
std::string TTableCreator::NormalizeName(const std::string& name, bool column, int limit) const {
    std::string r = Trim(name);
    for (const auto& c : quoteChars_) r = ReplaceAll(r, c, "");
    for (const auto& c : removedChars_) r = ReplaceAll(r, c, "");
    if (column) r = ReduceDottedPath(r);
    for (const auto& c : replacedChars_) r = ReplaceAll(r, c, "_");
    for (const auto& c : wideReplacedChars_) r = ReplaceAll(r, c, "_");
    // Length is counted in UTF-16 units, and the cut comes before the kind's AdjustName hook.
    if (Utf16Length(r) > static_cast<std::size_t>(limit)) r = Utf16Left(r, limit);
    return AdjustName(r);
}

std::string TTableCreator::NormalizeTableName(const std::string& name) const {
    return NormalizeName(name, false, MaxTableNameLength());
}

std::string TTableCreator::NormalizeColumnName(const std::string& name) const {
    return NormalizeName(name, true, MaxNameLength());
}

std::vector<std::string> TTableCreator::UniqueColumnNames(
    const std::vector<std::string>& names) const {
    std::vector<std::string> unique;
    const std::size_t max = static_cast<std::size_t>(MaxNameLength());
    // "name" and "Name" would be one column to the database, and the table could not be made.
    const auto taken = [&](const std::string& name) {
        return std::any_of(unique.begin(), unique.end(),
                           [&](const std::string& u) { return Lower(u) == Lower(name); });
    };
    for (const std::string& column : names) {
        // Each name is cut to the limit first, so two long names that share their first max units
        // collide here.
        std::string name = Utf16Left(column, max);
        if (taken(name)) {
            // A name already at the limit loses two units to leave room for the suffix. Example:
            // ["Id","id","ID"] gives "Id", "id_2", "ID_3".
            if (Utf16Length(name) == max) name = Utf16Left(name, max - 2);
            int n = 2;
            while (taken(name + "_" + std::to_string(n))) ++n;
            name += "_" + std::to_string(n);
        }
        unique.push_back(name);
    }
    return unique;
}

std::vector<std::string> TTableCreator::NormalizeColumnNames(
    const std::vector<std::string>& names) const {
    std::vector<std::string> normalised;
    normalised.reserve(names.size());
    // Normalising can make distinct inputs equal, such as "a.x" and "b.x" both giving "x", which
    // is why uniqueness is applied afterwards.
    for (const std::string& name : names) normalised.push_back(NormalizeColumnName(name));
    return UniqueColumnNames(normalised);
}

std::string TTableCreator::CheckName(const std::string& name, const std::string& what,
                                     int limit) const {
    // Length is checked first, so an overlong name reports only its length. Otherwise every
    // removed or replaced character found is listed, each followed by a space; "a/b" yields a
    // message naming "/". Quote and full-width characters are not checked.
    if (Utf16Length(name) > static_cast<std::size_t>(limit)) {
        return what + " Name length can not > " + std::to_string(limit) + ".";
    }
    std::string found;
    for (const auto* list : {&removedChars_, &replacedChars_}) {
        for (const auto& c : *list) {
            if (name.find(c) != std::string::npos) found += c + " ";
        }
    }
    if (found.empty()) return {};
    return what + " Name can not contain char \" " + found + " \".";
}

std::string TTableCreator::CheckTableName(const std::string& name) const {
    return CheckName(name, "Table", MaxTableNameLength());
}
std::string TTableCreator::CheckColumnName(const std::string& name) const {
    return CheckName(name, "Field", MaxNameLength());
}
std::string TTableCreator::CheckIndexName(const std::string& name) const {
    return CheckName(name, "Index", MaxNameLength());
}

std::string TTableCreator::PlainName(const std::string& name) const {
    // An empty name, or one starting with a digit, is quoted as well.
    const bool plain = !name.empty() && std::all_of(name.begin(), name.end(), IsNameChar) &&
                       !std::isdigit(static_cast<unsigned char>(name[0]));
    return plain ? name : helper_->QuoteName(name);
}

// Requires a description set through SetTableInfo. Each call rebuilds createSql_ and indexSql_ and
// rewrites the description's NotNull entries.
void TTableCreator::Prepare() {
    TTableInfo& info = *info_;
    const auto isTrue = [](const TNameValueList& map, const std::string& name) {
        return BoolWordDef(map.Values(name), false);
    };

    // 1. NOT NULL: key columns and the only column of a unique index.
    info.NotNull.Clear();
    // NotNull values already in the description are replaced. A column becomes NOT NULL only as a
    // key column or as the single column of a UNIQUE index; a unique index on "a, b" marks neither
    // column.
    for (const std::string& column : info.FieldNames) {
        bool notNull = isTrue(info.PrimaryKey, column);
        for (std::size_t i = 0; i < info.Indexes.Count() && !notNull; ++i) {
            if (Upper(info.IndexKinds.Values(info.Indexes.Name(i))) == "UNIQUE" &&
                SplitColumns(info.Indexes.Value(i)) == std::vector<std::string>{column}) {
                notNull = true;
            }
        }
        info.NotNull.SetValue(column, notNull ? "true" : "false");
    }

    // 2. Unique column names.
    uniqueNames_ = UniqueColumnNames(info.FieldNames.Items());
    const std::size_t max = static_cast<std::size_t>(MaxNameLength());

    // 3. The create statement.
    std::string sql = "create table " + GetQualifiedTableName() + " (\r\n";
    std::string keys;
    // Each column's values are looked up by its unique name. current_ is filled before any clause
    // is built because GetDefaultClause and the other kind hooks read the column from it.
    for (const std::string& name : uniqueNames_) {
        current_ = TFieldInfo{};
        current_.Name = name;
        current_.Type = Trim(info.FieldTypes.Values(name));
        // A column with no type gets defaultType_, which Init may have replaced with the
        // configured DefaultFieldType.
        if (current_.Type.empty()) current_.Type = defaultType_;
        current_.NotNull = isTrue(info.NotNull, name);
        current_.PrimaryKey = isTrue(info.PrimaryKey, name);
        current_.AutoIncrement = isTrue(info.AutoIncrement, name);
        current_.DefaultValue = info.DefaultValues.Values(name);

        sql += helper_->QuoteName(name) + " " + MapColumnType(current_.Type);
        if (!Trim(current_.DefaultValue).empty()) sql += GetDefaultClause();
        if (current_.NotNull) sql += " not null ";
        if (current_.AutoIncrement) sql += GetAutoIncrementClause();
        if (current_.PrimaryKey) keys += helper_->QuoteName(name) + ",";
        sql += ",\r\n";
    }
    // A separate constraint is added only when no clause already says PRIMARY KEY, as SQLite's
    // auto-increment clause does. The last column's ",\r\n" then separates it from the constraint;
    // otherwise the trailing comma is trimmed. Example: table "my-table" with key column id gives
    // "CONSTRAINT pk_my_table PRIMARY KEY(" followed by id as quoted by the helper.
    if (!keys.empty() && Upper(sql).find("PRIMARY KEY") == std::string::npos) {
        keys.pop_back();
        std::string keyName = "pk_" + ReplaceAll(ReplaceAll(info.TableName, " ", ""), "-", "_");
        keyName = Utf16Left(keyName, max);
        sql += "CONSTRAINT " + PlainName(keyName) + " PRIMARY KEY(" + keys + ")";
    } else {
        sql = Trim(sql);
        if (!sql.empty() && sql.back() == ',') sql.pop_back();
    }
    sql += "\r\n)" + GetTableSuffix();
    createSql_ = sql;

    // 4. Index statements.
    indexSql_.clear();
    std::vector<std::string> used;
    // Seeded once per process and shared by every call; it is used only to rename clashing index
    // names.
    static std::mt19937 random{std::random_device{}()};
    for (std::size_t i = 0; i < info.Indexes.Count(); ++i) {
        const std::vector<std::string> columns = SplitColumns(info.Indexes.Value(i));
        const bool onKey = std::any_of(columns.begin(), columns.end(), [&](const std::string& c) {
            return isTrue(info.PrimaryKey, c);
        });
        // An index that includes any primary-key column is not created at all.
        if (onKey) continue;
        std::string name = info.Indexes.Name(i);
        // The kind is read under the index's original name, before the renaming below changes it.
        const std::string kind = info.IndexKinds.Values(name);
        // For SQLite, where IndexNameOwnsTable is false, "idx" on table "t" becomes "idx_t". A
        // name already ending with the table name is kept.
        if (!IndexNameOwnsTable() && !EndsText(name, info.TableName)) {
            name += "_" + info.TableName;
        }
        name = ReplaceAll(name, " ", "");
        name = Utf16Left(name, max);
        name = ReplaceAll(name, ".", "_");
        // A clash within this call replaces the last three units with "_" and a random 0 to 99
        // until the name is free, so "idx_t" may become "id_42". Names of three units or fewer are
        // left as they are even when they clash.
        if (Utf16Length(name) > 3) {
            while (Contains(used, name)) {
                name = Utf16Left(name, Utf16Length(name) - 3) + "_" +
                       std::to_string(std::uniform_int_distribution<int>(0, 99)(random));
            }
        }
        used.push_back(name);
        std::string quoted;
        for (const std::string& c : columns)
            quoted += (quoted.empty() ? "" : ",") + helper_->QuoteName(c);
        indexSql_.push_back("create " + std::string(Upper(kind) == "UNIQUE" ? "unique " : "") +
                            "index " + PlainName(name) + " on " + GetQualifiedTableName() + " (" +
                            quoted + ")");
    }
}

// AfterCreate runs whether or not the create statement succeeded. Index statements run only after
// success, and their results are not checked. An exception from the executor skips AfterCreate.
bool TTableCreator::CreateTable() {
    Prepare();
    BeforeCreate();
    const bool created = executor_->ExecuteSql(createSql_);
    if (created) {
        for (const std::string& statement : indexSql_) executor_->ExecuteSql(statement);
    }
    AfterCreate();
    return created;
}

std::string TTableCreator::GetSqlText() const {
    std::string text = createSql_ + "\r\n";
    for (const std::string& statement : indexSql_) text += statement + "\r\n";
    return text;
}

// ---- TSqliteTableCreator ----------------------------------------------------------------

TSqliteTableCreator::TSqliteTableCreator() {
    Init();
}

std::string TSqliteTableCreator::GetDefaultClause() const {
    return " DEFAULT '" + Helper().EscapeText(current_.DefaultValue) + "' ";
}

std::unique_ptr<TDBHelper> TSqliteTableCreator::CreateHelper() const {
    return std::make_unique<TSqliteDBHelper>();
}

void TSqliteTableCreator::LoadTypeVocabulary() {
    // Every type the type map proposes for a sampled column is in the list (BIGINT, DOUBLE,
    // TIME and TIMESTAMP included), so a proposal is always one of the choices.
    vocabulary_ = {"NVARCHAR(255)", "VARCHAR(255)", "NCHAR(255)", "CHAR(255)", "DATE",   "DATETIME",
                   "TIMESTAMP",     "TIME",         "NUMERIC",    "INTEGER",   "BIGINT", "BOOLEAN",
                   "REAL",          "DOUBLE",       "TEXT",       "NTEXT",     "BLOB",   "CLOB"};
    // The kind's built-in default, used for untyped columns and as a type mode; Init may override
    // it afterwards.
    defaultType_ = "NVARCHAR(255)";
}

void TSqliteTableCreator::LoadLobTypes() {
    lobTypes_ = {"BLOB", "CLOB", "TEXT", "NTEXT"};
}

void RegisterSqliteTableClasses() {
    static std::once_flag once;
    // call_once registers the class only the first time, however many CreateTableCreator calls
    // follow, even across threads.
    std::call_once(once, [] {
        TTargetClassRegistry::Instance().Register(QualifiedClassName("Sqlite", "TableCreator"), [] {
            return std::make_unique<TSqliteTableCreator>();
        });
    });
}

std::unique_ptr<TTableCreator> CreateTableCreator(const std::string& kind) {
    RegisterSqliteTableClasses();
    // Registration runs on every call before the lookup, so a SQLite creator can be made without
    // any earlier setup.
    return TTargetClassRegistry::Instance().Create<TTableCreator>(
        QualifiedClassName(kind, "TableCreator"), "TTableCreator");
}

// ---- TCreateDestTableCommand ------------------------------------------------------------

TCreateDestTableCommand::TCreateDestTableCommand(TDBObjectFactory& factory)
    : factory_(factory), creator_(CreateTableCreator(factory.GetDBType())) {
    // Statements run through the factory's executor, which the creator only points to.
    creator_->SetExecutor(&factory_.GetSqlExecutor());
}

TCreateDestTableCommand::~TCreateDestTableCommand() = default;

std::string TCreateDestTableCommand::CreateFromColumns(
    const std::string& schema, const std::string& table,
    const std::vector<std::pair<std::string, std::string>>& columns) {
    TTableInfo info;
    info.Schema = schema;
    info.TableName = creator_->NormalizeTableName(table);
    for (const auto& [name, type] : columns) {
        // Names are normalised here but not yet made unique; Prepare's UniqueColumnNames does that
        // when the table is built.
        const std::string column = creator_->NormalizeColumnName(name);
        info.FieldNames.Add(column);
        info.FieldTypes.SetValue(column, type);
        info.NotNull.SetValue(column, "false");
        info.IndexKinds.SetValue(column, "no");
        info.PrimaryKey.SetValue(column, "false");
        info.AutoIncrement.SetValue(column, "false");
    }
    creator_->SetTableInfo(&info);
    creator_->CreateTable();
    // info lives only for this call, so the creator's pointer to it is cleared once CreateTable
    // returns.
    creator_->SetTableInfo(nullptr);
    return info.TableName;
}

void TCreateDestTableCommand::CreateIndexes() {
    // Runs the index statements left by the creator's last Prepare, each through the factory's
    // executor.
    for (const std::string& statement : creator_->IndexStatements()) {
        factory_.GetSqlExecutor().ExecuteSql(statement);
    }
}

// ---- TDestTableCreator ------------------------------------------------------------------

TDestTableCreator::TDestTableCreator(TDBObjectFactory& factory)
    : factory_(factory), creator_(CreateTableCreator(factory.GetDBType())) {
    creator_->SetExecutor(&factory_.GetSqlExecutor());
}

TDestTableCreator::~TDestTableCreator() = default;

void TDestTableCreator::SetSource(const std::vector<std::string>& columnKinds,
                                  const std::string& sourceName, const std::string& schema) {
    TTableCreateHelper helper;
    helper.Schema = schema;
    helper.Table = sourceName;
    // Maps the "name=ftKind" lines with the destination's kind and keeps only the resulting pairs.
    helper.MapColumns(columnKinds, factory_.GetDBType());
    mapped_ = helper.MappedList;
    schema_ = schema;
    sourceName_ = sourceName;
}

void TDestTableCreator::SetPlainColumns(const std::vector<std::string>& columns) {
    plain_ = columns;
}

std::string TDestTableCreator::ProposedTableName() const {
    return creator_->NormalizeTableName(sourceName_);
}

std::vector<TCreateTableRow> TDestTableCreator::ProposedRows() const {
    std::vector<TCreateTableRow> rows;
    std::vector<std::string> names;
    // Mapped kinds take precedence; plain columns are used only when no mapped pair exists.
    if (!mapped_.empty()) {
        // Four units are kept free for a "_NNN" suffix, so SQLite's limit of 255 gives a head of
        // 251.
        const std::size_t head = static_cast<std::size_t>(creator_->MaxNameLength() - 4);
        for (const auto& [column, type] : mapped_) {
            std::string name = creator_->NormalizeColumnName(column);
            while (Contains(names, name)) name = NextUniqueName(name, head);
            names.push_back(name);
            TCreateTableRow row;
            row.Name = name;
            // An empty mapped type, as produced when no table was selected, falls back to the
            // creator's default.
            row.Type = type.empty() ? creator_->DefaultColumnType() : type;
            rows.push_back(row);
        }
        return rows;
    }
    for (std::size_t i = 0; i < plain_.size(); ++i) {
        // Plain names are not normalised. An empty one is named by its zero-based position, so an
        // empty third column becomes "Field_2". Repeats get "_2", "_3", and so on, compared with
        // letter case.
        std::string name = plain_[i].empty() ? "Field_" + std::to_string(i) : plain_[i];
        if (Contains(names, name)) {
            int n = 2;
            while (Contains(names, name + "_" + std::to_string(n))) ++n;
            name += "_" + std::to_string(n);
        }
        names.push_back(name);
        TCreateTableRow row;
        row.Name = name;
        row.Type = creator_->DefaultColumnType();
        rows.push_back(row);
    }
    return rows;
}

void TDestTableCreator::ApplyTypeMode(const std::string& mode,
                                      std::vector<TCreateTableRow>& rows) const {
    // "Auto Detect" recomputes the proposals and copies their types by position. Rows beyond the
    // proposals keep their types, and names are untouched. Any other mode string becomes every
    // row's type.
    if (mode == "Auto Detect") {
        const auto proposed = ProposedRows();
        for (std::size_t i = 0; i < rows.size() && i < proposed.size(); ++i) {
            rows[i].Type = proposed[i].Type;
        }
        return;
    }
    for (auto& row : rows) row.Type = mode;
}

std::string TDestTableCreator::Check(const std::string& tableName,
                                     std::vector<TCreateTableRow>& rows,
                                     const std::vector<TCreateIndexRow>& indexes) const {
    // Checks run in a fixed order and stop at the first failure; row numbers in messages are
    // one-based.
    const std::string table = Trim(tableName);
    if (table.empty()) return "Please input Table Name";
    if (auto m = creator_->CheckTableName(table); !m.empty()) return m;
    if (rows.empty()) return "No Field, Please add";
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const std::string row = std::to_string(i + 1);
        const std::string name = Trim(rows[i].Name);
        if (name.empty()) return "Please input Field Name, Row: " + row;
        if (auto m = creator_->CheckColumnName(name); !m.empty()) return m + " Row: " + row;
        const std::string type = Trim(rows[i].Type);
        if (type.empty()) return "Please select Data Type, Row: " + row;
        // The type is upper-cased before the LOB lookup, so "text" matches "TEXT". The caller's
        // row loses its key mark before the message returns.
        if (rows[i].PrimaryKey && Contains(creator_->LobTypes(), Upper(type))) {
            rows[i].PrimaryKey = false;
            return "can not set primary key to data type " + type;
        }
        for (std::size_t j = 0; j < i; ++j) {
            // Duplicates are compared after trimming but with letter case, unlike the
            // case-insensitive renaming Prepare applies.
            if (Trim(rows[j].Name) == name) {
                return "Duplicate column name \"" + name + "\" at row " + std::to_string(j + 1) +
                       " and row " + row;
            }
        }
    }
    // Index rows are checked for name, name rules, non-empty columns and duplicate names; the
    // listed columns are not matched against the rows.
    for (std::size_t i = 0; i < indexes.size(); ++i) {
        const std::string n = std::to_string(i + 1);
        const std::string name = Trim(indexes[i].Name);
        if (name.empty()) return "Please input Index Name, Row: " + n;
        if (auto m = creator_->CheckIndexName(name); !m.empty()) return m + " Row: " + n;
        if (Trim(indexes[i].Columns).empty()) return "Please input Columns, Row: " + n;
        for (std::size_t j = 0; j < i; ++j) {
            if (Trim(indexes[j].Name) == name) {
                return "Duplicate index name \"" + name + "\" at row " + std::to_string(j + 1) +
                       " and row " + n;
            }
        }
    }
    return {};
}

TTableInfo TDestTableCreator::BuildInfo(const std::string& tableName,
                                        const std::vector<TCreateTableRow>& rows,
                                        const std::vector<TCreateIndexRow>& indexes) const {
    TTableInfo info;
    info.Schema = schema_;
    info.TableName = Trim(tableName);
    for (const auto& row : rows) {
        const std::string name = Trim(row.Name);
        info.FieldNames.Add(name);
        info.FieldTypes.SetValue(name, Trim(row.Type));
        // NotNull is stored here, but Prepare recomputes it from the keys and unique indexes.
        info.NotNull.SetValue(name, row.NotNull ? "true" : "false");
        info.PrimaryKey.SetValue(name, row.PrimaryKey ? "true" : "false");
        info.AutoIncrement.SetValue(name, row.AutoIncrement ? "true" : "false");
        info.DefaultValues.SetValue(name, Trim(row.DefaultValue));
    }
    for (const auto& index : indexes) {
        // Indexes are keyed by trimmed name, so Check's duplicate test is what stops one index
        // from overwriting another. The column list stays untrimmed until SplitColumns trims each
        // entry.
        info.Indexes.SetValue(Trim(index.Name), index.Columns);
        info.IndexKinds.SetValue(Trim(index.Name), index.Unique ? "UNIQUE" : "NON_UNIQUE");
    }
    return info;
}

bool TDestTableCreator::Execute(const std::string& tableName,
                                const std::vector<TCreateTableRow>& rows,
                                const std::vector<TCreateIndexRow>& indexes) {
    TTableInfo info = BuildInfo(tableName, rows, indexes);
    creator_->SetTableInfo(&info);
    bool created = false;
    try {
        created = creator_->CreateTable();
    } catch (...) {
        // On an exception the SQL text is still kept, and the pointer to the local info is
        // cleared, before rethrowing.
        sqlText_ = creator_->GetSqlText();
        creator_->SetTableInfo(nullptr);
        throw;
    }
    sqlText_ = creator_->GetSqlText();
    creator_->SetTableInfo(nullptr);
    // The table name is remembered only when the create statement succeeded.
    if (created) tableName_ = info.TableName;
    return created;
}

std::string TDestTableCreator::ViewSql(const std::string& tableName,
                                       const std::vector<TCreateTableRow>& rows,
                                       const std::vector<TCreateIndexRow>& indexes) {
    TTableInfo info = BuildInfo(tableName, rows, indexes);
    creator_->SetTableInfo(&info);
    // Only Prepare runs, so no statement reaches the database, though the creator's stored
    // statements are replaced.
    creator_->Prepare();
    const std::string text = creator_->GetSqlText();
    creator_->SetTableInfo(nullptr);
    return text;
}

}  // namespace quarnel
