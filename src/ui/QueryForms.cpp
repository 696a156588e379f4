#include "ui/QueryForms.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTableView>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "log/Log.h"
#include "source/MongoObjectFactory.h"
#include "source/MongoUtil.h"
#include "target/DBDictionary.h"
#include "target/DBHelper.h"
#include "target/DBObjectFactory.h"
#include "ui/SqlDefines.h"
#include "ui/SqlHighlighter.h"
#include "ui/SqlMessageForm.h"
#include "ui/UiPresenter.h"
#include "util/Registry.h"

namespace quarnel {

namespace {

const QString kMongoFilter = QStringLiteral("Mongo Query File (*.mq)|*.mq");
const QString kSqlFilter = QStringLiteral("Sql file (*.sql)|*.sql");

QAction* ToolAction(QToolBar* bar, const QString& caption, const QString& hint) {
    QAction* action = bar->addAction(caption);
    action->setToolTip(hint);
    action->setStatusTip(hint);
    return action;
}

QString ReadTextFile(const QString& fileName) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        throw std::runtime_error("Cannot open file " + S(fileName) + ". " + S(file.errorString()));
    }
    return QString::fromUtf8(file.readAll());
}

void WriteTextFile(const QString& fileName, const QString& text) {
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text.toUtf8()) < 0) {
        throw std::runtime_error("Cannot write file " + S(fileName) + ". " + S(file.errorString()));
    }
}

QPlainTextEdit* NewEditor(QWidget* parent, TSqlHighlighter::Language language) {
    auto* editor = new QPlainTextEdit(parent);
    editor->setLineWrapMode(QPlainTextEdit::NoWrap);
    QFont font(QStringLiteral("Monospace"));
    font.setStyleHint(QFont::TypeWriter);
    editor->setFont(font);
    new TSqlHighlighter(editor->document(), language);
    return editor;
}

QString SecondsText(qint64 ms) {
    return QString::number(static_cast<double>(ms) / 1000.0, 'g');
}

}  // namespace

// ---- TMongoQueryForm ------------------------------------------------------------------------

TMongoQueryForm::TMongoQueryForm(TMongoObjectFactory& factory, QWidget* parent)
    : QWidget(parent), factory_(factory) {
    setWindowTitle(QStringLiteral("Query"));
    toolBar = new QToolBar(this);
    actOpen = ToolAction(toolBar, QStringLiteral("Open"), QStringLiteral("Open Sql File"));
    actSave = ToolAction(toolBar, QStringLiteral("Save"), QStringLiteral("Save Sql"));
    actClear = ToolAction(toolBar, QStringLiteral("Clear"), QStringLiteral("Clear Text"));
    actRun = ToolAction(toolBar, QStringLiteral("Run"), QStringLiteral("Execute"));
    actRun->setShortcuts({QKeySequence(Qt::Key_F8), QKeySequence(Qt::Key_F5)});
    actRun->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(actRun);
    actStop = ToolAction(toolBar, QStringLiteral("Stop Execute"), QStringLiteral("Stop Fetch"));
    actStop->setEnabled(false);
    actWordWrap = ToolAction(toolBar, QStringLiteral("Word Wrap"), QStringLiteral("Word Wrap"));
    actWordWrap->setCheckable(true);

    edtQuery = NewEditor(this, TSqlHighlighter::Language::MongoShell);
    memResult = new QPlainTextEdit(this);
    memResult->setReadOnly(true);
    memResult->setLineWrapMode(QPlainTextEdit::NoWrap);
    statusBar = new QStatusBar(this);
    statusBar->setSizeGripEnabled(false);
    auto* splitter = new QSplitter(Qt::Vertical, this);
    splitter->addWidget(edtQuery);
    splitter->addWidget(memResult);
    splitter->setStretchFactor(1, 2);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(toolBar);
    layout->addWidget(splitter, 1);
    layout->addWidget(statusBar);

    connect(actRun, &QAction::triggered, this, [this] { Run(); });
    connect(actOpen, &QAction::triggered, this, [this] { GuardedCall([this] { OpenFile(); }); });
    connect(actSave, &QAction::triggered, this, [this] { GuardedCall([this] { SaveFile(); }); });
    connect(actClear, &QAction::triggered, edtQuery, &QPlainTextEdit::clear);
    connect(actWordWrap, &QAction::toggled, this, [this](bool on) {
        edtQuery->setLineWrapMode(on ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
    });
}

void TMongoQueryForm::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    edtQuery->setFocus();
}

