// A saved one-item session run through the conversion wizard on Qt's offscreen platform, as
// the desktop does it: the application object starts in window mode (its factories, the
// exception log, the window-mode flag), both sides log on from the session file's "SourceDB"
// and "TargetDB" sections through the command-line run's logon objects, the file opens in the
// wizard of its kind (OpenConvertWizard, the main window's entry), and the summary page's Next
// runs the conversion on the conversion page. Message boxes and modal dialogs never open: the
// presenter records them and the run counts as failed.
//
//   WizardConvertBench SESSION_FILE EXPECTED_ROWS
//
// Exit status 0 when the run converted EXPECTED_ROWS rows with every item "Success" and
// nothing asked or reported an error; 1 otherwise; 2 for bad arguments. The last output line:
//   result rows=N open_s=O run_s=S
// where O is the time from the start of the program to the summary on screen (start-up, logon,
// the session opened) and S the time from Next on the summary page to the end of the run.
#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <stdexcept>
#include <string>

#include "app/Brevand.h"
#include "app/CmdLineAdapters.h"
#include "app/Main.h"
#include "log/ExceptionStat.h"
#include "session/ConvertSessionExecutor.h"
#include "source/MongoObjectFactory.h"
#include "target/DBObjectFactory.h"
#include "ui/ConvertWizard.h"
#include "ui/SaveSessionDlg.h"
#include "ui/UiPresenter.h"
#include "ui/WizardPages.h"
#include "util/MyIniFile.h"

namespace {

using namespace quarnel;
using Clock = std::chrono::steady_clock;

double Since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Everything that would wait for a user is written down instead and answered "no".
class TRecordingPresenter : public TUiPresenter {
  public:
    QStringList said;

    void ShowMessage(QWidget*, const QString& text) override { Note("message", text); }
    void ShowError(QWidget*, const QString& text, const QString&) override { Note("error", text); }
    bool Confirm(QWidget*, const QString& text) override {
        Note("question", text);
        return false;
    }
    QString OpenFileName(QWidget*, const QString& caption, const QString&,
                         const QString&) override {
        Note("open-file dialog", caption);
        return {};
    }
    QString SaveFileName(QWidget*, const QString& caption, const QString&,
                         const QString&) override {
        Note("save-file dialog", caption);
        return {};
    }
    bool InputText(QWidget*, const QString& title, const QString&, QString&) override {
        Note("input dialog", title);
        return false;
    }
    int ExecDialog(QDialog* dialog) override {
        Note("dialog", dialog->windowTitle());
        return QDialog::Rejected;
    }
    void OpenWithDefaultProgram(const QString& target) override { Note("open", target); }

