/*
 * Checks the logging layer through its public calls. A TLogger hands each message, already
 * carrying its level prefix, to every attached appender in attachment order, and each appender
 * drops messages below its own threshold. Loggers and appenders keep links to each other, and
 * destroying either one must remove those links. The file appender and AppendLogLine write
 * timestamped CRLF lines, and the memory appender keeps lines that it trims to a length cap. The
 * debug helper and the exception collector are process-wide appenders on the global logger, set up
 * and torn down by static calls in a fixed order.
 */
#include "log/Log.h"

#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <stdexcept>

#include "log/DebugHelper.h"
#include "log/ExceptionStat.h"
#include "log/LogUtil.h"
#include "support/TempDir.h"
#include "util/RegionalSettings.h"
#include "util/Utf16.h"

namespace quarnel {
namespace {

using test::ReadFileBytes;
using test::TempDir;
using test::WriteFileBytes;

// Records what reaches it.
class RecordingAppender : public TLogAppender {
  public:
    // shared may be null. tag labels each entry in the shared vector, so one vector records the
    // order in which several appenders were called.
    RecordingAppender(std::vector<std::string>* shared, std::string tag)
        : shared_(shared), tag_(std::move(tag)) {}
    void Append(const std::string& text) override {
        // received keeps the text exactly as the logger passed it, level prefix included.
        received.push_back(text);
        if (shared_) shared_->push_back(tag_ + ":" + text);
    }
    std::vector<std::string> received;

