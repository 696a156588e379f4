/*
 * Builds the main window: the source and target object trees on the left, the tabbed query windows
 * on the right, and the actions, menus and tool bar that drive logon, conversion wizards,
 * sessions, queries and tools. The actions must exist before the trees' pop-ups and the menus, and
 * the tool bar buttons before SetLoggedOnState. So the constructor calls CreateActions, builds the
 * views, then calls CreateMenus and SetLoggedOnState in that order. Mongo query windows and target
 * SQL windows go through two form managers that share one pager, so logoff can close them all. The
 * logon on first show runs after the window appears, then opens a start-up session or the launch
 * dialog.
 */
#include "ui/MainForm.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "app/App.h"
#include "source/MongoObjectFactory.h"
#include "target/DBDictionary.h"
#include "target/DBObjectFactory.h"
#include "ui/BatchFileDlg.h"
#include "ui/ConvertWizard.h"
#include "ui/HelpWindow.h"
#include "ui/InfoForms.h"
#include "ui/LogonForms.h"
#include "ui/MDIPager.h"
#include "ui/ObjectViews.h"
#include "ui/QueryForms.h"
#include "ui/ScreenFit.h"
#include "ui/StartTaskForm.h"
#include "ui/UiPresenter.h"
#include "ui/WizardLauncher.h"
#include "util/AppConfig.h"
#include "util/Folders.h"

