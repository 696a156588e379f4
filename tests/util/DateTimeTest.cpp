// Date-time arithmetic: day counts, the date-time value on both sides of 1899-12-30, Unix
// milliseconds at the limits, and date-time texts.
#include "util/DateTime.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace quarnel {
namespace {

// The seven date and time fields as plain ints, so that one EXPECT_EQ compares them all and prints
// both sides on failure.
struct Fields {
    int year, month, day, hour, minute, second, millisecond;
};

bool operator==(const Fields& a, const Fields& b) {
    return a.year == b.year && a.month == b.month && a.day == b.day && a.hour == b.hour &&
           a.minute == b.minute && a.second == b.second && a.millisecond == b.millisecond;
}

// Day counts from Python's datetime.date arithmetic, the time of day added by hand.
TEST(DateTime, EncodeAndDecodeOnBothSidesOf1899) {
    struct Case {
        Fields f;
        double value;
        const char* iso;
    };
    // Worked cases: 0.5 is noon of day 0. -1.25 is day -1 (1899-12-29) with 6 hours, 0.25 of a
    // day, taken away from zero. 1800-01-01 is day -36522 and 18:00 adds 0.75, giving -36522.75.
    const Case cases[] = {
        {{1899, 12, 30, 0, 0, 0, 0}, 0.0, "1899-12-30T00:00:00.000"},
        {{1899, 12, 30, 12, 0, 0, 0}, 0.5, "1899-12-30T12:00:00.000"},
        {{1899, 12, 29, 0, 0, 0, 0}, -1.0, "1899-12-29T00:00:00.000"},
        // Before 1899-12-30 the time of day is still a positive fraction.
        {{1899, 12, 29, 6, 0, 0, 0}, -1.25, "1899-12-29T06:00:00.000"},
        {{1800, 1, 1, 18, 0, 0, 0}, -36522.75, "1800-01-01T18:00:00.000"},
        {{1970, 1, 1, 0, 0, 0, 0}, 25569.0, "1970-01-01T00:00:00.000"},
        {{1, 1, 1, 0, 0, 0, 0}, -693593.0, "0001-01-01T00:00:00.000"},
        {{9999, 12, 31, 23, 59, 59, 999},
         2958465.0 + 86399999.0 / 86400000.0,
         "9999-12-31T23:59:59.999"},
    };
    // Each case goes fields to value, value back to fields, and value to ISO text, so encode,
    // decode and text formatting are checked against one another.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.iso);
        const Fields& f = c.f;
        const double v =
            EncodeDateTime(f.year, f.month, f.day, f.hour, f.minute, f.second, f.millisecond);
        EXPECT_DOUBLE_EQ(v, c.value);
        const TDateTimeFields d = DecodeDateTime(c.value);
        EXPECT_EQ((Fields{d.year, d.month, d.day, d.hour, d.minute, d.second, d.millisecond}),
                  (Fields{f.year, f.month, f.day, f.hour, f.minute, f.second, f.millisecond}));
        EXPECT_EQ(IsoDateTimeText(c.value), c.iso);
    }
}

