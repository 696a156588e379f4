/*
 * Converts among the date-time double, civil dates, Unix milliseconds and date texts. Split is the
 * one decoder: it checks the value, cuts it into a signed day and a positive millisecond count,
 * rounds and carries, and checks the day range. Compose is the one encoder and puts the sign on
 * the day. DecodeDateTime builds calendar fields from Split, and the text writers
 * (AppendIsoDateTime, FormatDateTime) build on DecodeDateTime and AppendPadded.
 */
#include "util/DateTime.h"

#include <cctype>
#include <cmath>

namespace quarnel {

namespace {

// A date-time as its calendar day (days since 1899-12-30) and the milliseconds into that day.
struct TDayAndTime {
    std::int64_t day;
    // Always 0 to kMillisPerDay - 1 once Split returns.
    std::int64_t millis;
};

// The first and last supported days as day counts of the date-time value, in the same units as
// TDayAndTime::day.
constexpr std::int64_t kMinDay = DaysFromCivil(kMinYear, 1, 1) + kUnixEpochDateTime;
constexpr std::int64_t kMaxDay = DaysFromCivil(kMaxYear, 12, 31) + kUnixEpochDateTime;
// Checks that kUnixEpochDateTime makes 1899-12-30 day 0 of the date-time value.
static_assert(DaysFromCivil(1899, 12, 30) == -kUnixEpochDateTime);

[[noreturn]] void InvalidValue() {
    throw EDateTimeError("Invalid date-time value");
}

// The one rule for days before 1899-12-30: the sign belongs to the day, not to the time.
double Compose(std::int64_t day, std::int64_t millis) {
    const double time = static_cast<double>(millis) / static_cast<double>(kMillisPerDay);
    // Example: day -1 and 21600000 ms give -1 - 0.25 = -1.25, which is 1899-12-29 06:00.
    return day >= 0 ? static_cast<double>(day) + time : static_cast<double>(day) - time;
}

TDayAndTime Split(double dateTime) {
    // The bound keeps the conversions below defined; the day range is checked afterwards.
    if (!std::isfinite(dateTime) || std::fabs(dateTime) > 1e12) InvalidValue();
    // trunc rounds toward zero, so -1.25 gives a whole part of -1 and fabs below gives a positive
    // fraction of 0.25, or 21600000 ms.
    const double whole = std::trunc(dateTime);
    TDayAndTime out{static_cast<std::int64_t>(whole),
                    std::llround(std::fabs(dateTime - whole) * static_cast<double>(kMillisPerDay))};
    // 23:59:59.9996 rounds into the next calendar day, whichever side of 1899-12-30 it is on.
    if (out.millis >= kMillisPerDay) {
        out.millis -= kMillisPerDay;
        ++out.day;
    }
    // The range is checked after the carry, so a value rounding past the last millisecond of
    // kMaxYear is refused.
    if (out.day < kMinDay || out.day > kMaxDay) InvalidValue();
    return out;
}

// Division rounded toward minus infinity: -1 / 86400000 gives 0 with a nonzero remainder and
// differing signs, so -1.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
    const std::int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// Appends `value` (not negative) with at least `width` digits.
void AppendPadded(std::string& out, std::int64_t value, int width) {
    // Written from the right into a buffer, then appended at once: every date cell takes
    // seven of these.
    char buf[24];
    char* const end = buf + sizeof buf;
    char* first = end;
    do {
        *--first = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value > 0);
    while (end - first < width && first > buf) *--first = '0';
    out.append(first, end);
}

bool StartsWithNoCase(std::string_view text, std::size_t at, std::string_view word) {
    // False when the word would run past the end of the text.
    if (at + word.size() > text.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(text[at + i])) !=
            std::tolower(static_cast<unsigned char>(word[i])))
            return false;
    }
    return true;
}

// Any of the three am/pm markers anywhere in the picture switches every hour letter to the 12-hour
// clock.
bool HasAmPm(std::string_view picture) {
    for (std::size_t i = 0; i < picture.size(); ++i) {
        if (StartsWithNoCase(picture, i, "ampm") || StartsWithNoCase(picture, i, "am/pm") ||
            StartsWithNoCase(picture, i, "a/p"))
            return true;
    }
    return false;
}

}  // namespace

