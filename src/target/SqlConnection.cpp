/*
 * Wraps the SQLite C API in a connection object and a query object. TSqlConnection owns the
 * sqlite3 handle, opened by Connect with options from a case-insensitive map, and runs
 * parameterless scripts statement by statement. TSqlQuery keeps a raw pointer to a connection and
 * finds its named parameters when the text is set. It compiles the statement once when prepared,
 * or for each run otherwise, maps every SQLite slot to a parameter object, binds the values, and
 * then either steps to the end (Execute) or holds a cursor (Open, Next). ScanCode skips quoted
 * text, bracketed names and comments, so that splitting, parameter search and marker replacement
 * see only code.
 */
#include "target/SqlConnection.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <filesystem>
#include "util/TextUtil.h"

namespace quarnel {
namespace {

// Any other text, including an unset (empty) option, is false.
bool IsTrue(const std::string& value) {
    const std::string v = Lower(value);
    return v == "true" || v == "-1" || v == "1" || v == "yes";
}

// Bytes of 0x80 and above count, so UTF-8 encoded letters stay inside a name.
bool IsIdentChar(char c) {
    const auto u = static_cast<unsigned char>(c);
    return std::isalnum(u) || c == '_' || c == '$' || u >= 0x80;
}

// Calls `onCode(pos)` for every position outside quotes, bracketed names and comments.
template <class F>
void ScanCode(std::string_view sql, F onCode) {
    // The callback returns the position where scanning resumes, so it can consume a whole token at
    // once; FindParamNames, for example, returns the index after a name.
    std::size_t i = 0;
    while (i < sql.size()) {
        const char c = sql[i];
        if (c == '\'' || c == '"' || c == '`' || c == '[') {
            const char close = c == '[' ? ']' : c;
            ++i;
            while (i < sql.size()) {
                if (sql[i] == close) {
                    // A doubled quote ('it''s') is an escaped quote and does not close the text;
                    // ']' has no such escape.
                    if (close != ']' && i + 1 < sql.size() && sql[i + 1] == close) {
                        i += 2;
                        continue;
                    }
                    break;
                }
                ++i;
            }
            // Steps past the closing character; an unterminated quote leaves i past the end, which
            // still ends the loop.
            ++i;
        } else if (c == '-' && i + 1 < sql.size() && sql[i + 1] == '-') {
            while (i < sql.size() && sql[i] != '\n') ++i;
        } else if (c == '/' && i + 1 < sql.size() && sql[i + 1] == '*') {
            // An unclosed block comment swallows the rest of the text.
            const std::size_t end = sql.find("*/", i + 2);
            i = end == std::string_view::npos ? sql.size() : end + 2;
        } else {
            i = onCode(i);
        }
    }
}

// Only blanks and comments: no statement to run.
bool HoldsNoStatement(std::string_view s) {
    // Only positions outside comments reach the lambda, so a piece holding nothing but "-- note"
    // counts as blank.
    bool blank = true;
    ScanCode(s, [&](std::size_t i) {
        if (!std::isspace(static_cast<unsigned char>(s[i]))) blank = false;
        return i + 1;
    });
    return blank;
}

}  // namespace

// Both names are lowered on every comparison, so "busytimeoutms" and "BusyTimeoutMS" are the same
// option key.
bool TCaseLess::operator()(const std::string& a, const std::string& b) const {
    return Lower(a) < Lower(b);
}

// ---- connection -------------------------------------------------------------------------

TSqlConnection::TSqlConnection() = default;

// Destruction closes the handle, finalizing any statements still open on it.
TSqlConnection::~TSqlConnection() {
    Disconnect();
}

// An unset option reads as the empty string, which the readers here take as the default.
std::string TSqlConnection::SpecificOption(const std::string& name) const {
    auto it = options_.find(name);
    return it == options_.end() ? std::string() : it->second;
}

void TSqlConnection::SetSpecificOption(const std::string& name, std::string value) {
    options_[name] = std::move(value);
}

// Trimmed first, because from_chars accepts no leading blank. Example: " 2500 " gives 2500, while
// "", "25s", "+5", "-1" or a number too large for int gives DefaultBusyTimeoutMs.
int TSqlConnection::BusyTimeoutMs() const {
    const std::string text = Trim(SpecificOption("BusyTimeoutMS"));
    int ms = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), ms);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || ms < 0)
        return DefaultBusyTimeoutMs;
    return ms;
}

