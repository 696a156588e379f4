// The windows that talk to the MongoDB test server: logon through both pages, the main window
// logged on with its trees, dropping a collection, the query window's runs, database
// information and logoff.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>

#include <QRegularExpression>
#include <QSet>
#include <QTest>

#include "GuiTestHelper.h"
#include "source/MongoObjectFactory.h"
#include "support/TempDir.h"
#include "support/TestServer.h"
#include "support/TlsTestServer.h"
#include "ui/InfoForms.h"
#include "ui/LogonForms.h"
#include "ui/MDIPager.h"
#include "ui/MainForm.h"
#include "ui/ObjectViews.h"
#include "ui/QueryForms.h"

namespace quarnel::test {
namespace {

// The name carries the process id, so two test runs against the same server neither share nor drop
// each other's data.
std::string Db() {
    return "ui_" + std::to_string(::getpid());
}

// Joins n documents with commas, for example Docs(3) gives {"i": 0},{"i": 1},{"i": 2}; n of 0
// gives an empty string.
std::string Docs(int n) {
    std::string out;
    for (int i = 0; i < n; ++i)
        out += (i ? "," : "") + std::string("{\"i\": ") + std::to_string(i) + "}";
    return out;
}

class MongoWindowsServerTest : public ::testing::Test {
  protected:
    // Runs once per suite and sets up the collections whose sizes the tests count on. c25, c3 and
    // c120 serve counts and paging, gone is for dropping, and empty has no documents. typed holds
    // a date and a long.
    static void SetUpTestSuite() {
        EnsureApplication();
        const auto& server = GetTestServers().plain;
        TMongoConnection c;
        c.Host = server.host;
        c.Port = server.port;
        c.Database = Db();
        c.Connect();
        // Dropping first removes anything left by an earlier run with the same process id, so the
        // counts below start exact.
        c.RunCommand("{\"dropDatabase\": 1}");
        c.RunCommand("{\"insert\": \"c25\", \"documents\": [" + Docs(25) + "]}");
        c.RunCommand("{\"insert\": \"c3\", \"documents\": [" + Docs(3) + "]}");
        c.RunCommand("{\"insert\": \"gone\", \"documents\": [" + Docs(1) + "]}");
        c.RunCommand("{\"create\": \"empty\"}");
        c.RunCommand("{\"insert\": \"c120\", \"documents\": [" + Docs(120) + "]}");
        // The ISODate and the number above 2^53 are what the query window test expects to read
        // back as ISODate and NumberLong.
        c.RunCommand(
            "{\"insert\": \"typed\", \"documents\": [{\"at\": "
            "ISODate(\"2024-03-09T14:05:07.250Z\"), \"big\": 9007199254740993, \"n\": 7}]}");
        c.Disconnect();
    }
    // Setup runs only once per suite, so the collection dropped by DropCollectionAsksFirst stays
    // gone for later tests in the same suite.
    static void TearDownTestSuite() {
        const auto& server = GetTestServers().plain;
        TMongoConnection c;
        c.Host = server.host;
        c.Port = server.port;
        c.Database = Db();
        c.Connect();
        c.RunCommand("{\"dropDatabase\": 1}");
        c.Disconnect();
    }
    // Each test gets a fresh target factory, so one test's target logon never carries into the
    // next.
    void SetUp() override { target_ = NewTargetFactory(); }
    // The main window is destroyed first, and the events its closing queued are processed before
    // the next test starts.
    void TearDown() override {
        main_.reset();
        ProcessEvents();
    }

    // Fills the page for a plain connection. Host, port and database are set, and every
    // credential, connection-string and TLS field is cleared. This stops values restored from a
    // recent entry from carrying over.
    void FillMongoPage(TMongoLogonForm* form, const ServerAddress& server, const std::string& db) {
        form->edtServer->setText(QString::fromStdString(server.host));
        form->edtPort->setValue(server.port);
        form->cbbDatabase->setEditText(QString::fromStdString(db));
        form->edtUsername->clear();
        form->edtPassword->clear();
        form->edtConnectionString->clear();
        form->chkTls->setChecked(false);
        form->edtTlsCAFile->clear();
        form->edtTlsCertificateKeyFile->clear();
    }

