/*
 * Turns the arrays in source documents into rows of SQLite child tables. PlanChildTables derives
 * one plan per array field from the sampled field shapes. TChildTableWriter::Open matches each
 * plan to an existing table by case-insensitive names, or creates the table, and prepares its
 * insert and delete statements. For each document, Prepare fills reusable cell rows, and
 * RowWritten binds and inserts them after the parent row is written. CountUnmapped lets element
 * fields claim spare columns and counts the fields that stay without a column. Open must come
 * before Prepare, and Prepare before RowWritten for the same document, because RowWritten uses the
 * parent id and the rows that Prepare left.
 */
#include "session/ChildTables.h"

#include <algorithm>
#include <stdexcept>
#include <unordered_set>

#include <sqlite3.h>

#include "source/FlattenedFields.h"
#include "source/MongoReader.h"
#include "source/UnmappedFields.h"
#include "target/DBHelper.h"
#include "util/TextUtil.h"

namespace quarnel {

namespace {

// Open requires the first two plan columns, whatever their names, as key columns; it indexes
// Columns[0] and deletes by it.
constexpr const char* kParentIdColumn = "_parent_id";
constexpr const char* kPositionColumn = "_position";
constexpr const char* kValueColumn = "value";
// Whole numbers beyond this lose digits as doubles.
constexpr std::int64_t kExactDoubleLimit = std::int64_t{1} << 53;

// Quoting goes through the target helper, so the table and column names in the SQL built here are
// quoted the way that helper does it.
std::string Quoted(const std::string& name) {
    return TSqliteDBHelper().QuoteName(name);
}

// Owns one prepared statement. Copying is deleted so the handle is finalized exactly once.
// Finalizing a null handle is a no-op, so an unprepared statement can be destroyed. Sql is kept
// for error messages.
struct TStatement {
    sqlite3_stmt* Handle = nullptr;
    std::string Sql;
    TStatement() = default;
    TStatement(const TStatement&) = delete;
    TStatement& operator=(const TStatement&) = delete;
    ~TStatement() { sqlite3_finalize(Handle); }
    // On failure the exception carries the SQL text and the connection's error, separated by CRLF.
    void Prepare(sqlite3* db, std::string sql) {
        Sql = std::move(sql);
        if (sqlite3_prepare_v2(db, Sql.c_str(), -1, &Handle, nullptr) != SQLITE_OK)
            throw std::runtime_error(Sql + "\r\n" + sqlite3_errmsg(db));
    }
};

// Runs SQL that returns no rows. The error string from sqlite3_exec is preferred over the
// connection's message, and it is freed before throwing so it does not leak.
void Exec(sqlite3* db, const std::string& sql) {
    char* error = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        const std::string message = sql + "\r\n" + (error ? error : sqlite3_errmsg(db));
        sqlite3_free(error);
        throw std::runtime_error(message);
    }
}

}  // namespace

// Applies SQLite's affinity rules in their fixed order, so the first match wins. "FLOATING POINT"
// contains "INT" and is Integer; "VARCHAR" is Text; an empty type is Blob; "DOUBLE" is Real;
// "DECIMAL" falls through to Numeric.
TColumnAffinity AffinityOfDeclaredType(std::string_view declared) {
    const std::string type = Upper(declared);
    const auto has = [&type](const char* part) { return type.find(part) != std::string::npos; };
    if (has("INT")) return TColumnAffinity::Integer;
    if (has("CHAR") || has("CLOB") || has("TEXT")) return TColumnAffinity::Text;
    if (has("BLOB") || Trim(type).empty()) return TColumnAffinity::Blob;
    if (has("REAL") || has("FLOA") || has("DOUB")) return TColumnAffinity::Real;
    return TColumnAffinity::Numeric;
}

// Any kind other than null, undefined, the two integer kinds and double returns TEXT at once.
// Documents do the same unless skipped. Example: Int32 plus Double gives NUMERIC, and only Null
// gives TEXT.
std::string DeclaredTypeOfKinds(const TFieldShape& field, bool skipDocuments) {
    bool whole = false;
    bool real = false;
    for (const TKindCount& kind : field.Kinds) {
        switch (kind.Type) {
            case BsonType::Null:
            case BsonType::Undefined:
                break;
            case BsonType::Int32:
            case BsonType::Int64:
                whole = true;
                break;
            case BsonType::Double:
                real = true;
                break;
            case BsonType::Document:
                if (skipDocuments) break;
                return "TEXT";
            default:
                return "TEXT";
        }
    }
    if (whole && real) return "NUMERIC";
    if (whole) return "INTEGER";
    if (real) return "REAL";
    return "TEXT";
}

