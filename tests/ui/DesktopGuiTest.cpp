// The desktop side of the windows without a MongoDB server: the bundled help and the Help
// buttons, keyboard access, fitting the screen and large fonts, file dialogs, the look of check
// boxes, the error report of a run and the conversion page's closing lines.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSet>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <filesystem>

#include "GuiTestHelper.h"
#include "log/ExceptionStat.h"
#include "log/Log.h"
#include "rows/DateFormatParser.h"
#include "source/MongoObjectFactory.h"
#include "support/TempDir.h"
#include "ui/ConversionKinds.h"
#include "ui/DesktopLook.h"
#include "ui/HelpWindow.h"
#include "ui/LogonForms.h"
#include "ui/MainForm.h"
#include "ui/RunOutcome.h"
#include "ui/WizardFieldMap.h"
#include "ui/WizardPages.h"
#include "util/Folders.h"

namespace quarnel::test {
namespace {

// Fixture for the tests that need no MongoDB server: each test gets an application, a fresh target
// factory, a temporary folder and a recording presenter, and the tests read what that presenter
// recorded in its Messages, Errors, ErrorDetails and Opened lists.
class DesktopGuiTest : public ::testing::Test {
  protected:
    // The application must exist before any widget of the test is made, so it comes before
    // everything else.
    void SetUp() override {
        EnsureApplication();
        // The target factory is made anew for each test, so a connection that one test opens does
        // not carry into the next.
        target_ = NewTargetFactory();
    }
    void TearDown() override {
        // Existing() gives null when no test opened help, so no help window is made here just to
        // be closed; closing a shown one keeps its page from being read by the next test.
        if (THelpWindow* help = THelpWindow::Existing()) help->close();
        // Lets the close be handled before the next test starts.
        ProcessEvents();
    }
    // Builds a main window over the fixture's MongoDB factory and target factory; the caller owns
    // it and decides when to show it.
    std::unique_ptr<TMainForm> NewMain() {
        auto main = std::make_unique<TMainForm>(mongo_, *target_);
        // Cleared so that showing the window does not first run its logon; none of these tests has
        // a server to log on to.
        main->LogonOnFirstShow = false;
        return main;
    }

