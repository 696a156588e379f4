// Crontab schedules in words, and the check for the crontab program.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/TempDir.h"
#include "ui/ScheduleText.h"

namespace quarnel {
namespace {

struct ScheduleCase {
    const char* fields;
    const char* words;
};

class ScheduleWords : public ::testing::TestWithParam<ScheduleCase> {};

// Each crontab line, given as its five fields, must be described in exactly the expected words.
TEST_P(ScheduleWords, DescribeTheTimesAsTheDialogMadeThem) {
    EXPECT_EQ(DescribeSchedule(GetParam().fields), GetParam().words);
}

// Day 0 and day 7 both mean Sunday. Ordinals follow English, so 13 takes "th" while 22 takes "nd".
// A day of month with a weekday, a month field, a minute of 61 or only four fields fall back to
// the raw fields.
INSTANTIATE_TEST_SUITE_P(Schedules, ScheduleWords,
                         ::testing::Values(
                             // The three choices of "Create Batch File".
                             ScheduleCase{"0 2 * * *", "Every day at 02:00"},
                             ScheduleCase{"30 * * * *", "Every hour at minute 30"},
                             ScheduleCase{"5 23 * * 1", "Every Monday at 23:05"},
                             // Other shapes a user may have written.
                             ScheduleCase{"0 7 * * 0", "Every Sunday at 07:00"},
                             ScheduleCase{"0 7 * * 7", "Every Sunday at 07:00"},
                             ScheduleCase{"15 6 * * mon-fri", "Every Monday to Friday at 06:15"},
                             ScheduleCase{"0 6 * * 1,3,5",
                                          "Every Monday, Wednesday and Friday at 06:00"},
                             ScheduleCase{"0 3 1 * *", "On the 1st of every month at 03:00"},
                             ScheduleCase{"0 3 22 * *", "On the 22nd of every month at 03:00"},
                             ScheduleCase{"0 3 13 * *", "On the 13th of every month at 03:00"},
                             ScheduleCase{"*/10 * * * *", "Every 10 minutes"},
                             ScheduleCase{"0 */6 * * *", "Every 6 hours at minute 0"},
                             // Anything else keeps its fields rather than being described wrongly.
                             ScheduleCase{"0 2 1-7 * 1", "At the cron times 0 2 1-7 * 1"},
                             ScheduleCase{"0 2 * 6 *", "At the cron times 0 2 * 6 *"},
                             ScheduleCase{"61 2 * * *", "At the cron times 61 2 * * *"},
                             ScheduleCase{"0 2 * *", "At the cron times 0 2 * *"}));

// A path counts only once the file exists and is executable. A bare name such as sh is looked up
// through PATH.
TEST(CrontabProgram, FoundByPathOrInPathAndMissingOtherwise) {
    test::TempDir dir;
    const std::string program = dir.file("crontab");
    EXPECT_FALSE(ProgramAvailable(program));
    { std::ofstream(program) << "#!/bin/sh\n"; }
    EXPECT_FALSE(ProgramAvailable(program)) << "not executable";
    // owner_all gives the owner read, write and execute, which makes the script executable.
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    EXPECT_TRUE(ProgramAvailable(program));
    EXPECT_TRUE(ProgramAvailable("sh")) << "found through PATH";
    EXPECT_FALSE(ProgramAvailable("no-such-program-quarnel"));
    // The message for a missing crontab tells how to install cron with apt.
    EXPECT_NE(MissingCrontabMessage("crontab").find("apt install cron"), std::string::npos);
}

}  // namespace
}  // namespace quarnel
