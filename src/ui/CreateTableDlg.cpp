/*
 * A dialog that edits a table definition as rows of a column grid and an index grid, and either
 * creates that table through a TDestTableCreator or, after ShowTableInfo, only shows an existing
 * table's structure. SetProposal fills the form from the source's column kinds, and the field-type
 * combo rewrites the type cells through the creator. OK reads both grids back into rows, has the
 * creator check them, then execute them, and shows the resulting SQL. A stacked widget switches
 * between the tabbed grids and a read-only SQL view. The filling_ flag keeps the dialog's own grid
 * edits out of the NOT NULL rule in CellChanged.
 */
#include "ui/CreateTableDlg.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "target/DBObjectFactory.h"
#include "target/LogonOption.h"
#include "ui/HelpWindow.h"
#include "ui/ScreenFit.h"
#include "ui/SqlMessageForm.h"
#include "ui/UiPresenter.h"

namespace quarnel {

namespace {

// A checkbox cell whose text cannot be edited; Checked reads its state back.
QTableWidgetItem* CheckItem(bool checked) {
    auto* item = new QTableWidgetItem;
    item->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    return item;
}

// A cell without an item counts as unchecked, so a row whose cell was never set reads false.
bool Checked(const QTableWidget* grid, int row, int column) {
    const QTableWidgetItem* item = grid->item(row, column);
    return item != nullptr && item->checkState() == Qt::Checked;
}

// A combo placed in the cell wins over the item, because the type and index-type cells are
// widgets. Without either, the text is empty.
QString Text(const QTableWidget* grid, int row, int column) {
    if (auto* combo = qobject_cast<QComboBox*>(grid->cellWidget(row, column))) {
        return combo->currentText();
    }
    const QTableWidgetItem* item = grid->item(row, column);
    return item == nullptr ? QString() : item->text();
}

// Matching ignores case (MatchFixedString), so "varchar" selects a "VARCHAR" entry. A value that
// is not in the list is shown as typed only in an editable box; a fixed box keeps its first
// choice.
QComboBox* ChoiceBox(const QStringList& choices, const QString& value, bool editable) {
    auto* combo = new QComboBox;
    combo->setEditable(editable);
    combo->addItems(choices);
    const int index = combo->findText(value, Qt::MatchFixedString);
    if (index >= 0) {
        combo->setCurrentIndex(index);
    } else if (editable) {
        combo->setEditText(value);
    }
    return combo;
}

}  // namespace

// The creator is built from the factory and owned for the dialog's life. Its Show flags, read once
// here, decide which grid columns and whether the Indexes tab appear.
TCreateTableDlg::TCreateTableDlg(TDBObjectFactory& factory, QWidget* parent)
    : QDialog(parent), factory_(factory), creator_(std::make_unique<TDestTableCreator>(factory)) {
    setWindowTitle(QStringLiteral("Create Table"));
    TTableCreator& creator = creator_->Creator();

    edtTableName = new QLineEdit(this);
    lblSchema = new QLabel(QStringLiteral("Schema"), this);
    cbbSchema = new QComboBox(this);
    cbbSchema->setEditable(true);
    // The schema row is shown only when the target's dictionary supports schemas.
    const bool schemas = factory.GetDictionary().SupportsSchemas();
    lblSchema->setVisible(schemas);
    cbbSchema->setVisible(schemas);
    cbbFieldType = new QComboBox(this);
    // "Auto Detect" is index 0, the entry SetProposal resets to; the creator's type modes follow
    // from index 1.
    cbbFieldType->addItem(QStringLiteral("Auto Detect"));
    for (const std::string& mode : creator.TypeModes()) cbbFieldType->addItem(Q(mode));

    grdColumns = new QTableWidget(0, 6, this);
    grdColumns->setHorizontalHeaderLabels(
        {QStringLiteral("Field Name"), QStringLiteral("Data Type"), QStringLiteral("Default "),
         QStringLiteral("Not Null"), QStringLiteral("Primary Key"),
         QStringLiteral("Auto Increament")});
    // The name takes the spare width; every other column is as wide as its header or content.
    grdColumns->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    grdColumns->horizontalHeader()->setSectionResizeMode(colName, QHeaderView::Stretch);
    // Each section stays at least as wide as the "Field Name" text plus 24 pixels, so narrow
    // checkbox columns keep readable headers.
    grdColumns->horizontalHeader()->setMinimumSectionSize(
        grdColumns->fontMetrics().horizontalAdvance(QStringLiteral("Field Name")) + 24);
    // Hidden columns still hold their items, so Rows reads them too, as empty or unchecked unless
    // something filled them.
    grdColumns->setColumnHidden(colAutoIncrement, !creator.ShowAutoIncrement());
    grdColumns->setColumnHidden(colDefault, !creator.ShowDefault());
    grdColumns->setColumnHidden(colNotNull, !creator.ShowNotNull());
    grdIndexes = new QTableWidget(0, 3, this);
    grdIndexes->setHorizontalHeaderLabels(
        {QStringLiteral("Index Name"), QStringLiteral("Columns"), QStringLiteral("Index Type")});
    grdIndexes->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    grdIndexes->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);

