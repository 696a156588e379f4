// The main window without a MongoDB server: its start state, the tabs of the query windows,
// logon refusals, the start-task window and the batch-file dialog with its scheduled tasks.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTimeEdit>
#include <QToolButton>
#include <QTreeWidget>
#include <filesystem>

#include "GuiTestHelper.h"
#include "log/DebugHelper.h"
#include "log/Log.h"
#include "session/ConvertSessionObjectFactory.h"
#include "source/MongoObjectFactory.h"
#include "support/TempDir.h"
#include "target/LogonOption.h"
#include "ui/BatchFileDlg.h"
#include "ui/InfoForms.h"
#include "ui/LogonForms.h"
#include "ui/MDIPager.h"
#include "ui/MainForm.h"
#include "ui/ObjectViews.h"
#include "ui/QueryForms.h"
#include "ui/StartTaskForm.h"
#include "util/AppConfig.h"
#include "util/Folders.h"
#include "util/GlobalStores.h"
#include "util/MyIniFile.h"
#include "util/Registry.h"

namespace quarnel::test {
namespace {

// Each test gets a fresh main window over a new SQLite target factory, a MongoDB factory that
// never connects, and a recording presenter. Members are destroyed in reverse order, so the window
// goes before the presenter it reports to.
class MainFormGuiTest : public ::testing::Test {
  protected:
    void SetUp() override {
        EnsureApplication();
        target_ = NewTargetFactory();
        main_ = std::make_unique<TMainForm>(mongo_, *target_);
        // Keeps the logon dialog from running when a test shows the main window.
        main_->LogonOnFirstShow = false;
    }
    void TearDown() override {
        // The window is deleted and deferred deletions are run while the presenter is still
        // installed and the factories still exist.
        main_.reset();
        ProcessEvents();
    }

