#pragma once
// Crontab schedules in words for the task list ("Every day at 02:00"), and whether the crontab
// program is there at all. Free of Qt.
#include <string>

namespace quarnel {

// The five time fields of a crontab entry in words. Schedules of other shapes keep their
// fields: "At the cron times 0 2 1-7 * 1".
std::string DescribeSchedule(const std::string& fields);

// The program, a path or a name looked up in PATH, exists and may be run.
bool ProgramAvailable(const std::string& program);

// What the task list and "Create && Schedule Task" say when the crontab program is missing.
std::string MissingCrontabMessage(const std::string& program);

}  // namespace quarnel
