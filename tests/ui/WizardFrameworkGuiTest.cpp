// The wizard framework's rules and the Save Session dialog, without a server.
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

#include "GuiTestHelper.h"
#include "WizardRigHelper.h"
#include "session/ConvertSession.h"
#include "session/ConvertSessionObjectFactory.h"
#include "support/ScopedEnv.h"
#include "ui/SaveSessionDlg.h"
#include "ui/WizardFramework.h"
#include "ui/WizardPages.h"

namespace quarnel {
namespace {

// Before each test, SetUp calls WizardEnsureApp, so any widget the test builds already has the Qt
// application object. The screens member is shared by the tests through the fixture.
class WizardGuiFixture : public ::testing::Test {
  protected:
    void SetUp() override { test::WizardEnsureApp(); }
    test::PageScreens screens;
};
// These two empty subclasses only give the tests their own suite names. Both share the fixture's
// SetUp.
class WizardFramework : public WizardGuiFixture {};
class WizardSaveSession : public WizardGuiFixture {};

// A controller over a plain model whose copy steps can fail on demand.
class FailingModel : public TDataConvertModel {
  public:
    // Every override here is empty. SaveTo writes nothing to the sink, and LoadFromFile reads
    // nothing.
    std::string ClassName() const override { return "FailingModel"; }
    void SaveTo(ISettingsSink&, const std::string&) const override {}
    void LoadFromFile(const std::string&, const std::string&) override {}
};

// Each hook appends "<name>.<hook>" to the shared trace, so the tests can read the order of calls
// across parent and child. The hooks use trace without a check, so it must be set before any hook
// runs. failLoad and failSave make the matching hook throw, and valid is what Validate returns.
class ProbeController : public TDataConvertController {
  public:
    std::string ClassName() const override { return "ProbeController"; }
    std::vector<std::string>* trace = nullptr;
    std::string name;
    bool failLoad = false, failSave = false, valid = true;
    void OptionsToView() override {
        trace->push_back(name + ".OptionsToView");
        if (failLoad) throw std::runtime_error("boom");
    }
    void ViewToOptions() override {
        trace->push_back(name + ".ViewToOptions");
        if (failSave) throw std::runtime_error("bang");
    }
    bool Validate() override {
        trace->push_back(name + ".Validate");
        return valid;
    }
};

TEST_F(WizardFramework, ControllerOrderAndErrors) {
    std::vector<std::string> trace;
    ProbeController parent;
    parent.trace = &trace;
    parent.name = "p";
    auto child = std::make_unique<ProbeController>();
    child->trace = &trace;
    child->name = "c";
    // The parent owns the child once it is moved. c stays usable only while parent lives, and it
    // lets the test flip the child's flags later.
    ProbeController* c = child.get();
    parent.SubControllers().push_back(std::move(child));

    QWidget page;
    TPartUIPackage package(&page);
    // Attach on a controller with sub-controllers must throw. The expected text names the class
    // from ClassName().
    try {
        parent.Attach(&package);
        FAIL() << "sub-controllers must be attached by the controller itself";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "Should inherited InitUIForSubControllers for ProbeController");
    }

    // Loading runs the parent before the child, and saving runs the child before the parent, as
    // the expected trace shows.
    parent.LoadSessionOptions();
    parent.SaveSessionOptions();
    EXPECT_EQ(trace, (std::vector<std::string>{"p.OptionsToView", "c.OptionsToView",
                                               "c.ViewToOptions", "p.ViewToOptions"}));
    trace.clear();
    // With only the child invalid, both Validate calls run and the result is false. Once the
    // parent fails, the child is never asked.
    c->valid = false;
    EXPECT_FALSE(parent.ValidateAll());
    EXPECT_EQ(trace, (std::vector<std::string>{"p.Validate", "c.Validate"}));
    trace.clear();
    parent.valid = false;
    EXPECT_FALSE(parent.ValidateAll());
    EXPECT_EQ(trace, (std::vector<std::string>{"p.Validate"})) << "stops at the first failure";

    // The child's own text ("boom", later "bang") does not reach the caller. The framework's fixed
    // message replaces it.
    c->failLoad = true;
    try {
        parent.LoadSessionOptions();
        FAIL();
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "Can not load session");
    }
    c->failSave = true;
    try {
        parent.SaveSessionOptions();
        FAIL();
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "Can not save session");
    }
}

