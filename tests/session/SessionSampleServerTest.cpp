// How often a session reads the first rows of its sources: once when it is loaded or an item
// is chosen, and that sample serves the run that follows.
#include <gtest/gtest.h>

#include "ConvertRigHelper.h"
#include "session/ConvertSession.h"
#include "session/SourceOptions.h"

namespace quarnel::test {
namespace {

std::string Person(int i) {
    return "{name: \"p" + std::to_string(i) + "\", n: " + std::to_string(i) + "}";
}

const std::vector<std::string> kCommon = {
    "Columns=1|2",
    "SelectedColumnNames=name|n",
    "MapColumns=1",
    "DestTable=people",
    "DestFields=name;TEXT;;|n;INTEGER;;",
    "LoadType=0",
    "LoadRowsType=All",
    "ErrorsToAllow=50",
};

struct SampleCase {
    std::string file;
    std::vector<std::string> kind;
    bool fromCmdLine;
    int readsToLoadAndRun;
    int rows;
};

// The command line runs a session right after loading it, so the sample of the load serves the
// first item; a run that follows later (a window's) samples afresh. Each item's sample serves
// its own run, and every later run samples again.
TEST(SessionSampleServerTest, EachItemOfARunReadsItsSampleOnce) {
    ConvertRig rig("sample");
    rig.InsertMany("a", 30, Person);
    rig.InsertMany("b", 12, [](int i) { return Person(100 + i); });
    rig.Exec("create table people (name TEXT, n INTEGER)");
    const std::vector<std::string> one = {"ConvertType=MongoCollectionToTable",
                                          "SourceType=MongoCollection", "DestType=Table",
                                          "SourceCollection=a", "IncludeMongoID=0"};
    const std::vector<std::string> two = {"ConvertType=MongoCollectionSetToTable",
                                          "SourceType=MongoCollectionSet", "DestType=Table",
                                          "SelectedItems=a,b"};
    const SampleCase cases[] = {
        {"one.uld", one, true, 1, 30},
        {"one.uld", one, false, 2, 30},
        {"two.uls", two, true, 2, 42},
        {"two.uls", two, false, 3, 42},
    };
    for (const SampleCase& c : cases) {
        SCOPED_TRACE(c.file + (c.fromCmdLine ? " from the command line" : " from a window"));
        std::vector<std::string> lines = {"[Convert]"};
        lines.insert(lines.end(), c.kind.begin(), c.kind.end());
        lines.insert(lines.end(), kCommon.begin(), kCommon.end());
        rig.fromCmdLine = c.fromCmdLine;

        GlobalDebugCapture first;
        auto session = rig.Load(rig.WriteSession(c.file, lines));
        EXPECT_EQ(first.Count("TMongoReader.OpenFirst"), 1);
        const RunResult r = rig.Run(*session);
        ASSERT_TRUE(r.allSucceeded);
        EXPECT_EQ(r.totalConverted, c.rows);
        EXPECT_EQ(first.Count("TMongoReader.OpenFirst"), c.readsToLoadAndRun);

        GlobalDebugCapture again;
        ASSERT_TRUE(rig.Run(*session).allSucceeded);
        EXPECT_EQ(again.Count("TMongoReader.OpenFirst"), c.file == "one.uld" ? 1 : 2);
    }
}

// A sample read for another source than the run's is not used.
TEST(SessionSampleServerTest, ASourceChangedAfterLoadingIsSampledAgain) {
    ConvertRig rig("resample");
    rig.InsertMany("a", 3, Person);
    rig.InsertMany("b", 12, Person);
    rig.Exec("create table people (name TEXT, n INTEGER)");
    std::vector<std::string> lines = {"[Convert]", "ConvertType=MongoCollectionToTable",
                                      "SourceType=MongoCollection", "DestType=Table",
                                      "SourceCollection=a"};
    lines.insert(lines.end(), kCommon.begin(), kCommon.end());
    rig.fromCmdLine = true;
    auto session = rig.Load(rig.WriteSession("one.uld", lines));
    ASSERT_EQ(session->SourceOptions().SampleRows.size(), 3u);
    dynamic_cast<TMongoCollectionSourceOptions&>(session->SourceOptions()).SourceCollection = "b";

    GlobalDebugCapture run;
    const RunResult r = rig.Run(*session);
    ASSERT_TRUE(r.allSucceeded);
    EXPECT_EQ(r.totalConverted, 12);
    EXPECT_EQ(run.Count("TMongoReader.OpenFirst"), 1);
    EXPECT_EQ(session->SourceOptions().SampleRows.size(), 10u);
}

}  // namespace
}  // namespace quarnel::test