// Walks the flattened shapes of root and plans a table for every path whose shape ever held an
// array. The first plan for a path wins. Columns always start with the parent id and the position
// at indexes 0 and 1, then the optional value column, then the element fields.
std::vector<TChildTablePlan> PlanChildTables(const TFieldShape& root, int depth,
                                             const std::string& parentTable) {
    using TRole = TChildColumn::TRole;
    std::vector<TChildTablePlan> plans;
    ForEachFlattenedShape(root, depth, [&](const std::string& path, const TFieldShape& shape) {
        if (!shape.Has(BsonType::Array)) return;
        for (const TChildTablePlan& known : plans)
            if (known.Path == path) return;
        TChildTablePlan plan;
        plan.Path = path;
        plan.Table = parentTable + "_" + PathColumnName(path);
        plan.Columns.push_back({TRole::ParentId, {}, kParentIdColumn, "TEXT"});
        plan.Columns.push_back({TRole::Position, {}, kPositionColumn, "INTEGER"});
        std::vector<TChildColumn> fields;
        const TFieldShape* elements = shape.Elements.get();
        if (elements) {
            // Element documents are flattened to the same depth as the parent. A field name seen
            // twice keeps its first column.
            ForEachFlattenedShape(*elements, depth,
                                  [&fields](const std::string& name, const TFieldShape& field) {
                                      for (const TChildColumn& known : fields)
                                          if (known.Field == name) return;
                                      fields.push_back({TRole::Field, name, PathColumnName(name),
                                                        DeclaredTypeOfKinds(field, false)});
                                  });
        }
        // A value column is needed when no element shape was seen, when no element field was
        // found, or when some element was not a document. Its type ignores the document elements,
        // e.g. documents plus Int32 give INTEGER.
        if (!elements || fields.empty() || elements->HasOtherThan(BsonType::Document))
            plan.Columns.push_back({TRole::Value,
                                    {},
                                    kValueColumn,
                                    elements ? DeclaredTypeOfKinds(*elements, true) : "TEXT"});
        plan.Columns.insert(plan.Columns.end(), fields.begin(), fields.end());
        plans.push_back(std::move(plan));
    });
    return plans;
}

// One child table while a run writes it.
struct TChildTableWriter::TTable {
    // Points into FPlans, whose elements stay in place because the vector is not resized after
    // construction. OpenTable edits the plan through this pointer.
    TChildTablePlan* Plan = nullptr;
    // Per plan column: its affinity, and its parameter in the insert (0: the table has no such
    // column).
    std::vector<TColumnAffinity> Affinities;
    std::vector<int> Parameters;
    // Insert covers only the columns with a nonzero parameter, DeleteOfParent removes one parent's
    // rows by the first column, and Empty deletes every row.
    TStatement Insert;
    TStatement DeleteOfParent;
    TStatement Empty;
    // Counts element fields that have no column; it is built with the field names that matched a
    // column.
    std::unique_ptr<TUnmappedFieldCounter> Unmapped;
    // Columns of an existing table that no field of the plan took; a field met later that
    // they are named for takes one (its column's Field set, its flag cleared).
    std::vector<std::size_t> Spare;
    // Parallel to Plan->Columns. True marks a spare column not yet claimed, which Prepare fills
    // with null.
    std::vector<bool> Unassigned;
    // Element field names already looked up among the spare columns.
    std::unordered_set<std::string> Known;
    // Without a value column, non-document elements are counted as unmapped under the name "value"
    // instead of being written.
    bool HasValueColumn = false;
    // A spare column named like the value column: it takes the elements that are no documents,
    // as the value column of a plan would (no such column: kNoColumn).
    static constexpr std::size_t kNoColumn = static_cast<std::size_t>(-1);
    std::size_t LoneValueColumn = kNoColumn;
    // Rows of the current document: the first `Used` of them.
    std::vector<std::vector<TCell>> Rows;
    // Rows past Used are kept from earlier documents so their cell buffers are reused.
    std::size_t Used = 0;
};