namespace quarnel {

namespace {

QAction* NewAction(QObject* parent, const QString& caption, const QString& name,
                   const QString& hint = QString()) {
    auto* action = new QAction(caption, parent);
    action->setObjectName(name);
    // The tooltip is set only when a hint is given; otherwise the action keeps its default.
    if (!hint.isEmpty()) action->setToolTip(hint);
    return action;
}

// The conversion captions with the letters of the menus: C, Q, S and T.
QString WithMnemonic(const char* caption, int kind) {
    QString text = QLatin1String(caption);
    // Kinds 0 to 2 put the '&' before the first letter; kind 3 holds -1, so the '&' goes before
    // the word "Tables" and its T becomes the access key. kind must be 0 to 3.
    static const int positions[4] = {0, 0, 0, -1};
    int at = positions[kind];
    if (at < 0) at = static_cast<int>(text.indexOf(QLatin1String("Tables")));
    text.insert(at, QLatin1Char('&'));
    return text;
}

QToolButton* DropDownButton(QToolBar* bar, const QString& caption, const QString& hint,
                            QMenu* menu) {
    auto* button = new QToolButton(bar);
    button->setText(caption);
    // With no hint, the caption doubles as the tooltip.
    button->setToolTip(hint.isEmpty() ? caption : hint);
    button->setMenu(menu);
    // InstantPopup makes a click open the menu at once; the button has no action of its own.
    button->setPopupMode(QToolButton::InstantPopup);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    bar->addWidget(button);
    return button;
}

}  // namespace

TMainForm::TMainForm(TMongoObjectFactory& mongo, TDBObjectFactory& target, QWidget* parent)
    : QMainWindow(parent),
      mongo_(mongo),
      target_(target),
      facade_(std::make_unique<TDBFacade>(&target)) {
    setWindowTitle(QStringLiteral("Quarnel"));
    CreateActions();

    // Left panel: the two object trees.
    pgcObjects = new QTabWidget;
    tvSource = new QTreeWidget;
    pgcObjects->addTab(tvSource, QStringLiteral("Source MongoDB"));
    auto* targetPage = new QWidget;
    lblSchema = new QLabel(QStringLiteral("Schema"), targetPage);
    cbbSchema = new QComboBox(targetPage);
    tvTarget = new QTreeWidget(targetPage);
    auto* schemaRow = new QHBoxLayout;
    schemaRow->addWidget(lblSchema);
    schemaRow->addWidget(cbbSchema, 1);
    auto* targetLayout = new QVBoxLayout(targetPage);
    targetLayout->setContentsMargins(0, 0, 0, 0);
    targetLayout->addLayout(schemaRow);
    targetLayout->addWidget(tvTarget, 1);
    pgcObjects->addTab(targetPage, QStringLiteral("Target DB"));

    // Right: the query windows with their tabs.
    auto* right = new QWidget;
    tabWindows = new QTabBar(right);
    tabWindows->setExpanding(false);
    mdiArea = new QMdiArea(right);
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->setSpacing(0);
    rightLayout->addWidget(tabWindows);
    rightLayout->addWidget(mdiArea, 1);
    auto* splitter = new QSplitter;
    splitter->addWidget(pgcObjects);
    splitter->addWidget(right);
    // Extra width on resize goes three to one to the query side.
    splitter->setStretchFactor(1, 3);
    // The trees' page shows both of its tabs whole at any font size.
    const int left = std::max(pgcObjects->tabBar()->sizeHint().width() + 8,
                              fontMetrics().averageCharWidth() * 40);
    // Example: a tab bar hint of 250 and an average character width of 7 give max(258, 280) = 280
    // for the trees and 840 for the query side.
    splitter->setSizes({left, left * 3});
    setCentralWidget(splitter);

    // The pager is parented to this window, but the destructor deletes it explicitly before the
    // sub-windows.
    pager_ = new TMDIPager(mdiArea, tabWindows, this);
    mongoForms_ = std::make_unique<TMongoConvertFormManager>(*pager_);
    // Both managers share the one pager, so every query window appears in the same tab bar.
    dbForms_ = std::make_unique<TDBConvertFormManager>(*pager_);
    // The run scripts carry the settings of the connections this window logs on with.
    batchCreator_ = std::make_unique<TLogonBatchFileCreator>(&mongo.GetLogon().GetLogonOption(),
                                                             &target.GetLogon().GetLogonOption());
    // A wizard's "Save && Make Batch File" opens this window's batch-file window.
    SetWizardBatchFileMaker([this](QWidget* parent, const std::string& file) {
        ShowBatchFileDialog(parent, *batchCreator_, Q(file));
    });
    // A table a wizard made or filled is shown and selected in the target tree.
    SetWizardTargetListener([this](const std::string&, const std::string& table) {
        GuardedCall([this, &table] { ShowTargetTable(table); });
    });

    auto* sourcePopup = new QMenu(this);
    auto* targetPopup = new QMenu(this);
    // Both pop-ups hold the same conversion actions, so SetLoggedOnState enables or disables them
    // in every menu at once.
    for (QAction* a : actConversions) {
        sourcePopup->addAction(a);
        targetPopup->addAction(a);
    }
    mongoView_ = new TMongoObjectView(
        tvSource, sourcePopup, [this] { ViewCollectionData(); }, this);
    dbView_ = new TDBObjectView(
        tvTarget, targetPopup, lblSchema, cbbSchema, [this] { ViewTableData(); }, this);
    lblSchema->setVisible(false);
    cbbSchema->setVisible(false);

    CreateMenus();
    // Starts logged off, so only the actions that need no connection are usable.
    SetLoggedOnState(false);
    setWindowTitle(QStringLiteral("Quarnel"));
    // Large fonts or a small screen: the window opens on the screen, never past its edges.
    FitToScreen(this, QSize(1100, 720));
}

TMainForm::~TMainForm() {
    // Both wizard callbacks capture this, so they are cleared before the window goes away.
    SetWizardBatchFileMaker(nullptr);
    SetWizardTargetListener(nullptr);
    // The tabs go first, so that no closing window reaches a tab bar being destroyed; then the
    // query windows, which hold the connections' queries.
    mongoForms_.reset();
    dbForms_.reset();
    // Deleting the pager also drops its connection to the sub-windows' destroyed signals, so the
    // deletions below no longer reach the tab bar.
    delete pager_;
    pager_ = nullptr;
    for (QMdiSubWindow* sub : mdiArea->subWindowList()) delete sub;
}

void TMainForm::CreateActions() {
    actLogon = NewAction(this, QStringLiteral("&Logon"), QStringLiteral("actLogon"));
    actLogoff = NewAction(this, QStringLiteral("Log&off"), QStringLiteral("actLogoff"));
    actExit = NewAction(this, QStringLiteral("E&xit"), QStringLiteral("actExit"));
    actExit->setShortcut(QKeySequence::Quit);
    // Entry i names the action of conversion kind i in kConversionKinds; the session names follow
    // the same order.
    static const char* conversionNames[4] = {"actCollectionToTable", "actQueryToTable",
                                             "actCollectionsToTable", "actCollectionsToTables"};
    static const char* sessionNames[4] = {"actCollectionToTableSession", "actQueryToTableSession",
                                          "actCollectionsToTableSession",
                                          "actCollectionsToTablesSession"};
    for (int i = 0; i < 4; ++i) {
        actConversions[i] = NewAction(this, WithMnemonic(kConversionKinds[i].caption, i),
                                      QLatin1String(conversionNames[i]));
        actSessions[i] = NewAction(this, WithMnemonic(kConversionKinds[i].sessionCaption, i),
                                   QLatin1String(sessionNames[i]));
        // Ctrl+1 to Ctrl+4 start the four conversions; Ctrl+N the first.
        QList<QKeySequence> keys{QKeySequence(Qt::CTRL | (Qt::Key_1 + i))};
        // Prepended, so the New key is the first shortcut of the first conversion and comes before
        // Ctrl+1.
        if (i == 0) keys.prepend(QKeySequence::New);
        actConversions[i]->setShortcuts(keys);
        connect(actConversions[i], &QAction::triggered, this,
                [this, i] { GuardedCall([this, i] { OpenWizard(i, QString()); }); });
        connect(actSessions[i], &QAction::triggered, this,
                [this, i] { GuardedCall([this, i] { OpenSession(i); }); });
    }
    actOpenAnySession = NewAction(this, QStringLiteral("&Open Session File..."),
                                  QStringLiteral("actOpenAnySession"));
    actOpenAnySession->setShortcut(QKeySequence::Open);
    actQuerySource =
        NewAction(this, QStringLiteral("Source DB Sql Q&uery"), QStringLiteral("actQuerySource"));
    actQueryTarget =
        NewAction(this, QStringLiteral("Tar&get DB Sql Query"), QStringLiteral("actQueryTarget"));
    actQueryTarget->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_T));
    actOpenTargetSql = NewAction(this, QStringLiteral("Open Target Sql F&ile"),
                                 QStringLiteral("actOpenTargetSql"));
    actCreateBatchFile =
        NewAction(this, QStringLiteral("Create &Batch File"), QStringLiteral("actCreateBatchFile"));
    actScheduledTasks =
        NewAction(this, QStringLiteral("&Scheduled Tasks"), QStringLiteral("actScheduledTasks"));
    actViewCollectionData =
        NewAction(this, QStringLiteral("View Table Data"), QStringLiteral("actViewCollectionData"));
    actViewTableData =
        NewAction(this, QStringLiteral("View Table Data"), QStringLiteral("actViewTableData"));
    actDatabaseInformation = NewAction(this, QStringLiteral("Database &Information"),
                                       QStringLiteral("actDatabaseInformation"));
    actSelectTask = NewAction(this, QStringLiteral("Select &Task"), QStringLiteral("actSelectTask"),
                              QStringLiteral("Select Task"));
    actShowLog = NewAction(this, QStringLiteral("Show &Log"), QStringLiteral("actShowLog"));
    actOpenExceptionFile = NewAction(this, QStringLiteral("Open &Exception File"),
                                     QStringLiteral("actOpenExceptionFile"));
    actContent = NewAction(this, QStringLiteral("&Content"), QStringLiteral("actContent"));
    actContent->setShortcut(QKeySequence::HelpContents);
    actAbout = NewAction(this, QStringLiteral("&About Quarnel"), QStringLiteral("actAbout"));

    connect(actLogon, &QAction::triggered, this, [this] { GuardedCall([this] { Logon(); }); });
    connect(actLogoff, &QAction::triggered, this, [this] { GuardedCall([this] { Logoff(); }); });
    connect(actExit, &QAction::triggered, this, &QWidget::close);
    connect(actQuerySource, &QAction::triggered, this,
            [this] { GuardedCall([this] { OpenMongoQuery(QStringLiteral(" Query")); }); });
    connect(actQueryTarget, &QAction::triggered, this,
            [this] { GuardedCall([this] { OpenTargetQuery(); }); });
    connect(actOpenTargetSql, &QAction::triggered, this,
            [this] { GuardedCall([this] { OpenTargetSqlFileDialog(); }); });
    connect(actCreateBatchFile, &QAction::triggered, this,
            [this] { GuardedCall([this] { CreateBatchFile(); }); });
    connect(actScheduledTasks, &QAction::triggered, this,
            [this] { GuardedCall([this] { ShowScheduledTasks(); }); });
    connect(actViewCollectionData, &QAction::triggered, this,
            [this] { GuardedCall([this] { ViewCollectionData(); }); });
    connect(actViewTableData, &QAction::triggered, this,
            [this] { GuardedCall([this] { ViewTableData(); }); });
    connect(actDatabaseInformation, &QAction::triggered, this,
            [this] { GuardedCall([this] { ShowDatabaseInformation(); }); });
    connect(actSelectTask, &QAction::triggered, this,
            [this] { GuardedCall([this] { ShowSelectTask(); }); });
    connect(actShowLog, &QAction::triggered, this, [this] { GuardedCall([this] { ShowLog(); }); });
    connect(actOpenExceptionFile, &QAction::triggered, this,
            [this] { GuardedCall([this] { OpenExceptionFile(); }); });
    connect(actContent, &QAction::triggered, this,
            [] { GuardedCall([] { ShowHelp(QStringLiteral("index.html")); }); });
    connect(actOpenAnySession, &QAction::triggered, this,
            [this] { GuardedCall([this] { OpenAnySession(); }); });
    connect(actAbout, &QAction::triggered, this, [this] {
        // The version comes from the application object.
        Presenter().ShowMessage(
            this, QStringLiteral("Quarnel %1\nCopies MongoDB data into SQLite database files.")
                      .arg(QCoreApplication::applicationVersion()));
    });
}

