// The desktop against the test server: a conversion started from the main window's selection,
// its outcome on the last page and the target tree afterwards, the Back button of the collection
// sets, help on every wizard page, and the types Create Table proposes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTreeWidget>
#include <filesystem>

#include "GuiTestHelper.h"
#include "WizardRigHelper.h"
#include "source/MongoGlobalStore.h"
#include "source/MongoObjectFactory.h"
#include "ui/ConvertWizard.h"
#include "ui/CreateTableDlg.h"
#include "ui/HelpWindow.h"
#include "ui/LogonForms.h"
#include "ui/MainForm.h"
#include "ui/ObjectViews.h"
#include "ui/SaveSessionDlg.h"
#include "ui/WizardFieldMap.h"
#include "ui/WizardPages.h"
#include "util/GlobalStores.h"

namespace quarnel::test {
namespace {

// Builds one document per number: i = 4 gives {"name": "n4", "age": 4, "city": "c1", "member":
// false}; cities repeat every three numbers and member alternates.
std::string Person(int i) {
    return R"({"name": "n)" + std::to_string(i) + R"(", "age": )" + std::to_string(i) +
           R"(, "city": "c)" + std::to_string(i % 3) + R"(", "member": )" +
           (i % 2 ? "true" : "false") + "}";
}

// The rig's factories where the desktop's entry points look for them; on the way out every
// wizard page still open is closed without saving.
struct Published {
    // Each factory set here is reset to null in the destructor, so no test leaves its factories
    // behind.
    explicit Published(WizardRig& rig) {
        SetSessionObjectFactory(rig.context.SessionFactory);
        SetMongoObjectFactory(rig.context.Mongo);
        SetTargetDBObjectFactory(rig.context.DB);
    }
    ~Published() {
        // Set before the pages close, because a close may ask a question; the hook answers each
        // with false.
        SetWizardQuestionHook([](QWidget*, const QString&) { return false; });
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* page = dynamic_cast<TWizardDlg*>(w)) page->close();
        // Lets the queued events of the closes run before the hook and factories are taken away.
        Pump(20);
        SetWizardQuestionHook(nullptr);
        // The factories are reset last, after the pages that may use them are closed.
        SetSessionObjectFactory(nullptr);
        SetMongoObjectFactory(nullptr);
        SetTargetDBObjectFactory(nullptr);
    }
};

// The visible wizard page of a class, opened by the desktop's entry points.
template <class Page>
Page* ShownPage() {
    // The first visible top-level widget of that class is returned; hidden pages of the same class
    // are passed over, and null means none is showing.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* page = dynamic_cast<Page*>(w); page && page->isVisible()) return page;
    return nullptr;
}

// The main window over the rig's connections, logged on through its logon window.
std::unique_ptr<TMainForm> LoggedOnMain(WizardRig& rig) {
    auto main = std::make_unique<TMainForm>(rig.Mongo(), rig.DB());
    main->LogonOnFirstShow = false;
    // While Logon runs, the presenter hands each dialog to this hook: the logon window is
    // confirmed with its Ok, any other dialog is rejected, and the dialog's result is returned.
    rig.presenter.onDialog = [](QDialog* d) {
        auto* logon = qobject_cast<TBrevandLogonForm*>(d);
        if (!logon) return int(QDialog::Rejected);
        logon->OkClicked();
        return logon->result();
    };
    // EXPECT rather than ASSERT, since the helper returns a value and ASSERT needs a function
    // returning void.
    EXPECT_TRUE(main->Logon());
    // Cleared so that later dialogs of the test are not answered by it.
    rig.presenter.onDialog = nullptr;
    // A fixed size keeps the screenshots of the main window repeatable.
    main->resize(1000, 640);
    main->show();
    return main;
}

// Searches only direct children and compares column 0 exactly; a null parent or no match gives
// null, and the first match wins.
QTreeWidgetItem* Child(QTreeWidgetItem* parent, const QString& text) {
    for (int i = 0; parent && i < parent->childCount(); ++i)
        if (parent->child(i)->text(0) == text) return parent->child(i);
    return nullptr;
}

TEST(DesktopServer, AConversionFromTheTreeEndsWithItsOutcomeAndTheTableSelected) {
    WizardRig rig("desk");
    Published published(rig);
    rig.InsertMany("customers", 30, Person);
    // A second collection, so the source tree holds more than one and the wizard must take the
    // selected one.
    rig.InsertMany("others", 2, Person);
    // The table is made beforehand with Person's four fields, so Set Target finds a table of the
    // collection's name.
    rig.Exec("create table customers (name TEXT, age INTEGER, city TEXT, member TEXT)");
    auto main = LoggedOnMain(rig);

    // After logon the target's tables are in view.
    QTreeWidgetItem* tables = main->tvTarget->topLevelItem(0)->child(0);
    ASSERT_EQ(tables->text(0), "Tables");
    EXPECT_TRUE(tables->isExpanded());

    // The conversion starts from the collection selected in the source tree, by its key.
    QTreeWidgetItem* collection =
        Child(main->tvSource->topLevelItem(0)->child(0), QStringLiteral("customers"));
    ASSERT_NE(collection, nullptr);
    main->tvSource->setCurrentItem(collection);
    Activate(main.get());
    // Ctrl+N on the active main window starts the wizard from the current source item.
    QTest::keyClick(main.get(), Qt::Key_N, Qt::ControlModifier);
    Pump();
    auto* source = ShownPage<TOpenMongoCollectionDlg>();
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->windowTitle(), "Collection To Table");
    EXPECT_EQ(source->cbbCollection->currentText(), "customers");
    // Four columns: name, age, city and member.
    EXPECT_EQ(source->lstColumns->count(), 4);
    EXPECT_FALSE(source->btnBack->isEnabled()) << "the first page has nothing before it";
    source->btnNext->click();

