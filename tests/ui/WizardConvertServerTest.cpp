// The conversion wizards walked page by page against the test server, into a real SQLite file.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

#include <gtest/gtest.h>

#include "WizardRigHelper.h"
#include "session/ConvertSession.h"
#include "session/ConvertSessionExecutor.h"
#include "session/ItemMapOptions.h"
#include "source/MongoGlobalStore.h"
#include "ui/ConvertWizard.h"
#include "ui/CreateTableDlg.h"
#include "ui/SaveSessionDlg.h"
#include "ui/WizardFieldMap.h"
#include "ui/WizardPages.h"
#include "util/GlobalStores.h"
#include "util/MyIniFile.h"
#include "util/TextUtil.h"

namespace quarnel {
namespace {

using test::ChooseCollection;
using test::Pump;
using test::PumpUntil;
using test::ReadFileBytes;
using test::SaveScreen;
using test::SaveSessionTo;
using test::UpToSummary;
using test::WizardRig;

// Builds one test document from its index, with the city cycling through three values: Doc(7)
// gives {"name": "n7", "age": 7, "city": "c1"} because 7 % 3 = 1. The rows expected below (first
// preview row n1, age 7 stored as "n7|7|c1") rely on this shape.
std::string Doc(int i) {
    return R"({"name": "n)" + std::to_string(i) + R"(", "age": )" + std::to_string(i) +
           R"(, "city": "c)" + std::to_string(i % 3) + R"("})";
}

// Answers every Yes/No question of the wizard with `answer` while it lives.
struct QuestionScript {
    // Every question text, in the order asked, so a test can check both how many questions came
    // and how each one begins.
    QStringList asked;
    // Installs the hook for the whole wizard. The destructor clears it rather than restoring an
    // earlier hook, so each test keeps one script alive at a time and lets it end before the next
    // begins.
    explicit QuestionScript(bool answer) {
        // The lambda captures this, so the script must outlive every question it answers; the
        // destructor withdraws the hook before the object goes away.
        SetWizardQuestionHook([this, answer](QWidget*, const QString& text) {
            asked << text;
            return answer;
        });
    }
    // Leaves no hook behind, so a later question in another test is not answered by a script that
    // no longer exists.
    ~QuestionScript() { SetWizardQuestionHook(nullptr); }
};

// The rig's factories published where the desktop's entry point looks for them; when it goes,
// every page still open is closed (a changed session is not saved) and they are withdrawn.
struct PublishedFactories {
    // Takes the factories from the rig's context. The rig must therefore outlive this object,
    // which the tests ensure by declaring it first.
    explicit PublishedFactories(WizardRig& rig) {
        SetSessionObjectFactory(rig.context.SessionFactory);
        SetMongoObjectFactory(rig.context.Mongo);
        SetTargetDBObjectFactory(rig.context.DB);
    }
    // Cleanup runs in a fixed order: answer No, close the pages, let events run, and only then
    // withdraw the factories.
    ~PublishedFactories() {
        // A page that closes with a changed session asks whether to save it; answering No lets the
        // close go through without writing a file.
        QuestionScript no(false);
        // Walks every top-level widget, because wizards opened through the entry point are not
        // held by the test.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* page = dynamic_cast<TWizardDlg*>(w)) page->close();
        // Lets queued events run so the closes finish while the factories are still published.
        Pump(20);
        // Withdrawn only after every page has closed, so nothing that is closing reaches for a
        // factory that has gone.
        SetSessionObjectFactory(nullptr);
        SetMongoObjectFactory(nullptr);
        SetTargetDBObjectFactory(nullptr);
    }
};

// qobject_cast yields nullptr when the cell holds no combo box, so a wrong row or column shows up
// as a null dereference in the test.
QComboBox* DestCombo(QTableWidget* grid, int row) {
    return qobject_cast<QComboBox*>(grid->cellWidget(row, fmDest));
}

// The field-map row of a source column (the reader decides the column order).
int RowOf(QTableWidget* grid, const char* source) {
    // Linear scan on the source column's text; the first matching row wins.
    for (int r = 0; r < grid->rowCount(); ++r)
        if (grid->item(r, fmSource)->text() == source) return r;
    // A non-fatal failure lets the test carry on. Row 0 is then returned, so later checks act on
    // the wrong row and fail as well.
    ADD_FAILURE() << "no row for " << source;
    return 0;
}

// Same lookup as RowOf, but over a check list such as the source page's column list.
int ColumnOf(QListWidget* list, const char* name) {
    for (int r = 0; r < list->count(); ++r)
        if (list->item(r)->text() == name) return r;
    ADD_FAILURE() << "no column " << name;
    return 0;
}

// An empty fixture: each test builds its own WizardRig under its own name, so no state is shared
// between tests.
class WizardConvert : public ::testing::Test {};

// Walks the single-collection wizard through all four steps, checks each page's refusal on bad
// input, and then checks the rows written and the question asked on close.
TEST_F(WizardConvert, CollectionToTableFromFirstPageToRows) {
    WizardRig rig("c2t");
    // The table is created with the same column names as the documents, so the target page can map
    // each field by name.
    rig.InsertMany("customers", 30, Doc);
    rig.Exec("create table customers (name TEXT, age INTEGER, city TEXT)");
    auto wizard = MakeConvertWizard(rig.context, "MongoCollectionToTable");
    bool finished = false;
    // Set when the wizard ends, and checked only after the last page has closed.
    wizard->OnFinished = [&] { finished = true; };
    wizard->Run();

    // Pages() lists the steps in order, and index 0 is the source page.
    auto* src = dynamic_cast<TOpenMongoCollectionDlg*>(wizard->Pages().at(0));
    ASSERT_NE(src, nullptr);
    EXPECT_EQ(src->CurrentStepCaption(), "Open Source");
    // The step list holds the four step captions, with converting as the last one.
    ASSERT_EQ(src->lstSteps->count(), 4);
    EXPECT_EQ(src->lstSteps->item(3)->text(), "Convert Data");
    SaveScreen(src, "1-source-empty");
    src->btnNext->click();
    // QStringList::value returns an empty string for a missing index, so a message that never came
    // shows as a clear mismatch rather than a crash.
    EXPECT_EQ(rig.presenter.messages.value(0), "Please select a collection.");
    // A failing check keeps the user on the same page.
    EXPECT_TRUE(src->isVisible());

    ChooseCollection(*wizard, "customers");
    // The documents carry three fields; _id joins the list only while the box is ticked.
    ASSERT_EQ(src->lstColumns->count(), 3) << "name, age and city; _id only on request";
    src->cbIncludeMongoID->setChecked(true);
    ASSERT_EQ(src->lstColumns->count(), 4);
    // Called only for its ADD_FAILURE check that _id is now listed.
    ColumnOf(src->lstColumns, "_id");
    src->cbIncludeMongoID->setChecked(false);
    // With every column unticked, Next must refuse with the second message.
    src->btnSelectNone->click();
    src->btnNext->click();
    EXPECT_EQ(rig.presenter.messages.value(1), "Please select at least one column.");
    // Ticks all three columns again before moving on.
    src->btnSelectAll->click();
    SaveScreen(src, "2-source");
    src->btnNext->click();

    auto* dest = dynamic_cast<TSetTableDlg*>(wizard->DestPage());
    ASSERT_TRUE(dest && dest->isVisible());
    EXPECT_FALSE(src->isVisible());
    EXPECT_EQ(dest->CurrentStepCaption(), "Set Target");
    // The target table defaults to the table named like the collection.
    EXPECT_EQ(dest->cbbTable->currentText(), "customers") << "the table of the collection's name";
    // Index -1 clears the choice, which forces the "Please select a table." check.
    dest->cbbTable->setCurrentIndex(-1);
    dest->btnNext->click();
    EXPECT_EQ(rig.presenter.messages.value(2), "Please select a table.");
    // Choosing the table again refills the field map with one row per source column.
    dest->cbbTable->setCurrentText("customers");
    ASSERT_EQ(dest->grdFields->rowCount(), 3);
    // RowOf is used because the reader, not the test, decides the row order.
    EXPECT_EQ(DestCombo(dest->grdFields, RowOf(dest->grdFields, "age"))->currentText(), "age");
    SaveScreen(dest, "3-target");
    dest->btnNext->click();

    auto* summary = wizard->SummaryPage();
    ASSERT_TRUE(summary->isVisible());
    // The summary text names the table.
    EXPECT_NE(summary->memSummary->toPlainText().indexOf("customers"), -1);
    auto* preview = dynamic_cast<TPreviewSummaryDlg*>(summary);
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->grdPreview->columnCount(), 3);
    // The preview's column order is not fixed, so the "name" column is found by its header, with
    // -1 meaning it was not found.
    int nameCol = -1;
    for (int c = 0; c < 3; ++c)
        if (preview->grdPreview->horizontalHeaderItem(c)->text() == "name") nameCol = c;
    ASSERT_GE(nameCol, 0);
    // The first preview row comes from Doc(1).
    EXPECT_EQ(preview->grdPreview->item(0, nameCol)->text(), "n1");
    SaveScreen(summary, "4-summary");
    // Next on the summary runs the conversion. The checks below expect the run to be over by the
    // time this click returns.
    summary->btnNext->click();