// Connecting while already connected does nothing, so options changed since then take effect only
// after a Disconnect.
void TSqlConnection::Connect() {
    if (db_) return;
    if (Database.empty()) throw EDatabaseError("Database file name is empty");
    int flags = SQLITE_OPEN_READWRITE;
    std::error_code ec;
    if (IsTrue(SpecificOption("ForceCreateDatabase"))) {
        flags |= SQLITE_OPEN_CREATE;
    } else if (!std::filesystem::exists(Database, ec)) {
        throw EDatabaseError("Database file " + Database + " does not exist");
    }
    // A connection is used by one thread at a time (the conversion's reader thread never
    // touches the target), so SQLite need not lock it on every call; nor count every
    // allocation under a global lock, which nothing here reads.
    flags |= SQLITE_OPEN_NOMUTEX;
    // Being static, this runs once per process at the first Connect; sqlite3_config succeeds only
    // before SQLite is initialized, and its result is not used.
    static const bool uncounted = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0) == SQLITE_OK;
    (void)uncounted;
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(Database.c_str(), &db, flags, nullptr);
    // A failed open may still return a handle that carries the message and must be closed; without
    // a handle, only the code's text is available.
    if (rc != SQLITE_OK) {
        std::string message = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        sqlite3_close(db);
        throw EDatabaseError(message + ": " + Database);
    }
    sqlite3_extended_result_codes(db, 1);
    // Applied to each new handle, so a changed BusyTimeoutMS needs a reconnect.
    sqlite3_busy_timeout(db, BusyTimeoutMs());
    // Opening is lazy in SQLite; touching the schema shows a file that is no database now.
    char* err = nullptr;
    if (sqlite3_exec(db, "select count(*) from sqlite_master", nullptr, nullptr, &err) !=
        SQLITE_OK) {
        std::string message = err ? err : sqlite3_errmsg(db);
        sqlite3_free(err);
        sqlite3_close(db);
        throw EDatabaseError(message + ": " + Database);
    }
    // The handle is stored only after every check has passed, so a failed Connect leaves the
    // object disconnected.
    db_ = db;
}

void TSqlConnection::Disconnect() {
    if (!db_) return;
    // Statements left unfinalized by a caller must not keep the file open. They are finalized
    // only after a first close has disconnected the virtual tables, whose own statements
    // (full-text tables keep some) are theirs to finalize: finalizing them here too would free
    // them twice.
    if (sqlite3_close(db_) == SQLITE_BUSY) {
        while (sqlite3_stmt* stmt = sqlite3_next_stmt(db_, nullptr)) sqlite3_finalize(stmt);
        // After the leftover statements are finalized, the second close can release the file.
        sqlite3_close(db_);
    }
    // Cleared even if the second close failed as well.
    db_ = nullptr;
}

std::string TSqlConnection::ServerVersion() const {
    return sqlite3_libversion();
}

sqlite3* TSqlConnection::Handle() const {
    if (!db_) throw EDatabaseError("Connection is not open");
    return db_;
}

void TSqlConnection::RaiseLastError() const {
    throw EDatabaseError(db_ ? sqlite3_errmsg(db_) : "Connection is not open");
}

// These run plain SQL, so a nested StartTransaction fails with SQLite's own error.
void TSqlConnection::StartTransaction() {
    ExecSql("BEGIN");
}
void TSqlConnection::Commit() {
    ExecSql("COMMIT");
}
void TSqlConnection::Rollback() {
    ExecSql("ROLLBACK");
}

// SQLite's autocommit flag is 0 exactly while a transaction is open, so this reads the engine's
// state rather than a counter.
bool TSqlConnection::InTransaction() const {
    return db_ && sqlite3_get_autocommit(db_) == 0;
}

