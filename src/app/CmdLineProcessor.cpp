/*
 * Runs the command line. Execute copies the arguments, attaches a file appender named by "logfile"
 * and a standard-error appender for errors to the "cmdline" logger, adds the file appender to the
 * connect logger, and calls ProcessCommand under a guard that logs what it throws. The derived
 * processor parses the field-option overrides, logs on the source and then the target, and runs
 * the session file through the session runner. The exit status moves at each step. Logons and
 * runner are set before Execute and are not owned; a missing one is replaced by an object that
 * raises. The field overrides are process-wide and a scope guard clears them when ProcessCommand
 * ends.
 */
#include "app/CmdLineProcessor.h"

#include <cstdio>
#include <filesystem>
#include <optional>
#include <stdexcept>

#include "log/Log.h"
#include "session/SourceOptions.h"
#include "source/FlattenedFields.h"
#include "source/MongoServerSelection.h"
#include "util/MyIniFile.h"
#include "util/TextUtil.h"

namespace quarnel {

namespace {

// The error-code form returns false for a missing or unreachable path instead of throwing; a
// directory counts as missing.
bool FileExists(const std::string& path) {
    std::error_code ec;
    auto status = std::filesystem::status(path, ec);
    return !ec && std::filesystem::exists(status) && !std::filesystem::is_directory(status);
}

}  // namespace

bool IsSessionFileName(std::string_view fileName) {
    // Case-sensitive, and at least one character must precede the extension: "a.uld" passes, while
    // ".uld" and "a.ULD" fail.
    for (std::string_view ext : {".uld", ".ulq", ".uls", ".ula"}) {
        if (fileName.size() > ext.size() && fileName.ends_with(ext)) return true;
    }
    return false;
}

bool ISessionRunner::IsSessionFile(const std::string& fileName) {
    return IsSessionFileName(fileName);
}

TCmdLineProcessor::TCmdLineProcessor(std::vector<std::string> args)
    : args_(std::move(args)), cmdLog_(&TLog::GetLogger("cmdline")) {}

// The sink's destructor detaches it from "cmdline", so nothing logs into it once freed.
TCmdLineProcessor::~TCmdLineProcessor() = default;

namespace {

// The value part of one name=value argument: trimmed of blanks and control characters, one
// pair of surrounding double quotes removed.
std::string ArgumentValue(std::string_view raw) {
    std::string value = TrimControl(raw);
    // Trimming comes before unquoting, so blanks inside the quotes stay: `" x.uld "` gives ` x.uld
    // `. A lone `"` is kept because it needs two characters.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
        value = value.substr(1, value.size() - 2);
    return value;
}

}  // namespace

std::string TCmdLineProcessor::ParamValue(std::string_view name) const {
    // The first argument with a matching name wins. Arguments without '=' are skipped.
    for (const auto& param : params_) {
        std::size_t eq = param.find('=');
        if (eq == std::string::npos) continue;
        if (!SameText(std::string_view(param).substr(0, eq), name)) continue;
        return ArgumentValue(std::string_view(param).substr(eq + 1));
    }
    return {};
}

// Keeps every argument in order. Arguments without '=' pass unchanged, and the name part is kept
// as written; only the value is normalized: `database="a b.db"` becomes `database=a b.db`.
std::vector<std::string> TCmdLineProcessor::LogonParams() const {
    std::vector<std::string> params;
    params.reserve(params_.size());
    for (const auto& param : params_) {
        std::size_t eq = param.find('=');
        if (eq == std::string::npos) {
            params.push_back(param);
            continue;
        }
        params.push_back(param.substr(0, eq + 1) +
                         ArgumentValue(std::string_view(param).substr(eq + 1)));
    }
    return params;
}

bool TCmdLineProcessor::Execute() {
    // No arguments means no appenders and no logging, and the exit status stays NotStarted.
    if (args_.empty()) return false;
    params_ = args_;
    logFileName_ = ParamValue("logfile");
    cmdLogAppender_ = std::make_unique<TFileLogAppender>(logFileName_);
    cmdLogAppender_->SetInfoLevel();
    cmdLog_->AddAppender(cmdLogAppender_.get());
    // What the run waits for is in its log before the wait.
    TLog::GetLogger(kConnectLoggerName).AddAppender(cmdLogAppender_.get());
    // Errors also go to standard error: a scheduled job without a log file still reports them.
    errorAppender_ = std::make_unique<TStreamLogAppender>(stderr);
    errorAppender_->SetErrorLevel();
    cmdLog_->AddAppender(errorAppender_.get());
    try {
        return ProcessCommand();
    } catch (const std::exception& e) {
        // When the log file itself is unwritable this raises again and ends the run.
        cmdLog_->Error(e.what());
        return false;
    }
}

bool TConvertSessionCmdHandler::Execute(const std::string& sessionFile,
                                        const std::string& logFile) {
    // Set only once LoadSession returns, so a load that raises leaves it false; it is reset so
    // that each call reflects its own run.
    loaded_ = false;
    runner_.LoadSession(sessionFile);
    loaded_ = true;
    return runner_.RunLoadedSession(sessionFile, logFile);
}

namespace {

// "1"/"0" (also "true"/"false", "yes"/"no"); raises for anything else.
bool SwitchValue(const std::string& name, const std::string& value) {
    // Case-insensitive: "TRUE" gives true, while "on" or an empty value raises.
    const std::string v = Lower(value);
    if (v == "1" || v == "true" || v == "yes") return true;
    if (v == "0" || v == "false" || v == "no") return false;
    throw std::runtime_error("Invalid value of " + name + ": " + value + " (use 1 or 0)");
}

// Clears the field options of the command line when the run ends.
struct TFieldOverridesScope {
    // Runs on every exit from ProcessCommand, exceptions included.
    ~TFieldOverridesScope() { SetFieldOptionOverrides({}); }
};

// A whole decimal number in `text` and nothing else; nullopt otherwise.
std::optional<int> WholeNumber(const std::string& text) {
    std::size_t used = 0;
    int value = 0;
    try {
        // stoi raises for text with no number and for values outside int; both become nullopt.
        value = std::stoi(text, &used);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    // Rejects trailing text: "12x" stops after two characters and gives nullopt, while "12" gives
    // 12.
    if (used != text.size()) return std::nullopt;
    return value;
}

}  // namespace

TFieldOptionOverrides ParseFieldOptionArguments(const TCmdLineProcessor& processor) {
    TFieldOptionOverrides overrides;
    const std::string size = processor.ParamValue("SampleSize");
    if (!size.empty()) {
        // "all", in any case, is the same as -1.
        if (Lower(size) == "all") {
            overrides.SampleSize = -1;
        } else {
            const std::optional<int> value = WholeNumber(size);
            // -1 and 0 pass; -2 or anything that is not a whole number raises.
            if (!value || *value < -1)
                throw std::runtime_error("Invalid value of SampleSize: " + size +
                                         " (use a number of documents, 0, or all)");
            overrides.SampleSize = *value;
        }
    }
    const std::string random = processor.ParamValue("RandomSample");
    if (!random.empty()) overrides.RandomSample = SwitchValue("RandomSample", random);
    const std::string order = processor.ParamValue("DocumentOrder");
    if (!order.empty()) overrides.DocumentOrder = SwitchValue("DocumentOrder", order);
    const std::string typed = processor.ParamValue("TypedJson");
    if (!typed.empty()) overrides.TypedJson = SwitchValue("TypedJson", typed);
    const std::string flatten = processor.ParamValue("FlattenDepth");
    if (!flatten.empty()) {
        const std::optional<int> value = WholeNumber(flatten);
        // FlattenDepth must lie in 0..kMaxFlattenDepth; an empty value leaves it unset, as with
        // every option here.
        if (!value || *value < 0 || *value > kMaxFlattenDepth)
            throw std::runtime_error("Invalid value of FlattenDepth: " + flatten +
                                     " (use a number of levels from 0 to " +
                                     std::to_string(kMaxFlattenDepth) + ")");
        overrides.FlattenDepth = *value;
    }
    const std::string arrays = processor.ParamValue("ArrayTables");
    if (!arrays.empty()) overrides.ArrayTables = SwitchValue("ArrayTables", arrays);
    return overrides;
}

bool TBrevandCmdLineProcessor::ProcessCommand() {
    // Read first because LogonSide falls back to the session file's sections.
    sessionFileName_ = ParamValue("session");
    // Declared before the parse, so any overrides are cleared on every return below.
    TFieldOverridesScope overridesScope;
    try {
        SetFieldOptionOverrides(ParseFieldOptionArguments(*this));
    } catch (const std::exception& e) {
        CmdLog().Error(e.what());
        SetExitStatus(TCmdLineExit::NotStarted);
        return false;
    }
    if (!Logon()) {
        SetExitStatus(TCmdLineExit::NotStarted);
        return false;
    }
    // Success is set before the run; RunSession may lower it.
    SetExitStatus(TCmdLineExit::Success);
    if (!sessionFileName_.empty()) RunSession();
    return true;
}

bool TBrevandCmdLineProcessor::Logon() {
    bool fromCmdLine = false;
    for (const auto& param : Params()) {
        std::size_t eq = param.find('=');
        if (eq == std::string::npos) continue;
        // One logon-looking argument sends both sides to the command line: "sqlite_database=a.db"
        // alone also makes the source log on from arguments.
        std::string name = Lower(std::string_view(param).substr(0, eq));
        // A connection string is a logon setting as well.
        if (name.find("database") != std::string::npos ||
            name.find("server") != std::string::npos || name == "uri")
            fromCmdLine = true;
    }
    try {
        // The source goes first; when it fails the target is never tried.
        if (!LogonSide(sourceLogon_, fromCmdLine, "SourceDB",
                       "Can not logon Source DB, no cmd params, no ini values."))
            return false;
        return LogonSide(targetLogon_, fromCmdLine, "TargetDB",
                         "Can not logon Target DB, no cmd params, no ini values.");
    } catch (const std::exception& e) {
        // Errors from either logon become false, which ProcessCommand turns into NotStarted.
        CmdLog().Error(e.what());
        return false;
    }
}

bool TBrevandCmdLineProcessor::LogonSide(ICmdLineLogon* logon, bool fromCmdLine,
                                         const char* section, const char* missingMessage) {
    // Lives only for this call, which is as long as the pointer to it is used.
    TUnavailableLogon unavailable(section);
    if (logon == nullptr) logon = &unavailable;
    if (fromCmdLine) return logon->LogonFromCmdLine(LogonParams());
    // The ini is used only with a session file whose section exists; otherwise the
    // missing-settings message is logged.
    if (!sessionFileName_.empty() && TMyIniFile(sessionFileName_).SectionExists(section))
        return logon->LogonFromIni(sessionFileName_, section);
    CmdLog().Error(missingMessage);
    return false;
}

void TBrevandCmdLineProcessor::RunSession() {
    // Existence is checked before the runner sees the name.
    if (!FileExists(sessionFileName_)) {
        SetExitStatus(TCmdLineExit::NotStarted);
        CmdLog().Error("session file: " + sessionFileName_ + " not exists.");
        return;
    }
    CmdLog().Info(sessionFileName_);
    TUnavailableSessionRunner unavailable;
    // Without a runner, the replacement raises once loading starts.
    ISessionRunner& runner = runner_ ? *runner_ : unavailable;
    if (!runner.IsSessionFile(sessionFileName_)) {
        SetExitStatus(TCmdLineExit::NotStarted);
        CmdLog().Error("invalid session file: " + sessionFileName_);
        return;
    }
    TConvertSessionCmdHandler handler(runner);
    try {
        bool allSucceeded = handler.Execute(sessionFileName_, LogFileName());
        SetExitStatus(allSucceeded ? TCmdLineExit::Success : TCmdLineExit::ItemsFailed);
        // The item's own messages went to the log file; without one, say at least this much.
        if (!allSucceeded && LogFileName().empty())
            std::fprintf(stderr, "%s\n",
                         ("Not every item of " + sessionFileName_ +
                          " converted; give logfile=FILE to keep the reasons.")
                             .c_str());
    } catch (...) {
        // Loaded tells a load failure (NotStarted) apart from a failure during conversion
        // (ItemsFailed). The rethrow reaches Execute's guard, which logs it.
        SetExitStatus(handler.Loaded() ? TCmdLineExit::ItemsFailed : TCmdLineExit::NotStarted);
        throw;
    }
}

bool TUnavailableLogon::LogonFromCmdLine(const std::vector<std::string>&) {
    // Never returns normally; LogonSide passes the message on to the log through Logon's catch.
    throw std::runtime_error("Can not via cmd login database " + side_ +
                             ": this build has no logon for it");
}

bool TUnavailableLogon::LogonFromIni(const std::string&, const std::string&) {
    throw std::runtime_error("Can not via ini login database " + side_ +
                             ": this build has no logon for it");
}

void TUnavailableSessionRunner::LoadSession(const std::string& sessionFile) {
    // Raises before anything is marked loaded, so RunSession reports NotStarted.
    throw std::runtime_error("Cannot load session file " + sessionFile +
                             ": this build has no session loading");
}

bool TUnavailableSessionRunner::RunLoadedSession(const std::string&, const std::string&) {
    throw std::runtime_error("This build has no session executor");
}

}  // namespace quarnel
