/*
 * Drives the page-by-page conversion wizard and the run of its session. The wizard makes its pages
 * from the class names the session factory gives, attaches one controller per page part to a model
 * inside the session, and on Next validates and saves the current page's controllers, calls the
 * next page's enter hook and then shows that page. Next on the summary page copies every page into
 * the session and runs it through an execute controller, which pumps window events during the run
 * and collects each item's verdict in an outcome. The 1-to-1, N-to-1 and N-to-N subclasses choose
 * the source and middle pages and the step captions. OpenConvertWizard shares one context among
 * all wizards and keeps a list of open ones, so a session file of a kind already open is loaded
 * into that wizard.
 */
#include "ui/ConvertWizard.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <vector>

#include "app/StopSignals.h"
#include "log/Log.h"
#include "session/ConvertSession.h"
#include "session/ConvertSessionExecutor.h"
#include "session/ConvertSessionObjectFactory.h"
#include "session/DestOptions.h"
#include "session/ItemMapOptions.h"
#include "session/SetOptions.h"
#include "session/SourceOptions.h"
#include "source/MongoGlobalStore.h"
#include "source/MongoUtil.h"
#include "target/DBDictionary.h"
#include "target/DBObjectFactory.h"
#include "target/SqlConnection.h"
#include "ui/ConversionKinds.h"
#include "ui/QueryForms.h"
#include "ui/UiPresenter.h"
#include "ui/WizardPages.h"
#include "util/GlobalStores.h"
#include "util/MyIniFile.h"
#include "util/TextUtil.h"