TEST(DateTime, DayCountsOfCivilDates) {
    // Days since 1970-01-01, from Python's datetime.date.
    struct Case {
        int y, m, d;
        std::int64_t days;
    };
    // 2000-02-29 and 1600-02-29 are leap days in century years divisible by 400. 1900-03-01
    // follows a 1900 without February 29.
    const Case cases[] = {{1970, 1, 1, 0},       {1969, 12, 31, -1},    {2000, 2, 29, 11016},
                          {1900, 3, 1, -25508},  {1, 1, 1, -719162},    {9999, 12, 31, 2932896},
                          {2024, 12, 31, 20088}, {1600, 2, 29, -135081}};
    for (const Case& c : cases) {
        EXPECT_EQ(DaysFromCivil(c.y, c.m, c.d), c.days) << c.y << "-" << c.m << "-" << c.d;
        const TCivilDate back = CivilFromDays(c.days);
        EXPECT_EQ(back.year, c.y);
        EXPECT_EQ(back.month, c.m);
        EXPECT_EQ(back.day, c.d);
    }
    // Beyond the years Python knows: the 400-year cycle and the way back.
    EXPECT_EQ(DaysFromCivil(-399, 3, 1) + 146097, DaysFromCivil(1, 3, 1));
    for (std::int64_t y : {-99999LL, -1LL, 0LL, 10000LL, 99999LL}) {
        // The day is February 29 in leap years and February 28 otherwise; 29 minus the negated
        // bool picks the day.
        const TCivilDate back = CivilFromDays(DaysFromCivil(y, 2, 29 - !IsLeapYear(y)));
        EXPECT_EQ(back.year, y);
        EXPECT_EQ(back.month, 2);
    }
}

TEST(DateTime, MillisecondsRoundTripUpToTheLimits) {
    // first and last bound the supported range to whole days: midnight of the first day of
    // kMinYear and the last millisecond of kMaxYear.
    const std::int64_t first = DaysFromCivil(kMinYear, 1, 1) * kMillisPerDay;
    const std::int64_t last = DaysFromCivil(kMaxYear + 1, 1, 1) * kMillisPerDay - 1;
    // -2209161600000 is -25569 days times 86400000, which is 1899-12-30T00:00 in Unix
    // milliseconds. One millisecond less falls on the day before. 253402300800000 is day 2932897,
    // the day after 9999-12-31.
    for (std::int64_t ms :
         {std::int64_t{0}, std::int64_t{1}, std::int64_t{-1}, std::int64_t{1356351330501},
          std::int64_t{-284643869501}, std::int64_t{-2209161600001},  // 1899-12-29T23:59:59.999
          std::int64_t{253402300800000}, first, first + 1, last - 1, last}) {
        SCOPED_TRACE(ms);
        EXPECT_TRUE(IsSupportedUnixMillis(ms));
        EXPECT_EQ(DateTimeToUnixMillis(UnixMillisToDateTime(ms)), ms);
    }
    EXPECT_EQ(IsoDateTimeText(UnixMillisToDateTime(first)), "-99999-01-01T00:00:00.000");
    EXPECT_EQ(IsoDateTimeText(UnixMillisToDateTime(last)), "+99999-12-31T23:59:59.999");
    EXPECT_EQ(IsoDateTimeText(UnixMillisToDateTime(-2209161600001)), "1899-12-29T23:59:59.999");
    // Six hours before 1899-12-30 is 1899-12-29T18:00: day -1 plus 0.75 of a day, taken away from
    // zero, gives -1.75.
    EXPECT_DOUBLE_EQ(UnixMillisToDateTime(-2209161600000 - 6 * 3600000), -1.75);

    // One millisecond past either bound, and both int64 extremes, are refused before any
    // conversion.
    for (std::int64_t ms : {first - 1, last + 1, std::numeric_limits<std::int64_t>::min(),
                            std::numeric_limits<std::int64_t>::max()}) {
        SCOPED_TRACE(ms);
        EXPECT_FALSE(IsSupportedUnixMillis(ms));
        EXPECT_THROW(UnixMillisToDateTime(ms), EDateTimeError);
    }
}

TEST(DateTime, YearsOutside1To9999KeepTheirYear) {
    struct Case {
        std::int64_t year;
        const char* iso;
    };
    const Case cases[] = {{10000, "+10000-01-01T00:00:00.000"},
                          {0, "0000-01-01T00:00:00.000"},
                          {-1, "-0001-01-01T00:00:00.000"},
                          {-12345, "-12345-01-01T00:00:00.000"}};
    for (const Case& c : cases) {
        // Starting from Unix milliseconds reaches years that EncodeDateTime refuses, such as 0 and
        // 10000.
        const double v = UnixMillisToDateTime(DaysFromCivil(c.year, 1, 1) * kMillisPerDay);
        EXPECT_EQ(IsoDateTimeText(v), c.iso);
        EXPECT_EQ(DecodeDateTime(v).year, c.year);
    }
}