    void Note(const char* kind, const QString& text) {
        said << QString::fromLatin1(kind) + ": " + text;
        std::fprintf(stderr, "wizard %s: %s\n", kind, text.toStdString().c_str());
    }
};

struct TBenchArgs {
    std::string sessionFile;
    long long expectedRows = -1;
    Clock::time_point started;
};

// Runs inside the application object's window run; returns the exit status.
int RunWizard(TBrevand& app, const TBenchArgs& args) {
    static int argc = 1;
    static char name[] = "WizardConvertBench";
    static char* argv[] = {name, nullptr};
    QApplication qapp(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quarnel"));
    QApplication::setApplicationDisplayName(QStringLiteral("Quarnel"));

    TRecordingPresenter presenter;
    SetPresenter(&presenter);
    TApp::SetShowErrorHook([&](const std::string& m) { presenter.Note("error", Q(m)); });
    TExceptionStat::SetShowHook([&](const std::string& m) { presenter.Note("error", Q(m)); });
    SetWizardQuestionHook([&](QWidget*, const QString& text) {
        presenter.Note("question", text);
        return false;
    });
    struct TUnhook {
        ~TUnhook() {
            SetWizardQuestionHook(nullptr);
            TExceptionStat::SetShowHook(nullptr);
            TApp::SetShowErrorHook(nullptr);
            SetPresenter(nullptr);
        }
    } unhook;

    // As the command-line run logs on when no argument names a database.
    try {
        TMyIniFile session(args.sessionFile);
        for (const char* section : {"SourceDB", "TargetDB"})
            if (!session.SectionExists(section))
                throw std::runtime_error(args.sessionFile + " has no " + section + " section");
        TMongoCmdLineLogon source(app.MongoObjectFactory()->GetLogon());
        TDBCmdLineLogon target(app.DBObjectFactory()->GetLogon());
        if (!source.LogonFromIni(args.sessionFile, "SourceDB") ||
            !target.LogonFromIni(args.sessionFile, "TargetDB"))
            throw std::runtime_error("not connected");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "WizardConvertBench: %s\n", e.what());
        return 1;
    }

    // The main window's place: the wizard is its child and frees itself when closed.
    QWidget owner;
    OpenConvertWizard(std::string(), args.sessionFile, &owner);
    auto* wizard = owner.findChild<TConvertWizard*>();
    if (!wizard || !presenter.said.isEmpty()) {
        std::fprintf(stderr, "WizardConvertBench: the wizard did not open the session\n");
        return 1;
    }
    TSummaryDlg* summary = wizard->SummaryPage();
    if (!summary->isVisible()) {
        std::fprintf(stderr, "WizardConvertBench: the session did not open on its summary\n");
        return 1;
    }
    // The summary is on screen before the user presses Next.
    QCoreApplication::processEvents();
    const double openSeconds = Since(args.started);

    const Clock::time_point next = Clock::now();
    summary->btnNext->click();
    const double runSeconds = Since(next);

    TConvertDlg* page = wizard->ConvertPage();
    for (const QString& line : page->OutputLines()) std::printf("  %s\n", qPrintable(line));
    TConvertSessionExecutor* executor = wizard->ExecuteController().Executor();
    if (!page->isVisible() || page->Running() || wizard->ExecuteController().Running() ||
        !executor) {
        std::fprintf(stderr, "WizardConvertBench: the conversion page did not run to its end\n");
        return 1;
    }
    const long long rows = executor->TotalConverted();
    std::printf(
        "wizard: session on its summary after %.3f s; %lld rows on the conversion page "
        "in %.3f s\n",
        openSeconds, rows, runSeconds);
    std::printf("result rows=%lld open_s=%.6f run_s=%.6f\n", rows, openSeconds, runSeconds);
    if (!executor->AllSucceeded() || !executor->FailedItems().empty()) {
        std::fprintf(stderr, "WizardConvertBench: an item did not end with \"Success\"\n");
        return 1;
    }
    if (rows != args.expectedRows) {
        std::fprintf(stderr, "WizardConvertBench: %lld rows converted, %lld expected\n", rows,
                     args.expectedRows);
        return 1;
    }
    if (!presenter.said.isEmpty()) {
        std::fprintf(stderr, "WizardConvertBench: the wizard asked or reported something\n");
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    TBenchArgs args;
    args.started = Clock::now();
    if (argc == 3) {
        args.sessionFile = argv[1];
        char* end = nullptr;
        args.expectedRows = std::strtoll(argv[2], &end, 10);
        if (end == argv[2] || *end != '\0' || args.expectedRows < 0) args.expectedRows = -1;
    }
    if (args.sessionFile.empty() || args.expectedRows < 0) {
        std::fputs("usage: WizardConvertBench SESSION_FILE EXPECTED_ROWS\n", stderr);
        return 2;
    }
    // No display is needed or used.
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);

    // The desktop's start-up (RunWindowMode) with the wizard run in place of the main window.
    int status = 1;
    TBrevand::SetGUIRunner([&](TBrevand& app) { status = RunWizard(app, args); });
    // Named as the desktop program is: its settings and exception log go where the desktop's
    // do.
    const int run = StartApplication({"quarnel"});
    return run != 0 ? run : status;
}