    auto* convert = wizard->ConvertPage();
    ASSERT_TRUE(convert->isVisible());
    EXPECT_EQ(convert->OutputLines().value(0), "Converting...");
    EXPECT_FALSE(convert->Running());
    EXPECT_TRUE(convert->btnClose->isEnabled());
    EXPECT_FALSE(convert->btnStop->isEnabled());
    // The progress bar counts records, so 30 documents give 30.
    EXPECT_EQ(convert->pbProgress->value(), 30);
    EXPECT_TRUE(convert->lblStatus->text().startsWith("30 records"))
        << convert->lblStatus->text().toStdString();
    SaveScreen(convert, "5-convert");
    // Rows returns each result row as one string with the columns joined by '|'.
    EXPECT_EQ(rig.Rows("select count(*) from customers"), std::vector<std::string>{"30"});
    EXPECT_EQ(rig.Rows("select name, age, city from customers where age = 7"),
              std::vector<std::string>{"n7|7|c1"});

    // View Data opens a child dialog named "WizardViewData", found here through findChild.
    convert->btnView->click();
    auto* view = convert->findChild<QDialog*>("WizardViewData");
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->isVisible());
    SaveScreen(view, "6-view-data");

    QuestionScript no(false);
    convert->close();
    // Lets the close, and the question it raises, finish through the event loop.
    Pump();
    // The session was never saved, so closing counts it as changed and asks exactly once.
    ASSERT_EQ(no.asked.size(), 1) << "a changed session offers to be saved";
    EXPECT_TRUE(no.asked[0].startsWith("Save changed session now?\r\n"));
    EXPECT_TRUE(finished);
    for (auto* page : wizard->Pages()) EXPECT_FALSE(page->isVisible());
}

// Checks that Back keeps every value on both pages, and that each check on the target page shows
// its own message and keeps the page open.
TEST_F(WizardConvert, BackKeepsValuesAndTargetChecksShowTheirMessages) {
    WizardRig rig("back");
    rig.InsertMany("people", 5, Doc);
    rig.Exec("create table people (name TEXT, age INTEGER, city TEXT)");
    auto wizard = MakeConvertWizard(rig.context, "MongoCollectionToTable");
    wizard->Run();
    auto* src = ChooseCollection(*wizard, "people");
    // City is left out on the source page; the map must still list it, but unticked.
    src->lstColumns->item(ColumnOf(src->lstColumns, "city"))->setCheckState(Qt::Unchecked);
    src->btnNext->click();
    auto* dest = dynamic_cast<TSetTableDlg*>(wizard->DestPage());
    dest->cbbTable->setCurrentText("people");
    ASSERT_EQ(dest->grdFields->rowCount(), 3);
    QTableWidget* grid = dest->grdFields;
    // Rows are looked up by name because their order comes from the reader.
    const int name = RowOf(grid, "name"), age = RowOf(grid, "age"), city = RowOf(grid, "city");
    EXPECT_EQ(grid->item(city, fmInclude)->checkState(), Qt::Unchecked)
        << "a column left out on the source page is left out of the map";

    // Two rows to one field.
    DestCombo(grid, age)->setCurrentText("name");
    // With age mapped to name, two rows point at one target field.
    dest->btnNext->click();
    // The message numbers rows from 1, the lower row first. If name is row 0 and age is row 1,
    // then n1 = "1", n2 = "2", and the message reads "field #2 should not same as field #1 please
    // change it."
    const auto n1 = std::to_string(std::min(name, age) + 1),
               n2 = std::to_string(std::max(name, age) + 1);
    EXPECT_EQ(rig.presenter.messages.value(0).toStdString(),
              "field #" + n2 + " should not same as field #" + n1 + " please change it.");
    // An empty target field is refused with that row's 1-based number.
    DestCombo(grid, age)->setCurrentText("");
    dest->btnNext->click();
    EXPECT_EQ(rig.presenter.messages.value(1).toStdString(),
              "please config field #" + std::to_string(age + 1));
    DestCombo(grid, age)->setCurrentText("age");
    // Update needs its key among the mapped fields, and city is unticked, so the key check fails.
    dest->cbbLoadType->setCurrentText("Update");
    dest->cbbUpdateKey->setCurrentText("city");
    dest->btnNext->click();
    EXPECT_EQ(rig.presenter.messages.value(2), "Please check Update Key: city");
    // With every row unticked, nothing is mapped at all.
    for (int r = 0; r < 3; ++r) dest->grdFields->item(r, fmInclude)->setCheckState(Qt::Unchecked);
    dest->btnNext->click();
    EXPECT_EQ(rig.presenter.messages.value(3), "please select table fields.");
    EXPECT_TRUE(dest->isVisible()) << "the page stays while a check fails";
    grid->item(name, fmInclude)->setCheckState(Qt::Checked);
    grid->item(age, fmInclude)->setCheckState(Qt::Checked);
    dest->cbbLoadType->setCurrentText("Append");
    // An empty SQL file name makes the run write into the table instead of a script.
    dest->edtSqlFile->setText("");
    SaveScreen(dest, "target-edited");

    // Back shows the source page again, and the target page keeps what was set on it.
    dest->btnBack->click();
    EXPECT_TRUE(src->isVisible());
    EXPECT_FALSE(dest->isVisible());
    EXPECT_EQ(src->cbbCollection->currentText(), "people");
    // Next again returns to the same target page; the checks below expect its table, load type and
    // map unchanged.
    src->btnNext->click();
    EXPECT_EQ(dest->cbbTable->currentText(), "people");
    EXPECT_EQ(dest->cbbLoadType->currentText(), "Append");
    EXPECT_EQ(DestCombo(grid, age)->currentText(), "age");
    EXPECT_EQ(grid->item(city, fmInclude)->checkState(), Qt::Unchecked);
    dest->btnNext->click();
    wizard->SummaryPage()->btnNext->click();
    // City was never mapped, so its column is NULL, which Rows shows as "<null>".
    EXPECT_EQ(rig.Rows("select name, age, city from people where age = 2"),
              std::vector<std::string>{"n2|2|<null>"});

    // Yes to saving checks every page first: a failing page keeps the wizard open.
    {
        QuestionScript yes(true);
        // Unticking every row makes the target page's check fail again.
        for (int r = 0; r < 3; ++r) grid->item(r, fmInclude)->setCheckState(Qt::Unchecked);
        // Cleared so that value(0) is the message raised by this close.
        rig.presenter.messages.clear();
        // Answering Yes runs every page's check before saving; the failing target page keeps the
        // wizard open and the convert page visible.
        wizard->ConvertPage()->close();
        Pump();
        EXPECT_EQ(yes.asked.size(), 1);
        EXPECT_EQ(rig.presenter.messages.value(0), "please select table fields.");
        EXPECT_TRUE(wizard->ConvertPage()->isVisible());
        // The wizard stays not Closed, so the closing steps below still apply to it.
        EXPECT_FALSE(wizard->Closed());
    }
    // Closing the first page closes the others as well.
    QuestionScript no(false);
    // The last script answers No, so closing the first page closes every page without saving.
    src->close();
    Pump();
    for (auto* page : wizard->Pages()) EXPECT_FALSE(page->isVisible());
}

