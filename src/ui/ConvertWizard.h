#pragma once
// The conversion wizards: a chain of pages made by name for the session's convert type, the
// navigation between them, and the run of the session on the conversion page.
#include <QObject>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "session/DataConvertModel.h"
#include "ui/ProgressOutputers.h"
#include "ui/SaveSessionDlg.h"
#include "ui/WizardControllers.h"
#include "ui/WizardFramework.h"

namespace quarnel {

class TConvertSession;
class TSessionExecutor;
class TConvertSessionExecutor;
class TConvertDlg;
class TSummaryDlg;
class TTableDestController;
class TSourceColumnsController;

// Runs the session on the conversion page with the window outputer.
class TConvertSessionExecuteController : public TDataConvertController {
  public:
    TConvertSessionExecuteController(TWizardContext& context, TConvertSession& session);
    ~TConvertSessionExecuteController() override;
    std::string ClassName() const override { return "TConvertSessionExecuteController"; }

    // Binds the outputer to the page's bar, labels and memo.
    void InitUI() override;
    // Checks the target connection, points the log at the session's log file, clears the
    // output, writes "Converting..." and runs the executor. Errors are the run's own.
    bool Run();
    void Stop();
    bool Running() const { return FRunning; }
    TGUIProgressConvertOutputer& Outputer() { return FOutputer; }
    TConvertSessionExecutor* Executor() const;
    // What the last run ended with.
    TRunOutcome& Outcome() { return FOutcome; }

  protected:
    // The page's own batch outputer for the run (base: none).
    virtual TBatchOutputer* PageBatchOutputer() { return nullptr; }
    TWizardContext& FContext;
    TConvertSession& FSession;

  private:
    TGUIProgressConvertOutputer FOutputer;
    TRunOutcome FOutcome;
    std::unique_ptr<TOutcomeBatchOutputer> FOutcomeBatch;
    std::unique_ptr<TSessionExecutor> FExecutor;
    bool FRunning = false;
};

// The many-item run: one line per item in the page's grid, or an item progress bar.
class TNItemConvertSessionExecuteController : public TConvertSessionExecuteController {
  public:
    using TConvertSessionExecuteController::TConvertSessionExecuteController;
    ~TNItemConvertSessionExecuteController() override;
    std::string ClassName() const override { return "TNItemConvertSessionExecuteController"; }
    TBatchOutputer* BatchOutputer() const { return FBatch.get(); }

  protected:
    TBatchOutputer* PageBatchOutputer() override;

  private:
    std::unique_ptr<TBatchOutputer> FBatch;
};

class TConvertWizard : public QObject {
    Q_OBJECT
  public:
    TConvertWizard(TWizardContext& context, const std::string& convertType);
    ~TConvertWizard() override;

    // The construction steps; called once by the maker (they call the kind's overrides).
    void Init();
    // Shows the first page.
    void Run();
    // Loads a session file into the session and the pages.
    void LoadSession(const std::string& fileName);
    // A new session starts from the collection chosen in the main window: the collection page
    // takes it, the query page queries it, the collection list ticks it.
    void Preselect(const std::string& collection);
    // Opens another session file in this wizard in place of its session, which is first
    // offered for saving when changed. False when the wizard cannot take it (it is closing or
    // converting) or the user's save was refused by a page's check.
    bool OpenAnotherSession(const std::string& fileName);

    TConvertSession& Session() { return *FSession; }
    TWizardContext& Context() { return FContext; }
    const std::vector<TWizardDlg*>& Pages() const { return FPageList; }
    TWizardDlg* VisiblePage() const;
    TWizardDlg* DestPage() const { return FDestPage; }
    TSummaryDlg* SummaryPage() const { return FSummaryPage; }
    TConvertDlg* ConvertPage() const { return FConvertPage; }
    const std::vector<std::pair<std::string, std::string>>& StepCaptions() const {
        return FStepCaptions;
    }
    TConvertSessionExecuteController& ExecuteController() { return *FExecute; }
    TWizardSessionAgent& Agent() { return *FAgent; }
    bool Closed() const { return FClosing; }
    bool Converting() const;

    // The form mapper: every page's values into the session, and every page's checks.
    void CopyPagesToSession();
    bool ValidatePages();