namespace quarnel {

namespace {

// How often a running conversion lets the window handle its events.
constexpr qint64 kEventIntervalMs = 20;
}  // namespace

// ---- execution ----

TConvertSessionExecuteController::TConvertSessionExecuteController(TWizardContext& context,
                                                                   TConvertSession& session)
    : FContext(context), FSession(session) {}

TConvertSessionExecuteController::~TConvertSessionExecuteController() = default;

// Null when no run has made an executor yet (dynamic_cast of a null pointer gives null) or when
// the factory's executor is of another class.
TConvertSessionExecutor* TConvertSessionExecuteController::Executor() const {
    return dynamic_cast<TConvertSessionExecutor*>(FExecutor.get());
}

// The controls are looked up by object name in the package this controller is attached to, so this
// belongs after Attach.
void TConvertSessionExecuteController::InitUI() {
    FOutputer.SetOutcome(&FOutcome);
    FOutputer.Setup(FPackage->Control<QProgressBar>("pbProgress"),
                    FPackage->Control<QLabel>("lblStatus"),
                    FPackage->Control<QPlainTextEdit>("memOutput"),
                    FPackage->Control<QLabel>("lblError"), FPackage->Control<QLabel>("lblPercent"));
}

bool TConvertSessionExecuteController::Run() {
    FOutcome.Clear();
    // The log file name is emptied before the connection check, so its failure message is not
    // written to the log file of an earlier run.
    FOutputer.SetFileName(std::string());
    if (!FContext.DB || !FContext.DB->GetConnection().Connected()) {
        FOutputer.Clear();
        FOutputer.Output("The SQLite database is not connected.");
        FOutcome.RunFailed("The SQLite database is not connected.");
        return false;
    }
    FOutputer.SetFileName(FSession.MiscOptions().LogFile);
    FOutputer.Clear();
    FOutputer.Output("Converting...");
    // Each run gets a new executor for the session's file; the previous one is released here.
    FExecutor = FContext.SessionFactory->NewExecutor(FSession.FileName);
    // The reference cast throws std::bad_cast when the factory returns another executor class, and
    // Run passes that exception on.
    auto& executor = dynamic_cast<TConvertSessionExecutor&>(*FExecutor);
    executor.SetSession(&FSession);
    executor.SetOutputer(&FOutputer);
    // Every run, one item or many, reports its items' verdicts to the outcome.
    FOutcomeBatch = std::make_unique<TOutcomeBatchOutputer>(FOutcome, PageBatchOutputer());
    executor.SetBatchOutputer(FOutcomeBatch.get());

    // Pending events are handled at most every few milliseconds, not after every row, so a
    // long run keeps its speed while Stop and repaints still get through.
    QElapsedTimer timer;
    timer.start();
    bool signalled = false;
    TConvertRunOptions options;
    // The pump captures the locals timer and signalled by reference; it is valid only until Run
    // returns, which is why the guard below clears it.
    options.ProcessMessages = [&timer, &signalled, &executor] {
        if (timer.elapsed() >= kEventIntervalMs) {
            timer.restart();
            QCoreApplication::processEvents();
        }
        // A stop signal ends the window mode; the run stops first, as Stop stops it.
        if (!signalled && PendingStopSignal() != 0) {
            signalled = true;
            executor.Stop();
        }
    };
    executor.SetRunOptions(std::move(options));
    // The executor outlives this call: its pump, which refers to the locals above, goes with it.
    struct TRunGuard {
        bool& running;
        TSessionExecutor& executor;
        ~TRunGuard() {
            executor.SetRunOptions({});
            running = false;
        }
    } guard{FRunning, executor};
    FRunning = true;
    const bool ran = executor.Execute();
    if (!ran) FOutcome.RunFailed("The run ended with an error; see the messages below.");
    return ran;
}

// Between runs FRunning is false, so a Stop then does not reach the executor kept from the last
// run.
void TConvertSessionExecuteController::Stop() {
    if (FExecutor && FRunning) FExecutor->Stop();
}

TNItemConvertSessionExecuteController::~TNItemConvertSessionExecuteController() = default;

// The previous run's outputer is dropped before the grid it wrote to is emptied and refilled.
TBatchOutputer* TNItemConvertSessionExecuteController::PageBatchOutputer() {
    FBatch.reset();
    if (auto* grid = FPackage->OptionalControl<QTableWidget>("grdItems")) {
        // One row per item to run, with its target as far as it is known now.
        grid->setRowCount(0);
        const TConvertTypeOptions& types = FSession.ConvertTypeOptions();
        auto& set = static_cast<TNItemSourceSetOptions&>(FSession.SourceSetOptions());
        std::vector<std::pair<std::string, std::string>> rows;
        // N-to-N lists only the selected item pairs; otherwise every chosen item is listed against
        // the one target table, so three chosen collections and target "t" give three rows, each
        // with "t".
        if (types.IsNToN()) {
            for (const auto& item :
                 static_cast<TNToNItemMapOptions&>(FSession.ItemMapOptions()).Items)
                if (item.Selected) rows.emplace_back(item.SourceItem, item.DestItem);
        } else {
            for (int i = 0; i < set.ChoiceOptions().ItemCount(); ++i)
                rows.emplace_back(set.ChoiceOptions().ItemName(i),
                                  FSession.DestOptions().TargetTable());
        }
        grid->setRowCount(static_cast<int>(rows.size()));
        for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
            grid->setItem(r, TOutputAllDlg::colSource, new QTableWidgetItem(Q(rows[r].first)));
            grid->setItem(r, TOutputAllDlg::colDest, new QTableWidgetItem(Q(rows[r].second)));
        }
        FBatch = std::make_unique<TGridBatchOutputer>(
            grid, TOutputAllDlg::colSource, TOutputAllDlg::colStatus, TOutputAllDlg::colCount,
            TOutputAllDlg::colDest);
    } else {
        // Without an item grid, progress goes to the optional item bar and label; either may be
        // null when the page lacks it.
        FBatch = std::make_unique<TGUIProgressBatchOutputer>(
            TConvertSessionObjectFactory::GetItemWord(FSession.ConvertTypeOptions().SourceType),
            FPackage->OptionalControl<QProgressBar>("pbItems"),
            FPackage->OptionalControl<QLabel>("lblItems"), nullptr, nullptr);
    }
    return FBatch.get();
}

// ---- wizard ----

TConvertWizard::TConvertWizard(TWizardContext& context, const std::string& convertType)
    : FContext(context),
      FTypeOptionsForMaking(std::make_unique<TConvertTypeOptions>(convertType)) {}

// OnClose is cleared first so that no page can call back into PageClosing on this wizard while it
// is being torn down.
TConvertWizard::~TConvertWizard() {
    // Pages go before the controllers that point into them are gone.
    for (auto& page : FPages) page->OnClose = nullptr;
    FPageList.clear();
    FPages.clear();
}

// The order of MakePage calls is the order of the steps: Next and Back move through FPageList, and
// step captions and help pages are matched to it by index.
TWizardDlg* TConvertWizard::MakePage(const std::string& typeName, const std::string& role) {
    const std::string className = FContext.SessionFactory->WizardDlgClassName(typeName, role);
    std::unique_ptr<TWizardDlg> page(NewWizardPage(className, nullptr));
    TWizardDlg* raw = page.get();
    FPages.push_back(std::move(page));
    FPageList.push_back(raw);
    return raw;
}

// Each controller gets its own part package for the page, registered under the controller's class
// name; FUIPackage must exist already, and FPageControllers keeps the controllers of a page in the
// order they were added.
void TConvertWizard::AddController(TWizardDlg* page,
                                   std::unique_ptr<TDataConvertController> controller,
                                   TDataConvertModel* model) {
    auto package = std::make_unique<TPartUIPackage>(page);
    TPartUIPackage* raw = package.get();
    FUIPackage->Add(controller->ClassName(), std::move(package));
    controller->SetModel(model);
    controller->Attach(raw);
    FPageControllers[page].push_back(controller.get());
    FControllers.push_back(std::move(controller));
}

