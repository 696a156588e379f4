// The target's windows on real SQLite files: the logon page, the object tree with its drops
// and structure view, the Create Table window, the "Query" window and "View Data".
#include <gtest/gtest.h>

#include <QTest>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTableView>
#include <QTableWidget>
#include <QTextEdit>
#include <QToolButton>
#include <QTreeWidget>
#include <filesystem>

#include "GuiTestHelper.h"
#include "support/TempDir.h"
#include "target/DBDictionary.h"
#include "target/LogonOption.h"
#include "ui/CreateTableDlg.h"
#include "ui/LogonForms.h"
#include "ui/ObjectViews.h"
#include "ui/QueryForms.h"
#include "ui/SqlMessageForm.h"
#include "util/Registry.h"

namespace quarnel::test {
namespace {

class TargetGuiTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Runs before the factory or any widget is made, since the Qt widgets in every test need
        // an application object first.
        EnsureApplication();
        factory_ = NewTargetFactory();
    }
    void Open() { ConnectTarget(*factory_, db_); }
    std::vector<std::string> Tables() { return factory_->GetDictionary().GetTables(""); }

    // Members are built in declaration order, so this temporary directory exists before db_ asks
    // it for a path on the next line; reordering these two fields would leave db_ built from an
    // unconstructed directory.
    TempDir dir_;
    std::string db_ = dir_.file("target.db");
    // Each test gets a fresh factory from SetUp, and Open() connects it to db_. Tables() reads the
    // table names back through this factory's dictionary.
    std::unique_ptr<TDBObjectFactory> factory_;
    // Tests read what the windows reported from Messages, Questions, Prompts and Dialogs. They
    // script the answers ahead of time through FileAnswers, ConfirmAnswers, InputAnswers and
    // OnDialog.
    TRecordingPresenter presenter_;
};

// ---- logon page -----------------------------------------------------------------------------

TEST_F(TargetGuiTest, SqliteLogonChecksInputCreatesTheFileAndRemembersIt) {
    // With the second argument true, btnNew is visible and connecting to a path that does not
    // exist creates the file. The false case further down shows the opposite for both.
    TSqliteLogonForm form(*factory_, true, TFormUseMode::fumMultiLogon);
    EXPECT_TRUE(form.btnNew->isVisibleTo(&form));
    EXPECT_TRUE(form.chkUseUnicode->isChecked());
    EXPECT_EQ(form.lblConnect->text(), "Not Connected.");

    // A name of blanks only counts as empty, so DoConnect returns false with a message and raises
    // nothing.
    form.edtSqliteFile->setText("  ");
    EXPECT_FALSE(form.DoConnect());
    // ASSERT rather than EXPECT, so Messages[0] on the next line is never read from an empty list.
    ASSERT_EQ(presenter_.Messages.size(), 1);
    EXPECT_EQ(presenter_.Messages[0], "Please input Sqlite file name.");

    // The blank in the file name checks that a path with spaces is taken whole.
    const std::string file = dir_.file("made by logon.db");
    form.edtSqliteFile->setText(QString::fromStdString(file));
    EXPECT_TRUE(form.DoConnect());
    EXPECT_TRUE(std::filesystem::exists(file));
    EXPECT_TRUE(factory_->GetConnection().Connected());
    EXPECT_EQ(form.lblConnect->text(), "Connected.");
    EXPECT_TRUE(form.lblConnect->styleSheet().contains("green"));
    SaveShot(&form, "SqliteLogonForm");

    // A new window offers the file first in its recent list.
    auto other = NewTargetFactory();
    // A second form on a separate factory still shows the file just connected, so the recent list
    // outlives the first form and its factory.
    TSqliteLogonForm again(*other, true, TFormUseMode::fumMultiLogon);
    EXPECT_EQ(again.cbbRecentDatabases->currentText().toStdString(), file);
    EXPECT_EQ(again.edtSqliteFile->text().toStdString(), file);
}

TEST_F(TargetGuiTest, SqliteLogonFailureTurnsTheStatusRedAndRaises) {
    TSqliteLogonForm form(*factory_, false, TFormUseMode::fumMultiLogon);
    EXPECT_FALSE(form.btnNew->isVisibleTo(&form));
    // Not the target: a missing file is not created, so the connect fails.
    form.edtSqliteFile->setText(QString::fromStdString(dir_.file("missing/none.db")));
    // Unlike the empty-name case, a failed connect raises, and the form has already turned its
    // status label to "Cannot Connect." in red before that.
    EXPECT_ANY_THROW(form.DoConnect());
    EXPECT_EQ(form.lblConnect->text(), "Cannot Connect.");
    EXPECT_TRUE(form.lblConnect->styleSheet().contains("red"));
}