// Stops a long run from a timer and checks that the item ends partly done, with "Stopped" written
// twice.
TEST_F(WizardConvert, StopEndsTheItemPartlyWithStoppedTwice) {
    WizardRig rig("stop");
    // 20000 documents keep the run going long enough for a 50 ms timer to fire in the middle of
    // it.
    rig.InsertMany("big", 20000, Doc);
    rig.Exec("create table big (name TEXT, age INTEGER, city TEXT)");
    auto wizard = MakeConvertWizard(rig.context, "MongoCollectionToTable");
    wizard->Run();
    ChooseCollection(*wizard, "big")->btnNext->click();
    auto* dest = dynamic_cast<TSetTableDlg*>(wizard->DestPage());
    dest->cbbTable->setCurrentText("big");
    dest->btnNext->click();
    auto* convert = wizard->ConvertPage();
    bool wasRunning = false;
    // Stop arrives through the event loop that the run lets through while it converts.
    QTimer::singleShot(50, convert, [&] {
        // Records the state during the run: Stop enabled, Close disabled, run flag set.
        wasRunning =
            convert->Running() && convert->btnStop->isEnabled() && !convert->btnClose->isEnabled();
        // Stop enables Close at once, even before the run has returned.
        convert->btnStop->click();
        EXPECT_TRUE(convert->btnClose->isEnabled());
        // The application's display name is expected to show the stop state while stopping.
        EXPECT_EQ(QGuiApplication::applicationDisplayName(), "QuarnelConvert Stop");
        SaveScreen(convert, "stopping");
    });
    // This click blocks for the whole run; the timer fires inside it.
    wizard->SummaryPage()->btnNext->click();
    EXPECT_TRUE(wasRunning);
    const QStringList lines = convert->OutputLines();
    // "Stopped" must appear exactly twice; the joined lines are printed if the count differs.
    EXPECT_EQ(lines.count("Stopped"), 2) << lines.join(" / ").toStdString();
    auto* executor = wizard->ExecuteController().Executor();
    ASSERT_NE(executor, nullptr);
    // A stopped item is counted as failed because it ended partly done.
    EXPECT_EQ(executor->FailedItems(), std::vector<std::string>{"big"}) << "ended Partly";
    // Some rows but not all: more than 0 and fewer than 20000.
    const int rows = std::stoi(rig.Rows("select count(*) from big").at(0));
    EXPECT_GT(rows, 0);
    EXPECT_LT(rows, 20000);
    EXPECT_FALSE(convert->Running());
    // Once stopped, Back is available again.
    EXPECT_TRUE(convert->btnBack->isEnabled());
}

// Closes the convert page during a run; the page stays until the run has unwound, then the wizard
// finishes.
TEST_F(WizardConvert, ClosingDuringARunStopsItAndClosesAfterwards) {
    WizardRig rig("closerun");
    rig.InsertMany("big", 20000, Doc);
    rig.Exec("create table big (name TEXT, age INTEGER, city TEXT)");
    auto wizard = UpToSummary(rig, "big");
    bool finished = false;
    wizard->OnFinished = [&] { finished = true; };
    // Answers the save question raised once the deferred close goes ahead.
    QuestionScript no(false);
    auto* convert = wizard->ConvertPage();
    bool stayedOpen = false;
    QTimer::singleShot(50, convert, [&] {
        // Asked while the run is still on the stack.
        convert->close();
        stayedOpen = convert->isVisible();
    });
    wizard->SummaryPage()->btnNext->click();
    EXPECT_TRUE(stayedOpen) << "the page cannot go while the run is on the stack";
    // The close stops the run the same way Stop does.
    EXPECT_EQ(convert->OutputLines().count("Stopped"), 2);
    EXPECT_LT(std::stoi(rig.Rows("select count(*) from big").at(0)), 20000);
    // The close finishes only after the run returns, so the test waits on events until OnFinished
    // has been called.
    EXPECT_TRUE(PumpUntil([&] { return finished; }));
    for (auto* page : wizard->Pages()) EXPECT_FALSE(page->isVisible());
}

// Makes the run fail by dropping its table, then checks that the page is idle with every button in
// its resting state.
TEST_F(WizardConvert, AFailedRunReturnsThePageToIdle) {
    WizardRig rig("fail");
    rig.InsertMany("gone", 5, Doc);
    rig.Exec("create table gone (name TEXT, age INTEGER, city TEXT)");
    auto wizard = UpToSummary(rig, "gone");
    // Dropped after the pages have been passed, so only the run itself meets the missing table.
    rig.Exec("drop table gone");
    wizard->SummaryPage()->btnNext->click();
    auto* convert = wizard->ConvertPage();
    SaveScreen(convert, "failed");
    EXPECT_FALSE(convert->Running());
    EXPECT_TRUE(convert->btnClose->isEnabled());
    EXPECT_TRUE(convert->btnBack->isEnabled());
    EXPECT_FALSE(convert->btnStop->isEnabled());
    const QString out = convert->memOutput->toPlainText();
    EXPECT_NE(out.indexOf("Convert Failed"), -1) << out.toStdString();
    auto* executor = wizard->ExecuteController().Executor();
    ASSERT_NE(executor, nullptr);
    // The failed item is named in the executor's list.
    EXPECT_EQ(executor->FailedItems(), std::vector<std::string>{"gone"});

    // Without a target connection nothing runs and the page says why.
    rig.context.DB = nullptr;
    // Back then Next starts a fresh run from the summary.
    convert->btnBack->click();
    wizard->SummaryPage()->btnNext->click();
    EXPECT_EQ(convert->OutputLines(), QStringList{"The SQLite database is not connected."});
    EXPECT_FALSE(convert->Running());
}