void TMainForm::CreateMenus() {
    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    for (QAction* a : actConversions) file->addAction(a);
    file->addSeparator();
    file->addAction(actOpenAnySession);
    mnuOpenSession = file->addMenu(QStringLiteral("Open Sessio&n"));
    for (QAction* a : actSessions) mnuOpenSession->addAction(a);
    file->addSeparator();
    file->addAction(actQuerySource);
    file->addAction(actQueryTarget);
    file->addAction(actOpenTargetSql);
    file->addSeparator();
    file->addAction(actExit);

    QMenu* database = menuBar()->addMenu(QStringLiteral("&Database"));
    database->addAction(actLogon);
    database->addAction(actLogoff);
    database->addAction(actDatabaseInformation);

    QMenu* tools = menuBar()->addMenu(QStringLiteral("&Tools"));
    tools->addAction(actCreateBatchFile);
    tools->addAction(actScheduledTasks);

    QMenu* window = menuBar()->addMenu(QStringLiteral("&Window"));
    window->addAction(QStringLiteral("&Arrange"), mdiArea, &QMdiArea::tileSubWindows);
    window->addAction(QStringLiteral("&Cascade"), mdiArea, &QMdiArea::cascadeSubWindows);
    window->addAction(QStringLiteral("C&lose"), mdiArea, &QMdiArea::closeActiveSubWindow);
    window->addAction(QStringLiteral("&Minimize All"), this, [this] {
        for (QMdiSubWindow* s : mdiArea->subWindowList()) s->showMinimized();
    });
    // Splits the area's viewport evenly among all sub-windows, in list order, as full-width rows
    // or full-height columns.
    auto tile = [this](bool horizontal) {
        const auto subs = mdiArea->subWindowList();
        if (subs.isEmpty()) return;
        const QRect area = mdiArea->viewport()->rect();
        const int n = static_cast<int>(subs.size());
        for (int i = 0; i < n; ++i) {
            // Each window leaves the maximised or minimised state, which AddChild's showMaximized
            // sets, before it is placed.
            subs[i]->showNormal();
            if (horizontal) {
                // Example: a viewport 600 pixels high and three windows give rows 200 high at y 0,
                // 200 and 400; integer division leaves any remainder pixels empty.
                const int h = area.height() / n;
                subs[i]->setGeometry(0, i * h, area.width(), h);
            } else {
                const int w = area.width() / n;
                subs[i]->setGeometry(i * w, 0, w, area.height());
            }
        }
    };
    // Each action keeps its own copy of tile.
    window->addAction(QStringLiteral("Tile &Horizontally"), this, [tile] { tile(true); });
    window->addAction(QStringLiteral("Tile &Vertically"), this, [tile] { tile(false); });

    QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
    help->addAction(actContent);
    help->addAction(actShowLog);
    help->addAction(actOpenExceptionFile);
    help->addSeparator();
    help->addAction(actAbout);

    QToolBar* bar = addToolBar(QStringLiteral("Main"));
    bar->setObjectName(QStringLiteral("MainToolBar"));
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    bar->addAction(actLogon);
    bar->addAction(actLogoff);
    auto* importMenu = new QMenu(this);
    for (QAction* a : actConversions) importMenu->addAction(a);
    // The buttons are kept in members so that SetLoggedOnState can enable them.
    btnImport =
        DropDownButton(bar, QStringLiteral("&Import Excel"), QStringLiteral("Import"), importMenu);
    auto* sqlMenu = new QMenu(this);
    sqlMenu->addAction(actQueryTarget);
    sqlMenu->addAction(actQuerySource);
    btnSqlQuery = DropDownButton(bar, QStringLiteral("S&ql Query"), QString(), sqlMenu);
    auto* sessionMenu = new QMenu(this);
    for (QAction* a : actSessions) sessionMenu->addAction(a);
    btnOpenSession = DropDownButton(bar, QStringLiteral("Open Sess&ion"),
                                    QStringLiteral("Open Session File"), sessionMenu);
    bar->addAction(actSelectTask);
}

