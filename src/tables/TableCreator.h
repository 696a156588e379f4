#pragma once
// CREATE TABLE and CREATE INDEX texts for a table description, the naming rules of new tables
// and columns, and the two ways a destination table gets created: the Create Table window's
// data side and the automatic path of "Collections To Tables".
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "rows/TableStruct.h"
#include "target/DBDictionary.h"
#include "target/DBHelper.h"
#include "target/TargetObject.h"

namespace quarnel {

class TDBObjectFactory;

class TTableCreator : public TTargetObject {
  public:
    TTableCreator();
    virtual ~TTableCreator();
    TTableCreator(const TTableCreator&) = delete;
    TTableCreator& operator=(const TTableCreator&) = delete;

    virtual std::string ClassName() const { return "TTableCreator"; }

    virtual void BeforeCreate() {}
    virtual void AfterCreate() {}
    virtual std::string GetQualifiedTableName() const;
    virtual std::string MapColumnType(const std::string& type) const { return type; }
    virtual std::string GetDefaultClause() const = 0;
    virtual std::string GetAutoIncrementClause() const = 0;
    virtual std::string GetTableSuffix() const { return {}; }
    virtual bool IndexNameOwnsTable() const { return true; }
    virtual void SetExecutor(TSqlExecutor* executor) { executor_ = executor; }
    virtual int MaxTableNameLength() const { return 255; }
    virtual int MaxNameLength() const { return 255; }
    virtual std::string AdjustName(const std::string& name) const { return name; }
    virtual bool ShowAutoIncrement() const { return false; }
    virtual bool ShowDefault() const { return true; }
    virtual bool ShowNotNull() const { return true; }
    virtual bool ShowIndexes() const { return true; }

    std::string NormalizeTableName(const std::string& name) const;
    std::string NormalizeColumnName(const std::string& name) const;
    // The names Prepare gives columns: each cut to MaxNameLength; a name already taken (letter
    // case aside, as the database compares column names) gets "_2", "_3", ... the first free.
    std::vector<std::string> UniqueColumnNames(const std::vector<std::string>& names) const;
    // The columns a table made from these proposed names gets: normalised, then unique.
    std::vector<std::string> NormalizeColumnNames(const std::vector<std::string>& names) const;
    // Empty when acceptable, else the message.
    std::string CheckTableName(const std::string& name) const;
    std::string CheckColumnName(const std::string& name) const;
    std::string CheckIndexName(const std::string& name) const;

    // The description to create (not owned).
    void SetTableInfo(TTableInfo* info) { info_ = info; }
    void Prepare();
    // Prepare, then runs the create statement and, when it succeeded, the index statements.
    bool CreateTable();
    // The create statement, CR LF, and the index statements one per line.
    std::string GetSqlText() const;
    const std::string& CreateStatement() const { return createSql_; }
    const std::vector<std::string>& IndexStatements() const { return indexSql_; }

    const std::string& DefaultColumnType() const { return defaultType_; }
    const std::vector<std::string>& TypeVocabulary() const { return vocabulary_; }
    // The choices of the "Field Type" list besides "Auto Detect".
    const std::vector<std::string>& TypeModes() const { return typeModes_; }
    const std::vector<std::string>& LobTypes() const { return lobTypes_; }
    TDBHelper& Helper() const { return *helper_; }

  protected:
    // Construction steps a kind provides; the constructor of the kind calls Init().
    void Init();
    virtual std::unique_ptr<TDBHelper> CreateHelper() const = 0;
    virtual void LoadTypeVocabulary() = 0;
    virtual void LoadLobTypes() = 0;

    std::string defaultType_;
    std::vector<std::string> vocabulary_;
    std::vector<std::string> lobTypes_;
    TFieldInfo current_;

  private:
    std::string NormalizeName(const std::string& name, bool column, int limit) const;
    std::string CheckName(const std::string& name, const std::string& what, int limit) const;
    // An unquoted constraint or index name; quoted when it holds anything but name characters.
    std::string PlainName(const std::string& name) const;