// Every page is made before FUIPackage and the session, because making pages reads
// FTypeOptionsForMaking, which the session takes over further down.
void TConvertWizard::Init() {
    RegisterWizardPages();
    const TConvertTypeOptions& types = *FTypeOptionsForMaking;
    CreateSourcePages();
    // The set target page needs "Set" in both type names; a set source into a single table still
    // gets the plain "Dest" page.
    const bool setToSet = types.SourceType.find("Set") != std::string::npos &&
                          types.DestType.find("Set") != std::string::npos;
    FDestPage = MakePage(types.DestType, setToSet ? "DestSet" : "Dest");
    CreateMiddlePages();
    FSummaryPage = dynamic_cast<TSummaryDlg*>(MakePage(types.DestType, "Summary"));
    FConvertPage = dynamic_cast<TConvertDlg*>(MakePage(types.SourceType, "Convert"));
    if (!FSummaryPage || !FConvertPage) throw std::runtime_error("Wizard pages of a wrong class");
    // Each callback captures its own page, so Next and Back know which page the user pressed them
    // on.
    for (TWizardDlg* page : FPageList) {
        page->OnNext = [this, page] { Next(page); };
        page->OnBack = [this, page] { Back(page); };
        page->OnClose = [this, page] { return PageClosing(page); };
    }
    FConvertPage->btnStop->setObjectName("btnStop");
    connect(FConvertPage->btnStop, &QPushButton::clicked, this, [this] { StopConversion(); });
    connect(FConvertPage->btnSaveSession, &QPushButton::clicked, this,
            [this] { GuardedCall([this] { SaveSession(); }); });
    connect(FConvertPage->btnView, &QPushButton::clicked, this,
            [this] { GuardedCall([this] { ViewResult(); }); });

    FUIPackage = std::make_unique<TConvertUIPackage>();
    // After this move FTypeOptionsForMaking is a null pointer; only code above this line, or
    // subclass page makers called before it, may read it.
    FSession = FContext.SessionFactory->NewSession(std::move(FTypeOptionsForMaking));
    // A new session starts with the error limit a session file without the key would give.
    FSession->MiscOptions().ErrorsToAllow = TConvertMiscOptions::DefaultErrorsToAllow;
    FSession->RowsSelectOptions().LoadRowsType = ToText(TRowsType::All);

    // The view configuration: one controller per page part, kind-neutral by page class.
    const bool many = !FSession->ConvertTypeOptions().Is1To1();
    TConvertSession& s = *FSession;
    for (TWizardDlg* page : FPageList) {
        // Controllers are chosen by page class; a page whose class is not listed gets none, so
        // Next on it validates and saves nothing.
        if (dynamic_cast<TSourceMongoCollectionListDlg*>(page)) {
            auto& set = static_cast<TNItemSourceSetOptions&>(s.SourceSetOptions());
            AddController(page, std::make_unique<TMongoCollectionsChoiceController>(FContext),
                          &set.ChoiceOptions());
        } else if (dynamic_cast<TOpenMongoCollectionDlg*>(page)) {
            AddController(page, std::make_unique<TMongoCollectionSourceController>(FContext, many),
                          &s.SourceOptions());
            // With a set source, entering this page selects the first chosen item and reloads the
            // controller, so the page shows that item's options.
            if (many) {
                TDataConvertController* c = FControllers.back().get();
                FOnEnter[page] = [this, c] {
                    TWaitCursor wait;
                    FSession->SourceSetOptions().SelectItem(0);
                    c->LoadSessionOptions();
                };
            }
        } else if (dynamic_cast<TOpenMongoQueryDlg*>(page)) {
            AddController(page, std::make_unique<TMongoQuerySourceController>(FContext),
                          &s.SourceOptions());
        } else if (dynamic_cast<TSetTableDlg*>(page)) {
            // The controller is given a getter rather than a reference, so it reads the session's
            // source options at each call, whichever item is current then.
            auto c = std::make_unique<TTableDestController>(
                FContext, [this]() -> TSourceOptions& { return FSession->SourceOptions(); });
            FTableDest = c.get();
            AddController(page, std::move(c), &s.DestOptions());
            FOnEnter[page] = [this] {
                PreselectTable();
                FTableDest->FieldMap().Refresh();
            };
        } else if (dynamic_cast<TSelectDestDBSchemaDlg*>(page)) {
            auto& dest = static_cast<TNItemDestSetOptions&>(s.DestSetOptions());
            AddController(page, std::make_unique<TSchemaContainController>(FContext),
                          &dest.ContainOptions());
        } else if (dynamic_cast<TItemMapDlg*>(page)) {
            AddController(page, std::make_unique<TNToNItemMapController>(FContext, s),
                          &s.ItemMapOptions());
            TDataConvertController* c = FControllers.back().get();
            // The map page reloads its options on every entry, so changes made on earlier pages
            // reach it.
            FOnEnter[page] = [c] { c->LoadSessionOptions(); };
        } else if (dynamic_cast<TSummaryDlg*>(page)) {
            AddController(page, std::make_unique<TConvertRowsSelectController>(),
                          &s.RowsSelectOptions());
            AddController(page, std::make_unique<TConvertMiscController>(), &s.MiscOptions());
            FOnEnter[page] = [this] { ShowSummary(); };
        }
    }
    // Both execute controllers take the same session; the N-item one also fills the item grid or
    // item progress.
    if (many)
        FExecuteOwned = std::make_unique<TNItemConvertSessionExecuteController>(FContext, s);
    else
        FExecuteOwned = std::make_unique<TConvertSessionExecuteController>(FContext, s);
    FExecute = FExecuteOwned.get();
    auto package = std::make_unique<TPartUIPackage>(FConvertPage);
    FExecute->Attach(package.get());
    FUIPackage->Add("Execute", std::move(package));

    FAgent = std::make_unique<TWizardSessionAgent>(
        s, [this] { CopyPagesToSession(); }, [this] { return ValidatePages(); });
    FAgent->MakeBatchFile = FContext.MakeBatchFile;

    // SetStepCaptions is the subclass's; each entry's first text is the help anchor and the second
    // the caption shown.
    SetStepCaptions();
    std::vector<std::string> captions;
    for (const auto& step : FStepCaptions) captions.push_back(step.second);
    const TConversionKind* kind = ConversionKindOf(s.ConvertTypeOptions().ConvertType);
    for (int i = 0; i < static_cast<int>(FPageList.size()); ++i) {
        TWizardDlg* page = FPageList[i];
        page->SetSteps(captions, i);
        // Only the first page has no step before it, whatever page class the step uses.
        page->btnBack->setEnabled(i > 0);
        // Example: a 1-to-1 query wizard's first page gets "query-to-table.html#source"; pages
        // past the last caption get no help page.
        if (kind && i < static_cast<int>(FStepCaptions.size()))
            page->HelpPage =
                QLatin1String(kind->helpPage) + QLatin1Char('#') + Q(Lower(FStepCaptions[i].first));
    }
    RefreshTitles();
    // Loading runs last, when every controller has its model and package, so each page starts from
    // the new session's defaults.
    for (auto& c : FControllers) c->LoadSessionOptions();
}