void TMainForm::SetLoggedOnState(bool on) {
    // Logon is enabled only when logged off; every other listed action, the three buttons and the
    // session submenu only when logged on. Exit, help, the log, the exception file, About and the
    // window arrangement are left untouched here.
    loggedOn_ = on;
    actLogon->setEnabled(!on);
    for (QAction* a : {actLogoff, actQuerySource, actQueryTarget, actOpenTargetSql,
                       actCreateBatchFile, actScheduledTasks, actViewCollectionData,
                       actViewTableData, actDatabaseInformation, actSelectTask, actOpenAnySession})
        a->setEnabled(on);
    for (int i = 0; i < 4; ++i) {
        actConversions[i]->setEnabled(on);
        actSessions[i]->setEnabled(on);
    }
    btnImport->setEnabled(on);
    btnSqlQuery->setEnabled(on);
    btnOpenSession->setEnabled(on);
    mnuOpenSession->setEnabled(on);
}

QString TMainForm::TargetKind() const {
    return Q(target_.GetDBType());
}

void TMainForm::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // Only the first show goes on; any later show does nothing.
    if (shown_) return;
    shown_ = true;
    if (!LogonOnFirstShow) return;
    // Deferred to the event loop so the window finishes showing before the logon dialog opens.
    QTimer::singleShot(0, this, [this] {
        GuardedCall([this] {
            // Logon is offered when either side is not connected; if either is still not connected
            // afterwards, for example after a cancelled form, nothing else opens.
            if (!mongo_.GetLogon().IsConnected() || !target_.GetLogon().IsConnected()) Logon();
            if (!mongo_.GetLogon().IsConnected() || !target_.GetLogon().IsConnected()) return;
            if (!SessionToOpen.isEmpty()) {
                // A session file given at start (a double-click on it) opens in its wizard.
                const QString file = SessionToOpen;
                // Cleared before opening, so the start-up session opens only once.
                SessionToOpen.clear();
                const int kind = ConversionKindOfFile(S(file));
                // A file whose kind is not known (-1) opens as kind 0.
                OpenWizard(kind < 0 ? 0 : kind, file);
                return;
            }
            ShowLaunchOnce();
        });
    });
}