TEST_F(WizardFramework, PackagesAndPagesByName) {
    QWidget page;
    TPartUIPackage package(&page);
    // Looking up a control name that the page does not have throws instead of returning null.
    EXPECT_THROW(package.Control<QLabel>("lblNothing"), std::runtime_error);
    try {
        PackageAs<TConvertUIPackage>(reinterpret_cast<TPartUIPackage&>(package),
                                     "TFieldMapUIPackage");
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(),
                     "Cast Error: TFieldMapUIPackage to TPartUIPackage, Real type: TPartUIPackage");
    }
    // RegisterWizardPages must run before NewWizardPage so the class names can be found. An
    // unknown name throws with the message checked below.
    RegisterWizardPages();
    std::unique_ptr<TWizardDlg> dlg(NewWizardPage("TOutputAllDlg", nullptr));
    EXPECT_EQ(dlg->ClassName(), "TOutputAllDlg");
    EXPECT_NE(dlg->findChild<QTableWidget*>("grdItems"), nullptr);
    try {
        NewWizardPage("TNoSuchDlg", nullptr);
        FAIL();
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "Can not find class type: TNoSuchDlg");
    }
    // Index 3 makes the fourth caption current. Only that list item is bold.
    dlg->SetSteps({"Open Source", "Set Target", "Summary", "Convert Data"}, 3);
    EXPECT_EQ(dlg->CurrentStepCaption(), "Convert Data");
    EXPECT_TRUE(dlg->lstSteps->item(3)->font().bold());
    EXPECT_FALSE(dlg->lstSteps->item(0)->font().bold());

    // This cast assumes the page made for "TOutputAllDlg" is a TConvertDlg.
    auto* convert = static_cast<TConvertDlg*>(dlg.get());
    // While running, only Stop is enabled. SetRunning(false) enables Close again and disables
    // Stop.
    convert->SetRunning(true);
    EXPECT_FALSE(convert->btnBack->isEnabled());
    EXPECT_FALSE(convert->btnClose->isEnabled());
    EXPECT_FALSE(convert->btnSaveSession->isEnabled());
    EXPECT_FALSE(convert->btnView->isEnabled());
    EXPECT_TRUE(convert->btnStop->isEnabled());
    convert->SetRunning(false);
    EXPECT_TRUE(convert->btnClose->isEnabled());
    EXPECT_FALSE(convert->btnStop->isEnabled());
}

// Fire(&a) runs both handlers of a (1 + 10 = 11) and not b's 100. Remove(&a) drops all of a's
// handlers, so the second Fire adds nothing.
TEST_F(WizardFramework, NotifyEventMapCallsEveryHandler) {
    TNotifyEventMap map;
    QObject a, b;
    int n = 0;
    map.Add(&a, [&] { n += 1; });
    map.Add(&a, [&] { n += 10; });
    map.Add(&b, [&] { n += 100; });
    map.Fire(&a);
    EXPECT_EQ(n, 11);
    EXPECT_EQ(map.Count(&a), 2u);
    map.Remove(&a);
    map.Fire(&a);
    EXPECT_EQ(n, 11);
}

TEST_F(WizardSaveSession, DialogChecksTheName) {
    test::TempDir dir;
    // Both variables point into the temp dir, so the session file and any config writes land
    // there. The presenter collects messages instead of showing boxes.
    test::ScopedEnv configHome("XDG_CONFIG_HOME", dir.path().string());
    test::ScopedEnv documents("XDG_DOCUMENTS_DIR", dir.file("docs"));
    test::WizardPresenter presenter;
    SetPresenter(&presenter);
    RegisterSessionClasses();
    TBrevandSessionObjectFactory factory;
    auto session =
        factory.NewSession(std::make_unique<TConvertTypeOptions>("MongoCollectionToTable"));
    TSaveSessionDlg dlg(*session);
    EXPECT_EQ(test::Plain(dlg.btnSaveAndBatch->text()), "Save & Make Batch File");
    EXPECT_TRUE(dlg.lblCaption->text().startsWith("Save Session ("));

    // A name of only spaces is rejected with a message, and no file is recorded.
    dlg.edtFileName->setText("   ");
    dlg.OkClicked();
    ASSERT_EQ(presenter.messages.size(), 1);
    EXPECT_EQ(presenter.messages[0], "Please choose/enter Sessoin file.");
    EXPECT_TRUE(dlg.SavedFile().empty());

    // A path whose folder does not exist gives the "Can not create" message rather than creating
    // the folders.
    dlg.edtFileName->setText(QString::fromStdString(dir.file("no/such/folder/x.uld")));
    dlg.OkClicked();
    ASSERT_EQ(presenter.messages.size(), 2);
    EXPECT_TRUE(presenter.messages[1].startsWith("Can not create Session file \""))
        << presenter.messages[1].toStdString();
    EXPECT_TRUE(presenter.messages[1].endsWith(", please select another file."));

    // A bare name goes into docs/Quarnel, with the space turned to "_" and ".uld" added.
    dlg.edtFileName->setText("my session");
    dlg.OkClicked();
    EXPECT_EQ(dlg.SavedFile(), dir.file("docs") + "/Quarnel/my_session.uld");
    EXPECT_TRUE(std::filesystem::exists(dlg.SavedFile()));
    SetPresenter(nullptr);
}

}  // namespace
}  // namespace quarnel
