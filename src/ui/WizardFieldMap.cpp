/*
 * Builds, checks, shows and reads back field maps: rows that pair a source column with a
 * destination field, an include flag and a date format. DefaultFieldMapRows proposes a first map.
 * SetupFieldMapGrid configures a table widget once, FillFieldMapGrid loads rows into it with
 * editable combo boxes, and ReadFieldMapGrid turns the grid's current state back into rows. The
 * three grid functions share the TFieldMapColumn positions. Both check functions return the first
 * problem as a message, or an empty string when every check passes.
 */
#include "ui/WizardFieldMap.h"

#include <QComboBox>
#include <QHeaderView>
#include <QStyle>
#include <QTableWidget>

#include <QString>

#include "rows/DateFormatParser.h"
#include "util/MyIniFile.h"

namespace quarnel {

std::vector<TFieldMapRow> DefaultFieldMapRows(const std::vector<std::string>& sourceColumns,
                                              const std::vector<std::string>& tableFields) {
    std::vector<TFieldMapRow> rows;
    // The positional fallback applies only when the counts match exactly. For example, 3 columns
    // and 4 table fields give no fallback, so an empty default name stays empty.
    const bool samePositions = tableFields.size() == sourceColumns.size();
    for (std::size_t i = 0; i < sourceColumns.size(); ++i) {
        TFieldMapRow row;
        row.Include = true;
        row.SourceField = sourceColumns[i];
        row.DestField = DefaultDestFieldName(sourceColumns[i]);
        if (row.DestField.empty() && samePositions) row.DestField = tableFields[i];
        rows.push_back(row);
    }
    return rows;
}

std::string CheckFieldMapRows(const std::vector<TFieldMapRow>& rows, bool needsKey,
                              const std::string& updateKey) {
    bool any = false;
    // One included row with a destination is enough to pass this first check; an empty rows vector
    // fails it.
    for (const auto& r : rows) any = any || (r.Include && !r.DestField.empty());
    if (!any) return "please select table fields.";
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i].Include && rows[i].DestField.empty())
            return "please config field #" + std::to_string(i + 1);
    // Pairwise scan over included rows only, with an exact string comparison. The later row is
    // named first: rows 2 and 5 both mapped to ID give "field #5 should not same as field #2".
    // Excluded rows may share a destination freely.
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (!rows[i].Include) continue;
        for (std::size_t j = i + 1; j < rows.size(); ++j)
            if (rows[j].Include && rows[j].DestField == rows[i].DestField)
                return "field #" + std::to_string(j + 1) + " should not same as field #" +
                       std::to_string(i + 1) + " please change it.";
    }
    if (needsKey) {
        bool mapped = false;
        // The key must be non-empty and exactly equal to the destination of some included row; an
        // excluded row mapped to the key does not count.
        for (const auto& r : rows) mapped = mapped || (r.Include && r.DestField == updateKey);
        if (updateKey.empty() || !mapped) return "Please check Update Key: " + updateKey;
    }
    return "";
}

std::string CheckItemMapRows(const std::vector<TItemMapCheckRow>& rows) {
    for (std::size_t n = 0; n < rows.size(); ++n) {
        const auto& r = rows[n];
        // Only ticked items whose destination is an existing table are checked. Unticked rows,
        // rows marked to be created and rows with no destination are skipped.
        if (!r.Checked || SameText(r.Dest, kToBeCreated) || r.Dest.empty()) continue;
        const std::string head = "please config table #" + std::to_string(n + 1) + " " + r.Source;
        if (r.FieldsMap.empty()) return head + " fields";
        std::vector<TFieldMapRow> map;
        // Map text that fails to parse is reported with the same message as missing text.
        try {
            map = FieldMapRowsFromText(r.FieldsMap);
        } catch (const std::exception&) {
            return head + " fields";
        }
        if (map.empty()) return head + " fields";
        // Within one table's map, every included row needs both a source and a destination. The
        // message names the 1-based row and its source field.
        for (std::size_t j = 0; j < map.size(); ++j)
            if (map[j].Include && (map[j].SourceField.empty() || map[j].DestField.empty()))
                return head + " field #" + std::to_string(j + 1) + " " + map[j].SourceField;
    }
    return "";
}