// Runs a window of rows, then saves on close through Save and Batch, and checks the file, the
// batch call and a hand-edited reload.
TEST_F(WizardConvert, ClosingAChangedSessionOffersToSaveAndMakeABatchFile) {
    WizardRig rig("ask");
    rig.InsertMany("items", 9, Doc);
    rig.Exec("create table items (name TEXT, age INTEGER, city TEXT)");
    std::vector<std::string> batchFor;
    // Records each file passed for a batch file instead of writing one.
    rig.context.MakeBatchFile = [&](QWidget*, const std::string& file) {
        batchFor.push_back(file);
    };
    auto wizard = UpToSummary(rig, "items");
    bool finished = false;
    wizard->OnFinished = [&] { finished = true; };
    auto* summary = wizard->SummaryPage();
    // Rows 3 to 6 only.
    summary->rbPartRows->setChecked(true);
    // Skip 2 and load 4 take the rows with ages 3, 4, 5 and 6, so min 3, max 6 and count 4.
    summary->edtSkipRows->setValue(2);
    summary->edtLoadRows->setValue(4);
    summary->btnNext->click();
    EXPECT_EQ(rig.Rows("select min(age), max(age), count(*) from items"),
              std::vector<std::string>{"3|6|4"});

    // The name the dialog is expected to save under, with the extension added.
    const std::string file = rig.dir.file("items.uld");
    // onDialog stands in for a modal dialog's exec and returns its result; any dialog other than
    // the save dialog is rejected.
    rig.presenter.onDialog = [&](QDialog* d) {
        auto* dlg = dynamic_cast<TSaveSessionDlg*>(d);
        if (!dlg) return int(QDialog::Rejected);
        // Given without an extension, to check that one is added.
        dlg->edtFileName->setText(QString::fromStdString(rig.dir.file("items")));
        dlg->SaveAndBatchClicked();
        return dlg->result();
    };
    // Yes to the save question opens the save dialog handled above.
    QuestionScript yes(true);
    wizard->ConvertPage()->close();
    Pump();
    ASSERT_EQ(yes.asked.size(), 1);
    EXPECT_TRUE(std::filesystem::exists(file)) << "the extension is added to a name without one";
    EXPECT_EQ(batchFor, std::vector<std::string>{file});
    EXPECT_TRUE(finished);
    const std::string text = ReadFileBytes(file);
    // The saved file records the window of rows: its kind and the number of rows skipped.
    EXPECT_NE(text.find("LoadRowsType=Part"), std::string::npos);
    EXPECT_NE(text.find("SkipRows=2"), std::string::npos);

    // A hand-written "part" opens as the window of rows, as a run reads it.
    TMyIniFile(file).WriteString("Convert", "LoadRowsType", "part");
    auto again = MakeConvertWizard(rig.context, "MongoCollectionToTable");
    again->LoadSession(file);
    EXPECT_TRUE(again->SummaryPage()->rbPartRows->isChecked());
    again->SummaryPage()->close();
    Pump();
}

// Writes an SQL script with a chosen encoding instead of filling the table.
TEST_F(WizardConvert, SqlFileOutputWritesAScriptInsteadOfTheTable) {
    WizardRig rig("sqlfile");
    rig.InsertMany("notes", 4, Doc);
    rig.Exec("create table notes (name TEXT, age INTEGER, city TEXT)");
    auto wizard = UpToSummary(rig, "notes");
    // Back from the summary returns to the target page to set the script options.
    wizard->SummaryPage()->btnBack->click();
    auto* dest = dynamic_cast<TSetTableDlg*>(wizard->DestPage());
    ASSERT_TRUE(dest->isVisible());
    const std::string script = rig.dir.file("notes.sql");
    dest->edtSqlFile->setText(QString::fromStdString(script));
    dest->cbbEncoding->setCurrentText("UTF-8 + BOM");
    dest->btnNext->click();
    wizard->SummaryPage()->btnNext->click();
    const std::string text = ReadFileBytes(script);
    // rfind with position 0 matches only at the start, so this checks that the file begins with
    // the encoding's mark.
    EXPECT_EQ(text.rfind("\xEF\xBB\xBF", 0), 0u) << "the chosen encoding's mark";
    EXPECT_NE(text.find("n3"), std::string::npos) << text;
    // The table stays empty because the rows went into the script.
    EXPECT_EQ(rig.Rows("select count(*) from notes"), std::vector<std::string>{"0"});
}

// Saves a run session, then loads it in a new wizard and runs it again with its saved settings.
TEST_F(WizardConvert, SaveReopenAndRunASavedSession) {
    WizardRig rig("save");
    rig.InsertMany("orders", 12, Doc);
    rig.Exec("create table orders (name TEXT, age INTEGER, city TEXT)");
    const std::string file = rig.dir.file("orders.uld");
    {
        auto wizard = MakeConvertWizard(rig.context, "MongoCollectionToTable");
        wizard->Run();
        ChooseCollection(*wizard, "orders")->btnNext->click();
        auto* dest = dynamic_cast<TSetTableDlg*>(wizard->DestPage());
        dest->cbbTable->setCurrentText("orders");
        dest->btnNext->click();
        // Non-default values that the saved file must carry.
        wizard->SummaryPage()->edtErrorsToAllow->setValue(7);
        wizard->SummaryPage()->edtLogFile->setText(
            QString::fromStdString(rig.dir.file("orders.log")));
        wizard->SummaryPage()->btnNext->click();
        QString label;
        // Records the dialog's caption, then saves under the given file name with OK.
        rig.presenter.onDialog = [&](QDialog* d) {
            auto* dlg = dynamic_cast<TSaveSessionDlg*>(d);
            if (!dlg) return int(QDialog::Rejected);
            label = dlg->lblCaption->text();
            SaveScreen(dlg, "save-dialog");
            dlg->edtFileName->setText(QString::fromStdString(file));
            dlg->OkClicked();
            return dlg->result();
        };
        wizard->ConvertPage()->btnSaveSession->click();
        EXPECT_TRUE(label.startsWith("Save Session (")) << label.toStdString();
        ASSERT_TRUE(std::filesystem::exists(file));
        // Saved and unchanged: closing asks nothing.
        QuestionScript never(true);
        wizard->ConvertPage()->close();
        Pump();
        EXPECT_TRUE(never.asked.isEmpty());
    }
    // The file is read after the first wizard has gone, so every write has finished.
    const std::string text = ReadFileBytes(file);
    EXPECT_NE(text.find("SourceCollection=orders"), std::string::npos);
    EXPECT_NE(text.find("DestTable=orders"), std::string::npos);
    EXPECT_NE(text.find("ErrorsToAllow=7"), std::string::npos);
    EXPECT_NE(text.find("DestFields="), std::string::npos);
    // Each DestFields entry holds a field's name and type separated by ';'.
    EXPECT_NE(text.find("city;text;"), std::string::npos) << text;
    const auto log = std::filesystem::path(rig.dir.file("orders.log"));
    EXPECT_TRUE(std::filesystem::exists(log)) << "the run wrote the session's log file";

    // Empties the table so the count after the rerun shows rows written by the loaded session
    // alone.
    rig.Exec("delete from orders");
    // The kind is read from the file, and the matching wizard is made for it.
    const std::string type = ConvertTypeOfFile(rig.context, file);
    EXPECT_EQ(type, "MongoCollectionToTable");
    auto wizard = MakeConvertWizard(rig.context, type);
    wizard->LoadSession(file);
    auto* summary = wizard->SummaryPage();
    // One-item sessions open on the summary page, not on the first page.
    ASSERT_TRUE(summary->isVisible()) << "a loaded one-item session opens on its summary";
    EXPECT_EQ(summary->edtErrorsToAllow->value(), 7);
    auto* dest = dynamic_cast<TSetTableDlg*>(wizard->DestPage());
    EXPECT_EQ(dest->cbbTable->currentText(), "orders");
    // The loaded map puts city on city.
    EXPECT_EQ(DestCombo(dest->grdFields, RowOf(dest->grdFields, "city"))->currentText(), "city");
    SaveScreen(summary, "reopened-summary");
    // The rerun writes all 12 documents again.
    summary->btnNext->click();
    EXPECT_EQ(rig.Rows("select count(*) from orders"), std::vector<std::string>{"12"});
    QuestionScript never(true);
    summary->close();
    Pump();
    EXPECT_TRUE(never.asked.isEmpty()) << "running a loaded session changes nothing to save";
}