    TempDir dir_;
    TRecordingPresenter presenter_;
    TMongoObjectFactory mongo_;
    std::unique_ptr<TDBObjectFactory> target_;
    std::unique_ptr<TMainForm> main_;
};

// Actions, buttons and captions of a window that has never logged on. Captions go through Plain,
// so a moved mnemonic does not fail the test.
TEST_F(MainFormGuiTest, StartsLoggedOffWithOnlyLogonAndExit) {
    EXPECT_EQ(main_->windowTitle(), "Quarnel");
    EXPECT_TRUE(main_->actLogon->isEnabled());
    EXPECT_TRUE(main_->actExit->isEnabled());
    for (QAction* a : main_->actConversions)
        EXPECT_FALSE(a->isEnabled()) << a->text().toStdString();
    for (QAction* a : main_->actSessions) EXPECT_FALSE(a->isEnabled());
    for (QAction* a : {main_->actLogoff, main_->actQueryTarget, main_->actOpenTargetSql,
                       main_->actCreateBatchFile, main_->actViewTableData})
        EXPECT_FALSE(a->isEnabled()) << a->text().toStdString();
    EXPECT_FALSE(main_->btnImport->isEnabled());
    EXPECT_EQ(Plain(main_->btnImport->text()), "Import Excel");
    EXPECT_EQ(main_->btnImport->toolTip(), "Import");
    EXPECT_EQ(main_->btnOpenSession->toolTip(), "Open Session File");
    EXPECT_EQ(main_->pgcObjects->tabText(0), "Source MongoDB");
    EXPECT_EQ(main_->pgcObjects->tabText(1), "Target DB");
    EXPECT_FALSE(main_->tabWindows->isVisible());
    QStringList captions;
    for (QAction* a : main_->actConversions) captions << Plain(a->text());
    EXPECT_EQ(captions, QStringList({"Collection To Table", "Query To Table",
                                     "Similar Collections To 1 Table", "Collections To Tables"}));
    main_->resize(1000, 640);
    SaveShot(main_.get(), "TMainForm_LoggedOff");
}

// With no OnDialog handler, the presenter rejects the logon dialog. Logon then returns false, and
// the dialog's title is the only one recorded.
TEST_F(MainFormGuiTest, CancelledLogonLeavesEverythingDisabled) {
    EXPECT_FALSE(main_->Logon());
    EXPECT_EQ(presenter_.Dialogs, QStringList({"Quarnel Logon"}));
    EXPECT_FALSE(main_->LoggedOn());
    EXPECT_FALSE(main_->actConversions[0]->isEnabled());
    EXPECT_EQ(main_->windowTitle(), "Quarnel");
}

// OkClicked is called directly rather than through a run dialog. Its result is therefore read from
// the dialog's result code, which must not be Accepted.
TEST_F(MainFormGuiTest, LogonWindowOkConnectsWhatIsMissingAndStaysOnAFailingSide) {
    TBrevandLogonForm logon(mongo_, *target_);
    EXPECT_EQ(logon.windowTitle(), "Quarnel Logon");
    EXPECT_EQ(logon.Pages()->tabText(0), "Mongo (Source)");
    EXPECT_EQ(logon.Pages()->tabText(1), "Sqlite (Target)");
    // No server entered: the MongoDB page says what is missing and stays.
    logon.MongoForm()->edtServer->setText(" ");
    logon.Pages()->setCurrentIndex(1);
    logon.OkClicked();
    EXPECT_EQ(presenter_.Messages, QStringList({"Please input Server."}));
    EXPECT_EQ(logon.Pages()->currentIndex(), 0);
    EXPECT_NE(logon.result(), QDialog::Accepted);

    // Only the target connected: still the MongoDB page, and the target is left as it is.
    ConnectTarget(*target_, dir_.file("t.db"));
    logon.Pages()->setCurrentIndex(1);
    logon.OkClicked();
    EXPECT_EQ(presenter_.Messages.last(), "Please input Server.");
    EXPECT_EQ(logon.Pages()->currentIndex(), 0);
    EXPECT_NE(logon.result(), QDialog::Accepted);
    EXPECT_TRUE(target_->GetLogon().IsConnected());
    // The connection labels are read after show, when the pages display their current state.
    logon.show();
    EXPECT_EQ(logon.TargetForm()->lblConnect->text(), "Connected.");
    EXPECT_EQ(logon.MongoForm()->lblConnect->text(), "Not Connected.");
    SaveShot(&logon, "TBrevandLogonForm");
    logon.Pages()->setCurrentIndex(1);
    SaveShot(&logon, "TBrevandLogonForm_Target");
}

// The defaults the MongoDB page shows before any input. A server of only a blank must fail
// DoConnect with a message.
TEST_F(MainFormGuiTest, MongoLogonPageAsksForAServer) {
    TMongoLogonForm form(mongo_.GetLogon(), TFormUseMode::fumSingleLogon);
    EXPECT_EQ(form.windowTitle(), "Logon - Quarnel");
    EXPECT_EQ(form.edtServer->text(), "localhost");
    EXPECT_EQ(form.edtPort->value(), 27017);
    EXPECT_EQ(form.cbbDatabase->currentText(), "test");
    form.edtServer->setText(" ");
    EXPECT_FALSE(form.DoConnect());
    EXPECT_EQ(presenter_.Messages, QStringList({"Please input Server."}));
    SaveShot(&form, "TMongoLogonForm");
}

// Three query windows on the target give three tabs; the bar appears only once there are tabs.
TEST_F(MainFormGuiTest, ClosingTabsActivatesTheOneBeforeOrTheLast) {
    ConnectTarget(*target_, dir_.file("t.db"));
    main_->show();
    TSqlForm* first = main_->OpenTargetQuery();
    main_->OpenTargetQuery();
    TSqlForm* third = main_->OpenTargetQuery();
    QTabBar* tabs = main_->tabWindows;
    ASSERT_EQ(tabs->count(), 3);
    EXPECT_EQ(tabs->tabText(0), "Target Sqlite: Query");
    EXPECT_TRUE(tabs->isVisible());
    SaveShot(main_.get(), "TMainForm_Tabs");

    // Closing the first of three activates the last.
    main_->Pager().CloseTab(main_->Pager().TabOfChild(first));
    ProcessEvents();
    ASSERT_EQ(tabs->count(), 2);
    EXPECT_EQ(tabs->currentIndex(), 1);
    EXPECT_EQ(main_->mdiArea->activeSubWindow()->widget(), third);

    // Closing the second of two activates the one before it.
    tabs->setCurrentIndex(0);
    main_->Pager().CloseTab(1);
    ProcessEvents();
    ASSERT_EQ(tabs->count(), 1);
    EXPECT_EQ(tabs->currentIndex(), 0);

    // With the last tab closed, the bar is hidden again.
    main_->Pager().CloseTab(0);
    ProcessEvents();
    EXPECT_EQ(tabs->count(), 0);
    EXPECT_FALSE(tabs->isVisible());
}

// Rename answers are scripted through InputAnswers. An all-blank name is refused and the old tab
// text kept. "  totals " is trimmed to "totals", and the query window's title follows the tab.
TEST_F(MainFormGuiTest, RenamingATabToBlanksKeepsItsName) {
    ConnectTarget(*target_, dir_.file("t.db"));
    TSqlForm* form = main_->OpenTargetQuery();
    presenter_.InputAnswers = {"   "};
    main_->Pager().RenameTab(0);
    EXPECT_EQ(presenter_.Prompts, QStringList({"Rename Tab Name|Name"}));
    EXPECT_EQ(main_->tabWindows->tabText(0), "Target Sqlite: Query");
    presenter_.InputAnswers = {"  totals "};
    main_->Pager().RenameTab(0);
    EXPECT_EQ(main_->tabWindows->tabText(0), "totals");
    EXPECT_EQ(form->windowTitle(), "totals");
    QStringList items;
    for (QAction* a : main_->Pager().TabMenu()->actions()) items << a->text();
    EXPECT_EQ(items, QStringList({"Close", "Rename"}));
}

// A table name with a blank must open as a bracketed query that SQLite accepts. Running it must
// show the row that was inserted.
TEST_F(MainFormGuiTest, ATableNamedWithABlankOpensItsDataQuery) {
    ConnectTarget(*target_, dir_.file("t.db"));
    Exec(*target_, "create table [a b] (x integer); insert into [a b] values (7);");
    main_->TargetView().Bind(*target_);
    // With nothing selected in the target tree, the window only asks for a table.
    main_->ViewTableData();
    EXPECT_EQ(presenter_.Messages, QStringList({"Please select a Sqlite table or view."}));

    // The first top-level item is the database, its first child the tables folder, whose first
    // child is the one table "a b".
    QTreeWidgetItem* tables = main_->tvTarget->topLevelItem(0)->child(0);
    main_->tvTarget->setCurrentItem(tables->child(0));
    tables->child(0)->setSelected(true);
    main_->ViewTableData();
    ASSERT_EQ(main_->tabWindows->count(), 1);
    EXPECT_EQ(main_->tabWindows->tabText(0), "Target Sqlite: select * from [a b]");
    auto* form = qobject_cast<TSqlForm*>(main_->Pager().ChildOfTab(0));
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->edtSql->toPlainText(), "select * from [a b]");
    ASSERT_TRUE(form->ShowsGrid());
    EXPECT_EQ(form->grid->Model()->CellText(0, 0), "7");
}

// The tab carries only the file's name, not its full path.
TEST_F(MainFormGuiTest, OpenTargetSqlFileNamesTheTabAfterTheFile) {
    ConnectTarget(*target_, dir_.file("t.db"));
    WriteFileBytes(dir_.file("report.sql"), "select 42");
    presenter_.FileAnswers = {QString::fromStdString(dir_.file("report.sql"))};
    main_->OpenTargetSqlFileDialog();
    ASSERT_EQ(main_->tabWindows->count(), 1);
    EXPECT_EQ(main_->tabWindows->tabText(0), "Target Sqlite: report.sql");
}

// The session factory is a local object, so it is uninstalled before any ASSERT can return early.
TEST_F(MainFormGuiTest, SessionActionsOpenTheChosenFileInItsWizard) {
    TBrevandSessionObjectFactory sessions;
    SetSessionObjectFactory(&sessions);
    // A cancelled file dialog opens nothing.
    main_->OpenSession(1);
    EXPECT_TRUE(presenter_.Errors.isEmpty());
    // A file of no known kind is refused by the wizard with its reason.
    WriteFileBytes(dir_.file("notes.txt"), "x");
    presenter_.FileAnswers = {QString::fromStdString(dir_.file("notes.txt"))};
    main_->OpenSession(1);
    SetSessionObjectFactory(nullptr);
    ASSERT_EQ(presenter_.Errors.size(), 1);
    EXPECT_TRUE(presenter_.Errors[0].startsWith("Unknown session file kind: "))
        << presenter_.Errors[0].toStdString();
}

// A recent session entered under the query-to-table key must appear in the second wizard's recent
// menu only.
TEST_F(MainFormGuiTest, StartTaskWindowListsRecentSessionsAndRemembersNotShow) {
    TRegistryStore store;
    TRecentList(store, RecentSessionsKey("MongoQueryToTable")).Add("/s/q1.ulq");
    TStartTaskForm form(*main_);
    EXPECT_EQ(form.windowTitle(), "Start a task - Quarnel");
    EXPECT_EQ(Plain(form.btnWizards[0]->text()), "Import From Collection");
    EXPECT_TRUE(form.btnWizards[0]->isEnabled());
    ASSERT_EQ(form.mnuRecent[1]->actions().size(), 1);
    EXPECT_EQ(form.mnuRecent[1]->actions()[0]->text(), "/s/q1.ulq");
    EXPECT_TRUE(form.mnuRecent[0]->actions().isEmpty());

    EXPECT_FALSE(form.chkNotShow->isChecked());
    form.chkNotShow->click();
    // The check box writes "-1" when checked and "0" when cleared. While it is checked,
    // ShowLaunchOnce runs no dialog.
    EXPECT_EQ(TRegistryStore().ReadString(kAppRegistryKey, "NotShowLaunch"), "-1");
    EXPECT_FALSE(GetAppConfig().ShowLaunch);
    main_->ShowLaunchOnce();
    EXPECT_TRUE(presenter_.Dialogs.isEmpty());
    form.chkNotShow->click();
    EXPECT_EQ(TRegistryStore().ReadString(kAppRegistryKey, "NotShowLaunch"), "0");
    // Two calls after clearing give one dialog, as "Once" requires.
    main_->ShowLaunchOnce();
    main_->ShowLaunchOnce();
    EXPECT_EQ(presenter_.Dialogs, QStringList({"Start a task - Quarnel"}));
    SaveShot(&form, "TStartTaskForm");
}

// A missing file chosen through the action must give one error box and one error line in the log,
// and no tab.
TEST_F(MainFormGuiTest, ErrorsOfActionsAreLoggedAndShownOnce) {
    ConnectTarget(*target_, dir_.file("t.db"));
    main_->TargetView().Bind(*target_);
    main_->actOpenTargetSql->setEnabled(true);
    // The exception log of the window mode: the error level of "Global" into a file.
    TFileLogAppender exceptionLog(dir_.file("exception.log"));
    exceptionLog.SetErrorLevel();
    TLog::Global().AddAppender(&exceptionLog);
    presenter_.FileAnswers = {QString::fromStdString(dir_.file("missing.sql"))};
    main_->actOpenTargetSql->trigger();
    // The appender is removed right after the action, before any ASSERT can return while the
    // global log still holds this local object.
    TLog::Global().RemoveAppender(&exceptionLog);
    ASSERT_EQ(presenter_.Errors.size(), 1);
    EXPECT_TRUE(presenter_.Errors[0].startsWith("Cannot open file"))
        << presenter_.Errors[0].toStdString();
    EXPECT_NE(ReadFileBytes(dir_.file("exception.log")).find("[error]\tCannot open file"),
              std::string::npos);
    EXPECT_EQ(main_->tabWindows->count(), 0);
}

// Install comes before the debug line, so the log window finds that line in the debug log.
TEST_F(MainFormGuiTest, LogWindowShowsTheDebugLogAndExceptionFileOpensWhenPresent) {
    TDebugHelper::Install();
    TLog::Global().Debug("a line for the log window");
    TLogForm log;
    EXPECT_EQ(log.windowTitle(), "Log");
    EXPECT_TRUE(log.memLog->toPlainText().contains("a line for the log window"));
    SaveShot(&log, "TLogForm");

    main_->OpenExceptionFile();
    ASSERT_EQ(presenter_.Messages.size(), 1);
    EXPECT_TRUE(presenter_.Messages[0].endsWith("exception.log not exists."));
    // The file lives in the app data folder, which is shared by every test in the process. It is
    // removed at the end, so later tests find it absent again.
    const std::string file = GetAppDataFolder("quarnel") + "exception.log";
    WriteFileBytes(file, "x");
    main_->OpenExceptionFile();
    EXPECT_EQ(presenter_.Opened, QStringList({QString::fromStdString(file)}));
    std::filesystem::remove(file);
}

TEST_F(MainFormGuiTest, MongoQueryFilesAreSavedAndOpened) {
    TMongoQueryForm form(mongo_);
    // With an empty query, SaveFile shows no message.
    form.SaveFile();
    EXPECT_TRUE(presenter_.Messages.isEmpty());  // nothing to save
    form.edtQuery->setPlainText("db.c.find({a: 1})");
    const std::string file = dir_.file("q.mq");
    // The answer has no extension. The saved file gets ".mq", and that name is the one reported
    // and reopened.
    presenter_.FileAnswers = {QString::fromStdString(dir_.file("q"))};
    form.SaveFile();
    EXPECT_EQ(ReadFileBytes(file), "db.c.find({a: 1})");
    EXPECT_EQ(presenter_.Messages.last().toStdString(), "Mongo Query File \"" + file + "\" Saved");
    TMongoQueryForm other(mongo_);
    presenter_.FileAnswers = {QString::fromStdString(file)};
    other.OpenFile();
    EXPECT_EQ(other.edtQuery->toPlainText(), "db.c.find({a: 1})");
}

// ---- batch file and scheduled tasks ---------------------------------------------------------

class BatchGuiTest : public MainFormGuiTest {
  protected:
    void SetUp() override {
        MainFormGuiTest::SetUp();
        ConnectTarget(*target_, dir_.file("t.db"));
        auto& source = mongo_.GetLogon().GetLogonOption();
        source.Host = "localhost";
        source.Database = "shop";
        source.Username = "u";
        // The password is given a known value so tests can check it never appears in plain text.
        source.Password = "secret";
        session_ = dir_.file("job.uld");
        WriteFileBytes(session_, "[Convert]\r\nSourceType=x\r\n");
        // A crontab of our own, kept in a file.
        crontab_ = dir_.file("crontab");
        table_ = dir_.file("table");
        // The script acts as crontab over a file of its own. "-l" prints the table, or fails with
        // a message when none exists yet; any other call stores standard input as the new table.
        WriteFileBytes(crontab_, "#!/bin/sh\nif [ \"$1\" = \"-l\" ]; then [ -f '" + table_ +
                                     "' ] || { echo 'no crontab for tester' >&2; exit 1; }; cat '" +
                                     table_ + "'; else cat > '" + table_ + "'; fi\n");
        // The file is made executable by its owner only, enough for the scheduler to run it.
        std::filesystem::permissions(crontab_, std::filesystem::perms::owner_all);
        main_->BatchCreator().Scheduler().SetCrontabProgram(crontab_);
    }