TChildTableWriter::TChildTableWriter(sqlite3* db, std::vector<TChildTablePlan> plans,
                                     TLoadType loadType, int depth, bool typedJson,
                                     const RegionalSettings& settings, std::string source,
                                     TChildColumnNamer namer)
    : FDb(db),
      FPlans(std::move(plans)),
      FLoadType(loadType),
      FDepth(depth),
      FTypedJson(typedJson),
      FSettings(settings),
      FSource(std::move(source)),
      FNamer(namer ? std::move(namer) : TChildColumnNamer(PathColumnName)) {}

TChildTableWriter::~TChildTableWriter() = default;

void TChildTableWriter::Open() {
    // Rebuilds all table state, so every statement is prepared again against the current schema.
    FTables.clear();
    for (TChildTablePlan& plan : FPlans) {
        auto table = std::make_unique<TTable>();
        table->Plan = &plan;
        OpenTable(*table);
        FTables.push_back(std::move(table));
    }
}

// Plan names are replaced by the stored spellings, so later SQL and messages use the table's own
// names.
void TChildTableWriter::OpenTable(TTable& table) {
    using TRole = TChildColumn::TRole;
    TChildTablePlan& plan = *table.Plan;
    // The database compares table names without regard to ASCII case.
    {
        TStatement find;
        find.Prepare(FDb,
                     "select name from sqlite_master where type = 'table' and name = ?1 collate "
                     "nocase");
        sqlite3_bind_text(find.Handle, 1, plan.Table.c_str(), -1, SQLITE_TRANSIENT);
        // An existing table is adopted under its stored name and is left unchanged; only a missing
        // one is created, with the planned types and an index on the parent id.
        if (sqlite3_step(find.Handle) == SQLITE_ROW) {
            plan.Table = reinterpret_cast<const char*>(sqlite3_column_text(find.Handle, 0));
        } else {
            std::string columns;
            for (const TChildColumn& column : plan.Columns)
                columns += (columns.empty() ? "" : ", ") + Quoted(column.Name) + " " + column.Type;
            Exec(FDb, "create table " + Quoted(plan.Table) + " (" + columns + ")");
            Exec(FDb, "create index " + Quoted(plan.Table + "_parent") + " on " +
                          Quoted(plan.Table) + " (" + Quoted(plan.Columns[0].Name) + ")");
        }
    }
    // The table's own columns, by name without regard to ASCII case.
    struct TExisting {
        std::string Name;
        std::string Type;
        bool Taken = false;
    };
    // Read after creation, so a new table is matched against the columns it just got, through the
    // same path as an existing one.
    std::vector<TExisting> existing;
    {
        TStatement info;
        info.Prepare(FDb, "select name, type from pragma_table_info(?1)");
        sqlite3_bind_text(info.Handle, 1, plan.Table.c_str(), -1, SQLITE_TRANSIENT);
        while (sqlite3_step(info.Handle) == SQLITE_ROW) {
            const auto* name = sqlite3_column_text(info.Handle, 0);
            const auto* type = sqlite3_column_text(info.Handle, 1);
            existing.push_back({name ? reinterpret_cast<const char*>(name) : "",
                                type ? reinterpret_cast<const char*>(type) : "", false});
        }
    }
    std::string names;
    std::string values;
    // Parameters are numbered in insert order, skipping unmatched columns. Example: plan parent
    // id, position, value, qty on a table without value gives Parameters 1, 2, 0, 3 and values
    // "?1, ?2, ?3".
    int parameter = 0;
    // The column joins the insert with the next parameter.
    const auto insertColumn = [&](const std::string& name, const std::string& declared) {
        table.Affinities.push_back(AffinityOfDeclaredType(declared));
        table.Parameters.push_back(++parameter);
        names += (names.empty() ? "" : ", ") + Quoted(name);
        values += (values.empty() ? "?" : ", ?") + std::to_string(parameter);
    };
    std::vector<std::string> taken;
    for (TChildColumn& column : plan.Columns) {
        // Each existing column can match one plan column only, compared without regard to ASCII
        // case.
        const auto found = std::find_if(existing.begin(), existing.end(), [&](const auto& e) {
            return !e.Taken && SameText(e.Name, column.Name);
        });
        if (found == existing.end()) {
            if (column.Role == TRole::ParentId || column.Role == TRole::Position)
                throw std::runtime_error("The table " + plan.Table + " has no column " +
                                         column.Name + " for the rows of the arrays " + FSource +
                                         "." + plan.Path + ".");
            // An unmatched value or field column gets Blob affinity so SetCell stores whatever it
            // gets without raising, and parameter 0 keeps it out of the insert.
            table.Affinities.push_back(TColumnAffinity::Blob);
            table.Parameters.push_back(0);
            continue;
        }
        column.Name = found->Name;
        insertColumn(column.Name, found->Type);
        if (column.Role == TRole::Field) taken.push_back(column.Field);
        if (column.Role == TRole::Value) table.HasValueColumn = true;
        found->Taken = true;
    }
    table.Unassigned.assign(plan.Columns.size(), false);
    for (const TChildColumn& column : plan.Columns)
        if (column.Role == TRole::Field) table.Known.insert(column.Field);
    // Existing columns the plan did not match become unclaimed Field columns appended to the plan.
    // They join the insert and get null until a field claims them.
    for (const TExisting& column : existing) {
        if (column.Taken) continue;
        // The elements the scan saw were all documents, so the plan has no value column; the
        // table's own one still takes the other elements met later.
        if (!table.HasValueColumn && SameText(column.Name, kValueColumn)) {
            table.HasValueColumn = true;
            table.LoneValueColumn = plan.Columns.size();
        }
        table.Spare.push_back(plan.Columns.size());
        plan.Columns.push_back({TRole::Field, {}, column.Name, column.Type});
        table.Unassigned.push_back(true);
        insertColumn(column.Name, column.Type);
    }
    const std::string quoted = Quoted(plan.Table);
    table.Insert.Prepare(FDb, "insert into " + quoted + " (" + names + ") values (" + values + ")");
    table.DeleteOfParent.Prepare(
        FDb, "delete from " + quoted + " where " + Quoted(plan.Columns[0].Name) + " = ?1");
    table.Empty.Prepare(FDb, "delete from " + quoted);
    // Only the field names that found a column are passed as taken, so every other element field
    // is reported.
    table.Unmapped = std::make_unique<TUnmappedFieldCounter>(std::move(taken), false, FDepth);
}

