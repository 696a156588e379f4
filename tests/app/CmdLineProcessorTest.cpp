/*
 * Tests the command-line processor. It parses name=value arguments, decides for each side whether
 * to log on from the arguments or from the session file's sections, checks the session file,
 * drives a session runner, and maps each outcome to an exit status and log lines. The fake logons
 * and fake runner record every call as a short string and answer with a preset result or throw a
 * preset error. The fixture must attach them to a TBrevandCmdLineProcessor before Execute and
 * reads ExitStatus afterwards. It then reads the log file back with the timestamps removed.
 */
#include "app/CmdLineProcessor.h"

#include <gtest/gtest.h>

#include <regex>
#include <stdexcept>

#include "log/Log.h"
#include "session/SourceOptions.h"
#include "support/TempDir.h"

namespace quarnel {
namespace {

using test::ReadFileBytes;
using test::TempDir;
using test::WriteFileBytes;

// A logon side that records how it was asked and answers as told.
class FakeLogon : public ICmdLineLogon {
  public:
    // Records "cmd" and the exact parameter list, then throws if error is set, else returns
    // result, so a test can check both which logon path was taken and what it was given.
    bool LogonFromCmdLine(const std::vector<std::string>& params) override {
        calls.push_back("cmd");
        seenParams = params;
        if (!error.empty()) throw std::runtime_error(error);
        return result;
    }
    // Records the section name the processor asked for, so "ini:TargetDB" proves the name is
    // passed as TargetDB even when the file spells the section "[targetdb]".
    bool LogonFromIni(const std::string& fileName, const std::string& section) override {
        calls.push_back("ini:" + section);
        seenFile = fileName;
        if (!error.empty()) throw std::runtime_error(error);
        return result;
    }
    // Logons succeed unless a case sets result to false or sets an error.
    bool result = true;
    std::string error;
    std::vector<std::string> calls;
    std::vector<std::string> seenParams;
    std::string seenFile;
};

class FakeRunner : public ISessionRunner {
  public:
    void LoadSession(const std::string& file) override {
        calls.push_back("load:" + file);
        if (!loadError.empty()) throw std::runtime_error(loadError);
    }
    bool RunLoadedSession(const std::string& file, const std::string& log) override {
        calls.push_back("run:" + file + ":" + log);
        if (!runError.empty()) throw std::runtime_error(runError);
        return allSucceeded;
    }
    std::string loadError, runError;
    bool allSucceeded = true;
    std::vector<std::string> calls;
};

class CmdLineTest : public ::testing::Test {
  protected:
    // Tests that pass "logfile=" + LogPath() read their messages back through LogLines from this
    // same path.
    std::string LogPath() const { return dir.file("run.log"); }
    // The source section is written in lower case ("[sourcedb]"), yet
    // RunsTheSessionAndReportsTheOutcome reaches Success with no logon arguments, so section names
    // match regardless of case.
    std::string SessionWithLogons(const std::string& name = "x.uld") {
        std::string path = dir.file(name);
        WriteFileBytes(path,
                       "[Convert]\r\nConvertType=x\r\n[sourcedb]\r\nHost=h\r\n[TargetDB]\r\n"
                       "Database=/d.db\r\n");
        return path;
    }
    // Runs the processor; returns the exit status.
    TCmdLineExit Run(std::vector<std::string> args) {
        // A new processor per call, so parsed arguments never carry over, while the fakes and the
        // log file do.
        TBrevandCmdLineProcessor processor(std::move(args));
        processor.SetSourceLogon(&source);
        processor.SetTargetLogon(&target);
        processor.SetSessionRunner(&runner);
        // Execute's boolean is kept apart from the exit status because tests check both.
        result = processor.Execute();
        return processor.ExitStatus();
    }
    // The log file's lines without their timestamps.
    std::vector<std::string> LogLines() {
        std::vector<std::string> lines;
        std::string text = ReadFileBytes(LogPath());
        // Matches "[date time:millis] message\r\n" and captures the message; a line of any other
        // shape, or one not ending in CR LF, is skipped rather than reported.
        std::regex line("\\[\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d:\\d{3}\\] ([^\r]*)\r\n");
        for (auto it = std::sregex_iterator(text.begin(), text.end(), line);
             it != std::sregex_iterator(); ++it)
            lines.push_back((*it)[1]);
        return lines;
    }
    // Declared first, so it is destroyed after the fakes and its files outlive every use.
    TempDir dir;
    FakeLogon source, target;
    FakeRunner runner;
    bool result = false;
};

TEST_F(CmdLineTest, ParsesNameValuePairs) {
    // Mixes duplicates, blanks, tabs, quotes and an argument without '=' to pin each parsing rule
    // below.
    TCmdLineProcessor processor({"Session= \"/a b/x.uld\" ", "SESSION=/second.uld", "loose",
                                 "LogFile=\t/tmp/l.log\t", "empty=", "eq=a=b", "q=\"\"",
                                 "half=\"open"});
    processor.Execute();
    // The first of two same-named arguments wins, names ignore case, outer blanks are trimmed and
    // one pair of quotes is removed, leaving the inner space.
    EXPECT_EQ(processor.ParamValue("session"), "/a b/x.uld");
    EXPECT_EQ(processor.LogFileName(), "/tmp/l.log");
    EXPECT_EQ(processor.ParamValue("empty"), "");
    // The value is split at the first '=', so "eq=a=b" gives "a=b".
    EXPECT_EQ(processor.ParamValue("EQ"), "a=b");
    EXPECT_EQ(processor.ParamValue("q"), "");
    // A quote without its partner is kept as part of the value.
    EXPECT_EQ(processor.ParamValue("half"), "\"open");
    // An argument without '=' exists in Params but has no value.
    EXPECT_EQ(processor.ParamValue("loose"), "");
    EXPECT_EQ(processor.ParamValue("missing"), "");
    // Params keeps all 8 raw arguments in their order, untrimmed.
    EXPECT_EQ(processor.Params().size(), 8u);
    EXPECT_EQ(processor.Params()[2], "loose");
}

TEST_F(CmdLineTest, NoArgumentsDoesNothing) {
    TCmdLineProcessor processor({});
    EXPECT_FALSE(processor.Execute());
    EXPECT_TRUE(processor.Params().empty());
}

// Switching to the command line happens on both sides at once when any argument name contains
// "database" or "server" in any case; Host alone, or "database" in a value, does not switch.
// Without a switch, the session's sections are used, and without either, the source side fails
// first.
TEST_F(CmdLineTest, LogonStepDecisions) {
    struct Case {
        const char* what;
        std::vector<std::string> extraArgs;
        bool sessionHasSections;
        bool sourceResult, targetResult;
        std::vector<std::string> sourceCalls, targetCalls;
        std::vector<std::string> logged;
        TCmdLineExit exit;
    } cases[] = {
        {"only logfile",
         {},
         false,
         true,
         true,
         {},
         {},
         {"[error]\tCan not logon Source DB, no cmd params, no ini values."},
         TCmdLineExit::NotStarted},
        {"sections in the session file",
         {},
         true,
         true,
         true,
         {"ini:SourceDB"},
         {"ini:TargetDB"},
         {"[info]\tSESSION"},
         TCmdLineExit::Success},
        {"Host does not switch to the command line",
         {"Host=h"},
         true,
         true,
         true,
         {"ini:SourceDB"},
         {"ini:TargetDB"},
         {"[info]\tSESSION"},
         TCmdLineExit::Success},
        {"database switches both sides",
         {"database=db"},
         true,
         true,
         true,
         {"cmd"},
         {"cmd"},
         {"[info]\tSESSION"},
         TCmdLineExit::Success},
        {"a substring of the name suffices",
         {"SQLITE_DATABASE=/d.db"},
         false,
         true,
         true,
         {"cmd"},
         {"cmd"},
         {"session file: SESSION not exists."},
         TCmdLineExit::NotStarted},
        {"server in the name",
         {"myServer=x"},
         false,
         true,
         true,
         {"cmd"},
         {"cmd"},
         {"session file: SESSION not exists."},
         TCmdLineExit::NotStarted},
        {"only the name counts",
         {"Host=database"},
         false,
         true,
         true,
         {},
         {},
         {"[error]\tCan not logon Source DB, no cmd params, no ini values."},
         TCmdLineExit::NotStarted},
        {"source refuses",
         {},
         true,
         false,
         true,
         {"ini:SourceDB"},
         {},
         {},
         TCmdLineExit::NotStarted},
        {"target refuses",
         {},
         true,
         true,
         false,
         {"ini:SourceDB"},
         {"ini:TargetDB"},
         {},
         TCmdLineExit::NotStarted},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets its own folder, so no log or session file leaks into the next case.
        TempDir caseDir;
        std::string session = caseDir.file("x.uld");
        // Command-line cases without sections have no session file, so they log "not exists" after
        // both logons succeed.
        if (c.sessionHasSections)
            WriteFileBytes(session, "[SourceDB]\r\nHost=h\r\n[targetdb]\r\nDatabase=d\r\n");
        std::string log = caseDir.file("run.log");
        FakeLogon src, tgt;
        src.result = c.sourceResult;
        tgt.result = c.targetResult;
        FakeRunner run;
        std::vector<std::string> args = {"logfile=" + log, "session=" + session};
        args.insert(args.end(), c.extraArgs.begin(), c.extraArgs.end());
        TBrevandCmdLineProcessor processor(args);
        processor.SetSourceLogon(&src);
        processor.SetTargetLogon(&tgt);
        processor.SetSessionRunner(&run);
        processor.Execute();
        EXPECT_EQ(src.calls, c.sourceCalls);
        EXPECT_EQ(tgt.calls, c.targetCalls);
        EXPECT_EQ(processor.ExitStatus(), c.exit);
        std::string text = ReadFileBytes(log);
        for (std::string expected : c.logged) {
            // "SESSION" (7 characters) is a placeholder for this case's session path.
            if (auto at = expected.find("SESSION"); at != std::string::npos)
                expected.replace(at, 7, session);
            EXPECT_NE(text.find(expected), std::string::npos) << text;
        }
        // The command-line logon receives every argument unfiltered, logfile and session included.
        if (!c.sourceCalls.empty() && c.sourceCalls[0] == "cmd") {
            EXPECT_EQ(src.seenParams, args);
        }
        // The section logon receives the session file as its ini file.
        if (!c.sourceCalls.empty() && c.sourceCalls[0] != "cmd") {
            EXPECT_EQ(src.seenFile, session);
        }
    }
}

// Logon parameters are unquoted by the same rules as ParamValue, but each keeps its name: "Port=
// \"27017\" " becomes "Port=27017" and "loose" stays as given.
TEST_F(CmdLineTest, LogonsReadQuotedValuesLikeTheSessionArgument) {
    Run({"Host=\"127.0.0.1\"", "Port= \"27017\" ", "Database=\"my db\"", "loose",
         "sqlite_database=\t\"/a b.db\"", "half=\"open", "eq=\"a=b\""});
    const std::vector<std::string> expected = {
        "Host=127.0.0.1",          "Port=27017",  "Database=my db", "loose",
        "sqlite_database=/a b.db", "half=\"open", "eq=a=b"};
    EXPECT_EQ(source.seenParams, expected);
    EXPECT_EQ(target.seenParams, expected);
}

// No session and no logon names: the source side fails without either fake being called, and
// Execute returns false.
TEST_F(CmdLineTest, OnlyLogfileWritesTheSourceMessage) {
    EXPECT_EQ(Run({"logfile=" + LogPath()}), TCmdLineExit::NotStarted);
    EXPECT_FALSE(result);
    EXPECT_EQ(LogLines(), (std::vector<std::string>{
                              "[error]\tCan not logon Source DB, no cmd params, no ini values."}));
    EXPECT_TRUE(source.calls.empty());
}

// The .ulq extension is accepted; only the missing target section stops the run, after the source
// logon.
TEST_F(CmdLineTest, TargetWithoutWayToLogOn) {
    // The source logs on from the file; the target has no section.
    std::string session = dir.file("x.ulq");
    WriteFileBytes(session, "[SourceDB]\r\nHost=h\r\n");
    EXPECT_EQ(Run({"logfile=" + LogPath(), "session=" + session}), TCmdLineExit::NotStarted);
    EXPECT_EQ(LogLines(), (std::vector<std::string>{
                              "[error]\tCan not logon Target DB, no cmd params, no ini values."}));
    EXPECT_TRUE(runner.calls.empty());
}

// A logon that throws has its message logged verbatim under "[error]", and the run stops before
// the target logon and the runner.
TEST_F(CmdLineTest, LogonErrorIsLoggedAndStopsTheRun) {
    source.error = "Can not via cmd login database x: refused";
    EXPECT_EQ(Run({"logfile=" + LogPath(), "session=" + SessionWithLogons(), "Database=d"}),
              TCmdLineExit::NotStarted);
    EXPECT_EQ(LogLines(),
              (std::vector<std::string>{"[error]\tCan not via cmd login database x: refused"}));
    EXPECT_TRUE(target.calls.empty());
    EXPECT_TRUE(runner.calls.empty());
}

TEST_F(CmdLineTest, RunsTheSessionAndReportsTheOutcome) {
    const std::string session = SessionWithLogons();
    EXPECT_EQ(Run({"session=" + session, "logfile=" + LogPath()}), TCmdLineExit::Success);
    EXPECT_TRUE(result);
    // The runner loads and then runs the session file, and is given the log path.
    EXPECT_EQ(runner.calls,
              (std::vector<std::string>{"load:" + session, "run:" + session + ":" + LogPath()}));
    EXPECT_EQ(LogLines(), (std::vector<std::string>{"[info]\t" + session}));

    runner.calls.clear();
    runner.allSucceeded = false;
    // The second run has no logfile argument; a run that reports failed items exits with
    // ItemsFailed, not NotStarted.
    EXPECT_EQ(Run({"session=" + session}), TCmdLineExit::ItemsFailed);
}

// SampleSize=, RandomSample=, DocumentOrder=, TypedJson=, FlattenDepth= and ArrayTables= hold for
// the sessions loaded during the run and no longer; a value that is none of theirs stops the run
// before the logons.
TEST_F(CmdLineTest, FieldOptionArgumentsHoldForTheRun) {
    // Captures the overrides in force while a session loads, the only moment they are meant to
    // apply.
    class OverrideRunner : public FakeRunner {
      public:
        void LoadSession(const std::string& file) override {
            seen = GetFieldOptionOverrides();
            FakeRunner::LoadSession(file);
        }
        TFieldOptionOverrides seen;
    };
    struct Case {
        std::vector<std::string> args;
        TFieldOptionOverrides expected;
        std::string error;  // not empty: the run stops with this message
    };
    // Expected fields follow the order SampleSize, RandomSample, DocumentOrder, TypedJson,
    // FlattenDepth, ArrayTables. "all" and "-1" both give -1, and 0 is a valid size. DocumentOrder
    // takes "yes" while TypedJson refuses "on". FlattenDepth accepts 0 to 16.
    const std::vector<Case> cases = {
        {{}, {}, ""},
        {{"SampleSize=1000"},
         {1000, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
         ""},
        {{"samplesize=all", "RandomSample=0"},
         {-1, false, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
         ""},
        {{"SampleSize=-1", "DocumentOrder=yes"},
         {-1, std::nullopt, true, std::nullopt, std::nullopt, std::nullopt},
         ""},
        {{"SampleSize=0", "RandomSample=1", "DocumentOrder=0"},
         {0, true, false, std::nullopt, std::nullopt, std::nullopt},
         ""},
        {{"TypedJson=1"},
         {std::nullopt, std::nullopt, std::nullopt, true, std::nullopt, std::nullopt},
         ""},
        {{"FlattenDepth=3"},
         {std::nullopt, std::nullopt, std::nullopt, std::nullopt, 3, std::nullopt},
         ""},
        {{"FlattenDepth=0"},
         {std::nullopt, std::nullopt, std::nullopt, std::nullopt, 0, std::nullopt},
         ""},
        {{"ArrayTables=1"},
         {std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, true},
         ""},
        {{"ArrayTables=0"},
         {std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, false},
         ""},
        {{"ArrayTables=2"}, {}, "Invalid value of ArrayTables: 2 (use 1 or 0)"},
        {{"SampleSize=10x"},
         {},
         "Invalid value of SampleSize: 10x (use a number of documents, 0, or all)"},
        {{"SampleSize=-2"},
         {},
         "Invalid value of SampleSize: -2 (use a number of documents, 0, or all)"},
        {{"SampleSize=99999999999"},
         {},
         "Invalid value of SampleSize: 99999999999 (use a number of documents, 0, or all)"},
        {{"RandomSample=maybe"}, {}, "Invalid value of RandomSample: maybe (use 1 or 0)"},
        {{"TypedJson=on"}, {}, "Invalid value of TypedJson: on (use 1 or 0)"},
        {{"FlattenDepth=17"},
         {},
         "Invalid value of FlattenDepth: 17 (use a number of levels from 0 to 16)"},
        {{"FlattenDepth=-1"},
         {},
         "Invalid value of FlattenDepth: -1 (use a number of levels from 0 to 16)"},
    };
    const std::string session = SessionWithLogons();
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        OverrideRunner run;
        FakeLogon src, tgt;
        std::vector<std::string> args = {"session=" + session, "logfile=" + LogPath()};
        args.insert(args.end(), c.args.begin(), c.args.end());
        TBrevandCmdLineProcessor processor(args);
        processor.SetSourceLogon(&src);
        processor.SetTargetLogon(&tgt);
        processor.SetSessionRunner(&run);
        processor.Execute();
        // Whether the run succeeded or was refused, the overrides are empty again after Execute.
        EXPECT_EQ(GetFieldOptionOverrides(), TFieldOptionOverrides{});
        if (c.error.empty()) {
            EXPECT_EQ(processor.ExitStatus(), TCmdLineExit::Success);
            EXPECT_EQ(run.seen, c.expected);
        } else {
            // A bad value stops the run before any logon or load.
            EXPECT_EQ(processor.ExitStatus(), TCmdLineExit::NotStarted);
            EXPECT_TRUE(src.calls.empty());
            EXPECT_TRUE(run.calls.empty());
            EXPECT_NE(ReadFileBytes(LogPath()).find("[error]\t" + c.error), std::string::npos)
                << ReadFileBytes(LogPath());
        }
    }
}

TEST_F(CmdLineTest, SessionErrorsAreLogged) {
    const std::string session = SessionWithLogons();
    runner.loadError = "bad session";
    // A load that throws counts as not started and makes Execute return false.
    EXPECT_EQ(Run({"session=" + session, "logfile=" + LogPath()}), TCmdLineExit::NotStarted);
    EXPECT_FALSE(result);
    runner.loadError.clear();
    runner.runError = "connection lost";
    // A run that throws counts as failed items. Both runs share one log, which gains four lines,
    // so the log file is appended to and not rewritten.
    EXPECT_EQ(Run({"session=" + session, "logfile=" + LogPath()}), TCmdLineExit::ItemsFailed);
    EXPECT_EQ(LogLines(),
              (std::vector<std::string>{"[info]\t" + session, "[error]\tbad session",
                                        "[info]\t" + session, "[error]\tconnection lost"}));
}

// Extensions are matched case-sensitively and exactly: only .uld, .ulq, .uls and .ula pass, so
// .ULD and .uld.bak are refused. A missing file has its own message.
TEST_F(CmdLineTest, SessionFileChecks) {
    struct Case {
        const char* name;
        bool create;
        const char* message;  // empty: the session runs
    } cases[] = {
        {"missing.uld", false, "session file: PATH not exists."},
        {"x.ULD", true, "invalid session file: PATH"},
        {"x.txt", true, "invalid session file: PATH"},
        {"x.uld.bak", true, "invalid session file: PATH"},
        {"x.uld", true, ""},
        {"x.ulq", true, ""},
        {"x.uls", true, ""},
        {"x.ula", true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir caseDir;
        std::string path = caseDir.file(c.name);
        if (c.create) WriteFileBytes(path, "[Convert]\r\n");
        std::string log = caseDir.file("run.log");
        FakeRunner run;
        // "database=d" makes both logons come from the arguments, so files without sections still
        // reach the file checks.
        TBrevandCmdLineProcessor processor({"session=" + path, "logfile=" + log, "database=d"});
        processor.SetSourceLogon(&source);
        processor.SetTargetLogon(&target);
        processor.SetSessionRunner(&run);
        processor.Execute();
        std::string text = ReadFileBytes(log);
        if (*c.message) {
            std::string expected = c.message;
            // "PATH" is a placeholder for the case's full file path.
            expected.replace(expected.find("PATH"), 4, path);
            EXPECT_TRUE(text.find("[error]\t" + expected + "\r\n") != std::string::npos) << text;
            EXPECT_TRUE(run.calls.empty());
            EXPECT_EQ(processor.ExitStatus(), TCmdLineExit::NotStarted);
        } else {
            // Two calls: load, then run.
            EXPECT_EQ(run.calls.size(), 2u);
            EXPECT_EQ(processor.ExitStatus(), TCmdLineExit::Success);
        }
    }
}

// Logon arguments alone perform both logons and stop there, writing nothing to the log.
TEST_F(CmdLineTest, LogonArgumentsWithoutSessionRunNothingElse) {
    EXPECT_EQ(Run({"database=d", "logfile=" + LogPath()}), TCmdLineExit::Success);
    EXPECT_EQ(source.calls, (std::vector<std::string>{"cmd"}));
    EXPECT_EQ(target.calls, (std::vector<std::string>{"cmd"}));
    EXPECT_TRUE(runner.calls.empty());
    EXPECT_EQ(ReadFileBytes(LogPath()), "");
}

TEST_F(CmdLineTest, NoLogfileWritesNoFile) {
    EXPECT_EQ(Run({"session=" + SessionWithLogons()}), TCmdLineExit::Success);
    EXPECT_FALSE(std::filesystem::exists(LogPath()));
}

// A log that cannot be opened makes Execute throw before any logon is tried.
TEST_F(CmdLineTest, UnwritableLogFileEndsTheRun) {
    std::string badLog = dir.file("no/such/dir/run.log");
    EXPECT_THROW(Run({"logfile=" + badLog}), std::runtime_error);
    EXPECT_TRUE(source.calls.empty());
}

// The processor adds two sinks to the shared "cmdline" logger and removes them when it is
// destroyed, so later messages from other code do not reach its file.
TEST_F(CmdLineTest, TheLogSinkLeavesWithTheProcessor) {
    TLogger& cmdline = TLog::GetLogger("cmdline");
    const auto before = cmdline.Appenders().size();
    {
        TBrevandCmdLineProcessor processor({"logfile=" + LogPath()});
        processor.Execute();
        // The log file's sink and the standard-error sink of the errors.
        EXPECT_EQ(cmdline.Appenders().size(), before + 2);
    }
    EXPECT_EQ(cmdline.Appenders().size(), before);
    cmdline.Error("after the run");  // reaches no freed sink
    // Only the source logon's error is in the file; the later "after the run" message is not.
    EXPECT_EQ(LogLines().size(), 1u);
}

TEST_F(CmdLineTest, StandInsRefuseClearly) {
    // Without SetSourceLogon, the processor's own logon refuses the command-line logon with a "Can
    // not via cmd login database" message, and the run stops after that single line.
    TBrevandCmdLineProcessor processor({"logfile=" + LogPath(), "database=d"});
    processor.Execute();
    EXPECT_EQ(processor.ExitStatus(), TCmdLineExit::NotStarted);
    ASSERT_EQ(LogLines().size(), 1u);
    EXPECT_TRUE(LogLines()[0].starts_with("[error]\tCan not via cmd login database "))
        << LogLines()[0];
}

}  // namespace
}  // namespace quarnel