    std::string createSql_;
    std::vector<std::string> indexSql_;
    std::vector<std::string> quoteChars_;
    std::vector<std::string> removedChars_;
    std::vector<std::string> replacedChars_;
    std::vector<std::string> wideReplacedChars_;
    TTableInfo* info_ = nullptr;
    TSqlExecutor* executor_ = nullptr;
    std::unique_ptr<TDBHelper> helper_;
    std::vector<std::string> uniqueNames_;
    std::vector<std::string> typeModes_;
};

class TSqliteTableCreator : public TTableCreator {
  public:
    TSqliteTableCreator();
    std::string ClassName() const override { return "TSqliteTableCreator"; }
    // " DEFAULT '<value>' " with quotes in the value doubled.
    std::string GetDefaultClause() const override;
    std::string GetAutoIncrementClause() const override { return " PRIMARY KEY AUTOINCREMENT"; }
    bool IndexNameOwnsTable() const override { return false; }
    bool ShowAutoIncrement() const override { return true; }

  protected:
    std::unique_ptr<TDBHelper> CreateHelper() const override;
    void LoadTypeVocabulary() override;
    void LoadLobTypes() override;
};

// Registers TSqliteTableCreator under "USqliteTableCreator.TSqliteTableCreator".
void RegisterSqliteTableClasses();
// The table creator of a kind, made by its qualified class name.
std::unique_ptr<TTableCreator> CreateTableCreator(const std::string& kind);

// Dotted-path reduction of column names: "address.city" gives "city", "a.b.c" gives "c".
std::string ReduceDottedPath(const std::string& name);

// The automatic path: creates a table from name=type pairs without asking.
class TCreateDestTableCommand {
  public:
    explicit TCreateDestTableCommand(TDBObjectFactory& factory);
    ~TCreateDestTableCommand();

    // Creates the table; returns its normalised name. Statement errors propagate.
    std::string CreateFromColumns(const std::string& schema, const std::string& table,
                                  const std::vector<std::pair<std::string, std::string>>& columns);
    void CreateIndexes();
    TTableCreator& Creator() { return *creator_; }

  private:
    TDBObjectFactory& factory_;
    std::unique_ptr<TTableCreator> creator_;
};

// One grid row of the Create Table window.
struct TCreateTableRow {
    std::string Name;
    std::string Type;
    std::string DefaultValue;
    bool NotNull = false;
    bool PrimaryKey = false;
    bool AutoIncrement = false;
};

struct TCreateIndexRow {
    std::string Name;
    std::string Columns;
    bool Unique = false;
};

// The data side of the Create Table window: proposals, checks and creation.
class TDestTableCreator {
  public:
    explicit TDestTableCreator(TDBObjectFactory& factory);
    ~TDestTableCreator();

    // The source's columns as "name=ftKind" lines and its name (the proposed table name).
    void SetSource(const std::vector<std::string>& columnKinds, const std::string& sourceName,
                   const std::string& schema = "");
    // The source's columns without kinds (used when no kinds are known).
    void SetPlainColumns(const std::vector<std::string>& columns);

    // The proposed table name and rows (normalised, unique names; mapped or default types).
    std::string ProposedTableName() const;
    std::vector<TCreateTableRow> ProposedRows() const;
    // Every row's type set to a type mode, or back to the proposal for "Auto Detect".
    void ApplyTypeMode(const std::string& mode, std::vector<TCreateTableRow>& rows) const;

    // The first failing check's message, empty when all pass; a primary-key mark on a
    // large-object type is cleared.
    std::string Check(const std::string& tableName, std::vector<TCreateTableRow>& rows,
                      const std::vector<TCreateIndexRow>& indexes) const;
    // Builds the description, creates the table; the SQL text is kept for the result window.
    // Returns whether a table was created; statement errors propagate.
    bool Execute(const std::string& tableName, const std::vector<TCreateTableRow>& rows,
                 const std::vector<TCreateIndexRow>& indexes);
    // The SQL of the current grid without creating anything.
    std::string ViewSql(const std::string& tableName, const std::vector<TCreateTableRow>& rows,
                        const std::vector<TCreateIndexRow>& indexes);
    std::string GetTableName() const { return tableName_; }
    const std::string& SqlText() const { return sqlText_; }
    TTableCreator& Creator() { return *creator_; }

  private:
    TTableInfo BuildInfo(const std::string& tableName, const std::vector<TCreateTableRow>& rows,
                         const std::vector<TCreateIndexRow>& indexes) const;

    TDBObjectFactory& factory_;
    std::unique_ptr<TTableCreator> creator_;
    std::vector<std::pair<std::string, std::string>> mapped_;
    std::vector<std::string> plain_;
    std::string schema_;
    std::string sourceName_;
    std::string tableName_;
    std::string sqlText_;
};

}  // namespace quarnel