// Builds the source from a query, previews it, creates the target table from the chosen columns
// and runs it.
TEST_F(WizardConvert, QueryToTableRunsTheQuery) {
    WizardRig rig("q2t");
    // No table is created, so the target page starts with an empty table list.
    rig.InsertMany("people", 20, Doc);
    auto wizard = MakeConvertWizard(rig.context, "MongoQueryToTable");
    wizard->Run();
    auto* src = dynamic_cast<TOpenMongoQueryDlg*>(wizard->Pages().at(0));
    ASSERT_NE(src, nullptr);
    // Next with an empty query is refused.
    src->btnNext->click();
    EXPECT_EQ(rig.presenter.messages.value(0), "Please enter a query.");
    // Of ages 1 to 20, those above 15 are 16 to 20: five rows.
    src->memQuery->setPlainText("db.people.find({\"age\": {\"$gt\": 15}})");
    // Preview fills the grid and the column list from the query's results.
    src->btnPreview->click();
    ASSERT_GE(src->grdPreview->rowCount(), 1);
    ASSERT_EQ(src->lstColumns->count(), 3);
    src->lstColumns->item(ColumnOf(src->lstColumns, "city"))->setCheckState(Qt::Unchecked);
    SaveScreen(src, "1-query");
    src->btnNext->click();
    auto* dest = dynamic_cast<TSetTableDlg*>(wizard->DestPage());
    EXPECT_EQ(dest->cbbTable->count(), 0);
    // The target table is made in the Create Table window from the query's columns.
    QStringList proposed;
    // Handles the Create Table dialog; any other dialog is accepted, as the comment below says.
    rig.presenter.onDialog = [&](QDialog* d) {
        auto* create = dynamic_cast<TCreateTableDlg*>(d);
        if (!create) return int(QDialog::Accepted);  // the window that shows the SQL run
        // Gathers the column names the dialog proposes.
        for (int r = 0; r < create->grdColumns->rowCount(); ++r)
            proposed << create->grdColumns->item(r, TCreateTableDlg::colName)->text();
        create->edtTableName->setText("adults");
        SaveScreen(create, "create-table");
        create->OkClicked();
        return create->result();
    };
    dest->btnCreateTable->click();
    // Sorted because the dialog's order is not checked; city was unticked, so only age and name
    // are proposed.
    proposed.sort();
    EXPECT_EQ(proposed, (QStringList{"age", "name"})) << "the chosen columns are proposed";
    EXPECT_EQ(dest->cbbTable->currentText(), "adults");
    // The map still lists all three source columns, city included.
    ASSERT_EQ(dest->grdFields->rowCount(), 3);
    EXPECT_EQ(DestCombo(dest->grdFields, RowOf(dest->grdFields, "name"))->currentText(), "name");
    SaveScreen(dest, "2-target");
    dest->btnNext->click();
    SaveScreen(wizard->SummaryPage(), "3-summary");
    wizard->SummaryPage()->btnNext->click();
    SaveScreen(wizard->ConvertPage(), "4-convert");
    // Five rows with min age 16; max(name) compares text, so among "n16" to "n20" the largest is
    // "n20".
    EXPECT_EQ(rig.Rows("select count(*), min(age), max(name) from adults"),
              std::vector<std::string>{"5|16|n20"});
}

// Create Table types each chosen column from that column's own sample values: age (whole
// numbers) comes first in the source but is left out, so name and city are both text.
TEST_F(WizardConvert, CreateTableTypesTheChosenColumnsByName) {
    // The documents' fields are name (text), age (number) and city (text).
    WizardRig rig("ctnames");
    rig.InsertMany("items", 5, Doc);
    auto wizard = MakeConvertWizard(rig.context, "MongoCollectionToTable");
    wizard->Run();
    auto* src = ChooseCollection(*wizard, "items");
    // The reader puts age first in this source.
    ASSERT_EQ(src->lstColumns->item(0)->text(), "age");
    src->lstColumns->item(0)->setCheckState(Qt::Unchecked);
    src->btnNext->click();
    auto* dest = dynamic_cast<TSetTableDlg*>(wizard->DestPage());
    ASSERT_TRUE(dest && dest->isVisible());
    std::map<std::string, std::string> proposed;
    rig.presenter.onDialog = [&](QDialog* d) {
        auto* create = dynamic_cast<TCreateTableDlg*>(d);
        if (!create) return int(QDialog::Accepted);
        // Maps each proposed column name to its proposed type.
        for (const auto& row : create->Rows()) proposed[row.Name] = row.Type;
        create->edtTableName->setText("made");
        create->OkClicked();
        return create->result();
    };
    dest->btnCreateTable->click();
    // Only the two ticked columns are proposed.
    ASSERT_EQ(proposed.size(), 2u);
    // Both text columns get the same type.
    EXPECT_EQ(proposed["name"], proposed["city"]);
    EXPECT_EQ(rig.Rows("select name, type from pragma_table_info('made') order by cid"),
              (std::vector<std::string>{"name|" + proposed["city"], "city|" + proposed["city"]}));
    // Lower comes from TextUtil; name must not take the number type of age, the first source
    // column.
    EXPECT_NE(Lower(proposed["name"]), "integer");
}

// A saved choice is found by its names: saved with the positions of age and name but the
// names city and name, it shows and converts city and name, each under its own target field.
TEST_F(WizardConvert, LoadedChoiceFollowsItsNamesIntoPreviewAndRun) {
    // The session file is written by hand rather than through the wizard.
    WizardRig rig("loadnames");
    rig.InsertMany("items", 4, Doc);
    rig.Exec("create table pairs (city TEXT, name TEXT)");
    const std::string file = rig.dir.file("pairs.uld");
    // Positions and names in the file disagree on purpose; the test expects the names to decide.
    std::ofstream(file, std::ios::binary)
        << "[Convert]\r\nConvertType=MongoCollectionToTable\r\nSourceType=MongoCollection\r\n"
           "DestType=Table\r\nSourceCollection=items\r\nColumns=1|2\r\n"
           "SelectedColumnNames=city|name\r\nMapColumns=1\r\nDestTable=pairs\r\nLoadType=1\r\n"
           "DestFields=city;TEXT;;|name;TEXT;;\r\nLoadRowsType=All\r\nErrorsToAllow=50\r\n";
    auto wizard = MakeConvertWizard(rig.context, "MongoCollectionToTable");
    wizard->LoadSession(file);
    // A loaded one-item session opens on its preview summary.
    auto* preview = dynamic_cast<TPreviewSummaryDlg*>(wizard->SummaryPage());
    ASSERT_TRUE(preview && preview->isVisible());
    QTableWidget* grid = preview->grdPreview;
    ASSERT_EQ(grid->columnCount(), 2);
    ASSERT_GE(grid->rowCount(), 1);
    std::map<std::string, std::string> firstRow;
    // Keyed by header text so the order of the preview's columns does not matter.
    for (int c = 0; c < 2; ++c)
        firstRow[grid->horizontalHeaderItem(c)->text().toStdString()] =
            grid->item(0, c)->text().toStdString();
    // Doc(1) gives city c1 and name n1.
    EXPECT_EQ(firstRow, (std::map<std::string, std::string>{{"city", "c1"}, {"name", "n1"}}));
    preview->btnNext->click();
    // Ordered by name n1 to n4, the cities are 1 % 3, 2 % 3, 3 % 3 and 4 % 3, which give c1, c2,
    // c0 and c1.
    EXPECT_EQ(rig.Rows("select city, name from pairs order by name"),
              (std::vector<std::string>{"c1|n1", "c2|n2", "c0|n3", "c1|n4"}));
    QuestionScript no(false);
    preview->close();
    Pump();
}