void TMongoQueryForm::Run() {
    statusBar->clearMessage();
    const std::string text = S(edtQuery->toPlainText());
    QElapsedTimer timer;
    timer.start();
    try {
        TLog::Global().Debug(text);
        std::vector<std::string> lines;
        int count = 0;
        {
            TWaitCursor wait;
            count = RunQueryText(factory_.GetConnection().Wire(), text, lines, 0);
        }
        durationMs_ = timer.elapsed();
        QStringList out;
        for (const std::string& line : lines) out << Q(line);
        // A script's result is shown too; only a run that brought nothing back is "Empty".
        memResult->setPlainText(out.isEmpty() ? QStringLiteral("Empty")
                                              : out.join(QLatin1Char('\n')));
        memResult->verticalScrollBar()->setValue(0);
        statusBar->showMessage((count <= 20 ? QStringLiteral("First ") : QString()) +
                               QString::number(count) + QStringLiteral(" records in ") +
                               SecondsText(durationMs_) + QStringLiteral(" seconds. "));
    } catch (const std::exception& e) {
        durationMs_ = timer.elapsed();
        const std::string message = e.what();
        memResult->setPlainText(message.find("Unknown BSON element") != std::string::npos
                                    ? QStringLiteral("Executed")
                                    : Q(message));
    }
}

void TMongoQueryForm::OpenFile() {
    const QString file =
        Presenter().OpenFileName(this, QStringLiteral("Open"), kMongoFilter, QStringLiteral("mq"));
    if (file.isEmpty()) return;
    edtQuery->setPlainText(ReadTextFile(file));
}

void TMongoQueryForm::SaveFile() {
    if (edtQuery->toPlainText().isEmpty()) return;
    const QString file = WithDefaultExt(
        Presenter().SaveFileName(this, QStringLiteral("Save"), kMongoFilter, QStringLiteral("mq")),
        QStringLiteral("mq"));
    if (file.isEmpty()) return;
    WriteTextFile(file, edtQuery->toPlainText());
    Presenter().ShowMessage(this, QStringLiteral("Mongo Query File \"%1\" Saved").arg(file));
}

void TMongoQueryForm::SetTextAndRun(const QString& text) {
    edtQuery->setPlainText(text);
    Run();
}

void TMongoQueryForm::ShowModalWithText(TMongoObjectFactory& factory, const QString& text,
                                        QWidget* parent) {
    QDialog dialog(parent);
    dialog.setWindowTitle(QStringLiteral("Query"));
    auto* form = new TMongoQueryForm(factory, &dialog);
    auto* layout = new QVBoxLayout(&dialog);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(form);
    dialog.resize(720, 520);
    form->SetTextAndRun(text);
    Presenter().ExecDialog(&dialog);
}

// ---- TSqlMruList ----------------------------------------------------------------------------

namespace {
const std::string kSqlFileListKey = std::string(kAppRegistryKey) + "\\SqlFileList";
}

void TSqlMruList::Add(const std::string& fileName) {
    TRegistryStore store;
    TRecentList(store, kSqlFileListKey).Add(fileName);
}

std::vector<std::string> TSqlMruList::List() {
    TRegistryStore store;
    return TRecentList(store, kSqlFileListKey).List();
}

// ---- TSqlForm -------------------------------------------------------------------------------