// After Open the names are the stored spellings. Example: "orders_lines (lines),
// orders_customer_tags (customer.tags)".
std::string TChildTableWriter::TablesText() const {
    std::string text;
    for (const TChildTablePlan& plan : FPlans)
        text += (text.empty() ? "" : ", ") + plan.Table + " (" + plan.Path + ")";
    return text;
}

void TChildTableWriter::SetCell(TCell& cell, const Variant* value, const TTable& table,
                                std::size_t column, std::size_t position) {
    using TKind = TCell::TKind;
    cell.Kind = TKind::Null;
    // Missing, null and empty values are always stored as SQL null, whatever the column.
    if (value == nullptr || value->IsNull() || value->IsEmpty()) return;
    const TColumnAffinity affinity = table.Affinities[column];
    const bool number = value->IsInteger() || value->IsFloat();
    // Numbers are bound as numbers unless the column has Text affinity; there they are written in
    // their rendered text form.
    if (number && affinity != TColumnAffinity::Text) {
        if (value->IsInteger()) {
            const std::int64_t whole = value->AsInt64();
            // Doubles hold every whole number up to 2^53 in magnitude exactly. 9007199254740992
            // passes, but 9007199254740993 would be rounded by a Real column and raises.
            if (affinity == TColumnAffinity::Real &&
                (whole > kExactDoubleLimit || whole < -kExactDoubleLimit))
                throw std::runtime_error(
                    "The whole number " + std::to_string(whole) + " of " + FSource + "." +
                    table.Plan->Path + "[" + std::to_string(position) +
                    "] would lose digits in the floating-point column " +
                    table.Plan->Columns[column].Name + " of the table " + table.Plan->Table + ".");
            cell.Kind = TKind::Integer;
            cell.Integer = whole;
        } else {
            cell.Kind = TKind::Real;
            cell.Real = value->AsDouble();
        }
        return;
    }
    // The rows of a document are reused for the next one, and so is the cell's text buffer.
    cell.Text.clear();
    AppendMongoCellText(cell.Text, value, FTypedJson, FSettings);
    // A non-number rendered as text is refused by numeric-affinity columns, which would otherwise
    // store it as text. Text and Blob columns take it.
    if (affinity == TColumnAffinity::Integer || affinity == TColumnAffinity::Real ||
        affinity == TColumnAffinity::Numeric)
        throw std::runtime_error("The value " + cell.Text + " of " + FSource + "." +
                                 table.Plan->Path + "[" + std::to_string(position) +
                                 "] is no number; the column " + table.Plan->Columns[column].Name +
                                 " of the table " + table.Plan->Table + " takes numbers.");
    cell.Kind = TKind::Text;
}