    // A temporary folder for files a test writes, such as the SQLite file of the Enter test.
    TempDir dir_;
    TRecordingPresenter presenter_;
    TMongoObjectFactory mongo_;
    // Held by pointer because NewTargetFactory hands back a new factory; SetUp replaces it for
    // each test.
    std::unique_ptr<TDBObjectFactory> target_;
};

// Reads one bundled help page as UTF-8 text.
QString ReadHelp(const QString& file) {
    QFile f(HelpFolder() + QLatin1Char('/') + file);
    // A page that cannot be opened yields an empty string, which then fails the title check of the
    // bundle test.
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

TEST_F(DesktopGuiTest, HelpPagesAreBundledAndTheirLinksResolve) {
    ASSERT_FALSE(HelpFolder().isEmpty());
    // Only the .html files of the help folder count as pages; both the wanted names and the
    // contents list are checked against this list.
    const QStringList pages = QDir(HelpFolder()).entryList({"*.html"}, QDir::Files);
    for (const char* wanted :
         {"index.html", "logon.html", "collection-to-table.html", "query-to-table.html",
          "similar-collections.html", "collections-to-tables.html", "sessions.html",
          "command-line.html", "troubleshooting.html"})
        EXPECT_TRUE(pages.contains(wanted)) << wanted;
    const QRegularExpression link(QStringLiteral("href=\"([^\"]+)\""));
    for (const QString& page : pages) {
        const QString html = ReadHelp(page);
        EXPECT_TRUE(html.contains("<title>")) << page.toStdString();
        // Every href attribute of the page is checked as written, whichever element carries it.
        for (auto m = link.globalMatch(html); m.hasNext();) {
            QString target = m.next().captured(1);
            if (target.contains(':')) continue;  // outside the help
            // An anchor on the same page is made whole with the page name, so "#top" on
            // "logon.html" is checked as "logon.html#top".
            if (target.startsWith('#')) target = page + target;
            EXPECT_TRUE(HelpPageExists(target))
                << page.toStdString() << " -> " << target.toStdString();
        }
    }
    // The contents list names pages that exist.
    THelpWindow& help = THelpWindow::Instance();
    // Each contents entry keeps its file name in Qt::UserRole, apart from the title it shows.
    for (int i = 0; i < help.lstContents->count(); ++i)
        EXPECT_TRUE(pages.contains(help.lstContents->item(i)->data(Qt::UserRole).toString()))
            << help.lstContents->item(i)->text().toStdString();
}

// HelpShownAfter runs the given action and gives back the help page then shown, as a file name
// with any anchor.
TEST_F(DesktopGuiTest, EveryHelpButtonOpensThePageOfItsWindow) {
    auto main = NewMain();
    main->show();
    // The content action of the menu and F1 in the main window both lead to the contents page.
    EXPECT_EQ(HelpShownAfter([&] { main->actContent->trigger(); }), "index.html");
    // F1 goes to the active window, so the main window is activated before the key is sent.
    Activate(main.get());
    EXPECT_EQ(HelpShownAfter([&] { QTest::keyClick(main.get(), Qt::Key_F1); }), "index.html");

    TBrevandLogonForm logon(mongo_, *target_);
    logon.show();
    // The logon window's Help button follows its current page: page 0 gives the MongoDB anchor and
    // page 1 the SQLite one.
    EXPECT_EQ(HelpShownAfter([&] { logon.btnHelp->click(); }), "logon.html#mongodb");
    logon.Pages()->setCurrentIndex(1);
    EXPECT_EQ(HelpShownAfter([&] { logon.btnHelp->click(); }), "logon.html#sqlite");
    // The Help buttons of the embedded forms keep their own anchors whichever page is current, so
    // the MongoDB form's button still gives the MongoDB anchor while page 1 shows.
    EXPECT_EQ(HelpShownAfter([&] { logon.TargetForm()->btnHelp->click(); }), "logon.html#sqlite");
    EXPECT_EQ(HelpShownAfter([&] { logon.MongoForm()->btnHelp->click(); }), "logon.html#mongodb");

    THelpWindow* help = THelpWindow::Existing();
    ASSERT_NE(help, nullptr);
    // The text of the browser proves the page was loaded, and the contents list marks the entry of
    // that same page.
    EXPECT_TRUE(help->browser->toPlainText().contains("SQLite (target)"))
        << "the page itself is shown, not an empty one";
    EXPECT_EQ(help->lstContents->currentItem()->text(), "Logging on");
    // Every page takes its look from the one style sheet beside it.
    QTextBlock heading = help->browser->document()->firstBlock();
    while (heading.isValid() && heading.blockFormat().headingLevel() != 1) heading = heading.next();
    // The walk above ends on an invalid block when the page has no level-1 heading, which stops
    // the test here.
    ASSERT_TRUE(heading.isValid());
    // The colour of the heading's first fragment is compared with the one the style sheet sets for
    // level-1 headings.
    EXPECT_EQ(heading.begin().fragment().charFormat().foreground().color().name(),
              QStringLiteral("#1b4f9c"));
    // A fixed size keeps the screenshot and the clipping check the same on every machine.
    help->resize(900, 600);
    SaveShot(help, "THelpWindow");
    EXPECT_TRUE(ClippedTexts(help).isEmpty()) << ClippedTexts(help).join(" / ").toStdString();
    // Each contents entry must fit: its left edge plus the width of its text may not pass the
    // viewport's width, so an entry at 4 with text 180 wide needs a viewport of at least 184.
    for (int i = 0; i < help->lstContents->count(); ++i)
        EXPECT_LE(help->lstContents->visualItemRect(help->lstContents->item(i)).left() +
                      help->lstContents->fontMetrics().horizontalAdvance(
                          help->lstContents->item(i)->text()),
                  help->lstContents->viewport()->width())
            << help->lstContents->item(i)->text().toStdString();

    // A page that is not there falls back to the contents page.
    EXPECT_EQ(HelpShownAfter([] { ShowHelp("no-such-page.html"); }), "index.html");
}

// Every menu title and every item carries a mnemonic, and no two titles, nor two items of one
// menu, share a letter, compared without case.
TEST_F(DesktopGuiTest, MenusHaveDistinctMnemonicsAndAltOpensThem) {
    auto main = NewMain();
    main->show();
    QSet<QChar> titles;
    for (QAction* menuAction : main->menuBar()->actions()) {
        const QString title = menuAction->text();
        // The title's first ampersand marks its mnemonic; a title without one stops the test,
        // since the letter after it is read next.
        const int amp = static_cast<int>(title.indexOf('&'));
        ASSERT_GE(amp, 0) << title.toStdString();
        EXPECT_FALSE(titles.contains(title[amp + 1].toLower())) << title.toStdString();
        titles << title[amp + 1].toLower();
        QSet<QChar> letters;
        for (QAction* a : menuAction->menu()->actions()) {
            // Separators have no text and are skipped; every other item must carry a mnemonic.
            if (a->isSeparator()) continue;
            const QString text = a->text();
            const int at = static_cast<int>(text.indexOf(QRegularExpression("&[^&]")));
            ASSERT_GE(at, 0) << Plain(title).toStdString() << " > " << text.toStdString();
            // Lower-cased so that "&Open" and "&open" count as the same letter.
            const QChar letter = text[at + 1].toLower();
            EXPECT_FALSE(letters.contains(letter))
                << Plain(title).toStdString() << ": two items with "
                << QString(letter).toStdString();
            letters << letter;
        }
    }
    // Alt+F opens the File menu from the keyboard.
    Activate(main.get());
    // Alt+F is sent to the activated main window.
    QTest::keyClick(main.get(), Qt::Key_F, Qt::AltModifier);
    ProcessEvents();
    // The menu that opened is found as the application's active popup; none means Alt+F opened
    // nothing.
    auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(Plain(popup->title()), "File");
    // Closed so the popup does not outlive the test's window.
    popup->close();
}

TEST_F(DesktopGuiTest, TheMainWindowOpensOnTheScreenAtLargeFonts) {
    // Each window is made and checked at the normal font size and at one and a half times it; the
    // font scale lasts only for one pass of the loop.
    for (double scale : {1.0, 1.5}) {
        ScopedFontScale font(scale);
        auto main = NewMain();
        main->show();
        ProcessEvents();
        // availableGeometry leaves out task bars and docks, so the whole frame, title bar
        // included, must fit the part of the screen that windows may use.
        const QRect screen = main->screen()->availableGeometry();
        EXPECT_TRUE(screen.contains(main->frameGeometry()))
            << scale << ": " << main->frameGeometry().width() << "x"
            << main->frameGeometry().height() << " on " << screen.width() << "x" << screen.height();
        EXPECT_TRUE(ClippedTexts(main.get()).isEmpty())
            << ClippedTexts(main.get()).join(" / ").toStdString();
        // Both tabs of the trees' page are whole, without scroll arrows.
        QTabBar* tabs = main->pgcObjects->tabBar();
        // Tab 1 is the second of the two tabs; its right edge inside the bar means neither tab is
        // pushed out of view.
        EXPECT_LE(tabs->tabRect(1).right(), tabs->width()) << scale;
        // Separate shot names per scale keep the second pass from overwriting the first.
        SaveShot(main.get(), scale == 1.0 ? "TMainForm_LoggedOff" : "TMainForm_LoggedOff_150");
    }
}

TEST_F(DesktopGuiTest, TheLogonWindowShowsWholePathsAtEveryFontSize) {
    for (double scale : {1.0, 1.5}) {
        ScopedFontScale font(scale);
        TBrevandLogonForm logon(mongo_, *target_);
        // Page 1 is the SQLite target page, which holds the file field.
        logon.Pages()->setCurrentIndex(1);
        logon.show();
        ProcessEvents();
        QLineEdit* file = logon.TargetForm()->edtSqliteFile;
        const QString path = QStringLiteral("/home/someone/Documents/Quarnel/shop-2024.db");
        // The field must be at least as wide as the sample path in its current font, so a path of
        // that length shows whole without scrolling.
        EXPECT_GE(file->width(), file->fontMetrics().horizontalAdvance(path)) << scale;
        EXPECT_TRUE(ClippedTexts(&logon).isEmpty())
            << scale << ": " << ClippedTexts(&logon).join(" / ").toStdString();
        const QRect screen = logon.screen()->availableGeometry();
        EXPECT_TRUE(screen.contains(logon.frameGeometry()))
            << scale << ": " << logon.frameGeometry().x() << "," << logon.frameGeometry().y() << " "
            << logon.frameGeometry().width() << "x" << logon.frameGeometry().height() << " min "
            << logon.minimumSizeHint().width() << "x" << logon.minimumSizeHint().height() << " on "
            << screen.width() << "x" << screen.height();
        // The path is set only after the checks, so that the screenshot shows a filled field.
        file->setText(path);
        SaveShot(&logon,
                 scale == 1.0 ? "TBrevandLogonForm_Target" : "TBrevandLogonForm_Target_150");
    }
}

TEST_F(DesktopGuiTest, EnterInALogonFieldConnects) {
    // Inside the logon window Enter presses "Ok", which connects the sides: with no server
    // entered the MongoDB page says so.
    TBrevandLogonForm logon(mongo_, *target_);
    logon.show();
    // An empty server field is the case the logon must refuse with a message.
    logon.MongoForm()->edtServer->setText("");
    logon.MongoForm()->edtServer->setFocus();
    QTest::keyClick(logon.MongoForm()->edtServer, Qt::Key_Return);
    // The refusal reaches the presenter and is the only message it recorded.
    EXPECT_EQ(presenter_.Messages, QStringList({"Please input Server."}));
    // The SQLite page on its own connects on Enter in the file field.
    TSqliteLogonForm single(*target_, true, TFormUseMode::fumSingleLogon);
    single.show();
    single.edtSqliteFile->setText(QString::fromStdString(dir_.file("enter.db")));
    QTest::keyClick(single.edtSqliteFile, Qt::Key_Return);
    // The check reads target_ itself, so the form logged on through the factory it was given.
    EXPECT_TRUE(target_->GetLogon().IsConnected());
}

TEST_F(DesktopGuiTest, FileDialogsStartInTheQuarnelDocumentsFolder) {
    const QString wanted = QString::fromStdString(GetDocumentsFolder()) + "/Quarnel";
    // The folder is removed first so the dialog has to make it; the check after the open dialog
    // proves it was made.
    QDir(wanted).removeRecursively();
    // The filter is given as "description|pattern"; the last two arguments are the default suffix
    // and whether the dialog saves.
    auto open = NewFileDialog(nullptr, "Open", "Sql File (*.sql)|*.sql", "sql", false);
    EXPECT_EQ(QDir(open->directory()).absolutePath(), QDir(wanted).absolutePath());
    EXPECT_TRUE(QFileInfo(wanted).isDir()) << "made when missing";
    // The save dialog must start in the same folder, now that it exists.
    auto save = NewFileDialog(nullptr, "Save", "Sql File (*.sql)|*.sql", "sql", true);
    EXPECT_EQ(save->acceptMode(), QFileDialog::AcceptSave);
    EXPECT_EQ(save->defaultSuffix(), "sql");
    EXPECT_EQ(QDir(save->directory()).absolutePath(), QDir(wanted).absolutePath());
}

// The darkest grey level of the pixels of a check box's indicator.
int DarkestIndicatorGrey(QCheckBox& box) {
    box.show();
    ProcessEvents();
    // grab renders the shown box into a pixmap, which is turned into an image whose pixels can be
    // read.
    const QImage image = box.grab().toImage();
    // The indicator's width from the box's own style decides how much of the image is scanned.
    const int side = box.style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, &box);
    // Starts at 255, the lightest value qGray gives, so any darker pixel lowers it.
    int darkest = 255;
    // Only the top-left square of side plus four pixels is scanned, where the indicator sits in a
    // left-to-right layout; a width of 16 gives 20 by 20 pixels, and the min keeps the scan inside
    // a smaller image.
    for (int y = 0; y < std::min(image.height(), side + 4); ++y)
        for (int x = 0; x < std::min(image.width(), side + 4); ++x)
            darkest = std::min(darkest, qGray(image.pixel(x, y)));
    return darkest;
}

TEST_F(DesktopGuiTest, EmptyCheckBoxesHaveAClearOutline) {
    QCheckBox box(QStringLiteral("Save Password"));
    // Unchecked, so the darkest pixels are those of the outline and not of a check mark.
    box.setChecked(false);
    // The window is light grey; an outline of less than a dark grey disappears in it.
    EXPECT_LT(DarkestIndicatorGrey(box), 110);
    SaveShot(&box, "CheckBox");
}

TEST_F(DesktopGuiTest, TheRunErrorReportShowsTheLoggedErrors) {
    // The error statistics are global: they are made, hooked to the report window, used and freed
    // within the test.
    TExceptionStat::Create();
    TExceptionStat::SetShowHook(ShowRunErrorReport);
    TLog::Global().Error("In GridDataConverter.Execute, no such table: gone");
    TExceptionStat::ReportIfErrors("Convert Has Exception.");
    // The hook is removed and the statistics freed before the asserts, since a failing ASSERT
    // returns at once and would leave both in place for later tests.
    TExceptionStat::SetShowHook(nullptr);
    TExceptionStat::Free();
    // The report's title is the message given to ReportIfErrors; its text goes to ErrorDetails.
    ASSERT_EQ(presenter_.Errors, QStringList({"Convert Has Exception."}));
    // The logged error comes first, the system information after it.
    const QString details = presenter_.ErrorDetails[0];
    // section takes the text up to the first newline, so the logged error must be the report's
    // first line.
    EXPECT_TRUE(
        details.section('\n', 0, 0).contains("In GridDataConverter.Execute, no such table: gone"))
        << details.toStdString();
}

TEST_F(DesktopGuiTest, TheDateFormatListOffersEveryNamedFormat) {
    QTableWidget grid;
    // The grid gets its columns before it is filled; fmDateFormat is the column whose cell holds
    // the date format combo box.
    SetupFieldMapGrid(&grid);
    TFieldMapRow row;
    row.Include = true;
    row.SourceField = "when";
    // An explicit format is set so that the combo must show the row's own choice as current.
    row.DateFormat = "dd.mm.yyyy";
    FillFieldMapGrid(&grid, {row}, {});
    auto* combo = qobject_cast<QComboBox*>(grid.cellWidget(0, fmDateFormat));
    ASSERT_NE(combo, nullptr);
    QStringList offered;
    for (int i = 0; i < combo->count(); ++i) offered << combo->itemText(i);
    // The two detection choices are offered beside the named formats of the table.
    for (const char* always : {"auto detect", "detect per record"})
        EXPECT_TRUE(offered.contains(always)) << always;
    for (const TDateFormatEntry& entry : DateFormatTable())
        EXPECT_TRUE(offered.contains(QString::fromStdString(entry.name))) << entry.name;
    EXPECT_GT(offered.size(), 80);
    EXPECT_EQ(combo->currentText(), "dd.mm.yyyy");
}

// The closing lines of a run as long as they get: a long table name and a long error.
TRunOutcome LongOutcome() {
    TRunOutcome outcome;
    // The outputer writes its batch item into outcome; it is given no second object here.
    TOutcomeBatchOutputer batch(outcome, nullptr);
    outcome.RowsStarted();
    // The first error is long and full of commas so the details must wrap; the second names the
    // bad-row file that the outcome test expects as a link.
    outcome.StatusError(
        "Write Data Error, at:  Row 17, Col: 3 [delivery_address], Value: "
        "Flat 12, 4th floor, Rue des Longues Fenetres 1234, Bruxelles",
        1);
    outcome.StatusError(
        "Please see the Bad File: /home/someone/Documents/Quarnel/"
        "customer_orders_archive_2024.csv.",
        3);
    outcome.RowsFinished(3);
    // The batch item gives the table name, its Partly status and 2497 written rows, which the page
    // shows as "Partly converted" and "Rows written: <b>2497</b>".
    batch.BeginItem("customer_orders_archive_2024");
    batch.SetStatus(TConvertOutcome::Partly);
    batch.SetConvertedCount(2497);
    batch.SetDestName("customer_orders_archive_2024");
    return outcome;
}

TEST_F(DesktopGuiTest, TheConversionPageShowsItsClosingLinesWholeAtLargeFonts) {
    // The outcome is built once, outside the loop; each scale gets a new page over it.
    const TRunOutcome outcome = LongOutcome();
    for (double scale : {1.0, 1.5}) {
        ScopedFontScale font(scale);
        TOutputDlg page;
        // "Convert Data" is at index 3 of the four steps, so the last step is shown as current.
        page.SetSteps({"Open Source", "Set Target", "Summary", "Convert Data"}, 3);
        // The labels get the longest texts a run sets, so the clipping check covers the widest
        // case.
        page.lblPercent->setText("100 %");
        page.lblStatus->setText(
            "2497 records,    Elapsed: 00:00:03.    Form Mongo Collection: "
            "customer_orders_archive_2024,    To Table: [customer_orders_archive_2024].    "
            "3 rows can not convert.");
        page.lblError->setText("Error, please see the messages below.");
        page.ShowOutcome(outcome, "/home/someone/Documents/Quarnel/customer_orders.log");
        page.show();
        ProcessEvents();
        EXPECT_TRUE(ClippedTexts(&page).isEmpty())
            << scale << ": " << ClippedTexts(&page).join(" / ").toStdString();
        // The whole frame must also fit the usable screen at both font sizes.
        EXPECT_TRUE(page.screen()->availableGeometry().contains(page.frameGeometry()));
        SaveShot(&page, scale == 1.0 ? "TOutputDlg_Outcome" : "TOutputDlg_Outcome_150");
    }
}

TEST_F(DesktopGuiTest, TheOutcomeNamesTheVerdictAndLinksTheFiles) {
    TOutputDlg page;
    // A temporary outcome is enough here, since the checks read only the label texts made from it.
    page.ShowOutcome(LongOutcome(), "/tmp/run.log");
    EXPECT_TRUE(page.fraOutcome->isVisibleTo(&page));
    EXPECT_EQ(page.lblOutcome->text(), "Partly converted");
    const QString details = page.lblOutcomeDetails->text();
    EXPECT_TRUE(details.contains("Rows written: <b>2497</b>")) << details.toStdString();
    EXPECT_TRUE(details.contains("Rows rejected: <b>3</b>"));
    EXPECT_TRUE(details.contains("Table: customer_orders_archive_2024"));
    EXPECT_TRUE(details.contains("Error: Write Data Error"));
    // The rejected-row file opens with the desktop's program when its link is clicked.
    const QString link =
        QUrl::fromLocalFile("/home/someone/Documents/Quarnel/customer_orders_archive_2024.csv")
            .toString();
    EXPECT_TRUE(details.contains(link)) << details.toStdString();
    // Emitting the label's linkActivated signal acts as a click; the page hands the local path to
    // the presenter, which records it in Opened.
    emit page.lblOutcomeDetails->linkActivated(link);
    EXPECT_EQ(presenter_.Opened,
              QStringList({"/home/someone/Documents/Quarnel/customer_orders_archive_2024.csv"}));
    // ClearOutcome hides the outcome frame again.
    page.ClearOutcome();
    EXPECT_FALSE(page.fraOutcome->isVisibleTo(&page));
}

}  // namespace
}  // namespace quarnel::test
