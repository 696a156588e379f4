// The window side of conversion output and the field-map rules of the wizard pages.
#include <QApplication>
#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <filesystem>

#include <gtest/gtest.h>

#include "session/ConvertStatus.h"
#include "ui/ProgressOutputers.h"
#include "ui/WizardFieldMap.h"

namespace quarnel {
namespace test {
void WizardEnsureApp();
}
namespace {

// Every test here needs the application object of Qt.
class WizardGuiFixture : public ::testing::Test {
  protected:
    void SetUp() override { test::WizardEnsureApp(); }
};
class WizardProgress : public WizardGuiFixture {};
class WizardFieldMapRules : public WizardGuiFixture {};

// These are the widgets the outputers write to. They live as long as the struct, so each loop pass
// gets fresh ones.
struct ProgressControls {
    QProgressBar bar;
    QLabel status, error, percent;
    QPlainTextEdit memo;
};

// A clock that stands still until the test moves it.
struct FixedClock {
    // Times are in ms: adding 2000 shows "Elapsed: 00:00:02". Reading captures this, so the
    // FixedClock must outlive any status that uses it, and every later change to now moves all
    // later readings.
    double now = 1000;
    TTickClock Reading() {
        return [this] { return now; };
    }
};

// step is the expected Monitor().Step. A skipped of -1 skips the off-step check. barMax is the
// expected bar maximum.
struct ProgressCase {
    int32_t total;
    int32_t step;
    int32_t skipped;  // a count that is not a multiple of the step: no update
    int32_t shown;    // a count that is
    const char* status;
    const char* percent;
    int barMax;
};

// Worked numbers: 1 of 50 after 2 s is 0.5 records/s, so 49 left take 98 s = 00:01:38, and 1/50 =
// 2 %. 200 of 100000 is 100/s, so 99800 left take 998 s = 00:16:38, and 0.2 % shows as "0 %". With
// an unknown total (-1), the total reads "> 5", the time left is "?", there is no percent, and the
// bar maximum is one more than the count.
TEST_F(WizardProgress, StatusPercentAndBarFollowTheStep) {
    const ProgressCase cases[] = {
        {50, 1, -1, 1, "1 records / 50 records    Elapsed: 00:00:02    Remaining: 00:01:38", "2 %",
         50},
        {250, 3, 2, 3, "3 records / 250 records    Elapsed: 00:00:02    Remaining: 00:02:45", "1 %",
         250},
        {100000, 100, 150, 200,
         "200 records / 100000 records    Elapsed: 00:00:02    Remaining: 00:16:38", "0 %", 100000},
        {-1, 1, -1, 5, "5 records / > 5 records    Elapsed: 00:00:02    Remaining: ?", "", 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.total);
        FixedClock clock;
        ProgressControls ui;
        TGUIProgressConvertOutputer out;
        out.Setup(&ui.bar, &ui.status, &ui.memo, &ui.error, &ui.percent);
        TConvertStatus status;
        // The clock is set before Attach and Start, so the start time is read from it.
        status.Clock = clock.Reading();
        out.Attach(status);
        status.Total = c.total;
        status.Start();
        EXPECT_EQ(out.Monitor().Step, c.step);
        clock.now += 2000;
        const QString before = ui.status.text();
        // 2 is not a multiple of step 3, and 150 is not a multiple of 100, so the label must stay
        // as it was.
        if (c.skipped >= 0) {
            status.Converted = c.skipped;
            status.DoProgress();
            EXPECT_EQ(ui.status.text(), before) << "updated off the step";
        }
        status.Converted = c.shown;
        status.DoProgress();
        EXPECT_EQ(ui.status.text().toStdString(), c.status);
        EXPECT_EQ(ui.status.toolTip(), ui.status.text());
        EXPECT_EQ(ui.percent.text().toStdString(), c.percent);
        EXPECT_EQ(ui.bar.maximum(), c.barMax);
        EXPECT_EQ(ui.bar.value(), c.shown);
    }
}

// Steps closer together than 20 ms reach the controls with the next step after that; the end of
// the item shows its state at once.
TEST_F(WizardProgress, StepsUpdateTheControlsAtMostEvery20Ms) {
    FixedClock clock;
    ProgressControls ui;
    TGUIProgressConvertOutputer out;
    out.Setup(&ui.bar, &ui.status, &ui.memo, &ui.error, &ui.percent);
    TConvertStatus status;
    status.Clock = clock.Reading();
    out.Attach(status);
    status.Total = 1000;
    status.Start();
    const int step = out.Monitor().Step;
    // Timeline: the update at +500 ms shows; 5 ms later it is held; 25 ms after the last shown
    // update the third step shows with its own count. Finish shows the final count at once, with
    // no time passing.
    clock.now += 500;
    status.Converted = step;
    status.DoProgress();
    EXPECT_EQ(ui.bar.value(), step);
    clock.now += 5;
    status.Converted = 2 * step;
    status.DoProgress();
    EXPECT_EQ(ui.bar.value(), step) << "5 ms after the last update";
    clock.now += 20;
    status.Converted = 3 * step;
    status.DoProgress();
    EXPECT_EQ(ui.bar.value(), 3 * step);
    EXPECT_NE(ui.status.text().indexOf(QString::number(3 * step) + " records"), -1)
        << ui.status.text().toStdString();
    status.Converted = 3 * step + 1;
    status.Finish();
    EXPECT_EQ(ui.bar.value(), 3 * step + 1);
}

// Finish appends one summary line after the earlier Output line and puts the same text in the
// status label. StopMessage goes to the error label in blue. Clear empties the memo and status and
// sets the bar back to 0.
TEST_F(WizardProgress, FinishWritesTheLineToMemoAndLabels) {
    FixedClock clock;
    ProgressControls ui;
    TGUIProgressConvertOutputer out;
    out.Setup(&ui.bar, &ui.status, &ui.memo, &ui.error, &ui.percent);
    TConvertStatus status;
    status.Clock = clock.Reading();
    out.Attach(status);
    out.Output("Converting...");
    status.Total = 1234;
    status.Start();
    clock.now += 7000;
    status.Converted = 1231;
    status.Errors = 3;
    status.SourceInfo = "Source: c";
    status.DestInfo = "Target: t";
    status.StopMessage = "Stopped";
    status.Finish();
    const QStringList lines = ui.memo.toPlainText().split('\n');
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0], "Converting...");
    EXPECT_EQ(lines[1].toStdString(),
              "1231 records,    Elapsed: 00:00:07.    Source: c,    Target: t.    3 rows can not "
              "convert.");
    EXPECT_EQ(ui.status.text(), lines[1]);
    EXPECT_EQ(ui.error.text().toStdString(), "Stopped");
    EXPECT_EQ(ui.error.palette().color(QPalette::WindowText), QColor(Qt::blue));
    EXPECT_EQ(ui.bar.value(), 1231);
    out.Clear();
    EXPECT_TRUE(ui.memo.toPlainText().isEmpty());
    EXPECT_TRUE(ui.status.text().isEmpty());
    EXPECT_EQ(ui.bar.value(), 0);
}

