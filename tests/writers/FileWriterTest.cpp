/*
 * Tests the helpers that write files: the bad-file creator that stores rejected rows as CSV, the
 * date placeholders in file names, text encodings and byte order marks, and the SQL script writer.
 * The fixture's Run helper sets the load type, then drives a TSqlWriter through BeforeWork,
 * BeginRow, SetValue for each cell, Write for each row and AfterWork, and returns the file's
 * bytes. The script tests pin the statement text, the backup of an old file, the paths the writer
 * refuses, and how a write failure reports the rows it lost.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

#include "WriterTestHelper.h"
#include "rows/DataReader.h"
#include "support/FileSizeLimit.h"
#include "util/RegionalSettings.h"
#include "writers/BadFileCreator.h"
#include "writers/SqlWriter.h"

namespace quarnel {
namespace {

namespace fs = std::filesystem;

// The rejected row is written with every value in double quotes, each inner quote doubled and the
// CRLF inside a value turned into one space. The raw line follows as given, each line ends with
// CRLF, the file begins with the UTF-8 byte order mark, and the missing folder sub is created.
TEST(BadFileTest, RejectedRowsAreQuotedCsvWithBom) {
    test::TempDir dir;
    const std::string file = dir.file("sub/orders_bad.csv");
    TMemoryDataReader reader({"a", "b"}, {{"a\"b", "x\r\ny"}, {"ok", "fine"}}, "mem", file);
    reader.Open();
    TBadFileCreator bad;
    bad.SetReader(&reader);
    bad.ResetWritten();
    bad.WriteCurrentRow();
    bad.WriteRowsText("raw,line");
    bad.Finish();
    EXPECT_EQ(test::ReadFileBytes(file), "\xEF\xBB\xBF\"a\"\"b\",\"x y\"\r\nraw,line\r\n");
}

TEST(BadFileTest, ARunWithoutRejectedRowsRemovesAnOldFile) {
    test::TempDir dir;
    const std::string file = dir.file("orders_bad.csv");
    test::WriteFileBytes(file, "old");
    TMemoryDataReader reader({"a"}, {{"1"}}, "mem", file);
    TBadFileCreator bad;
    bad.SetReader(&reader);
    bad.ResetWritten();
    // Finish with no row written deletes the file left by an earlier run.
    bad.Finish();
    EXPECT_FALSE(fs::exists(file));
}

TEST(BadFileTest, AnUnwritableFolderFallsBackToTheDocumentsFolder) {
    test::TempDir dir;
    const std::string docs = dir.file("docs");
    const char* old = std::getenv("XDG_DOCUMENTS_DIR");
    // The old value is kept so the environment can be restored after the writer runs.
    const std::string saved = old ? old : "";
    setenv("XDG_DOCUMENTS_DIR", docs.c_str(), 1);
    test::WriteFileBytes(dir.file("blocker"), "a file, not a folder");
    // The target folder lies beneath a regular file, so it cannot be created.
    TMemoryDataReader reader({"a"}, {{"1"}}, "mem", dir.file("blocker/x_bad.csv"));
    reader.Open();
    TBadFileCreator bad;
    bad.SetReader(&reader);
    bad.ResetWritten();
    bad.WriteCurrentRow();
    bad.Finish();
    if (old) {
        setenv("XDG_DOCUMENTS_DIR", saved.c_str(), 1);
    } else {
        unsetenv("XDG_DOCUMENTS_DIR");
    }
    // The row lands in a subfolder of the documents folder and keeps the file's own name.
    EXPECT_EQ(test::ReadFileBytes(docs + "/Quarnel/x_bad.csv"), "\xEF\xBB\xBF\"1\"\r\n");
}

TEST(FileNameTest, DatePlaceholdersAndEncodings) {
    std::tm tm{};
    // std::tm counts years from 1900 and months from 0, so 124 and 2 give March 2024.
    tm.tm_year = 124;
    tm.tm_mon = 2;
    tm.tm_mday = 5;
    tm.tm_hour = 7;
    tm.tm_min = 8;
    tm.tm_sec = 9;
    tm.tm_isdst = -1;
    const auto when = std::chrono::system_clock::from_time_t(std::mktime(&tm));
    // #yyyy#, #mm# and #dd# become 2024, 03 and 05, and below #HH#, #Mi# and #ss# become 07, 08
    // and 09, with zero padding.
    EXPECT_EQ(FillDatePlaceholders("orders_#yyyy##mm##dd#.sql", when), "orders_20240305.sql");
    EXPECT_EQ(FillDatePlaceholders("x_#HH##Mi##ss#", when), "x_070809");
    EXPECT_EQ(FillDatePlaceholders("plain.sql", when), "plain.sql");

    // Unicode means UTF-16 little endian, so a and é become 61 00 and E9 00. Big endian puts the
    // zero byte first, and an empty encoding name also gives little endian.
    EXPECT_EQ(EncodeText("a\xc3\xa9", "Unicode"), std::string("a\0\xe9\0", 4));
    EXPECT_EQ(EncodeText("a", "Unicode Big Endian"), std::string("\0a", 2));
    EXPECT_EQ(EncodeText("a", ""), std::string("a\0", 2));
    EXPECT_EQ(ByteOrderMark("Unicode"), "\xFF\xFE");
    EXPECT_EQ(ByteOrderMark("UTF-8"), "");
}

class SqlWriterTest : public ::testing::Test, protected test::WriterFixture {
  protected:
    void SetUp() override {
        SetRegionalSettings(RegionalSettings::Iso());
        Exec("create table t (name text, qty integer)");
        table.Table = "t";
        table.FillStruct();
    }
    std::string Run(const std::string& loadType, const std::string& encoding,
                    const std::vector<std::vector<std::string>>& rows,
                    const std::vector<std::vector<TValueKind>>& kinds = {}) {
        table.LoadType = LoadTypeFromText(loadType);
        TSqlWriter w;
        w.SetTableStruct(&table);
        w.SetFileName(dir.file("out.sql"));
        w.SetEncoding(encoding);
        w.BeforeWork();
        for (const auto& row : rows) {
            w.BeginRow();
            // The row's index comes from its address in the vector, since the range loop gives
            // none; rows past the end of kinds use Unknown.
            const std::size_t r = static_cast<std::size_t>(&row - rows.data());
            for (std::size_t i = 0; i < row.size(); ++i)
                w.SetValue(static_cast<int>(i), row[i],
                           r < kinds.size() ? kinds[r][i] : TValueKind::Unknown);
            w.Write();
        }
        w.AfterWork();
        return test::ReadFileBytes(dir.file("out.sql"));
    }
};

TEST_F(SqlWriterTest, OneStatementPerRowAndABackupOfTheOldFile) {
    test::WriteFileBytes(dir.file("out.sql.bak"), "older");
    test::WriteFileBytes(dir.file("out.sql"), "previous");
    // O'Brien needs its quote doubled, (12) is a bracketed number written as 12, and both null and
    // the empty text become null.
    const std::string text = Run("Replace", "UTF-8", {{"O'Brien", "(12)"}, {"null", ""}});
    // Replace opens the script with a delete of the table; each statement ends with a space, a
    // semicolon and CRLF.
    EXPECT_EQ(text,
              "delete from [t];\r\n"
              "insert into [t] ([name],[qty]) \r\n  values ('O''Brien',12) ;\r\n"
              "insert into [t] ([name],[qty]) \r\n  values (null,null) ;\r\n");
    // The old out.sql becomes out.sql.bak and replaces the older backup.
    EXPECT_EQ(test::ReadFileBytes(dir.file("out.sql.bak")), "previous");
}

TEST_F(SqlWriterTest, NumbersOfTheSourceAreWrittenAsThoseNumbers) {
    using K = TValueKind;
    // Hexadecimal is told by each text's own letters; the numbers never take a column's form.
    const std::string text = Run("Append", "UTF-8",
                                 {{"a", "1A"},
                                  {"b", "123"},
                                  {"c", "1,5E20"},
                                  {"d", "NAN"},
                                  {"e", "123"},
                                  {"f", "-1.79769313486232E308"}},
                                 {{K::Unknown, K::Unknown},
                                  {K::Unknown, K::Integer},
                                  {K::Unknown, K::Float},
                                  {K::Unknown, K::Float},
                                  {K::Unknown, K::Unknown},
                                  {K::Unknown, K::Float}});
    // 1A with no kind is read as hexadecimal 26, 1,5E20 takes the comma as its decimal separator,
    // and NAN is written as null.
    EXPECT_EQ(text,
              "insert into [t] ([name],[qty]) \r\n  values ('a',26) ;\r\n"
              "insert into [t] ([name],[qty]) \r\n  values ('b',123) ;\r\n"
              "insert into [t] ([name],[qty]) \r\n  values ('c',1.5E20) ;\r\n"
              "insert into [t] ([name],[qty]) \r\n  values ('d',null) ;\r\n"
              "insert into [t] ([name],[qty]) \r\n  values ('e',123) ;\r\n"
              // The largest double, not the infinity its 15-digit text would read as.
              "insert into [t] ([name],[qty]) \r\n  values ('f',-1.7976931348623157e+308) ;\r\n");
}

TEST_F(SqlWriterTest, EmptyEncodingWritesUtf16WithoutMark) {
    const std::string text = Run("Append", "", {{"x", "1"}});
    ASSERT_GE(text.size(), 2u);
    // With no encoding the text is UTF-16 little endian without a mark: the first character i is
    // followed by a zero byte.
    EXPECT_EQ(text.substr(0, 2), std::string("i\0", 2));
    // UTF-8 + BOM writes the mark even when no row follows.
    EXPECT_EQ(Run("Append", "UTF-8 + BOM", {}).substr(0, 3), "\xEF\xBB\xBF");
}

TEST_F(SqlWriterTest, OnlyARegularFileOrANewNameIsWritten) {
    // Something of the output's name, or of its backup's name, that is no regular file stays
    // untouched and the writer refuses to start.
    struct Case {
        std::string name;  // the file that is not regular
        bool fifo;
    };
    for (const Case& c :
         {Case{"out.sql", false}, Case{"out.sql", true}, Case{"out.sql.bak", false}}) {
        // The three cases are a folder named out.sql, a pipe named out.sql, and a folder named
        // out.sql.bak.
        SCOPED_TRACE(c.name + (c.fifo ? " (pipe)" : " (folder)"));
        fs::remove_all(dir.file("out.sql"));
        fs::remove_all(dir.file("out.sql.bak"));
        // For the backup case a regular out.sql exists, so the writer has a file to move to the
        // backup's name.
        if (c.name != "out.sql") test::WriteFileBytes(dir.file("out.sql"), "previous");
        const std::string path = dir.file(c.name);
        if (c.fifo) {
            ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
        } else {
            fs::create_directory(path);
            test::WriteFileBytes(path + "/keep.txt", "kept");
        }
        try {
            Run("Append", "UTF-8", {{"x", "1"}});
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
        }
        if (c.fifo) {
            EXPECT_TRUE(fs::is_fifo(path));
        } else {
            EXPECT_EQ(test::ReadFileBytes(path + "/keep.txt"), "kept");
        }
        if (c.name != "out.sql") {
            EXPECT_EQ(test::ReadFileBytes(dir.file("out.sql")), "previous");
        }
    }
}

TEST_F(SqlWriterTest, AFileThatCannotGrowFailsOnceAndEndsWithTheCommittedRows) {
    table.LoadType = TLoadType::Append;
    TSqlWriter w;
    w.SetTableStruct(&table);
    const std::string file = dir.file("out.sql");
    w.SetFileName(file);
    w.SetEncoding("UTF-8");
    // Every row has the same length, so the file size limit counts whole rows exactly.
    const std::string name(60, 'x');
    // Room for two and a half commits of rows.
    const std::string row = "insert into [t] ([name],[qty]) \r\n  values ('" + name + "',1) ;\r\n";
    const int committed = 2 * TSqlWriter::CommitInterval;
    int written = 0;
    std::string message;
    int lost = -1;
    {
        // The limit in bytes is the length of two and a half commit intervals of rows.
        test::ScopedFileSizeLimit limit(row.size() * (committed + TSqlWriter::CommitInterval / 2));
        ASSERT_TRUE(limit.Ok());
        w.BeforeWork();
        try {
            // Ten intervals are far more than fit under the limit, so a write must fail inside the
            // loop.
            for (; written < 10 * TSqlWriter::CommitInterval; ++written) {
                w.BeginRow();
                w.SetValue(0, name);
                w.SetValue(1, "1");
                w.Write();
            }
            w.AfterWork();
        } catch (const ETargetWriteError& e) {
            message = e.what();
            lost = e.RowsLost;
        }
    }
    EXPECT_NE(message.find("Cannot write file " + file + ": File too large"), std::string::npos)
        << message;
    EXPECT_NE(
        message.find(std::to_string(lost) + " rows written since the last commit were not stored."),
        std::string::npos)
        << message;
    // Every row before the failing one is either in the file or reported lost; the file holds
    // whole statements only.
    EXPECT_EQ(written - lost, committed);
    // The file is cut back to the last commit, so its size is exactly that of the committed rows.
    const std::string text = test::ReadFileBytes(file);
    EXPECT_EQ(text.size(), row.size() * committed);
    std::string expected;
    for (int i = 0; i < committed; ++i) expected += row;
    EXPECT_TRUE(text == expected);
}

TEST_F(SqlWriterTest, ARefusedStatementLeavesNoFile) {
    // An update key that names no column makes BeforeWork refuse, and no file is created.
    table.UpdateKey = "missing";
    EXPECT_THROW(Run("Update", "UTF-8", {}), std::runtime_error);
    EXPECT_FALSE(fs::exists(dir.file("out.sql")));
}

}  // namespace
}  // namespace quarnel