    // Set Target takes the table of the collection's name.
    auto* dest = ShownPage<TSetTableDlg>();
    ASSERT_NE(dest, nullptr);
    EXPECT_EQ(dest->cbbTable->currentText(), "customers");
    EXPECT_EQ(dest->grdFields->rowCount(), 4);
    SaveShot(dest, "readme-wizard");
    dest->btnNext->click();
    auto* summary = ShownPage<TSummaryDlg>();
    ASSERT_NE(summary, nullptr);
    // The log file goes into the rig's temporary folder; the details below must name a log file.
    const std::string log = rig.dir.file("customers.log");
    summary->edtLogFile->setText(QString::fromStdString(log));
    // By the time the click returns, the rows are written, as the count below requires.
    summary->btnNext->click();

    auto* convert = ShownPage<TConvertDlg>();
    ASSERT_NE(convert, nullptr);
    // 465 is 1 + 2 + … + 30, the ages of the thirty documents, so thirty rows with that sum show
    // every document arrived once.
    EXPECT_EQ(rig.Rows("select count(*), sum(age) from customers"),
              std::vector<std::string>{"30|465"});
    EXPECT_TRUE(convert->fraOutcome->isVisible());
    EXPECT_EQ(convert->lblOutcome->text(), "Succeeded");
    const QString details = convert->lblOutcomeDetails->text();
    EXPECT_TRUE(details.contains("Rows written: <b>30</b>")) << details.toStdString();
    EXPECT_TRUE(details.contains("Rows rejected: <b>0</b>"));
    EXPECT_TRUE(details.contains("Table: customers"));
    EXPECT_TRUE(details.contains("Log file: ")) << details.toStdString();
    // A clean run has no error line in its details.
    EXPECT_FALSE(details.contains("Error:"));
    EXPECT_TRUE(ClippedTexts(convert).isEmpty()) << ClippedTexts(convert).join(" / ").toStdString();
    SaveShot(convert, "readme-finished-run");

    // The main window shows the table it wrote, selected.
    EXPECT_EQ(main->pgcObjects->currentIndex(), 1);
    QTreeWidgetItem* current = main->tvTarget->currentItem();
    ASSERT_NE(current, nullptr);
    EXPECT_EQ(current->text(0), "customers");
    // The written table sits under the same Tables item that was read after logon.
    EXPECT_EQ(current->parent(), tables);
    EXPECT_EQ(main->TargetView().SelectedTable(), "customers");
    // Enter on it shows its rows.
    Activate(main.get());
    main->tvTarget->setFocus();
    // Enter on the selected table opens one tab in tabWindows.
    QTest::keyClick(main->tvTarget, Qt::Key_Return);
    ASSERT_EQ(main->tabWindows->count(), 1);
    SaveShot(main.get(), "readme-main-window");

    // A saved session names its file in the title.
    const std::string file = rig.dir.file("customers.uld");
    // The save dialog is answered by filling in the file name and pressing its Ok.
    rig.presenter.onDialog = [&](QDialog* d) {
        auto* dlg = dynamic_cast<TSaveSessionDlg*>(d);
        if (!dlg) return int(QDialog::Rejected);
        dlg->edtFileName->setText(QString::fromStdString(file));
        dlg->OkClicked();
        return dlg->result();
    };
    convert->btnSaveSession->click();
    // Both the last page and the first one take the session file's name, without its folder.
    EXPECT_EQ(convert->windowTitle(), "Collection To Table - customers.uld");
    EXPECT_EQ(source->windowTitle(), "Collection To Table - customers.uld");
}