    void Next(TWizardDlg* page);
    void Back(TWizardDlg* page);
    // A page asks to close; true when it may (then every other page closes too).
    bool PageClosing(TWizardDlg* page);
    // Summary Next: the run on the conversion page.
    void RunConversion();
    void StopConversion();
    bool SaveSession();
    // The kind's menu name and the session file's name on every page.
    void RefreshTitles();
    // Opens the converted table in a "View Data" window.
    void ViewResult();

    // Called (from the event loop) once every page is closed.
    std::function<void()> OnFinished;

  protected:
    virtual void CreateSourcePages() = 0;
    virtual void CreateMiddlePages() {}
    virtual void SetStepCaptions() = 0;
    virtual void DestNext();
    virtual void LoadSessionDone();

    TWizardDlg* MakePage(const std::string& typeName, const std::string& role);
    void AddController(TWizardDlg* page, std::unique_ptr<TDataConvertController> controller,
                       TDataConvertModel* model);
    void ShowPage(TWizardDlg* next, TWizardDlg* current);
    void ShowSummary();
    // "Set Target" without a table takes the table of the source's name, when there is one.
    void PreselectTable();
    TWizardDlg* PageAfter(TWizardDlg* page) const;

    TWizardContext& FContext;
    std::unique_ptr<TConvertTypeOptions> FTypeOptionsForMaking;
    std::unique_ptr<TConvertSession> FSession;
    std::unique_ptr<TConvertUIPackage> FUIPackage;
    std::unique_ptr<TWizardSessionAgent> FAgent;
    std::vector<std::pair<std::string, std::string>> FStepCaptions;
    std::vector<std::unique_ptr<TWizardDlg>> FPages;
    std::vector<TWizardDlg*> FPageList;
    TWizardDlg* FDestPage = nullptr;
    TSummaryDlg* FSummaryPage = nullptr;
    TConvertDlg* FConvertPage = nullptr;
    // The controllers in the order their values go into the session, and per page the ones
    // whose checks guard its Next.
    std::vector<std::unique_ptr<TDataConvertController>> FControllers;
    std::map<TWizardDlg*, std::vector<TDataConvertController*>> FPageControllers;
    std::map<TWizardDlg*, std::function<void()>> FOnEnter;
    TTableDestController* FTableDest = nullptr;
    TConvertSessionExecuteController* FExecute = nullptr;
    std::unique_ptr<TConvertSessionExecuteController> FExecuteOwned;
    bool FClosing = false;
    bool FFinishedSent = false;
    bool FCloseAfterRun = false;
};

class T1To1Wizard : public TConvertWizard {
    Q_OBJECT
  public:
    using TConvertWizard::TConvertWizard;

  protected:
    void CreateSourcePages() override;
    void SetStepCaptions() override;
    // A loaded session opens on its summary.
    void LoadSessionDone() override;
};

class TNTo1Wizard : public TConvertWizard {
    Q_OBJECT
  public:
    using TConvertWizard::TConvertWizard;

  protected:
    void CreateSourcePages() override;
    void SetStepCaptions() override;
};

class TNToNWizard : public TNTo1Wizard {
    Q_OBJECT
  public:
    using TNTo1Wizard::TNTo1Wizard;
    TWizardDlg* MapPage() const { return FMapPage; }

  protected:
    void CreateMiddlePages() override;
    void SetStepCaptions() override;

  private:
    TWizardDlg* FMapPage = nullptr;
};

// The wizard of a convert type, constructed; raises for an unknown type.
std::unique_ptr<TConvertWizard> MakeConvertWizard(TWizardContext& context,
                                                  const std::string& convertType);
// The convert type of a session file (its own type keys, else its extension); empty when
// neither tells.
std::string ConvertTypeOfFile(TWizardContext& context, const std::string& fileName);

// Where the main window and the start-task window open a conversion wizard: a new session of
// the convert type, or the given session file (its kind then comes from the file). The
// wizard frees itself when its pages are closed. A new session starts from `collection` when
// one is given (the collection selected in the main window).
void OpenConvertWizard(const std::string& convertType, const std::string& sessionFile,
                       QWidget* parent, const std::string& collection = "");
// What "Save && Make Batch File" opens after saving (the main window's batch-file window).
void SetWizardBatchFileMaker(std::function<void(QWidget* parent, const std::string& file)> maker);
// Who is told that a wizard created or wrote a target table (the main window's target tree).
void SetWizardTargetListener(
    std::function<void(const std::string& schema, const std::string& table)> listener);

}  // namespace quarnel
