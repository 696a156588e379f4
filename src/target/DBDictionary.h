#pragma once
// The target catalogue (tables, columns, keys) and the script executor for DDL text.
#include <memory>
#include <string>
#include <vector>

#include "rows/TableStruct.h"
#include "target/DBHelper.h"
#include "target/SqlConnection.h"
#include "target/TargetObject.h"

namespace quarnel {

// User name, server, port and database joined as "user@server:port:database", without a
// trailing ":"; for SQLite the file path.
std::string ConnectionTextOf(const TSqlConnection& connection);

class TDBDictionary : public TTargetObject {
  public:
    virtual ~TDBDictionary() = default;
    virtual std::string ClassName() const { return "TDBDictionary"; }

    // Binds the catalogue to a connection and makes its helper from the provider name.
    void SetConnection(TSqlConnection* connection);
    TSqlConnection* Connection() const { return conn_; }
    TDBHelper& Helper() const { return *helper_; }

    virtual void GetIndexes(const std::string& schema, const std::string& table,
                            TTableInfo& info) = 0;
    virtual void GetConstraints(const std::string&, const std::string&, TTableInfo&) {}
    virtual std::string NormalizeName(const std::string& name) const { return name; }
    virtual std::string GetConnectionInfo() const;
    virtual std::vector<std::string> GetSchemas() = 0;
    virtual std::string GetDefaultSchema() = 0;
    virtual std::vector<std::string> GetTables(const std::string& schema) = 0;
    virtual std::vector<std::string> GetViews(const std::string& schema) = 0;
    // name=type-text lines of the table's columns, in column order.
    virtual std::vector<std::string> GetDBFieldTypes(const std::string& schema,
                                                     const std::string& table);
    virtual std::unique_ptr<TTableInfo> GetTableInfo(const std::string& schema,
                                                     const std::string& table);
    virtual std::vector<std::string> GetUniqueIndexFields(const std::string& schema,
                                                          const std::string& table);
    virtual std::string GetDropTableSql(const std::string& schema, const std::string& table);

    std::string GetSelectAllSql(const std::string& schema, const std::string& table) const;
    std::string GetCountSql(const std::string& schema, const std::string& table) const;
    std::string GetQualifiedName(const std::string& schema, const std::string& table) const;
    // The result column names of the table; empty when the table cannot be read.
    std::vector<std::string> GetFieldNames(const std::string& schema, const std::string& table);
    bool SupportsSchemas() const;
    std::string GetDatabaseName() const { return conn_ ? conn_->Database : std::string(); }

  protected:
    // One catalogue row of a column.
    struct TColumnRow {
        std::string name;
        std::string dataType;  // lower-cased
        std::string length;
        std::string precision;
        std::string scale;
        std::string nullable;  // "1" or "0"
        std::string defaultValue;
    };
    virtual std::vector<TColumnRow> GetColumnRows(const std::string& schema,
                                                  const std::string& table) = 0;

    TSqlConnection* conn_ = nullptr;
    std::unique_ptr<TDBHelper> helper_;
};

// Splits a declared type the way the columns request does: "NUMERIC(10,2)" gives data type
// "NUMERIC", precision 10 and scale 2; "VARCHAR(50)" length 50.
void SplitDeclaredType(const std::string& declared, std::string& dataType, std::string& length,
                       std::string& precision, std::string& scale);

class TSqliteDBDictionary : public TDBDictionary {
  public:
    std::string ClassName() const override { return "TSqliteDBDictionary"; }

    void GetIndexes(const std::string& schema, const std::string& table, TTableInfo& info) override;
    void GetConstraints(const std::string& schema, const std::string& table,
                        TTableInfo& info) override;
    std::vector<std::string> GetSchemas() override { return {}; }
    std::string GetDefaultSchema() override { return {}; }
    // Never lists sqlite_sequence.
    std::vector<std::string> GetTables(const std::string& schema) override;
    std::vector<std::string> GetViews(const std::string& schema) override;
    // The primary-key columns in table order.
    std::vector<std::string> GetUniqueIndexFields(const std::string& schema,
                                                  const std::string& table) override;

  protected:
    std::vector<TColumnRow> GetColumnRows(const std::string& schema,
                                          const std::string& table) override;

  private:
    std::vector<std::string> ObjectNames(const std::string& type);
    // (name, pk) of the rows of the table's column list.
    std::vector<std::pair<std::string, std::string>> KeyRows(const std::string& table);
};

class TSqlExecutor {
  public:
    virtual ~TSqlExecutor() = default;
    virtual bool ExecuteSql(const std::string& text) = 0;
};

// Runs a script of statements separated by ";" on the connection; after a successful run the
// connection is opened again so that the schema change is seen.
class TUniSqlExecutor : public TSqlExecutor {
  public:
    explicit TUniSqlExecutor(TSqlConnection* connection) : conn_(connection) {}
    // Raises the database's message on the first failing statement.
    bool ExecuteSql(const std::string& text) override;

  private:
    TSqlConnection* conn_;
    bool success_ = false;
};

}  // namespace quarnel