    // The main window logged on through the logon window, driven as a user would.
    void LogOn() {
        // LogonOnFirstShow is off so the window does not open the logon by itself; Logon() below
        // opens it instead.
        main_ = std::make_unique<TMainForm>(mongo_, *target_);
        main_->LogonOnFirstShow = false;
        // The presenter answers the logon dialog as a user would: fill and connect the Mongo page,
        // set and connect the SQLite file, then press Ok. Any other dialog is rejected.
        presenter_.OnDialog = [this](QDialog* d) {
            auto* logon = qobject_cast<TBrevandLogonForm*>(d);
            if (!logon) return int(QDialog::Rejected);
            FillMongoPage(logon->MongoForm(), GetTestServers().plain, Db());
            logon->MongoForm()->DoConnect();
            logon->TargetForm()->edtSqliteFile->setText(QString::fromStdString(dir_.file("t.db")));
            logon->TargetForm()->DoConnect();
            logon->OkClicked();
            return logon->result();
        };
        // A fatal assertion here returns only from LogOn, so the calling test goes on even when
        // logon failed.
        ASSERT_TRUE(main_->Logon());
        // Cleared so that later dialogs are not answered by this logon script.
        presenter_.OnDialog = nullptr;
    }

    // Reads the children of the collections group, which is the first child of the database node.
    // The names are sorted so the server's order does not matter.
    QStringList Collections() {
        QStringList names;
        QTreeWidgetItem* group = main_->tvSource->topLevelItem(0)->child(0);
        for (int i = 0; i < group->childCount(); ++i) names << group->child(i)->text(0);
        names.sort();
        return names;
    }

    // Makes every item with the given name current and selected. A name that is not found leaves
    // the selection as it was.
    void SelectCollection(const QString& name) {
        QTreeWidgetItem* group = main_->tvSource->topLevelItem(0)->child(0);
        for (int i = 0; i < group->childCount(); ++i) {
            if (group->child(i)->text(0) != name) continue;
            main_->tvSource->setCurrentItem(group->child(i));
            group->child(i)->setSelected(true);
        }
    }