// Every page shows the same title, so after a save under a new name each page is retitled.
void TConvertWizard::RefreshTitles() {
    const QString title =
        Q(WizardTitle(FSession->ConvertTypeOptions().ConvertType, FSession->FileName));
    for (TWizardDlg* page : FPageList) page->setWindowTitle(title);
}

// Only the first page is shown; pages already visible are not hidden here.
void TConvertWizard::Run() {
    if (!FPageList.empty()) {
        FPageList.front()->show();
        FPageList.front()->raise();
    }
}

void TConvertWizard::LoadSession(const std::string& fileName) {
    TLog::Global().Debug("Load session file: " + fileName);
    {
        // The models read missing keys as defaults: a file that is not there must not pass for
        // an empty session.
        std::ifstream probe(fileName, std::ios::binary);
        if (!probe)
            throw std::runtime_error("Cannot open file \"" + fileName + "\". " +
                                     std::strerror(errno));
    }
    FSession->LoadFromFile(fileName);
    RefreshTitles();
    // A map controller is told of the load before it reloads its options from the session just
    // read.
    for (auto& c : FControllers) {
        if (auto* map = dynamic_cast<TNToNItemMapController*>(c.get())) map->SessionLoaded();
        c->LoadSessionOptions();
    }
    // Virtual: the base shows the first page, while 1-to-1 goes straight to the summary.
    LoadSessionDone();
}

bool TConvertWizard::Converting() const {
    return FExecute && FExecute->Running();
}

// Refuses while closing or converting, or when the user cancels the save question; if loading
// throws, the page that was shown comes back when no page is visible, and the exception is passed
// on.
bool TConvertWizard::OpenAnotherSession(const std::string& fileName) {
    if (FClosing || Converting()) return false;
    TWizardDlg* shown = VisiblePage();
    if (!FAgent->AskToSave(shown)) return false;
    // Loading shows the page the new session opens on.
    for (TWizardDlg* page : FPageList) page->hide();
    try {
        LoadSession(fileName);
    } catch (...) {
        if (shown && !VisiblePage()) shown->show();
        throw;
    }
    return true;
}