// Converts two of three collections into one table and checks the per-item results grid.
TEST_F(WizardConvert, SimilarCollectionsIntoOneTable) {
    WizardRig rig("n21");
    rig.InsertMany("shop_a", 4, Doc);
    rig.InsertMany("shop_b", 6, Doc);
    rig.InsertMany("other", 2, Doc);
    rig.Exec("create table shops (name TEXT, age INTEGER, city TEXT)");
    auto wizard = MakeConvertWizard(rig.context, "MongoCollectionSetToTable");
    wizard->Run();
    // Five pages: a page for the collection set ahead of the four single-item steps.
    ASSERT_EQ(wizard->Pages().size(), 5u);
    auto* set = dynamic_cast<TSourceMongoCollectionListDlg*>(wizard->Pages()[0]);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->CurrentStepCaption(), "Open Source Set");
    // Next with no collection ticked is refused.
    set->btnNext->click();
    EXPECT_EQ(rig.presenter.messages.value(0), "Please select at least one collection.");
    // Ticks only the two shop collections; "other" is left out.
    for (const char* name : {"shop_a", "shop_b"})
        set->lstCollections->findItems(name, Qt::MatchExactly).value(0)->setCheckState(Qt::Checked);
    SaveScreen(set, "1-collections");
    set->btnNext->click();
    // The second page configures the first chosen collection, and its collection choice is locked.
    auto* first = dynamic_cast<TOpenMongoCollectionDlg*>(wizard->Pages()[1]);
    ASSERT_TRUE(first && first->isVisible());
    EXPECT_EQ(first->CurrentStepCaption(), "Config Source");
    EXPECT_EQ(first->cbbCollection->currentText(), "shop_a");
    EXPECT_FALSE(first->cbbCollection->isEnabled());
    EXPECT_EQ(first->lstColumns->count(), 3);
    SaveScreen(first, "2-config-source");
    first->btnNext->click();
    auto* dest = dynamic_cast<TSetTableDlg*>(wizard->DestPage());
    dest->cbbTable->setCurrentText("shops");
    dest->btnNext->click();
    SaveScreen(wizard->SummaryPage(), "3-summary");
    wizard->SummaryPage()->btnNext->click();
    auto* convert = dynamic_cast<TOutputAllDlg*>(wizard->ConvertPage());
    ASSERT_NE(convert, nullptr);
    SaveScreen(convert, "4-convert");
    // 4 + 6 = 10 rows from the two collections.
    EXPECT_EQ(rig.Rows("select count(*) from shops"), std::vector<std::string>{"10"});
    // One results row per converted item, in the order they were chosen.
    ASSERT_EQ(convert->grdItems->rowCount(), 2);
    EXPECT_EQ(convert->grdItems->item(1, TOutputAllDlg::colSource)->text(), "shop_b");
    EXPECT_EQ(convert->grdItems->item(1, TOutputAllDlg::colStatus)->text(), "Success");
    EXPECT_EQ(convert->grdItems->item(1, TOutputAllDlg::colCount)->text(), "6");
}

// Maps two collections to two targets, one to a new table and one to an existing table with
// different field names.
TEST_F(WizardConvert, CollectionsToTablesWithMapItems) {
    WizardRig rig("n2n");
    rig.InsertMany("cats", 3, Doc);
    rig.InsertMany("dogs", 4, Doc);
    // The existing table's field names differ from the documents', so its map must be set by hand.
    rig.Exec("create table pets (title TEXT, years INTEGER)");
    auto wizard = MakeConvertWizard(rig.context, "MongoCollectionSetToTableSet");
    wizard->Run();
    // Six pages, with the item map page added after the target set.
    ASSERT_EQ(wizard->Pages().size(), 6u);
    auto* set = dynamic_cast<TSourceMongoCollectionListDlg*>(wizard->Pages()[0]);
    set->btnSelectAll->click();
    set->btnNext->click();
    auto* first = wizard->Pages()[1];
    first->btnNext->click();
    auto* dest = dynamic_cast<TSelectDestDBSchemaDlg*>(wizard->DestPage());
    ASSERT_TRUE(dest && dest->isVisible());
    EXPECT_EQ(dest->CurrentStepCaption(), "Set Target Set");
    dest->cbbLoadType->setCurrentText("Append");
    SaveScreen(dest, "3-target-set");
    // Back from the target page shows "Config Source" and keeps the target's values.
    dest->btnBack->click();
    EXPECT_TRUE(first->isVisible());
    first->btnNext->click();
    EXPECT_EQ(dest->cbbLoadType->currentText(), "Append");
    dest->btnNext->click();

    // The item map page is at index 3.
    auto* map = dynamic_cast<TItemMapDlg*>(wizard->Pages()[3]);
    ASSERT_TRUE(map && map->isVisible());
    EXPECT_EQ(map->CurrentStepCaption(), "Map Items");
    ASSERT_EQ(map->grdItems->rowCount(), 2);
    auto destOf = [&](int r) {
        return qobject_cast<QComboBox*>(map->grdItems->cellWidget(r, TItemMapDlg::colDest));
    };
    EXPECT_EQ(map->grdItems->item(0, TItemMapDlg::colSource)->text(), "cats");
    // No table is named cats, so its default target is the one to be created.
    EXPECT_EQ(destOf(0)->currentText(), "To Be Created");
    // Map Fields on this item is refused with a message, even though its target reads "To Be
    // Created".
    map->grdItems->setCurrentCell(0, TItemMapDlg::colSource);
    map->btnMapFields->click();
    EXPECT_EQ(rig.presenter.messages.value(0),
              "You need choice a destination item before config fields.");

    // dogs into the existing table: its map is required, then made in "Map Fields".
    destOf(1)->setCurrentText("pets");
    // Next refuses while dogs has an existing target but no field map, numbering the item from 1.
    map->btnNext->click();
    EXPECT_EQ(rig.presenter.messages.value(1), "please config table #2 dogs fields");
    int dialogs = 0;
    // The first OK is refused because name has no target; the dialog stays open, so the second OK,
    // after the fix, is accepted.
    rig.presenter.onDialog = [&](QDialog* d) {
        auto* dlg = dynamic_cast<TMapFieldsDlg*>(d);
        if (!dlg) return int(QDialog::Rejected);
        ++dialogs;
        EXPECT_EQ(dlg->grdFields->rowCount(), 3);
        QTableWidget* g = dlg->grdFields;
        // Row positions come from the reader, so rows are found by name.
        const int name = RowOf(g, "name"), age = RowOf(g, "age");
        DestCombo(g, name)->setCurrentText("");
        dlg->OkClicked();
        EXPECT_EQ(rig.presenter.messages.last().toStdString(),
                  "please config field #" + std::to_string(name + 1));
        DestCombo(g, name)->setCurrentText("title");
        DestCombo(g, age)->setCurrentText("years");
        // City is left out because pets has only two fields.
        g->item(RowOf(g, "city"), fmInclude)->setCheckState(Qt::Unchecked);
        SaveScreen(dlg, "map-fields");
        dlg->OkClicked();
        return dlg->result();
    };
    map->grdItems->setCurrentCell(1, TItemMapDlg::colSource);
    map->btnMapFields->click();
    // The dialog was opened exactly once.
    EXPECT_EQ(dialogs, 1);
    SaveScreen(map, "4-map-items");
    map->btnNext->click();
    auto* summary = wizard->SummaryPage();
    ASSERT_TRUE(summary->isVisible());
    // The many-item summary is the simple kind, not the preview.
    EXPECT_NE(dynamic_cast<TSimpleSummaryDlg*>(summary), nullptr);
    SaveScreen(summary, "5-summary");
    summary->btnNext->click();
    auto* convert = dynamic_cast<TOutputAllDlg*>(wizard->ConvertPage());
    SaveScreen(convert, "6-convert");
    // Attaches the convert output to any failure that follows.
    SCOPED_TRACE(convert->memOutput->toPlainText().toStdString());
    // The cats table was created by the run and filled with its three documents.
    EXPECT_EQ(rig.Rows("select count(*) from cats"), std::vector<std::string>{"3"});
    // Only dogs went into pets, as ages 1 to 4 under the mapped names.
    EXPECT_EQ(rig.Rows("select title, years from pets order by years"),
              (std::vector<std::string>{"n1|1", "n2|2", "n3|3", "n4|4"}));
    EXPECT_EQ(convert->grdItems->item(0, TOutputAllDlg::colStatus)->text(), "Success");
    EXPECT_EQ(convert->grdItems->item(1, TOutputAllDlg::colCount)->text(), "4");
}