    btnInsertColumn = new QPushButton(QStringLiteral("&Insert"), this);
    btnDeleteColumn = new QPushButton(QStringLiteral("&Delete"), this);
    btnInsertIndex = new QPushButton(QStringLiteral("I&nsert"), this);
    btnDeleteIndex = new QPushButton(QStringLiteral("D&elete"), this);

    auto* columnsPage = new QWidget;
    auto* columnsLayout = new QVBoxLayout(columnsPage);
    columnsLayout->addWidget(grdColumns, 1);
    auto* columnButtons = new QHBoxLayout;
    columnButtons->addWidget(btnInsertColumn);
    columnButtons->addWidget(btnDeleteColumn);
    columnButtons->addStretch();
    columnsLayout->addLayout(columnButtons);
    auto* indexesPage = new QWidget;
    auto* indexesLayout = new QVBoxLayout(indexesPage);
    indexesLayout->addWidget(grdIndexes, 1);
    auto* indexButtons = new QHBoxLayout;
    indexButtons->addWidget(btnInsertIndex);
    indexButtons->addWidget(btnDeleteIndex);
    indexButtons->addStretch();
    indexesLayout->addLayout(indexButtons);
    pages = new QTabWidget(this);
    pages->addTab(columnsPage, QStringLiteral("&Columns"));
    // Without the tab, grdIndexes still exists and IndexRows still reads it, empty unless
    // ShowTableInfo filled it.
    if (creator.ShowIndexes()) pages->addTab(indexesPage, QStringLiteral("Inde&xes"));

    memSql = new QPlainTextEdit(this);
    memSql->setReadOnly(true);
    // Page 0 holds the tabs and page 1 the SQL. The View SQL button picks its action from
    // currentIndex.
    views = new QStackedWidget(this);
    views->addWidget(pages);
    views->addWidget(memSql);

    auto* header = new QFormLayout;
    header->addRow(QStringLiteral("&Table Name"), edtTableName);
    header->addRow(lblSchema, cbbSchema);
    header->addRow(QStringLiteral("Field T&ype "), cbbFieldType);
    btnViewSql = new QPushButton(QStringLiteral("View S&QL"), this);
    btnOk = new QPushButton(QStringLiteral("OK"), this);
    btnOk->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(NewHelpButton(this, QStringLiteral("target-database.html#create-table")));
    buttons->addWidget(btnViewSql);
    buttons->addStretch();
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    AddHelpKey(this, [] { return QStringLiteral("target-database.html#create-table"); });
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(header);
    layout->addWidget(views, 1);
    layout->addLayout(buttons);
    // The starting size is about 100 average characters wide and 26 lines high in the dialog's
    // font.
    resize(fontMetrics().averageCharWidth() * 100, fontMetrics().height() * 26);