bool TMainForm::Logon() {
    TBrevandLogonForm logon(mongo_, target_, this);
    // When Run returns false, nothing in this window changes.
    if (!logon.Run()) return false;
    SetLoggedOnState(true);
    mongoView_->Bind(mongo_);
    pgcObjects->setTabText(0, QStringLiteral("Mongo (Source)"));
    dbView_->Bind(target_);
    pgcObjects->setTabText(1, TargetKind() + QStringLiteral(" (Target)"));
    setWindowTitle(QStringLiteral("Quarnel -- Source Mongo: ") +
                   Q(mongo_.GetLogon().GetConnectionText()) + QStringLiteral("  Target ") +
                   TargetKind() + QStringLiteral(": ") + Q(target_.GetLogon().GetConnectionText()));
    return true;
}

void TMainForm::Logoff() {
    // Open results hold statements of the target connection: release them before it closes.
    for (QMdiSubWindow* sub : mdiArea->subWindowList()) {
        if (auto* form = qobject_cast<TSqlForm*>(sub->widget())) form->grid->Model()->Close();
    }
    mongo_.GetLogon().Disconnect();
    facade_->Disconnect();
    // If either connection stays open, the window keeps its logged-on state and its query windows.
    if (mongo_.GetLogon().IsConnected() || facade_->IsConnected()) return;
    SetLoggedOnState(false);
    mongoView_->Clear();
    dbView_->Clear();
    // Each window closes through the pager, which removes its tab when the window is destroyed.
    mongoForms_->CloseAll();
    dbForms_->CloseAll();
    // After the windows: a maximised child puts its own caption back when it closes.
    setWindowTitle(QStringLiteral("Quarnel -- Not Logged On"));
}