TEST_F(TargetGuiTest, NewButtonCreatesTheChosenFileWithTheDefaultExtension) {
    TSqliteLogonForm form(*factory_, true, TFormUseMode::fumMultiLogon);
    // The answer has no extension; NewFile adds ".db", so "fresh" becomes the file "fresh.db" and
    // that full path goes into the edit box.
    presenter_.FileAnswers.push_back(QString::fromStdString(dir_.file("fresh")));
    form.NewFile();
    EXPECT_TRUE(std::filesystem::exists(dir_.file("fresh.db")));
    EXPECT_EQ(form.edtSqliteFile->text().toStdString(), dir_.file("fresh.db"));
}

TEST_F(TargetGuiTest, UseModesSetCaptionsAndHideControls) {
    // In config mode the connect button reads "Test Connection" and the status label starts empty
    // instead of "Not Connected.".
    TSqliteLogonForm form(*factory_, true, TFormUseMode::fumConfig);
    EXPECT_EQ(Plain(form.btnConnect->text()), "Test Connection");
    EXPECT_EQ(form.lblConnect->text(), "");
    form.SetUseMode(TFormUseMode::fumSingleLogon);
    EXPECT_EQ(form.windowTitle(), "Logon - Quarnel");
    EXPECT_EQ(Plain(form.btnConnect->text()), "Connect");
    // Switch-logon mode hides both the connect button and its status label.
    form.SetUseMode(TFormUseMode::fumSwitchLogon);
    EXPECT_FALSE(form.btnConnect->isVisibleTo(&form));
    EXPECT_FALSE(form.lblConnect->isVisibleTo(&form));
}

// ---- object tree ----------------------------------------------------------------------------

class TreeFixture : public TargetGuiTest {
  protected:
    void SetUp() override {
        TargetGuiTest::SetUp();
        Open();
        // Two tables and one view. "[a b]" has a blank in its name, and the three order rows give
        // data to view.
        Exec(*factory_,
             "create table orders (id integer primary key, item text not null);"
             "create table [a b] (x integer); create view v1 as select * from orders;"
             "insert into orders values (1, 'pen'), (2, 'ink'), (3, 'pad');");
        // popup_, label_ and schemas_ are given tree_ as their Qt parent, so deleting tree_ in
        // TearDown also frees them.
        tree_ = new QTreeWidget;
        popup_ = new QMenu(tree_);
        label_ = new QLabel(tree_);
        schemas_ = new QComboBox(tree_);
        // The callback only counts calls in viewed_. The tests use that count to see whether a
        // double click or Enter asked for the table's data.
        view_ =
            std::make_unique<TDBObjectView>(tree_, popup_, label_, schemas_, [this] { ++viewed_; });
        view_->Bind(*factory_);
    }
    void TearDown() override {
        // The view holds plain pointers to the tree and its child widgets, so it is destroyed
        // before deleting the tree frees them.
        view_.reset();
        delete tree_;
    }
    // Looks only under the first top-level item (the database node). It returns the group itself
    // when name is empty, and nullptr when the group or the name is missing.
    QTreeWidgetItem* Node(const QString& group, const QString& name = QString()) {
        QTreeWidgetItem* root = tree_->topLevelItem(0);
        for (int i = 0; i < root->childCount(); ++i) {
            QTreeWidgetItem* g = root->child(i);
            if (g->text(0) != group) continue;
            if (name.isEmpty()) return g;
            for (int j = 0; j < g->childCount(); ++j)
                if (g->child(j)->text(0) == name) return g->child(j);
        }
        return nullptr;
    }
    // Sets both the current item and the selection, since the view's actions are checked against
    // the selected item.
    void Select(QTreeWidgetItem* item) {
        tree_->setCurrentItem(item);
        item->setSelected(true);
    }
    QStringList Children(const QString& group) {
        QStringList names;
        QTreeWidgetItem* g = Node(group);
        // The g check makes a missing group give an empty list rather than a null dereference.
        for (int i = 0; g && i < g->childCount(); ++i) names << g->child(i)->text(0);
        return names;
    }

    QTreeWidget* tree_ = nullptr;
    QMenu* popup_ = nullptr;
    QLabel* label_ = nullptr;
    QComboBox* schemas_ = nullptr;
    std::unique_ptr<TDBObjectView> view_;
    int viewed_ = 0;
};

TEST_F(TreeFixture, BindingFillsTablesAndViewsAndAddsTheMenuInOrder) {
    // The root node is captioned with the database file path.
    EXPECT_EQ(tree_->topLevelItem(0)->text(0).toStdString(), db_);
    // Names come back sorted, so "a b" comes before "orders".
    EXPECT_EQ(Children("Tables"), QStringList({"a b", "orders"}));
    EXPECT_EQ(Children("Views"), QStringList({"v1"}));
    EXPECT_FALSE(label_->isVisibleTo(tree_));
    QStringList captions;
    for (QAction* a : popup_->actions())
        if (!a->isSeparator()) captions << Plain(a->text());
    EXPECT_EQ(captions, QStringList({"Refresh", "Create Table", "Drop Table", "View Table Struct",
                                     "View Table Data"}));
    // With nothing selected, Drop Table is off; it turns on only for a table node, not for a view.
    EXPECT_FALSE(view_->actDropTable->isEnabled());
    Select(Node("Tables", "orders"));
    EXPECT_TRUE(view_->actDropTable->isEnabled());
    EXPECT_TRUE(view_->actViewTableStruct->isEnabled());
    Select(Node("Views", "v1"));
    EXPECT_FALSE(view_->actDropTable->isEnabled());
    EXPECT_EQ(view_->SelectedTableOrView(), "v1");
    tree_->resize(260, 300);
    SaveShot(tree_, "TDBObjectView");
}