TEST(DesktopServer, RejectedRowsAndFailuresAreSpelledOutAtLargeFonts) {
    WizardRig rig("outcome");
    rig.InsertMany("people", 30, Person);
    // Ages of 25 and over break the table's rule: those rows are rejected.
    rig.Exec(
        "create table people (name TEXT, age INTEGER CHECK (age < 25), city TEXT, "
        "member TEXT)");
    // The larger font lasts for the whole test, the second run included.
    ScopedFontScale font(1.5);
    // The wizard is made straight from the rig's context, without the main window.
    auto wizard = MakeConvertWizard(rig.context, "MongoCollectionToTable");
    wizard->Run();
    auto* source = dynamic_cast<TOpenMongoCollectionDlg*>(wizard->Pages().at(0));
    source->cbbCollection->setCurrentText("people");
    source->btnNext->click();
    auto* dest = dynamic_cast<TSetTableDlg*>(wizard->DestPage());
    EXPECT_EQ(dest->cbbTable->currentText(), "people");
    dest->btnNext->click();
    wizard->SummaryPage()->btnNext->click();

    auto* convert = wizard->ConvertPage();
    // Person(1) to Person(24) pass the check and 25 to 30 fail it, so 24 rows stay, 24 is the
    // highest age, and 6 rows are rejected.
    EXPECT_EQ(rig.Rows("select count(*), max(age) from people"), std::vector<std::string>{"24|24"});
    EXPECT_EQ(convert->lblOutcome->text(), "Partly converted");
    const TRunOutcome& outcome = wizard->ExecuteController().Outcome();
    EXPECT_EQ(outcome.Written(), 24);
    EXPECT_EQ(outcome.Rejected(), 6);
    // The six rejected rows go into one bad-row file, which must exist on disk.
    ASSERT_EQ(outcome.BadFiles().size(), 1u);
    EXPECT_TRUE(std::filesystem::exists(outcome.BadFiles()[0])) << outcome.BadFiles()[0];
    // The first error keeps the database's own text of the failed check.
    EXPECT_TRUE(outcome.FirstError().find("CHECK constraint failed") != std::string::npos)
        << outcome.FirstError();
    const QString details = convert->lblOutcomeDetails->text();
    EXPECT_TRUE(details.contains("Rejected rows: <a href=")) << details.toStdString();
    EXPECT_TRUE(convert->lblError->text().startsWith("Error, please see the messages below."))
        << convert->lblError->text().toStdString();
    EXPECT_TRUE(ClippedTexts(convert).isEmpty()) << ClippedTexts(convert).join(" / ").toStdString();
    EXPECT_TRUE(convert->screen()->availableGeometry().contains(convert->frameGeometry()));
    SaveShot(convert, "TOutputDlg_Partly_150");

    // The table gone: nothing converts, and the page says why.
    rig.Exec("drop table people");
    // Back from the convert page, then Next on the summary, runs the conversion again against the
    // dropped table.
    convert->btnBack->click();
    wizard->SummaryPage()->btnNext->click();
    EXPECT_EQ(convert->lblOutcome->text(), "Failed");
    // outcome is the reference taken from the controller before; it now reads the second run's
    // figures.
    EXPECT_EQ(outcome.Written(), 0);
    EXPECT_FALSE(outcome.FirstError().empty());
    EXPECT_TRUE(convert->lblOutcomeDetails->text().contains("Error: "));
    EXPECT_TRUE(ClippedTexts(convert).isEmpty()) << ClippedTexts(convert).join(" / ").toStdString();
    SaveShot(convert, "TOutputDlg_Failed_150");
}

