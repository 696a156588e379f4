/*
 * Tests the row readers: an in-memory reader, a column filter that maps output columns to source
 * positions given as strings, and a row window with a first row and a limit. Filters wrap a reader
 * and forward opening, descriptions, source info and the bad-file name to it, and they can be
 * nested. AssembleColumnReader either hands back the raw reader or builds a column filter through
 * an adapter that keeps only its latest filter. The remaining tests cover the skip check, sampling
 * of the first rows, and StrToInt.
 */
#include "rows/DataReader.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace quarnel {
namespace {

// Cells are the column letter plus the 1-based row number, so row 2 is a2, b2, c2. The description
// and bad-file name given here are the ones asserted later.
TMemoryDataReader MakeAbc(int rows) {
    std::vector<std::vector<std::string>> data;
    for (int r = 1; r <= rows; ++r) {
        std::string n = std::to_string(r);
        data.push_back({"a" + n, "b" + n, "c" + n});
    }
    return TMemoryDataReader({"a", "b", "c"}, std::move(data), "From Memory: abc",
                             "/tmp/abc_bad.csv");
}

TEST(DataReaderTest, BaseBehaviour) {
    auto r = MakeAbc(2);
    EXPECT_EQ(r.CurrentIndex(), 0);
    EXPECT_EQ(r.SourceInfo(), "From Memory: abc");  // before Open
    r.Open();
    // CurrentIndex is 0 before Open and 1-based after it; after the second Next it is 3 and there
    // is no record.
    EXPECT_EQ(r.CurrentIndex(), 1);
    EXPECT_EQ(r.PositionInfo(), " Row 1");
    EXPECT_FALSE(r.HasHeaderRow());
    EXPECT_EQ(r.FilteredValue(1), "b1");
    r.Next();
    EXPECT_EQ(r.ColumnValue(2), "c2");
    r.Next();
    EXPECT_EQ(r.CurrentIndex(), 3);
    EXPECT_FALSE(r.HasRecord());
    EXPECT_EQ(r.Description(), "DataReader class TMemoryDataReader\r\n Desc: From Memory: abc");
    // OpenFirst records the count it was asked for, and the filter tests below read it back.
    r.OpenFirst(10);
    EXPECT_EQ(r.LastOpenFirstCount(), 10);
}

TEST(DataReaderTest, ColumnFilterMapsPositions) {
    auto r = MakeAbc(2);
    // Position "2" maps output column 0 to source column c. "-1" gives a column with a blank name
    // and blank values.
    std::vector<std::string> positions = {"2", "0", "-1"};
    TPartColumnDataReader f(r, positions);
    f.Open();
    EXPECT_EQ(f.ColumnCount(), 3);
    EXPECT_EQ(f.ColumnName(0), "c");
    EXPECT_EQ(f.ColumnName(1), "a");
    EXPECT_EQ(f.ColumnName(2), "");
    EXPECT_EQ(f.ColumnValue(0), "c1");
    EXPECT_EQ(f.FilteredValue(1), "a1");
    EXPECT_EQ(f.ColumnValue(2), "");
    f.Next();
    EXPECT_EQ(f.ColumnValue(0), "c2");
    EXPECT_EQ(f.CurrentIndex(), 2);
    EXPECT_EQ(f.RecordCount(), 2);
    // The list is a reference: later changes are seen.
    positions[2] = "1";
    EXPECT_EQ(f.ColumnValue(2), "b2");
    positions[2] = "x";
    // A position that is not a number only fails when the column is read.
    EXPECT_THROW(f.ColumnValue(2), std::invalid_argument);
}

TEST(DataReaderTest, RowWindowArithmetic) {
    struct Case {
        int rows, count, skip, limit;
        int expectedCount;
    };
    const Case cases[] = {
        {3, 3, 0, 5, 3},     // fewer rows than the limit
        {10, 10, 2, 5, 5},   // capped by the limit
        {10, 10, 2, 0, 0},   // limit 0
        {10, 10, 12, 5, 0},  // skip past the end: never negative
        {10, -1, 0, 5, 0},   // an unknown count (-1) gives 0
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "rows " << c.rows << " skip " << c.skip << " limit " << c.limit);
        auto r = MakeAbc(c.rows);
        if (c.count != c.rows) r.SetRecordCount(c.count);
        // The second argument is the 1-based first row, hence skip + 1. Every case fits min(limit,
        // count − skip) with a floor of 0: for example, rows 10, skip 2, limit 5 gives min(5, 8) =
        // 5, and skip 12 gives min(5, −2), which becomes 0.
        TPartRowDataReader w(r, c.skip + 1, c.limit);
        EXPECT_EQ(w.RecordCount(), c.expectedCount);
    }
    auto r = MakeAbc(10);
    // Window row 1 is source row 3, so each window index n reads source row n + 2.
    TPartRowDataReader w(r, 3, 5);
    w.Open();
    w.GotoIndex(1);
    EXPECT_EQ(r.CurrentIndex(), 3);
    EXPECT_EQ(w.CurrentIndex(), 1);
    EXPECT_EQ(w.ColumnValue(0), "a3");
    w.Next();
    EXPECT_EQ(w.CurrentIndex(), 2);
    EXPECT_EQ(w.ColumnValue(0), "a4");
}