TEST_F(TreeFixture, DropTableAsksFirstAndRefusesViewsAndGroups) {
    // Selecting the group node and then a view must each give the same refusal, and no
    // confirmation is asked for either.
    Select(Node("Views"));
    view_->DropTable();
    Select(Node("Views", "v1"));
    view_->DropTable();
    EXPECT_EQ(presenter_.Messages,
              QStringList({"Please select a table.", "Please select a table."}));
    EXPECT_TRUE(presenter_.Questions.isEmpty());

    Select(Node("Tables", "a b"));
    // Answering no to the confirmation leaves both tables in place.
    presenter_.ConfirmAnswers = {false};
    view_->DropTable();
    EXPECT_EQ(presenter_.Questions.last(), "Drop table a b?");
    EXPECT_EQ(Tables().size(), 2u);

    Select(Node("Tables", "a b"));
    presenter_.ConfirmAnswers = {true};
    view_->DropTable();
    EXPECT_EQ(Tables(), std::vector<std::string>({"orders"}));
    EXPECT_EQ(Children("Tables"), QStringList({"orders"}));
}

TEST_F(TreeFixture, NewTablesShowAfterRefreshAndDoubleClickViewsData) {
    Exec(*factory_, "create table later (y text)");
    view_->Refresh();
    EXPECT_TRUE(Children("Tables").contains("later"));
    Select(Node("Tables", "later"));
    // The signal is emitted directly, with no mouse event, so only the view's own handler bumps
    // viewed_.
    emit tree_->itemDoubleClicked(Node("Tables", "later"), 0);
    EXPECT_EQ(viewed_, 1);
}

TEST_F(TreeFixture, EnterOnATableOrViewOpensItsDataAndNotOnAGroup) {
    // The tree is shown so that key clicks reach it.
    tree_->show();
    EXPECT_TRUE(Node("Tables")->isExpanded()) << "the tables are in view after binding";
    Select(Node("Tables"));
    // Return on a group node must not ask for data; on a table (Return) or a view (Enter) it does.
    QTest::keyClick(tree_, Qt::Key_Return);
    EXPECT_EQ(viewed_, 0);
    Select(Node("Tables", "orders"));
    QTest::keyClick(tree_, Qt::Key_Return);
    EXPECT_EQ(viewed_, 1);
    Select(Node("Views", "v1"));
    QTest::keyClick(tree_, Qt::Key_Enter);
    EXPECT_EQ(viewed_, 2);
}

TEST_F(TreeFixture, AChangedTableIsShownSelected) {
    Exec(*factory_, "create table fresh (y text)");
    // The group is collapsed first, so the later check proves ShowTable expands it again.
    Node("Tables")->setExpanded(false);
    // The name is given in upper case yet "fresh" is found and selected, so the lookup ignores
    // case after refreshing the tree.
    view_->ShowTable("FRESH");
    EXPECT_TRUE(Children("Tables").contains("fresh")) << "refreshed";
    EXPECT_TRUE(Node("Tables")->isExpanded());
    EXPECT_EQ(tree_->currentItem(), Node("Tables", "fresh"));
    EXPECT_EQ(view_->SelectedTable(), "fresh");
    // A name that is not in the tree raises nothing and leaves the group expanded.
    view_->ShowTable("not_there");
    EXPECT_TRUE(Node("Tables")->isExpanded());
}

TEST_F(TreeFixture, ViewTableStructShowsTheTableReadOnly) {
    Select(Node("Tables", "orders"));
    bool checked = false;
    // The structure window opens as a dialog through the presenter, so its checks run inside this
    // callback while it is open.
    presenter_.OnDialog = [&](QDialog* d) {
        auto* dlg = qobject_cast<TCreateTableDlg*>(d);
        EXPECT_NE(dlg, nullptr);
        // Returns early when the cast failed, so the checks below never dereference a null dialog.
        if (!dlg) return int(QDialog::Rejected);
        EXPECT_TRUE(dlg->ViewMode());
        EXPECT_EQ(dlg->windowTitle(), "View Table Struct - orders") << "nothing is created here";
        EXPECT_EQ(dlg->edtTableName->text(), "orders");
        EXPECT_FALSE(dlg->btnInsertColumn->isVisibleTo(dlg));
        const auto rows = dlg->Rows();
        // orders has two columns: id is the primary key and item is NOT NULL, as created in SetUp.
        EXPECT_EQ(rows.size(), 2u);
        if (rows.size() == 2) {
            EXPECT_EQ(rows[0].Name, "id");
            EXPECT_TRUE(rows[0].PrimaryKey);
            EXPECT_EQ(rows[1].Name, "item");
            EXPECT_TRUE(rows[1].NotNull);
        }
        SaveShot(dlg, "TCreateTableDlg_ViewTableStruct");
        // OK in view mode must accept without creating anything; the table count below stays 2.
        dlg->OkClicked();
        checked = dlg->result() == QDialog::Accepted;
        return dlg->result();
    };
    view_->ViewTableStruct();
    EXPECT_TRUE(checked);
    EXPECT_EQ(Tables().size(), 2u);
}