TEST(DesktopServer, ConfigSourceGoesBackToTheCollectionListByButtonAndKeys) {
    WizardRig rig("back");
    rig.InsertMany("shop_a", 2, Person);
    rig.InsertMany("shop_b", 2, Person);
    // Both collection-set kinds start with the list of collections and go on to Config Source.
    for (const char* type : {"MongoCollectionSetToTable", "MongoCollectionSetToTableSet"}) {
        auto wizard = MakeConvertWizard(rig.context, type);
        wizard->Run();
        auto* set = dynamic_cast<TSourceMongoCollectionListDlg*>(wizard->Pages()[0]);
        ASSERT_NE(set, nullptr);
        EXPECT_FALSE(set->btnBack->isEnabled());
        // Only shop_a is checked before Next.
        set->lstCollections->findItems("shop_a", Qt::MatchExactly)
            .value(0)
            ->setCheckState(Qt::Checked);
        set->btnNext->click();
        auto* config = dynamic_cast<TOpenMongoCollectionDlg*>(wizard->Pages()[1]);
        ASSERT_TRUE(config && config->isVisible()) << type;
        EXPECT_EQ(config->CurrentStepCaption(), "Config Source");
        EXPECT_TRUE(config->btnBack->isEnabled()) << type;
        config->btnBack->click();
        EXPECT_TRUE(set->isVisible()) << type;
        EXPECT_FALSE(config->isVisible());
        // Alt+Right and Alt+Left walk the same way.
        Activate(set);
        // Alt+Right acts as Next and Alt+Left as Back, each on the active page.
        QTest::keyClick(set, Qt::Key_Right, Qt::AltModifier);
        EXPECT_TRUE(config->isVisible()) << type;
        Activate(config);
        QTest::keyClick(config, Qt::Key_Left, Qt::AltModifier);
        EXPECT_TRUE(set->isVisible()) << type;
        // The mnemonic of Next.
        Activate(set);
        QTest::keyClick(set, Qt::Key_N, Qt::AltModifier);
        Pump(300);  // a mnemonic presses its button the way a click looks: a moment later
        EXPECT_TRUE(config->isVisible()) << type;
        EXPECT_EQ(config->windowTitle().toStdString(),
                  std::string(type) == "MongoCollectionSetToTable"
                      ? "Similar Collections To 1 Table"
                      : "Collections To Tables");
        // The hook answers the close question with false; it is removed at once so the next kind
        // starts without it.
        SetWizardQuestionHook([](QWidget*, const QString&) { return false; });
        config->close();
        SetWizardQuestionHook(nullptr);
        Pump();
    }
}

// The four conversion kinds that the page and help tests pass to MakeConvertWizard.
const char* const kKinds[] = {"MongoCollectionToTable", "MongoQueryToTable",
                              "MongoCollectionSetToTable", "MongoCollectionSetToTableSet"};

TEST(DesktopServer, EveryWizardPageShowsItsControlsWholeAtEveryFontSize) {
    WizardRig rig("pages");
    rig.InsertMany("things", 1, Person);
    for (double scale : {1.0, 1.5}) {
        ScopedFontScale font(scale);
        for (const char* type : kKinds) {
            // The wizard is not run; each of its pages is shown on its own in turn.
            auto wizard = MakeConvertWizard(rig.context, type);
            // Numbers the pages within a kind for the shot names, such as "MongoQueryToTable-2-"
            // plus the class name and "_150".
            int n = 0;
            for (TWizardDlg* page : wizard->Pages()) {
                page->show();
                Pump();
                EXPECT_TRUE(ClippedTexts(page).isEmpty())
                    << type << " " << page->ClassName() << " at " << scale << ": "
                    << ClippedTexts(page).join(" / ").toStdString();
                EXPECT_TRUE(page->screen()->availableGeometry().contains(page->frameGeometry()))
                    << type << " " << page->ClassName() << " at " << scale << ": "
                    << page->frameGeometry().width() << "x" << page->frameGeometry().height()
                    << " at " << page->frameGeometry().x() << "," << page->frameGeometry().y()
                    << ", least " << page->minimumSizeHint().width() << "x"
                    << page->minimumSizeHint().height();
                if (auto* summary = dynamic_cast<TSummaryDlg*>(page)) {
                    // The rows group keeps to its one row; spare height is not spread into it.
                    auto* rows = qobject_cast<QWidget*>(summary->rbAllRows->parentWidget());
                    // Two pixels over its size hint are allowed.
                    EXPECT_LE(rows->height(), rows->sizeHint().height() + 2) << type;
                }
                if (auto* schema = dynamic_cast<TSelectDestDBSchemaDlg*>(page)) {
                    EXPECT_FALSE(schema->cbbSchema->isVisible()) << "SQLite has no schemas";
                }
                EXPECT_FALSE(page->windowIcon().isNull());
                SaveShot(page, std::string(type) + "-" + std::to_string(++n) + "-" +
                                   page->ClassName() + (scale == 1.0 ? "" : "_150"));
                // Hidden before the next page is shown, so only one page is on screen at a time.
                page->hide();
            }
        }
    }
}

