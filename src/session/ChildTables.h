#pragma once
// Arrays of a collection's documents as rows of child tables. The child table of a field holds
// one row per element of the field's array: the parent document's _id as text ("_parent_id"),
// the element's index from 0 ("_position"), and the element's fields, split like top-level
// fields to the flattening depth, or for an element that is no document its value ("value").
// The rows go into the parent writer's transaction (see IRowCompanion), so a parent row and its
// child rows are committed or rolled back together.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "mongo/bsonDoc.h"
#include "rows/LoadType.h"
#include "source/FieldShape.h"
#include "util/RegionalSettings.h"
#include "writers/DataWriter.h"

struct sqlite3;
struct sqlite3_stmt;

namespace quarnel {

class TUnmappedFieldCounter;

// SQLite's column affinity of a declared type.
enum class TColumnAffinity { Integer, Real, Numeric, Text, Blob };
TColumnAffinity AffinityOfDeclaredType(std::string_view declared);

struct TChildColumn {
    enum class TRole { ParentId, Position, Value, Field };
    TRole Role = TRole::Field;
    // The element field's path (Field columns).
    std::string Field;
    // The column's name: proposed by PlanChildTables, then as the table has it.
    std::string Name;
    // The declared type a new table gets.
    std::string Type;
};

struct TChildTablePlan {
    // The column field of the parent that holds the arrays ("lines", "customer.tags").
    std::string Path;
    // The table's name: proposed by PlanChildTables, then as the database has it.
    std::string Table;
    std::vector<TChildColumn> Columns;
};

// The declared type of a column holding the kinds of `field`: INTEGER for whole numbers only,
// REAL for doubles only, NUMERIC for both, TEXT otherwise (nulls aside); documents are left out
// with `skipDocuments`.
std::string DeclaredTypeOfKinds(const TFieldShape& field, bool skipDocuments);

// The child tables of the fields of `root`, split to `depth`, that held arrays: named
// `parentTable` + "_" + the path with "_" for ".", with the key columns, a "value" column when
// elements other than documents were seen (or no element field), then the element documents'
// fields in the order first seen.
std::vector<TChildTablePlan> PlanChildTables(const TFieldShape& root, int depth,
                                             const std::string& parentTable);

class TChildTableWriter : public IRowCompanion {
  public:
    // `source` names the collection in the log lines; `db` is the parent writer's connection
    // (not owned, open for the writer's life).
    TChildTableWriter(sqlite3* db, std::vector<TChildTablePlan> plans, TLoadType loadType,
                      int depth, bool typedJson, const RegionalSettings& settings,
                      std::string source);
    ~TChildTableWriter() override;

    // Makes each table the database lacks, with an index on _parent_id; a table it has is
    // written by the names of its columns (element fields without one are counted as not
    // converted). Raises the reason when a table cannot be made or has no key columns.
    void Open();
    const std::vector<TChildTablePlan>& Plans() const { return FPlans; }
    // "<table> (<path>), ..."
    std::string TablesText() const;

    // Reads the child rows of `document`. Raises the reason for a value that its column cannot
    // take (the parent row is then rejected, and no child row written).
    void Prepare(IBSONDocument& document);
    void TableEmptied() override;
    // Writes the rows Prepare read: after deleting the parent's earlier child rows for Update
    // and Upsert; nothing when an Update changed no row.
    void RowWritten(int changed) override;

    // The not-converted lines of the tables with such fields, as TUnmappedFieldCounter::Report.
    std::vector<std::string> UnmappedReports() const;

  private:
    struct TCell {
        enum class TKind { Null, Integer, Real, Text } Kind = TKind::Null;
        std::int64_t Integer = 0;
        double Real = 0;
        std::string Text;
    };
    struct TTable;

    void OpenTable(TTable& table);
    void SetCell(TCell& cell, const Variant* value, const TTable& table, std::size_t column,
                 std::size_t position);
    void Run(sqlite3_stmt* statement, const std::string& sql);

    sqlite3* FDb;
    std::vector<TChildTablePlan> FPlans;
    TLoadType FLoadType;
    int FDepth;
    bool FTypedJson;
    RegionalSettings FSettings;
    std::string FSource;
    std::vector<std::unique_ptr<TTable>> FTables;
    std::string FParentId;
    bool FHasParentId = false;
};

}  // namespace quarnel
