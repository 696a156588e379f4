/*
 * Implements two query windows and a data viewer that share small helpers for toolbar actions,
 * editors and UTF-8 file reads and writes. TMongoQueryForm runs mongo shell text: find text is
 * kept in pagedText_ and shown one page at a time by ShowPage, which tracks page_ and enables
 * Previous and Next; count text shows a single number; any other text shows the lines it returns.
 * TSqlForm first fills in DEFINE values and asks the user for any macros left. It then either
 * opens a query into its data grid or splits a script into statements, runs them in order and
 * reports each one. TSqlMruList keeps the recent SQL files in the registry, and TViewDataForm
 * opens a given statement into a grid when it is constructed.
 */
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
#include "ui/MongoShell.h"
#include "ui/SqlDefines.h"
#include "ui/SqlHighlighter.h"
#include "ui/SqlMessageForm.h"
#include "ui/UiPresenter.h"
#include "util/Registry.h"

namespace quarnel {

namespace {

// These filters and the default extensions are passed to the presenter's open and save dialogs.
const QString kMongoFilter = QStringLiteral("Mongo Query File (*.mq)|*.mq");
const QString kSqlFilter = QStringLiteral("Sql file (*.sql)|*.sql");

// The hint is set both as the tooltip and as the status tip; the action is returned so that
// callers can add shortcuts, make it checkable or disable it.
QAction* ToolAction(QToolBar* bar, const QString& caption, const QString& hint) {
    QAction* action = bar->addAction(caption);
    action->setToolTip(hint);
    action->setStatusTip(hint);
    return action;
}

// Reads the whole file as UTF-8 and throws runtime_error with Qt's error text when it cannot be
// opened; the callers run inside GuardedCall, which receives that exception.
QString ReadTextFile(const QString& fileName) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        throw std::runtime_error("Cannot open file " + S(fileName) + ". " + S(file.errorString()));
    }
    return QString::fromUtf8(file.readAll());
}

void WriteTextFile(const QString& fileName, const QString& text) {
    QFile file(fileName);
    // Truncate stops a shorter text from leaving the tail of the old file behind; write returns -1
    // on failure, which raises the same error as a failed open.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text.toUtf8()) < 0) {
        throw std::runtime_error("Cannot write file " + S(fileName) + ". " + S(file.errorString()));
    }
}

// The editor starts without wrapping, in a monospace font with a typewriter style hint. The
// highlighter is created on the editor's document, and its pointer is not kept.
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
    // The 'g' format with Qt's default precision of 6 drops trailing zeros: 1234 ms gives "1.234"
    // and 2000 ms gives "2".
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
    // F8 and F5 both run. Because the action is also added to the form itself, the
    // WidgetWithChildrenShortcut context makes these keys work while focus is in the editor or the
    // result memo.
    actRun->setShortcuts({QKeySequence(Qt::Key_F8), QKeySequence(Qt::Key_F5)});
    actRun->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(actRun);
    actStop = ToolAction(toolBar, QStringLiteral("Stop Execute"), QStringLiteral("Stop Fetch"));
    actStop->setEnabled(false);
    actWordWrap = ToolAction(toolBar, QStringLiteral("Word Wrap"), QStringLiteral("Word Wrap"));
    actWordWrap->setCheckable(true);
    toolBar->addSeparator();
    // The page buttons stay disabled until a find returns a page with more records after it.
    actPreviousPage = ToolAction(toolBar, QStringLiteral("< Previous"),
                                 QStringLiteral("Previous page (Ctrl+PgUp)"));
    actPreviousPage->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_PageUp));
    actPreviousPage->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    actNextPage =
        ToolAction(toolBar, QStringLiteral("Next >"), QStringLiteral("Next page (Ctrl+PgDown)"));
    actNextPage->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_PageDown));
    actNextPage->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(actPreviousPage);
    addAction(actNextPage);
    actPreviousPage->setEnabled(false);
    actNextPage->setEnabled(false);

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

    // Run and the paging slots catch errors around their server calls and write them into the
    // result memo, so they are not wrapped in GuardedCall as open and save are.
    connect(actRun, &QAction::triggered, this, [this] { Run(); });
    connect(actNextPage, &QAction::triggered, this, [this] { NextPage(); });
    connect(actPreviousPage, &QAction::triggered, this, [this] { PreviousPage(); });
    connect(actOpen, &QAction::triggered, this, [this] { GuardedCall([this] { OpenFile(); }); });
    connect(actSave, &QAction::triggered, this, [this] { GuardedCall([this] { SaveFile(); }); });
    connect(actClear, &QAction::triggered, edtQuery, &QPlainTextEdit::clear);
    connect(actWordWrap, &QAction::toggled, this, [this](bool on) {
        edtQuery->setLineWrapMode(on ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
    });
}