TEST(DesktopServer, EveryWizardPageHasItsOwnHelp) {
    WizardRig rig("help");
    rig.InsertMany("things", 1, Person);
    for (const char* type : kKinds) {
        auto wizard = MakeConvertWizard(rig.context, type);
        QSet<QString> pages;
        for (TWizardDlg* page : wizard->Pages()) {
            page->show();
            // Each page's Help button must open the page that the wizard page names in HelpPage.
            const QString shown = HelpShownAfter([page] { page->btnHelp->click(); });
            EXPECT_EQ(shown, page->HelpPage) << type;
            EXPECT_TRUE(HelpPageExists(shown)) << type << ": " << shown.toStdString();
            Activate(page);
            // F1 on the activated page must open the same help page as its button.
            EXPECT_EQ(HelpShownAfter([page] { QTest::keyClick(page, Qt::Key_F1); }), shown);
            pages << shown;
            page->hide();
        }
        // The set drops repeats, so equal counts mean no two steps of a kind share a help page.
        EXPECT_EQ(pages.size(), static_cast<int>(wizard->Pages().size())) << "one page per step";
    }
    // Closed here, since these tests have no fixture to close it.
    if (THelpWindow* help = THelpWindow::Existing()) help->close();
}

TEST(DesktopServer, CreateTableProposesTypesOfItsOwnList) {
    WizardRig rig("types");
    // Two documents with a string, an integer, a double, a boolean and a date, one field for each
    // type Create Table must propose.
    rig.Insert("mixed", {R"({"name": "a", "count": 3, "price": 2.5, "paid": true,
                             "when": ISODate("2024-03-09T10:00:00Z")})",
                         R"({"name": "b", "count": 4, "price": 3.25, "paid": false,
                             "when": ISODate("2024-03-10T11:30:00Z")})"});
    std::vector<std::string> told;
    // Records each table the wizard reports as changed, for the check after Create Table.
    rig.context.TargetChanged = [&](const std::string&, const std::string& table) {
        told.push_back(table);
    };
    auto wizard = MakeConvertWizard(rig.context, "MongoCollectionToTable");
    wizard->Run();
    auto* source = dynamic_cast<TOpenMongoCollectionDlg*>(wizard->Pages().at(0));
    source->cbbCollection->setCurrentText("mixed");
    source->btnNext->click();
    auto* dest = dynamic_cast<TSetTableDlg*>(wizard->DestPage());
    // No table named "mixed" exists yet, so the table box starts empty.
    EXPECT_EQ(dest->cbbTable->currentText(), "") << "no table of that name yet";
    std::map<std::string, std::string> proposed;
    rig.presenter.onDialog = [&](QDialog* d) {
        auto* dlg = qobject_cast<TCreateTableDlg*>(d);
        // Any dialog other than Create Table is accepted.
        if (!dlg) return int(QDialog::Accepted);  // the result window
        for (int r = 0; r < dlg->grdColumns->rowCount(); ++r) {
            auto* type =
                qobject_cast<QComboBox*>(dlg->grdColumns->cellWidget(r, TCreateTableDlg::colType));
            // An index of -1 means the combo shows text that is not one of its list's types.
            EXPECT_GE(type->currentIndex(), 0)
                << type->currentText().toStdString() << " is not one of the list's types";
            // The proposal is keyed by column name, taken from the dialog's row at the same index.
            proposed[dlg->Rows()[r].Name] = type->currentText().toStdString();
        }
        EXPECT_TRUE(ClippedTexts(dlg).isEmpty()) << ClippedTexts(dlg).join(" / ").toStdString();
        SaveShot(dlg, "TCreateTableDlg_Proposal");
        dlg->OkClicked();
        return dlg->result();
    };
    dest->btnCreateTable->click();
    EXPECT_EQ(proposed["name"], "VARCHAR(255)");
    EXPECT_EQ(proposed["count"], "INTEGER");
    EXPECT_EQ(proposed["price"], "DOUBLE");
    EXPECT_EQ(proposed["paid"], "BOOLEAN");
    // Either date type is accepted.
    EXPECT_TRUE(proposed["when"] == "DATETIME" || proposed["when"] == "TIMESTAMP")
        << proposed["when"];
    EXPECT_EQ(dest->cbbTable->currentText(), "mixed");
    // Creating the table reports it exactly once.
    EXPECT_EQ(told, std::vector<std::string>{"mixed"}) << "the main window is told of the table";

    // The booleans arrive as 1 and 0.
    dest->btnNext->click();
    wizard->SummaryPage()->btnNext->click();
    // SQLite stores true and false as the integers 1 and 0, as typeof shows; ordering by name puts
    // a before b.
    EXPECT_EQ(rig.Rows("select name, paid, typeof(paid) from mixed order by name"),
              (std::vector<std::string>{"a|1|integer", "b|0|integer"}));
}

}  // namespace
}  // namespace quarnel::test
