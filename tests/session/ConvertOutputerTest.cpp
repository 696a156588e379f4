// Outputers and the progress monitor's arithmetic, with a clock the tests set.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

#include "session/ConvertOutputer.h"
#include "support/TempDir.h"

namespace quarnel {
namespace {

using test::ReadFileBytes;
using test::TempDir;

// A clock that stands still until the test moves it.
struct ManualClock {
    // Readings are milliseconds, as the elapsed cases below show; tests move the clock by adding
    // to now.
    double now = 1000;
    TTickClock Reading() {
        // The lambda captures this, so the clock must outlive every status or monitor that keeps
        // the reading.
        return [this] { return now; };
    }
};

std::vector<std::string> Messages(const std::string& path) {
    std::vector<std::string> lines;
    std::istringstream in(ReadFileBytes(path));
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Everything up to and including the first "] " and a trailing carriage return are cut,
        // leaving only the message text for comparison.
        lines.push_back(line.substr(line.find("] ") + 2));
    }
    return lines;
}

TEST(ConvertOutputerTest, ElapsedTimeTexts) {
    const struct {
        double ms;
        const char* text;
    } cases[] = {{0, "00:00:00"},
                 {7000, "00:00:07"},
                 {59600, "00:00:60"},
                 {2500, "00:00:02"},
                 {3500, "00:00:04"},
                 {61000, "00:01:01"},
                 {3600000 * 3 + 60000 * 4 + 5000, "03:04:05"},
                 {3600000.0 * 120, "120:00:00"}};
    // Seconds are rounded half to even (2500 gives 02, 3500 gives 04), and hours are not wrapped,
    // so 120 hours print as 120:00:00.
    for (const auto& c : cases) EXPECT_EQ(FormatElapsed(c.ms), c.text) << c.ms;
}

TEST(ConvertOutputerTest, StepOfTheProgressDisplay) {
    const int cases[][2] = {{-1, 1},  {50, 1},      {99, 1},      {100, 1},
                            {250, 3}, {10000, 100}, {10001, 100}, {100000, 100}};
    // The step is total / 100 rounded up, at least 1 and at most 100: 250 gives 3, 10001 would
    // give 101 and is capped, and a negative total gives 1.
    for (const auto& c : cases) EXPECT_EQ(TProgressMonitorState::StepFor(c[0]), c[1]) << c[0];
}

TEST(ConvertOutputerTest, LogOutputerWritesSourceDestinationAndCountLines) {
    ManualClock clock;
    TempDir dir;
    TLogConvertOutputer outputer;
    outputer.SetFileName(dir.file("run.log"));
    TConvertStatus status;
    status.Clock = clock.Reading();
    // Attached before Start so that the outputer receives every event of the run.
    outputer.Attach(status);
    status.Total = 1234;
    status.SourceInfo = "Form Mongo Collection: orders";
    status.DestInfo = "To Table: [orders]";
    status.Start();
    clock.now += 7000;
    status.Converted = 1231;
    status.Errors = 3;
    status.ErrorText = "Write Data Error";
    status.DoError();
    status.DoProgress();  // nothing per row
    status.StopMessage = "Maxinum error count (50) exceeded. ";
    status.DoStop();
    status.Finish();
    // Error and stop texts are logged as they occur, then Finish adds source, destination and a
    // summary with 7000 ms since Start and the error count.
    EXPECT_EQ(
        Messages(dir.file("run.log")),
        (std::vector<std::string>{"Write Data Error", "Maxinum error count (50) exceeded. ",
                                  "Form Mongo Collection: orders", "To Table: [orders]",
                                  "1231 records    Elapsed: 00:00:07.  3 rows can not convert."}));

    // Without a file name nothing is written, and without errors no error part.
    TLogConvertOutputer silent;
    silent.Attach(status);
    status.Errors = 0;
    // Finish with a nameless outputer attached and no errors must not throw.
    EXPECT_NO_THROW(status.Finish());
}

TEST(ConvertOutputerTest, WindowOutputerStatusAndErrorTexts) {
    ManualClock clock;
    TProgressConvertOutputer outputer;
    std::vector<std::string> memo;
    outputer.SetMemo([&](const std::string& line) { memo.push_back(line); }, [&] { memo.clear(); });
    TConvertStatus status;
    status.Clock = clock.Reading();
    outputer.Attach(status);
    status.Total = 1234;
    status.SourceInfo = "S";
    status.DestInfo = "D";
    status.Start();
    // 13 is 1234 / 100 rounded up.
    EXPECT_EQ(outputer.Monitor().Step, 13);
    EXPECT_EQ(outputer.Monitor().StatusText,
              "0 records / 1234 records    Elapsed: 00:00:00    Remaining: 00:00:00");
    clock.now += 7000;
    status.Converted = 1231;
    status.Errors = 3;
    status.ErrorText = "x";
    status.Finish();
    // The finish line has its own form: commas, source and destination, and the error count.
    EXPECT_EQ(outputer.Monitor().StatusText,
              "1231 records,    Elapsed: 00:00:07.    S,    D.    3 rows can not convert.");
    EXPECT_EQ(memo.back(), outputer.Monitor().StatusText);
    // With errors a fixed pointer to the log is shown instead of the ErrorText "x".
    EXPECT_EQ(outputer.Monitor().ErrorText, "Error, please see log.    ");
    EXPECT_EQ(outputer.Monitor().BarPosition, 1231);
    // Finish shows 100 % although 1231 of 1234 rows converted; the bar sits at the converted
    // count.
    EXPECT_EQ(outputer.Monitor().PercentText, "100 %");
    // Clear calls the second memo callback, so the memo empties, and blanks the status text.
    outputer.Clear();
    EXPECT_TRUE(memo.empty());
    EXPECT_EQ(outputer.Monitor().StatusText, "");
}

TEST(ConvertOutputerTest, MonitorProgressTextsForKnownAndUnknownTotals) {
    ManualClock clock;
    TProgressMonitorState monitor;
    monitor.Clock = clock.Reading();
    monitor.StartTick = clock.now;
    monitor.SetTotal(400);
    monitor.Step = 4;
    clock.now += 10000;
    // Progress updates only at multiples of Step: 101 % 4 is 1.
    monitor.Progress(101);  // not a multiple of the step: nothing changes
    EXPECT_EQ(monitor.StatusText, "");
    monitor.Progress(100);
    // 100 rows in 10 s leaves 300 at that rate, so 30 s remain; 100 of 400 is 25 %.
    EXPECT_EQ(monitor.StatusText,
              "100 records / 400 records    Elapsed: 00:00:10    Remaining: 00:00:30");
    EXPECT_EQ(monitor.PercentText, "25 %");
    EXPECT_EQ(monitor.BarMax, 400);
    EXPECT_EQ(monitor.BarPosition, 100);

    // An unknown total: the bar grows with the position and no estimate is made.
    monitor.SetTotal(-1);
    monitor.Step = 1;
    monitor.Progress(7);
    // With an unknown total the bar maximum is one past the position, so it never shows full.
    EXPECT_EQ(monitor.BarMax, 8);
    EXPECT_EQ(monitor.StatusText, "7 records / > 7 records    Elapsed: 00:00:10    Remaining: ?");
    EXPECT_EQ(monitor.PercentText, "");
    // FinishAt sets both maximum and position to the final count.
    monitor.FinishAt(9);
    EXPECT_EQ(monitor.BarMax, 9);
    EXPECT_EQ(monitor.BarPosition, 9);
}

TEST(ConvertOutputerTest, ItemsAsProgressSteps) {
    ManualClock clock;
    TProgressBatchOutputer batch("collections");
    batch.Clock = clock.Reading();
    batch.Reset();
    batch.SetItemCount(3);
    for (const char* outcome : {"Success", "Failed", "Partly"}) {
        batch.BeginItem("c");
        batch.SetStatus(outcome);
        batch.SetConvertedCount(5);
        batch.SetDestName("t");
    }
    // Of these three items, one set to Failed, Done reports 2; the status counts items by the word
    // given to the constructor.
    EXPECT_EQ(batch.Done(), 2);
    EXPECT_EQ(batch.Monitor().StatusText.rfind("2 collections / 3 collections", 0), 0u)
        << batch.Monitor().StatusText;
    // ShowTotal appends the record total to the status line; ShowMessage goes to the error text.
    batch.ShowTotal(10);
    EXPECT_NE(batch.Monitor().StatusText.find("    Total Records: 10"), std::string::npos);
    batch.ShowMessage("m");
    EXPECT_EQ(batch.Monitor().ErrorText, "m");
}

TEST(ConvertOutputerTest, TerminalLineIsRedrawnAtMostEveryIntervalAndEndsWithANewline) {
    ManualClock clock;
    TempDir dir;
    std::FILE* terminal = std::fopen(dir.file("tty").c_str(), "w+");
    ASSERT_NE(terminal, nullptr);
    // Rows arrive every 100 ms below, so with a 250 ms interval most progress calls draw nothing.
    TTerminalConvertOutputer outputer(terminal, 250);
    outputer.SetFileName(dir.file("run.log"));
    TConvertStatus status;
    status.Clock = clock.Reading();
    outputer.Attach(status);
    status.Total = -1;
    status.SourceInfo = "Form Mongo Collection: a";
    status.Start();
    for (int i = 1; i <= 10; ++i) {
        clock.now += 100;
        status.Converted = i;
        status.DoProgress();
    }
    status.Finish();
    std::fclose(terminal);
    const std::string text = ReadFileBytes(dir.file("tty"));
    // The start, three redraws in one second of rows, and the last line.
    int draws = 0;
    // Each draw starts with a carriage return, so counting them counts draws.
    for (char c : text) draws += c == '\r';
    EXPECT_EQ(draws, 5) << text;
    // The unknown total shows as "?", 10 rows in 1 s give 10 rows/s, and the line ends by clearing
    // to line end and a newline.
    EXPECT_NE(text.find("Form Mongo Collection: a: 10 / ? rows, 10 rows/s, 00:00:01\x1b[K\n"),
              std::string::npos)
        << text;
    // The rate appears only on the terminal, never in the log.
    EXPECT_EQ(ReadFileBytes(dir.file("run.log")).find("rows/s"), std::string::npos);

    // Control characters of a name never reach the terminal.
    status.SourceInfo =
        "a\x1b]0;title\x07"
        "b";
    // ESC and BEL become "?", and ProgressLine reads the current SourceInfo even after Finish.
    EXPECT_EQ(outputer.ProgressLine().rfind("a?]0;title?b: ", 0), 0u) << outputer.ProgressLine();
}

}  // namespace
}  // namespace quarnel