void TMongoQueryForm::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Focusing the editor each time the form is shown lets typing go straight into the query.
    edtQuery->setFocus();
}

void TMongoQueryForm::Run() {
    statusBar->clearMessage();
    const std::string text = S(edtQuery->toPlainText());
    TLog::Global().Debug(text);
    // The paging state is reset before anything runs, so that Next and Previous from an earlier
    // find cannot page the new text.
    pagedText_.clear();
    page_ = 0;
    actPreviousPage->setEnabled(false);
    actNextPage->setEnabled(false);
    // A find is not run here: its text becomes the paged text and ShowPage(0) fetches the first
    // page.
    if (IsFindText(text)) {
        pagedText_ = text;
        ShowPage(0);
        return;
    }
    QElapsedTimer timer;
    timer.start();
    try {
        if (IsCountText(text)) {
            int64_t count = 0;
            {
                // The wait cursor's scope ends before the elapsed time is read and the result is
                // written, so the normal cursor is back when the number appears.
                TWaitCursor wait;
                count = RunCountText(factory_.GetConnection().Wire(), text);
            }
            durationMs_ = timer.elapsed();
            memResult->setPlainText(QString::number(count));
            statusBar->showMessage(QStringLiteral("Count: %1 documents in %2 seconds. ")
                                       .arg(count)
                                       .arg(SecondsText(durationMs_)));
            return;
        }
        std::vector<std::string> lines;
        {
            TWaitCursor wait;
            RunQueryText(factory_.GetConnection().Wire(), text, lines, 0);
        }
        durationMs_ = timer.elapsed();
        QStringList out;
        for (const std::string& line : lines) out << Q(line);
        // A script's result is shown too; only a run that brought nothing back is "Empty".
        memResult->setPlainText(out.isEmpty() ? QStringLiteral("Empty")
                                              : out.join(QLatin1Char('\n')));
        memResult->verticalScrollBar()->setValue(0);
        statusBar->showMessage(QStringLiteral("First 0 records in ") + SecondsText(durationMs_) +
                               QStringLiteral(" seconds. "));
    } catch (const std::exception& e) {
        durationMs_ = timer.elapsed();
        const std::string message = e.what();
        // An error whose text contains "Unknown BSON element" is shown as "Executed"; any other
        // message is shown as it is.
        memResult->setPlainText(message.find("Unknown BSON element") != std::string::npos
                                    ? QStringLiteral("Executed")
                                    : Q(message));
    }
}

// Fetches PageSize documents starting at page*PageSize. If PageSize were 50, page 2 would start at
// 100 and the status would read "Records 101 to 150" for a full page. page_ changes only after a
// successful fetch, so a failed page keeps the page number that was shown before.
void TMongoQueryForm::ShowPage(int page) {
    QElapsedTimer timer;
    timer.start();
    try {
        TShellPage result;
        {
            TWaitCursor wait;
            result =
                RunFindPage(factory_.GetConnection().Wire(), pagedText_, page * PageSize, PageSize);
        }
        durationMs_ = timer.elapsed();
        page_ = page;
        QStringList out;
        for (const std::string& doc : result.Documents) out << Q(doc);
        memResult->setPlainText(out.isEmpty() ? QStringLiteral("Empty")
                                              : out.join(QLatin1Char('\n')));
        memResult->verticalScrollBar()->setValue(0);
        const int count = static_cast<int>(result.Documents.size());
        QString status;
        if (page == 0) {
            // On the first page, "First " is added only when 20 or fewer documents came back.
            // Fifteen documents give "First 15 records in ..."; thirty give "30 records in ...".
            status = (count <= 20 ? QStringLiteral("First ") : QString()) + QString::number(count) +
                     QStringLiteral(" records in ") + SecondsText(durationMs_) +
                     QStringLiteral(" seconds. ");
        } else {
            status = QStringLiteral("Records %1 to %2 in %3 seconds. ")
                         .arg(page * PageSize + 1)
                         .arg(page * PageSize + count)
                         .arg(SecondsText(durationMs_));
        }
        // Only the More flag of the result decides whether Next is enabled, so the last page
        // disables it even when that page is full.
        if (result.More) status += QStringLiteral(" More records: Next > (Ctrl+PgDown).");
        statusBar->showMessage(status);
        actPreviousPage->setEnabled(page > 0);
        actNextPage->setEnabled(result.More);
    } catch (const std::exception& e) {
        durationMs_ = timer.elapsed();
        const std::string message = e.what();
        memResult->setPlainText(message.find("Unknown BSON element") != std::string::npos
                                    ? QStringLiteral("Executed")
                                    : Q(message));
        // After a failure Next is disabled, while Previous follows the page still recorded in
        // page_.
        actNextPage->setEnabled(false);
        actPreviousPage->setEnabled(page_ > 0);
    }
}