void TChildTableWriter::CountUnmapped(IBSONDocument& document) {
    for (const auto& owned : FTables) {
        TTable& table = *owned;
        const Variant* array = FindFlattenedField(document, table.Plan->Path, FDepth);
        // Array values stored as bytes are not walked as elements.
        if (array == nullptr || !array->IsArray() || array->IsBytes()) continue;
        for (const Variant& element : array->AsArray().items) {
            if (element.IsDocument()) {
                IBSONDocument& fields = *element.AsDocument();
                // New fields claim spare columns before counting, so a field that just took a
                // column is not reported as unmapped.
                if (!table.Spare.empty()) FindColumnsOfNewFields(table, fields);
                table.Unmapped->Count(fields);
            } else if (!element.IsNull() && !element.IsEmpty() && !table.HasValueColumn) {
                table.Unmapped->CountLone(kValueColumn);
            }
        }
    }
}

// Known holds the planned fields and every name already tried, so each field name is looked up
// once per table. It claims the first spare column whose name matches the namer's column name,
// ignoring case.
void TChildTableWriter::FindColumnsOfNewFields(TTable& table, IBSONDocument& fields) {
    ForEachColumnField(fields, FDepth, false, [&](const std::string& name, const Variant&) {
        if (!table.Known.insert(name).second) return;
        const std::string column = FNamer(name);
        for (auto spare = table.Spare.begin(); spare != table.Spare.end(); ++spare) {
            TChildColumn& candidate = table.Plan->Columns[*spare];
            if (!SameText(candidate.Name, column)) continue;
            candidate.Field = name;
            table.Unassigned[*spare] = false;
            // The loop returns right after the erase, so the invalidated iterator is never
            // advanced.
            table.Spare.erase(spare);
            table.Unmapped->Take(name);
            return;
        }
    });
}

void TChildTableWriter::Prepare(IBSONDocument& document) {
    using TRole = TChildColumn::TRole;
    const Variant* id = document.Find("_id");
    // A document without a usable _id gives its child rows a null parent id, and Update or Upsert
    // then skip deleting earlier rows.
    FHasParentId = id != nullptr && !id->IsNull() && !id->IsEmpty();
    if (FHasParentId) {
        FParentId.clear();
        AppendMongoCellText(FParentId, id, FTypedJson, FSettings);
    }
    for (const auto& owned : FTables) {
        TTable& table = *owned;
        // Resetting Used discards the previous document's rows. A document without the array, or
        // with a non-array value there, writes no child rows.
        table.Used = 0;
        const Variant* array = FindFlattenedField(document, table.Plan->Path, FDepth);
        if (array == nullptr || !array->IsArray() || array->IsBytes()) continue;
        const std::vector<Variant>& elements = array->AsArray().items;
        const std::vector<TChildColumn>& columns = table.Plan->Columns;
        for (std::size_t position = 0; position < elements.size(); ++position) {
            const Variant& element = elements[position];
            // Rows are added only when this document has more elements than any earlier one; each
            // new row has one cell per plan column.
            if (table.Used == table.Rows.size()) table.Rows.emplace_back(columns.size());
            std::vector<TCell>& row = table.Rows[table.Used++];
            IBSONDocument* fields = element.IsDocument() ? element.AsDocument().get() : nullptr;
            // A lone element is a non-null, non-empty value that is not a document; it can fill
            // only a value column.
            const bool lone = !fields && !element.IsNull() && !element.IsEmpty();
            for (std::size_t c = 0; c < columns.size(); ++c) {
                TCell& cell = row[c];
                switch (columns[c].Role) {
                    case TRole::ParentId:
                        cell.Kind = FHasParentId ? TCell::TKind::Text : TCell::TKind::Null;
                        cell.Text = FParentId;
                        break;
                    case TRole::Position:
                        cell.Kind = TCell::TKind::Integer;
                        cell.Integer = static_cast<std::int64_t>(position);
                        break;
                    case TRole::Value:
                        SetCell(cell, lone ? &element : nullptr, table, c, position);
                        break;
                    case TRole::Field:
                        // An existing table's own value column, kept as a spare Field column,
                        // takes lone elements just as a planned value column does.
                        if (lone && c == table.LoneValueColumn) {
                            SetCell(cell, &element, table, c, position);
                            break;
                        }
                        // Unclaimed spare columns, and all Field columns of a lone element, get
                        // null.
                        SetCell(cell,
                                fields && !table.Unassigned[c]
                                    ? FindFlattenedField(*fields, columns[c].Field, FDepth)
                                    : nullptr,
                                table, c, position);
                        break;
                }
            }
        }
    }
}