const QStringList& DateFormatChoices() {
    // Built once, on the first call, by an immediately invoked lambda. The leading empty string is
    // the "no format" choice.
    static const QStringList choices = [] {
        QStringList list{
            QString(), QString::fromUtf8(kAutoDetectFormat.data(), kAutoDetectFormat.size()),
            QString::fromUtf8(kDetectPerRecordFormat.data(), kDetectPerRecordFormat.size())};
        for (const TDateFormatEntry& entry : DateFormatTable())
            list << QString::fromStdString(entry.name);
        return list;
    }();
    return choices;
}

void SetupFieldMapGrid(QTableWidget* grid) {
    grid->setColumnCount(fmColumnCount);
    grid->setHorizontalHeaderLabels(
        {"Include", "Source Field", "Dest Field", "Date Format", "Null"});
    // The null column exists but stays hidden, and FillFieldMapGrid still writes a "NULL" item
    // into it.
    grid->setColumnHidden(fmNull, true);
    grid->horizontalHeader()->setStretchLastSection(false);
    // Widths follow the font: the check column as wide as its header, the others about 24
    // characters.
    const QFontMetrics metrics = grid->horizontalHeader()->fontMetrics();
    // Header margin on both sides plus 8 pixels of slack, added to each fixed column width.
    const int margin = 2 * grid->style()->pixelMetric(QStyle::PM_HeaderMargin) + 8;
    grid->setColumnWidth(fmInclude, metrics.horizontalAdvance(QStringLiteral("Include")) + margin);
    for (int column : {fmSource, fmDest, fmDateFormat})
        grid->setColumnWidth(column, metrics.averageCharWidth() * 24 + margin);
    grid->verticalHeader()->setVisible(false);
}

void FillFieldMapGrid(QTableWidget* grid, const std::vector<TFieldMapRow>& rows,
                      const std::vector<std::string>& tableFields) {
    // Setting the count to zero first drops the previous rows' items and cell widgets before the
    // new count is set.
    grid->setRowCount(0);
    grid->setRowCount(static_cast<int>(rows.size()));
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
        const auto& row = rows[r];
        auto* inc = new QTableWidgetItem();
        inc->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
        inc->setCheckState(row.Include ? Qt::Checked : Qt::Unchecked);
        grid->setItem(r, fmInclude, inc);
        auto* src = new QTableWidgetItem(QString::fromStdString(row.SourceField));
        // The source name is enabled but neither editable nor selectable.
        src->setFlags(Qt::ItemIsEnabled);
        grid->setItem(r, fmSource, src);
        auto* dest = new QComboBox(grid);
        dest->setEditable(true);
        // The empty first entry lets a row have no destination. Because the combo is editable,
        // setCurrentText can show a stored name that is not among tableFields.
        dest->addItem(QString());
        for (const auto& f : tableFields) dest->addItem(QString::fromStdString(f));
        dest->setCurrentText(QString::fromStdString(row.DestField));
        grid->setCellWidget(r, fmDest, dest);
        auto* fmt = new QComboBox(grid);
        fmt->setEditable(true);
        fmt->addItems(DateFormatChoices());
        fmt->setCurrentText(QString::fromStdString(row.DateFormat));
        grid->setCellWidget(r, fmDateFormat, fmt);
        grid->setItem(r, fmNull, new QTableWidgetItem("NULL"));
    }
}

// A missing cell leaves that field at TFieldMapRow's default. Combo text is trimmed, so " ID "
// reads back as "ID" and text of only spaces becomes empty, which CheckFieldMapRows then reports.
std::vector<TFieldMapRow> ReadFieldMapGrid(QTableWidget* grid) {
    std::vector<TFieldMapRow> rows;
    for (int r = 0; r < grid->rowCount(); ++r) {
        TFieldMapRow row;
        if (auto* inc = grid->item(r, fmInclude)) row.Include = inc->checkState() == Qt::Checked;
        if (auto* src = grid->item(r, fmSource)) row.SourceField = src->text().toStdString();
        if (auto* dest = qobject_cast<QComboBox*>(grid->cellWidget(r, fmDest)))
            row.DestField = dest->currentText().trimmed().toStdString();
        if (auto* fmt = qobject_cast<QComboBox*>(grid->cellWidget(r, fmDateFormat)))
            row.DateFormat = fmt->currentText().trimmed().toStdString();
        rows.push_back(row);
    }
    return rows;
}

}  // namespace quarnel
