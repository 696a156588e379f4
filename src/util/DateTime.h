#pragma once
// Date-time arithmetic, the one place that does it: civil dates and day counts, the program's
// date-time value, Unix milliseconds, and date-time texts.
//
// The date-time value is a double: its whole part counts days since 1899-12-30 and its
// fraction is the time of day. Before 1899-12-30 the whole part is negative and the fraction
// is still the time of day as a positive amount, so -1.25 is 1899-12-29 06:00 (not 1899-12-28
// 18:00). Every encoder and decoder here follows that one rule.
//
// The decoders handle the years kMinYear to kMaxYear: within them a date-time value keeps its
// milliseconds exactly, so Unix milliseconds survive the round trip through a date-time value.
// Encoding from calendar fields accepts the years 1 to 9999 only, as date texts are written.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "util/RegionalSettings.h"

namespace quarnel {

// A date, time or date-time outside what this module handles; every function here raises it.
class EDateTimeError : public std::invalid_argument {
  public:
    using std::invalid_argument::invalid_argument;
};

// 1970-01-01 as a day count of the date-time value.
inline constexpr std::int64_t kUnixEpochDateTime = 25569;
inline constexpr std::int64_t kMillisPerDay = 86400000;
inline constexpr int kMinYear = -99999;
inline constexpr int kMaxYear = 99999;

struct TCivilDate {
    std::int64_t year;  // proleptic Gregorian; 0 is 1 BC
    int month;
    int day;
};

// Days since 1970-01-01 of a civil date (no range check; month 1-12, day 1-31).
constexpr std::int64_t DaysFromCivil(std::int64_t year, int month, int day) {
    const auto m = static_cast<unsigned>(month);
    const auto d = static_cast<unsigned>(day);
    year -= m <= 2;
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const auto yoe = static_cast<unsigned>(year - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}
// The civil date `days` days after 1970-01-01.
TCivilDate CivilFromDays(std::int64_t days);
bool IsLeapYear(std::int64_t year);
int DaysInMonth(std::int64_t year, int month);

// A date-time from calendar fields of the years 1 to 9999. Raises "Invalid argument to date
// encode" or "Invalid argument to time encode" for fields that name no date or time.
double EncodeDateTime(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
                      int millisecond = 0);

struct TDateTimeFields {
    int year, month, day, hour, minute, second, millisecond;
    int dayOfWeek;  // 0 Sunday .. 6 Saturday
};
// The calendar fields of a date-time, rounded to the millisecond. Raises "Invalid date-time
// value" for a value that is not finite or lies outside the years kMinYear to kMaxYear.
TDateTimeFields DecodeDateTime(double dateTime);

// Whether milliseconds since 1970-01-01 lie in the years kMinYear to kMaxYear.
bool IsSupportedUnixMillis(std::int64_t millis);
// The date-time of milliseconds since 1970-01-01 (no time zone: the instant as given). Raises
// "Date-time value out of range" outside the years kMinYear to kMaxYear.
double UnixMillisToDateTime(std::int64_t millis);
// Milliseconds since 1970-01-01 of a date-time, rounded; raises as DecodeDateTime does.
std::int64_t DateTimeToUnixMillis(double dateTime);

// A year as date texts write it: four digits for the years 0 to 9999, otherwise a sign and at
// least four digits ("+10000", "-0001"), the extended form of ISO 8601.
void AppendYear(std::string& out, int year);
// "yyyy-mm-ddThh:nn:ss.zzz" (no zone), the time parts separated by `timeSeparator`.
void AppendIsoDateTime(std::string& out, double dateTime, char timeSeparator = ':');
std::string IsoDateTimeText(double dateTime, char timeSeparator = ':');

// A date-time in a picture of date-format letters: yyyy (yy: two digits), m mm mmm mmmm,
// d dd ddd dddd, h hh, n nn (m after an hour is the minute), s ss, z zzz, and ampm, am/pm, a/p
// (which switch the hour to the 12-hour clock); "/" and ":" stand for the date and time
// separators; text in single or double quotes is copied; any other character stands for itself.
std::string FormatDateTime(std::string_view picture, double dateTime,
                           const RegionalSettings& settings);

}  // namespace quarnel
