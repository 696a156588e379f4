#pragma once
// The command-line run: name=value arguments, the "logfile" sink on the "cmdline" logger, the
// logon of both sides and the run of one session file.
//
// The logon objects and the session loading live in lower libraries; the processor reaches
// them through the small interfaces below, which adapters in this folder implement.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace quarnel {

class TLogger;
class TFileLogAppender;
class TStreamLogAppender;

// Logon of one side (MongoDB source or SQLite target).
class ICmdLineLogon {
  public:
    virtual ~ICmdLineLogon() = default;
    // Fills the logon settings from the arguments and connects; true when connected. Raises an
    // error whose message begins "Can not via cmd login database " when it cannot connect.
    virtual bool LogonFromCmdLine(const std::vector<std::string>& params) = 0;
    // Fills the logon settings from the section ("SourceDB" or "TargetDB") of the session file
    // and connects; raises "Can not via ini login database ..." on failure.
    virtual bool LogonFromIni(const std::string& fileName, const std::string& section) = 0;
};

// Loads and runs session files.
class ISessionRunner {
  public:
    virtual ~ISessionRunner() = default;
    // True when the name ends in one of the session extensions (IsSessionFileName).
    virtual bool IsSessionFile(const std::string& fileName);
    // Loads the session file; raises an error when it cannot be loaded.
    virtual void LoadSession(const std::string& sessionFile) = 0;
    // Runs the loaded session with its progress written to the log file; true when every item
    // converted with outcome "Success". An error that escapes the run propagates.
    virtual bool RunLoadedSession(const std::string& sessionFile, const std::string& logFile) = 0;
};

// The extension is ".uld", ".ulq", ".uls" or ".ula", compared exactly as written.
bool IsSessionFileName(std::string_view fileName);

// Exit statuses of a command-line run.
enum class TCmdLineExit : int {
    Success = 0,      // every item converted with outcome "Success" (or nothing to convert)
    ItemsFailed = 1,  // the run converted, but an item failed or converted only partly
    NotStarted = 2,   // logon, session file, arguments or log file stopped the run
};

class TCmdLineProcessor {
  public:
    // `args`: the command-line arguments without the program path.
    explicit TCmdLineProcessor(std::vector<std::string> args);
    virtual ~TCmdLineProcessor();
    TCmdLineProcessor(const TCmdLineProcessor&) = delete;
    TCmdLineProcessor& operator=(const TCmdLineProcessor&) = delete;

    // Runs the processor; true when ProcessCommand returned true. An error that the guard
    // cannot log (the log file is unwritable) propagates.
    bool Execute();
    TCmdLineExit ExitStatus() const { return exit_; }

    const std::vector<std::string>& Params() const { return params_; }
    const std::string& LogFileName() const { return logFileName_; }
    // The value of the first argument with that name (compared without regard to case): the
    // text after the first "=", trimmed of blanks and control characters, surrounding double
    // quotes removed. Empty when missing.
    std::string ParamValue(std::string_view name) const;
    // The arguments as the logons read them: every name=value pair with its value as
    // ParamValue gives it, so a quoted logon value is read like a quoted "session" value.
    std::vector<std::string> LogonParams() const;

  protected:
    virtual bool ProcessCommand() { return false; }
    void SetExitStatus(TCmdLineExit status) { exit_ = status; }
    TLogger& CmdLog() { return *cmdLog_; }

  private:
    std::vector<std::string> args_;
    std::vector<std::string> params_;
    std::string logFileName_;
    TLogger* cmdLog_;
    std::unique_ptr<TFileLogAppender> cmdLogAppender_;
    std::unique_ptr<TStreamLogAppender> errorAppender_;
    TCmdLineExit exit_ = TCmdLineExit::NotStarted;
};

struct TFieldOptionOverrides;
// The field options given as SampleSize= (a number, -1 or "all" for every document),
// RandomSample=, DocumentOrder=, TypedJson= and ArrayTables= (1 or 0) and FlattenDepth= (levels,
// 0 for none);
// raises for a value that is none of these.
TFieldOptionOverrides ParseFieldOptionArguments(const TCmdLineProcessor& processor);

// Runs one session file through the session runner.
class TConvertSessionCmdHandler {
  public:
    explicit TConvertSessionCmdHandler(ISessionRunner& runner) : runner_(runner) {}
    // Loads the session, then runs it; true when every item succeeded. Errors propagate.
    bool Execute(const std::string& sessionFile, const std::string& logFile);
    // True once the session was loaded (an error after that arose during the conversion).
    bool Loaded() const { return loaded_; }

  private:
    ISessionRunner& runner_;
    bool loaded_ = false;
};

class TBrevandCmdLineProcessor : public TCmdLineProcessor {
  public:
    using TCmdLineProcessor::TCmdLineProcessor;

    // References, not owned.
    void SetSourceLogon(ICmdLineLogon* logon) { sourceLogon_ = logon; }
    void SetTargetLogon(ICmdLineLogon* logon) { targetLogon_ = logon; }
    void SetSessionRunner(ISessionRunner* runner) { runner_ = runner; }

    const std::string& SessionFileName() const { return sessionFileName_; }

  protected:
    bool ProcessCommand() override;

  private:
    bool Logon();
    bool LogonSide(ICmdLineLogon* logon, bool fromCmdLine, const char* section,
                   const char* missingMessage);
    void RunSession();

    std::string sessionFileName_;
    ICmdLineLogon* sourceLogon_ = nullptr;
    ICmdLineLogon* targetLogon_ = nullptr;
    ISessionRunner* runner_ = nullptr;
};

// Stand-ins until the real logons and session loading are wired: they refuse with a clear
// error.
class TUnavailableLogon : public ICmdLineLogon {
  public:
    explicit TUnavailableLogon(std::string side) : side_(std::move(side)) {}
    bool LogonFromCmdLine(const std::vector<std::string>& params) override;
    bool LogonFromIni(const std::string& fileName, const std::string& section) override;

  private:
    std::string side_;
};

class TUnavailableSessionRunner : public ISessionRunner {
  public:
    void LoadSession(const std::string& sessionFile) override;
    bool RunLoadedSession(const std::string& sessionFile, const std::string& logFile) override;
};

}  // namespace quarnel
