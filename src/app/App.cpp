/*
 * Keeps the process's one application pointer in a function-local static, which Publish sets and
 * Unpublish clears, and runs the program in one of two modes. Run chooses command-line mode when
 * any argument follows the program path, and reports any std::exception from that run as exit
 * status 2. Otherwise it switches on the window-mode flag, logs errors to "exception.log" in the
 * application data folder, and creates the exception statistics. Both are released whether RunGUI
 * returns or throws. HandleException and ShowError send messages to the installed hook, or to
 * stderr when none is set.
 */
#include "app/App.h"

#include <sys/utsname.h>

#include <cstdio>

#include "log/ExceptionStat.h"
#include "log/Log.h"
#include "util/Folders.h"
#include "util/GlobalStores.h"
#include "util/RegionalSettings.h"

namespace quarnel {

namespace {

TApp*& Current() {
    static TApp* app = nullptr;
    return app;
}

std::function<void(const std::string&)>& ShowErrorHook() {
    static std::function<void(const std::string&)> hook;
    return hook;
}

}  // namespace

// Only the first ".exe" is cut, wherever it appears: "/opt/q/quarnel.exe" gives "quarnel", and
// "a.exe.bak" gives "a.bak".
std::string AppNameFromPath(std::string_view programPath) {
    std::size_t slash = programPath.find_last_of('/');
    std::string name(slash == std::string_view::npos ? programPath : programPath.substr(slash + 1));
    std::size_t exe = name.find(".exe");
    if (exe != std::string::npos) name.erase(exe, 4);
    return name;
}

// args_ is declared before appName_, so it is already filled when args_[0] is read here.
TApp::TApp(std::vector<std::string> args)
    : args_(std::move(args)), appName_(AppNameFromPath(args_.empty() ? "" : args_[0])) {}

TApp::~TApp() {
    // Clears the pointer only while it still points at this object, so another object published
    // later stays in place.
    if (Current() == this) Unpublish();
}

TApp& TApp::Instance() {
    if (Current() == nullptr) throw std::runtime_error("TApp not create.");
    return *Current();
}

bool TApp::Exists() {
    return Current() != nullptr;
}

void TApp::Publish() {
    Current() = this;
}

void TApp::Unpublish() {
    Current() = nullptr;
    SetGUIModeFlag(false);
}

bool TApp::IsCmdLineMode() const {
    // The program path alone means window mode.
    return args_.size() > 1;
}

int TApp::Run() {
    TLog::Global().Debug("Start " + appName_);
    if (IsCmdLineMode()) {
        try {
            RunCmdLine();
        } catch (const std::exception& e) {
            // The run could not even report through its own log file: say so on stderr too.
            SetExitCode(2);
            std::fprintf(stderr, "quarnel: %s\n", e.what());
            // The log may fail too; that error is swallowed so the exit status is still returned.
            try {
                TLog::Global().Debug(e.what());
            } catch (const std::exception&) {
            }
        }
        return exitCode_;
    }
    guiMode_ = true;
    SetGUIModeFlag(true);
    exceptionLogAppender_ =
        std::make_unique<TFileLogAppender>(GetAppDataFolder(appName_) + "exception.log");
    exceptionLogAppender_->SetErrorLevel();
    TLog::Global().AddAppender(exceptionLogAppender_.get());
    TExceptionStat::Create();
    try {
        RunGUI();
    } catch (...) {
        exceptionLogAppender_.reset();
        TExceptionStat::Free();
        throw;
    }
    exceptionLogAppender_.reset();
    TExceptionStat::Free();
    return exitCode_;
}

std::string TApp::GetSystemInfo() {
    std::string os = "Linux";
    utsname info{};
    // If uname fails, the plain "Linux" is kept.
    if (::uname(&info) == 0) {
        os = std::string(info.sysname) + " " + info.release + " (" + info.machine + ")";
    }
    const RegionalSettings& regional = GetRegionalSettings();
    return os + "\r\nSystem Language: " + regional.localeName +
           "\r\nSystem Decimal Separator: " + std::string(1, regional.decimalSeparator);
}

void TApp::HandleException(const std::string& message) {
    TLog::Global().Error(message);
    // The message always goes to the log, but it is shown only in window mode.
    if (guiMode_) ShowError(message);
    TExceptionStat::Clear();
}

void TApp::SetShowErrorHook(std::function<void(const std::string&)> hook) {
    ShowErrorHook() = std::move(hook);
}

void TApp::ShowError(const std::string& message) {
    if (ShowErrorHook()) {
        ShowErrorHook()(message);
    } else {
        std::fprintf(stderr, "quarnel: %s\n", message.c_str());
    }
}

}  // namespace quarnel