    // The handlers that reach the creator run inside GuardedCall; the plain row inserts and
    // deletes do not.
    connect(btnOk, &QPushButton::clicked, this, [this] { GuardedCall([this] { OkClicked(); }); });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnViewSql, &QPushButton::clicked, this, [this] {
        GuardedCall([this] { views->currentIndex() == 0 ? ViewSql() : ViewForm(); });
    });
    connect(btnInsertColumn, &QPushButton::clicked, this, [this] { InsertColumn(); });
    connect(btnDeleteColumn, &QPushButton::clicked, this, [this] { DeleteColumn(); });
    connect(btnInsertIndex, &QPushButton::clicked, this, [this] { InsertIndex(); });
    connect(btnDeleteIndex, &QPushButton::clicked, this, [this] { DeleteIndex(); });
    // SetProposal blocks this signal while it resets to index 0, so a new proposal's types are not
    // rewritten by a mode change.
    connect(cbbFieldType, &QComboBox::currentIndexChanged, this,
            [this](int index) { GuardedCall([this, index] { TypeModeChanged(index); }); });
    connect(grdColumns, &QTableWidget::cellChanged, this, &TCreateTableDlg::CellChanged);
}

TCreateTableDlg::~TCreateTableDlg() = default;

// This runs only on the first show. If the visible columns need 900 pixels and the grid is 750
// wide, the dialog grows by 150, within what FitToScreen allows.
void TCreateTableDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (widenedToColumns_) return;
    widenedToColumns_ = true;
    // Wide enough for every column at the font in use (as far as the screen allows), so that
    // no header waits behind the scroll bar.
    const QHeaderView* header = grdColumns->horizontalHeader();
    // The needed width counts the frame on both sides, the row-number header and the vertical
    // scroll bar before it adds the columns.
    int needed = 2 * grdColumns->frameWidth() + grdColumns->verticalHeader()->width() +
                 grdColumns->verticalScrollBar()->sizeHint().width();
    // Each shown column counts the larger of its header hint and its content hint.
    for (int c = 0; c < header->count(); ++c)
        if (!header->isSectionHidden(c))
            needed +=
                std::max(header->sectionSizeHint(c),
                         static_cast<const QAbstractItemView*>(grdColumns)->sizeHintForColumn(c));
    const int missing = needed - grdColumns->width();
    if (missing > 0) FitToScreen(this, size() + QSize(missing, 0));
}

// The creator takes the source first, so the proposed table name and rows below come from it.
void TCreateTableDlg::SetProposal(const std::vector<std::string>& columnKinds,
                                  const std::string& sourceName, const std::string& schema) {
    creator_->SetSource(columnKinds, sourceName, schema);
    cbbSchema->setEditText(Q(schema));
    edtTableName->setText(Q(creator_->ProposedTableName()));
    cbbFieldType->blockSignals(true);
    cbbFieldType->setCurrentIndex(0);
    cbbFieldType->blockSignals(false);
    SetRows(creator_->ProposedRows());
}

void TCreateTableDlg::ShowTableInfo(const TTableInfo& info) {
    // In view mode OkClicked only accepts, and no check or create runs.
    viewMode_ = true;
    // Nothing is created here: the caption says what the window shows.
    setWindowTitle(QStringLiteral("View Table Struct - ") + Q(info.TableName));
    edtTableName->setText(Q(info.TableName));
    edtTableName->setReadOnly(true);
    cbbSchema->setEditText(Q(info.Schema));
    std::vector<TCreateTableRow> rows;
    for (const std::string& name : info.FieldNames) {
        TCreateTableRow row;
        row.Name = name;
        // Each value is looked up by field name; a missing flag word reads as false through
        // BoolWordDef.
        row.Type = info.FieldTypes.Values(name);
        row.DefaultValue = info.DefaultValues.Values(name);
        row.NotNull = BoolWordDef(info.NotNull.Values(name), false);
        row.PrimaryKey = BoolWordDef(info.PrimaryKey.Values(name), false);
        row.AutoIncrement = BoolWordDef(info.AutoIncrement.Values(name), false);
        rows.push_back(row);
    }
    SetRows(rows);
    grdIndexes->setRowCount(0);
    for (std::size_t i = 0; i < info.Indexes.Count(); ++i) {
        TCreateIndexRow row;
        row.Name = info.Indexes.Name(i);
        row.Columns = info.Indexes.Value(i);
        // Only a kind of exactly "UNIQUE" counts as unique; any other kind shows as NON_UNIQUE.
        row.Unique = info.IndexKinds.Values(row.Name) == "UNIQUE";
        AddIndexRow(row);
    }
    // Rows can no longer be added or removed, and with Cancel hidden OK is the way out.
    for (QPushButton* b : {btnInsertColumn, btnDeleteColumn, btnInsertIndex, btnDeleteIndex})
        b->setVisible(false);
    cbbFieldType->setEnabled(false);
    btnCancel->setVisible(false);
}

