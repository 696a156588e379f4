#pragma once
// The data-access layer over the SQLite C API: a connection with provider options, query
// objects with named parameters and typed values, transactions, result field names and field
// kinds, and a script runner.
#include <sqlite3.h>

#include <cstdint>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "rows/FieldType.h"

namespace quarnel {

// Raised for every failure of the database; what() is the database's own message.
class EDatabaseError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Case-insensitive ordering for option names.
struct TCaseLess {
    bool operator()(const std::string& a, const std::string& b) const;
};

class TSqlConnection {
  public:
    TSqlConnection();
    ~TSqlConnection();
    TSqlConnection(const TSqlConnection&) = delete;
    TSqlConnection& operator=(const TSqlConnection&) = delete;

    std::string ProviderName = "SQLite";
    bool LoginPrompt = false;
    std::string Database;
    // Kept for the logon settings; a stock SQLite file is never enciphered, so opening
    // ignores it.
    std::string Password;
    std::string Username;
    std::string Server;
    int Port = 0;

    // "Direct", "NativeDate", "UseUnicode", "ForceCreateDatabase", "EncryptionAlgorithm",
    // "EncryptionKey"; names compare without regard to case.
    std::string SpecificOption(const std::string& name) const;
    void SetSpecificOption(const std::string& name, std::string value);

    // Opens Database. A missing file is created only with "ForceCreateDatabase" = "True";
    // otherwise opening it fails. A lock held by another program is waited for up to the
    // "BusyTimeoutMS" option (milliseconds; DefaultBusyTimeoutMs when unset or not a number).
    void Connect();
    static constexpr int DefaultBusyTimeoutMs = 10'000;
    int BusyTimeoutMs() const;
    void Disconnect();
    bool Connected() const { return db_ != nullptr; }
    // The engine's version text.
    std::string ServerVersion() const;

    void StartTransaction();
    void Commit();
    void Rollback();
    bool InTransaction() const;

    // Runs statements without parameters (every statement of the text, in order).
    void ExecSql(std::string_view sql);

    // The open handle; raises when not connected.
    sqlite3* Handle() const;
    // Raises EDatabaseError with the database's last error message.
    [[noreturn]] void RaiseLastError() const;

  private:
    sqlite3* db_ = nullptr;
    std::map<std::string, std::string, TCaseLess> options_;
};

// A typed parameter value.
struct TNullValue {};
using TParamData = std::variant<TNullValue, bool, std::int32_t, std::int64_t, double,
                                std::string /*text*/, std::vector<std::uint8_t> /*bytes*/>;

class TSqlParam {
  public:
    explicit TSqlParam(std::string name) : Name(std::move(name)) {}

    std::string Name;  // without the leading ":"
    TFieldType DataType = TFieldType::ftUnknown;
    TParamData Value;

    bool IsNull() const { return std::holds_alternative<TNullValue>(Value); }
    void SetNull(TFieldType type) {
        DataType = type;
        Value = TNullValue{};
    }
    void AsInteger(std::int32_t v) { Value = v; }
    void AsLargeInt(std::int64_t v) { Value = v; }
    void AsFloat(double v) { Value = v; }
    void AsBoolean(bool v) { Value = v; }
    // Into the text the parameter holds already, if any: its capacity is reused row by row.
    void AsString(std::string_view v) {
        if (auto* text = std::get_if<std::string>(&Value))
            text->assign(v);
        else
            Value = std::string(v);
    }
    void AsBytes(std::vector<std::uint8_t> v) { Value = std::move(v); }
};

// The value of one result cell.
struct TSqlField {
    std::string Name;
    TFieldType DataType = TFieldType::ftUnknown;
    std::string DeclaredType;
};

// One statement with named parameters (":name", "@name", "$name"). Parameters are found when
// the text is set and keep their values between executions.
class TSqlQuery {
  public:
    explicit TSqlQuery(TSqlConnection* connection = nullptr) : conn_(connection) {}
    ~TSqlQuery();
    TSqlQuery(const TSqlQuery&) = delete;
    TSqlQuery& operator=(const TSqlQuery&) = delete;

    void SetConnection(TSqlConnection* connection);
    TSqlConnection* Connection() const { return conn_; }

    void SetSQL(std::string sql);
    const std::string& SQL() const { return sql_; }

    std::vector<std::unique_ptr<TSqlParam>>& Params() { return params_; }
    // nullptr when the statement has no parameter of that name (case-insensitive).
    TSqlParam* FindParam(std::string_view name);
    TSqlParam& ParamByName(std::string_view name);

    // Compiles the statement once for many executions.
    void Prepare();
    void Unprepare();
    bool Prepared() const { return prepared_; }

    // Binds the parameters and runs the statement to its end. Returns the changed rows.
    int Execute();

    // Runs a statement that returns rows; the cursor stands on the first row.
    void Open();
    void Close();
    bool Active() const { return active_; }
    bool Eof() const { return eof_; }
    void Next();
    const std::vector<TSqlField>& Fields() const { return fields_; }
    int FieldIndex(std::string_view name) const;
    // Text of a cell of the current row ("" for NULL).
    std::string AsString(int field) const;
    bool IsNull(int field) const;
    std::string AsString(std::string_view field) const { return AsString(CheckedIndex(field)); }

  private:
    void Compile();
    void Bind();
    void Step();
    void Finalize();
    int CheckedIndex(std::string_view name) const;

    TSqlConnection* conn_;
    std::string sql_;
    std::vector<std::unique_ptr<TSqlParam>> params_;
    sqlite3_stmt* stmt_ = nullptr;
    bool prepared_ = false;
    bool active_ = false;
    bool eof_ = true;
    std::vector<TSqlField> fields_;
    std::vector<TSqlParam*> slots_;  // parameter object of each statement slot
};

// Splits a script into statements at ";" outside quotes, bracketed names and comments.
// Empty statements are dropped; CREATE TRIGGER bodies (BEGIN ... END) stay whole.
std::vector<std::string> SplitSqlScript(std::string_view script);

// Names of the parameters of a statement, in order of first appearance, without the marker.
std::vector<std::string> FindParamNames(std::string_view sql);

// Replaces every parameter marker ":" + name (a whole marker, not the head of a longer name)
// outside quotes and comments by the text; the text itself is never searched again.
std::string ReplaceParamMarker(std::string_view sql, std::string_view name,
                               std::string_view replacement);

// The field kind of a declared column type.
TFieldType FieldTypeFromDeclaredType(std::string_view declared);

}  // namespace quarnel