    // Holds the SQLite target files of each test.
    TempDir dir_;
    // Records the messages, questions and errors shown, and hands out queued answers to dialogs,
    // confirmations and file prompts.
    TRecordingPresenter presenter_;
    TMongoObjectFactory mongo_;
    std::unique_ptr<TDBObjectFactory> target_;
    std::unique_ptr<TMainForm> main_;
};

// After logon, Logon is disabled and the conversions, Logoff and Import are enabled. The caption
// names both sides, the tabs name both kinds, and the source tree holds all six collections.
TEST_F(MongoWindowsServerTest, LogonEnablesEverythingFillsTheTreesAndSetsTheCaption) {
    LogOn();
    const auto& server = GetTestServers().plain;
    EXPECT_TRUE(main_->LoggedOn());
    EXPECT_FALSE(main_->actLogon->isEnabled());
    for (QAction* a : main_->actConversions) EXPECT_TRUE(a->isEnabled());
    EXPECT_TRUE(main_->actLogoff->isEnabled());
    EXPECT_TRUE(main_->btnImport->isEnabled());
    // The caption format is "Source Mongo: @host:port:database" followed by two spaces and the
    // target file.
    EXPECT_EQ(main_->windowTitle().toStdString(), "Quarnel -- Source Mongo: @" + server.host + ":" +
                                                      std::to_string(server.port) + ":" + Db() +
                                                      "  Target Sqlite: " + dir_.file("t.db"));
    EXPECT_EQ(main_->pgcObjects->tabText(0), "Mongo (Source)");
    EXPECT_EQ(main_->pgcObjects->tabText(1), "Sqlite (Target)");
    EXPECT_EQ(main_->tvSource->topLevelItem(0)->text(0).toStdString(), Db());
    EXPECT_EQ(Collections(), QStringList({"c120", "c25", "c3", "empty", "gone", "typed"}));
    main_->resize(1000, 640);
    SaveShot(main_.get(), "TMainForm_LoggedOn");
}

// A wrong password makes DoConnect throw and shows the red "Cannot Connect." text. The same form
// then connects with the right password and turns green.
TEST_F(MongoWindowsServerTest, WrongPasswordShowsCannotConnectInRed) {
    QUARNEL_SKIP_WITHOUT_AUTH_SERVER();
    const auto& servers = GetTestServers();
    TMongoLogonForm form(mongo_.GetLogon(), TFormUseMode::fumMultiLogon);
    FillMongoPage(&form, servers.auth, servers.authDatabase);
    form.edtUsername->setText(QString::fromStdString(servers.user));
    form.edtPassword->setText("not-the-password");
    EXPECT_ANY_THROW(form.DoConnect());
    EXPECT_EQ(form.lblConnect->text(), "Cannot Connect.");
    EXPECT_TRUE(form.lblConnect->styleSheet().contains("red"));
    // A failed connect leaves the factory's logon unconnected.
    EXPECT_FALSE(mongo_.GetLogon().IsConnected());
    SaveShot(&form, "TMongoLogonForm_CannotConnect");

    form.edtPassword->setText(QString::fromStdString(servers.password));
    EXPECT_TRUE(form.DoConnect());
    EXPECT_EQ(form.lblConnect->text(), "Connected.");
    EXPECT_TRUE(form.lblConnect->styleSheet().contains("green"));
}

// FillDatabases lists the server's databases, and the test database stays chosen.
TEST_F(MongoWindowsServerTest, DatabaseDropDownListsTheServersDatabases) {
    TMongoLogonForm form(mongo_.GetLogon(), TFormUseMode::fumMultiLogon);
    FillMongoPage(&form, GetTestServers().plain, Db());
    ASSERT_TRUE(form.DoConnect());
    form.FillDatabases();
    EXPECT_GE(form.cbbDatabase->findText(QString::fromStdString(Db())), 0);
    EXPECT_EQ(form.cbbDatabase->currentText().toStdString(), Db());
    // Listing went through "admin" and closed the connection; the status says so.
    EXPECT_EQ(form.lblConnect->text(), "Not Connected.");
}

// A second form built on a new factory's logon opens with the first connection's recent entry
// chosen and its fields filled. This shows that the recent list outlives the first factory.
TEST_F(MongoWindowsServerTest, ASuccessfulLogonIsOfferedFirstNextTime) {
    const auto& server = GetTestServers().plain;
    {
        TMongoLogonForm form(mongo_.GetLogon(), TFormUseMode::fumMultiLogon);
        FillMongoPage(&form, server, Db());
        ASSERT_TRUE(form.DoConnect());
    }
    TMongoObjectFactory other;
    TMongoLogonForm form(other.GetLogon(), TFormUseMode::fumMultiLogon);
    // With host localhost and port 27017 the entry would read "@localhost:27017:" followed by the
    // database name.
    const std::string entry = "@" + server.host + ":" + std::to_string(server.port) + ":" + Db();
    EXPECT_EQ(form.cbbRecentDatabases->currentText().toStdString(), entry);
    EXPECT_EQ(form.edtServer->text().toStdString(), server.host);
    EXPECT_EQ(form.edtPort->value(), server.port);
    EXPECT_EQ(form.cbbDatabase->currentText().toStdString(), Db());
}

// A connection string with TLS from the window: the server and port fields step aside, the
// string's database fills the database field, and the recent entry brings it all back.
TEST_F(MongoWindowsServerTest, ConnectionStringAndTlsFromTheWindow) {
    // Skipped when no TLS server is configured.
    QUARNEL_SKIP_WITHOUT_TLS_SERVER();
    const auto& tls = GetTlsTestServers();
    {
        TMongoLogonForm form(mongo_.GetLogon(), TFormUseMode::fumMultiLogon);
        const QString uri = QString::fromStdString(
            "mongodb://localhost:" + std::to_string(tls.tls.port) + "/" + Db() + "?tls=true");
        form.edtConnectionString->setText(uri);
        // setText alone does not emit editingFinished, so it is emitted by hand; this is the
        // signal that makes the form read the string.
        emit form.edtConnectionString->editingFinished();
        EXPECT_FALSE(form.edtServer->isEnabled());
        EXPECT_FALSE(form.edtPort->isEnabled());
        EXPECT_EQ(form.cbbDatabase->currentText().toStdString(), Db());
        // Untrusted without the CA file; trusted with it.
        EXPECT_ANY_THROW(form.DoConnect());
        EXPECT_EQ(form.lblConnect->text(), "Cannot Connect.");
        // The queued answer is what the CA file button's file prompt returns.
        presenter_.FileAnswers = {QString::fromStdString(tls.ca())};
        form.btnTlsCAFile->click();
        EXPECT_EQ(form.edtTlsCAFile->text().toStdString(), tls.ca());
        ASSERT_TRUE(form.DoConnect());
        EXPECT_EQ(form.lblConnect->text(), "Connected.");
        SaveShot(&form, "TMongoLogonForm_ConnectionString");
        // Clearing the string gives the server and port fields back.
        form.edtConnectionString->clear();
        EXPECT_TRUE(form.edtServer->isEnabled());
    }
    TMongoObjectFactory other;
    TMongoLogonForm form(other.GetLogon(), TFormUseMode::fumMultiLogon);
    // The entry is built from the string's host, port and database, even though the server field
    // was never filled.
    EXPECT_EQ(form.cbbRecentDatabases->currentText().toStdString(),
              "@localhost:" + std::to_string(tls.tls.port) + ":" + Db());
    EXPECT_EQ(form.edtConnectionString->text().toStdString(),
              "mongodb://localhost:" + std::to_string(tls.tls.port) + "/" + Db() + "?tls=true");
    EXPECT_EQ(form.edtTlsCAFile->text().toStdString(), tls.ca());
    EXPECT_FALSE(form.edtServer->isEnabled());
    EXPECT_TRUE(form.DoConnect());
}

// Dropping without a selection gives a message. Declining the confirmation keeps the collection.
// The next drop, with the false answer used up, removes "gone" from the tree.
TEST_F(MongoWindowsServerTest, DropCollectionAsksFirst) {
    LogOn();
    main_->MongoView().DropCollection();
    EXPECT_EQ(presenter_.Messages.last(), "Please select a collection.");

    SelectCollection("gone");
    EXPECT_TRUE(main_->MongoView().actDropCollection->isEnabled());
    presenter_.ConfirmAnswers = {false};
    main_->MongoView().DropCollection();
    EXPECT_EQ(presenter_.Questions.last(), "Drop collection gone?");
    EXPECT_TRUE(Collections().contains("gone"));

    SelectCollection("gone");
    main_->MongoView().DropCollection();
    EXPECT_EQ(Collections(), QStringList({"c120", "c25", "c3", "empty", "typed"}));
}

TEST_F(MongoWindowsServerTest, OkOfTheLogonWindowConnectsBothSidesInOneStep) {
    TBrevandLogonForm logon(mongo_, *target_);
    FillMongoPage(logon.MongoForm(), GetTestServers().plain, Db());
    logon.TargetForm()->edtSqliteFile->setText(QString::fromStdString(dir_.file("ok.db")));
    logon.show();
    // The logon window is activated so the key press below reaches it.
    Activate(&logon);
    // Enter in a field presses "Ok": one key for both sides.
    QTest::keyClick(logon.TargetForm()->edtSqliteFile, Qt::Key_Return);
    // When the dialog is not accepted, the recorded errors explain why.
    EXPECT_EQ(logon.result(), QDialog::Accepted) << presenter_.Errors.join(" / ").toStdString();
    EXPECT_TRUE(mongo_.GetLogon().IsConnected());
    EXPECT_TRUE(target_->GetLogon().IsConnected());
    // A clean logon shows no message at all.
    EXPECT_TRUE(presenter_.Messages.isEmpty());
}

// Uses the query window on a logon connected directly, with no main window.
TEST_F(MongoWindowsServerTest, QueryWindowShowsTypedValuesPagesAndCounts) {
    TMongoLogonForm form(mongo_.GetLogon(), TFormUseMode::fumMultiLogon);
    FillMongoPage(&form, GetTestServers().plain, Db());
    ASSERT_TRUE(form.DoConnect());
    TMongoQueryForm query(mongo_);
    query.resize(700, 500);

    query.SetTextAndRun("db.typed.find()");
    const QString typed = query.memResult->toPlainText();
    // The server makes the _id, so only its shape of 24 hex digits is checked.
    EXPECT_TRUE(typed.contains(QRegularExpression("\"_id\": ObjectId\\(\"[0-9a-f]{24}\"\\)")))
        << typed.toStdString();
    EXPECT_TRUE(typed.contains("\"at\": ISODate(\"2024-03-09T14:05:07.250Z\")"))
        << typed.toStdString();
    EXPECT_TRUE(typed.contains("\"big\": NumberLong(9007199254740993)")) << typed.toStdString();
    EXPECT_TRUE(typed.contains("\"n\": 7"));
    SaveShot(&query, "TMongoQueryForm_Typed");

    // 120 documents in pages of 50: every document once, whatever order the server keeps.
    const auto numbers = [&query] {
        QSet<int> seen;
        const QRegularExpression number(QStringLiteral("\"i\": (\\d+)"));
        for (auto m = number.globalMatch(query.memResult->toPlainText()); m.hasNext();)
            seen << m.next().captured(1).toInt();
        return seen;
    };
    query.SetTextAndRun("db.c120.find()");
    const QSet<int> first = numbers();
    EXPECT_EQ(first.size(), 50);
    // The first page status names the page size, not the total.
    EXPECT_TRUE(query.statusBar->currentMessage().startsWith("50 records in "));
    EXPECT_TRUE(query.actNextPage->isEnabled());
    EXPECT_FALSE(query.actPreviousPage->isEnabled());
    query.NextPage();
    const QSet<int> second = numbers();
    EXPECT_EQ(second.size(), 50);
    // The second page is reported as a range: 51 to 100.
    EXPECT_TRUE(query.statusBar->currentMessage().startsWith("Records 51 to 100 in "))
        << query.statusBar->currentMessage().toStdString();
    query.NextPage();
    const QSet<int> third = numbers();
    // The last page holds 120 - 100 = 20 documents, so Next is disabled.
    EXPECT_EQ(third.size(), 20);
    EXPECT_FALSE(query.actNextPage->isEnabled()) << "the last page";
    EXPECT_EQ((first + second + third).size(), 120) << "no document twice, none left out";
    query.PreviousPage();
    // Going back shows exactly the documents the second page showed before.
    EXPECT_EQ(numbers(), second);
    // A limit ends the pages.
    query.SetTextAndRun("db.c120.find().limit(60)");
    // limit(60) leaves 60 - 50 = 10 documents for the second page, and no third page.
    query.NextPage();
    EXPECT_EQ(query.memResult->toPlainText().count("\"i\""), 10);
    EXPECT_FALSE(query.actNextPage->isEnabled());

    // For a count text the result memo holds only the number, and the status starts with "Count: "
    // and the same number.
    struct CountCase {
        const char* text;
        const char* count;
    };
    for (const CountCase& c :
         {CountCase{"db.c25.count()", "25"}, CountCase{"db.c25.count({\"i\": {\"$lt\": 5}})", "5"},
          CountCase{"db.c25.find({\"i\": {\"$gte\": 20}}).count()", "5"},
          CountCase{"db.c25.countDocuments({})", "25"}, CountCase{"db.empty.count()", "0"}}) {
        query.SetTextAndRun(c.text);
        EXPECT_EQ(query.memResult->toPlainText(), c.count) << c.text;
        EXPECT_TRUE(
            query.statusBar->currentMessage().startsWith(QStringLiteral("Count: ") + c.count))
            << c.text;
    }
}

// One query with the status start it must give and the number of documents shown.
struct RunCase {
    const char* query;
    const char* statusStart;
    int documents;  // -1: the memo reads "Empty"
};

// Inherits the fixture's suite setup, so the collections are created afresh for these cases too.
class QueryRuns : public MongoWindowsServerTest, public ::testing::WithParamInterface<RunCase> {};

TEST_P(QueryRuns, StatusAndResultFollowTheDocumentCount) {
    TMongoLogonForm form(mongo_.GetLogon(), TFormUseMode::fumMultiLogon);
    FillMongoPage(&form, GetTestServers().plain, Db());
    ASSERT_TRUE(form.DoConnect());
    TMongoQueryForm query(mongo_);
    query.resize(700, 500);
    query.SetTextAndRun(GetParam().query);
    const QString status = query.statusBar->currentMessage();
    EXPECT_TRUE(status.startsWith(GetParam().statusStart)) << status.toStdString();
    // Every run status ends with the elapsed time in seconds.
    EXPECT_TRUE(status.endsWith(" seconds. "));
    const QString memo = query.memResult->toPlainText();
    // A query with no documents shows "Empty" rather than an empty memo.
    if (GetParam().documents < 0) {
        EXPECT_EQ(memo, "Empty");
    } else {
        EXPECT_EQ(memo.count("\"i\""), GetParam().documents);
    }
    if (GetParam().documents == 25) SaveShot(&query, "TMongoQueryForm");
}

// Cases are named case0 to case3 by their index. The empty collection still reports "First 0
// records".
INSTANTIATE_TEST_SUITE_P(Cases, QueryRuns,
                         ::testing::Values(RunCase{"db.c25.find()", "25 records in ", 25},
                                           RunCase{"db.c3.find()", "First 3 records in ", 3},
                                           RunCase{"db.c25.find().limit(4)", "First 4 records in ",
                                                   4},
                                           RunCase{"db.empty.find()", "First 0 records in ", -1}),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

// Nothing is connected here; the error is written into the result memo instead of escaping the
// run.
TEST_F(MongoWindowsServerTest, QueryErrorsAreWrittenIntoTheResult) {
    TMongoQueryForm query(mongo_);
    query.SetTextAndRun("db.c3.find()");
    EXPECT_TRUE(query.memResult->toPlainText().contains("not connected"))
        << query.memResult->toPlainText().toStdString();
}

// Without a selection a message is shown and no tab opens. With c25 chosen, a tab titled with a
// limit-20 find opens and has already run, showing 20 documents.
TEST_F(MongoWindowsServerTest, ViewCollectionOpensATabThatRunsAtOnce) {
    LogOn();
    main_->ViewCollectionData();
    EXPECT_EQ(presenter_.Messages.last(), "Please select a collection.");
    SelectCollection("c25");
    main_->ViewCollectionData();
    ASSERT_EQ(main_->tabWindows->count(), 1);
    EXPECT_EQ(main_->tabWindows->tabText(0), " db.c25.find().limit(20)");
    // The pager maps the tab to its query form; the cast is null if the tab holds some other
    // window.
    auto* form = qobject_cast<TMongoQueryForm*>(main_->Pager().ChildOfTab(0));
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->memResult->toPlainText().count("\"i\""), 20);
    EXPECT_TRUE(form->statusBar->currentMessage().startsWith("First 20 records in "));
    main_->resize(1000, 640);
    SaveShot(main_.get(), "TMainForm_ViewCollection");
}

// The source version text starts with "{", and the SQLite version starts with 3.
TEST_F(MongoWindowsServerTest, DatabaseInformationNamesBothVersions) {
    LogOn();
    TBrevandInfoDlg info(&mongo_, target_.get());
    info.show();
    ProcessEvents();
    const QString text = info.memInfo->toPlainText();
    EXPECT_TRUE(text.contains("Source DB Version: {")) << text.toStdString();
    EXPECT_TRUE(text.contains("Dest DB Version: 3.")) << text.toStdString();
    SaveShot(&info, "TBrevandInfoDlg");
}

// Logoff closes both query tabs, clears both trees, resets the caption and actions, and
// disconnects both sides.
TEST_F(MongoWindowsServerTest, LogoffClosesTheWindowsAndClearsTheTrees) {
    LogOn();
    main_->OpenTargetQuery();
    main_->OpenMongoQuery(" Query");
    ASSERT_EQ(main_->tabWindows->count(), 2);
    main_->Logoff();
    ProcessEvents();
    EXPECT_FALSE(main_->LoggedOn());
    EXPECT_EQ(main_->windowTitle(), "Quarnel -- Not Logged On");
    EXPECT_EQ(main_->tabWindows->count(), 0);
    EXPECT_EQ(main_->tvSource->topLevelItemCount(), 0);
    EXPECT_EQ(main_->tvTarget->topLevelItemCount(), 0);
    EXPECT_TRUE(main_->actLogon->isEnabled());
    EXPECT_FALSE(main_->actConversions[0]->isEnabled());
    EXPECT_FALSE(main_->MongoView().actRefresh->isEnabled());
    EXPECT_FALSE(mongo_.GetLogon().IsConnected());
    EXPECT_FALSE(target_->GetConnection().Connected());
}

}  // namespace
}  // namespace quarnel::test
