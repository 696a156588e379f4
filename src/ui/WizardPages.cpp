/*
 * Builds each wizard page's widgets inside the Body and BodyLayout that TWizardDlg supplies, and
 * gives every control an object name equal to its member name. The source pages share
 * TSourceColumnsDlg. Its constructor builds ColumnsBox first, so each subclass lays out its own
 * controls and then adds that group last. The summary and conversion pages extend a base that has
 * already filled BodyLayout, so their extra controls land below it or at a chosen index.
 * TConvertDlg also renders a finished run as rich text with file links. RegisterWizardPages enters
 * one factory per concrete page under the string its ClassName returns.
 */
#include "ui/WizardPages.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QFrame>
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
#include <QUrl>
#include <QVBoxLayout>
#include <string>
#include <vector>

#include "session/DestOptions.h"
#include "source/FlattenedFields.h"
#include "ui/RunOutcome.h"
#include "ui/UiPresenter.h"
#include "ui/WizardFieldMap.h"

namespace quarnel {

namespace {
// Allocates a W from the given constructor arguments and sets its objectName from a Latin-1 name.
// No call here passes a parent, so the widget is owned once the layout it joins is installed on a
// widget.
template <class W, class... A>
W* Named(const char* name, A&&... args) {
    W* w = new W(std::forward<A>(args)...);
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

// A form label whose mnemonic moves the focus to `buddy` (a row of several controls has no
// buddy of its own, and a label without one shows its "&").
QLabel* BuddyLabel(const char* text, QWidget* buddy) {
    auto* label = new QLabel(QString::fromUtf8(text));
    label->setBuddy(buddy);
    return label;
}

// Fills a combo with kLoadTypes in array order, so an item's index is its position in that array.
// TSetTableDlg and TSelectDestDBSchemaDlg each get their own combo named cbbLoadType.
QComboBox* LoadTypeCombo() {
    auto* c = Named<QComboBox>("cbbLoadType");
    for (const char* t : kLoadTypes) c->addItem(QString::fromLatin1(t));
    return c;
}
}  // namespace

TSourceColumnsDlg::TSourceColumnsDlg(QWidget* parent) : TWizardDlg(parent) {
    // The group is a child of Body but is not yet in BodyLayout. Each subclass constructor adds it
    // after its own controls, so the source choice sits above the column options.
    ColumnsBox = new QGroupBox("Col&umns", Body);
    auto* lay = new QVBoxLayout(ColumnsBox);
    auto* find = new QHBoxLayout();
    cbbSampleSize = Named<QComboBox>("cbbSampleSize");
    for (const char* t : kSampleSizeChoices) cbbSampleSize->addItem(QString::fromLatin1(t));
    spnSampleSize = Named<QSpinBox>("spnSampleSize");
    // Accepts counts from 1 to 100000000 and starts at kDefaultDiscoverySize (1000). Per
    // kSampleSizeChoices, only the "first N" and "N at random" choices carry this count.
    spnSampleSize->setRange(1, 100000000);
    spnSampleSize->setValue(kDefaultDiscoverySize);
    cbDocumentOrder = Named<QCheckBox>("cbDocumentOrder", "Order of first appearance");
    cbTypedJson = Named<QCheckBox>("cbTypedJson", "Extended JSON");
    cbTypedJson->setToolTip(
        "Embedded documents and arrays as Extended JSON, which keeps their ObjectIds, dates and "
        "decimals ({\"$oid\": ...}, {\"$date\": ...})");
    // Two rows: the page keeps its width at large font sizes.
    find->addWidget(new QLabel("Columns from:"));
    find->addWidget(cbbSampleSize);
    find->addWidget(spnSampleSize);
    find->addStretch(1);
    lay->addLayout(find);
    auto* shape = new QHBoxLayout();
    shape->addWidget(cbDocumentOrder);
    shape->addWidget(cbTypedJson);
    shape->addStretch(1);
    lay->addLayout(shape);
    spnFlattenDepth = Named<QSpinBox>("spnFlattenDepth");
    spnFlattenDepth->setRange(0, kMaxFlattenDepth);
    // The range starts at 0, and at that minimum the box shows "none" instead of 0; the top is
    // kMaxFlattenDepth.
    spnFlattenDepth->setSpecialValueText("none");
    spnFlattenDepth->setToolTip(
        "Embedded documents down to this many levels become columns: address.street becomes "
        "the column address_street; deeper documents stay JSON");
    auto* flatten = new QHBoxLayout();
    auto* flattenLabel = new QLabel("Embedded documents as columns, &levels:");
    flattenLabel->setBuddy(spnFlattenDepth);
    flatten->addWidget(flattenLabel);
    flatten->addWidget(spnFlattenDepth);
    flatten->addStretch(1);
    lay->addLayout(flatten);
    auto* arrays = new QHBoxLayout();
    cbArrayTables = Named<QCheckBox>("cbArrayTables", "Arrays as child &tables");
    cbArrayTables->setToolTip(
        "Each element of an array becomes a row of the table <table>_<field>, with the _id of "
        "its document and its position");
    arrays->addWidget(cbArrayTables);
    cbDropArrayColumns = Named<QCheckBox>("cbDropArrayColumns", "without their &columns");
    cbDropArrayColumns->setToolTip(
        "A field that only holds arrays gets no column of its own: its child table holds it");
    arrays->addWidget(cbDropArrayColumns);
    arrays->addStretch(1);
    lay->addLayout(arrays);
    lstColumns = Named<QListWidget>("lstColumns");
    // Stretch factor 1 gives the list all the group's spare height, so the option rows above and
    // the button row below keep their natural height.
    lay->addWidget(lstColumns, 1);
    auto* row = new QHBoxLayout();
    btnSelectAll = Named<QPushButton>("btnSelectAll", "Select &All");
    btnSelectNone = Named<QPushButton>("btnSelectNone", "Select N&one");
    cbMapColumns = Named<QCheckBox>("cbMapColumns", "C&hoose columns");
    row->addWidget(btnSelectAll);
    row->addWidget(btnSelectNone);
    row->addStretch(1);
    row->addWidget(cbMapColumns);
    lay->addLayout(row);
    // Reads lstColumns at click time, so it checks whatever items a controller has added since
    // construction. On an empty list it does nothing.
    connect(btnSelectAll, &QPushButton::clicked, this, [this] {
        for (int i = 0; i < lstColumns->count(); ++i)
            lstColumns->item(i)->setCheckState(Qt::Checked);
    });
    // Same loop, clearing every check mark present when clicked.
    connect(btnSelectNone, &QPushButton::clicked, this, [this] {
        for (int i = 0; i < lstColumns->count(); ++i)
            lstColumns->item(i)->setCheckState(Qt::Unchecked);
    });
}

// Places the collection choice above the shared columns group, which exists because the
// TSourceColumnsDlg constructor ran first.
TOpenMongoCollectionDlg::TOpenMongoCollectionDlg(QWidget* parent) : TSourceColumnsDlg(parent) {
    setWindowTitle("Collection To Table");
    auto* form = new QFormLayout();
    cbbCollection = Named<QComboBox>("cbbCollection");
    form->addRow("&Collection:", cbbCollection);
    cbIncludeMongoID = Named<QCheckBox>("cbIncludeMongoID", "Include the _&id field");
    // An empty label text puts the check box in the field column, under the combo box.
    form->addRow("", cbIncludeMongoID);
    BodyLayout->addLayout(form);
    BodyLayout->addWidget(ColumnsBox, 1);
}

TOpenMongoQueryDlg::TOpenMongoQueryDlg(QWidget* parent) : TSourceColumnsDlg(parent) {
    setWindowTitle("Query To Table");
    // A raw string, so the quotes of the example need no escaping. The "&" makes Q the mnemonic,
    // and the buddy is set once memQuery exists.
    auto* prompt = new QLabel(R"(&Query, for example db.customers.find({"age": {"$gt": 30}}):)");
    prompt->setWordWrap(true);
    BodyLayout->addWidget(prompt);
    memQuery = Named<QPlainTextEdit>("memQuery");
    prompt->setBuddy(memQuery);
    // Caps the editor at five line spacings plus 12 pixels for frame and margins. With a 16-pixel
    // line spacing that is 92 pixels.
    memQuery->setMaximumHeight(memQuery->fontMetrics().lineSpacing() * 5 + 12);
    BodyLayout->addWidget(memQuery);
    auto* row = new QHBoxLayout();
    btnPreview = Named<QPushButton>("btnPreview", "&Preview");
    row->addWidget(btnPreview);
    row->addStretch(1);
    BodyLayout->addLayout(row);
    grdPreview = Named<QTableWidget>("grdPreview");
    // The read-only preview is capped at eight line spacings, so ColumnsBox, added last with
    // stretch 1, takes the remaining height.
    grdPreview->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdPreview->setMaximumHeight(grdPreview->fontMetrics().lineSpacing() * 8);
    BodyLayout->addWidget(grdPreview);
    BodyLayout->addWidget(ColumnsBox, 1);
}

// Lists the collections to convert. As with the columns list, select all and none only change the
// check state of the items present when clicked.
TSourceMongoCollectionListDlg::TSourceMongoCollectionListDlg(QWidget* parent) : TWizardDlg(parent) {
    auto* prompt = new QLabel("Choose the &collections to convert:");
    BodyLayout->addWidget(prompt);
    lstCollections = Named<QListWidget>("lstCollections");
    prompt->setBuddy(lstCollections);
    BodyLayout->addWidget(lstCollections, 1);
    auto* row = new QHBoxLayout();
    btnSelectAll = Named<QPushButton>("btnSelectAll", "Select &All");
    btnSelectNone = Named<QPushButton>("btnSelectNone", "Select N&one");
    row->addWidget(btnSelectAll);
    row->addWidget(btnSelectNone);
    row->addStretch(1);
    BodyLayout->addLayout(row);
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
    btnCreateTable = Named<QPushButton>("btnCreateTable", "C&reate Table");
    btnRefreshTables = Named<QPushButton>("btnRefreshTables", "Re&fresh");
    tableRow->addWidget(cbbTable, 1);
    tableRow->addWidget(btnCreateTable);
    tableRow->addWidget(btnRefreshTables);
    // The field is a row of three controls, so it needs BuddyLabel for the mnemonic to focus
    // cbbTable.
    form->addRow(BuddyLabel("&Table:", cbbTable), tableRow);
    auto* loadRow = new QHBoxLayout();
    cbbLoadType = LoadTypeCombo();
    cbbUpdateKey = Named<QComboBox>("cbbUpdateKey");
    // Editable so a key can be typed. It is at least twelve average character widths wide so it
    // stays readable beside the load type combo.
    cbbUpdateKey->setEditable(true);
    cbbUpdateKey->setMinimumWidth(cbbUpdateKey->fontMetrics().averageCharWidth() * 12);
    loadRow->addWidget(cbbLoadType);
    loadRow->addWidget(BuddyLabel("Update &Key:", cbbUpdateKey));
    loadRow->addWidget(cbbUpdateKey, 1);
    form->addRow(BuddyLabel("&Load Type:", cbbLoadType), loadRow);
    auto* sqlRow = new QHBoxLayout();
    edtSqlFile = Named<QLineEdit>("edtSqlFile");
    // The placeholder shows only while the field is empty and is never returned by text().
    edtSqlFile->setPlaceholderText("empty: write into the database");
    cbbEncoding = Named<QComboBox>("cbbEncoding");
    // The SQL-script writer's encodings; empty is its default.
    cbbEncoding->addItems(
        {QString(), "ANSI", "UTF-8", "UTF-8 + BOM", "Unicode", "Unicode Big Endian"});
    sqlRow->addWidget(edtSqlFile, 1);
    sqlRow->addWidget(BuddyLabel("E&ncoding:", cbbEncoding));
    sqlRow->addWidget(cbbEncoding);
    form->addRow(BuddyLabel("Save to S&QL file:", edtSqlFile), sqlRow);
    BodyLayout->addLayout(form);
    grdFields = Named<QTableWidget>("grdFields");
    // The same setup prepares TMapFieldsDlg's grid, so both field maps have one column layout.
    SetupFieldMapGrid(grdFields);
    BodyLayout->addWidget(grdFields, 1);
    auto* row = new QHBoxLayout();
    btnDefaultMap = Named<QPushButton>("btnDefaultMap", "&Default Map");
    row->addWidget(btnDefaultMap);
    row->addStretch(1);
    BodyLayout->addLayout(row);
}

TSelectDestDBSchemaDlg::TSelectDestDBSchemaDlg(QWidget* parent) : TWizardDlg(parent) {
    auto* form = new QFormLayout();
    cbbSchema = Named<QComboBox>("cbbSchema");
    cbbSchema->setEditable(true);
    // The label is kept as a member rather than passed as row text, so SetSchemasShown can hide it
    // together with the combo.
    lblSchema = new QLabel("&Schema:");
    lblSchema->setBuddy(cbbSchema);
    form->addRow(lblSchema, cbbSchema);
    cbbLoadType = LoadTypeCombo();
    form->addRow("&Load Type:", cbbLoadType);
    BodyLayout->addLayout(form);
    BodyLayout->addStretch(1);
}

// Shows or hides both parts of the schema row together; the load type row stays visible either
// way.
void TSelectDestDBSchemaDlg::SetSchemasShown(bool shown) {
    lblSchema->setVisible(shown);
    cbbSchema->setVisible(shown);
}

TItemMapDlg::TItemMapDlg(QWidget* parent) : TWizardDlg(parent) {
    grdItems = Named<QTableWidget>("grdItems");
    // The column count is the enum's last member, so it stays in step with the column indexes used
    // for the widths below.
    grdItems->setColumnCount(colCount);
    grdItems->setHorizontalHeaderLabels({"", "Source", "Destination"});
    grdItems->setColumnWidth(colChecked, 30);
    grdItems->setColumnWidth(colSource, 220);
    grdItems->setColumnWidth(colDest, 240);
    // Hides the row numbers, leaving the check column first on each row.
    grdItems->verticalHeader()->setVisible(false);
    BodyLayout->addWidget(grdItems, 1);
    auto* row = new QHBoxLayout();
    btnMapFields = Named<QPushButton>("btnMapFields", "&Map Fields");
    row->addWidget(btnMapFields);
    row->addStretch(1);
    BodyLayout->addLayout(row);
}

TSummaryDlg::TSummaryDlg(QWidget* parent) : TWizardDlg(parent) {
    memSummary = Named<QPlainTextEdit>("memSummary");
    memSummary->setReadOnly(true);
    // A fixed 90-pixel cap keeps the summary text from crowding out the rows group and the options
    // below it.
    memSummary->setMaximumHeight(90);
    BodyLayout->addWidget(memSummary);
    auto* rows = new QGroupBox("Rows", Body);
    auto* rl = new QHBoxLayout(rows);
    // Both buttons have the group box as parent, so Qt's auto-exclusivity makes them one choice.
    // All rows starts checked.
    rbAllRows = Named<QRadioButton>("rbAllRows", "A&ll rows");
    rbPartRows = Named<QRadioButton>("rbPartRows", "&Rows:");
    rbAllRows->setChecked(true);
    edtLoadRows = Named<QSpinBox>("edtLoadRows");
    // The spin boxes take any non-negative int, up to 2147483647, the largest 32-bit int.
    edtLoadRows->setRange(0, 2147483647);
    edtSkipRows = Named<QSpinBox>("edtSkipRows");
    edtSkipRows->setRange(0, 2147483647);
    // Room for nine digits and the arrows; the largest count would make the row wider than a
    // small screen.
    for (QSpinBox* box : {edtLoadRows, edtSkipRows})
        box->setMinimumWidth(box->fontMetrics().horizontalAdvance(QStringLiteral("9999999999")) +
                             24);
    auto* skip = new QLabel("S&kip:");
    skip->setBuddy(edtSkipRows);
    rl->addWidget(rbAllRows);
    rl->addWidget(rbPartRows);
    rl->addWidget(edtLoadRows);
    rl->addWidget(skip);
    rl->addWidget(edtSkipRows);
    rl->addStretch(1);
    // The group is as tall as its one row; extra height goes to the preview (or below).
    rows->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    BodyLayout->addWidget(rows);
    auto* misc = new QFormLayout();
    edtErrorsToAllow = Named<QSpinBox>("edtErrorsToAllow");
    edtErrorsToAllow->setRange(0, 2147483647);
    misc->addRow("&Errors to allow (0: no limit):", edtErrorsToAllow);
    edtLogFile = Named<QLineEdit>("edtLogFile");
    misc->addRow("Lo&g file:", edtLogFile);
    BodyLayout->addLayout(misc);
    // Relabels the inherited Next button on this page and on every summary page derived from it.
    btnNext->setText("&Convert");
}

// Runs after the TSummaryDlg constructor, so the preview label and grid go below the options form.
// Stretch 1 gives the grid the spare height that the fixed-height rows group leaves.
TPreviewSummaryDlg::TPreviewSummaryDlg(QWidget* parent) : TSummaryDlg(parent) {
    auto* label = new QLabel("Pre&view:");
    BodyLayout->addWidget(label);
    grdPreview = Named<QTableWidget>("grdPreview");
    grdPreview->setEditTriggers(QAbstractItemView::NoEditTriggers);
    label->setBuddy(grdPreview);
    BodyLayout->addWidget(grdPreview, 1);
}

TSimpleSummaryDlg::TSimpleSummaryDlg(QWidget* parent) : TSummaryDlg(parent) {
    // Without a preview the page's controls stay at the top.
    BodyLayout->addStretch(1);
}

TConvertDlg::TConvertDlg(QWidget* parent) : TWizardDlg(parent) {
    // The bar and its percentage share a row; the status and error lines have the page's whole
    // width and wrap, so that the closing line with the table is read whole.
    auto* barRow = new QHBoxLayout();
    pbProgress = Named<QProgressBar>("pbProgress");
    lblPercent = Named<QLabel>("lblPercent");
    lblPercent->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Reserves the width of "100 %" plus 8 pixels, so the bar does not shift as the percentage
    // grows from one digit to three.
    lblPercent->setMinimumWidth(lblPercent->fontMetrics().horizontalAdvance("100 %") + 8);
    barRow->addWidget(pbProgress, 1);
    barRow->addWidget(lblPercent);
    BodyLayout->addLayout(barRow);
    lblStatus = Named<QLabel>("lblStatus");
    lblStatus->setWordWrap(true);
    // Mouse selection lets a status or error line be copied.
    lblStatus->setTextInteractionFlags(Qt::TextSelectableByMouse);
    BodyLayout->addWidget(lblStatus);
    lblError = Named<QLabel>("lblError");
    lblError->setWordWrap(true);
    lblError->setTextInteractionFlags(Qt::TextSelectableByMouse);
    BodyLayout->addWidget(lblError);

    fraOutcome = Named<QFrame>("fraOutcome");
    fraOutcome->setFrameShape(QFrame::StyledPanel);
    auto* outcome = new QVBoxLayout(fraOutcome);
    lblOutcome = Named<QLabel>("lblOutcome");
    QFont verdict = lblOutcome->font();
    verdict.setBold(true);
    // Bold and 15 percent larger than the label's default point size; for example, 9 pt becomes
    // 10.35 pt.
    verdict.setPointSizeF(verdict.pointSizeF() * 1.15);
    lblOutcome->setFont(verdict);
    lblOutcomeDetails = Named<QLabel>("lblOutcomeDetails");
    lblOutcomeDetails->setWordWrap(true);
    // Rich text with browser interaction makes FileLink's anchors clickable. The label does not
    // open links itself, so each click arrives through linkActivated.
    lblOutcomeDetails->setTextFormat(Qt::RichText);
    lblOutcomeDetails->setTextInteractionFlags(Qt::TextBrowserInteraction);
    outcome->addWidget(lblOutcome);
    outcome->addWidget(lblOutcomeDetails);
    // Hidden until ShowOutcome has a verdict to show.
    fraOutcome->setVisible(false);
    BodyLayout->addWidget(fraOutcome);
    connect(lblOutcomeDetails, &QLabel::linkActivated, this, [this](const QString& link) {
        // The href is the file URL that FileLink built, so toLocalFile turns it back into a path
        // before it is opened. The call runs inside GuardedCall.
        GuardedCall([link] { Presenter().OpenWithDefaultProgram(QUrl(link).toLocalFile()); });
    });

    memOutput = Named<QPlainTextEdit>("memOutput");
    memOutput->setReadOnly(true);
    // The output memo takes the page's spare height; TOutputAllDlg inserts its grid just before
    // this widget.
    BodyLayout->addWidget(memOutput, 1);
    auto* row = new QHBoxLayout();
    btnStop = Named<QPushButton>("btnStop", "&Stop");
    btnSaveSession = Named<QPushButton>("btnSaveSession", "S&ave Session");
    btnView = Named<QPushButton>("btnView", "&View Table");
    btnView->setToolTip("Show the rows of the converted table");
    row->addWidget(btnStop);
    row->addWidget(btnSaveSession);
    row->addWidget(btnView);
    row->addStretch(1);
    BodyLayout->addLayout(row);
    // Next stays off on the conversion page. SetRunning(false) then sets the idle state of the
    // other buttons.
    btnNext->setEnabled(false);
    SetRunning(false);
}

namespace {
QString FileLink(const std::string& file) {
    const QString path = QString::fromStdString(file);
    return QString("<a href=\"%1\">%2</a>")
        .arg(QUrl::fromLocalFile(path).toString().toHtmlEscaped(), path.toHtmlEscaped());
}

// A row error names the row, the columns and the statement over many lines; its first line and
// the database's own message (the last line) tell what happened.
std::string ShortError(const std::string& text) {
    std::vector<std::string> lines;
    std::string line;
    // The appended newline flushes the last line. Each CR or LF ends a line, so a CRLF yields an
    // empty line, which is dropped like any line of only spaces. Leading spaces are trimmed.
    for (char c : text + "\n") {
        if (c == '\r' || c == '\n') {
            const auto b = line.find_first_not_of(' ');
            if (b != std::string::npos) lines.push_back(line.substr(b));
            line.clear();
        } else {
            line += c;
        }
    }
    // Text with no non-blank line comes back unchanged, and a single line comes back trimmed.
    // Otherwise the first and last lines are joined: "Row 3 rejected\n  id: 7\n  constraint
    // failed" gives "Row 3 rejected ... constraint failed".
    if (lines.empty()) return text;
    if (lines.size() == 1) return lines.front();
    return lines.front() + " ... " + lines.back();
}

// Escapes first and then replaces line breaks, so the inserted <br> tags stay unescaped. CRLF is
// replaced before LF so no CR is left before a break.
QString Html(const std::string& text) {
    return QString::fromStdString(text)
        .toHtmlEscaped()
        .replace("\r\n", "<br>")
        .replace('\n', "<br>");
}
}  // namespace

void TConvertDlg::ShowOutcome(const TRunOutcome& outcome, const std::string& logFile) {
    const TRunVerdict verdict = outcome.Verdict();
    // A None verdict hides the panel instead of showing an empty one.
    if (verdict == TRunVerdict::None) {
        ClearOutcome();
        return;
    }
    // Green and "Succeeded" are the defaults for every verdict other than Partly and Failed.
    QColor colour(0, 128, 0);
    QString headline = "Succeeded";
    if (verdict == TRunVerdict::Partly) {
        colour = QColor(128, 0, 128);
        headline = "Partly converted";
    } else if (verdict == TRunVerdict::Failed) {
        colour = QColor(192, 0, 0);
        headline = "Failed";
    }
    lblOutcome->setText(headline);
    // The colour goes through the label's palette as WindowText, the role QLabel draws its text
    // with.
    QPalette p = lblOutcome->palette();
    p.setColor(QPalette::WindowText, colour);
    lblOutcome->setPalette(p);

    QStringList lines;
    // The counts go in through arg and need no escaping. Table names, paths and the error below
    // are escaped because the label renders rich text.
    lines << QString("Rows written: <b>%1</b> &nbsp;&nbsp; Rows rejected: <b>%2</b>")
                 .arg(outcome.Written())
                 .arg(outcome.Rejected());
    QStringList tables;
    for (const auto& t : outcome.Tables()) tables << QString::fromStdString(t).toHtmlEscaped();
    if (!tables.isEmpty())
        lines << (tables.size() == 1 ? "Table: " : "Tables: ") + tables.join(", ");
    for (const auto& file : outcome.BadFiles()) lines << "Rejected rows: " + FileLink(file);
    const std::string error = outcome.FirstError();
    // The panel shows only the shortened first error.
    if (!error.empty()) lines << "Error: " + Html(ShortError(error));
    // The whole error, with every column of a failed row, stays in the messages and the hint.
    lblOutcomeDetails->setToolTip(QString::fromStdString(error));
    if (!logFile.empty()) lines << "Log file: " + FileLink(logFile);
    // The label renders each <br> as a line break.
    lblOutcomeDetails->setText(lines.join("<br>"));
    fraOutcome->setVisible(true);
}

// Empties both labels and hides the frame, as the constructor left it.
void TConvertDlg::ClearOutcome() {
    lblOutcome->clear();
    lblOutcomeDetails->clear();
    fraOutcome->setVisible(false);
}

// Stores the flag that Running() reports. Next is not touched, so it keeps whatever state the
// constructor or a controller gave it.
void TConvertDlg::SetRunning(bool running) {
    FRunning = running;
    btnBack->setEnabled(!running);
    btnClose->setEnabled(!running);
    btnSaveSession->setEnabled(!running);
    btnView->setEnabled(!running);
    btnStop->setEnabled(running);
}

QStringList TConvertDlg::OutputLines() const {
    // Splits on LF only and drops empty lines, so a CR before an LF would stay at the end of its
    // line.
    return memOutput->toPlainText().split('\n', Qt::SkipEmptyParts);
}

TOutputAllDlg::TOutputAllDlg(QWidget* parent) : TConvertDlg(parent) {
    grdItems = Named<QTableWidget>("grdItems");
    // colColumns, the enum's last member, is the column count: four columns, from Source to
    // Destination.
    grdItems->setColumnCount(colColumns);
    grdItems->setHorizontalHeaderLabels({"Source", "Status", "Converted", "Destination"});
    grdItems->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdItems->verticalHeader()->setVisible(false);
    grdItems->setColumnWidth(colSource, 200);
    // Source gets a fixed width, and the last column, Destination, stretches to the grid's right
    // edge.
    grdItems->horizontalHeader()->setStretchLastSection(true);
    // The grid goes above the memo.
    BodyLayout->insertWidget(BodyLayout->indexOf(memOutput), grdItems, 1);
}

// A dialog outside the wizard's page sequence that edits one source's field map. OK validates
// before closing; Cancel rejects at once.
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
    // OK goes through OkClicked so the rows are checked before the dialog accepts.
    connect(btnOk, &QPushButton::clicked, this, &TMapFieldsDlg::OkClicked);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TMapFieldsDlg::OkClicked() {
    // accept() runs only when CheckFieldMapRows returns an empty string; any other text is the
    // message shown.
    const std::string message = CheckFieldMapRows(ReadFieldMapGrid(grdFields), false, "");
    if (!message.empty()) {
        WizardMessage(this, message);
        return;
    }
    accept();
}

// Each string matches the page's ClassName, so a page created by name reports the same name. The
// bases TSourceColumnsDlg, TSummaryDlg and TConvertDlg get no entry. Every factory passes its
// parent p to the new page.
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