void TCreateTableDlg::AddColumnRow(const TCreateTableRow& row) {
    // The NOT NULL item is set before the key items exist. Without the flag, CellChanged would try
    // to clear key cells that are not there yet.
    filling_ = true;
    const int r = grdColumns->rowCount();
    grdColumns->insertRow(r);
    grdColumns->setItem(r, colName, new QTableWidgetItem(Q(row.Name)));
    QStringList vocabulary;
    // The creator's type vocabulary is read again for each row, and the type cell stays editable
    // for types outside it.
    for (const std::string& t : creator_->Creator().TypeVocabulary()) vocabulary << Q(t);
    grdColumns->setCellWidget(r, colType, ChoiceBox(vocabulary, Q(row.Type), true));
    grdColumns->setItem(r, colDefault, new QTableWidgetItem(Q(row.DefaultValue)));
    grdColumns->setItem(r, colNotNull, CheckItem(row.NotNull));
    grdColumns->setItem(r, colPrimaryKey, CheckItem(row.PrimaryKey));
    grdColumns->setItem(r, colAutoIncrement, CheckItem(row.AutoIncrement));
    filling_ = false;
}

void TCreateTableDlg::AddIndexRow(const TCreateIndexRow& row) {
    const int r = grdIndexes->rowCount();
    grdIndexes->insertRow(r);
    grdIndexes->setItem(r, 0, new QTableWidgetItem(Q(row.Name)));
    grdIndexes->setItem(r, 1, new QTableWidgetItem(Q(row.Columns)));
    grdIndexes->setCellWidget(
        r, 2,
        ChoiceBox({QStringLiteral("UNIQUE"), QStringLiteral("NON_UNIQUE")},
                  row.Unique ? QStringLiteral("UNIQUE") : QStringLiteral("NON_UNIQUE"), false));
}

void TCreateTableDlg::SetRows(const std::vector<TCreateTableRow>& rows) {
    // Old rows are dropped first, so the grid holds exactly the given rows in their order.
    grdColumns->setRowCount(0);
    for (const TCreateTableRow& row : rows) AddColumnRow(row);
}

std::vector<TCreateTableRow> TCreateTableDlg::Rows() const {
    std::vector<TCreateTableRow> rows;
    // The rows come back in grid order, with the hidden columns included.
    for (int r = 0; r < grdColumns->rowCount(); ++r) {
        TCreateTableRow row;
        row.Name = S(Text(grdColumns, r, colName));
        row.Type = S(Text(grdColumns, r, colType));
        row.DefaultValue = S(Text(grdColumns, r, colDefault));
        row.NotNull = Checked(grdColumns, r, colNotNull);
        row.PrimaryKey = Checked(grdColumns, r, colPrimaryKey);
        row.AutoIncrement = Checked(grdColumns, r, colAutoIncrement);
        rows.push_back(row);
    }
    return rows;
}

std::vector<TCreateIndexRow> TCreateTableDlg::IndexRows() const {
    std::vector<TCreateIndexRow> rows;
    for (int r = 0; r < grdIndexes->rowCount(); ++r) {
        TCreateIndexRow row;
        row.Name = S(Text(grdIndexes, r, 0));
        row.Columns = S(Text(grdIndexes, r, 1));
        row.Unique = Text(grdIndexes, r, 2) == QStringLiteral("UNIQUE");
        rows.push_back(row);
    }
    return rows;
}

void TCreateTableDlg::CellChanged(int row, int column) {
    // Without NOT NULL a column can be neither key nor auto increment.
    if (filling_ || column != colNotNull || Checked(grdColumns, row, colNotNull)) return;
    // The flag stays set while the key and auto-increment marks are cleared, so those edits do not
    // come back here.
    filling_ = true;
    grdColumns->item(row, colPrimaryKey)->setCheckState(Qt::Unchecked);
    grdColumns->item(row, colAutoIncrement)->setCheckState(Qt::Unchecked);
    filling_ = false;
}