    std::string session_, crontab_, table_;
};

// Everything is checked inside the handler, while the dialog is being run. The proposed log and
// script names come from the session file's name, with ".log" and ".sh".
TEST_F(BatchGuiTest, ProposesNamesMasksThePasswordAndValidates) {
    bool ran = false;
    presenter_.OnDialog = [&](QDialog* d) {
        auto* dlg = qobject_cast<TBatchFileDlg*>(d);
        if (!dlg) return int(QDialog::Rejected);
        ran = true;
        EXPECT_EQ(dlg->windowTitle(), "Create Batch File");
        EXPECT_EQ(dlg->edtLogFile->text().toStdString(), dir_.file("job.log"));
        EXPECT_EQ(dlg->edtBatchFile->text().toStdString(), dir_.file("job.sh"));
        EXPECT_EQ(dlg->lblSource->text(), "Mongo (Source DB)");
        EXPECT_EQ(dlg->lblTarget->text(), "Sqlite (Target DB)");
        EXPECT_FALSE(dlg->memSource->toPlainText().contains("secret"));
        EXPECT_EQ(Plain(dlg->btnSchedule->text()), "Create & Schedule Task");
        SaveShot(dlg, "TBatchFileDlg");
        const std::string before = ReadFileBytes(session_);
        // Pressing OK without a log file name must leave the session file as it was and create no
        // script. The dialog then does not accept, so ShowBatchFileDialog returns false.
        dlg->edtLogFile->clear();
        dlg->OkClicked();
        EXPECT_EQ(presenter_.Messages.last(), "Please enter log file name.");
        EXPECT_EQ(ReadFileBytes(session_), before);
        EXPECT_FALSE(std::filesystem::exists(dir_.file("job.sh")));
        return dlg->result();
    };
    EXPECT_FALSE(
        ShowBatchFileDialog(main_.get(), main_->BatchCreator(), QString::fromStdString(session_)));
    EXPECT_TRUE(ran);
}

// Accepting creates the script, reports it and opens it. The logon settings of both sides are
// written into the session file, with the password not in plain text.
TEST_F(BatchGuiTest, OkWritesTheScriptAndTheLogonSections) {
    presenter_.OnDialog = [&](QDialog* d) {
        auto* dlg = qobject_cast<TBatchFileDlg*>(d);
        if (!dlg) return int(QDialog::Rejected);
        dlg->OkClicked();
        return dlg->result();
    };
    EXPECT_TRUE(
        ShowBatchFileDialog(main_.get(), main_->BatchCreator(), QString::fromStdString(session_)));
    const std::string script = dir_.file("job.sh");
    ASSERT_TRUE(std::filesystem::exists(script));
    EXPECT_NE(ReadFileBytes(script).find("session="), std::string::npos);
    EXPECT_EQ(presenter_.Messages.last().toStdString(), "File " + script + " Created.");
    EXPECT_EQ(presenter_.Opened.last().toStdString(), script);
    TMyIniFile ini(session_);
    EXPECT_EQ(ini.ReadString("TargetDB", "Database", ""), dir_.file("t.db"));
    EXPECT_EQ(ini.ReadString("SourceDB", "Host", ""), "localhost");
    EXPECT_EQ(ini.ReadString("SourceDB", "Password", "").find("secret"), std::string::npos);
}

// At 03:15, the daily choice gives "15 3 * * *" and the hourly choice keeps only the minute. The
// weekly choice shows the weekday box; its second entry gives day 1 in the last field.
TEST_F(BatchGuiTest, TheScheduleChoicesBecomeCrontabTimes) {
    auto options = main_->BatchCreator().NewOptionsFor(session_);
    TBatchFileDlg dlg(main_->BatchCreator(), *options);
    dlg.edtTime->setTime(QTime(3, 15));
    EXPECT_EQ(dlg.Schedule().ToText(), "15 3 * * *");
    dlg.cbbSchedule->setCurrentIndex(1);
    EXPECT_EQ(dlg.Schedule().ToText(), "15 * * * *");
    dlg.cbbSchedule->setCurrentIndex(2);
    EXPECT_TRUE(dlg.cbbWeekDay->isVisibleTo(&dlg));
    dlg.cbbWeekDay->setCurrentIndex(1);
    EXPECT_EQ(dlg.Schedule().ToText(), "15 3 * * 1");
}

TEST_F(BatchGuiTest, ScheduleAddsACrontabEntryThatTheTaskListRemoves) {
    int listed = -1;
    presenter_.OnDialog = [&](QDialog* d) {
        if (auto* tasks = qobject_cast<TScheduledTasksForm*>(d)) {
            listed = tasks->lvTasks->topLevelItemCount();
            SaveShot(tasks, "TScheduledTasksForm");
            return int(QDialog::Accepted);
        }
        auto* dlg = qobject_cast<TBatchFileDlg*>(d);
        if (!dlg) return int(QDialog::Rejected);
        dlg->cbbSchedule->setCurrentIndex(0);
        dlg->edtTime->setTime(QTime(3, 15));
        dlg->ScheduleClicked();
        return dlg->result();
    };
    EXPECT_TRUE(
        ShowBatchFileDialog(main_.get(), main_->BatchCreator(), QString::fromStdString(session_)));
    EXPECT_EQ(listed, 1);
    const std::string table = ReadFileBytes(table_);
    EXPECT_NE(table.find("15 3 * * *"), std::string::npos) << table;
    EXPECT_NE(table.find("job.sh"), std::string::npos);

    TScheduledTasksForm tasks(main_->BatchCreator().Scheduler());
    ASSERT_EQ(tasks.lvTasks->topLevelItemCount(), 1);
    EXPECT_EQ(tasks.lvTasks->topLevelItem(0)->text(1), "Every day at 03:15") << "in words";
    tasks.lvTasks->setCurrentItem(tasks.lvTasks->topLevelItem(0));
    // The first removal is refused by a scripted "no". The second finds the queue empty and gets
    // the default yes, which removes the entry from the table.
    presenter_.ConfirmAnswers = {false};
    tasks.RemoveSelected();
    EXPECT_EQ(tasks.lvTasks->topLevelItemCount(), 1);
    tasks.lvTasks->setCurrentItem(tasks.lvTasks->topLevelItem(0));
    tasks.RemoveSelected();
    EXPECT_EQ(tasks.lvTasks->topLevelItemCount(), 0);
    EXPECT_EQ(ReadFileBytes(table_).find("job.sh"), std::string::npos);
}

// A crontab program that does not exist must give one message naming it and how to install cron,
// rather than an empty task list or an error box.
TEST_F(BatchGuiTest, WithoutACrontabProgramSchedulingSaysWhatIsMissing) {
    const std::string missing = dir_.file("no/crontab");
    main_->BatchCreator().Scheduler().SetCrontabProgram(missing);
    main_->ShowScheduledTasks();
    EXPECT_TRUE(presenter_.Dialogs.isEmpty()) << "no empty task list";
    ASSERT_EQ(presenter_.Messages.size(), 1);
    EXPECT_TRUE(presenter_.Messages[0].contains(QString::fromStdString(missing)));
    EXPECT_TRUE(presenter_.Messages[0].contains("apt install cron"));
    EXPECT_TRUE(presenter_.Errors.isEmpty()) << "no raw error box";

    // "Create && Schedule Task" says the same and writes nothing.
    presenter_.OnDialog = [&](QDialog* d) {
        auto* dlg = qobject_cast<TBatchFileDlg*>(d);
        if (!dlg) return int(QDialog::Rejected);
        dlg->ScheduleClicked();
        return dlg->result();
    };
    // Scheduling from the batch dialog reports the same problem, a second message, and creates no
    // script.
    EXPECT_FALSE(
        ShowBatchFileDialog(main_.get(), main_->BatchCreator(), QString::fromStdString(session_)));
    EXPECT_EQ(presenter_.Messages.size(), 2);
    EXPECT_FALSE(std::filesystem::exists(dir_.file("job.sh")));
}

TEST_F(BatchGuiTest, TheBatchDialogKeepsItsRowsTogetherAtEveryFontSize) {
    // The font is scaled before the dialog is made, so its layout is built for the larger size.
    // Each scale gets its own dialog and screenshot.
    for (double scale : {1.0, 1.5}) {
        ScopedFontScale font(scale);
        auto options = main_->BatchCreator().NewOptionsFor(session_);
        TBatchFileDlg dlg(main_->BatchCreator(), *options);
        dlg.show();
        ProcessEvents();
        EXPECT_TRUE(ClippedTexts(&dlg).isEmpty())
            << scale << ": " << ClippedTexts(&dlg).join(" / ").toStdString();
        // The target's settings follow the source's with only their caption between them, and
        // the file names follow those: spare height goes below the rows, not between them.
        const int line = dlg.fontMetrics().lineSpacing();
        // Gaps between the rows must stay under three line heights at every scale, so spare height
        // is not spread between them.
        EXPECT_LT(dlg.memTarget->geometry().top() - dlg.memSource->geometry().bottom(), line * 3)
            << scale;
        EXPECT_LT(dlg.edtSessionFile->geometry().top() - dlg.memTarget->geometry().bottom(),
                  line * 3)
            << scale;
        SaveShot(&dlg, scale == 1.0 ? "TBatchFileDlg" : "TBatchFileDlg_150");
    }
}

}  // namespace
}  // namespace quarnel::test
