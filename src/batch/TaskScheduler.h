#pragma once
// Scheduled runs of run scripts through the user's crontab ("crontab -l" to read the table,
// "crontab -" to replace it). Entries made here end in the comment "# Quarnel task <id>", by
// which they are listed and removed; every other line of the table is kept as it stands.
#include <string>
#include <vector>

namespace quarnel {

// The five time fields of a crontab entry, in crontab syntax: "*", numbers, ranges "a-b",
// lists "a,b", steps "*/n" or "a-b/n"; month and day-of-week also take three-letter names
// ("jan", "mon"). Day of week 0 and 7 are Sunday.
struct TCronSchedule {
    std::string Minute = "0";
    std::string Hour = "*";
    std::string DayOfMonth = "*";
    std::string Month = "*";
    std::string DayOfWeek = "*";

    static TCronSchedule Daily(int hour, int minute);
    // dayOfWeek 0 (Sunday) to 6.
    static TCronSchedule Weekly(int dayOfWeek, int hour, int minute);
    static TCronSchedule Monthly(int dayOfMonth, int hour, int minute);

    // Raises "Invalid <field> in schedule: \"<text>\"" for the first field that is not valid;
    // <field> is minute, hour, day of month, month or day of week.
    void Validate() const;
    // The five fields joined with blanks.
    std::string ToText() const;
};

struct TScheduledTask {
    int Id = 0;
    // The time fields as they stand in the table.
    std::string Schedule;
    // The script the entry runs (the unquoted path), or the entry's command as it stands when
    // it is not in the form written here.
    std::string BatchFile;
    // The whole line of the table.
    std::string Line;
};

class TCrontabScheduler {
  public:
    // The crontab program; a path for tests, "crontab" (found through PATH) otherwise.
    explicit TCrontabScheduler(std::string crontabProgram = "crontab");

    const std::string& CrontabProgram() const { return program_; }
    void SetCrontabProgram(std::string program) { program_ = std::move(program); }

    // The entries made here, in table order.
    std::vector<TScheduledTask> ListTasks();
    // Adds an entry that runs the script at the schedule; returns it. Raises the schedule's
    // error, an error for a script path the table cannot carry (a line break or "%", which cron
    // turns into a line break), and the crontab program's error. The table is left unchanged
    // when it could not be read.
    TScheduledTask AddTask(const TCronSchedule& schedule, const std::string& batchFile);
    // Removes the entry with that id; false when there is none.
    bool RemoveTask(int id);

    // Raises the error for a script path the table cannot carry.
    static void CheckBatchPath(const std::string& batchFile);

    // The marker comment written at the end of an entry.
    static std::string Marker(int id);

  private:
    std::string ReadTable();
    void WriteTable(const std::string& table);

    std::string program_;
};

}  // namespace quarnel
