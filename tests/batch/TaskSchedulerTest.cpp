// Scheduling run scripts through a fake crontab program that keeps its table in a file.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>

#include "BatchTestHelper.h"
#include "batch/BatchFileCreator.h"
#include "batch/TaskScheduler.h"
#include "source/MongoLogonOption.h"
#include "support/ErrorOf.h"
#include "support/TempDir.h"
#include "target/LogonOption.h"

namespace quarnel {
namespace {

using test::ErrorOf;

namespace fs = std::filesystem;
using test::ReadFileBytes;
using test::TempDir;
using test::WriteFileBytes;

struct CronFixture {
    TempDir dir;
    std::string table = dir.file("table");
    std::string fail = dir.file("fail");
    std::string crontab = dir.file("crontab");
    std::string script = dir.file("it's a $job.sh");
    TCrontabScheduler scheduler{crontab};

    CronFixture() {
        test::WriteFakeCrontab(crontab, table, fail);
        test::WriteExecutable(script, "#!/bin/sh\n");
    }
};

TEST(TaskSchedulerTest, AddListRemoveKeepingOtherLines) {
    CronFixture f;
    EXPECT_TRUE(f.scheduler.ListTasks().empty()) << "no table yet reads as empty";

    const std::string userLines =
        "MAILTO=me@example.org\n# nightly backup\n5 4 * * * backup\n"
        "#0 1 * * * '/old.sh' # Quarnel task 7";  // no final line end
    WriteFileBytes(f.table, userLines);

    const TScheduledTask first = f.scheduler.AddTask(TCronSchedule::Daily(3, 15), f.script);
    EXPECT_EQ(first.Id, 8) << "ids stay unique, also against disabled entries";
    EXPECT_EQ(first.Line, "15 3 * * * " + ShellQuote(f.script) + " # Quarnel task 8");
    const TScheduledTask second = f.scheduler.AddTask(TCronSchedule::Weekly(1, 22, 0), f.script);
    EXPECT_EQ(second.Id, 9);
    EXPECT_EQ(ReadFileBytes(f.table), userLines + "\n" + first.Line + "\n" + second.Line + "\n");

    const auto tasks = f.scheduler.ListTasks();
    ASSERT_EQ(tasks.size(), 2u);
    EXPECT_EQ(tasks[0].Id, 8);
    EXPECT_EQ(tasks[0].Schedule, "15 3 * * *");
    EXPECT_EQ(tasks[0].BatchFile, f.script);
    EXPECT_EQ(tasks[1].Schedule, "0 22 * * 1");

    EXPECT_FALSE(f.scheduler.RemoveTask(99));
    EXPECT_FALSE(f.scheduler.RemoveTask(7)) << "a disabled entry is not listed, so not removed";
    EXPECT_TRUE(f.scheduler.RemoveTask(8));
    EXPECT_EQ(ReadFileBytes(f.table), userLines + "\n" + second.Line + "\n");
    ASSERT_EQ(f.scheduler.ListTasks().size(), 1u);
    EXPECT_EQ(f.scheduler.ListTasks()[0].Id, 9);

    // The last entry of a table of only entries leaves an empty table.
    WriteFileBytes(f.table, second.Line + "\r\n");
    EXPECT_EQ(f.scheduler.ListTasks().size(), 1u) << "a CR LF line is still found";
    EXPECT_TRUE(f.scheduler.RemoveTask(9));
    EXPECT_EQ(ReadFileBytes(f.table), "");
}

TEST(TaskSchedulerTest, EntryCommandRunsTheScriptThroughTheShell) {
    CronFixture f;
    const std::string args = f.dir.file("args.txt");
    test::WriteFakeProgram(f.script, args);
    const TScheduledTask task = f.scheduler.AddTask(TCronSchedule{}, f.script);
    // cron hands everything after the five time fields to /bin/sh -c.
    std::string command = task.Line;
    for (int i = 0; i < 5; ++i) command = command.substr(command.find(' ') + 1);
    EXPECT_EQ(test::RunAndWait({"/bin/sh", "-c", command}), 0);
    EXPECT_TRUE(fs::exists(args));
    EXPECT_EQ(ReadFileBytes(args), "");
}

TEST(TaskSchedulerTest, FailuresLeaveTheTableAlone) {
    CronFixture f;
    WriteFileBytes(f.table, "5 4 * * * backup\n");
    WriteFileBytes(f.fail, "crontab: permission denied\n");
    EXPECT_EQ(ErrorOf([&] { f.scheduler.AddTask(TCronSchedule{}, f.script); }),
              "Cannot read the crontab: crontab: permission denied");
    EXPECT_EQ(ErrorOf([&] { f.scheduler.ListTasks(); }),
              "Cannot read the crontab: crontab: permission denied");
    EXPECT_EQ(ReadFileBytes(f.table), "5 4 * * * backup\n");
    fs::remove(f.fail);

    // Refused before the table is read.
    const std::string percent = f.dir.file("50%.sh");
    test::WriteExecutable(percent, "#!/bin/sh\n");
    EXPECT_EQ(
        ErrorOf([&] { f.scheduler.AddTask(TCronSchedule{}, percent); }),
        "The task scheduler cannot run \"" + percent + "\": the path holds a line break or \"%\".");
    EXPECT_EQ(ErrorOf([&] { f.scheduler.AddTask(TCronSchedule{}, f.dir.file("none.sh")); }),
              "Batch file " + f.dir.file("none.sh") + " not exists.");
    TCronSchedule bad;
    bad.Hour = "24";
    EXPECT_EQ(ErrorOf([&] { f.scheduler.AddTask(bad, f.script); }),
              "Invalid hour in schedule: \"24\"");
    EXPECT_EQ(ReadFileBytes(f.table), "5 4 * * * backup\n");

    TCrontabScheduler missing(f.dir.file("no-crontab"));
    EXPECT_NE(ErrorOf([&] { missing.ListTasks(); }).find("Cannot run "), std::string::npos);
}

TEST(TaskSchedulerTest, WriteFailureIsReported) {
    CronFixture f;
    // A crontab that lists fine but refuses the new table.
    test::WriteExecutable(f.crontab,
                          "#!/bin/sh\n[ \"$1\" = -l ] && exit 0\ncat >/dev/null\n"
                          "echo 'crontab: errors in crontab file, can not install.' >&2\nexit 1\n");
    EXPECT_EQ(ErrorOf([&] { f.scheduler.AddTask(TCronSchedule{}, f.script); }),
              "Cannot write the crontab: crontab: errors in crontab file, can not install.");
}

TEST(TaskSchedulerTest, ScheduleFields) {
    struct Case {
        const char* field;  // m, h, d, M, w
        std::string text;
        bool valid;
    };
    const Case cases[] = {
        {"m", "*", true},        {"m", "*/15", true},    {"m", "0-30/5", true},
        {"m", "1,2,59", true},   {"m", "60", false},     {"m", "", false},
        {"m", "*/0", false},     {"m", "5-1", false},    {"m", "a", false},
        {"m", "1;rm x", false},  {"m", "1 2", false},    {"m", "1,", false},
        {"m", "-1", false},      {"h", "23", true},      {"h", "24", false},
        {"d", "1-31", true},     {"d", "0", false},      {"d", "32", false},
        {"M", "jan-Mar", true},  {"M", "12", true},      {"M", "13", false},
        {"M", "january", false}, {"w", "mon-fri", true}, {"w", "0,7", true},
        {"w", "8", false},       {"w", "sat/2", true},   {"w", "x\n* * * * *", false},
    };
    const std::map<std::string, std::string> names = {{"m", "minute"},
                                                      {"h", "hour"},
                                                      {"d", "day of month"},
                                                      {"M", "month"},
                                                      {"w", "day of week"}};
    for (const Case& c : cases) {
        TCronSchedule s;
        std::string* field = c.field == std::string("m")   ? &s.Minute
                             : c.field == std::string("h") ? &s.Hour
                             : c.field == std::string("d") ? &s.DayOfMonth
                             : c.field == std::string("M") ? &s.Month
                                                           : &s.DayOfWeek;
        *field = c.text;
        const std::string error = ErrorOf([&] { s.Validate(); });
        if (c.valid)
            EXPECT_EQ(error, "(no error)") << c.field << " " << c.text;
        else
            EXPECT_EQ(error, "Invalid " + names.at(c.field) + " in schedule: \"" + c.text + "\"");
    }
    EXPECT_EQ(TCronSchedule::Monthly(1, 2, 30).ToText(), "30 2 1 * *");
}

TEST(TaskSchedulerTest, CreateAndScheduleWritesScriptThenEntry) {
    CronFixture f;
    const std::string session = f.dir.file("s.uld");
    WriteFileBytes(session, "[Convert]\r\n");
    TMongoLogonOption mongo;
    mongo.Host = "h";
    TLogonBatchFileCreator creator(&mongo, nullptr);
    creator.Scheduler().SetCrontabProgram(f.crontab);
    auto options = creator.NewOptionsFor(session);
    options->ProgramPath = "/usr/bin/true";

    TCronSchedule bad;
    bad.Minute = "99";
    EXPECT_THROW(creator.CreateAndSchedule(*options, bad), std::runtime_error);
    EXPECT_FALSE(fs::exists(options->BatchFile)) << "a bad schedule writes nothing";

    options->LogFile.clear();
    EXPECT_FALSE(creator.CreateAndSchedule(*options, TCronSchedule::Daily(1, 0)));
    EXPECT_EQ(options->ErrorText, "Please enter log file name.");
    EXPECT_FALSE(fs::exists(f.table));

    options->LogFile = f.dir.file("s.log");
    TScheduledTask task;
    ASSERT_TRUE(creator.CreateAndSchedule(*options, TCronSchedule::Daily(1, 0), &task));
    EXPECT_TRUE(fs::exists(f.dir.file("s.sh")));
    EXPECT_EQ(task.BatchFile, f.dir.file("s.sh"));
    ASSERT_EQ(creator.Scheduler().ListTasks().size(), 1u);
    EXPECT_EQ(creator.Scheduler().ListTasks()[0].Schedule, "0 1 * * *");
}

}  // namespace
}  // namespace quarnel