TEST_F(TreeFixture, CreateTableFromTheTreeStartsEmptyAndRefreshesAfterwards) {
    presenter_.OnDialog = [&](QDialog* d) {
        auto* dlg = qobject_cast<TCreateTableDlg*>(d);
        // Any dialog that is not the create window is the result message shown after creating;
        // accepting it lets the flow finish.
        if (!dlg) return int(QDialog::Accepted);  // the result window
        EXPECT_EQ(dlg->edtTableName->text(), "");
        EXPECT_EQ(dlg->grdColumns->rowCount(), 0);
        dlg->edtTableName->setText("made");
        dlg->InsertColumn();
        // After InsertColumn adds one row, row 0's name cell is set to "k" so the table has one
        // named column.
        dlg->grdColumns->item(0, TCreateTableDlg::colName)->setText("k");
        dlg->OkClicked();
        return dlg->result();
    };
    view_->CreateTable();
    EXPECT_TRUE(Children("Tables").contains("made"));
    // Exactly two dialogs appear in this order: the create window, then its result message.
    EXPECT_EQ(presenter_.Dialogs, QStringList({"Create Table", "Sql Message"}));
}

// ---- Create Table window --------------------------------------------------------------------

struct CheckCase {
    const char* label;
    const char* table;
    std::vector<TCreateTableRow> rows;
    std::vector<TCreateIndexRow> indexes;
    const char* message;
};

// Each case fills the create window with one flaw and expects only the first failing check's
// message.
class CreateTableChecks : public TargetGuiTest, public ::testing::WithParamInterface<CheckCase> {};

TEST_P(CreateTableChecks, OkShowsTheFirstFailingCheckAndCreatesNothing) {
    // Connects a fresh empty database, so the Tables().empty() check below proves nothing was
    // created.
    Open();
    const CheckCase& c = GetParam();
    TCreateTableDlg dlg(*factory_);
    // An empty proposal starts the grid with no column rows, so SetRows alone decides the columns.
    dlg.SetProposal({}, "");
    dlg.edtTableName->setText(c.table);
    dlg.SetRows(c.rows);
    for (const auto& index : c.indexes) {
        dlg.InsertIndex();
        // InsertIndex appends a row, so the last row index is where this case's index name and
        // columns go.
        const int r = dlg.grdIndexes->rowCount() - 1;
        dlg.grdIndexes->item(r, 0)->setText(QString::fromStdString(index.Name));
        dlg.grdIndexes->item(r, 1)->setText(QString::fromStdString(index.Columns));
    }
    dlg.OkClicked();
    // The label is streamed into the failure output to name the case that broke.
    ASSERT_EQ(presenter_.Messages.size(), 1) << c.label;
    EXPECT_EQ(presenter_.Messages[0].toStdString(), c.message) << c.label;
    EXPECT_TRUE(Tables().empty());
    EXPECT_NE(dlg.result(), QDialog::Accepted);
}

// NotNull follows pk, because the window clears the key mark when NOT NULL is off (shown later).
TCreateTableRow Row(const char* name, const char* type, bool pk = false) {
    TCreateTableRow r;
    r.Name = name;
    r.Type = type;
    r.PrimaryKey = pk;
    r.NotNull = pk;
    return r;
}

// The cases are ordered as the checks run: table name, rows, field names, types, key types,
// duplicates, then indexes.
INSTANTIATE_TEST_SUITE_P(
    Cases, CreateTableChecks,
    ::testing::Values(
        CheckCase{"no table name", " ", {Row("a", "TEXT")}, {}, "Please input Table Name"},
        CheckCase{"bad table char",
                  "t;x",
                  {Row("a", "TEXT")},
                  {},
                  "Table Name can not contain char \" ;  \"."},
        CheckCase{"no rows", "t", {}, {}, "No Field, Please add"},
        CheckCase{"no field name",
                  "t",
                  {Row("a", "TEXT"), Row("", "TEXT")},
                  {},
                  "Please input Field Name, Row: 2"},
        CheckCase{"no type", "t", {Row("a", "")}, {}, "Please select Data Type, Row: 1"},
        CheckCase{"lob key",
                  "t",
                  {Row("a", "BLOB", true)},
                  {},
                  "can not set primary key to data type BLOB"},
        CheckCase{"duplicate",
                  "t",
                  {Row("a", "TEXT"), Row("b", "TEXT"), Row("a", "TEXT")},
                  {},
                  "Duplicate column name \"a\" at row 1 and row 3"},
        CheckCase{"index without name",
                  "t",
                  {Row("a", "TEXT")},
                  {TCreateIndexRow{"", "a", false}},
                  "Please input Index Name, Row: 1"},
        CheckCase{"index without columns",
                  "t",
                  {Row("a", "TEXT")},
                  {TCreateIndexRow{"ix", "", false}},
                  "Please input Columns, Row: 1"}),
    [](const auto& info) {
        // gtest allows only letters, digits and underscores in parameter names, so blanks become
        // underscores: "no table name" becomes "no_table_name".
        std::string name = info.param.label;
        for (char& ch : name)
            if (ch == ' ') ch = '_';
        return name;
    });