  private:
    std::vector<std::string>* shared_;
    std::string tag_;
};

TEST(Log, PrefixesPerLevel) {
    EXPECT_EQ(LevelPrefix(llFatal), "[fatal]\t");
    EXPECT_EQ(LevelPrefix(llError), "[error]\t");
    EXPECT_EQ(LevelPrefix(llWarn), "[warn]\t");
    EXPECT_EQ(LevelPrefix(llInfo), "[info]\t");
    EXPECT_EQ(LevelPrefix(llDebug), "[debug]\t");
    // Any value beyond llDebug still gets the debug prefix, as 200 shows.
    EXPECT_EQ(LevelPrefix(200), "[debug]\t");
}

// An appender receives messages at its own level and every more severe level: llInfo drops only
// "d", and llFatal keeps only "f".
TEST(Log, SinkThresholds) {
    struct Case {
        TLogLevel sinkLevel;
        std::vector<std::string> expected;
    } cases[] = {
        {llDebug, {"[debug]\td", "[info]\ti", "[warn]\tw", "[error]\te", "[fatal]\tf"}},
        {llInfo, {"[info]\ti", "[warn]\tw", "[error]\te", "[fatal]\tf"}},
        {llError, {"[error]\te", "[fatal]\tf"}},
        {llFatal, {"[fatal]\tf"}},
    };
    for (const auto& c : cases) {
        TLogger logger;
        RecordingAppender sink(nullptr, "");
        // The threshold belongs to the appender, not to the logger, so the logger forwards all
        // five messages and the appender filters them.
        sink.SetLevel(c.sinkLevel);
        logger.AddAppender(&sink);
        logger.Debug("d");
        logger.Info("i");
        logger.Log(llWarn, "w");
        logger.Error("e");
        logger.Log(llFatal, "f");
        EXPECT_EQ(sink.received, c.expected) << int(c.sinkLevel);
    }
}

TEST(Log, SinksReceiveInAttachmentOrder) {
    TLogger logger;
    std::vector<std::string> order;
    RecordingAppender first(&order, "1"), second(&order, "2");
    logger.AddAppender(&second);
    logger.AddAppender(&first);
    // Adding an appender again is not deduplicated: it is called once per attachment.
    logger.AddAppender(&second);  // twice: receives twice
    logger.Info("m");
    EXPECT_EQ(order, (std::vector<std::string>{"2:[info]\tm", "1:[info]\tm", "2:[info]\tm"}));
}

// Names are matched without regard to case, and "global" resolves to the same object as Global.
TEST(Log, GetLoggerIgnoresCase) {
    EXPECT_EQ(&TLog::GetLogger("global"), &TLog::Global());
    EXPECT_EQ(&TLog::GetLogger("CmdLine"), &TLog::GetLogger("cmdline"));
    EXPECT_NE(&TLog::GetLogger("cmdline"), &TLog::Global());
}

// GetLogger returns process-wide loggers that outlive the test. The memory appender is attached
// once to a and twice to b, and its destruction must remove all three entries.
TEST(Log, AFreedSinkIsDetachedFromEveryLogger) {
    TLogger& a = TLog::GetLogger("detach-test-a");
    TLogger& b = TLog::GetLogger("detach-test-b");
    RecordingAppender stays(nullptr, "");
    a.AddAppender(&stays);
    {
        auto sink = std::make_unique<TMemoryLogAppender>();
        a.AddAppender(sink.get());
        b.AddAppender(sink.get());
        b.AddAppender(sink.get());
        a.Info("while attached");
        // Only a has logged so far, so the memory appender holds one line.
        EXPECT_EQ(sink->Lines().size(), 1u);
    }
    // Under AddressSanitizer any call into the freed sink would fail here.
    a.Info("after free");
    // b has no appenders left, so this message goes nowhere.
    b.Error("after free");
    EXPECT_EQ(a.Appenders(), (std::vector<TLogAppender*>{&stays}));
    EXPECT_TRUE(b.Appenders().empty());
    // stays got both of a's messages, one before and one after the other appender was freed.
    EXPECT_EQ(stays.received.size(), 2u);
    // a lives on after this test, so stays, a stack object, is removed before it goes out of
    // scope.
    a.RemoveAppender(&stays);
}

TEST(Log, ASinkOutlivesALogger) {
    RecordingAppender sink(nullptr, "");
    {
        TLogger logger;
        logger.AddAppender(&sink);
    }
    // The logger was destroyed first, so its destruction must already have cleared the appender's
    // link to it.
    sink.DetachFromAll();  // must not touch the freed logger
    SUCCEED();
}

TEST(LogUtil, TimestampFormUsesTheTimeSeparator) {
    // One instant is formatted twice, so only the time separator can differ between the two
    // strings.
    auto when = std::chrono::system_clock::now();
    std::string iso = FormatLogTimestamp(when, ':');
    EXPECT_TRUE(std::regex_match(iso, std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d:\d{3})")))
        << iso;
    std::string dotted = FormatLogTimestamp(when, '.');
    EXPECT_TRUE(std::regex_match(dotted, std::regex(R"(\d{4}-\d\d-\d\d \d\d\.\d\d\.\d\d\.\d{3})")))
        << dotted;
    // The first 11 characters, the date and the following space, do not depend on the separator.
    EXPECT_EQ(iso.substr(0, 11), dotted.substr(0, 11));
}

TEST(LogUtil, FileSinkWritesOneLinePerMessage) {
    TempDir dir;
    const std::string path = dir.file("run.log");
    TLogger logger;
    TFileLogAppender sink(path);
    // Info threshold: the Debug message below writes nothing to the file.
    sink.SetInfoLevel();
    logger.AddAppender(&sink);
    logger.Debug("not written");
    logger.Error("x");
    // Written before the call returns.
    std::string first = ReadFileBytes(path);
    // A file line is the bracketed timestamp, a space, the level prefix, the message and CRLF.
    EXPECT_TRUE(std::regex_match(
        first,
        std::regex("\\[\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d:\\d{3}\\] \\[error\\]\tx\r\n")))
        << first;
    // Line breaks inside a message are written as they are, so the file gets "two\r\nlines"
    // followed by the line's own CRLF.
    logger.Info("two\r\nlines");
    std::string both = ReadFileBytes(path);
    // The second message is appended, and the first line stays as the start of the file.
    EXPECT_EQ(both.substr(0, first.size()), first);
    EXPECT_TRUE(both.ends_with("] [info]\ttwo\r\nlines\r\n")) << both;
}

TEST(LogUtil, FileSinkAppendsToAnExistingFile) {
    TempDir dir;
    const std::string path = dir.file("old.log");
    // AppendLogLine adds a bracketed timestamp and a CRLF without any level prefix, and keeps the
    // existing content.
    WriteFileBytes(path, "old line\r\n");
    AppendLogLine(path, "new");
    std::string text = ReadFileBytes(path);
    EXPECT_TRUE(text.starts_with("old line\r\n["));
    EXPECT_TRUE(text.ends_with("] new\r\n"));
}

// An empty file name turns both the appender and AppendLogLine into calls that do nothing.
TEST(LogUtil, EmptyFileNameWritesNothing) {
    TLogger logger;
    TFileLogAppender sink("");
    logger.AddAppender(&sink);
    EXPECT_NO_THROW(logger.Error("nowhere"));
    EXPECT_NO_THROW(AppendLogLine("", "nowhere"));
}

// A write failure is raised as std::runtime_error out of the logging call itself, both for a
// missing folder and for a path that is a folder.
TEST(LogUtil, UnwritableFileRaisesOutOfTheLoggingCall) {
    TempDir dir;
    TLogger logger;
    TFileLogAppender missingFolder(dir.file("no/such/dir/x.log"));
    logger.AddAppender(&missingFolder);
    EXPECT_THROW(logger.Error("lost"), std::runtime_error);
    // Removed so that the second logging call reaches only the folder-path appender.
    logger.RemoveAppender(&missingFolder);
    TFileLogAppender aFolder(dir.path().string());
    logger.AddAppender(&aFolder);
    EXPECT_THROW(logger.Info("lost"), std::runtime_error);
}

// Memory lines differ from file lines: the timestamp has no brackets and a tab comes before the
// level prefix.
TEST(MemoryLogAppender, LinesCarryTimestampAndTab) {
    TMemoryLogAppender sink;
    TLogger logger;
    logger.AddAppender(&sink);
    logger.Info("hello");
    ASSERT_EQ(sink.Lines().size(), 1u);
    EXPECT_TRUE(std::regex_match(
        sink.GetText(),
        std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d:\d{3}\t\[info\]\thello\r\n)")));
    sink.Clear();
    EXPECT_EQ(sink.GetText(), "");
    EXPECT_EQ(sink.Counter(), 0);  // no cap: the counter never moves
}

// Each line is 23 timestamp characters, 1 tab, 74 message characters and 2 for CRLF, 100 in all,
// so 1000 lines make 100000. The counter counts appends since the last check, and the 1001st
// append trims the text to the cap and resets the counter.
TEST(MemoryLogAppender, TrimsAtTheThousandAndFirstAppend) {
    TMemoryLogAppender sink;
    sink.SetMaxLength(1024);
    // 100 characters per line with the timestamp, tab and line break.
    const std::string message(100 - 23 - 1 - 2, 'm');
    for (int i = 0; i < 1000; ++i) sink.Append(message);
    EXPECT_EQ(sink.Lines().size(), 1000u);
    EXPECT_EQ(sink.Counter(), 1000);
    EXPECT_EQ(sink.GetText().size(), 100000u);
    sink.Append(message);
    std::string text = sink.GetText();
    // The cap is measured in UTF-16 units. All text here is ASCII, so the byte size also comes to
    // 1024, as the last check shows.
    EXPECT_EQ(Utf16Length(text), 1024u);
    EXPECT_TRUE(text.starts_with("......"));
    EXPECT_EQ(sink.Counter(), 0);
    // The next check is 1001 appends later.
    for (int i = 0; i < 1000; ++i) sink.Append(message);
    // After a trim the text grows again, uncut, until the counter next reaches the check.
    EXPECT_GT(sink.GetText().size(), 100000u);
    sink.Append(message);
    EXPECT_EQ(sink.GetText().size(), 1024u);
}

// The default has no cap, so 2100 appends keep 2100 lines.
TEST(MemoryLogAppender, NoCapNeverCuts) {
    TMemoryLogAppender sink;
    for (int i = 0; i < 2100; ++i) sink.Append("x");
    EXPECT_EQ(sink.Lines().size(), 2100u);
}

// Clear empties the lines but leaves the counter at 5, so clearing does not move the next trim
// check.
TEST(MemoryLogAppender, ClearKeepsTheCounter) {
    TMemoryLogAppender sink;
    sink.SetMaxLength(10);
    for (int i = 0; i < 5; ++i) sink.Append("x");
    sink.Clear();
    EXPECT_EQ(sink.Counter(), 5);
    EXPECT_TRUE(sink.Lines().empty());
}

// Install is called twice, yet the count below expects the helper appender on the global logger
// exactly once.
TEST(DebugHelper, IsAttachedToGlobal) {
    TDebugHelper::Install();
    TDebugHelper::Install();
    TDebugHelper::Clear();
    TLog::Global().Debug("traced step");
    EXPECT_NE(TDebugHelper::GetText().find("[debug]\ttraced step\r\n"), std::string::npos);
    EXPECT_EQ(TDebugHelper::Appender().MaxLength(), 524288);
    int attached = 0;
    // Counts how many of the global logger's entries are the helper appender.
    for (auto* a : TLog::Global().Appenders()) attached += a == &TDebugHelper::Appender();
    EXPECT_EQ(attached, 1);
}

// Order matters: set the hook, Create attaches a collector to the global logger, ReportIfErrors
// calls the hook only after an error message and then resets the flag, and Free detaches the
// collector.
TEST(ExceptionStat, CollectsErrorsAndReportsThroughTheHook) {
    std::vector<std::string> shown;
    TExceptionStat::SetShowHook([&](const std::string& m) { shown.push_back(m); });
    EXPECT_FALSE(TExceptionStat::HasErrors());
    // Before Create there is no collector, so the hook is not called.
    TExceptionStat::ReportIfErrors("Convert Has Exception.");  // no sink: nothing
    TExceptionStat::Create();
    TLog::Global().Info("not an error");
    EXPECT_FALSE(TExceptionStat::HasErrors());
    TExceptionStat::ReportIfErrors("Convert Has Exception.");
    EXPECT_TRUE(shown.empty());
    // Only error-level messages set the flag, as the Info message above shows.
    TLog::Global().Error("boom");
    EXPECT_TRUE(TExceptionStat::HasErrors());
    TExceptionStat::ReportIfErrors("Convert Has Exception.");
    EXPECT_EQ(shown, (std::vector<std::string>{"Convert Has Exception."}));
    // Reporting also resets the flag.
    EXPECT_FALSE(TExceptionStat::HasErrors());
    TLog::Global().Error("again");
    // Clear resets the flag without calling the hook.
    TExceptionStat::Clear();
    EXPECT_FALSE(TExceptionStat::HasErrors());
    TExceptionStat::Free();
    TLog::Global().Error("after free");  // must not reach the freed sink
    EXPECT_FALSE(TExceptionStat::Exists());
    // The hook captures the local shown by reference, so it is reset before that vector goes out
    // of scope.
    TExceptionStat::SetShowHook(nullptr);
}

}  // namespace
}  // namespace quarnel
