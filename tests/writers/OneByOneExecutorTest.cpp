#include "writers/OneByOneExecutor.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "WriterTestHelper.h"
#include "log/Log.h"
#include "mongo/bsonUtils.h"
#include "rows/DateFormatParser.h"
#include "util/RegionalSettings.h"

namespace quarnel {
namespace {

class OneByOneExecutorTest : public ::testing::Test, protected test::WriterFixture {
  protected:
    void SetUp() override {
        SetRegionalSettings(RegionalSettings::Iso());
        Exec(
            "create table t (i integer, b boolean, f double, big bigint, d datetime, s "
            "varchar(20), "
            "m text, bl blob)");
    }
    // Writes one row and returns it as stored, with the storage class of each cell.
    std::string Store(const std::vector<std::string>& row,
                      const std::vector<TValueKind>& kinds = {}) {
        Exec("delete from t");
        auto& w = Writer("t");
        w.BeforeWork();
        const auto errors = WriteRows({row}, kinds);
        w.AfterWork();
        if (!errors.empty()) return "error: " + errors[0];
        const auto rows = Rows(
            "select typeof(i)||':'||ifnull(i,''), typeof(b)||':'||ifnull(b,''), "
            "typeof(f)||':'||ifnull(f,''), typeof(big)||':'||ifnull(big,''), "
            "typeof(d)||':'||ifnull(d,''), typeof(s)||':'||ifnull(s,''), "
            "typeof(m)||':'||ifnull(m,''), typeof(bl)||':'||ifnull(hex(bl),'') from t");
        return rows.empty() ? "no row" : rows[0];
    }
};

TEST_F(OneByOneExecutorTest, BindingRulesByFieldKind) {
    struct Case {
        std::vector<std::string> row;
        const char* stored;
    } cases[] = {
        {{"12", "1", "1.5", "5", "2024-03-05 10:11:12", "x", "memo", "ab"},
         "integer:12|integer:1|real:1.5|integer:5|text:2024-03-05 "
         "10:11:12|text:x|text:memo|blob:6162"},
        // null texts, empty numbers, empty dates
        {{"null", "N/A", "--", "", "1900-01-01", "(null)", "null", "null"},
         "null:|null:|null:|null:|null:|null:|null:|null:"},
        {{" - ", "", "n/a", "-", "0000-00-00 00:00:00.0", "", "", ""},
         "null:|null:|null:|null:|null:|text:|text:|blob:"},
        // eleven digits go as text and are stored as the integer; a bracketed number
        {{"12345678901", "yes", "(2.5)", "9007199254740993", "", "NULL", "", ""},
         "integer:12345678901|integer:0|real:2.5|integer:9007199254740993|null:|text:NULL|text:|"
         "blob:"},
        {{"(1,234)", "2", "-3", "NumberLong(7)", "", "\xc3\xa4", "", ""},
         "integer:1234|integer:1|real:-3.0|integer:7|null:|text:\xc3\xa4|text:|blob:"},
        {{"0", "TRUE", "0", "0", "", "", "", ""},
         "integer:0|integer:1|real:0.0|integer:0|null:|text:|text:|blob:"},
        // a long text that names no number keeps its own characters
        {{"[214,86,12345]", "", "", "", "", "", "", ""},
         "text:[214,86,12345]|null:|null:|null:|null:|text:|text:|blob:"},
        {{"1.5e3 and more text", "", "", "", "", "", "", ""},
         "text:1.5e3 and more text|null:|null:|null:|null:|text:|text:|blob:"},
    };
    for (const auto& c : cases) EXPECT_EQ(Store(c.row), c.stored) << c.row[0];
}

// Columns i, f and big are numeric; s is text. Every cell of a case has the case's kind; b and d
// stay empty (null), m and bl empty.
TEST_F(OneByOneExecutorTest, NumbersOfTheSourceAreBoundAsTheNumbersTheyAre) {
    using K = TValueKind;
    struct Case {
        std::vector<std::string> cells;  // i, f, big, s
        K kind;
        std::vector<std::string> stored;  // i, f, big, s
    } cases[] = {
        // Exponent forms are numbers, never hexadecimal.
        {{"1E15", "3E20", "1E15", "1E15"},
         K::Float,
         {"integer:1000000000000000", "real:3.0e+20", "integer:1000000000000000", "text:1E15"}},
        // Fractions stay fractions whatever the column; "," is the separator of some settings.
        {{"1.5", "0.3", "-2.5E-7", "1.5"},
         K::Float,
         {"real:1.5", "real:0.3", "real:-2.5e-07", "text:1.5"}},
        {{"2,5", "2,5", "2,5", "2,5"}, K::Float, {"real:2.5", "real:2.5", "real:2.5", "text:2,5"}},
        {{"NAN", "INF", "-INF", "NAN"}, K::Float, {"null:", "real:Inf", "real:-Inf", "text:NAN"}},
        // Fifteen digits of the largest doubles name a number just beyond them: the double
        // they came from, not an infinity and not a refused row.
        {{"1.79769313486232E308", "-1.79769313486232E308", "1.79769313486232E308", "1E308"},
         K::Float,
         {"real:1.79769313486232e+308", "real:-1.79769313486232e+308", "real:1.79769313486232e+308",
          "text:1E308"}},
        // Whole numbers keep every digit up to the 64-bit limits.
        {{"-9223372036854775808", "9007199254740993", "9223372036854775807", "7"},
         K::Integer,
         {"integer:-9223372036854775808", "real:9.00719925474099e+15",
          "integer:9223372036854775807", "text:7"}},
    };
    for (const auto& c : cases) {
        const auto& v = c.cells;
        const auto& e = c.stored;
        const K u = K::Unknown;
        EXPECT_EQ(Store({v[0], "", v[1], v[2], "", v[3], "", ""},
                        {c.kind, u, c.kind, c.kind, u, c.kind, u, u}),
                  e[0] + "|null:|" + e[1] + "|" + e[2] + "|null:|" + e[3] + "|text:|blob:")
            << v[0];
    }
}

// A number handed over as a number is stored exactly as the text of kind Integer or Float that
// names it would be, in every column that takes it so; a column with a null text of its own,
// and the others, take texts only.
TEST_F(OneByOneExecutorTest, NumbersWithoutTheirTextsAreStoredAsTheirTexts) {
    using K = TValueKind;
    auto& w = Writer("t");
    table.NullValues.SetValue("big", "0");
    w.BeforeWork();
    std::vector<bool> takes;
    for (int c = 0; c < 8; ++c) takes.push_back(w.TakesSourceNumbers(c));
    w.AfterWork();
    // i, f and big are numeric; big has a null text.
    EXPECT_EQ(takes, (std::vector<bool>{true, false, true, false, false, false, false, false}));

    // Stores the number in i, f and big, as a number or as its text; the row as stored.
    auto store = [&](const std::string& text, K kind, const std::function<void(int)>& set) {
        if (!set)
            return Store({text, "", text, text, "", "", "", ""}, {kind, K::Unknown, kind, kind});
        Exec("delete from t");
        auto& numbers = Writer("t");
        numbers.BeforeWork();
        numbers.BeginRow();
        for (int c = 0; c < 8; ++c) {
            if (c == 0 || c == 2 || c == 3) {
                EXPECT_TRUE(numbers.TakesSourceNumbers(c)) << c;
                set(c);
            } else {
                numbers.SetValue(c, "");
            }
        }
        numbers.Write();
        numbers.AfterWork();
        const auto rows = Rows(
            "select typeof(i)||':'||ifnull(i,''), typeof(b)||':'||ifnull(b,''), "
            "typeof(f)||':'||ifnull(f,''), typeof(big)||':'||ifnull(big,''), "
            "typeof(d)||':'||ifnull(d,''), typeof(s)||':'||ifnull(s,''), "
            "typeof(m)||':'||ifnull(m,''), typeof(bl)||':'||ifnull(hex(bl),'') from t");
        return rows.size() == 1 ? rows[0] : "rows: " + std::to_string(rows.size());
    };
    for (const std::int64_t v :
         {std::numeric_limits<std::int64_t>::min(), std::int64_t{-7}, std::int64_t{0},
          std::int64_t{123456789012}, std::int64_t{9007199254740993},
          std::numeric_limits<std::int64_t>::max()}) {
        const std::string text = std::to_string(v);
        EXPECT_EQ(store(text, K::Integer, [&](int c) { writer->SetWholeNumber(c, v); }),
                  store(text, K::Integer, nullptr))
            << text;
    }
    for (const double v : {1.5, -2.5e-7, 123456.789, 0.0, 12345678901234.5, 7.0}) {
        const std::string text = FloatToStrGeneral(v);
        EXPECT_EQ(store(text, K::Float, [&](int c) { writer->SetRealNumber(c, v); }),
                  store(text, K::Float, nullptr))
            << text;
    }
}

TEST_F(OneByOneExecutorTest, NumbersOfTheSourceNeverFixTheWrittenFormOfAColumn) {
    using K = TValueKind;
    const K u = K::Unknown;
    Exec("delete from t");
    Writer("t").BeforeWork();
    // Column f: a number first, then the first text, which fixes the form (hexadecimal).
    EXPECT_TRUE(WriteRows({{"", "", "1E15"}}, {u, u, K::Float}).empty());
    EXPECT_TRUE(WriteRows({{"", "", "1A"}}).empty());
    EXPECT_TRUE(WriteRows({{"", "", "123"}}, {u, u, K::Integer}).empty());
    // A text in exponent form is still the number it writes, not hexadecimal.
    EXPECT_TRUE(WriteRows({{"", "", "1E15"}}).empty());
    writer->AfterWork();
    EXPECT_EQ(Rows("select f from t"),
              (std::vector<std::string>{"1.0e+15", "26.0", "123.0", "1.0e+15"}));
}

// Hexadecimal is told by each text's own letters: a column that began with "1A" reads a later
// "123" as 123, and one that began with a plain number still reads "FF" as 255.
TEST_F(OneByOneExecutorTest, HexadecimalIsDecidedForEachText) {
    Exec("delete from t");
    Writer("t").BeforeWork();
    // "0,5" is the first text without hexadecimal letters: it makes the column comma-decimal.
    for (const char* f : {"1A", "0,5", "123", "FF", "1,5", "1E3"})
        EXPECT_TRUE(WriteRows({{"", "", f}}).empty()) << f;
    writer->AfterWork();
    EXPECT_EQ(Rows("select f from t"),
              (std::vector<std::string>{"26.0", "0.5", "123.0", "255.0", "1.5", "1000.0"}));
}

TEST_F(OneByOneExecutorTest, NullTextOfAColumn) {
    Exec("delete from t");
    auto& w = Writer("t");
    table.NullValues.SetValue("s", "N/A");
    w.BeforeWork();
    EXPECT_TRUE(WriteRows({{"1", "", "", "", "", "n/a", "", ""}}).empty());
    w.AfterWork();
    EXPECT_EQ(Rows("select s is null from t"), std::vector<std::string>{"1"});
}

TEST_F(OneByOneExecutorTest, ConversionErrorsNameTheColumn) {
    const std::string e = Store({"abc", "", "", "", "", "", "", ""});
    EXPECT_EQ(e.rfind("error: TOneByOneExecutor.SetValue i\r\n", 0), 0u) << e;
    const std::string f = Store({"", "", "1.2.3", "", "", "", "", ""});
    EXPECT_EQ(f.rfind("error: TOneByOneExecutor.SetValue f\r\n", 0), 0u) << f;
    // The words a float parser also reads are no numbers: NaN would be stored as NULL.
    for (const char* word : {"NaN", "nan", "-nan", "Infinity", "inf", "-INF", "+inf"}) {
        EXPECT_EQ(Store({"", "", word, "", "", "", "", ""}),
                  std::string("error: TOneByOneExecutor.SetValue f\r\n'") + word +
                      "' is not a valid floating point value");
    }
    EXPECT_EQ(Store({"", "", "-.5", "", "", "", "", ""}),
              "null:|null:|real:-0.5|null:|null:|text:|text:|blob:");
    // Length is counted in characters, not bytes: eight characters in ten UTF-8 bytes are
    // still read as a 32-bit integer, and refused, not bound as text.
    const std::string u = Store({"emoji \xF0\x9F\x98\x80", "", "", "", "", "", "", ""});
    EXPECT_EQ(u,
              "error: TOneByOneExecutor.SetValue i\r\n'emoji \xF0\x9F\x98\x80' is not a valid "
              "integer value");
}

TEST_F(OneByOneExecutorTest, DateTraceIsLoggedForTheFirstRowsOnly) {
    Exec("create table d (k integer primary key, d datetime)");
    TMemoryLogAppender sink;
    TLog::Global().AddAppender(&sink);
    auto& w = Writer("d");
    w.BeforeWork();
    std::vector<std::vector<std::string>> rows;
    for (int i = 0; i < 21; ++i) rows.push_back({std::to_string(i), "2024-01-01"});
    WriteRows(rows);                    // row indexes 0..20
    WriteRows({{"20", "2024-02-02"}});  // posted with index 21 -> no trace
    w.AfterWork();
    Exec("delete from d");
    w.BeforeWork();
    WriteRows({{"1", "2024-01-01"}, {"1", "2024-03-03"}});  // fails at index 1 -> trace
    w.AfterWork();
    TLog::Global().RemoveAppender(&sink);
    const std::string text = sink.GetText();
    EXPECT_EQ(text.find("2024-02-02"), std::string::npos);
    EXPECT_NE(text.find("In TUniDBWriter.Write, All Date: d=>\"2024-03-03\"    "),
              std::string::npos)
        << text;
}

// A column's dates are parsed by its format; a date of the shape of one converted before by
// moving separators only is converted the same way without parsing, its own digits kept.
TEST_F(OneByOneExecutorTest, DatesOfOneShapeKeepTheirOwnDigits) {
    Exec("create table d (k integer, d datetime)");
    Writer("d").BeforeWork();
    EXPECT_TRUE(WriteRows({{"1", "2024-01-05T10:11:12.345"},
                           {"2", "1999-12-31T23:59:58.001"},
                           {"3", "0044-03-15T00:00:00.000"},
                           {"4", "2024-03-05 01:02:03.004"},
                           {"5", "2024-01-05T10:11:12"},
                           {"6", "2001-02-03T04:05:06.789"}})
                    .empty());
    writer->AfterWork();
    EXPECT_EQ(Rows("select d from d order by k"),
              (std::vector<std::string>{"2024-01-05 10:11:12.345", "1999-12-31 23:59:58.001",
                                        "0044-03-15 00:00:00.000", "2024-03-05 01:02:03.004",
                                        "2024-01-05T10:11:12", "2001-02-03 04:05:06.789"}));
}

// With a format detected for every value, texts of one shape may be read differently: each is
// stored as it would be alone.
TEST_F(OneByOneExecutorTest, DatesDetectedPerRecordAreEachConvertedAsAlone) {
    Exec("create table d (k integer, d datetime)");
    const std::vector<std::string> dates = {"2024/05/04", "2024/13/04", "05/04/2024",
                                            "13/04/2024", "04/13/2024", "2024-05-04"};
    auto store = [&](const std::vector<std::vector<std::string>>& rows) {
        Exec("delete from d");
        Writer("d");
        table.DateFormats.SetValue("d", std::string(kDetectPerRecordFormat));
        writer->BeforeWork();
        WriteRows(rows);
        writer->AfterWork();
        return Rows("select d from d order by k");
    };
    std::vector<std::string> alone;
    std::vector<std::vector<std::string>> rows;
    for (std::size_t i = 0; i < dates.size(); ++i) {
        rows.push_back({std::to_string(i), dates[i]});
        const auto one = store({rows.back()});
        alone.push_back(one.empty() ? "no row" : one[0]);
    }
    EXPECT_EQ(store(rows), alone);
}

TEST_F(OneByOneExecutorTest, UnicodeFlagBindsTextAsText) {
    factory.GetConnection().SetSpecificOption("UseUnicode", "True");
    EXPECT_EQ(
        Store({"", "", "", "", "", "\xe6\x97\xa5\xe6\x9c\xac", "\xc3\xa9t\xc3\xa9", ""}),
        "null:|null:|null:|null:|null:|text:\xe6\x97\xa5\xe6\x9c\xac|text:\xc3\xa9t\xc3\xa9|blob:");
}

}  // namespace
}  // namespace quarnel
