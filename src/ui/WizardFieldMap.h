#pragma once
// The field-map rules of the wizard pages: the default mapping, the checks behind the pages'
// messages, and the grid that edits a field map.
#include <QStringList>
#include <string>
#include <vector>

#include "session/FieldsMap.h"

class QTableWidget;

namespace quarnel {

// Every source column included, its destination the cleaned source name; a name that cleans
// to nothing takes the table field at the same position when the table has exactly one field
// per column.
std::vector<TFieldMapRow> DefaultFieldMapRows(const std::vector<std::string>& sourceColumns,
                                              const std::vector<std::string>& tableFields);

// The message of the first failing check of the field-map page, empty when all pass. Field
// numbers are 1-based. `updateKey` is checked only when `needsKey`.
std::string CheckFieldMapRows(const std::vector<TFieldMapRow>& rows, bool needsKey,
                              const std::string& updateKey);

// The many-to-many map page's check of the ticked items with an existing table; `fieldsMap`
// gives the stored field-map text of a source ("" when none).
struct TItemMapCheckRow {
    bool Checked = false;
    std::string Source;
    std::string Dest;
    std::string FieldsMap;
};
std::string CheckItemMapRows(const std::vector<TItemMapCheckRow>& rows);

// The "Map Fields" refusal for an item whose table is still to be created.
inline constexpr const char* kChooseDestFirst =
    "You need choice a destination item before config fields.";

// The field-map grid: Include, Source Field, Dest Field (a list of the table's fields), Date
// Format and the hidden null column.
// The date formats a field can be given: none, "auto detect", "detect per record" and every
// named format of the date parser, in its table's order.
const QStringList& DateFormatChoices();

enum TFieldMapColumn { fmInclude, fmSource, fmDest, fmDateFormat, fmNull, fmColumnCount };
void SetupFieldMapGrid(QTableWidget* grid);
void FillFieldMapGrid(QTableWidget* grid, const std::vector<TFieldMapRow>& rows,
                      const std::vector<std::string>& tableFields);
std::vector<TFieldMapRow> ReadFieldMapGrid(QTableWidget* grid);

}  // namespace quarnel
