// The outcome of a run gathered from the executor's and the converter's events, and the wizard
// titles of the conversion kinds.
#include <gtest/gtest.h>

#include <stdexcept>

#include "ui/ConversionKinds.h"
#include "ui/RunOutcome.h"

namespace quarnel {
namespace {

// One item as the executor and converter report it: rows started, errors, then the verdict.
struct ItemEvents {
    const char* source;
    // Read by ConvertOutcomeFromText. "Failed" also switches Feed to the failed-item path.
    const char* verdict;
    // Passed as the converted count only when the item did not fail.
    int written;
    int rejected;           // -1: the rows never started (a failed item)
    const char* errorText;  // a row error or "" ; the failure message of a failed item
    // "" means the item wrote no bad file.
    const char* badFileNotice;
};

// Replays one item in event order: row events through the outcome, then the item through the batch
// outputer. A rejected value of -1 skips the row events entirely.
void Feed(TRunOutcome& outcome, TOutcomeBatchOutputer& batch, const ItemEvents& e) {
    const bool failed = std::string(e.verdict) == "Failed";
    if (e.rejected >= 0) {
        outcome.RowsStarted();
        // A failed item's errorText is its failure message, not a row error, so it is not reported
        // here.
        if (!failed && *e.errorText) outcome.StatusError(e.errorText, 1);
        // The bad-file notice carries the rejected count; for example, 2 rejected rows in
        // RejectedRows.
        if (*e.badFileNotice) outcome.StatusError(e.badFileNotice, e.rejected);
        outcome.RowsFinished(e.rejected);
    }
    // The failure message is reported before the item begins, as the executor reports it.
    if (failed) batch.ItemError(e.errorText);
    batch.BeginItem(e.source);
    batch.SetStatus(ConvertOutcomeFromText(e.verdict));
    if (!failed) batch.SetConvertedCount(e.written);
    // The destination name is the source with "_t"; the first one is checked through Tables().
    batch.SetDestName(std::string(e.source) + "_t");
}

// The items to feed and the verdict, totals, first error and bad files expected after all of them.
struct RunCase {
    const char* name;
    std::vector<ItemEvents> items;
    const char* verdict;
    int written;
    int rejected;
    const char* firstError;
    std::vector<std::string> badFiles;
};

class RunOutcomes : public ::testing::TestWithParam<RunCase> {};

// Items() must hold one entry per fed item, failed ones included.
TEST_P(RunOutcomes, VerdictCountsErrorAndFiles) {
    const RunCase& c = GetParam();
    TRunOutcome outcome;
    TOutcomeBatchOutputer batch(outcome, nullptr);
    for (const auto& item : c.items) Feed(outcome, batch, item);
    EXPECT_EQ(ToText(outcome.Verdict()), c.verdict);
    EXPECT_EQ(outcome.Written(), c.written);
    EXPECT_EQ(outcome.Rejected(), c.rejected);
    EXPECT_EQ(outcome.FirstError(), c.firstError);
    EXPECT_EQ(outcome.BadFiles(), c.badFiles);
    ASSERT_EQ(outcome.Items().size(), c.items.size());
    EXPECT_EQ(outcome.Tables().front(), std::string(c.items.front().source) + "_t");
}

// In OneOfTwoFailed, a gives 10 written and the failed b adds none. Because one item succeeded,
// the verdict is Partly, and b's message is the first error since a had none.
INSTANTIATE_TEST_SUITE_P(
    Runs, RunOutcomes,
    ::testing::Values(
        RunCase{"OneClean", {{"a", "Success", 30, 0, "", ""}}, "Succeeded", 30, 0, "", {}},
        RunCase{"RejectedRows",
                {{"a", "Partly", 28, 2, "Write Data Error, at:  Row 3",
                  "On record index 30, Please see the Bad File: /d/Quarnel/a.csv."}},
                "Partly",
                28,
                2,
                "Write Data Error, at:  Row 3",
                {"/d/Quarnel/a.csv"}},
        RunCase{"FailedItem",
                {{"a", "Failed", 0, -1, "no such table: a_t", ""}},
                "Failed",
                0,
                0,
                "no such table: a_t",
                {}},
        // A failure after rows started: its message wins over the row error before it, and
        // the rows of a failed item do not count as written.
        RunCase{"FailedAfterRows",
                {{"a", "Failed", 5, 1, "On record index 0, disk full", ""}},
                "Failed",
                0,
                1,
                "On record index 0, disk full",
                {}},
        RunCase{"OneOfTwoFailed",
                {{"a", "Success", 10, 0, "", ""}, {"b", "Failed", 0, -1, "no such table", ""}},
                "Partly",
                10,
                0,
                "no such table",
                {}},
        // A failed item's converter numbers are the previous item's: not counted again.
        RunCase{"FailedItemAfterRejects",
                {{"a", "Partly", 8, 2, "Set Value Error", "Please see the Bad File: /x.csv."},
                 {"b", "Failed", 0, -1, "cannot open", ""}},
                "Partly",
                8,
                2,
                "Set Value Error",
                {"/x.csv"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Every verdict text reads back to its verdict. "Success" is an item outcome text, not a verdict
// text, so it throws.
TEST(RunOutcome, VerdictTextsReadBack) {
    for (TRunVerdict v :
         {TRunVerdict::None, TRunVerdict::Succeeded, TRunVerdict::Partly, TRunVerdict::Failed})
        EXPECT_EQ(RunVerdictFromText(ToText(v)), v) << ToText(v);
    EXPECT_THROW(RunVerdictFromText("Success"), std::runtime_error);
}

// A run can fail before any item, and its reason becomes the first error. Clear returns the
// verdict to None.
TEST(RunOutcome, ARunThatCannotStartFailsWithItsReason) {
    TRunOutcome outcome;
    EXPECT_EQ(outcome.Verdict(), TRunVerdict::None) << "nothing ended yet";
    outcome.RunFailed("The SQLite database is not connected.");
    EXPECT_EQ(outcome.Verdict(), TRunVerdict::Failed);
    EXPECT_EQ(outcome.FirstError(), "The SQLite database is not connected.");
    outcome.Clear();
    EXPECT_EQ(outcome.Verdict(), TRunVerdict::None);
}

// The stop message becomes the first error, RowsFinished gives the 51 rejected, and the Partly
// status sets the verdict.
TEST(RunOutcome, AStopMessageExplainsAPartlyItem) {
    TRunOutcome outcome;
    TOutcomeBatchOutputer batch(outcome, nullptr);
    outcome.RowsStarted();
    outcome.StopMessage("Maxinum error count (50) exceeded. ");
    outcome.RowsFinished(51);
    batch.BeginItem("a");
    batch.SetStatus(TConvertOutcome::Partly);
    batch.SetConvertedCount(100);
    batch.SetDestName("a");
    EXPECT_EQ(outcome.Verdict(), TRunVerdict::Partly);
    EXPECT_EQ(outcome.Rejected(), 51);
    EXPECT_EQ(outcome.FirstError(), "Maxinum error count (50) exceeded. ");
}

TEST(RunOutcome, BadFileNoticesAreRecognised) {
    // The path is what follows "Bad File: " up to the final period, spaces kept. A text without a
    // notice gives "".
    EXPECT_EQ(BadFileOfNotice("Please see the Bad File: /a b/c.csv."), "/a b/c.csv");
    EXPECT_EQ(BadFileOfNotice("On record index 7, Please see the Bad File: x.csv."), "x.csv");
    EXPECT_EQ(BadFileOfNotice("Write Data Error"), "");
}

// A non-empty session file adds its base name after " - ". The file extension chooses the kind
// without regard to case. A dot in a directory name does not count, and an unknown extension gives
// -1.
TEST(ConversionKinds, TitlesNameTheKindAndTheSessionFile) {
    EXPECT_EQ(WizardTitle("MongoCollectionToTable", ""), "Collection To Table");
    EXPECT_EQ(WizardTitle("MongoCollectionSetToTableSet", "/s/shop.ula"),
              "Collections To Tables - shop.ula");
    EXPECT_EQ(WizardTitle("MongoQueryToTable", "q.ulq"), "Query To Table - q.ulq");
    EXPECT_EQ(ConversionKindOfFile("/a.b/x.ULS"), 2);
    EXPECT_EQ(ConversionKindOfFile("/a.uld/x"), -1);
    EXPECT_EQ(ConversionKindOfFile("x.txt"), -1);
}

}  // namespace
}  // namespace quarnel
