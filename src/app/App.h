#pragma once
// The one application object of the process and its first layer, TApp: run-mode decision,
// exception handling and the exception log of the window mode.
//
// The chain is TApp <- TConvertApp <- TBrevand <- TQuarnel. An application object is made
// with new by TQuarnel::Instance(); Run() frees it (see TConvertApp::Run), so nothing may use
// the object after Run returns.
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace quarnel {

class TFileLogAppender;

// A silent abort: the construction of a second application object, or a failed start-up
// whose error was already shown.
class EAbort : public std::runtime_error {
  public:
    EAbort() : std::runtime_error("Operation aborted") {}
};

// File name without directory, with the first ".exe" removed (case-sensitive).
std::string AppNameFromPath(std::string_view programPath);

class TApp {
  public:
    // `args`: the program path followed by the arguments, as main receives them.
    explicit TApp(std::vector<std::string> args);
    virtual ~TApp();
    TApp(const TApp&) = delete;
    TApp& operator=(const TApp&) = delete;

    // The process's application object; raises "TApp not create." when none exists.
    static TApp& Instance();
    static bool Exists();

    // True when at least one argument follows the program path.
    virtual bool IsCmdLineMode() const;
    // The run sequence; returns the process exit status.
    virtual int Run();
    // Does nothing and returns false here; TBrevand runs the command-line processor.
    virtual bool RunCmdLine() { return false; }
    virtual void RunGUI() = 0;
    // Operating system, system language and decimal separator, joined by CR LF.
    virtual std::string GetSystemInfo();

    // The application's handler of uncaught errors of the window mode: logs the message to
    // "Global" at error level, shows it when the window mode runs, clears the error sink.
    void HandleException(const std::string& message);

    bool GUIMode() const { return guiMode_; }
    const std::string& AppName() const { return appName_; }
    const std::vector<std::string>& Args() const { return args_; }

    // Shows an error message to the user (the exception report); stderr by default.
    static void SetShowErrorHook(std::function<void(const std::string&)> hook);
    static void ShowError(const std::string& message);

  protected:
    void SetExitCode(int code) { exitCode_ = code; }
    int ExitCode() const { return exitCode_; }
    // Publishes or clears this object as the process's application object.
    void Publish();
    void Unpublish();

  private:
    std::vector<std::string> args_;
    std::string appName_;
    bool guiMode_ = false;
    std::unique_ptr<TFileLogAppender> exceptionLogAppender_;
    int exitCode_ = 0;
};

}  // namespace quarnel