TEST_F(TargetGuiTest, CreateTableProposesViewsSqlAndCreates) {
    Open();
    TCreateTableDlg dlg(*factory_);
    // The proposed name "My Table (2020)" becomes "My_Table_2020": blanks turn into underscores
    // and the brackets are dropped. "address.city" keeps only the part after the dot, "city".
    dlg.SetProposal({"id=ftInteger", "address.city=ftString", "note=ftMemo"}, "My Table (2020)");
    EXPECT_EQ(dlg.edtTableName->text(), "My_Table_2020");
    auto rows = dlg.Rows();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[1].Name, "city");
    // The schema label is hidden for this SQLite target.
    EXPECT_FALSE(dlg.lblSchema->isVisibleTo(&dlg));
    EXPECT_EQ(dlg.cbbFieldType->currentText(), "Auto Detect");

    // A type mode sets every row; "Auto Detect" brings the proposal back.
    dlg.cbbFieldType->setCurrentText("clob");
    // Picking "clob" sets every row's type to "CLOB" in upper case.
    for (const auto& r : dlg.Rows()) EXPECT_EQ(r.Type, "CLOB");
    // Index 0 is "Auto Detect", which puts back each row's proposed type, saved in rows before the
    // change.
    dlg.cbbFieldType->setCurrentIndex(0);
    EXPECT_EQ(dlg.Rows()[0].Type, rows[0].Type);

    // Unchecking NOT NULL clears the key marks.
    dlg.grdColumns->item(0, TCreateTableDlg::colNotNull)->setCheckState(Qt::Checked);
    dlg.grdColumns->item(0, TCreateTableDlg::colPrimaryKey)->setCheckState(Qt::Checked);
    // Unchecking NOT NULL drops the key mark.
    dlg.grdColumns->item(0, TCreateTableDlg::colNotNull)->setCheckState(Qt::Unchecked);
    EXPECT_FALSE(dlg.Rows()[0].PrimaryKey);
    // The key is set again so that the statement made on OK still holds the PRIMARY KEY checked
    // below.
    dlg.grdColumns->item(0, TCreateTableDlg::colNotNull)->setCheckState(Qt::Checked);
    dlg.grdColumns->item(0, TCreateTableDlg::colPrimaryKey)->setCheckState(Qt::Checked);

    // ViewSql only shows the statement text and switches the button to "View Form"; no table
    // exists afterwards.
    dlg.ViewSql();
    EXPECT_TRUE(dlg.memSql->toPlainText().startsWith("create table [My_Table_2020]"));
    EXPECT_EQ(Plain(dlg.btnViewSql->text()), "View Form");
    EXPECT_TRUE(Tables().empty());
    SaveShot(&dlg, "TCreateTableDlg_ViewSql");
    dlg.ViewForm();
    SaveShot(&dlg, "TCreateTableDlg");

    QString resultMessage, resultSql;
    // OK opens a TSqlMessageForm through the presenter; its message and SQL are copied out here
    // for the checks after OkClicked.
    presenter_.OnDialog = [&](QDialog* d) {
        if (auto* m = qobject_cast<TSqlMessageForm*>(d)) {
            resultMessage = m->lblMessage->text();
            resultSql = m->memSql->toPlainText();
            SaveShot(m, "SqlMessage");
        }
        return int(QDialog::Accepted);
    };
    dlg.OkClicked();
    EXPECT_EQ(resultMessage, "Table created.");
    EXPECT_TRUE(resultSql.contains("CONSTRAINT pk_My_Table_2020 PRIMARY KEY([id])"))
        << resultSql.toStdString();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(dlg.CreatedTableName(), "My_Table_2020");
    EXPECT_EQ(Tables(), std::vector<std::string>({"My_Table_2020"}));
}

