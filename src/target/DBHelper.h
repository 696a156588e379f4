#pragma once
// The SQL dialect helper of a database kind, the shared field-kind classes and null markers.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "rows/FieldType.h"
#include "target/TargetObject.h"

namespace quarnel {

class TSqlConnection;

// Field-kind classes shared by the statement generator and the writers.
bool IsBlobFieldType(TFieldType type);  // 13, 15, 17, 30
bool IsMemoFieldType(TFieldType type);  // 16, 18, 31, 39
bool IsLobFieldType(TFieldType type);   // either of the two
// IsDateTimeFieldType (9, 10, 11, 36, 49) is in rows/FieldType.h.
bool IsNumericFieldType(TFieldType type);  // 2, 3, 4, 6, 7, 8, 14, 25, 43

// Exactly "null" or "(null)".
bool IsNullText(std::string_view text);
// Empty, "-", "--", or "N/A" in any letter case.
bool IsEmptyNumberText(std::string_view text);

class TDBHelper : public TTargetObject {
  public:
    virtual ~TDBHelper() = default;
    virtual std::string ClassName() const { return "TDBHelper"; }

    virtual std::string QuoteName(const std::string& name) const { return name; }
    // Every "'" doubled.
    virtual std::string EscapeText(const std::string& text) const;
    virtual bool UseTransaction() const { return true; }
    virtual int CommitInterval() const { return 1000; }
    virtual std::string GetUpsertSql(const std::string& schema, const std::string& table,
                                     const std::vector<std::string>& valueExpressions,
                                     const std::vector<std::string>& columns,
                                     const std::string& keyColumn) const = 0;
    virtual std::string GetParamExpr(const std::string& param, const std::string& columnType) const;
    virtual std::string GetLobParamExpr(const std::string& param,
                                        const std::string& columnType) const;
    virtual std::string GetNowKeyword() const { return {}; }
    virtual bool NeedsDateFunction() const = 0;
    // Fails with "Class: <class> Should implement GetStringToDateFunction" when the kind needs
    // a date function and does not provide one.
    virtual std::string GetStringToDateFunction(TFieldType type) const;
    virtual std::string GetTestSql() const { return {}; }
    virtual std::string LimitSql(const std::string& sql, int n) const;
    virtual std::string QuoteTableName(const std::string& name) const { return QuoteName(name); }
    virtual std::string QuoteSchemaName(const std::string& name) const { return QuoteName(name); }
    virtual std::string GetBlobTypeName() const { return "BLOB"; }
    virtual std::string GetClobTypeName() const { return "CLOB"; }
    // Whether the query window counts the records of a result.
    virtual bool CountRecords(TSqlConnection* connection, const std::string& statement) const;
    // Adjusts a name=type list of mapped column types (nothing in the base).
    virtual void AdjustColumnType(std::vector<std::pair<std::string, std::string>>& types) const;

    // QuoteName of the trimmed table, after QuoteName of the trimmed schema and "." when the
    // schema is not empty.
    std::string GetQualifiedName(const std::string& schema, const std::string& table) const;
    // The quoted names joined by ",".
    std::string JoinQuotedNames(const std::vector<std::string>& names) const;
};

// SQLite: names in square brackets, INSERT OR REPLACE, "limit n".
class TSqliteDBHelper : public TDBHelper {
  public:
    std::string ClassName() const override { return "TSqliteDBHelper"; }

    // "[name]". A name that already is a well-formed bracketed name stays as it is; a name
    // holding "]" (which would end the brackets) is written in double quotes with inner double
    // quotes doubled, so no name can leave its quotes.
    std::string QuoteName(const std::string& name) const override;
    std::string GetUpsertSql(const std::string& schema, const std::string& table,
                             const std::vector<std::string>& valueExpressions,
                             const std::vector<std::string>& columns,
                             const std::string& keyColumn) const override;
    bool NeedsDateFunction() const override { return false; }
    std::string GetStringToDateFunction(TFieldType) const override { return {}; }
    std::string LimitSql(const std::string& sql, int n) const override;
};

// The helper of a provider name or kind word ("SQLite", "Sqlite"); raises for other kinds.
std::unique_ptr<TDBHelper> CreateDBHelperForProvider(const std::string& providerOrKind);

}  // namespace quarnel