TEST_F(WizardProgress, GridBatchOutputerFindsRowsAndColoursStatus) {
    QTableWidget grid(3, 4);
    const char* names[] = {"alpha", "Beta", "beta"};
    for (int r = 0; r < 3; ++r) grid.setItem(r, 0, new QTableWidgetItem(names[r]));
    auto* combo = new QComboBox();
    combo->addItem("To Be Created");
    grid.setCellWidget(1, 3, combo);
    // The columns are name 0, status 1, count 2 and target 3, as the cells written below show.
    TGridBatchOutputer out(&grid, 0, 1, 2, 3);

    // BeginItem looks for an exact name first ("beta" is row 2). Failing that, it takes the first
    // row that matches without regard to case ("BETA" is row 1, "Beta").
    out.BeginItem("beta");
    EXPECT_EQ(out.CurrentRow(), 2) << "exact match first";
    out.BeginItem("BETA");
    EXPECT_EQ(out.CurrentRow(), 1) << "then without regard to case";
    out.SetStatus("Partly");
    out.SetConvertedCount(42);
    // On row 1 the target cell is a combo box, so the name is added to it and selected, giving two
    // entries. On row 0 the name is written as plain item text.
    out.SetDestName("beta_table");
    EXPECT_EQ(grid.item(1, 1)->text(), "Partly");
    EXPECT_EQ(grid.item(1, 2)->text(), "42");
    EXPECT_EQ(combo->currentText(), "beta_table");
    EXPECT_EQ(combo->count(), 2);
    out.BeginItem("alpha");
    out.SetDestName("alpha_t");
    EXPECT_EQ(grid.item(0, 3)->text(), "alpha_t");
    // A name with no row leaves no current row, so SetStatus writes nothing; row 0's status cell
    // is still absent.
    out.BeginItem("missing");
    out.SetStatus("Failed");  // no row: nothing written
    EXPECT_EQ(grid.item(0, 1), nullptr);
    // Reset empties the status and count cells but leaves the names in place.
    out.Reset();
    EXPECT_TRUE(grid.item(1, 1)->text().isEmpty());
    EXPECT_TRUE(grid.item(1, 2)->text().isEmpty());

    // Only "Failed", "Partly" and "Success" have their own colours. Any other text, empty
    // included, gets the olive colour.
    EXPECT_EQ(TGridBatchOutputer::StatusColor("Failed"), QColor(Qt::red));
    EXPECT_EQ(TGridBatchOutputer::StatusColor("Partly"), QColor(128, 0, 128));
    EXPECT_EQ(TGridBatchOutputer::StatusColor("Success"), QColor(0, 128, 0));
    EXPECT_EQ(TGridBatchOutputer::StatusColor(""), QColor(128, 128, 0));
    EXPECT_EQ(TGridBatchOutputer::StatusColor("Converting"), QColor(128, 128, 0));
}