void TChildTableWriter::Run(sqlite3_stmt* statement, const std::string& sql) {
    // The reset comes before the check so the statement can be used again even after the throw.
    const int rc = sqlite3_step(statement);
    sqlite3_reset(statement);
    if (rc != SQLITE_DONE) throw std::runtime_error(sql + "\r\n" + sqlite3_errmsg(FDb));
}

void TChildTableWriter::TableEmptied() {
    for (const auto& table : FTables) Run(table->Empty.Handle, table->Empty.Sql);
}

void TChildTableWriter::RowWritten(int changed) {
    // An Update that matched no parent row writes no child rows, so rows are not left behind for a
    // parent that does not exist.
    if (FLoadType == TLoadType::Update && changed == 0) return;
    const bool replaceRows = FLoadType == TLoadType::Update || FLoadType == TLoadType::Upsert;
    for (const auto& owned : FTables) {
        TTable& table = *owned;
        // For Update and Upsert the parent's earlier child rows are deleted first, so rewriting
        // the document replaces its elements instead of adding to them.
        if (replaceRows && FHasParentId) {
            sqlite3_stmt* erase = table.DeleteOfParent.Handle;
            // SQLITE_STATIC is enough because FParentId and the cell texts stay unchanged until
            // Run has stepped and reset the statement.
            sqlite3_bind_text(erase, 1, FParentId.data(), static_cast<int>(FParentId.size()),
                              SQLITE_STATIC);
            Run(erase, table.DeleteOfParent.Sql);
        }
        sqlite3_stmt* insert = table.Insert.Handle;
        for (std::size_t r = 0; r < table.Used; ++r) {
            const std::vector<TCell>& row = table.Rows[r];
            for (std::size_t c = 0; c < row.size(); ++c) {
                // Each mapped column is bound again for every row, so no value carries over from
                // the previous row; parameter 0 columns are skipped.
                const int parameter = table.Parameters[c];
                if (parameter == 0) continue;
                const TCell& cell = row[c];
                switch (cell.Kind) {
                    case TCell::TKind::Null:
                        sqlite3_bind_null(insert, parameter);
                        break;
                    case TCell::TKind::Integer:
                        sqlite3_bind_int64(insert, parameter, cell.Integer);
                        break;
                    case TCell::TKind::Real:
                        sqlite3_bind_double(insert, parameter, cell.Real);
                        break;
                    case TCell::TKind::Text:
                        sqlite3_bind_text(insert, parameter, cell.Text.data(),
                                          static_cast<int>(cell.Text.size()), SQLITE_STATIC);
                        break;
                }
            }
            Run(insert, table.Insert.Sql);
        }
    }
}

std::vector<std::string> TChildTableWriter::UnmappedReports() const {
    std::vector<std::string> lines;
    for (const auto& table : FTables) {
        // Each report is labelled with the source and array path, and tables whose counter has
        // nothing to report add no line.
        const std::string line = table->Unmapped->Report(FSource + "." + table->Plan->Path);
        if (!line.empty()) lines.push_back(line);
    }
    return lines;
}

}  // namespace quarnel