// Saves a many-item session with one item unticked and one mapped to an existing table, then
// reloads it and runs it.
TEST_F(WizardConvert, ManyToManySessionSavedAndReopenedKeepsItsMaps) {
    WizardRig rig("n2nsave");
    rig.InsertMany("cats", 3, Doc);
    rig.InsertMany("dogs", 4, Doc);
    rig.Exec("create table pets (title TEXT, years INTEGER)");
    const std::string file = rig.dir.file("pets.ula");
    {
        auto wizard = MakeConvertWizard(rig.context, "MongoCollectionSetToTableSet");
        wizard->Run();
        auto* set = dynamic_cast<TSourceMongoCollectionListDlg*>(wizard->Pages()[0]);
        set->btnSelectAll->click();
        set->btnNext->click();
        wizard->Pages()[1]->btnNext->click();
        wizard->DestPage()->btnNext->click();
        auto* map = dynamic_cast<TItemMapDlg*>(wizard->Pages()[3]);
        qobject_cast<QComboBox*>(map->grdItems->cellWidget(1, TItemMapDlg::colDest))
            ->setCurrentText("pets");
        // Unticks cats so that the saved file must remember an unticked item.
        map->grdItems->item(0, TItemMapDlg::colChecked)->setCheckState(Qt::Unchecked);
        rig.presenter.onDialog = [&](QDialog* d) {
            auto* dlg = dynamic_cast<TMapFieldsDlg*>(d);
            if (!dlg) return int(QDialog::Rejected);
            QTableWidget* g = dlg->grdFields;
            DestCombo(g, RowOf(g, "name"))->setCurrentText("title");
            DestCombo(g, RowOf(g, "age"))->setCurrentText("years");
            g->item(RowOf(g, "city"), fmInclude)->setCheckState(Qt::Unchecked);
            dlg->OkClicked();
            return dlg->result();
        };
        map->grdItems->setCurrentCell(1, TItemMapDlg::colSource);
        map->btnMapFields->click();
        map->btnNext->click();
        ASSERT_TRUE(wizard->SummaryPage()->isVisible());
        // SaveSessionTo gives a dialog handler that saves to this file.
        rig.presenter.onDialog = SaveSessionTo(file);
        ASSERT_TRUE(wizard->SaveSession());
        QuestionScript never(true);
        wizard->SummaryPage()->close();
        Pump();
        EXPECT_TRUE(never.asked.isEmpty());
    }
    const std::string text = ReadFileBytes(file);
    // The dogs-to-pets map is written as its own TableMaps line.
    EXPECT_NE(text.find("TableMaps=-1;dogs;pets\r\n"), std::string::npos) << text;

    auto wizard = MakeConvertWizard(rig.context, ConvertTypeOfFile(rig.context, file));
    wizard->LoadSession(file);
    auto* set = dynamic_cast<TSourceMongoCollectionListDlg*>(wizard->Pages()[0]);
    // Many-item sessions open on the first page, unlike one-item sessions.
    ASSERT_TRUE(set->isVisible()) << "a many-item session opens on its first page";
    set->btnNext->click();
    wizard->Pages()[1]->btnNext->click();
    wizard->DestPage()->btnNext->click();
    auto* map = dynamic_cast<TItemMapDlg*>(wizard->Pages()[3]);
    ASSERT_TRUE(map->isVisible());
    EXPECT_EQ(map->grdItems->item(0, TItemMapDlg::colChecked)->checkState(), Qt::Unchecked)
        << "an item unticked when the session was saved stays unticked";
    EXPECT_EQ(map->grdItems->item(1, TItemMapDlg::colChecked)->checkState(), Qt::Checked);
    EXPECT_EQ(
        qobject_cast<QComboBox*>(map->grdItems->cellWidget(1, TItemMapDlg::colDest))->currentText(),
        "pets");
    SaveScreen(map, "reopened-map");
    map->btnNext->click();
    wizard->SummaryPage()->btnNext->click();
    // The run fills pets with dogs as before.
    EXPECT_EQ(rig.Rows("select title, years from pets order by years"),
              (std::vector<std::string>{"n1|1", "n2|2", "n3|3", "n4|4"}));
    // Cats stayed unticked, so no cats table was made.
    EXPECT_TRUE(rig.Rows("select name from sqlite_master where name = 'cats'").empty());
    QuestionScript never(true);
    wizard->ConvertPage()->close();
    Pump();
    EXPECT_TRUE(never.asked.isEmpty()) << "nothing changed since the file was loaded";
}