void TMongoQueryForm::NextPage() {
    // These checks repeat the button states, so a call from elsewhere cannot page without find
    // text or past the last page.
    if (!pagedText_.empty() && actNextPage->isEnabled()) ShowPage(page_ + 1);
}

void TMongoQueryForm::PreviousPage() {
    if (!pagedText_.empty() && page_ > 0) ShowPage(page_ - 1);
}

void TMongoQueryForm::OpenFile() {
    const QString file =
        Presenter().OpenFileName(this, QStringLiteral("Open"), kMongoFilter, QStringLiteral("mq"));
    // An empty name means the dialog was cancelled; otherwise the file's text replaces the whole
    // editor.
    if (file.isEmpty()) return;
    edtQuery->setPlainText(ReadTextFile(file));
}

void TMongoQueryForm::SaveFile() {
    // An empty editor is never saved.
    if (edtQuery->toPlainText().isEmpty()) return;
    const QString file = WithDefaultExt(
        Presenter().SaveFileName(this, QStringLiteral("Save"), kMongoFilter, QStringLiteral("mq")),
        QStringLiteral("mq"));
    // This check relies on WithDefaultExt keeping a cancelled, empty name empty.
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
    // The form is a child of the stack dialog and is destroyed with it when this function returns.
    auto* form = new TMongoQueryForm(factory, &dialog);
    auto* layout = new QVBoxLayout(&dialog);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(form);
    dialog.resize(720, 520);
    // The text is run before the dialog is executed, so the first result is already in place when
    // the window opens.
    form->SetTextAndRun(text);
    Presenter().ExecDialog(&dialog);
}

// ---- TSqlMruList ----------------------------------------------------------------------------

namespace {
const std::string kSqlFileListKey = std::string(kAppRegistryKey) + "\\SqlFileList";
}

void TSqlMruList::Add(const std::string& fileName) {
    // Each call opens a fresh store; TRecentList does the ordering and storing under the
    // SqlFileList key.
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
    // The Recent button opens its menu at once on click; the menu is filled on aboutToShow, so it
    // lists the files added since the last time it opened.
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
    // The results area shows either the information memo or the grid; ShowInfo, AddInfoError and
    // RunQuery switch between them, and ShowsGrid reports which one is showing.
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
    // Ctrl+C on the grid view has WidgetShortcut context, so it fires only while the view has
    // focus and copies the selection, whereas the Copy button copies the whole grid.
    copySelection->setShortcut(QKeySequence::Copy);
    copySelection->setShortcutContext(Qt::WidgetShortcut);
    grid->View()->addAction(copySelection);
    connect(copySelection, &QAction::triggered, this,
            [this] { QApplication::clipboard()->setText(grid->SelectionText()); });

    // Every action that can fail goes through GuardedCall; only Clear and Word Wrap are connected
    // directly.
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
    // Closing the model releases the open result before the form and its grid go away.
    grid->Model()->Close();
}

void TSqlForm::ShowInfo(const QString& html) {
    memInfo->setHtml(html);
    results->setCurrentWidget(memInfo);
}