TEST(DataReaderTest, FiltersOpenTheWrappedReaderFully) {
    auto r = MakeAbc(20);
    std::vector<std::string> positions = {"0"};
    TPartColumnDataReader f(r, positions);
    // Asking a filter for its first 10 rows still opens the wrapped reader fully, which leaves
    // LastOpenFirstCount at -1.
    f.OpenFirst(10);
    EXPECT_TRUE(r.IsOpen());
    EXPECT_EQ(r.LastOpenFirstCount(), -1);
    f.Close();
    EXPECT_FALSE(r.IsOpen());
    TPartRowDataReader w(r, 1, 5);
    w.OpenAll();
    EXPECT_EQ(r.LastOpenFirstCount(), -1);
    // One open came through the column filter and one through the window.
    EXPECT_EQ(r.OpenCount(), 2);
}

TEST(DataReaderTest, NestedDescriptions) {
    auto r = MakeAbc(1);
    std::vector<std::string> positions = {"0"};
    TPartColumnDataReader f(r, positions);
    // Descriptions list each layer from the outside in, while SourceInfo and BadFileName come from
    // the innermost reader.
    TPartRowDataReader w(f, 1, 5);
    EXPECT_EQ(w.Description(),
              "FilterDataReader class TPartRowDataReader\r\n"
              " FilterDataReader class TPartColumnDataReader\r\n"
              " DataReader class TMemoryDataReader\r\n"
              " Desc: From Memory: abc");
    EXPECT_EQ(w.SourceInfo(), "From Memory: abc");
    EXPECT_EQ(w.BadFileName(), "/tmp/abc_bad.csv");
}

TEST(DataReaderTest, AdapterReplacesItsFilter) {
    auto r = MakeAbc(1);
    std::vector<std::string> p1 = {"1"}, p2 = {"2", "0"};
    TPartColumnDataReaderAdapter adapter;
    EXPECT_EQ(adapter.Filter(), nullptr);
    TPartColumnDataReader& f1 = adapter.MakeFilter(r, p1);
    EXPECT_EQ(f1.ColumnCount(), 1);
    TPartColumnDataReader& f2 = adapter.MakeFilter(r, p2);
    // A second MakeFilter replaces the adapter's filter, and Filter() then returns the newer one.
    EXPECT_EQ(adapter.Filter(), &f2);
    EXPECT_EQ(f2.ColumnCount(), 2);
}

TEST(DataReaderTest, AssemblyRules) {
    auto r = MakeAbc(1);
    const std::vector<std::string> origin = {"a", "b", "c"};
    TPartColumnDataReaderAdapter adapter;
    std::vector<std::string> readerPositions;
    auto assemble = [&](const std::vector<std::string>& positions,
                        const std::vector<std::string>& names) -> TDataReader& {
        // readerPositions receives the positions built for any filter, so the caller's positions
        // stay unchanged.
        return AssembleColumnReader(r, positions, names, origin, readerPositions, adapter);
    };

    // All names in origin order: the raw reader.
    EXPECT_EQ(&assemble({"0", "1", "2"}, {"a", "b", "c"}), &r);
    // Trailing blank lines do not matter.
    EXPECT_EQ(&assemble({"0", "1", "2"}, {"a", "b", "c", ""}), &r);
    // A source column named "" at either end that the choice leaves out is not read.
    EXPECT_FALSE(AllColumnsSelected({"a", "b"}, {"0", "1"}, {"a", "b", ""}));
    // The left-out column named "" is at the start here, after the end in the line before.
    EXPECT_FALSE(AllColumnsSelected({"a"}, {"1"}, {"", "a"}));
    // No names: decided by the number of positions.
    EXPECT_EQ(&assemble({"2", "1", "0"}, {}), &r);
    TDataReader& byPositions = assemble({"2", "0"}, {});
    EXPECT_NE(&byPositions, &r);
    EXPECT_EQ(byPositions.ColumnName(0), "c");

    // Other order: a filter over the positions of the names, each looked up on its own; an
    // unknown name gives -1. The choice's own positions are left alone.
    const std::vector<std::string> positions = {"0", "1", "2"};
    TDataReader& reordered = assemble(positions, {"c", "gone", "A", "a"});
    EXPECT_NE(&reordered, &r);
    // Lookup is case-sensitive: c is 2, "gone" and "A" are not found and give -1, and a is 0.
    EXPECT_EQ(readerPositions, (std::vector<std::string>{"2", "-1", "-1", "0"}));
    EXPECT_EQ(positions, (std::vector<std::string>{"0", "1", "2"}));
    reordered.Open();
    EXPECT_EQ(reordered.ColumnValue(0), "c1");
    EXPECT_EQ(reordered.ColumnName(1), "");
    EXPECT_EQ(reordered.ColumnValue(1), "");
    EXPECT_EQ(reordered.ColumnValue(3), "a1");
}

