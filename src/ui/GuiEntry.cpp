/*
 * Enters the desktop window mode. RunWindowMode checks for a display, installs RunWindows as the
 * application's window runner, stores the session file and starts the application, which then
 * calls RunWindows. RunWindows builds the QApplication subclass, installs the look and both error
 * hooks, shows the main form with the session to open, and runs the event loop until it is quit or
 * a stop signal arrives. The hooks are removed after the main form is destroyed.
 */
#include "ui/GuiEntry.h"

#include <QApplication>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "app/Brevand.h"
#include "app/Main.h"
#include "app/StopSignals.h"
#include "log/ExceptionStat.h"
#include "source/MongoGlobalStore.h"
#include "source/MongoObjectFactory.h"
#include "target/DBObjectFactory.h"
#include "ui/DesktopLook.h"
#include "ui/MainForm.h"
#include "ui/UiPresenter.h"
#include "util/GlobalStores.h"

namespace quarnel {

namespace {

// The application's handler of uncaught errors: whatever escapes an event handler is logged
// and shown, and the message loop goes on.
class TQuarnelApplication : public QApplication {
  public:
    using QApplication::QApplication;
    // An error escaping an event handler is passed to HandleUiException with its message, and the
    // event counts as not handled (false) instead of ending the loop.
    bool notify(QObject* receiver, QEvent* event) override {
        try {
            return QApplication::notify(receiver, event);
        } catch (const std::exception& e) {
            HandleUiException(e.what());
        } catch (...) {
            HandleUiException("Unknown error");
        }
        return false;
    }
};

// Carries the session file from RunWindowMode to RunWindows, which are called at different times.
std::string& SessionFileToOpen() {
    static std::string file;
    return file;
}

// Unlike the run report, the details hold only the system information; a failure to read it leaves
// them empty.
void ShowErrorReport(const std::string& message) {
    QString details;
    if (TApp::Exists()) {
        try {
            details = Q(TApp::Instance().GetSystemInfo());
        } catch (const std::exception&) {
            // The report shows the message even when the information cannot be read.
        }
    }
    details.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    Presenter().ShowError(QApplication::activeWindow(), Q(message), details);
}

void RunWindows(TBrevand& app) {
    // argc and argv must stay valid for as long as the QApplication lives, hence static storage;
    // only the program name is passed, so Qt sees no other options.
    static int argc = 1;
    static std::string program = app.Args().empty() ? std::string("quarnel") : app.Args()[0];
    static char* argv[] = {program.data(), nullptr};
    TQuarnelApplication qapp(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quarnel"));
    QApplication::setApplicationDisplayName(QStringLiteral("Quarnel"));
#ifdef QUARNEL_VERSION
    QApplication::setApplicationVersion(QStringLiteral(QUARNEL_VERSION));
#endif
    InstallDesktopLook();
    TApp::SetShowErrorHook(ShowErrorReport);
    TExceptionStat::SetShowHook(ShowRunErrorReport);

    TMongoObjectFactory* mongo = GetMongoObjectFactory();
    TDBObjectFactory* target = GetTargetDBObjectFactory();
    // Checked before any window exists, so no half-built main form is ever shown.
    if (mongo == nullptr || target == nullptr)
        throw std::runtime_error("The window mode needs the object factories of the application.");
    {
        TMainForm main(*mongo, *target);
        main.SessionToOpen = Q(SessionFileToOpen());
        main.show();
        // A stop signal ends the window mode: a running conversion stops first (its row hook
        // sees the signal), then every event loop leaves without asking the windows.
        QTimer stopSignalWatch;
        // Polls every 100 ms; a pending stop signal makes exec return, after which the main form
        // goes out of scope.
        QObject::connect(&stopSignalWatch, &QTimer::timeout, [] {
            if (PendingStopSignal() != 0) QCoreApplication::exit(0);
        });
        stopSignalWatch.start(100);
        QApplication::exec();
    }
    // The hooks are cleared once the main form is gone, so later reports no longer reach the
    // window code.
    TApp::SetShowErrorHook(nullptr);
    TExceptionStat::SetShowHook(nullptr);
}

}  // namespace

void InstallGuiRunner() {
    TBrevand::SetGUIRunner(RunWindows);
}

// QT_QPA_PLATFORM also counts as a display, which lets a platform without a display server be
// chosen. Without any of the three it prints one line and returns 2. The runner and the session
// file are set before StartApplication, which is what runs the window mode.
int RunWindowMode(int argc, char** argv, const std::string& sessionFile) {
    const auto set = [](const char* name) {
        const char* v = std::getenv(name);
        return v != nullptr && *v != '\0';
    };
    if (!set("DISPLAY") && !set("WAYLAND_DISPLAY") && !set("QT_QPA_PLATFORM")) {
        std::fputs(
            "quarnel: the window mode needs a display; run with name=value arguments "
            "(see --help)\n",
            stderr);
        return 2;
    }
    InstallGuiRunner();
    SessionFileToOpen() = sessionFile;
    return StartApplication(std::vector<std::string>(argv, argv + argc));
}

}  // namespace quarnel