void TSqlForm::AddInfoError(const QString& message) {
    // The message is HTML-escaped first, then its line breaks become <br>, so an error text with
    // markup characters shows literally in red.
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
    // The previous result is closed and "Executing..." is shown before any work starts.
    grid->Model()->Close();
    ShowInfo(QStringLiteral("Executing..."));
    startMs_ = QDateTime::currentMSecsSinceEpoch();
    QString selected = edtSql->textCursor().selectedText();
    // QTextCursor::selectedText gives line breaks as U+2029 paragraph separators; they become
    // newlines again so that a selected multi-line statement keeps its lines.
    selected.replace(QChar(0x2029), QLatin1Char('\n'));
    // A selection is run on its own; with no selection the whole editor text is run.
    std::string text = S(selected.isEmpty() ? edtSql->toPlainText() : selected);
    TSqlConnection& connection = factory_.GetConnection();
    // The helper decides from the raw text, before any define is substituted, whether counting is
    // wanted; RunQuery counts only when CountsRecords also accepts the final statement.
    bool count = factory_.GetDictionary().Helper().CountRecords(&connection, text);
    TLog::Global().Debug(text);

    text = SubstituteDefines(text, ParseDefines(text));
    for (const std::string& macro : RemainingMacros(text)) {
        // A cancelled prompt clears the value, so the macro is replaced with an empty string
        // rather than being left in the text.
        QString value;
        if (!Presenter().InputText(this, QStringLiteral("Set Value"),
                                   QStringLiteral("Enter value for \"%1\"").arg(Q(macro)), value))
            value.clear();
        text = ReplaceMacro(text, macro, S(value));
    }
    // lastRunText_ keeps the substituted text, DEFINE lines included.
    lastRunText_ = text;
    // The DEFINE lines are for this window only; the database never sees them.
    const std::string statement = WithoutDefineLines(text);
    if (IsQueryText(statement)) {
        RunQuery(statement, count && CountsRecords(statement));
    } else {
        RunScript(statement);
    }
}

// Opens the statement into the grid. If the first attempt throws exactly "Invalid expression", it
// is tried once more; any other error, or a second failure, goes to the information memo in red,
// and the grid is not shown.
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
    // -1 means no count. With a count of 12 the status reads "12 record(s)  0.35 second(s)";
    // without one it reads only "0.35 second(s)".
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

namespace {
// One statement as a short line of text: its first 80 characters, line breaks as blanks.
QString StatementHead(const std::string& statement) {
    // simplified() turns line breaks and runs of blanks into single spaces. A longer text is cut
    // to 77 characters plus "...", which is 80 in all, and escaped because it goes into HTML.
    QString head = Q(statement).simplified();
    if (head.size() > 80) head = head.left(77) + QStringLiteral("...");
    return head.toHtmlEscaped();
}

QString RowsText(long long n) {
    // Gives 1 as "1 row" and every other number with "rows", so 0 gives "0 rows".
    return n == 1 ? QStringLiteral("1 row") : QString::number(n) + QStringLiteral(" rows");
}
}  // namespace