TEST(DataReaderTest, SkipCheck) {
    try {
        // A skip equal to or above the total is an error. A total of -1 or 0 is never checked
        // against.
        CheckSkipRows(10, 10);
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Error: Skip rows (10) >= Total rows (10)");
    }
    EXPECT_NO_THROW(CheckSkipRows(9, 10));
    EXPECT_NO_THROW(CheckSkipRows(10, -1));
    EXPECT_NO_THROW(CheckSkipRows(10, 0));
}

TEST(DataReaderTest, SampleOfTheFirstRows) {
    std::vector<std::string> names;
    TSamples samples;
    auto three = MakeAbc(3);
    // Sampling opens at most the first 10 rows, fills the column names, and closes the reader
    // afterwards.
    ReadReaderSample(three, names, samples);
    EXPECT_EQ(names, (std::vector<std::string>{"a", "b", "c"}));
    ASSERT_EQ(samples.size(), 3u);
    EXPECT_EQ(samples[2], (TSampleRow{"a3", "b3", "c3"}));
    EXPECT_FALSE(three.IsOpen());
    EXPECT_EQ(three.LastOpenFirstCount(), 10);

    auto many = MakeAbc(1000);
    ReadReaderSample(many, names, samples);
    ASSERT_EQ(samples.size(), 10u);
    EXPECT_EQ(samples[9][0], "a10");
    // CurrentIndex is back to 0 because the reader was closed.
    EXPECT_EQ(many.CurrentIndex(), 0);  // closed

    // A reader that cannot count still gives its rows.
    auto uncounted = MakeAbc(4);
    // With the count unknown, the sample still reads until the rows run out.
    uncounted.SetRecordCount(-1);
    ReadReaderSample(uncounted, names, samples);
    EXPECT_EQ(samples.size(), 4u);

    auto empty = MakeAbc(0);
    ReadReaderSample(empty, names, samples);
    EXPECT_TRUE(samples.empty());
    // Names are filled even when there are no rows to sample.
    EXPECT_EQ(names.size(), 3u);
}

TEST(DataReaderTest, SampleClosesTheReaderOnError) {
    auto r = MakeAbc(2);
    r.SetRecordCount(5);  // claims more rows than it has: reading row 3 fails
    std::vector<std::string> names;
    TSamples samples;
    EXPECT_THROW(ReadReaderSample(r, names, samples), std::runtime_error);
    // The reader is closed even when reading fails.
    EXPECT_FALSE(r.IsOpen());
}

TEST(DataReaderTest, StrToInt) {
    EXPECT_EQ(StrToInt("0"), 0);
    EXPECT_EQ(StrToInt("-1"), -1);
    EXPECT_EQ(StrToInt("2147483647"), 2147483647);
    // A leading $ reads the digits as hexadecimal, so $10 is 16.
    EXPECT_EQ(StrToInt("$10"), 16);
    // Rejected inputs are the empty string, surrounding spaces, values past 2147483647, letters
    // and a lone minus. Each message quotes the input.
    for (const char* bad : {"", " 1", "1 ", "2147483648", "abc", "-"}) {
        try {
            StrToInt(bad);
            ADD_FAILURE() << "no error for '" << bad << "'";
        } catch (const std::invalid_argument& e) {
            EXPECT_EQ(std::string(e.what()),
                      std::string("'") + bad + "' is not a valid integer value");
        }
    }
}

}  // namespace
}  // namespace quarnel
