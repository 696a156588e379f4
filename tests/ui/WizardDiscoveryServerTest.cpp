// The wizard's field discovery on the real test servers: the source page scans the documents
// it is told to, shows what it found for each field, types a new table from it, converts the
// later field and keeps the choice in the saved session.
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>

#include <gtest/gtest.h>

#include "WizardRigHelper.h"
#include "support/TempDir.h"
#include "ui/ConvertWizard.h"
#include "ui/CreateTableDlg.h"
#include "ui/WizardPages.h"
#include "util/GlobalStores.h"

namespace quarnel {
namespace {

using test::ChooseCollection;
using test::Pump;
using test::ReadFileBytes;
using test::SaveScreen;
using test::SaveSessionTo;
using test::UpToSummary;
using test::WizardRig;

std::vector<std::string> ColumnNames(QListWidget* list) {
    std::vector<std::string> names;
    for (int r = 0; r < list->count(); ++r)
        names.push_back(list->item(r)->data(Qt::UserRole).toString().toStdString());
    return names;
}

QListWidgetItem* ItemOf(QListWidget* list, const std::string& name) {
    for (int r = 0; r < list->count(); ++r)
        if (list->item(r)->data(Qt::UserRole).toString().toStdString() == name)
            return list->item(r);
    return nullptr;
}

// From the source page on: `table` as the target, the run, then `check` of the rows it wrote,
// and the session saved to `file`.
void ConvertIntoTableAndSave(TConvertWizard& wizard, TOpenMongoCollectionDlg& src,
                             test::WizardRig& rig, const std::string& table,
                             const std::string& file, const std::function<void()>& check) {
    src.btnNext->click();
    auto* dest = dynamic_cast<TSetTableDlg*>(wizard.DestPage());
    ASSERT_NE(dest, nullptr);
    dest->cbbTable->setCurrentText(QString::fromStdString(table));
    dest->btnNext->click();
    wizard.SummaryPage()->btnNext->click();
    check();
    rig.presenter.onDialog = SaveSessionTo(file);
    wizard.ConvertPage()->btnSaveSession->click();
    wizard.ConvertPage()->close();
    Pump();
}

// The session of `file` opened in a new wizard: `check` of its source page.
void ReopenSourcePage(test::WizardRig& rig, const std::string& file,
                      const std::function<void(TOpenMongoCollectionDlg&)>& check) {
    auto wizard = MakeConvertWizard(rig.context, "MongoCollectionToTable");
    wizard->LoadSession(file);
    auto* src = dynamic_cast<TOpenMongoCollectionDlg*>(wizard->Pages().at(0));
    ASSERT_NE(src, nullptr);
    check(*src);
    wizard->SummaryPage()->close();
    Pump();
}

TEST(WizardDiscovery, ScanFindsLaterFieldsCreatesTypedTableAndIsSaved) {
    WizardRig rig("discover");
    // Only the last of 20 documents has a score.
    rig.InsertMany("ev", 20, [](int i) {
        return "{\"n\": " + std::to_string(i) + (i == 20 ? ", \"score\": 77}" : "}");
    });
    const std::string file = rig.dir.file("ev.uld");
    {
        auto wizard = MakeConvertWizard(rig.context, "MongoCollectionToTable");
        wizard->Run();
        auto* src = ChooseCollection(*wizard, "ev");
        ASSERT_NE(src, nullptr);
        EXPECT_EQ(src->cbbSampleSize->currentIndex(), 0);
        EXPECT_FALSE(src->spnSampleSize->isEnabled());
        EXPECT_EQ(ColumnNames(src->lstColumns), std::vector<std::string>{"n"});
        EXPECT_EQ(src->lstColumns->item(0)->text(), "n") << "no discovery, no details";

        // The first ten documents lack the score; all of them have it once.
        src->cbbSampleSize->setCurrentIndex(1);
        EXPECT_TRUE(src->spnSampleSize->isEnabled());
        src->spnSampleSize->setValue(10);
        emit src->spnSampleSize->editingFinished();
        EXPECT_EQ(ColumnNames(src->lstColumns), std::vector<std::string>{"n"});
        src->cbbSampleSize->setCurrentIndex(3);
        EXPECT_EQ(ColumnNames(src->lstColumns), (std::vector<std::string>{"n", "score"}));
        QListWidgetItem* score = ItemOf(src->lstColumns, "score");
        ASSERT_NE(score, nullptr);
        EXPECT_EQ(score->text().toStdString(), "score   int, in 5% of 20 documents, e.g. 77");
        EXPECT_EQ(score->checkState(), Qt::Checked);
        SaveScreen(src, "discovered-columns");
        src->btnNext->click();

        auto* dest = dynamic_cast<TSetTableDlg*>(wizard->DestPage());
        ASSERT_TRUE(dest && dest->isVisible());
        std::map<std::string, std::string> proposed;
        rig.presenter.onDialog = [&](QDialog* d) {
            auto* create = dynamic_cast<TCreateTableDlg*>(d);
            if (!create) return int(QDialog::Accepted);
            for (const auto& row : create->Rows()) proposed[row.Name] = row.Type;
            create->edtTableName->setText("ev");
            create->OkClicked();
            return create->result();
        };
        dest->btnCreateTable->click();
        ASSERT_EQ(proposed.size(), 2u);
        EXPECT_EQ(proposed["score"], proposed["n"]) << "typed as the numbers the scan saw";
        ASSERT_EQ(dest->grdFields->rowCount(), 2);
        dest->btnNext->click();
        wizard->SummaryPage()->btnNext->click();
        EXPECT_EQ(rig.Rows("select n, score from ev where score is not null"),
                  std::vector<std::string>{"20|77"});
        EXPECT_EQ(rig.Rows("select count(*) from ev"), std::vector<std::string>{"20"});

        rig.presenter.onDialog = SaveSessionTo(file);
        wizard->ConvertPage()->btnSaveSession->click();
        ASSERT_TRUE(std::filesystem::exists(file));
        wizard->ConvertPage()->close();
        Pump();
    }
    const std::string text = ReadFileBytes(file);
    EXPECT_NE(text.find("SampleSize=-1\r\n"), std::string::npos) << text;

    auto wizard = MakeConvertWizard(rig.context, "MongoCollectionToTable");
    wizard->LoadSession(file);
    auto* src = dynamic_cast<TOpenMongoCollectionDlg*>(wizard->Pages().at(0));
    EXPECT_EQ(src->cbbSampleSize->currentIndex(), 3);
    EXPECT_EQ(ColumnNames(src->lstColumns), (std::vector<std::string>{"n", "score"}));
    wizard->SummaryPage()->close();
    Pump();
}

// Nested values as Extended JSON: a whole double inside a document stays a double, which the
// plain JSON text writes as "2". The choice is saved and shown again.
TEST(WizardDiscovery, TypedJsonKeepsNestedTypesAndIsSaved) {
    WizardRig rig("typedjson");
    rig.Insert("ev", {"{\"n\": 1, \"sub\": {\"d\": 2.0, \"k\": [1, 2.5]}}"});
    rig.Exec("create table ev (n INTEGER, sub TEXT)");
    const std::string file = rig.dir.file("ev.uld");
    {
        auto wizard = MakeConvertWizard(rig.context, "MongoCollectionToTable");
        wizard->Run();
        auto* src = ChooseCollection(*wizard, "ev");
        ASSERT_NE(src, nullptr);
        EXPECT_FALSE(src->cbTypedJson->isChecked());
        src->cbTypedJson->setChecked(true);
        ConvertIntoTableAndSave(*wizard, *src, rig, "ev", file, [&] {
            EXPECT_EQ(rig.Rows("select n, sub from ev"),
                      std::vector<std::string>{"1|{\"d\":2.0,\"k\":[1,2.5]}"});
        });
    }
    EXPECT_NE(ReadFileBytes(file).find("TypedJson=1\r\n"), std::string::npos);
    ReopenSourcePage(
        rig, file, [](TOpenMongoCollectionDlg& src) { EXPECT_TRUE(src.cbTypedJson->isChecked()); });
}

// The levels box splits embedded documents into path columns in the list (with what a scan
// found about each); the table's columns named with "_" take them, and the choice is saved and
// shown again.
TEST(WizardDiscovery, FlattenLevelsSplitTheColumnListAndAreSaved) {
    WizardRig rig("flatten");
    rig.Insert("ev",
               {R"({"n": 1, "sub": {"d": 2, "e": {"f": 3}}})", R"({"n": 2, "sub": {"g": 4}})"});
    rig.Exec("create table ev (n INTEGER, sub_d INTEGER, sub_e_f INTEGER, sub_g INTEGER)");
    const std::string file = rig.dir.file("ev.uld");
    const auto sorted = [](std::vector<std::string> names) {
        std::sort(names.begin(), names.end());
        return names;
    };
    const std::vector<std::string> split = {"n", "sub.d", "sub.e.f", "sub.g"};
    {
        auto wizard = MakeConvertWizard(rig.context, "MongoCollectionToTable");
        wizard->Run();
        auto* src = ChooseCollection(*wizard, "ev");
        ASSERT_NE(src, nullptr);
        EXPECT_EQ(src->spnFlattenDepth->value(), 0);
        EXPECT_EQ(sorted(ColumnNames(src->lstColumns)), (std::vector<std::string>{"n", "sub"}));
        src->spnFlattenDepth->setValue(1);
        emit src->spnFlattenDepth->editingFinished();
        EXPECT_EQ(sorted(ColumnNames(src->lstColumns)),
                  (std::vector<std::string>{"n", "sub.d", "sub.e"}));
        src->spnFlattenDepth->setValue(2);
        emit src->spnFlattenDepth->editingFinished();
        src->cbbSampleSize->setCurrentIndex(3);
        EXPECT_EQ(sorted(ColumnNames(src->lstColumns)), split);
        QListWidgetItem* g = ItemOf(src->lstColumns, "sub.g");
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(g->text().toStdString(), "sub.g   int, in 50% of 2 documents, e.g. 4");
        ConvertIntoTableAndSave(*wizard, *src, rig, "ev", file, [&] {
            EXPECT_EQ(rig.Rows("select n, sub_d, sub_e_f, sub_g from ev order by n"),
                      (std::vector<std::string>{"1|2|3|<null>", "2|<null>|<null>|4"}));
        });
    }
    EXPECT_NE(ReadFileBytes(file).find("FlattenDepth=2\r\n"), std::string::npos);
    ReopenSourcePage(rig, file, [&](TOpenMongoCollectionDlg& src) {
        EXPECT_EQ(src.spnFlattenDepth->value(), 2);
        EXPECT_EQ(sorted(ColumnNames(src.lstColumns)), split);
    });
}

// The child-table box makes the page read the _id, and the run writes each element of an array
// as a row of <table>_<field> beside its parent row; the choice is saved and shown again.
TEST(WizardDiscovery, ArrayTablesWriteChildRowsAndAreSaved) {
    WizardRig rig("arrays");
    rig.Insert("od", {R"({"n": 1, "lines": [{"q": 5}, {"q": 6}]})", R"({"n": 2, "lines": []})"});
    rig.Exec("create table od (_id TEXT, n INTEGER, lines TEXT)");
    const std::string file = rig.dir.file("od.uld");
    const auto sorted = [](std::vector<std::string> names) {
        std::sort(names.begin(), names.end());
        return names;
    };
    {
        auto wizard = MakeConvertWizard(rig.context, "MongoCollectionToTable");
        wizard->Run();
        auto* src = ChooseCollection(*wizard, "od");
        ASSERT_NE(src, nullptr);
        EXPECT_FALSE(src->cbArrayTables->isHidden());
        EXPECT_FALSE(src->cbArrayTables->isChecked());
        EXPECT_EQ(sorted(ColumnNames(src->lstColumns)), (std::vector<std::string>{"lines", "n"}));
        src->cbArrayTables->setChecked(true);
        EXPECT_EQ(sorted(ColumnNames(src->lstColumns)),
                  (std::vector<std::string>{"_id", "lines", "n"}));
        // The arrays' own column can be left out, and taken back.
        ASSERT_TRUE(src->cbDropArrayColumns->isEnabled());
        src->cbDropArrayColumns->setChecked(true);
        EXPECT_EQ(sorted(ColumnNames(src->lstColumns)), (std::vector<std::string>{"_id", "n"}));
        src->cbDropArrayColumns->setChecked(false);
        EXPECT_EQ(sorted(ColumnNames(src->lstColumns)),
                  (std::vector<std::string>{"_id", "lines", "n"}));
        ConvertIntoTableAndSave(*wizard, *src, rig, "od", file, [&] {
            EXPECT_EQ(rig.Rows("select o.n, l._position, l.q from od o join od_lines l on "
                               "l._parent_id = o._id order by 1, 2"),
                      (std::vector<std::string>{"1|0|5", "1|1|6"}));
        });
    }
    EXPECT_NE(ReadFileBytes(file).find("ArrayTables=1\r\n"), std::string::npos);
    ReopenSourcePage(rig, file, [](TOpenMongoCollectionDlg& src) {
        EXPECT_TRUE(src.cbArrayTables->isChecked());
    });
}

// Collections To Tables offers the child tables; Collections To One Table, whose collections
// share one table, does not.
TEST(WizardDiscovery, ArrayBoxesOnlyWhereEachCollectionHasATableOfItsOwn) {
    WizardRig rig("arraybox");
    rig.Insert("od", {R"({"n": 1, "lines": [1]})"});
    for (const auto& [type, shown] : std::vector<std::pair<const char*, bool>>{
             {"MongoCollectionSetToTable", false}, {"MongoCollectionSetToTableSet", true}}) {
        auto wizard = MakeConvertWizard(rig.context, type);
        wizard->Run();
        auto* set = dynamic_cast<TSourceMongoCollectionListDlg*>(wizard->Pages()[0]);
        ASSERT_NE(set, nullptr);
        set->lstCollections->findItems("od", Qt::MatchExactly).value(0)->setCheckState(Qt::Checked);
        set->btnNext->click();
        auto* config = dynamic_cast<TOpenMongoCollectionDlg*>(wizard->Pages()[1]);
        ASSERT_TRUE(config && config->isVisible()) << type;
        EXPECT_EQ(!config->cbArrayTables->isHidden(), shown) << type;
        EXPECT_EQ(!config->cbDropArrayColumns->isHidden(), shown) << type;
    }
}

// Without a scan the later field has no column: the conversion page says how many documents
// carried it instead of dropping it silently.
TEST(WizardDiscovery, ConversionPageTellsOfFieldsNoColumnTakes) {
    WizardRig rig("unmapped");
    rig.InsertMany("ev", 6, [](int i) {
        return "{\"n\": " + std::to_string(i) + (i > 4 ? ", \"score\": 1}" : "}");
    });
    rig.Exec("create table ev (n INTEGER)");
    auto wizard = UpToSummary(rig, "ev");
    wizard->SummaryPage()->btnNext->click();
    auto* convert = wizard->ConvertPage();
    ASSERT_TRUE(convert->isVisible());
    EXPECT_TRUE(convert->OutputLines().contains(
        "2 documents of ev carry fields that no column takes, not converted: score (2)"))
        << convert->OutputLines().join("\n").toStdString();
    EXPECT_EQ(rig.Rows("select count(*) from ev"), std::vector<std::string>{"6"});
    SetWizardQuestionHook([](QWidget*, const QString&) { return false; });
    convert->close();
    Pump();
    SetWizardQuestionHook(nullptr);
}

}  // namespace
}  // namespace quarnel