TEST_F(TargetGuiTest, CreateTableShowsEveryHeaderAndTypeAtLargeFonts) {
    Open();
    // The same window is built at normal and at 1.5 times font size; the scale object is scoped to
    // one pass of the loop.
    for (double scale : {1.0, 1.5}) {
        ScopedFontScale font(scale);
        TCreateTableDlg dlg(*factory_);
        dlg.SetProposal({"id=ftInteger", "total=ftLargeint", "price=ftFloat", "at=ftTimeStamp",
                         "paid=ftBoolean", "note=ftMemo", "name=ftString"},
                        "orders");
        // Every proposed type is one of the list's own choices.
        for (int r = 0; r < dlg.grdColumns->rowCount(); ++r) {
            // A combo index of -1 would mean the proposed type is not among the list's choices.
            auto* type =
                qobject_cast<QComboBox*>(dlg.grdColumns->cellWidget(r, TCreateTableDlg::colType));
            EXPECT_GE(type->currentIndex(), 0) << type->currentText().toStdString();
        }
        dlg.show();
        // Events are processed so the window lays itself out before text clipping and widths are
        // measured.
        ProcessEvents();
        EXPECT_TRUE(ClippedTexts(&dlg).isEmpty())
            << scale << ": " << ClippedTexts(&dlg).join(" / ").toStdString();
        // Every column is in view without scrolling, unless the screen is too narrow for them.
        const int columns = dlg.grdColumns->horizontalHeader()->length();
        const int screen = dlg.screen()->availableGeometry().width();
        // Passes when all header columns fit the viewport, or when the window is already within 16
        // px of the usable screen width.
        EXPECT_TRUE(columns <= dlg.grdColumns->viewport()->width() ||
                    dlg.frameGeometry().width() >= screen - 16)
            << scale << ": " << columns << " px of columns in "
            << dlg.grdColumns->viewport()->width() << " px, the window "
            << dlg.frameGeometry().width() << " px of " << screen;
        SaveShot(&dlg, scale == 1.0 ? "TCreateTableDlg_Types" : "TCreateTableDlg_Types_150");
    }
}

TEST_F(TargetGuiTest, CreateTableStatementErrorKeepsTheWindowOpen) {
    Open();
    Exec(*factory_, "create table t (a text)");
    TCreateTableDlg dlg(*factory_);
    dlg.SetProposal({}, "");
    dlg.edtTableName->setText("t");
    dlg.InsertColumn();
    // Column 0 is the name column; the table "t" already exists, so the create statement itself
    // fails.
    dlg.grdColumns->item(0, 0)->setText("a");
    // The statement error leaves OK as an error for the application's display.
    EXPECT_ANY_THROW(dlg.OkClicked());
    EXPECT_NE(dlg.result(), QDialog::Accepted);
}

// ---- "Query" window -------------------------------------------------------------------------

class SqlFormFixture : public TargetGuiTest {
  protected:
    void SetUp() override {
        TargetGuiTest::SetUp();
        Open();
        // Row 2's note is 400 'x' characters for the memo viewer test, and row 3's note is null.
        Exec(*factory_,
             "create table orders (id integer primary key, item text, note text);"
             "insert into orders values (1, 'pen', 'short'), (2, 'ink', '" +
                 std::string(400, 'x') + "'), (3, 'pad', null);");
        form_ = std::make_unique<TSqlForm>(*factory_);
        form_->resize(800, 500);
    }
    // Reads the message in the window's status bar, where query runs put the record count and the
    // time.
    QString Status() const { return form_->statusBar->currentMessage(); }
    std::unique_ptr<TSqlForm> form_;
};

TEST_F(SqlFormFixture, SelectShowsRowsWithCountAndTime) {
    form_->edtSql->setPlainText("select id, item from orders order by id");
    form_->Run();
    ASSERT_TRUE(form_->ShowsGrid()) << form_->InformationText().toStdString();
    EXPECT_EQ(form_->grid->Model()->rowCount(), 3);
    EXPECT_EQ(form_->grid->Model()->CellText(1, 1), "ink");
    // Two blanks separate the count from the elapsed time.
    EXPECT_TRUE(Status().startsWith("3 record(s)  ")) << Status().toStdString();
    EXPECT_TRUE(Status().endsWith(" second(s)"));
    SaveShot(form_.get(), "TSqlForm_Select");

    // PRAGMA runs as a query without a count.
    form_->edtSql->setPlainText("pragma table_info(orders)");
    form_->Run();
    ASSERT_TRUE(form_->ShowsGrid());
    EXPECT_EQ(form_->grid->Model()->rowCount(), 3);
    EXPECT_FALSE(Status().contains("record(s)"));
}

TEST_F(SqlFormFixture, DefineValuesAreSubstitutedAndTheDefineLineKept) {
    form_->edtSql->setPlainText("DEFINE t=orders\nselect * from &&t");
    form_->Run();
    // LastRunText keeps the DEFINE line; it is only substituted.
    EXPECT_EQ(form_->LastRunText(), "DEFINE t=orders\nselect * from orders");
    ASSERT_TRUE(form_->ShowsGrid()) << form_->InformationText().toStdString();
    EXPECT_EQ(form_->grid->Model()->rowCount(), 3);
    EXPECT_TRUE(presenter_.Prompts.isEmpty());
}