void TCreateTableDlg::TypeModeChanged(int index) {
    // A negative index comes from an emptied combo and leaves the rows alone.
    if (index < 0) return;
    std::vector<TCreateTableRow> rows = Rows();
    // The creator rewrites the rows' types for the mode's name. Only the type cells are written
    // back; names, defaults and flags keep their grid values.
    creator_->ApplyTypeMode(S(cbbFieldType->itemText(index)), rows);
    // The loop stops at the shorter of the grid and the returned rows.
    for (int r = 0; r < grdColumns->rowCount() && r < static_cast<int>(rows.size()); ++r) {
        if (auto* combo = qobject_cast<QComboBox*>(grdColumns->cellWidget(r, colType))) {
            const int i = combo->findText(Q(rows[r].Type), Qt::MatchFixedString);
            if (i >= 0)
                combo->setCurrentIndex(i);
            else
                combo->setEditText(Q(rows[r].Type));
        }
    }
}

void TCreateTableDlg::InsertColumn() {
    TCreateTableRow row;
    // The new row has an empty name, the creator's default type and every flag false; the cursor
    // moves to its name cell.
    row.Type = creator_->Creator().DefaultColumnType();
    AddColumnRow(row);
    grdColumns->setCurrentCell(grdColumns->rowCount() - 1, colName);
}

void TCreateTableDlg::DeleteColumn() {
    // With no current row (-1), nothing is removed.
    const int r = grdColumns->currentRow();
    if (r >= 0) grdColumns->removeRow(r);
}

void TCreateTableDlg::InsertIndex() {
    AddIndexRow(TCreateIndexRow{});
    grdIndexes->setCurrentCell(grdIndexes->rowCount() - 1, 0);
}

void TCreateTableDlg::DeleteIndex() {
    const int r = grdIndexes->currentRow();
    if (r >= 0) grdIndexes->removeRow(r);
}

void TCreateTableDlg::ViewSql() {
    // The SQL is built from the form as it stands, without the creator's Check, so it can show a
    // definition that OK would refuse.
    memSql->setPlainText(Q(creator_->ViewSql(S(edtTableName->text()), Rows(), IndexRows())));
    views->setCurrentIndex(1);
    btnViewSql->setText(QStringLiteral("View F&orm"));
}

void TCreateTableDlg::ViewForm() {
    views->setCurrentIndex(0);
    btnViewSql->setText(QStringLiteral("View S&QL"));
}

void TCreateTableDlg::OkClicked() {
    if (viewMode_) {
        accept();
        return;
    }
    std::vector<TCreateTableRow> rows = Rows();
    const std::vector<TCreateIndexRow> indexes = IndexRows();
    // Check gets the rows by reference and may clear their primary-key flags; an empty string
    // means the definition passed.
    const std::string problem = creator_->Check(S(edtTableName->text()), rows, indexes);
    if (!problem.empty()) {
        // A cleared primary-key mark shows in the grid.
        for (int r = 0; r < grdColumns->rowCount() && r < static_cast<int>(rows.size()); ++r) {
            if (!rows[r].PrimaryKey && Checked(grdColumns, r, colPrimaryKey)) {
                grdColumns->item(r, colPrimaryKey)->setCheckState(Qt::Unchecked);
            }
        }
        Presenter().ShowMessage(this, Q(problem));
        return;
    }
    bool created = false;
    {
        // The wait cursor covers only Execute and is restored before the result window opens.
        TWaitCursor wait;
        created = creator_->Execute(S(edtTableName->text()), rows, indexes);
    }
    // The result window shows the creator's SQL after both success and failure. On failure the
    // dialog stays open, so the definition can be edited and OK pressed again.
    TSqlMessageForm result(
        created ? QStringLiteral("Table created.") : QStringLiteral("Table create failed."),
        Q(creator_->SqlText()), this);
    Presenter().ExecDialog(&result);
    if (created) accept();
}

}  // namespace quarnel
