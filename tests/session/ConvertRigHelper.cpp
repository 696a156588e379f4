/*
 * Runs conversion sessions for the executor tests and reads back what they leave behind. A run
 * loads the session file through the session factory and builds an outputer that writes to the
 * rig's run.log, along with a convert executor. It hands the executor the row hook and clock as
 * run options, executes, then collects the results and log texts. LogTexts joins multi-line log
 * messages, and GlobalDebugCapture keeps the Global logger's debug lines while it lives.
 */
#include "ConvertRigHelper.h"

#include <cstdlib>
#include <sstream>
#include <stdexcept>

#include "session/ConvertOutputer.h"
#include "session/ConvertSession.h"
#include "session/ConvertSessionExecutor.h"
#include "session/ConvertSessionObjectFactory.h"
#include "target/DBObjectFactory.h"
#include "writers/DataWriter.h"

namespace quarnel::test {

int ConvertRig::Count(const std::string& table) {
    // The table name is bracketed as an SQL identifier, and the single result row holds the count
    // as text for stoi.
    return std::stoi(Rows("select count(*) from [" + table + "]").at(0));
}

std::string ConvertRig::WriteSession(const std::string& name,
                                     const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& line : lines) text += line + "\r\n";
    const std::string path = dir.file(name);
    WriteFileBytes(path, text);
    return path;
}

std::unique_ptr<TConvertSession> ConvertRig::Load(const std::string& path) {
    return SessionFactory().LoadSession(path);
}

RunResult ConvertRig::Run(const std::string& path) {
    auto session = Load(path);
    return Run(*session);
}

RunResult ConvertRig::Run(TConvertSession& session) {
    // The log is emptied first, so it holds only this run's lines.
    std::remove(LogFile().c_str());
    auto outputer = SessionFactory().NewOutputer(session.FileName, LogFile());
    auto executor = SessionFactory().NewExecutor(session.FileName);
    // This throws std::bad_cast if the factory builds another kind of executor.
    auto& convert = dynamic_cast<TConvertSessionExecutor&>(*executor);
    convert.FromCmdLine = fromCmdLine;
    TConvertRunOptions options;
    // The lambda captures convert by reference and runs on each ProcessMessages call, so it must
    // not outlive this Run.
    if (rowHook_) options.ProcessMessages = [&] { rowHook_(convert); };
    options.Clock = clock;
    convert.SetRunOptions(std::move(options));
    convert.SetSession(&session);
    convert.SetOutputer(outputer.get());
    RunResult result;
    result.executed = convert.Execute();
    result.allSucceeded = convert.AllSucceeded();
    result.failed = convert.FailedItems();
    result.totalConverted = convert.TotalConverted();
    result.log = LogTexts(LogFile());
    return result;
}

std::vector<std::string> LogTexts(const std::string& path) {
    std::vector<std::string> lines;
    std::istringstream in(ReadFileBytes(path));
    std::string line;
    std::string current;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // A line that does not start with a time stamp continues the previous message.
        if (line.rfind("[", 0) == 0 && line.find("] ") != std::string::npos) {
            // The text after the first "] " is kept, so "[t] Start" gives "Start", and a following
            // unstamped "more" makes it "Start\nmore"; unstamped lines before any stamped one are
            // dropped.
            lines.push_back(line.substr(line.find("] ") + 2));
        } else if (!lines.empty()) {
            lines.back() += "\n" + line;
        }
    }
    return lines;
}

int CountLines(const std::vector<std::string>& lines, const std::string& text, bool prefix) {
    int n = 0;
    for (const auto& line : lines)
        if (prefix ? line.rfind(text, 0) == 0 : line == text) ++n;
    return n;
}

GlobalDebugCapture::GlobalDebugCapture() : sink_(std::make_unique<TMemoryLogAppender>()) {
    sink_->SetDebugLevel();
    sink_->SetMaxLength(1 << 30);
    TLog::Global().AddAppender(sink_.get());
}

GlobalDebugCapture::~GlobalDebugCapture() {
    TLog::Global().RemoveAppender(sink_.get());
}

int GlobalDebugCapture::Count(const std::string& text) const {
    int n = 0;
    // A line counts once however often it contains text.
    for (const auto& line : sink_->Lines())
        if (line.find(text) != std::string::npos) ++n;
    return n;
}

}  // namespace quarnel::test