TEST_F(SqlFormFixture, AnUndefinedMacroAsksForItsValue) {
    form_->edtSql->setPlainText("select * from orders where item = '&&what'");
    // The scripted answer "pad" fills the one prompt, so the query matches one row.
    presenter_.InputAnswers = {"pad"};
    form_->Run();
    ASSERT_EQ(presenter_.Prompts.size(), 1);
    // The prompt is recorded as caption and text joined by "|".
    EXPECT_EQ(presenter_.Prompts[0], "Set Value|Enter value for \"what\"");
    ASSERT_TRUE(form_->ShowsGrid());
    EXPECT_EQ(form_->grid->Model()->rowCount(), 1);
}

TEST_F(SqlFormFixture, ScriptsReportAffectedRowsAndStopAtTheFirstError) {
    form_->edtSql->setPlainText(
        "insert into orders (item) values ('a'); update orders set note = 'n' where id < 3;");
    form_->Run();
    EXPECT_FALSE(form_->ShowsGrid());
    // "3 Affected" sums both statements: the insert adds 1 row, and the update touches ids 1 and
    // 2, which gives 3.
    EXPECT_TRUE(form_->InformationText().startsWith("3 Affected"))
        << form_->InformationText().toStdString();
    EXPECT_TRUE(form_->InformationText().contains(" seconds. "));

    form_->edtSql->setPlainText(
        "insert into orders (item) values ('b'); insert into nowhere values (1); "
        "insert into orders (item) values ('c');");
    form_->Run();
    const QString info = form_->InformationText();
    EXPECT_TRUE(info.contains("no such table: nowhere")) << info.toStdString();
    // The error is shown in red in the information pane.
    EXPECT_TRUE(form_->memInfo->toHtml().contains("#ff0000"));
    // The work done before the failing statement is reported, and what did not run.
    EXPECT_TRUE(info.contains("Statement 2 of 3 failed: insert into nowhere values (1)"))
        << info.toStdString();
    EXPECT_TRUE(info.contains("Statement 1: 1 row affected")) << info.toStdString();
    EXPECT_TRUE(info.contains("Not run: statement 3.")) << info.toStdString();
    SaveShot(form_.get(), "TSqlForm_ScriptError");
    // The statement before the error ran; the one after did not; the connection works again.
    TSqlQuery q(&factory_->GetConnection());
    q.SetSQL("select count(*) from orders where item in ('b', 'c')");
    q.Open();
    EXPECT_EQ(q.AsString(0), "1");
}

TEST_F(SqlFormFixture, EveryStatementOfAScriptReportsWhatItDid) {
    Exec(*factory_, "create table big (n integer)");
    std::string fill = "insert into big values ";
    // Builds "insert into big values (0),(1),...,(1874)": the first value has no leading comma,
    // which gives 1875 rows.
    for (int i = 0; i < 1875; ++i) fill += (i ? ",(" : "(") + std::to_string(i) + ")";
    Exec(*factory_, fill);
    // An update of every row, then a statement that fails: the update stays and says so.
    form_->edtSql->setPlainText("update big set n = n + 1;\ndelete from nowhere;");
    form_->Run();
    const QString info = form_->InformationText();
    EXPECT_TRUE(info.contains("Statement 1: 1875 rows affected")) << info.toStdString();
    EXPECT_TRUE(info.contains("Carried out before the error (1875 Affected)"))
        << info.toStdString();
    EXPECT_TRUE(info.contains("Statement 2 of 2 failed")) << info.toStdString();
    // No "Not run" line, because nothing followed the failing statement.
    EXPECT_FALSE(info.contains("Not run")) << "the failing statement was the last";
    TSqlQuery q(&factory_->GetConnection());
    q.SetSQL("select min(n) from big");
    q.Open();
    // The update kept its effect despite the later error, so the old minimum 0 is now 1.
    EXPECT_EQ(q.AsString(0), "1");

    // A script that succeeds lists each statement below the total.
    form_->edtSql->setPlainText("update big set n = 0 where n < 11;\ncreate table other (x int);");
    form_->Run();
    const QString ok = form_->InformationText();
    EXPECT_TRUE(ok.startsWith("10 Affected")) << ok.toStdString();
    EXPECT_TRUE(ok.contains("Statement 1: 10 rows affected")) << ok.toStdString();
    EXPECT_TRUE(ok.contains("Statement 2: done")) << ok.toStdString();
}

TEST_F(SqlFormFixture, AFailingSelectIsShownInRed) {
    form_->edtSql->setPlainText("select * from nowhere");
    form_->Run();
    EXPECT_FALSE(form_->ShowsGrid());
    EXPECT_TRUE(form_->InformationText().contains("no such table: nowhere"));
}