void TConvertWizard::LoadSessionDone() {
    Run();
}

// Acts on the first page only: a collection list checks every item with exactly that text, a query
// page that is empty gets "db.orders.find()" for "orders" and runs its preview, and a single
// collection page picks the name only when its list holds it.
void TConvertWizard::Preselect(const std::string& collection) {
    if (collection.empty() || FPageList.empty()) return;
    TWizardDlg* first = FPageList.front();
    const QString name = Q(collection);
    if (auto* list = dynamic_cast<TSourceMongoCollectionListDlg*>(first)) {
        for (int i = 0; i < list->lstCollections->count(); ++i)
            if (list->lstCollections->item(i)->text() == name)
                list->lstCollections->item(i)->setCheckState(Qt::Checked);
    } else if (auto* query = dynamic_cast<TOpenMongoQueryDlg*>(first)) {
        if (!query->memQuery->toPlainText().trimmed().isEmpty()) return;
        query->memQuery->setPlainText(QStringLiteral("db.") + name + QStringLiteral(".find()"));
        query->btnPreview->click();
    } else if (auto* source = dynamic_cast<TOpenMongoCollectionDlg*>(first)) {
        if (source->cbbCollection->findText(name) >= 0) source->cbbCollection->setCurrentText(name);
    }
}

// Only fills an empty table choice; the source's short name comes from the source options or,
// failing that, from the query text.
void TConvertWizard::PreselectTable() {
    auto* dest = dynamic_cast<TSetTableDlg*>(FDestPage);
    if (!dest || !dest->cbbTable->currentText().trimmed().isEmpty()) return;
    std::string source = FSession->SourceOptions().GetShortName();
    if (source.empty()) {
        if (auto* query = dynamic_cast<TMongoQuerySourceOptions*>(&FSession->SourceOptions()))
            source = CollectionFromQueryText(query->Query);
    }
    if (source.empty()) return;
    // The table of the source's own name, as "Collections To Tables" would name it.
    for (const QString& wanted : {Q(source), Q(SafeTableName(source))}) {
        const int at = dest->cbbTable->findText(wanted, Qt::MatchFixedString);
        if (at >= 0) {
            dest->cbbTable->setCurrentIndex(at);
            return;
        }
    }
}

TWizardDlg* TConvertWizard::VisiblePage() const {
    for (TWizardDlg* page : FPageList)
        if (page->isVisible()) return page;
    return nullptr;
}

// Null for the last page or a page not in the list; ShowPage then does nothing.
TWizardDlg* TConvertWizard::PageAfter(TWizardDlg* page) const {
    for (std::size_t i = 0; i + 1 < FPageList.size(); ++i)
        if (FPageList[i] == page) return FPageList[i + 1];
    return nullptr;
}

// The new page takes the old one's position, and the old page is hidden only after the new one is
// shown.
void TConvertWizard::ShowPage(TWizardDlg* next, TWizardDlg* current) {
    if (!next) return;
    if (current && current->isVisible()) next->move(current->pos());
    next->show();
    next->raise();
    next->activateWindow();
    if (current && current != next) current->hide();
}

void TConvertWizard::CopyPagesToSession() {
    // "Map Fields" and a run leave the source options on some later item; a session file
    // always opens on its first, so that is where the pages' values belong.
    if (!FSession->ConvertTypeOptions().Is1To1()) {
        auto& set = static_cast<TNItemSourceSetOptions&>(FSession->SourceSetOptions());
        if (set.ChoiceOptions().ItemCount() > 0 &&
            set.SourceOptions().GetShortName() != set.ChoiceOptions().ItemName(0))
            set.SelectItem(0);
    }
    // Every controller saves, not only the current page's, so the session holds all pages' values.
    for (auto& c : FControllers) c->SaveSessionOptions();
}

// Stops at the first controller that fails validation.
bool TConvertWizard::ValidatePages() {
    for (auto& c : FControllers)
        if (!c->ValidateAll()) return false;
    return true;
}

// All of a page's controllers validate before any saves, so a page that fails leaves the session
// unchanged.
void TConvertWizard::Next(TWizardDlg* page) {
    if (page == FSummaryPage) {
        RunConversion();
        return;
    }
    if (page == FDestPage) {
        DestNext();
        return;
    }
    for (TDataConvertController* c : FPageControllers[page])
        if (!c->ValidateAll()) return;
    for (TDataConvertController* c : FPageControllers[page]) c->SaveSessionOptions();
    TWizardDlg* next = PageAfter(page);
    // count is checked first because operator[] would insert an empty std::function, and calling
    // that throws std::bad_function_call.
    if (FOnEnter.count(next)) FOnEnter[next]();
    ShowPage(next, page);
}

