/*
 * Turns the five crontab time fields into English for a few common shapes and falls back to "At
 * the cron times" plus the trimmed fields for anything else; it also checks whether a program can
 * be run. DescribeSchedule tries the shapes from the minute pattern down, using Number for ranges,
 * Days for the weekday field and Ordinal for the day of the month.
 */
#include "ui/ScheduleText.h"

#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <vector>

#include "util/TextUtil.h"

namespace quarnel {

namespace {

const char* const kDays[7] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                              "Thursday", "Friday", "Saturday"};
const char* const kDayNames[7] = {"sun", "mon", "tue", "wed", "thu", "fri", "sat"};

// A whole number of at most `digits` digits within [low, high]; -1 otherwise.
int Number(const std::string& text, int low, int high) {
    if (text.empty() || text.size() > 2) return -1;
    for (char c : text)
        if (c < '0' || c > '9') return -1;
    const int n = std::atoi(text.c_str());
    return n < low || n > high ? -1 : n;
}

// Both 0 and 7 mean Sunday; names are the three-letter forms in any case, so "Fri" gives 5.
int DayOfWeek(const std::string& text) {
    const int n = Number(text, 0, 7);
    if (n >= 0) return n % 7;
    const std::string lower = Lower(text);
    for (int i = 0; i < 7; ++i)
        if (lower == kDayNames[i]) return i;
    return -1;
}

std::string TwoDigits(int n) {
    return (n < 10 ? "0" : "") + std::to_string(n);
}

// "Monday", "Monday and Friday", "Monday to Friday", "Monday, Wednesday and Friday"; empty when
// the field is none of these.
std::string Days(const std::string& field) {
    // A range is taken only when there is no comma, so "1-3,5" is split on commas, its "1-3" part
    // fails and the result is empty. Example: "1,3,5" gives "Monday, Wednesday and Friday".
    const auto dash = field.find('-');
    if (dash != std::string::npos && field.find(',') == std::string::npos) {
        const int from = DayOfWeek(field.substr(0, dash));
        const int to = DayOfWeek(field.substr(dash + 1));
        if (from < 0 || to < 0) return {};
        return std::string(kDays[from]) + " to " + kDays[to];
    }
    std::vector<std::string> names;
    std::stringstream in(field);
    std::string part;
    while (std::getline(in, part, ',')) {
        const int d = DayOfWeek(part);
        if (d < 0) return {};
        names.push_back(kDays[d]);
    }
    if (names.empty()) return {};
    std::string out = names[0];
    for (std::size_t i = 1; i < names.size(); ++i)
        out += (i + 1 == names.size() ? " and " : ", ") + names[i];
    return out;
}

std::string Ordinal(int n) {
    // Numbers ending in 11, 12 or 13 take "th": 1 gives "1st", 12 gives "12th", 22 gives "22nd".
    const int tens = n % 100;
    const char* suffix = "th";
    if (tens < 11 || tens > 13) {
        if (n % 10 == 1) suffix = "st";
        if (n % 10 == 2) suffix = "nd";
        if (n % 10 == 3) suffix = "rd";
    }
    return std::to_string(n) + suffix;
}

}  // namespace

std::string DescribeSchedule(const std::string& fields) {
    std::stringstream in(fields);
    std::vector<std::string> f;
    std::string part;
    while (in >> part) f.push_back(part);
    const std::string raw = "At the cron times " + Trim(fields);
    if (f.size() != 5) return raw;
    const std::string &minute = f[0], &hour = f[1], &day = f[2], &month = f[3], &week = f[4];
    if (month != "*") return raw;
    const int m = Number(minute, 0, 59);
    const int h = Number(hour, 0, 23);
    if (minute.rfind("*/", 0) == 0 && hour == "*" && day == "*" && week == "*") {
        const int every = Number(minute.substr(2), 1, 59);
        if (every > 0) return "Every " + std::to_string(every) + " minutes";
    }
    if (m < 0) return raw;
    if (hour == "*" && day == "*" && week == "*")
        return "Every hour at minute " + std::to_string(m);
    if (hour.rfind("*/", 0) == 0 && day == "*" && week == "*") {
        const int every = Number(hour.substr(2), 1, 23);
        if (every > 0)
            return "Every " + std::to_string(every) + " hours at minute " + std::to_string(m);
    }
    if (h < 0) return raw;
    const std::string at = " at " + TwoDigits(h) + ":" + TwoDigits(m);
    if (day == "*" && week == "*") return "Every day" + at;
    if (day == "*") {
        const std::string days = Days(week);
        return days.empty() ? raw : "Every " + days + at;
    }
    if (week == "*") {
        const int d = Number(day, 1, 31);
        if (d > 0) return "On the " + Ordinal(d) + " of every month" + at;
    }
    return raw;
}

bool ProgramAvailable(const std::string& program) {
    if (program.empty()) return false;
    // A name containing a slash is checked as given and is never looked up in PATH.
    if (program.find('/') != std::string::npos) return ::access(program.c_str(), X_OK) == 0;
    const char* path = std::getenv("PATH");
    std::stringstream folders(path ? path : "/usr/bin:/bin");
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        // An empty PATH entry stands for the current folder.
        if (folder.empty()) folder = ".";
        if (::access((folder + "/" + program).c_str(), X_OK) == 0) return true;
    }
    return false;
}

std::string MissingCrontabMessage(const std::string& program) {
    return "Scheduled tasks run through the crontab program, and \"" + program +
           "\" was not found on this system. Install the cron package (for example with "
           "\"sudo apt install cron\") and try again.";
}

}  // namespace quarnel