// Runs the split statements in order, each with its own TSqlQuery. A statement that affected rows
// is reported with its row count, and any other statement as "done", followed by the start of its
// text.
void TSqlForm::RunScript(const std::string& text) {
    TSqlConnection& connection = factory_.GetConnection();
    const std::vector<std::string> statements = SplitSqlScript(text);
    const int count = static_cast<int>(statements.size());
    long long total = 0;
    // Every statement that ran is reported with what it did, so that work done before a failing
    // statement is never hidden.
    QStringList done;
    for (int i = 0; i < count; ++i) {
        const std::string& statement = statements[i];
        const QString number = QStringLiteral("Statement %1").arg(i + 1);
        try {
            TSqlQuery query(&connection);
            query.SetSQL(statement);
            const int affected = query.Execute();
            done << number + QStringLiteral(": ") +
                        (affected > 0 ? RowsText(affected) + QStringLiteral(" affected")
                                      : QStringLiteral("done")) +
                        QStringLiteral(" &nbsp; <i>") + StatementHead(statement) +
                        QStringLiteral("</i>");
            if (affected > 0) {
                total += affected;
                // Progress appears only when the running total lands exactly on a multiple of
                // 1000: totals of 999 then 1000 show it, while 999 then 1001 do not. processEvents
                // lets the window repaint during a long script.
                if (total % 1000 == 0) {
                    ShowInfo(QStringLiteral("Executing... %1 Affected").arg(total));
                    QCoreApplication::processEvents();
                }
            }
        } catch (const std::exception& e) {
            // On failure the memo is cleared and shows, in order: the error, which statement
            // failed and its text, the work done before it with the total so far, and the
            // statements not run.
            ShowInfo(QString());
            AddInfoError(Q(e.what()));
            AddInfoError(QStringLiteral("%1 of %2 failed: %3")
                             .arg(number)
                             .arg(count)
                             .arg(Q(statement).simplified()));
            memInfo->append(QString());
            if (!done.isEmpty()) {
                memInfo->append(QStringLiteral("<b>Carried out before the error (%1 Affected):</b>")
                                    .arg(total));
                for (const QString& line : done) memInfo->append(line);
            }
            // With 5 statements, a failure at i=2 (statement 3) gives "Not run: statements 4 to
            // 5."; at i=3 it gives "Not run: statement 5."; and at the last one, i=4, nothing is
            // added.
            if (i + 2 == count)
                memInfo->append(QStringLiteral("Not run: statement %1.").arg(count));
            else if (i + 2 < count)
                memInfo->append(
                    QStringLiteral("Not run: statements %1 to %2.").arg(i + 2).arg(count));
            // A failed statement may leave the connection in a half state: start it anew.
            try {
                connection.Disconnect();
                connection.Connect();
            } catch (const std::exception& again) {
                // A failure while reconnecting is added as one more red line instead of being
                // thrown.
                AddInfoError(Q(again.what()));
            }
            return;
        }
    }
    // Elapsed time is counted from startMs_, so it includes macro prompts and the time the
    // statements ran.
    const qint64 elapsed = QDateTime::currentMSecsSinceEpoch() - startMs_;
    ShowInfo(QStringLiteral("%1 Affected<br>%2 seconds. ").arg(total).arg(SecondsText(elapsed)));
    // The per-statement list is shown only for scripts of more than one statement; a single
    // statement gets just the total and the time.
    if (count > 1)
        for (const QString& line : done) memInfo->append(line);
}

void TSqlForm::CellClicked(int row, int column) {
    const auto& fields = grid->Model()->Fields();
    // A click outside the model's field range is ignored.
    if (column < 0 || column >= static_cast<int>(fields.size())) return;
    const TFieldType type = fields[column].DataType;
    // Only memo and blob columns open the viewer; other cells do nothing on click.
    if (!IsMemoFieldType(type) && !IsBlobFieldType(type)) return;
    // Bytes are shown as the text they hold.
    TTextViewForm viewer(grid->Model()->CellText(row, column), this);
    Presenter().ExecDialog(&viewer);
}

void TSqlForm::LoadFile(const QString& fileName) {
    // ReadTextFile throws before the add, so a file that cannot be read never enters the recent
    // list.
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
    // Unlike the mongo form, the save is confirmed in the status bar instead of a message box.
    statusBar->showMessage(QStringLiteral("Sql File \"%1\" Saved").arg(file));
}

void TSqlForm::FillRecentMenu() {
    // The menu is cleared first so that opening it again does not duplicate entries. Each item
    // captures its own file name by value.
    mnuRecent->clear();
    for (const std::string& file : TSqlMruList::List()) {
        QAction* item = mnuRecent->addAction(Q(file));
        connect(item, &QAction::triggered, this,
                [this, file] { GuardedCall([this, file] { LoadFile(Q(file)); }); });
    }
}

void TSqlForm::CopyFromGrid() {
    // Copies the whole grid as text, unlike the Ctrl+C shortcut, which copies only the selection.
    QApplication::clipboard()->setText(grid->AllText());
}

void TSqlForm::PasteToGrid() {
    const QModelIndex current = grid->View()->currentIndex();
    // Without a current cell nothing is pasted; otherwise the whole clipboard text goes into that
    // one cell.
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

    // The statement is opened inside the constructor with no catch, so an open failure propagates
    // to whoever creates the dialog.
    TSqlConnection& connection = factory.GetConnection();
    {
        TWaitCursor wait;
        grid->Model()->Open(connection, sql);
    }
    if (factory.GetDictionary().Helper().CountRecords(&connection, sql)) {
        // When counting is wanted but fails, the count label stays empty and the grid still shows.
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
    // Closing the model releases the open result before the dialog and its grid are destroyed.
    grid->Model()->Close();
}

}  // namespace quarnel