TEST(DateTime, MillisecondRoundingCarriesIntoTheNextDay) {
    // 0.4 ms before midnight rounds to 1000 ms, which carries through seconds, minutes and hours
    // into the next day.
    const double justBefore = 1.0 - 0.4 / 86400000.0;  // 1899-12-30T23:59:59.9996
    EXPECT_EQ(IsoDateTimeText(justBefore), "1899-12-31T00:00:00.000");
    // The value -2 + 0.4 ms means day -1 (1899-12-29) with a time fraction of one day minus 0.4
    // ms. That rounds up to midnight and lands on 1899-12-30.
    EXPECT_EQ(IsoDateTimeText(-1.0 - (1.0 - 0.4 / 86400000.0)), "1899-12-30T00:00:00.000");
}

TEST(DateTime, RefusedValuesRaiseOneErrorType) {
    struct Case {
        Fields f;
        const char* message;
    };
    // Date parts out of range give the date message; hour 24 or millisecond 1000 give the time
    // message.
    const Case cases[] = {
        {{0, 1, 1, 0, 0, 0, 0}, "Invalid argument to date encode"},
        {{10000, 1, 1, 0, 0, 0, 0}, "Invalid argument to date encode"},
        {{1900, 2, 29, 0, 0, 0, 0}, "Invalid argument to date encode"},
        {{2020, 13, 1, 0, 0, 0, 0}, "Invalid argument to date encode"},
        {{2020, 1, 1, 24, 0, 0, 0}, "Invalid argument to time encode"},
        {{2020, 1, 1, 0, 0, 0, 1000}, "Invalid argument to time encode"},
    };
    for (const Case& c : cases) {
        const Fields& f = c.f;
        try {
            EncodeDateTime(f.year, f.month, f.day, f.hour, f.minute, f.second, f.millisecond);
            // Reached only when EncodeDateTime returned normally.
            ADD_FAILURE() << "no error for year " << f.year;
        } catch (const EDateTimeError& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
    // NaN, the infinities and values of tens of millions of days lie outside every supported date.
    // Decoding and converting to Unix milliseconds both refuse them with the same error type.
    for (double v : {std::nan(""), HUGE_VAL, -HUGE_VAL, 1e300, 4e7, -4e7}) {
        EXPECT_THROW(DecodeDateTime(v), EDateTimeError) << v;
        EXPECT_THROW(DateTimeToUnixMillis(v), EDateTimeError) << v;
    }
}

TEST(DateTime, Pictures) {
    const double t = EncodeDateTime(2024, 1, 7, 0, 3, 4, 56);  // a Sunday
    const RegionalSettings s = RegionalSettings::Iso();
    EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:nn:ss.zzz", t, s), "2024-01-07 00:03:04.056");
    // The '/' separators come out as '-' from the ISO regional settings, and h with AMPM shows
    // hour 0 as 12.
    EXPECT_EQ(FormatDateTime("m/d/yy h:mm AMPM", t, s), "1-7-24 12:03 AM");
    EXPECT_EQ(FormatDateTime("ddd dd mmm yyyy", t, s), "Sun 07 Jan 2024");
    EXPECT_EQ(FormatDateTime("dddd, mmmm d \"at\" hh", t, s), "Sunday, January 7 at 00");
    // The week day of a date before 1899-12-30 comes from its calendar day.
    EXPECT_EQ(FormatDateTime("dddd yyyy-mm-dd hh", -1.25, s), "Friday 1899-12-29 06");
    // A year past 9999 is printed with a leading plus sign.
    EXPECT_EQ(FormatDateTime("yyyy/mm/dd", UnixMillisToDateTime(253402300800000), s),
              "+10000-01-01");
}

}  // namespace
}  // namespace quarnel