// The inverse of DaysFromCivil: it shifts the count, splits it into 400-year eras and a day of
// era, and finds the year of era and the day of a year that starts in March. Month indexes 10 and
// 11 are January and February, which belong to the following year, hence the +1 on the year.
TCivilDate CivilFromDays(std::int64_t days) {
    days += 719468;
    // Floors the division for negative counts so doe is never negative.
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const auto doe = static_cast<unsigned>(days - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    TCivilDate out;
    out.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    out.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    out.year = static_cast<std::int64_t>(yoe) + era * 400 + (out.month <= 2);
    return out;
}

bool IsLeapYear(std::int64_t year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int DaysInMonth(std::int64_t year, int month) {
    static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // month must be 1 to 12; it indexes the table unchecked.
    return month == 2 && IsLeapYear(year) ? 29 : days[month - 1];
}

double EncodeDateTime(int year, int month, int day, int hour, int minute, int second,
                      int millisecond) {
    // Checks every field before encoding, so the day-count arithmetic never sees an impossible
    // date.
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 ||
        day > DaysInMonth(year, month)) {
        throw EDateTimeError("Invalid argument to date encode");
    }
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 ||
        millisecond < 0 || millisecond > 999) {
        throw EDateTimeError("Invalid argument to time encode");
    }
    const std::int64_t millis = ((hour * 60LL + minute) * 60 + second) * 1000 + millisecond;
    // Example: 1899-12-29 06:00 gives day -1 and 21600000 ms, which Compose makes -1.25.
    return Compose(DaysFromCivil(year, month, day) + kUnixEpochDateTime, millis);
}

TDateTimeFields DecodeDateTime(double dateTime) {
    const TDayAndTime t = Split(dateTime);
    // Split counts days from 1899-12-30 and CivilFromDays counts them from 1970-01-01, hence the
    // subtraction.
    const TCivilDate date = CivilFromDays(t.day - kUnixEpochDateTime);
    TDateTimeFields f{};
    f.year = static_cast<int>(date.year);
    f.month = date.month;
    f.day = date.day;
    f.millisecond = static_cast<int>(t.millis % 1000);
    f.second = static_cast<int>(t.millis / 1000 % 60);
    f.minute = static_cast<int>(t.millis / 60000 % 60);
    f.hour = static_cast<int>(t.millis / 3600000);
    f.dayOfWeek = static_cast<int>(((t.day + 6) % 7 + 7) % 7);  // 1899-12-30 was a Saturday
    return f;
}

bool IsSupportedUnixMillis(std::int64_t millis) {
    // FloorDiv puts -1 ms on 1969-12-31 rather than on 1970-01-01.
    const std::int64_t day = FloorDiv(millis, kMillisPerDay) + kUnixEpochDateTime;
    return day >= kMinDay && day <= kMaxDay;
}

double UnixMillisToDateTime(std::int64_t millis) {
    if (!IsSupportedUnixMillis(millis)) throw EDateTimeError("Date-time value out of range");
    const std::int64_t days = FloorDiv(millis, kMillisPerDay);
    // Example: -1 ms gives days -1 and 86399999 ms, so the result is 25568 plus 86399999/86400000,
    // just before midnight of 1970-01-01.
    return Compose(days + kUnixEpochDateTime, millis - days * kMillisPerDay);
}

std::int64_t DateTimeToUnixMillis(double dateTime) {
    const TDayAndTime t = Split(dateTime);
    // Split rounds to the millisecond, so a value that came from UnixMillisToDateTime gives its
    // milliseconds back.
    return (t.day - kUnixEpochDateTime) * kMillisPerDay + t.millis;
}

void AppendYear(std::string& out, int year) {
    if (year >= 0 && year <= 9999) {
        AppendPadded(out, year, 4);
        return;
    }
    // Example: 10000 gives "+10000", and -1 gives "-0001".
    out += year < 0 ? '-' : '+';
    // The negation is done in 64 bits.
    AppendPadded(out, year < 0 ? -static_cast<std::int64_t>(year) : year, 4);
}

void AppendIsoDateTime(std::string& out, double dateTime, char timeSeparator) {
    const TDateTimeFields f = DecodeDateTime(dateTime);
    AppendYear(out, f.year);
    out += '-';
    AppendPadded(out, f.month, 2);
    out += '-';
    AppendPadded(out, f.day, 2);
    out += 'T';
    AppendPadded(out, f.hour, 2);
    out += timeSeparator;
    AppendPadded(out, f.minute, 2);
    out += timeSeparator;
    AppendPadded(out, f.second, 2);
    out += '.';
    AppendPadded(out, f.millisecond, 3);
}

std::string IsoDateTimeText(double dateTime, char timeSeparator) {
    std::string out;
    // Room for the 23 characters of a four-digit year.
    out.reserve(24);
    AppendIsoDateTime(out, dateTime, timeSeparator);
    return out;
}