TMongoQueryForm* TMainForm::OpenMongoQuery(const QString& title) {
    auto* form = new TMongoQueryForm(mongo_);
    // The manager and pager take the form over; it is returned so the caller can fill it in or run
    // it.
    mongoForms_->AddChild(form, title);
    return form;
}

TSqlForm* TMainForm::OpenTargetQuery() {
    auto* form = new TSqlForm(target_);
    dbForms_->AddChild(form, QStringLiteral("Target ") + TargetKind() + QStringLiteral(": Query"));
    return form;
}

TSqlForm* TMainForm::OpenTargetSqlFile(const QString& fileName) {
    auto* form = new TSqlForm(target_);
    try {
        // No window owns the form yet, so a failed load deletes it here and rethrows; no tab is
        // made for a file that did not load.
        form->LoadFile(fileName);
    } catch (...) {
        delete form;
        throw;
    }
    // The tab shows only the file's name, without its folder.
    dbForms_->AddChild(form, QStringLiteral("Target ") + TargetKind() + QStringLiteral(": ") +
                                 QFileInfo(fileName).fileName());
    return form;
}

void TMainForm::OpenTargetSqlFileDialog() {
    const QString file =
        Presenter().OpenFileName(this, QStringLiteral("Open Target Sql File"),
                                 QStringLiteral("Sql File (*.sql)|*.sql"), QStringLiteral("sql"));
    // An empty name means the dialog was cancelled.
    if (!file.isEmpty()) OpenTargetSqlFile(file);
}

void TMainForm::ViewCollectionData() {
    const std::string collection = mongoView_->SelectedCollection();
    if (collection.empty()) {
        Presenter().ShowMessage(this, QStringLiteral("Please select a collection."));
        return;
    }
    // Example: a collection named orders gives db.orders.find().limit(20), which is used both as
    // the caption, after a leading space, and as the query that runs.
    const QString query = Q("db." + collection + ".find().limit(20)");
    TMongoQueryForm* form = OpenMongoQuery(QStringLiteral(" ") + query);
    form->SetTextAndRun(query);
}

