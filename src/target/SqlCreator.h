#pragma once
// Statement texts for writing a destination table: one parameterised INSERT, UPDATE or
// INSERT OR REPLACE reused for every row, the statements that empty the table, and the literal
// of each value for SQL-script output. Also the per-column caches the row writer needs.
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "rows/NumberFormatParser.h"
#include "rows/Samples.h"
#include "rows/TableStruct.h"
#include "target/DBHelper.h"

namespace quarnel {

class TSqlCreator {
  public:
    TSqlCreator();
    virtual ~TSqlCreator();
    TSqlCreator(const TSqlCreator&) = delete;
    TSqlCreator& operator=(const TSqlCreator&) = delete;

    // Stores the structure (not owned) and makes the helper of its kind.
    void SetTableStruct(TDBTableStruct* structure);
    TDBTableStruct* TableStruct() const { return table_; }
    // Detects the date formats from the sample; the columns with a format become date columns.
    void ReadSample(const TSamples& samples);
    // The names whose kind is numeric override the sampled numeric columns.
    void SetNumericFields(const std::map<std::string, TFieldType>& kinds);

    // Rebuilds parameter names, column classes, number formats and value expressions.
    void Prepare();
    // Prepare, then the statement of the write mode. An "Update" whose key is empty or not a
    // destination column is refused with "Please check Update Key: " + key, since its statement
    // would overwrite every stored row.
    std::string GetWriteSql();
    std::string GetInsertSql() const;
    std::string GetUpdateSql() const;
    std::string GetUpsertSql() const;
    std::string GetTruncateSql() const { return "truncate table " + GetQualifiedTableName(); }
    std::string GetDeleteSql() const { return "delete from " + GetQualifiedTableName(); }
    std::string GetQualifiedTableName() const;

    const std::string& ParamName(int i) const { return paramNames_[static_cast<std::size_t>(i)]; }
    const std::vector<std::string>& ParamNames() const { return paramNames_; }
    TFieldType FieldKind(int i) const;
    // A binary large-object column: the statement is then run unprepared.
    bool HasLob() const { return hasBlob_; }
    bool IsDateColumn(const std::string& name) const;
    bool IsNumericColumn(const std::string& name) const;
    bool IsLobColumn(const std::string& name) const;
    TDBHelper& Helper() const { return *helper_; }

    // The structure has a null text for the column equal to the value (ignoring case).
    bool IsNullValue(const std::string& column, const std::string& value) const;
    static bool IsEmptyDate(std::string_view value);
    // The value rewritten by the column's date format; an empty format is detected from the
    // value and kept for the later rows.
    std::string ConvertDate(const std::string& column, const std::string& value);
    // The number text normalised by the column's number format, which the first value fixes;
    // a hexadecimal text (digits and A-F, at least one letter) is read as such whatever the
    // column's form, and fixes no form. `context` is "DB" for bound values and "SQL" for
    // literals.
    std::string ParseNumber(int i, const std::string& value, const std::string& context);

    // The statement with the column's parameter marker replaced by the literal of the value.
    virtual std::string GetValueLiteral(const std::string& statement, int i,
                                        const std::string& value);

  private:
    void MakeParamNames();
    void MakeColumnClasses();
    std::string ColumnName(int i) const;

    TDBTableStruct* table_ = nullptr;
    std::unique_ptr<TDBHelper> helper_;
    TNumberFormatParser numberParser_;
    bool hasBlob_ = false;
    std::vector<std::string> paramNames_;
    std::vector<std::string> dateColumns_;
    std::vector<std::string> numericColumns_;
    std::vector<std::string> lobColumns_;
    std::vector<std::string> valueExpressions_;
    std::vector<std::string> numericOverride_;
    std::vector<TNumberFormat> numberFormats_;
};

// The parameter name for a column name, before duplicates are resolved: "Order Date" gives
// "p_Order_Date_0".
std::string BaseParamName(const std::string& column);
// The next candidate for a parameter name that is already taken ("p_x_0" -> "p_x_0_001").
std::string NextParamName(const std::string& name);

}  // namespace quarnel