void TConvertWizard::DestNext() {
    for (TDataConvertController* c : FPageControllers[FDestPage])
        if (!c->ValidateAll()) return;
    for (TDataConvertController* c : FPageControllers[FDestPage]) c->SaveSessionOptions();
    TWizardDlg* next = PageAfter(FDestPage);
    if (FOnEnter.count(next)) FOnEnter[next]();
    ShowPage(next, FDestPage);
}

// On the first page nothing happens, since the loop starts at the second.
void TConvertWizard::Back(TWizardDlg* page) {
    for (std::size_t i = 1; i < FPageList.size(); ++i)
        if (FPageList[i] == page) ShowPage(FPageList[i - 1], page);
}

void TConvertWizard::ShowSummary() {
    CopyPagesToSession();
    // Line ends are made "\n" for the plain-text view.
    QString text = Q(FSession->GetDescription());
    text.replace("\r\n", "\n");
    FSummaryPage->memSummary->setPlainText(text);
    auto* preview = dynamic_cast<TPreviewSummaryDlg*>(FSummaryPage);
    if (!preview) return;
    // The sampled rows as they will be written: the chosen columns under their target names.
    TSourceOptions& source = FSession->SourceOptions();
    TDestOptions& dest = FSession->DestOptions();
    // The run reads the chosen columns by name, so the preview does too.
    const std::vector<int> positions = source.ChosenSamplePositions();
    const std::vector<std::string> sampled = source.SampledColumns();
    const TSamples rows = source.ChosenSample();
    QStringList heads;
    // Example: positions {2, 0}, DestFieldNames {"id"} and sampled {"a", "b", "c"} give the heads
    // "id" and "a".
    for (std::size_t k = 0; k < positions.size(); ++k) {
        if (k < dest.DestFieldNames.size())
            heads << Q(dest.DestFieldNames[k]);
        else if (positions[k] >= 0 && positions[k] < static_cast<int>(sampled.size()))
            heads << Q(sampled[positions[k]]);
        else
            heads << QString();
    }
    QTableWidget* grid = preview->grdPreview;
    // clear drops the previous items and header labels before the new size is set.
    grid->clear();
    grid->setColumnCount(heads.size());
    grid->setHorizontalHeaderLabels(heads);
    grid->setRowCount(static_cast<int>(rows.size()));
    for (int r = 0; r < static_cast<int>(rows.size()); ++r)
        for (int k = 0; k < static_cast<int>(rows[r].size()); ++k)
            grid->setItem(r, k, new QTableWidgetItem(Q(rows[r][k])));
}

void TConvertWizard::RunConversion() {
    CopyPagesToSession();
    ShowPage(FConvertPage, FSummaryPage);
    FConvertPage->ClearOutcome();
    FConvertPage->SetRunning(true);
    // StopConversion changes the display name, so it is saved here and restored after the run.
    const QString title = QGuiApplication::applicationDisplayName();
    try {
        // Run's result is not used here; the outcome it fills is what the page shows.
        FExecute->Run();
    } catch (const std::exception& e) {
        // A log file that cannot be written ends the run here; the page shows why.
        FConvertPage->memOutput->appendPlainText(Q(e.what()));
        FExecute->Outcome().RunFailed(e.what());
        TLog::Global().Error(std::string("TConvertWizard.RunConversion, ") + e.what());
    }
    FConvertPage->SetRunning(false);
    QGuiApplication::setApplicationDisplayName(title);
    FConvertPage->ShowOutcome(FExecute->Outcome(), FSession->MiscOptions().LogFile);
    if (FTableDest) FTableDest->RefreshTables();
    // The tables written to are new or changed: whoever shows the target's tables shows them.
    const std::vector<std::string> tables = FExecute->Outcome().Tables();
    if (FContext.TargetChanged && !tables.empty())
        FContext.TargetChanged(FSession->DestOptions().TargetSchema(), tables.front());
    if (FCloseAfterRun) {
        FCloseAfterRun = false;
        // The close is queued until this handler has returned; PageClosing then finds the run over
        // and asks about saving as usual.
        QTimer::singleShot(0, FConvertPage, [page = FConvertPage] { page->close(); });
    }
}

// Does nothing unless a run is in progress; the close button is enabled so the page can be closed
// while the run unwinds.
void TConvertWizard::StopConversion() {
    if (!FExecute->Running()) return;
    FExecute->Stop();
    FExecute->Outcome().StopMessage("Stopped by the user.");
    QGuiApplication::setApplicationDisplayName("QuarnelConvert Stop");
    FConvertPage->memOutput->appendPlainText("Stopped");
    FConvertPage->btnClose->setEnabled(true);
}

