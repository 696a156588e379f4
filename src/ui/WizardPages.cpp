#include "ui/WizardPages.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

#include "session/DestOptions.h"
#include "ui/WizardFieldMap.h"

namespace quarnel {

namespace {
template <class W, class... A>
W* Named(const char* name, A&&... args) {
    W* w = new W(std::forward<A>(args)...);
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

QComboBox* LoadTypeCombo() {
    auto* c = Named<QComboBox>("cbbLoadType");
    for (const char* t : kLoadTypes) c->addItem(QString::fromLatin1(t));
    return c;
}
}  // namespace

TSourceColumnsDlg::TSourceColumnsDlg(QWidget* parent) : TWizardDlg(parent) {
    ColumnsBox = new QGroupBox("Columns", Body);
    auto* lay = new QVBoxLayout(ColumnsBox);
    auto* find = new QHBoxLayout();
    cbbSampleSize = Named<QComboBox>("cbbSampleSize");
    for (const char* t : kSampleSizeChoices) cbbSampleSize->addItem(QString::fromLatin1(t));
    spnSampleSize = Named<QSpinBox>("spnSampleSize");
    spnSampleSize->setRange(1, 100000000);
    spnSampleSize->setValue(kDefaultDiscoverySize);
    spnSampleSize->setSuffix(" documents");
    cbDocumentOrder = Named<QCheckBox>("cbDocumentOrder", "Order of first appearance");
    find->addWidget(new QLabel("Find the columns in:"));
    find->addWidget(cbbSampleSize);
    find->addWidget(spnSampleSize);
    find->addStretch(1);
    find->addWidget(cbDocumentOrder);
    lay->addLayout(find);
    lstColumns = Named<QListWidget>("lstColumns");
    lay->addWidget(lstColumns, 1);
    auto* row = new QHBoxLayout();
    btnSelectAll = Named<QPushButton>("btnSelectAll", "Select All");
    btnSelectNone = Named<QPushButton>("btnSelectNone", "Select None");
    cbMapColumns = Named<QCheckBox>("cbMapColumns", "Choose columns");
    row->addWidget(btnSelectAll);
    row->addWidget(btnSelectNone);
    row->addStretch(1);
    row->addWidget(cbMapColumns);
    lay->addLayout(row);
    connect(btnSelectAll, &QPushButton::clicked, this, [this] {
        for (int i = 0; i < lstColumns->count(); ++i)
            lstColumns->item(i)->setCheckState(Qt::Checked);
    });
    connect(btnSelectNone, &QPushButton::clicked, this, [this] {
        for (int i = 0; i < lstColumns->count(); ++i)
            lstColumns->item(i)->setCheckState(Qt::Unchecked);
    });
}

TOpenMongoCollectionDlg::TOpenMongoCollectionDlg(QWidget* parent) : TSourceColumnsDlg(parent) {
    setWindowTitle("Collection To Table");
    auto* form = new QFormLayout();
    cbbCollection = Named<QComboBox>("cbbCollection");
    form->addRow("Collection:", cbbCollection);
    cbIncludeMongoID = Named<QCheckBox>("cbIncludeMongoID", "Include the _id field");
    form->addRow("", cbIncludeMongoID);
    BodyLayout->addLayout(form);
    BodyLayout->addWidget(ColumnsBox, 1);
    btnBack->setEnabled(false);
}

TOpenMongoQueryDlg::TOpenMongoQueryDlg(QWidget* parent) : TSourceColumnsDlg(parent) {
    setWindowTitle("Query To Table");
    BodyLayout->addWidget(
        new QLabel(R"(Query, for example db.customers.find({"age": {"$gt": 30}}):)"));
    memQuery = Named<QPlainTextEdit>("memQuery");
    memQuery->setMaximumHeight(110);
    BodyLayout->addWidget(memQuery);
    auto* row = new QHBoxLayout();
    btnPreview = Named<QPushButton>("btnPreview", "Preview");
    row->addWidget(btnPreview);
    row->addStretch(1);
    BodyLayout->addLayout(row);
    grdPreview = Named<QTableWidget>("grdPreview");
    grdPreview->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdPreview->setMaximumHeight(140);
    BodyLayout->addWidget(grdPreview);
    BodyLayout->addWidget(ColumnsBox, 1);
    btnBack->setEnabled(false);
}

TSourceMongoCollectionListDlg::TSourceMongoCollectionListDlg(QWidget* parent) : TWizardDlg(parent) {
    BodyLayout->addWidget(new QLabel("Choose the collections to convert:"));
    lstCollections = Named<QListWidget>("lstCollections");
    BodyLayout->addWidget(lstCollections, 1);
    auto* row = new QHBoxLayout();
    btnSelectAll = Named<QPushButton>("btnSelectAll", "Select All");
    btnSelectNone = Named<QPushButton>("btnSelectNone", "Select None");
    row->addWidget(btnSelectAll);
    row->addWidget(btnSelectNone);
    row->addStretch(1);
    BodyLayout->addLayout(row);
    btnBack->setEnabled(false);
    connect(btnSelectAll, &QPushButton::clicked, this, [this] {
        for (int i = 0; i < lstCollections->count(); ++i)
            lstCollections->item(i)->setCheckState(Qt::Checked);
    });
    connect(btnSelectNone, &QPushButton::clicked, this, [this] {
        for (int i = 0; i < lstCollections->count(); ++i)
            lstCollections->item(i)->setCheckState(Qt::Unchecked);
    });
}

TSetTableDlg::TSetTableDlg(QWidget* parent) : TWizardDlg(parent) {
    auto* form = new QFormLayout();
    auto* tableRow = new QHBoxLayout();
    cbbTable = Named<QComboBox>("cbbTable");
    cbbTable->setMinimumWidth(220);
    btnCreateTable = Named<QPushButton>("btnCreateTable", "Create Table");
    btnRefreshTables = Named<QPushButton>("btnRefreshTables", "Refresh");
    tableRow->addWidget(cbbTable, 1);
    tableRow->addWidget(btnCreateTable);
    tableRow->addWidget(btnRefreshTables);
    form->addRow("Table:", tableRow);
    auto* loadRow = new QHBoxLayout();
    cbbLoadType = LoadTypeCombo();
    cbbUpdateKey = Named<QComboBox>("cbbUpdateKey");
    cbbUpdateKey->setEditable(true);
    cbbUpdateKey->setMinimumWidth(160);
    loadRow->addWidget(cbbLoadType);
    loadRow->addWidget(new QLabel("Update Key:"));
    loadRow->addWidget(cbbUpdateKey, 1);
    form->addRow("Load Type:", loadRow);
    auto* sqlRow = new QHBoxLayout();
    edtSqlFile = Named<QLineEdit>("edtSqlFile");
    edtSqlFile->setPlaceholderText("empty: write into the database");
    cbbEncoding = Named<QComboBox>("cbbEncoding");
    // The SQL-script writer's encodings; empty is its default.
    cbbEncoding->addItems(
        {QString(), "ANSI", "UTF-8", "UTF-8 + BOM", "Unicode", "Unicode Big Endian"});
    sqlRow->addWidget(edtSqlFile, 1);
    sqlRow->addWidget(new QLabel("Encoding:"));
    sqlRow->addWidget(cbbEncoding);
    form->addRow("Save to SQL file:", sqlRow);
    BodyLayout->addLayout(form);
    grdFields = Named<QTableWidget>("grdFields");
    SetupFieldMapGrid(grdFields);
    BodyLayout->addWidget(grdFields, 1);
    auto* row = new QHBoxLayout();
    btnDefaultMap = Named<QPushButton>("btnDefaultMap", "Default Map");
    row->addWidget(btnDefaultMap);
    row->addStretch(1);
    BodyLayout->addLayout(row);
}

TSelectDestDBSchemaDlg::TSelectDestDBSchemaDlg(QWidget* parent) : TWizardDlg(parent) {
    auto* form = new QFormLayout();
    cbbSchema = Named<QComboBox>("cbbSchema");
    cbbSchema->setEditable(true);
    form->addRow("Schema:", cbbSchema);
    cbbLoadType = LoadTypeCombo();
    form->addRow("Load Type:", cbbLoadType);
    BodyLayout->addLayout(form);
    BodyLayout->addStretch(1);
}

TItemMapDlg::TItemMapDlg(QWidget* parent) : TWizardDlg(parent) {
    grdItems = Named<QTableWidget>("grdItems");
    grdItems->setColumnCount(colCount);
    grdItems->setHorizontalHeaderLabels({"", "Source", "Destination"});
    grdItems->setColumnWidth(colChecked, 30);
    grdItems->setColumnWidth(colSource, 220);
    grdItems->setColumnWidth(colDest, 240);
    grdItems->verticalHeader()->setVisible(false);
    BodyLayout->addWidget(grdItems, 1);
    auto* row = new QHBoxLayout();
    btnMapFields = Named<QPushButton>("btnMapFields", "Map Fields");
    row->addWidget(btnMapFields);
    row->addStretch(1);
    BodyLayout->addLayout(row);
}

TSummaryDlg::TSummaryDlg(QWidget* parent) : TWizardDlg(parent) {
    memSummary = Named<QPlainTextEdit>("memSummary");
    memSummary->setReadOnly(true);
    memSummary->setMaximumHeight(90);
    BodyLayout->addWidget(memSummary);
    auto* rows = new QGroupBox("Rows", Body);
    auto* rl = new QHBoxLayout(rows);
    rbAllRows = Named<QRadioButton>("rbAllRows", "All rows");
    rbPartRows = Named<QRadioButton>("rbPartRows", "Rows:");
    rbAllRows->setChecked(true);
    edtLoadRows = Named<QSpinBox>("edtLoadRows");
    edtLoadRows->setRange(0, 2147483647);
    edtSkipRows = Named<QSpinBox>("edtSkipRows");
    edtSkipRows->setRange(0, 2147483647);
    rl->addWidget(rbAllRows);
    rl->addWidget(rbPartRows);
    rl->addWidget(edtLoadRows);
    rl->addWidget(new QLabel("Skip:"));
    rl->addWidget(edtSkipRows);
    rl->addStretch(1);
    BodyLayout->addWidget(rows);
    auto* misc = new QFormLayout();
    edtErrorsToAllow = Named<QSpinBox>("edtErrorsToAllow");
    edtErrorsToAllow->setRange(0, 2147483647);
    misc->addRow("Errors to allow (0: no limit):", edtErrorsToAllow);
    edtLogFile = Named<QLineEdit>("edtLogFile");
    misc->addRow("Log file:", edtLogFile);
    BodyLayout->addLayout(misc);
    btnNext->setText("Convert");
}

TPreviewSummaryDlg::TPreviewSummaryDlg(QWidget* parent) : TSummaryDlg(parent) {
    BodyLayout->addWidget(new QLabel("Preview:"));
    grdPreview = Named<QTableWidget>("grdPreview");
    grdPreview->setEditTriggers(QAbstractItemView::NoEditTriggers);
    BodyLayout->addWidget(grdPreview, 1);
}

TConvertDlg::TConvertDlg(QWidget* parent) : TWizardDlg(parent) {
    pbProgress = Named<QProgressBar>("pbProgress");
    BodyLayout->addWidget(pbProgress);
    auto* labels = new QHBoxLayout();
    lblStatus = Named<QLabel>("lblStatus");
    lblPercent = Named<QLabel>("lblPercent");
    lblPercent->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lblPercent->setMinimumWidth(lblPercent->fontMetrics().horizontalAdvance("100 %") + 8);
    // A long status line is cut (its hint shows it whole) rather than pushing the percent out.
    lblStatus->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    labels->addWidget(lblStatus, 1);
    labels->addWidget(lblPercent);
    BodyLayout->addLayout(labels);
    lblError = Named<QLabel>("lblError");
    lblError->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    BodyLayout->addWidget(lblError);
    memOutput = Named<QPlainTextEdit>("memOutput");
    memOutput->setReadOnly(true);
    BodyLayout->addWidget(memOutput, 1);
    auto* row = new QHBoxLayout();
    btnStop = Named<QPushButton>("btnStop", "Stop");
    btnSaveSession = Named<QPushButton>("btnSaveSession", "Save Session");
    btnView = Named<QPushButton>("btnView", "View");
    row->addWidget(btnStop);
    row->addWidget(btnSaveSession);
    row->addWidget(btnView);
    row->addStretch(1);
    BodyLayout->addLayout(row);
    btnNext->setEnabled(false);
    SetRunning(false);
}

void TConvertDlg::SetRunning(bool running) {
    FRunning = running;
    btnBack->setEnabled(!running);
    btnClose->setEnabled(!running);
    btnSaveSession->setEnabled(!running);
    btnView->setEnabled(!running);
    btnStop->setEnabled(running);
}

QStringList TConvertDlg::OutputLines() const {
    return memOutput->toPlainText().split('\n', Qt::SkipEmptyParts);
}

TOutputAllDlg::TOutputAllDlg(QWidget* parent) : TConvertDlg(parent) {
    grdItems = Named<QTableWidget>("grdItems");
    grdItems->setColumnCount(colColumns);
    grdItems->setHorizontalHeaderLabels({"Source", "Status", "Converted", "Destination"});
    grdItems->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdItems->verticalHeader()->setVisible(false);
    grdItems->setColumnWidth(colSource, 200);
    grdItems->horizontalHeader()->setStretchLastSection(true);
    // The grid goes above the memo.
    BodyLayout->insertWidget(BodyLayout->indexOf(memOutput), grdItems, 1);
}

TMapFieldsDlg::TMapFieldsDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle("Map Fields");
    resize(640, 420);
    auto* lay = new QVBoxLayout(this);
    lblSource = Named<QLabel>("lblSource");
    lay->addWidget(lblSource);
    grdFields = Named<QTableWidget>("grdFields");
    SetupFieldMapGrid(grdFields);
    lay->addWidget(grdFields, 1);
    auto* row = new QHBoxLayout();
    row->addStretch(1);
    btnOk = Named<QPushButton>("btnOk", "OK");
    btnCancel = Named<QPushButton>("btnCancel", "Cancel");
    row->addWidget(btnOk);
    row->addWidget(btnCancel);
    lay->addLayout(row);
    connect(btnOk, &QPushButton::clicked, this, &TMapFieldsDlg::OkClicked);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TMapFieldsDlg::OkClicked() {
    const std::string message = CheckFieldMapRows(ReadFieldMapGrid(grdFields), false, "");
    if (!message.empty()) {
        WizardMessage(this, message);
        return;
    }
    accept();
}

void RegisterWizardPages() {
    RegisterWizardPage("TOpenMongoCollectionDlg",
                       [](QWidget* p) { return new TOpenMongoCollectionDlg(p); });
    RegisterWizardPage("TOpenMongoQueryDlg", [](QWidget* p) { return new TOpenMongoQueryDlg(p); });
    RegisterWizardPage("TSourceMongoCollectionListDlg",
                       [](QWidget* p) { return new TSourceMongoCollectionListDlg(p); });
    RegisterWizardPage("TSetTableDlg", [](QWidget* p) { return new TSetTableDlg(p); });
    RegisterWizardPage("TSelectDestDBSchemaDlg",
                       [](QWidget* p) { return new TSelectDestDBSchemaDlg(p); });
    RegisterWizardPage("TItemMapDlg", [](QWidget* p) { return new TItemMapDlg(p); });
    RegisterWizardPage("TPreviewSummaryDlg", [](QWidget* p) { return new TPreviewSummaryDlg(p); });
    RegisterWizardPage("TSimpleSummaryDlg", [](QWidget* p) { return new TSimpleSummaryDlg(p); });
    RegisterWizardPage("TOutputDlg", [](QWidget* p) { return new TOutputDlg(p); });
    RegisterWizardPage("TOutputAllDlg", [](QWidget* p) { return new TOutputAllDlg(p); });
}

}  // namespace quarnel