// The main window's entry: a new session of a kind, or a saved session file of any kind.
TEST_F(WizardConvert, EntryPointOpensNewAndSavedSessions) {
    // The entry point finds its factories only through PublishedFactories, declared next.
    WizardRig rig("entry");
    rig.InsertMany("things", 3, Doc);
    rig.Exec("create table things (name TEXT, age INTEGER, city TEXT)");
    PublishedFactories published(rig);
    // Returns the last visible wizard page among the top-level widgets, or nullptr if none is
    // visible.
    auto visiblePage = [] {
        TWizardDlg* found = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* page = dynamic_cast<TWizardDlg*>(w); page && page->isVisible()) found = page;
        return found;
    };

    // An empty file name asks for a new session of the given kind.
    OpenConvertWizard("MongoCollectionSetToTable", "", nullptr);
    auto* first = dynamic_cast<TSourceMongoCollectionListDlg*>(visiblePage());
    ASSERT_NE(first, nullptr);
    // QPointer turns null once the page is deleted, which shows that the wizard freed itself.
    QPointer<QWidget> watch(first);
    QuestionScript never(true);
    first->close();
    EXPECT_TRUE(PumpUntil([&] { return watch.isNull(); }))
        << "the wizard frees itself with its pages";
    EXPECT_TRUE(never.asked.isEmpty()) << "an empty session is not offered for saving";

    // A session file opens in the wizard of its own kind, whatever kind was asked for.
    const std::string file = rig.dir.file("things.uld");
    {
        // Saves a one-item session with a separate wizard, closed before the entry point opens the
        // file.
        auto made = UpToSummary(rig, "things");
        rig.presenter.onDialog = SaveSessionTo(file);
        ASSERT_TRUE(made->SaveSession());
        made->SummaryPage()->close();
        Pump();
    }
    // The kind asked for here differs from the file's kind; the file's one-item summary is
    // expected.
    OpenConvertWizard("MongoCollectionSetToTableSet", file, nullptr);
    auto* summary = dynamic_cast<TPreviewSummaryDlg*>(visiblePage());
    ASSERT_NE(summary, nullptr);
    SaveScreen(summary, "opened-file");
    summary->btnNext->click();
    auto* convert = dynamic_cast<TConvertDlg*>(visiblePage());
    ASSERT_NE(convert, nullptr);
    EXPECT_EQ(rig.Rows("select count(*) from things"), std::vector<std::string>{"3"})
        << convert->memOutput->toPlainText().toStdString();
    // Re-points the watch at the summary, closes it from a zero-delay timer through the event
    // loop, then closes any page still open.
    watch = summary;
    QTimer::singleShot(0, summary, [summary] { summary->close(); });
    Pump(20);
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* page = dynamic_cast<TWizardDlg*>(w)) page->close();
    Pump(20);

    // A file that cannot be read is reported and opens nothing.
    rig.presenter.messages.clear();
    // A missing file gives one message and no page.
    OpenConvertWizard("MongoCollectionToTable", rig.dir.file("missing.uld"), nullptr);
    EXPECT_EQ(visiblePage(), nullptr);
    ASSERT_EQ(rig.presenter.messages.size(), 1);
    EXPECT_TRUE(rig.presenter.messages[0].startsWith(
        QString::fromStdString("Cannot open file \"" + rig.dir.file("missing.uld") + "\".")))
        << rig.presenter.messages[0].toStdString();
    // A readable file that is no session gives its own message, as the second entry in the list.
    const std::string stray = rig.dir.file("notes.txt");
    std::ofstream(stray) << "hello\r\n";
    OpenConvertWizard("MongoCollectionToTable", stray, nullptr);
    EXPECT_EQ(visiblePage(), nullptr);
    EXPECT_EQ(rig.presenter.messages.value(1).toStdString(), "Unknown session file kind: " + stray);
}

// A session opened while a wizard of its kind is open replaces that wizard's session; a
// changed one is offered for saving first.
TEST_F(WizardConvert, OpeningAnotherSessionOffersToSaveTheChangedOne) {
    // Two collections, each with a table of its own name, so each session writes where it can be
    // counted.
    WizardRig rig("another");
    for (const char* name : {"alpha", "beta"}) {
        rig.InsertMany(name, 3, Doc);
        rig.Exec(std::string("create table ") + name + " (name TEXT, age INTEGER, city TEXT)");
    }
    PublishedFactories published(rig);
    const std::string alpha = rig.dir.file("alpha.uld"), beta = rig.dir.file("beta.uld");
    // Saves one session per collection, each through its own wizard, which is closed again at
    // once.
    for (const auto& [name, file] : {std::pair{"alpha", alpha}, {"beta", beta}}) {
        auto made = UpToSummary(rig, name);
        rig.presenter.onDialog = SaveSessionTo(file);
        ASSERT_TRUE(made->SaveSession());
        made->SummaryPage()->close();
        Pump();
    }
    // Reads the first target page among all top-level widgets, hidden ones included, since that
    // page is hidden while the summary shows; returns an empty string if there is none.
    auto shownTable = [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* dest = dynamic_cast<TSetTableDlg*>(w)) return dest->cbbTable->currentText();
        return QString();
    };
    // Every visible summary page, used to check that only one wizard is showing.
    auto visibleSummaries = [] {
        std::vector<TSummaryDlg*> found;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* page = dynamic_cast<TSummaryDlg*>(w); page && page->isVisible())
                found.push_back(page);
        return found;
    };

    OpenConvertWizard("MongoCollectionToTable", alpha, nullptr);
    ASSERT_EQ(visibleSummaries().size(), 1u);
    // Kept as a QPointer so the test can tell whether this wizard survives the next openings.
    QPointer<TSummaryDlg> summary = visibleSummaries()[0];
    EXPECT_EQ(shownTable(), "alpha");

    // Unchanged: no question; changed and answered No: nothing is saved.
    {
        QuestionScript no(false);
        // The alpha session is unchanged, so beta replaces it without a question.
        OpenConvertWizard("MongoCollectionToTable", beta, nullptr);
        EXPECT_TRUE(no.asked.isEmpty());
        EXPECT_EQ(shownTable(), "beta");
        // The change makes the beta session count as changed before alpha is opened.
        summary->edtErrorsToAllow->setValue(9);
        OpenConvertWizard("MongoCollectionToTable", alpha, nullptr);
        ASSERT_EQ(no.asked.size(), 1);
        EXPECT_TRUE(no.asked[0].startsWith("Save changed session now?\r\n"))
            << no.asked[0].toStdString();
        EXPECT_EQ(shownTable(), "alpha");
        // Answering No leaves beta's file as it was.
        EXPECT_EQ(ReadFileBytes(beta).find("ErrorsToAllow=9"), std::string::npos);
    }
    ASSERT_FALSE(summary.isNull()) << "the same wizard took the session";
    // Still exactly one visible summary, and it is the same one.
    ASSERT_EQ(visibleSummaries(), std::vector<TSummaryDlg*>{summary.data()});

    // Answered Yes: the changed session is saved before the other one opens.
    {
        QuestionScript yes(true);
        // Changes the alpha session; the Yes answer and this handler save it to alpha's file
        // before beta opens.
        summary->edtErrorsToAllow->setValue(8);
        rig.presenter.onDialog = SaveSessionTo(alpha);
        OpenConvertWizard("MongoCollectionToTable", beta, nullptr);
        EXPECT_EQ(yes.asked.size(), 1);
        EXPECT_NE(ReadFileBytes(alpha).find("ErrorsToAllow=8"), std::string::npos);
        EXPECT_EQ(shownTable(), "beta");
        SaveScreen(summary, "another-session");
    }
    // Runs the beta session now shown; alpha's table stays empty because it was never run.
    summary->btnNext->click();
    EXPECT_EQ(rig.Rows("select count(*) from beta"), std::vector<std::string>{"3"});
    EXPECT_EQ(rig.Rows("select count(*) from alpha"), std::vector<std::string>{"0"});
}

}  // namespace
}  // namespace quarnel