// A single left-to-right pass; each letter run is measured by run() and written in full. Example:
// "dd/mm/yyyy hh:nn" with '.' as date separator gives "05.03.2024 14:07".
std::string FormatDateTime(std::string_view picture, double dateTime,
                           const RegionalSettings& settings) {
    const TDateTimeFields f = DecodeDateTime(dateTime);
    const bool twelveHour = HasAmPm(picture);
    std::string out;
    bool afterHour = false;  // an "m" right after an hour is the minute
    std::size_t i = 0;
    // Counts letters equal to `letter` from i, ignoring case, without moving i.
    auto run = [&](char letter) {
        std::size_t n = 0;
        while (i + n < picture.size() &&
               std::tolower(static_cast<unsigned char>(picture[i + n])) == letter)
            ++n;
        return n;
    };
    // One letter writes no padding; two or more letters write at least two digits.
    auto number = [&](int value, std::size_t letters) {
        AppendPadded(out, value, letters == 1 ? 1 : 2);
    };
    while (i < picture.size()) {
        const char c = picture[i];
        const char lc = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (c == '"' || c == '\'') {
            const std::size_t end = picture.find(c, i + 1);
            const std::size_t stop = end == std::string_view::npos ? picture.size() : end;
            out.append(picture.substr(i + 1, stop - i - 1));
            // An unclosed quote copies the rest of the picture.
            i = stop == picture.size() ? stop : stop + 1;
            continue;
        }
        if (StartsWithNoCase(picture, i, "ampm")) {
            // ampm takes its words from the regional settings, while am/pm and a/p write fixed
            // letters.
            out += f.hour < 12 ? settings.timeAMString : settings.timePMString;
            i += 4;
            continue;
        }
        if (StartsWithNoCase(picture, i, "am/pm")) {
            // Case follows the first letter only: "AM/PM" gives "PM" and "am/pm" gives "pm".
            const bool upper = picture[i] == 'A';
            out += f.hour < 12 ? (upper ? "AM" : "am") : (upper ? "PM" : "pm");
            i += 5;
            continue;
        }
        if (StartsWithNoCase(picture, i, "a/p")) {
            const bool upper = picture[i] == 'A';
            out += f.hour < 12 ? (upper ? "A" : "a") : (upper ? "P" : "p");
            i += 3;
            continue;
        }
        std::size_t n = 1;
        switch (lc) {
            case 'y':
                n = run('y');
                if (n <= 2) {
                    // Two digits of the year's magnitude: 2024 gives "24".
                    AppendPadded(out, (f.year < 0 ? -f.year : f.year) % 100, 2);
                } else {
                    AppendYear(out, f.year);
                }
                break;
            case 'm':
                n = run('m');
                // Example: in "hh:mm", the hour sets afterHour, ':' keeps it, and "mm" writes the
                // minute.
                if (afterHour && n <= 2) {
                    number(f.minute, n);
                } else if (n <= 2) {
                    number(f.month, n);
                } else {
                    out +=
                        (n == 3 ? settings.shortMonthNames : settings.longMonthNames)[f.month - 1];
                }
                afterHour = false;
                break;
            case 'd':
                n = run('d');
                if (n <= 2) {
                    number(f.day, n);
                } else {
                    // dayOfWeek runs 0 (Sunday) to 6, matching the name tables.
                    out += (n == 3 ? settings.shortDayNames : settings.longDayNames)[f.dayOfWeek];
                }
                break;
            case 'h': {
                n = run('h');
                int hour = f.hour;
                // Example: hour 0 gives 12 and hour 13 gives 1.
                if (twelveHour) hour = hour % 12 == 0 ? 12 : hour % 12;
                number(hour, n);
                afterHour = true;
                i += n;
                // The continue skips the reset below, so afterHour stays true for the next
                // character.
                continue;
            }
            case 'n':
                n = run('n');
                number(f.minute, n);
                break;
            case 's':
                n = run('s');
                number(f.second, n);
                break;
            case 'z':
                n = run('z');
                AppendPadded(out, f.millisecond, n >= 3 ? 3 : 1);
                break;
            case '/':
                out += settings.dateSeparator;
                break;
            case ':':
                out += settings.timeSeparator;
                break;
            default:
                out += c;
                break;
        }
        // Colons and blanks keep the flag so that "hh:mm" and "h mm" work; the 'm' case clears it
        // itself.
        if (lc != 'h' && lc != ':' && lc != ' ' && lc != 'm') afterHour = false;
        i += n;
    }
    return out;
}

}  // namespace quarnel
