#pragma once
// A conversion rig for executor tests: the real sides of a conversion (BackendRig) and helpers
// to write session files and run them.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "log/Log.h"
#include "session/ConvertRunOptions.h"
#include "support/data/BackendRig.h"

namespace quarnel {
class TConvertSession;
class TConvertSessionExecutor;
}  // namespace quarnel

namespace quarnel::test {

struct RunResult {
    bool executed = false;      // Execute returned true
    bool allSucceeded = false;  // every item "Success"
    std::vector<std::string> failed;
    int totalConverted = 0;
    std::vector<std::string> log;  // the log file's lines without their time stamps
};

class ConvertRig : public BackendRig {
  public:
    // `tag` names the MongoDB database (with the process id) and is dropped first.
    explicit ConvertRig(const std::string& tag) : BackendRig("exec_" + tag) {}

    int Count(const std::string& table);

    // Writes the session file (lines joined with CR LF) and returns its path.
    std::string WriteSession(const std::string& name, const std::vector<std::string>& lines);
    std::unique_ptr<TConvertSession> Load(const std::string& path);
    // Loads and runs the session with a log outputer writing to `<dir>/run.log` (emptied first).
    RunResult Run(const std::string& path);
    RunResult Run(TConvertSession& session);
    std::string LogFile() const { return dir.file("run.log"); }

    // Runs as the command line does (a session loaded for one run, at once).
    bool fromCmdLine = false;

    // Called after every row of a run (the window's message pump); receives the executor.
    void SetRowHook(std::function<void(TConvertSessionExecutor&)> hook) { rowHook_ = hook; }
    // The clock of the runs (empty: the steady clock).
    TTickClock clock;

  private:
    std::function<void(TConvertSessionExecutor&)> rowHook_;
};

// Lines of a log file without the "[time stamp] " prefix.
std::vector<std::string> LogTexts(const std::string& path);
// How many lines equal `text`, or start with it when `prefix` is true.
int CountLines(const std::vector<std::string>& lines, const std::string& text, bool prefix = false);

// Captures the debug lines of the "Global" logger while it lives.
class GlobalDebugCapture {
  public:
    GlobalDebugCapture();
    ~GlobalDebugCapture();
    int Count(const std::string& text) const;

  private:
    std::unique_ptr<TMemoryLogAppender> sink_;
};

}  // namespace quarnel::test
