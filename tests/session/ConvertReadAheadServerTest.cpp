// A conversion whose documents a reader thread fetches and decodes ahead gives what the same
// conversion gives without it: the rows in source order, the same rejected rows, counts, log
// lines and outcome, with read errors, write errors, the error limit and Stop; and every log
// line comes from the conversion's own thread.
#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <regex>
#include <thread>

#include "ConvertRigHelper.h"
#include "session/ConvertSessionExecutor.h"
#include "util/AppConfig.h"

namespace quarnel::test {
namespace {

using Lines = std::vector<std::string>;

// Enough documents for a first batch and several batches after it.
constexpr int kDocuments = 2600;

// A document whose tags mix a document into plain values cannot be read (a read error); one
// whose n breaks the table's CHECK cannot be written (a write error, a rejected row). Loading
// the session samples the first ten documents, which must be readable.
bool Unreadable(int i) {
    return i % 400 == 77;
}
bool Unwritable(int i) {
    return i % 500 == 3;
}

std::string Document(int i) {
    const std::string n = std::to_string(Unwritable(i) ? 100000 + i : i);
    const std::string tags =
        Unreadable(i) ? "[1, {a: " + std::to_string(i) + "}]"
                      : "[\"t" + std::to_string(i % 7) + "\", " + std::to_string(i) + ".5]";
    return "{name: \"p" + std::to_string(i) + "\", n: " + n + ", tags: " + tags +
           ", at: ISODate(\"2024-01-01T00:00:00Z\")}";
}

Lines Session(const std::string& errorsToAllow) {
    return {"[Convert]",
            "ConvertType=MongoCollectionToTable",
            "SourceType=MongoCollection",
            "DestType=Table",
            "Columns=1|2|3|4",
            "SelectedColumnNames=name|n|tags|at",
            "MapColumns=1",
            "SourceCollection=docs",
            "IncludeMongoID=0",
            "DestTable=t",
            "LoadType=1",
            "DestFields=name;TEXT;;|n;INTEGER;;|tags;TEXT;;|at;DATETIME;auto detect;",
            "LoadRowsType=All",
            "ErrorsToAllow=" + errorsToAllow};
}

// Log lines with the time stamps and elapsed times taken out.
Lines Plain(const Lines& lines) {
    static const std::regex stamp(R"(^\[[^\]]*\] )");
    static const std::regex elapsed(R"(Elapsed: [0-9:]+)");
    Lines out;
    for (const auto& line : lines)
        out.push_back(std::regex_replace(std::regex_replace(line, stamp, ""), elapsed, "Elapsed"));
    return out;
}

// The "Global" logger's lines, and whether any came from another thread than the test's.
class ThreadCheckingCapture : public TLogAppender {
  public:
    ThreadCheckingCapture() { TLog::Global().AddAppender(this); }
    ~ThreadCheckingCapture() override { TLog::Global().RemoveAppender(this); }
    void Append(const std::string& text) override {
        std::lock_guard lock(mutex_);
        if (std::this_thread::get_id() != owner_) ++foreign;
        lines.push_back(text);
    }
    Lines lines;
    int foreign = 0;

  private:
    std::mutex mutex_;
    std::thread::id owner_ = std::this_thread::get_id();
};

struct Outcome {
    RunResult run;
    Lines rows;
    std::string rejected;
    Lines debug;
};

// One run with `readAhead` batches read ahead (0: no reader thread).
Outcome RunWith(ConvertRig& rig, int readAhead, const std::string& session, int stopAtRow) {
    const TAppConfig saved = GetAppConfig();
    TAppConfig config = saved;
    config.ReadAhead = readAhead;
    SetAppConfig(config);
    rig.Exec("delete from t");
    const std::string bad = rig.documents + "/Quarnel/docs_bad.csv";
    std::filesystem::remove(bad);
    int rows = 0;
    rig.SetRowHook([&](TConvertSessionExecutor& executor) {
        if (++rows == stopAtRow) executor.Stop();
    });

    Outcome o;
    {
        ThreadCheckingCapture capture;
        o.run = rig.Run(session);
        o.debug = Plain(capture.lines);
        EXPECT_EQ(capture.foreign, 0) << "log lines from another thread";
    }
    SetAppConfig(saved);
    o.run.log = Plain(o.run.log);
    o.rows = rig.Rows("select name, n, tags, at from t order by rowid");
    if (std::filesystem::exists(bad)) o.rejected = ReadFileBytes(bad);
    return o;
}

TEST(ConvertReadAheadServerTest, RowsErrorsAndLogsAreTheSameWithAndWithoutTheReaderThread) {
    ConvertRig rig("readahead");
    rig.InsertMany("docs", kDocuments, Document);
    rig.Exec("create table t (name TEXT, n INTEGER CHECK (n < 100000), tags TEXT, at DATETIME)");

    struct Case {
        const char* name;
        std::string errorsToAllow;
        int stopAtRow;  // 0: no Stop
    };
    for (const Case& c :
         {Case{"every row", "0", 0}, Case{"error limit", "8", 0}, Case{"stopped", "0", 1500}}) {
        SCOPED_TRACE(c.name);
        const std::string session =
            rig.WriteSession(std::string(c.name) + ".uld", Session(c.errorsToAllow));
        const Outcome without = RunWith(rig, 0, session, c.stopAtRow);
        ASSERT_TRUE(without.run.executed);
        for (int readAhead : {1, 4}) {
            SCOPED_TRACE("read ahead " + std::to_string(readAhead));
            const Outcome with = RunWith(rig, readAhead, session, c.stopAtRow);
            EXPECT_EQ(with.run.executed, without.run.executed);
            EXPECT_EQ(with.run.allSucceeded, without.run.allSucceeded);
            EXPECT_EQ(with.run.totalConverted, without.run.totalConverted);
            EXPECT_EQ(with.run.log, without.run.log);
            EXPECT_EQ(with.rows, without.rows);
            EXPECT_EQ(with.rejected, without.rejected);
            EXPECT_EQ(with.debug, without.debug);
        }

        // Checked apart from the program: every readable, writable document up to where the
        // run ended, in source order.
        int last = kDocuments;
        if (c.stopAtRow) last = c.stopAtRow;
        Lines expected;
        int errors = 0;
        for (int i = 1; i <= last; ++i) {
            if (Unreadable(i) || Unwritable(i)) {
                // The run stops before the row after the ninth failure.
                if (c.errorsToAllow == "8" && ++errors > 8) break;
                continue;
            }
            expected.push_back("p" + std::to_string(i) + "|" + std::to_string(i) + "|[\"t" +
                               std::to_string(i % 7) + "\"," + std::to_string(i) +
                               ".5]|2024-01-01 00:00:00.000");
        }
        EXPECT_EQ(without.rows, expected);
        EXPECT_EQ(without.rejected.empty(), false);
    }
}

}  // namespace
}  // namespace quarnel::test