void TMainForm::ViewTableData() {
    const std::string table = dbView_->SelectedTableOrView();
    if (table.empty()) {
        Presenter().ShowMessage(this, QStringLiteral("Please select a ") + TargetKind() +
                                          QStringLiteral(" table or view."));
        return;
    }
    const std::string sql =
        target_.GetDictionary().GetSelectAllSql(S(cbbSchema->currentText()), table);
    auto* form = new TSqlForm(target_);
    form->edtSql->setPlainText(Q(sql));
    // The tab caption carries the whole statement.
    dbForms_->AddChild(form,
                       QStringLiteral("Target ") + TargetKind() + QStringLiteral(": ") + Q(sql));
    form->Run();
}

void TMainForm::OpenWizard(int kind, const QString& sessionFile) {
    // The wizard runs beside this window; raising this one now would hide it. A new session
    // starts from the collection selected in the source tree.
    const QString collection =
        sessionFile.isEmpty() ? Q(mongoView_->SelectedCollection()) : QString();
    // kind indexes kConversionKinds and must be 0 to 3.
    OpenConversionWizard(this, kConversionKinds[kind].convertType, sessionFile, collection);
}

void TMainForm::OpenAnySession() {
    const QString file = Presenter().OpenFileName(this, QStringLiteral("Open Session File"),
                                                  QLatin1String(AnySessionFilter()), QString());
    if (file.isEmpty()) return;
    const int kind = ConversionKindOfFile(S(file));
    // A file of another name still opens when its own keys tell its kind.
    OpenWizard(kind < 0 ? 0 : kind, file);
}

void TMainForm::ShowTargetTable(const std::string& table) {
    // A wizard may report a table after logoff; the tree is then left alone.
    if (!loggedOn_) return;
    // Page 1 of the object tabs is the target tree.
    pgcObjects->setCurrentIndex(1);
    dbView_->ShowTable(table);
}

void TMainForm::OpenSession(int kind) {
    const QString file = Presenter().OpenFileName(
        this, QLatin1String(kConversionKinds[kind].sessionCaption),
        QLatin1String(kConversionKinds[kind].filter), QLatin1String(kConversionKinds[kind].ext));
    if (!file.isEmpty()) OpenWizard(kind, file);
}

void TMainForm::ShowDatabaseInformation() {
    TBrevandInfoDlg dialog(&mongo_, &target_, this);
    Presenter().ExecDialog(&dialog);
}

void TMainForm::ShowLog() {
    TLogForm dialog(this);
    Presenter().ExecDialog(&dialog);
}

void TMainForm::OpenExceptionFile() {
    const std::string appName =
        TApp::Exists() ? TApp::Instance().AppName() : std::string("quarnel");
    const QString file = Q(GetAppDataFolder(appName) + "exception.log");
    // A missing file is reported in a message instead of being opened.
    if (!QFileInfo::exists(file)) {
        Presenter().ShowMessage(this, QStringLiteral("File %1 not exists.").arg(file));
        return;
    }
    Presenter().OpenWithDefaultProgram(file);
}

void TMainForm::ShowSelectTask() {
    TStartTaskForm dialog(*this);
    Presenter().ExecDialog(&dialog);
}

void TMainForm::ShowLaunchOnce() {
    // The launch dialog appears at most once per window, and only when the configuration's
    // ShowLaunch is set.
    if (launchShown_ || !GetAppConfig().ShowLaunch) return;
    launchShown_ = true;
    ShowSelectTask();
}

void TMainForm::CreateBatchFile() {
    // No file name is passed here, whereas the wizard callback passes the file it saved.
    ShowBatchFileDialog(this, *batchCreator_, QString());
}

void TMainForm::ShowScheduledTasks() {
    // The window works on the scheduler held by the same batch creator that writes the run
    // scripts.
    ShowScheduledTasksWindow(this, batchCreator_->Scheduler());
}

}  // namespace quarnel