bool TConvertWizard::SaveSession() {
    // The save question or dialog belongs to the visible page, or to the convert page when none is
    // visible.
    const bool saved = FAgent->Save(VisiblePage() ? VisiblePage() : FConvertPage);
    RefreshTitles();
    return saved;
}

void TConvertWizard::ViewResult() {
    if (!FContext.DB) return;
    std::string schema = FSession->DestOptions().TargetSchema();
    std::string table = FSession->DestOptions().TargetTable();
    // In N-to-N, the schema is the target container and the table is the one in the current grid
    // row, row 0 when none is current; a row still marked kToBeCreated is viewed under its
    // source's SafeTableName.
    if (FSession->ConvertTypeOptions().IsNToN()) {
        auto& dest = static_cast<TNItemDestSetOptions&>(FSession->DestSetOptions());
        schema = dest.ContainOptions().GetContainerName();
        table.clear();
        QTableWidget* grid = static_cast<TOutputAllDlg*>(FConvertPage)->grdItems;
        const int row = std::max(0, grid->currentRow());
        if (row < grid->rowCount() && grid->item(row, TOutputAllDlg::colDest))
            table = grid->item(row, TOutputAllDlg::colDest)->text().toStdString();
        if (SameText(table, kToBeCreated) && grid->item(row, TOutputAllDlg::colSource))
            table = SafeTableName(grid->item(row, TOutputAllDlg::colSource)->text().toStdString());
    }
    if (table.empty()) return;
    const std::string sql = FContext.DB->GetDictionary().GetSelectAllSql(schema, table);
    // The form is parented to the convert page and deletes itself on close.
    auto* form = new TViewDataForm(*FContext.DB, sql, FConvertPage);
    form->setAttribute(Qt::WA_DeleteOnClose);
    form->setObjectName("WizardViewData");
    form->show();
}

// FClosing lets the other pages close without asking again; OnFinished is queued so it runs once,
// after the close events, because it may delete the wizard.
bool TConvertWizard::PageClosing(TWizardDlg* page) {
    if (FClosing) return true;
    if (FExecute && FExecute->Running()) {
        // The run unwinds first; the page closes as soon as it has.
        FCloseAfterRun = true;
        StopConversion();
        return false;
    }
    if (!FAgent->AskToSave(page)) return false;
    FClosing = true;
    for (TWizardDlg* other : FPageList)
        if (other != page) other->close();
    QTimer::singleShot(0, this, [this] {
        if (FFinishedSent) return;
        FFinishedSent = true;
        if (OnFinished) OnFinished();
    });
    return true;
}

// ---- kinds ----

void T1To1Wizard::CreateSourcePages() {
    // A 1-to-1 wizard has one source page for its source type.
    MakePage(FTypeOptionsForMaking->SourceType, "Source");
}

void T1To1Wizard::SetStepCaptions() {
    FStepCaptions = {{"Source", "Open Source"},
                     {"Target", "Set Target"},
                     {"Summary", "Summary"},
                     {"Convert", "Convert Data"}};
}

// A loaded 1-to-1 session opens on a filled summary page instead of the first page.
void T1To1Wizard::LoadSessionDone() {
    ShowSummary();
    ShowPage(FSummaryPage, nullptr);
}

void TNTo1Wizard::CreateSourcePages() {
    // The set page comes first, then the page for one item of the set's item type.
    MakePage(FTypeOptionsForMaking->SourceType, "SourceSet");
    MakePage(ItemTypeOf(FTypeOptionsForMaking->SourceType), "Source");
}

void TNTo1Wizard::SetStepCaptions() {
    FStepCaptions = {{"SourceSet", "Open Source Set"},
                     {"SourceFirst", "Config Source"},
                     {"Target", "Set Target"},
                     {"Summary", "Summary"},
                     {"Convert", "Convert Data"}};
}

void TNToNWizard::CreateMiddlePages() {
    // The map page is made by its class name directly and lands after the target page, because
    // Init calls CreateMiddlePages after making that page.
    std::unique_ptr<TWizardDlg> page(NewWizardPage("TItemMapDlg", nullptr));
    FMapPage = page.get();
    FPages.push_back(std::move(page));
    FPageList.push_back(FMapPage);
}

void TNToNWizard::SetStepCaptions() {
    FStepCaptions = {{"SourceSet", "Open Source Set"}, {"SourceFirst", "Config Source"},
                     {"Target", "Set Target Set"},     {"Map", "Map Items"},
                     {"Summary", "Summary"},           {"Convert", "Convert Data"}};
}

