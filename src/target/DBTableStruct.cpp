// The destination structure is filled from the target catalogue, so its reading code lives
// with the catalogue rather than with the row model.
#include <stdexcept>

#include "log/Log.h"
#include "rows/TableStruct.h"
#include "target/DBDictionary.h"
#include "target/DBObjectFactory.h"

namespace quarnel {

// Fills FieldDBTypes, AllFieldNames, FieldNames and FieldTypes for Schema.Table. Throws when no
// factory is set.
void TDBTableStruct::FillStruct() {
    if (!Factory()) throw std::runtime_error("TDBTableStruct.FillStruct: no database factory");
    TDBDictionary& dictionary = Factory()->GetDictionary();
    TLog::Global().Info("TDBTableStruct.FillStruct, DBType: " + DBType());

    FieldDBTypes.Clear();
    for (const std::string& line : dictionary.GetDBFieldTypes(Schema, Table)) {
        // The split is at the last "=", so "id=integer" gives "id" and "integer". A line without
        // "=" becomes a name with an empty type, because substr(0, npos) keeps the whole line.
        const auto eq = line.rfind('=');
        FieldDBTypes.SetValue(line.substr(0, eq),
                              eq == std::string::npos ? "" : line.substr(eq + 1));
    }
    TLog::Global().Info("TDBTableStruct.FillStruct, GetFieldDBTypes: " + Schema + "." + Table);

    // "where 1=0" returns no rows, but the open query still exposes the column names and types.
    const std::string sql = dictionary.GetSelectAllSql(Schema, Table) + " where 1=0";
    AllFieldNames.Clear();
    FieldNames.Clear();
    // All lists are cleared before refilling, so no column from an earlier table remains.
    FieldTypes.clear();
    TSqlQuery query(&Factory()->GetConnection());
    query.SetSQL(sql);
    query.Open();
    for (const TSqlField& field : query.Fields()) {
        AllFieldNames.Add(field.Name);
        FieldNames.Add(field.Name);
        FieldTypes[field.Name] = field.DataType;
    }
    TLog::Global().Info("TDBTableStruct.FillStruct, FetchFieldNamesAndTypes: " + sql);
}

}  // namespace quarnel