void TSqlConnection::ExecSql(std::string_view sql) {
    sqlite3* db = Handle();
    // Statements run in order and the first failure throws; statements run before it keep their
    // effects unless the caller's own transaction is rolled back.
    for (const std::string& statement : SplitSqlScript(sql)) {
        char* err = nullptr;
        if (sqlite3_exec(db, statement.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
            std::string message = err ? err : sqlite3_errmsg(db);
            sqlite3_free(err);
            throw EDatabaseError(message);
        }
    }
}

// ---- query ------------------------------------------------------------------------------

TSqlQuery::~TSqlQuery() {
    // Drops the compiled statement, which belongs to the connection's handle.
    Finalize();
}

// The old statement belongs to the old handle, so it is dropped and the query must compile again.
void TSqlQuery::SetConnection(TSqlConnection* connection) {
    Finalize();
    prepared_ = false;
    conn_ = connection;
}

// New text discards the old statement and all parameter objects, so pointers from FindParam or
// ParamByName stop being valid. The new parameters start as NULL (TNullValue is the variant's
// first kind).
void TSqlQuery::SetSQL(std::string sql) {
    Finalize();
    prepared_ = false;
    sql_ = std::move(sql);
    std::vector<std::unique_ptr<TSqlParam>> params;
    for (std::string& name : FindParamNames(sql_)) {
        params.push_back(std::make_unique<TSqlParam>(std::move(name)));
    }
    params_ = std::move(params);
}

// A linear search that compares names without regard to case.
TSqlParam* TSqlQuery::FindParam(std::string_view name) {
    const std::string wanted = Lower(name);
    for (auto& p : params_) {
        if (Lower(p->Name) == wanted) return p.get();
    }
    return nullptr;
}

TSqlParam& TSqlQuery::ParamByName(std::string_view name) {
    TSqlParam* p = FindParam(name);
    if (!p) throw EDatabaseError("Parameter '" + std::string(name) + "' not found");
    return *p;
}

void TSqlQuery::Compile() {
    if (!conn_) throw EDatabaseError("Connection is not defined");
    sqlite3* db = conn_->Handle();
    Finalize();
    const char* tail = nullptr;
    // Only the first statement of sql_ is compiled; any text after it (tail) is ignored.
    if (sqlite3_prepare_v2(db, sql_.c_str(), static_cast<int>(sql_.size()), &stmt_, &tail) !=
        SQLITE_OK) {
        stmt_ = nullptr;
        conn_->RaiseLastError();
    }
    // Text of only blanks or comments compiles without error but yields no statement.
    if (!stmt_) throw EDatabaseError("SQL statement doesn't return rows or is empty");
    // Parameter objects are looked up once per compilation, not once per execution.
    slots_.clear();
    const int count = sqlite3_bind_parameter_count(stmt_);
    for (int i = 1; i <= count; ++i) {
        const char* rawName = sqlite3_bind_parameter_name(stmt_, i);
        // SQLite reports a slot's name with its marker (":id"), so rawName + 1 drops the marker
        // for the lookup. A nameless "?" slot maps to nullptr, which Bind binds as NULL.
        slots_.push_back(rawName ? FindParam(rawName + 1) : nullptr);
    }
}

void TSqlQuery::Prepare() {
    Compile();
    prepared_ = true;
}

void TSqlQuery::Unprepare() {
    Finalize();
    prepared_ = false;
}

// Leaves the query closed: no statement, not active, at end.
void TSqlQuery::Finalize() {
    if (stmt_) sqlite3_finalize(stmt_);
    stmt_ = nullptr;
    active_ = false;
    eof_ = true;
}

void TSqlQuery::Bind() {
    // Reset comes first, because SQLite refuses new bindings on a statement that is still running.
    sqlite3_reset(stmt_);
    for (int i = 1; i <= static_cast<int>(slots_.size()); ++i) {
        TSqlParam* p = slots_[static_cast<std::size_t>(i - 1)];
        if (!p) {
            sqlite3_bind_null(stmt_, i);
            continue;
        }
        int rc = SQLITE_OK;
        std::visit(
            [&](const auto& v) {
                using T = std::decay_t<decltype(v)>;
                if constexpr (std::is_same_v<T, TNullValue>) {
                    rc = sqlite3_bind_null(stmt_, i);
                } else if constexpr (std::is_same_v<T, bool>) {
                    rc = sqlite3_bind_int(stmt_, i, v ? 1 : 0);
                } else if constexpr (std::is_same_v<T, std::int32_t>) {
                    rc = sqlite3_bind_int(stmt_, i, v);
                } else if constexpr (std::is_same_v<T, std::int64_t>) {
                    rc = sqlite3_bind_int64(stmt_, i, v);
                } else if constexpr (std::is_same_v<T, double>) {
                    rc = sqlite3_bind_double(stmt_, i, v);
                } else if constexpr (std::is_same_v<T, std::string>) {
                    // SQLITE_STATIC makes SQLite read the text in place, so the parameter's value
                    // must not change while the statement runs.
                    rc = sqlite3_bind_text(stmt_, i, v.data(), static_cast<int>(v.size()),
                                           SQLITE_STATIC);
                } else if (v.empty()) {
                    // A null pointer would bind NULL: an empty value stays an empty value.
                    rc = sqlite3_bind_zeroblob(stmt_, i, 0);
                } else {
                    rc = sqlite3_bind_blob(stmt_, i, v.data(), static_cast<int>(v.size()),
                                           SQLITE_STATIC);
                }
            },
            p->Value);
        // A failed bind throws with the connection's message and leaves the earlier slots bound.
        if (rc != SQLITE_OK) conn_->RaiseLastError();
    }
}

int TSqlQuery::Execute() {
    // A compile is also needed after a Close that finalized the statement.
    if (!prepared_ || !stmt_) Compile();
    Bind();
    sqlite3* db = conn_->Handle();
    // Example: an INSERT of 3 rows followed by a CREATE TABLE leaves the total unchanged, so the
    // CREATE reports 0 rather than 3.
    const long long changedBefore = sqlite3_total_changes64(db);
    int rc;
    // Any rows the statement yields are stepped through and dropped.
    while ((rc = sqlite3_step(stmt_)) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE) {
        std::string message = sqlite3_errmsg(db);
        sqlite3_reset(stmt_);
        // An unprepared statement lives for one run only; a prepared one is just reset and reused.
        if (!prepared_) Finalize();
        throw EDatabaseError(message);
    }
    // sqlite3_changes keeps the count of the last INSERT, UPDATE or DELETE: a statement of
    // another kind (CREATE, DROP, ...) changed no rows and must not report that count.
    const int changes = sqlite3_total_changes64(db) == changedBefore ? 0 : sqlite3_changes(db);
    sqlite3_reset(stmt_);
    if (!prepared_) Finalize();
    return changes;
}

void TSqlQuery::Open() {
    // Any earlier cursor is rewound or dropped before the new run.
    Close();
    if (!prepared_ || !stmt_) Compile();
    Bind();
    fields_.clear();
    const int n = sqlite3_column_count(stmt_);
    for (int i = 0; i < n; ++i) {
        TSqlField f;
        const char* name = sqlite3_column_name(stmt_, i);
        f.Name = name ? name : "";
        const char* decl = sqlite3_column_decltype(stmt_, i);
        f.DeclaredType = decl ? decl : "";
        f.DataType = FieldTypeFromDeclaredType(f.DeclaredType);
        fields_.push_back(std::move(f));
    }
    active_ = true;
    eof_ = false;
    // Moves onto the first row. An empty result leaves eof_ true, and the expression columns keep
    // the kind of an empty declared type, which is ftString.
    Step();
    // Columns without a declared type (expressions) take the kind of their first value.
    if (!eof_) {
        for (int i = 0; i < n; ++i) {
            if (!fields_[i].DeclaredType.empty()) continue;
            switch (sqlite3_column_type(stmt_, i)) {
                case SQLITE_INTEGER:
                    fields_[i].DataType = TFieldType::ftLargeint;
                    break;
                case SQLITE_FLOAT:
                    fields_[i].DataType = TFieldType::ftFloat;
                    break;
                case SQLITE_BLOB:
                    fields_[i].DataType = TFieldType::ftBlob;
                    break;
                // NULL and text first values keep ftString.
                default:
                    break;
            }
        }
    }
}

// On an error the message is read before Close, which may reset or finalize the statement. The
// query is inactive when the exception leaves.
void TSqlQuery::Step() {
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return;
    eof_ = true;
    if (rc != SQLITE_DONE) {
        std::string message = sqlite3_errmsg(conn_->Handle());
        Close();
        throw EDatabaseError(message);
    }
}

// On a closed query or past the last row this does nothing, so a loop on Eof ends cleanly.
void TSqlQuery::Next() {
    if (!active_ || eof_) return;
    Step();
}

// A prepared query keeps its compiled statement and only rewinds it; an unprepared one drops it,
// so the next Open compiles again.
void TSqlQuery::Close() {
    if (!stmt_) {
        active_ = false;
        eof_ = true;
        return;
    }
    if (prepared_) {
        sqlite3_reset(stmt_);
        active_ = false;
        eof_ = true;
    } else {
        Finalize();
    }
}

// Compares without regard to case; among duplicate column names the first wins.
int TSqlQuery::FieldIndex(std::string_view name) const {
    const std::string wanted = Lower(name);
    for (std::size_t i = 0; i < fields_.size(); ++i) {
        if (Lower(fields_[i].Name) == wanted) return static_cast<int>(i);
    }
    return -1;
}

int TSqlQuery::CheckedIndex(std::string_view name) const {
    const int i = FieldIndex(name);
    if (i < 0) throw EDatabaseError("Field '" + std::string(name) + "' not found");
    return i;
}

// Outside a row every field reads as NULL.
bool TSqlQuery::IsNull(int field) const {
    if (!active_ || eof_) return true;
    return sqlite3_column_type(stmt_, field) == SQLITE_NULL;
}

// Every cell comes back as text, numbers included; an index out of range or a NULL cell gives "".
// The byte count is taken after the text call, so embedded NULs are kept.
std::string TSqlQuery::AsString(int field) const {
    if (!active_ || eof_ || field < 0 || field >= static_cast<int>(fields_.size())) return {};
    const auto* text = sqlite3_column_text(stmt_, field);
    if (!text) return {};
    return std::string(reinterpret_cast<const char*>(text),
                       static_cast<std::size_t>(sqlite3_column_bytes(stmt_, field)));
}

// ---- text helpers -----------------------------------------------------------------------

std::vector<std::string> SplitSqlScript(std::string_view script) {
    std::vector<std::string> out;
    std::size_t start = 0;
    // Blank pieces (comment-only ones too) are dropped. Trimming is safe because a piece that is
    // not blank has a first and a last non-whitespace character.
    auto emit = [&](std::size_t end) {
        std::string_view piece = script.substr(start, end - start);
        if (!HoldsNoStatement(piece)) {
            const auto first = piece.find_first_not_of(" \t\r\n");
            const auto last = piece.find_last_not_of(" \t\r\n");
            out.emplace_back(piece.substr(first, last - first + 1));
        }
    };
    ScanCode(script, [&](std::size_t i) {
        if (script[i] == ';') {
            // A trigger body holds ";" before its END: the statement is complete only when
            // SQLite's own tokenizer says so.
            std::string candidate(script.substr(start, i + 1 - start));
            // Example: "create trigger t after insert on a begin update b set n=1; end;". The
            // first ";" gives an incomplete candidate, so start stays put; the ";" after end
            // completes it, and the whole trigger becomes one statement.
            if (sqlite3_complete(candidate.c_str())) {
                // The piece ends before the ";" itself, so statements are returned without their
                // terminator.
                emit(i);
                start = i + 1;
            }
        }
        return i + 1;
    });
    // A last statement without ";" is still returned.
    if (start < script.size()) emit(script.size());
    return out;
}

std::vector<std::string> FindParamNames(std::string_view sql) {
    std::vector<std::string> names;
    std::vector<std::string> lowered;
    ScanCode(sql, [&](std::size_t i) {
        const char c = sql[i];
        // A marker counts only when a name character follows it and none precedes it, so
        // "user@host" and "::" yield nothing.
        if ((c == ':' || c == '@' || c == '$') && i + 1 < sql.size() && IsIdentChar(sql[i + 1]) &&
            !(i > 0 && IsIdentChar(sql[i - 1]))) {
            std::size_t j = i + 1;
            while (j < sql.size() && IsIdentChar(sql[j])) ++j;
            std::string name(sql.substr(i + 1, j - i - 1));
            const std::string key = Lower(name);
            // Duplicates are compared lower-cased and the first spelling is kept: "where id=:id or
            // n=:ID" yields only "id".
            if (std::find(lowered.begin(), lowered.end(), key) == lowered.end()) {
                lowered.push_back(key);
                names.push_back(std::move(name));
            }
            // Resumes after the name, so its characters are not scanned again.
            return j;
        }
        return i + 1;
    });
    return names;
}

std::string ReplaceParamMarker(std::string_view sql, std::string_view name,
                               std::string_view replacement) {
    std::string out;
    out.reserve(sql.size() + replacement.size());
    // copied is how far sql has already been written to out; the text between matches is appended
    // in one piece.
    std::size_t copied = 0;
    ScanCode(sql, [&](std::size_t i) {
        if (sql[i] == ':' && sql.substr(i + 1, name.size()) == name &&
            !(i > 0 && IsIdentChar(sql[i - 1]))) {
            const std::size_t end = i + 1 + name.size();
            // Example: with name "p_a_0", ":p_a_0" in "(:p_a_0,:p_a_01)" is replaced, but
            // ":p_a_01" is not, because "1" continues the name.
            if (end >= sql.size() || !IsIdentChar(sql[end])) {
                out.append(sql.substr(copied, i - copied));
                out.append(replacement);
                copied = end;
                return end;
            }
        }
        return i + 1;
    });
    out.append(sql.substr(copied));
    return out;
}

// Example: "VARCHAR(50)" becomes "varchar", matches no listed word and no fallback, and gives
// ftString; "UNSIGNED BIG INT" has the first word "unsigned", and the fallback finds "int", giving
// ftInteger. A blank declared type gives ftString.
TFieldType FieldTypeFromDeclaredType(std::string_view declared) {
    std::string t = Lower(declared);
    const auto bracket = t.find('(');
    if (bracket != std::string::npos) t = t.substr(0, bracket);
    const auto first = t.find_first_not_of(" \t");
    if (first == std::string::npos) return TFieldType::ftString;
    t = t.substr(first, t.find_last_not_of(" \t") - first + 1);
    // Only the type name counts: "integer primary key" is still an integer.
    const auto blank = t.find(' ');
    const std::string word = blank == std::string::npos ? t : t.substr(0, blank);

    if (word == "bigint" || word == "int8" || word == "largeint") return TFieldType::ftLargeint;
    if (word == "smallint" || word == "int2") return TFieldType::ftSmallint;
    if (word == "tinyint") return TFieldType::ftShortint;
    if (word == "bool" || word == "boolean" || word == "bit") return TFieldType::ftBoolean;
    if (word == "datetime") return TFieldType::ftDateTime;
    if (word == "timestamp") return TFieldType::ftTimeStamp;
    if (word == "date") return TFieldType::ftDate;
    if (word == "time") return TFieldType::ftTime;
    if (word == "text" || word == "ntext" || word == "clob" || word == "memo" ||
        word == "longtext" || word == "mediumtext" || word == "tinytext")
        return TFieldType::ftMemo;
    if (word == "blob" || word == "image" || word == "longblob" || word == "mediumblob" ||
        word == "binary" || word == "varbinary")
        return TFieldType::ftBlob;
    if (word == "double" || word == "real" || word == "float" || word == "numeric" ||
        word == "decimal" || word == "number" || word == "money" || word == "currency")
        return TFieldType::ftFloat;
    // Affinity rules of SQLite for the rest: "int" anywhere is an integer, "char", "clob" and
    // "text" are text, everything else is carried as text as well.
    if (t.find("int") != std::string::npos) return TFieldType::ftInteger;
    if (t.find("floa") != std::string::npos || t.find("doub") != std::string::npos ||
        t.find("real") != std::string::npos)
        return TFieldType::ftFloat;
    if (t.find("blob") != std::string::npos) return TFieldType::ftBlob;
    return TFieldType::ftString;
}

}  // namespace quarnel