// Done counts items whose status is not "Failed": Success and Partly make 2 of 3. The bar maximum
// is the item count and its value is Done. The status label uses the noun given to the
// constructor.
TEST_F(WizardProgress, ItemProgressBarCountsFinishedItems) {
    ProgressControls ui;
    TGUIProgressBatchOutputer out("collections", &ui.bar, &ui.status, &ui.error, &ui.percent);
    out.Reset();
    out.SetItemCount(3);
    for (const char* status : {"Success", "Failed", "Partly"}) {
        out.BeginItem(std::string("c_") + status);
        out.SetDestName("t");
        out.SetStatus(status);
    }
    EXPECT_EQ(out.Done(), 2) << "a failed item is not done";
    EXPECT_EQ(ui.bar.maximum(), 3);
    EXPECT_EQ(ui.bar.value(), 2);
    EXPECT_TRUE(ui.status.text().startsWith("2 collections / 3 collections"))
        << ui.status.text().toStdString();
    out.ShowMessage("1 of 3 collections failed");
    EXPECT_EQ(ui.error.text(), "1 of 3 collections failed");
}

// An empty string means the rows pass; otherwise the first problem is returned. If no included row
// has a target, the answer is "select table fields". Once one has, an included row with an empty
// target is named by its 1-based number. A duplicate target is checked only among included rows,
// so row #2 is skipped. The update key must be the target of an included row.
TEST_F(WizardFieldMapRules, Messages) {
    auto row = [](bool inc, const char* src, const char* dest) {
        TFieldMapRow r;
        r.Include = inc;
        r.SourceField = src;
        r.DestField = dest;
        return r;
    };
    struct Case {
        std::vector<TFieldMapRow> rows;
        bool needsKey;
        std::string key;
        std::string message;
    } cases[] = {
        {{row(false, "a", "a"), row(true, "b", "")}, false, "", "please select table fields."},
        {{}, false, "", "please select table fields."},
        {{row(true, "a", "A"), row(true, "b", "")}, false, "", "please config field #2"},
        {{row(true, "a", "A"), row(false, "b", "A"), row(true, "c", "A")},
         false,
         "",
         "field #3 should not same as field #1 please change it."},
        {{row(true, "a", "A"), row(false, "b", "K")}, true, "K", "Please check Update Key: K"},
        {{row(true, "a", "A")}, true, "", "Please check Update Key: "},
        {{row(true, "a", "A"), row(true, "k", "K")}, true, "K", ""},
        {{row(true, "a", "A"), row(false, "b", "")}, false, "", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(CheckFieldMapRows(c.rows, c.needsKey, c.key), c.message);
}

// Each row is include, source name, target table and field map. "To Be Created" in any case passes
// with an empty map, while an included existing table with an empty map fails. In the map, entries
// are split by "|" and values by ";". An entry whose first value is -1 and whose third is empty is
// reported; one starting with 0 is not.
TEST_F(WizardFieldMapRules, ItemMapMessages) {
    struct Case {
        std::vector<TItemMapCheckRow> rows;
        std::string message;
    } cases[] = {
        {{{true, "a", "To Be Created", ""}, {false, "b", "tb", ""}}, ""},
        {{{true, "a", "to be created", ""}, {true, "b", "tb", ""}},
         "please config table #2 b fields"},
        {{{true, "a", "ta", "-1;x;X;;0|-1;y;;;0"}}, "please config table #1 a field #2 y"},
        {{{true, "a", "ta", "0;x;;;0|-1;y;Y;;0"}}, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(CheckItemMapRows(c.rows), c.message);
}

// Names are trimmed and ".", ":", "/" and "\" become "_", so " a.b " gives "a_b" and "\" gives
// "_". A blank name takes the table field at its own index, but only when the table has as many
// fields as there are columns.
TEST_F(WizardFieldMapRules, DefaultMappingCleansNamesAndFallsBackToPositions) {
    auto rows = DefaultFieldMapRows({" a.b ", "c:d/e", "\\"}, {"X", "Y", "Z"});
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].DestField, "a_b");
    EXPECT_EQ(rows[1].DestField, "c_d_e");
    EXPECT_EQ(rows[2].DestField, "_");
    for (const auto& r : rows) EXPECT_TRUE(r.Include);
    rows = DefaultFieldMapRows({"a", "  "}, {"X", "Y"});
    EXPECT_EQ(rows[1].DestField, "Y") << "an empty name takes the table field at its position";
    rows = DefaultFieldMapRows({"a", "  "}, {"X"});
    EXPECT_EQ(rows[1].DestField, "") << "only when the table has one field per column";
}

// SetupFieldMapGrid hides the fmNull column, whose cell still reads "NULL". Reading the grid back
// must give the same rows that were filled in.
TEST_F(WizardFieldMapRules, GridRoundTripsRows) {
    QTableWidget grid;
    SetupFieldMapGrid(&grid);
    std::vector<TFieldMapRow> rows(2);
    rows[0] = {true, "a", "A", "yyyy-mm-dd", false};
    rows[1] = {false, "b", "", "", false};
    FillFieldMapGrid(&grid, rows, {"A", "B"});
    EXPECT_TRUE(grid.isColumnHidden(fmNull));
    EXPECT_EQ(grid.item(0, fmNull)->text(), "NULL");
    EXPECT_EQ(ReadFieldMapGrid(&grid), rows);
}

}  // namespace
}  // namespace quarnel