std::unique_ptr<TConvertWizard> MakeConvertWizard(TWizardContext& context,
                                                  const std::string& convertType) {
    // N-to-N is tested before N-to-1 and 1-to-1, so a type is given the first wizard class whose
    // test it passes; Init runs here, before the caller sees the wizard.
    if (!context.SessionFactory) throw std::runtime_error("No session object factory");
    const TConvertTypeOptions types(convertType);
    std::unique_ptr<TConvertWizard> wizard;
    if (types.SourceType.empty() || types.DestType.empty())
        throw std::runtime_error("Unknown convert type: " + convertType);
    if (types.IsNToN())
        wizard = std::make_unique<TNToNWizard>(context, convertType);
    else if (types.IsNTo1())
        wizard = std::make_unique<TNTo1Wizard>(context, convertType);
    else if (types.Is1To1())
        wizard = std::make_unique<T1To1Wizard>(context, convertType);
    else
        throw std::runtime_error("Unknown convert type: " + convertType);
    wizard->Init();
    return wizard;
}

// The type recorded in the file is preferred; otherwise the extension with its dot, such as
// ".ulq", is looked up, and a name without a dot gives "".
std::string ConvertTypeOfFile(TWizardContext& context, const std::string& fileName) {
    TConvertTypeOptions types;
    if (context.SessionFactory->ReadTypeOptionsFromFile(fileName, types) &&
        !types.ConvertType.empty())
        return types.ConvertType;
    const auto dot = fileName.find_last_of('.');
    if (dot == std::string::npos) return "";
    return context.SessionFactory->GetConvertTypeByExt(fileName.substr(dot));
}

namespace {
TWizardContext& DesktopContext() {
    // One context is shared by every wizard; the setters below and OpenConvertWizard write into
    // it.
    static TWizardContext context;
    return context;
}
}  // namespace

void SetWizardBatchFileMaker(std::function<void(QWidget*, const std::string&)> maker) {
    DesktopContext().MakeBatchFile = std::move(maker);
}

void SetWizardTargetListener(std::function<void(const std::string&, const std::string&)> listener) {
    DesktopContext().TargetChanged = std::move(listener);
}

namespace {
// The wizards opened through OpenConvertWizard that are still open, oldest first.
std::vector<QPointer<TConvertWizard>>& OpenWizards() {
    // Entries are QPointers, so a wizard deleted without OnFinished becomes null and is skipped.
    static std::vector<QPointer<TConvertWizard>> open;
    return open;
}
}  // namespace

void OpenConvertWizard(const std::string& convertType, const std::string& sessionFile,
                       QWidget* parent, const std::string& collection) {
    // The factories are fetched again on each call, so every wizard, old or new, sees the current
    // ones.
    TWizardContext& context = DesktopContext();
    context.SessionFactory = GetSessionObjectFactory();
    context.Mongo = GetMongoObjectFactory();
    context.DB = GetTargetDBObjectFactory();
    GuardedCall([&] {
        std::string type = convertType;
        if (!sessionFile.empty()) {
            type = ConvertTypeOfFile(context, sessionFile);
            if (type.empty()) throw std::runtime_error("Unknown session file kind: " + sessionFile);
        }
        // A session of a kind whose wizard is open opens in that wizard (the latest one), in
        // place of its session; a wizard that is converting is left alone.
        if (!sessionFile.empty()) {
            // Newest first; the first wizard of the same type that is open and idle gets the file,
            // and the call ends there even if that wizard declines to load it.
            for (auto it = OpenWizards().rbegin(); it != OpenWizards().rend(); ++it) {
                TConvertWizard* open = *it;
                if (!open || open->Closed() || open->Converting()) continue;
                if (open->Session().ConvertTypeOptions().ConvertType != type) continue;
                open->OpenAnotherSession(sessionFile);
                return;
            }
        }
        std::unique_ptr<TConvertWizard> wizard = MakeConvertWizard(context, type);
        // Released because the Qt parent and the OnFinished deleteLater own the wizard from here.
        TConvertWizard* raw = wizard.release();
        raw->setParent(parent);
        OpenWizards().emplace_back(raw);
        raw->OnFinished = [raw] {
            auto& open = OpenWizards();
            open.erase(std::remove(open.begin(), open.end(), QPointer<TConvertWizard>(raw)),
                       open.end());
            raw->deleteLater();
        };
        try {
            if (sessionFile.empty()) {
                raw->Run();
                raw->Preselect(collection);
            } else
                raw->LoadSession(sessionFile);
        } catch (...) {
            // A wizard that fails to start is deleted at once; its QPointer in the list becomes
            // null and is skipped later.
            delete raw;
            throw;
        }
    });
}

}  // namespace quarnel
