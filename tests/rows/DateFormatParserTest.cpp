/*
 * Tests the date format table and its parsers. Each of the 88 formats is paired with a sample text
 * that detection must map to that format and that the SQLite parser must rewrite into a stored
 * form. The fixture pins the regional settings to the ISO set, and some tests add German settings
 * to cover comma decimals, local month names and local AM/PM words. Other tests cover the 12-hour
 * clock, Excel serial numbers, detection over sample grids, parsing into day counts, the parser
 * class lookup and the table matcher.
 */
#include "rows/DateFormatParser.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <stdexcept>

#include "RegionalGuard.h"
#include "log/Log.h"
#include "rows/TableStruct.h"
#include "util/DateTime.h"

namespace quarnel {
namespace {

using test::RegionalGuard;

// One row of the case table. Its number is used as a 1-based index into DateFormatTable(), so
// kFormatCases must keep the table's order and count.
struct FormatCase {
    int number;          // position in the format table, 1-based
    const char* text;    // a text of that format
    const char* stored;  // what the SQLite parser stores for it
};

// One text per format of the table: it must be detected as exactly that format (so detection
// order is covered too) and stored as shown.
const FormatCase kFormatCases[] = {
    {1, "17/May/2020:10:30:45 +0200", "2020-5-17 10:30:45"},
    {2, "May 17 2020 10:30AM", "2020-5-17 10:30"},
    {3, "5/17/2020", "2020-5-17"},
    {4, "2020.05.17", "2020-05-17"},
    {5, "17/5/2020", "2020-5-17"},
    {6, "17.05.2020", "2020-05-17"},
    {7, "17-05-2020", "2020-05-17"},
    {8, "17 May 2020", "2020-5-17"},
    {9, "May 17, 2020", "2020-5-17"},
    {10, "10:30:45", "10:30:45"},
    {11, "May 17 2020 10:30:45:123AM", "2020-5-17 10:30:45.123"},
    {12, "05-17-2020", "2020-05-17"},
    {13, "2020/05/17", "2020-05-17"},
    {14, "19991231", "1999-12-31"},
    {15, "20200517103045", "2020-05-17 10:30:45"},
    {16, "17 May 2020 10:30:45:123", "2020-5-17 10:30:45.123"},
    {17, "10:30:45:123", "10:30:45.123"},
    {18, "10:30:45 PM", "22:30:45"},
    {19, "2020-05-17 10:30:45", "2020-05-17 10:30:45"},
    {20, "2020-05-17 10:30", "2020-05-17 10:30"},
    {21, "20200517 10:30:45", "2020-05-17 10:30:45"},
    {22, "2020-05-17 10:30:45.1", "2020-05-17 10:30:45.1"},
    {23, "2020-05-17 10:30:45.12", "2020-05-17 10:30:45.12"},
    {24, "2020-05-17 10:30:45.123", "2020-05-17 10:30:45.123"},
    {25, "2020-05-17T10:30:45.123", "2020-05-17 10:30:45.123"},
    {26, "2020.05.17 10:30:45.123", "2020-05-17 10:30:45.123"},
    {27, "2020 05 17 10:30:45", "2020-05-17 10:30:45"},
    {28, "5/17/20", "2020-5-17"},
    {29, "20.05.17", "2020-05-17"},
    {30, "17/5/20", "2020-5-17"},
    {31, "17.05.32", "2032-05-17"},
    {32, "17-05-20", "2020-05-17"},
    {33, "17 May 20", "2020-5-17"},
    {34, "May 17, 20", "2020-5-17"},
    {35, "05-17-20", "2020-05-17"},
    {36, "32/05/17", "2032-05-17"},
    {37, "200517", "2020-05-17"},
    {38, "202005", "202005"},
    {39, "2020-05", "2020-05"},
    {40, "5/17/20 10:30:45 PM", "2020-5-17 22:30:45"},
    {41, "2020-05-17", "2020-05-17"},
    {42, "17/05/2020 10:30:45", "2020-05-17 10:30:45"},
    {43, "05.17.2020 10.30.45", "2020-05-17 10:30:45"},
    {44, "2020/05/17 10:30", "2020-05-17 10:30"},
    {45, "17/05/2020 10:30", "2020-05-17 10:30"},
    {46, "17-May-20", "2020-5-17"},
    {47, "2020/05/17 PM 01:30:45", "2020-05-17 13:30:45"},
    {48, "2020-05-17 AM 10:30:45", "2020-05-17 10:30:45"},
    {49, "2020-05-17-10.30.45.123456", "2020-05-17 10:30:45.123456"},
    {50, "2020-05-17 10:30:45.123456", "2020-05-17 10:30:45.123456"},
    {51, "2020-05-17 10:30:45.1234567", "2020-05-17 10:30:45.1234567"},
    {52, "2020-05-17 10:30:45.123456789", "2020-05-17 10:30:45.123456789"},
    {53, "2020-05-17 10:30:45.1234567 +02:00", "2020-05-17 10:30:45.1234567"},
    {54, "2020-05-17 10:30:45.123456+02:00", "2020-05-17 10:30:45.123456"},
    {55, "Sun, 17 May 2020", "2020-5-17"},
    {56, "Sun, 17 May 2020 10:30:45 +0000", "2020-5-17 10:30:45"},
    {57, "Sun May 17 2020 10:30:45 GMT+0200", "2020-5-17 10:30:45"},
    {58, "Sun May 17 10:30:45 +0200 2020", "2020-5-17 10:30:45"},
    {59, "ISODate(\"2020-05-17T10:30:45Z\")", "ISODate(\"2020-05-17T10:30:45Z\")"},
    {60, "2020-05-17 10:30:45+02:00", "2020-05-17 10:30:45"},
    {61, "2020-05-17 10:30:45Z", "2020-05-17 10:30:45"},
    {62, "2020-05-17T10:30:45Z", "2020-05-17 10:30:45"},
    {63, "2020-05-17T10:30:45.123Z", "2020-05-17 10:30:45.123"},
    {64, "2020-05-17T10:30:45.123456Z", "2020-05-17 10:30:45.123456"},
    {65, "2020-05-17T10:30:45.123456", "2020-05-17 10:30:45.123456"},
    {66, "2020-05-17T10:30:45", "2020-05-17 10:30:45"},
    {67, "2020-05-17T10:30:45+02:00", "2020-05-17 10:30:45"},
    {68, "2020-05-17T10:30:45.123+02:00", "2020-05-17 10:30:45.123"},
    {69, "17.05.2020.", "2020-05-17"},
    {70, "17.05.2020. 10:30:45", "2020-05-17 10:30:45"},
    {71, "17.05.2020 10:30:45", "2020-05-17 10:30:45"},
    {72, "2020/05/17 10:30:45", "2020-05-17 10:30:45"},
    {73, "5/17/20 10:30:45", "2020-5-17 10:30:45"},
    {74, "20-05-17 10:30", "2020-05-17 10:30"},
    {75, "5/17/2020 10:30:45 PM", "2020-5-17 22:30:45"},
    {76, "17/5/2020 10:30:45 AM", "2020-5-17 10:30:45"},
    {77, "5/17/20 10:30 PM", "2020-5-17 22:30"},
    {78, "17/05/2020 10.30", "2020-05-17 10:30"},
    {79, "2020_05_17_10:30:45", "2020-05-17 10:30:45"},
    {80, "2020_05_17 10:30:45", "2020-05-17 10:30:45"},
    {81, "2020_05_17 10_30_45", "2020-05-17 10:30:45"},
    {82, "2020:05:17", "2020-05-17"},
    {83, "2020:05:17 10:30:45", "2020-05-17 10:30:45"},
    {84, "2020:05:17 10:30:45+02:00", "2020-05-17 10:30:45"},
    {85, "2020-05-17 10:30:45 UTC", "2020-05-17 10:30:45"},
    {86, "0.5", "12:00:00"},
    {87, "45000", "2023-03-15"},
    {88, "45000.5", "2023-03-15 12:00:00"},
};

// Holds the ISO regional settings through every test, so results do not depend on the machine's
// locale; tests that need German settings add a second guard inside the body.
class DateFormatTest : public ::testing::Test {
  protected:
    RegionalGuard FGuard{RegionalSettings::Iso()};
};

// Checks the table's shape: 88 entries with no duplicate names, and known names at the first, 59th
// and last slots. It also checks that there is one case per entry, so the next test reaches every
// format.
TEST_F(DateFormatTest, TableHas88FormatsWithUniqueNames) {
    const auto& table = DateFormatTable();
    ASSERT_EQ(table.size(), 88u);
    std::set<std::string> names;
    for (const auto& e : table) names.insert(e.name);
    EXPECT_EQ(names.size(), 88u);
    EXPECT_EQ(table.front().name, "dd/mon/yyyy:hh24:mi:ss TZR");
    EXPECT_EQ(table[58].name, "ISODate");
    EXPECT_EQ(table.back().name, "Excel DateTime");
    EXPECT_EQ(std::size(kFormatCases), 88u);
}

// For case 3, c.number - 1 looks up table[2]. The test then expects '5/17/2020' to be detected as
// that name and stored as '2020-5-17', with the single-digit month kept.
TEST_F(DateFormatTest, EveryFormatIsDetectedAndStored) {
    TSqliteDateFormatParser parser;
    const auto& table = DateFormatTable();
    for (const auto& c : kFormatCases) {
        SCOPED_TRACE(std::string("format ") + std::to_string(c.number) + ": " + c.text);
        const std::string& name = table[c.number - 1].name;
        EXPECT_EQ(parser.Detect(c.text), name);
        EXPECT_EQ(parser.ConvertDateText(c.text, name), c.stored);
        // "detect per record" takes the same road.
        EXPECT_EQ(parser.ConvertDateText(c.text, "Detect Per Record"), c.stored);
    }
}

// An ambiguous day and month such as 5/7/2020 resolves month first, while 17/5/2020 only fits day
// first because 17 is no month. Surrounding spaces are ignored, and empty text or words give the
// failure name.
TEST_F(DateFormatTest, DetectionOrderPrefersMonthFirst) {
    TDateFormatDetector d;
    EXPECT_EQ(d.Detect("5/17/2020"), "mm/dd/yyyy");
    EXPECT_EQ(d.Detect("5/7/2020"), "mm/dd/yyyy");
    EXPECT_EQ(d.Detect("17/5/2020"), "dd/mm/yyyy");
    EXPECT_EQ(d.Detect("2020-05-17 10:30:45"), "yyyy-mm-dd hh24:mi:ss");
    EXPECT_EQ(d.Detect("  2020-05-17  "), "yyyy-mm-dd");
    EXPECT_EQ(d.Detect("hello world"), "Cannot Detect");
    EXPECT_EQ(d.Detect(""), "Cannot Detect");
    // The digit pattern fits, but month 13 and day 45 are out of range, so detection fails.
    EXPECT_EQ(d.Detect("2020-13-45"), "Cannot Detect");
}

// Stored parts are not padded: 5/7/2020 becomes 2020-5-7, and an empty text stays empty.
TEST_F(DateFormatTest, StoredPartsKeepTheirDigits) {
    TSqliteDateFormatParser parser;
    EXPECT_EQ(parser.ConvertDateText("5/7/2020", "mm/dd/yyyy"), "2020-5-7");
    EXPECT_EQ(parser.ConvertDateText("17/5/2020", "dd/mm/yyyy"), "2020-5-17");
    EXPECT_EQ(parser.ConvertDateText("", "mm/dd/yyyy"), "");
}

// A mismatch never fails: text that does not fit the given format comes back as given, even a
// valid ISO date paired with a month-first format.
TEST_F(DateFormatTest, TextNotMatchingItsFormatIsStoredUnchanged) {
    TSqliteDateFormatParser parser;
    EXPECT_EQ(parser.ConvertDateText("not a date", "yyyy-mm-dd"), "not a date");
    EXPECT_EQ(parser.ConvertDateText("2020-05-17", "mm/dd/yyyy"), "2020-05-17");
    // Not in the SQLite rewrite set.
    EXPECT_EQ(parser.ConvertDateText("202005", "yyyymm"), "202005");
    // An unknown format name or the detector's failure name leaves the value alone.
    EXPECT_EQ(parser.ConvertDateText("x 1", "Cannot Detect"), "x 1");
    EXPECT_EQ(parser.ConvertDateText("x 1", "no such format"), "x 1");
}

// Detection looks through one pair of single or double quotes and ignores letter case. Conversion
// only rewrites the bare canonical spelling, so quoted texts and a lower-case t separator pass
// through unchanged.
TEST_F(DateFormatTest, QuotedAndLowerCaseTextsAreDetectedButStoredUnchanged) {
    TSqliteDateFormatParser parser;
    for (const std::string text : {"'2020-05-17'", "\"2020-05-17\""}) {
        EXPECT_EQ(parser.Detect(text), "yyyy-mm-dd") << text;
        EXPECT_EQ(parser.ConvertDateText(text, "Detect per record"), text);
    }
    EXPECT_EQ(parser.Detect("'it''s'"), "Cannot Detect");
    const std::string lower = "2020-05-17t10:30:45";
    EXPECT_EQ(parser.Detect(lower), "yyyy-mm-ddThh24:mi:ss");
    EXPECT_EQ(parser.ConvertDateText(lower, "yyyy-mm-ddThh24:mi:ss"), lower);
    // The ISODate wrapper is recognised in lower case too, whatever it contains.
    EXPECT_EQ(parser.Detect("isodate(\"x\")"), "ISODate");
}

// A trailing byte that is not valid UTF-8 blocks both detection and rewriting, so the raw bytes
// are kept.
TEST_F(DateFormatTest, InvalidUtf8IsNotDetectedAndNotRewritten) {
    TSqliteDateFormatParser parser;
    const std::string bad = "2020-05-17\xFF";
    EXPECT_EQ(parser.Detect(bad), "Cannot Detect");
    EXPECT_EQ(parser.ConvertDateText(bad, "yyyy-mm-dd"), bad);
}

// With a 12-hour format, 12 PM stays 12 and 12 AM becomes hour 0, written as one digit. 1 PM
// becomes 13, and 11 AM is unchanged.
TEST_F(DateFormatTest, TwelveHourClock) {
    TSqliteDateFormatParser parser;
    const std::string f = "mm/dd/yyyy hh:mi:ss AM";
    EXPECT_EQ(parser.ConvertDateText("5/17/2020 12:05:00 PM", f), "2020-5-17 12:05:00");
    EXPECT_EQ(parser.ConvertDateText("5/17/2020 12:05:00 AM", f), "2020-5-17 0:05:00");
    EXPECT_EQ(parser.ConvertDateText("5/17/2020 01:05:00 PM", f), "2020-5-17 13:05:00");
    EXPECT_EQ(parser.ConvertDateText("5/17/2020 11:05:00 AM", f), "2020-5-17 11:05:00");
    // An hour already on the 24-hour clock is not moved past midnight.
    EXPECT_EQ(parser.ConvertDateText("5/17/2020 13:05:00 PM", f), "2020-5-17 13:05:00");
}

// Serial numbers count days, with the fraction as part of a day. 45000 is 2023-03-15 and 1 is
// 1899-12-31. 45000.25 adds a quarter day, giving 06:00:00, and 0.75 alone gives 18:00:00. A
// fraction just under 1 is cut to 23:59:59 rather than rounded into the next day.
TEST_F(DateFormatTest, ExcelForms) {
    TSqliteDateFormatParser parser;
    EXPECT_EQ(parser.Detect("45000"), "Excel Date");
    EXPECT_EQ(parser.Detect("45000.25"), "Excel DateTime");
    EXPECT_EQ(parser.Detect("0.75"), "Excel Time");
    EXPECT_EQ(parser.ConvertDateText("45000", "Excel Date"), "2023-03-15");
    EXPECT_EQ(parser.ConvertDateText("1", "Excel Date"), "1899-12-31");
    EXPECT_EQ(parser.ConvertDateText("45000.25", "Excel DateTime"), "2023-03-15 06:00:00");
    EXPECT_EQ(parser.ConvertDateText("0.75", "Excel Time"), "18:00:00");
    EXPECT_EQ(parser.ConvertDateText("0.99999999", "Excel Time"), "23:59:59");
    // Not a number: counts as 0, the start of the day.
    EXPECT_EQ(parser.ConvertDateText("abc", "Excel Date"), "00:00:00");
    // A serial number beyond the encodable range throws EDateTimeError, and the message quotes the
    // text.
    try {
        parser.ConvertDateText("3000000", "Excel Date");
        FAIL() << "no error";
    } catch (const EDateTimeError& e) {
        EXPECT_STREQ(e.what(), "'3000000' is not a valid date and time");
    }
    // A negative number far beyond year 1 gives its time of day (it once overflowed the day
    // count on its way there).
    EXPECT_EQ(parser.ConvertDateText("-6" + std::string(120, '6'), "Excel Time"), "00:00:00");
    // The base parser rewrites only the Excel forms.
    TDateFormatParser base;
    EXPECT_EQ(base.ConvertDateText("45000", "Excel Date"), "2023-03-15");
    EXPECT_EQ(base.ConvertDateText("5/17/2020", "mm/dd/yyyy"), "5/17/2020");
}

TEST_F(DateFormatTest, ExcelNumbersUnderCommaLocale) {
    // Replaces the fixture's ISO settings with the German set from the test helpers for the rest
    // of this test.
    RegionalGuard german(test::GermanSettings());
    TSqliteDateFormatParser parser;
    // The forms are recognised with a point; both notations give the same value.
    EXPECT_EQ(parser.ConvertDateText("45000.5", "Excel DateTime"), "2023-03-15 12:00:00");
    EXPECT_EQ(parser.ConvertDateText("45000,5", "Excel DateTime"), "2023-03-15 12:00:00");
    EXPECT_EQ(parser.ConvertDateText("0.5", "Excel Time"), "12:00:00");
}

// Local month names and AM/PM words are mapped to English before matching. A successful
// translation marks its format name in a per-parser set, read back through InMonthSet or
// InAmPmSet. ClearCaches empties both sets.
TEST_F(DateFormatTest, LocalMonthNamesAndAmPmAreTranslated) {
    RegionalGuard german(test::GermanSettings());
    TSqliteDateFormatParser parser;
    EXPECT_EQ(parser.Detect("17 Mai 2020"), "dd mon yyyy");
    EXPECT_EQ(parser.ConvertDateText("17 Mai 2020", "dd mon yyyy"), "2020-5-17");
    EXPECT_TRUE(parser.InMonthSet("dd mon yyyy"));
    // The local name is written as escaped bytes and still maps to month 3; the day stays a single
    // digit.
    EXPECT_EQ(parser.ConvertDateText("3 M\xC3\xA4r 2021", "dd mon yyyy"), "2021-3-3");
    EXPECT_EQ(parser.ConvertDateText("17-Okt-20", "dd-mon-yy"), "2020-10-17");
    // English names still work: the month set is on, but the English text matches anyway.
    EXPECT_EQ(parser.ConvertDateText("17 Dec 2020", "dd mon yyyy"), "2020-12-17");

    const std::string f = "mm/dd/yyyy hh:mi:ss AM";
    // The local PM word makes detection choose the 12-hour format, and hour 10 becomes 22.
    EXPECT_EQ(parser.Detect("5/17/2020 10:30:45 nachm."), f);
    EXPECT_EQ(parser.ConvertDateText("5/17/2020 10:30:45 nachm.", f), "2020-5-17 22:30:45");
    EXPECT_TRUE(parser.InAmPmSet(f));
    EXPECT_EQ(parser.ConvertDateText("5/17/2020 12:30:45 vorm.", f), "2020-5-17 0:30:45");

    parser.ClearCaches();
    EXPECT_FALSE(parser.InAmPmSet(f));
    EXPECT_FALSE(parser.InMonthSet("dd mon yyyy"));
    // Detect of the parser clears the sets too.
    parser.ConvertDateText("17 Mai 2020", "dd mon yyyy");
    parser.Detect("x");
    EXPECT_FALSE(parser.InMonthSet("dd mon yyyy"));
}

// Matching of local words is case sensitive, so lower-case dez is not found. The translate calls
// replace only the first occurrence of each word, and months come out as lower-case English
// abbreviations.
TEST_F(DateFormatTest, LocaleTranslator) {
    TDateLocaleTranslator tr(test::GermanSettings());
    EXPECT_TRUE(tr.IsAmPmText("10 vorm."));
    EXPECT_FALSE(tr.IsAmPmText("10 AM"));
    EXPECT_EQ(tr.TranslateAmPm("vorm. nachm. vorm."), "AM PM vorm.");
    EXPECT_TRUE(tr.HasLocalMonth("1 Dez"));
    EXPECT_FALSE(tr.HasLocalMonth("1 dez"));
    EXPECT_EQ(tr.TranslateMonths("Mai Okt Mai"), "may oct Mai");

    TDateLocaleTranslator en(RegionalSettings::Iso());
    EXPECT_EQ(en.MonthsToNumbers("Sep"), "9");
    // The abbreviation is replaced even inside a longer word, which leaves the rest of the word
    // behind. Letter case is ignored, as DEC shows.
    EXPECT_EQ(en.MonthsToNumbers("September"), "9tember");
    EXPECT_EQ(en.MonthsToNumbers("DEC"), "12");
    EXPECT_EQ(en.MonthsToNumbers("xyz"), "xyz");

    // With both AM and PM strings cleared, no text counts as AM/PM and translation changes
    // nothing.
    RegionalSettings empty = RegionalSettings::Iso();
    empty.timeAMString.clear();
    empty.timePMString.clear();
    TDateLocaleTranslator none(empty);
    EXPECT_FALSE(none.IsAmPmText("anything"));
    EXPECT_EQ(none.TranslateAmPm("10:00"), "10:00");
}

// Looks down one column across the rows, skipping empty cells and N/A in any case, and the last
// usable cell decides. A column with no usable cell, an index outside the rows or no samples falls
// back to yyyy-mm-dd hh24:mi:ss. Column 2 has usable cells that match nothing, so it gives Cannot
// Detect.
TEST_F(DateFormatTest, DetectForDestination) {
    TSqliteDateFormatParser parser;
    const TSamples samples = {
        {"5/17/2020", "N/A", "x", "", "2020-05-17"},
        {"", "", "y", "", "17/5/2020"},
        {"6/1/2020", "n/a", "z", "", "N/A"},
    };
    EXPECT_EQ(parser.DetectForDestination(samples, 0), "mm/dd/yyyy");
    EXPECT_EQ(parser.DetectForDestination(samples, 1), "yyyy-mm-dd hh24:mi:ss");
    EXPECT_EQ(parser.DetectForDestination(samples, 2), "Cannot Detect");
    EXPECT_EQ(parser.DetectForDestination(samples, 3), "yyyy-mm-dd hh24:mi:ss");
    // The last usable cell decides.
    EXPECT_EQ(parser.DetectForDestination(samples, 4), "dd/mm/yyyy");
    EXPECT_EQ(parser.DetectForDestination(samples, 5), "yyyy-mm-dd hh24:mi:ss");
    EXPECT_EQ(parser.DetectForDestination(samples, -1), "yyyy-mm-dd hh24:mi:ss");
    EXPECT_EQ(parser.DetectForDestination({}, 0), "yyyy-mm-dd hh24:mi:ss");
}

// Unlike the destination variant, N/A is not skipped here, so column 2 fails detection as Cannot
// Detect. An all-empty column, an index past the row width or no samples give the upper-case
// CANNOT DETECT. DetectNormalised maps a failed detection to the default format.
TEST_F(DateFormatTest, DetectForSourceAndNormalised) {
    TSqliteDateFormatParser parser;
    const TSamples samples = {{"5/17/2020", "", "N/A"}, {"", "", ""}};
    EXPECT_EQ(parser.DetectForSource(samples, 0), "mm/dd/yyyy");
    EXPECT_EQ(parser.DetectForSource(samples, 1), "CANNOT DETECT");
    EXPECT_EQ(parser.DetectForSource(samples, 2), "Cannot Detect");
    EXPECT_EQ(parser.DetectForSource(samples, 3), "CANNOT DETECT");
    EXPECT_EQ(parser.DetectForSource({}, 0), "CANNOT DETECT");
    EXPECT_EQ(parser.DetectNormalised("5/17/2020"), "mm/dd/yyyy");
    EXPECT_EQ(parser.DetectNormalised("zzz"), "yyyy-mm-dd hh24:mi:ss");
    EXPECT_EQ(parser.DefaultFormat(), "yyyy-mm-dd hh24:mi:ss");
}

// Values are day counts with the time of day as a fraction. 10:30:45 is 37845 seconds, so 37845 /
// 86400 is added to the day. A time-only text lands on day 2, the same value returned for a
// mismatch.
TEST_F(DateFormatTest, ParseDateTime) {
    TSqliteDateFormatParser parser;
    auto encode = [](int days, double seconds) { return days + seconds / 86400.0; };
    // 2020-05-17 is day 43968 after 1899-12-30.
    EXPECT_NEAR(parser.ParseDateTime("2020-05-17 10:30:45", "yyyy-mm-dd hh24:mi:ss"),
                encode(43968, 10 * 3600 + 30 * 60 + 45), 1e-9);
    EXPECT_NEAR(parser.ParseDateTime("2020-05-17T10:30:45.250Z", "yyyy-mm-ddThh24:mi:ss.fffZ"),
                encode(43968, 10 * 3600 + 30 * 60 + 45.25), 1e-9);
    // Six fraction digits are a fraction of a second, not 123456 milliseconds.
    EXPECT_NEAR(parser.ParseDateTime("2020-05-17 10:30:45.500000", "yyyy-mm-dd hh24:mi:ss.ffffff"),
                encode(43968, 10 * 3600 + 30 * 60 + 45.5), 1e-9);
    EXPECT_NEAR(parser.ParseDateTime("17 May 2020", "dd mon yyyy"), 43968, 1e-9);
    EXPECT_NEAR(parser.ParseDateTime("10:30:45 PM", "hh24:mi:ss AM"),
                encode(2, 22 * 3600 + 30 * 60 + 45), 1e-9);
    EXPECT_NEAR(parser.ParseDateTime("5/17/2020 12:00:00 PM", "mm/dd/yyyy hh:mi:ss AM"),
                encode(43968, 12 * 3600), 1e-9);
    // No match: 1900-01-01.
    EXPECT_DOUBLE_EQ(parser.ParseDateTime("garbage", "yyyy-mm-dd"), 2.0);
    EXPECT_DOUBLE_EQ(parser.ParseDateTime("2020-05-17", "no such format"), 2.0);
    // A day the month does not have cannot be encoded.
    EXPECT_THROW(parser.ParseDateTime("2021-02-30", "yyyy-mm-dd"), EDateTimeError);
}

// FormatChoices lists Auto Detect and then the 88 table names, 89 entries, and the base parser has
// the same list. The SQLite rewrite set holds 84 names; yyyymm and Excel Date are among those left
// out.
TEST_F(DateFormatTest, FormatChoicesAndRewriteSet) {
    TSqliteDateFormatParser parser;
    const auto& choices = parser.FormatChoices();
    ASSERT_EQ(choices.size(), 89u);
    EXPECT_EQ(choices[0], "Auto Detect");
    EXPECT_EQ(choices[1], "dd/mon/yyyy:hh24:mi:ss TZR");
    EXPECT_EQ(choices[88], "Excel DateTime");
    EXPECT_EQ(parser.RewriteSet().size(), 84u);
    EXPECT_TRUE(parser.InRewriteSet("ISODate"));
    EXPECT_FALSE(parser.InRewriteSet("yyyymm"));
    EXPECT_FALSE(parser.InRewriteSet("Excel Date"));
    TDateFormatParser base;
    EXPECT_TRUE(base.RewriteSet().empty());
    EXPECT_EQ(base.FormatChoices(), choices);
}

// Classes are named as unit.class, and DateFormatParserClassName builds that name from a database
// type. An unknown name throws std::runtime_error and also writes one line to the global log. A
// memory appender captures that line and is removed before the lines are counted.
TEST_F(DateFormatTest, ParserClassLookup) {
    EXPECT_EQ(DateFormatParserClassName("Sqlite"),
              "USqliteDateFormatParser.TSqliteDateFormatParser");
    EXPECT_EQ(
        CreateDateFormatParser("USqliteDateFormatParser.TSqliteDateFormatParser")->ClassName(),
        "TSqliteDateFormatParser");
    TMemoryLogAppender sink;
    TLog::Global().AddAppender(&sink);
    try {
        CreateDateFormatParser("UFooDateFormatParser.TFooDateFormatParser");
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(),
                     "Can not find class type: UFooDateFormatParser.TFooDateFormatParser");
    }
    TLog::Global().RemoveAppender(&sink);
    ASSERT_EQ(sink.Lines().size(), 1u);
    EXPECT_NE(sink.Lines()[0].find("Can not find class type: UFooDateFormatParser"),
              std::string::npos);
}

// The matcher returns a format only for fields typed ftDateTime in the structure; string fields
// and unknown names get an empty string. A matcher built from a structure offers 89 choices, while
// the default matcher has none and matches nothing.
TEST_F(DateFormatTest, TableMatcherUsesTheStructure) {
    TTableStruct table;
    table.SetDBType("Sqlite");
    table.FieldTypes["d"] = TFieldType::ftDateTime;
    table.FieldTypes["s"] = TFieldType::ftString;
    TTableDateFormatMatcher matcher(table);
    const TSamples samples = {{"5/17/2020", "5/17/2020"}};
    EXPECT_EQ(matcher.MatchFormat("d", 0, samples), "mm/dd/yyyy");
    EXPECT_EQ(matcher.MatchFormat("s", 1, samples), "");
    EXPECT_EQ(matcher.MatchFormat("missing", 0, samples), "");
    EXPECT_EQ(matcher.FormatChoices().size(), 89u);
    TDateFormatMatcher none;
    EXPECT_EQ(none.MatchFormat("d", 0, samples), "");
    EXPECT_TRUE(none.FormatChoices().empty());
}

}  // namespace
}  // namespace quarnel