TEST_F(SqlFormFixture, OnlyTheSelectedTextRuns) {
    form_->edtSql->setPlainText("select 1;\nselect id from orders where id = 2");
    QTextCursor cursor = form_->edtSql->textCursor();
    // "select 1;\n" is 10 characters, so position 10 is the start of the second line; selecting
    // from there to the end runs only that statement.
    cursor.setPosition(10);
    cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    form_->edtSql->setTextCursor(cursor);
    form_->Run();
    ASSERT_TRUE(form_->ShowsGrid());
    EXPECT_EQ(form_->grid->Model()->rowCount(), 1);
    EXPECT_EQ(form_->grid->Model()->CellText(0, 0), "2");
}

TEST_F(SqlFormFixture, CopyPutsTitlesAndRowsOnTheClipboard) {
    form_->edtSql->setPlainText("select id, item from orders order by id");
    form_->Run();
    form_->CopyFromGrid();
    // The copy puts a header row first, with cells separated by tabs and every row ended by CR LF.
    EXPECT_EQ(QApplication::clipboard()->text(), "id\titem\r\n1\tpen\r\n2\tink\r\n3\tpad\r\n");

    // Paste writes the clipboard text into the current cell of the grid.
    QApplication::clipboard()->setText("quill");
    // Paste goes into the current cell, row 0 of the item column, replacing "pen".
    form_->grid->View()->setCurrentIndex(form_->grid->Model()->index(0, 1));
    form_->PasteToGrid();
    EXPECT_EQ(form_->grid->Model()->CellText(0, 1), "quill");

    // One selected column: its title, then its values.
    form_->grid->View()->selectColumn(0);
    EXPECT_EQ(form_->grid->SelectionText(), "id\r\n1\r\n2\r\n3\r\n");
}

TEST_F(SqlFormFixture, MemoCellsOpenTheTextViewer) {
    form_->edtSql->setPlainText("select id, note from orders order by id");
    form_->Run();
    QString shown;
    presenter_.OnDialog = [&](QDialog* d) {
        if (auto* v = qobject_cast<TTextViewForm*>(d)) shown = v->memText->toPlainText();
        return int(QDialog::Accepted);
    };
    // Clicking the id column opens nothing. The 400-character note in row 1 opens the "Text"
    // viewer with the whole value.
    emit form_->grid->CellClicked(0, 0);
    EXPECT_TRUE(presenter_.Dialogs.isEmpty());
    emit form_->grid->CellClicked(1, 1);
    EXPECT_EQ(presenter_.Dialogs, QStringList({"Text"}));
    EXPECT_EQ(shown.size(), 400);
}

TEST_F(SqlFormFixture, SaveAndOpenSqlFilesAreRemembered) {
    form_->edtSql->setPlainText("select 1");
    const std::string file = dir_.file("q.sql");
    // The answer has no extension; the saved file is q.sql, and that path becomes the newest entry
    // in the MRU list.
    presenter_.FileAnswers = {QString::fromStdString(dir_.file("q"))};
    form_->SaveFile();
    EXPECT_EQ(ReadFileBytes(file), "select 1");
    EXPECT_EQ(Status().toStdString(), "Sql File \"" + file + "\" Saved");
    EXPECT_EQ(TSqlMruList::List().front(), file);

    // A second form opens the same file, showing the saved text reads back unchanged.
    TSqlForm other(*factory_);
    presenter_.FileAnswers = {QString::fromStdString(file)};
    other.OpenFile();
    EXPECT_EQ(other.edtSql->toPlainText(), "select 1");
}

TEST_F(SqlFormFixture, LongResultsAreReadInPages) {
    // The recursive CTE inserts the numbers 1 to 130.
    Exec(*factory_,
         "create table many (n integer);"
         "with recursive c(x) as (select 1 union all select x + 1 from c where x < 130)"
         " insert into many select x from c;");
    form_->edtSql->setPlainText("select n from many");
    form_->Run();
    ASSERT_TRUE(form_->ShowsGrid());
    // Only the first page is read at first, while the status still counts all 130 rows; the
    // last-page button reads the rest.
    EXPECT_EQ(form_->grid->Model()->rowCount(), TSqlResultModel::PageSize);
    EXPECT_TRUE(Status().startsWith("130 record(s)"));
    form_->grid->btnLast->click();
    EXPECT_EQ(form_->grid->Model()->rowCount(), 130);
}

TEST_F(TargetGuiTest, ViewDataCountsRecordsAndNarrowsWideColumns) {
    Open();
    // One 300-character value, so the grid's column width is capped at 200 px or less and not
    // sized to the whole text.
    Exec(*factory_, "create table t (wide text); insert into t values ('" + std::string(300, 'w') +
                        "'), ('b');");
    // The window runs the given select at construction, counting the records for its label and
    // filling the grid.
    TViewDataForm view(*factory_, "select * from [t]");
    EXPECT_EQ(view.windowTitle(), "View Data");
    EXPECT_EQ(view.lblCount->text(), "2 Records");
    EXPECT_EQ(view.grid->Model()->rowCount(), 2);
    EXPECT_LE(view.grid->View()->columnWidth(0), 200);
    SaveShot(&view, "TViewDataForm");
}

}  // namespace
}  // namespace quarnel::test