TSqlForm::TSqlForm(TDBObjectFactory& factory, QWidget* parent)
    : QWidget(parent), factory_(factory) {
    setWindowTitle(QStringLiteral("Query"));
    toolBar = new QToolBar(this);
    actOpen = ToolAction(toolBar, QStringLiteral("Open"), QStringLiteral("Open Sql File"));
    mnuRecent = new QMenu(this);
    auto* recentButton = new QToolButton(this);
    recentButton->setText(QStringLiteral("Recent"));
    recentButton->setToolTip(QStringLiteral("Recent Sql Files"));
    recentButton->setMenu(mnuRecent);
    recentButton->setPopupMode(QToolButton::InstantPopup);
    toolBar->addWidget(recentButton);
    actSave = ToolAction(toolBar, QStringLiteral("Save"), QStringLiteral("Save Sql"));
    actClear = ToolAction(toolBar, QStringLiteral("Clear"), QStringLiteral("Clear Text"));
    actRun = ToolAction(toolBar, QStringLiteral("Run"), QStringLiteral("Execute"));
    actRun->setShortcuts({QKeySequence(Qt::Key_F8), QKeySequence(Qt::Key_F5)});
    actRun->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(actRun);
    actStop = ToolAction(toolBar, QStringLiteral("Stop Execute"), QStringLiteral("Stop Fetch"));
    actStop->setEnabled(false);
    actWordWrap = ToolAction(toolBar, QStringLiteral("Word Wrap"), QStringLiteral("Word Wrap"));
    actWordWrap->setCheckable(true);
    toolBar->addSeparator();
    actCopy = ToolAction(toolBar, QStringLiteral("Copy"), QStringLiteral("Copy From Grid"));
    actPaste = ToolAction(toolBar, QStringLiteral("Paste"), QStringLiteral("Paste To Grid"));

    edtSql = NewEditor(this, TSqlHighlighter::Language::Sql);
    grid = new TDataGrid(this);
    memInfo = new QTextEdit(this);
    memInfo->setReadOnly(true);
    results = new QStackedWidget(this);
    results->addWidget(memInfo);
    results->addWidget(grid);
    statusBar = new QStatusBar(this);
    statusBar->setSizeGripEnabled(false);
    auto* splitter = new QSplitter(Qt::Vertical, this);
    splitter->addWidget(edtSql);
    splitter->addWidget(results);
    splitter->setStretchFactor(1, 2);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(toolBar);
    layout->addWidget(splitter, 1);
    layout->addWidget(statusBar);

    // Copying a selection of the grid with the keyboard copies just that selection.
    auto* copySelection = new QAction(grid->View());
    copySelection->setShortcut(QKeySequence::Copy);
    copySelection->setShortcutContext(Qt::WidgetShortcut);
    grid->View()->addAction(copySelection);
    connect(copySelection, &QAction::triggered, this,
            [this] { QApplication::clipboard()->setText(grid->SelectionText()); });

    connect(actRun, &QAction::triggered, this, [this] { GuardedCall([this] { Run(); }); });
    connect(actOpen, &QAction::triggered, this, [this] { GuardedCall([this] { OpenFile(); }); });
    connect(actSave, &QAction::triggered, this, [this] { GuardedCall([this] { SaveFile(); }); });
    connect(actClear, &QAction::triggered, edtSql, &QPlainTextEdit::clear);
    connect(actCopy, &QAction::triggered, this,
            [this] { GuardedCall([this] { CopyFromGrid(); }); });
    connect(actPaste, &QAction::triggered, this,
            [this] { GuardedCall([this] { PasteToGrid(); }); });
    connect(actWordWrap, &QAction::toggled, this, [this](bool on) {
        edtSql->setLineWrapMode(on ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
    });
    connect(mnuRecent, &QMenu::aboutToShow, this,
            [this] { GuardedCall([this] { FillRecentMenu(); }); });
    connect(grid, &TDataGrid::CellClicked, this, [this](int row, int column) {
        GuardedCall([this, row, column] { CellClicked(row, column); });
    });
}

TSqlForm::~TSqlForm() {
    grid->Model()->Close();
}

void TSqlForm::ShowInfo(const QString& html) {
    memInfo->setHtml(html);
    results->setCurrentWidget(memInfo);
}

void TSqlForm::AddInfoError(const QString& message) {
    memInfo->append(
        QStringLiteral("<span style=\"color:red\">%1</span><br>")
            .arg(message.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>"))));
    results->setCurrentWidget(memInfo);
}

QString TSqlForm::InformationText() const {
    return memInfo->toPlainText();
}

bool TSqlForm::ShowsGrid() const {
    return results->currentWidget() == grid;
}

void TSqlForm::Run() {
    statusBar->clearMessage();
    grid->Model()->Close();
    ShowInfo(QStringLiteral("Executing..."));
    startMs_ = QDateTime::currentMSecsSinceEpoch();
    QString selected = edtSql->textCursor().selectedText();
    selected.replace(QChar(0x2029), QLatin1Char('\n'));
    std::string text = S(selected.isEmpty() ? edtSql->toPlainText() : selected);
    TSqlConnection& connection = factory_.GetConnection();
    bool count = factory_.GetDictionary().Helper().CountRecords(&connection, text);
    TLog::Global().Debug(text);

    text = SubstituteDefines(text, ParseDefines(text));
    for (const std::string& macro : RemainingMacros(text)) {
        QString value;
        if (!Presenter().InputText(this, QStringLiteral("Set Value"),
                                   QStringLiteral("Enter value for \"%1\"").arg(Q(macro)), value))
            value.clear();
        text = ReplaceMacro(text, macro, S(value));
    }
    lastRunText_ = text;
    // The DEFINE lines are for this window only; the database never sees them.
    const std::string statement = WithoutDefineLines(text);
    if (IsQueryText(statement)) {
        RunQuery(statement, count && CountsRecords(statement));
    } else {
        RunScript(statement);
    }
}

void TSqlForm::RunQuery(const std::string& text, bool count) {
    TSqlConnection& connection = factory_.GetConnection();
    try {
        TWaitCursor wait;
        try {
            grid->Model()->Open(connection, text);
        } catch (const std::exception& e) {
            if (std::string(e.what()) != "Invalid expression") throw;
            grid->Model()->Open(connection, text);
        }
    } catch (const std::exception& e) {
        ShowInfo(QString());
        AddInfoError(Q(e.what()));
        return;
    }
    long long records = -1;
    if (count) {
        try {
            records = CountStatementRows(connection, text);
        } catch (const std::exception&) {
            // A statement that cannot be counted is shown without its count.
            records = -1;
        }
    }
    results->setCurrentWidget(grid);
    grid->NarrowColumns();
    const qint64 elapsed = QDateTime::currentMSecsSinceEpoch() - startMs_;
    statusBar->showMessage(
        (records >= 0 ? QString::number(records) + QStringLiteral(" record(s)  ") : QString()) +
        SecondsText(elapsed) + QStringLiteral(" second(s)"));
}

void TSqlForm::RunScript(const std::string& text) {
    TSqlConnection& connection = factory_.GetConnection();
    long long total = 0;
    for (const std::string& statement : SplitSqlScript(text)) {
        try {
            TSqlQuery query(&connection);
            query.SetSQL(statement);
            const int affected = query.Execute();
            if (affected > 0) {
                total += affected;
                if (total % 1000 == 0) {
                    ShowInfo(QStringLiteral("Executing... %1 Affected").arg(total));
                    QCoreApplication::processEvents();
                }
            }
        } catch (const std::exception& e) {
            AddInfoError(Q(e.what()));
            memInfo->append(QString());
            // A failed statement may leave the connection in a half state: start it anew.
            try {
                connection.Disconnect();
                connection.Connect();
            } catch (const std::exception& again) {
                AddInfoError(Q(again.what()));
            }
            return;
        }
    }
    const qint64 elapsed = QDateTime::currentMSecsSinceEpoch() - startMs_;
    ShowInfo(QStringLiteral("%1 Affected<br>%2 seconds. ").arg(total).arg(SecondsText(elapsed)));
}

void TSqlForm::CellClicked(int row, int column) {
    const auto& fields = grid->Model()->Fields();
    if (column < 0 || column >= static_cast<int>(fields.size())) return;
    const TFieldType type = fields[column].DataType;
    if (!IsMemoFieldType(type) && !IsBlobFieldType(type)) return;
    // Bytes are shown as the text they hold.
    TTextViewForm viewer(grid->Model()->CellText(row, column), this);
    Presenter().ExecDialog(&viewer);
}

void TSqlForm::LoadFile(const QString& fileName) {
    edtSql->setPlainText(ReadTextFile(fileName));
    TSqlMruList::Add(S(fileName));
}

void TSqlForm::OpenFile() {
    const QString file = Presenter().OpenFileName(this, QStringLiteral("Open Sql File"), kSqlFilter,
                                                  QStringLiteral("sql"));
    if (!file.isEmpty()) LoadFile(file);
}

void TSqlForm::SaveFile() {
    if (edtSql->toPlainText().isEmpty()) return;
    const QString file = WithDefaultExt(Presenter().SaveFileName(this, QStringLiteral("Save Sql"),
                                                                 kSqlFilter, QStringLiteral("sql")),
                                        QStringLiteral("sql"));
    if (file.isEmpty()) return;
    WriteTextFile(file, edtSql->toPlainText());
    TSqlMruList::Add(S(file));
    statusBar->showMessage(QStringLiteral("Sql File \"%1\" Saved").arg(file));
}

void TSqlForm::FillRecentMenu() {
    mnuRecent->clear();
    for (const std::string& file : TSqlMruList::List()) {
        QAction* item = mnuRecent->addAction(Q(file));
        connect(item, &QAction::triggered, this,
                [this, file] { GuardedCall([this, file] { LoadFile(Q(file)); }); });
    }
}

void TSqlForm::CopyFromGrid() {
    QApplication::clipboard()->setText(grid->AllText());
}

void TSqlForm::PasteToGrid() {
    const QModelIndex current = grid->View()->currentIndex();
    if (!current.isValid()) return;
    grid->Model()->SetCellText(current.row(), current.column(), QApplication::clipboard()->text());
}

// ---- TViewDataForm --------------------------------------------------------------------------

TViewDataForm::TViewDataForm(TDBObjectFactory& factory, const std::string& sql, QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(QStringLiteral("View Data"));
    grid = new TDataGrid(this);
    lblCount = new QLabel(this);
    auto* close = new QPushButton(QStringLiteral("Close"), this);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(lblCount, 1);
    bottom->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(grid, 1);
    layout->addLayout(bottom);
    resize(760, 480);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);

    TSqlConnection& connection = factory.GetConnection();
    {
        TWaitCursor wait;
        grid->Model()->Open(connection, sql);
    }
    if (factory.GetDictionary().Helper().CountRecords(&connection, sql)) {
        try {
            lblCount->setText(QString::number(CountStatementRows(connection, sql)) +
                              QStringLiteral(" Records"));
        } catch (const std::exception&) {
            // Counting is switched off silently.
        }
    }
    grid->NarrowColumns();
}

TViewDataForm::~TViewDataForm() {
    grid->Model()->Close();
}

}  // namespace quarnel
