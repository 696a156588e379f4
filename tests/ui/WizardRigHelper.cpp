/*
 * Gives the wizard tests a scripted presenter, page screenshots and helpers that drive the
 * Collection To Table wizard against the backend BackendRig sets up. WizardRig first makes sure
 * the shared QApplication exists, then points its TWizardContext at the session, MongoDB and
 * database factories BackendRig returns, and installs its WizardPresenter so that modal dialogs go
 * to the test's onDialog script instead of the screen. Its destructor clears the presenter again.
 * PageScreens hooks an application-wide event filter that saves each top-level wizard page as it
 * is hidden. Pump and PumpUntil run the event loop so queued closes and deferred deletes take
 * effect before a test checks the outcome.
 */
#include "WizardRigHelper.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>
#include <cstdio>
#include <filesystem>

#include <gtest/gtest.h>

#include "session/ConvertSessionObjectFactory.h"
#include "source/MongoObjectFactory.h"
#include "target/DBObjectFactory.h"
#include "ui/ConvertWizard.h"
#include "ui/SaveSessionDlg.h"
#include "ui/WizardFramework.h"
#include "ui/WizardPages.h"

namespace quarnel::test {

// With no script set, every dialog counts as cancelled, so an unexpected dialog returns at once
// instead of blocking the test.
int WizardPresenter::ExecDialog(QDialog* dialog) {
    if (onDialog) return onDialog(dialog);
    return QDialog::Rejected;
}

// The file name joins the running test's name (or "test" outside a test) with `name`, so `name`
// "summary" in test Foo gives Foo-summary.png. Creating the folder first lets the first save in a
// fresh build directory succeed. The path is returned whatever save() reports.
std::string SaveScreen(QWidget* page, const std::string& name) {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::filesystem::path folder =
        std::filesystem::path(QUARNEL_BINARY_DIR) / "wizard-screens";
    std::filesystem::create_directories(folder);
    std::string file =
        (folder / (std::string(info ? info->name() : "test") + "-" + name + ".png")).string();
    page->grab().save(QString::fromStdString(file));
    return file;
}

namespace {
class PageScreenFilter : public QObject {
  public:
    // Acts only on Hide and always returns false, so the event still reaches the page; the filter
    // only takes a picture.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Hide) {
            // A page being destroyed is no longer a wizard page here and is not drawn.
            if (auto* page = qobject_cast<TWizardDlg*>(watched); page && page->isWindow()) {
                char number[8];
                // One counter serves every page this filter sees, so pages are named page01,
                // page02 and so on in the order they are hidden; %02d keeps names sorting
                // correctly up to 99.
                std::snprintf(number, sizeof number, "%02d", ++count_);
                SaveScreen(page, std::string("page") + number + "-" + page->ClassName());
            }
        }
        return false;
    }

  private:
    int count_ = 0;
};
}  // namespace

PageScreens::PageScreens() : filter_(std::make_unique<PageScreenFilter>()) {
    WizardEnsureApp();
    // Installed on the application object, the filter receives events for every object, which is
    // why eventFilter checks the type and isWindow itself.
    QCoreApplication::instance()->installEventFilter(filter_.get());
}

PageScreens::~PageScreens() {
    // The application may already be gone when this runs; removing the filter is then skipped.
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(filter_.get());
}

// The MongoDB tag is prefixed with wiz_, so a rig made with "save" passes wiz_save to BackendRig.
WizardRig::WizardRig(const std::string& tag) : BackendRig("wiz_" + tag) {
    WizardEnsureApp();
    context.SessionFactory = &SessionFactory();
    context.Mongo = &Mongo();
    context.DB = &DB();
    // The destructor's SetPresenter(nullptr) runs before the presenter member is destroyed,
    // because a destructor body runs before its members are torn down.
    SetPresenter(&presenter);
}

WizardRig::~WizardRig() {
    SetPresenter(nullptr);
}

// The do-while runs at least one pass, even for ms = 0. Each pass handles pending events for up to
// 10 ms and then explicitly delivers DeferredDelete events, so objects released with deleteLater
// are really gone before the caller looks.
void Pump(int ms) {
    QElapsedTimer t;
    t.start();
    do {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    } while (t.elapsed() < ms);
}

bool PumpUntil(const std::function<bool()>& done, int timeoutMs) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < timeoutMs) Pump();
    // done() is checked once more after the loop, so a condition that became true during the last
    // pump still counts as success at the timeout.
    return done();
}

TOpenMongoCollectionDlg* ChooseCollection(TConvertWizard& wizard, const std::string& name) {
    auto* src = dynamic_cast<TOpenMongoCollectionDlg*>(wizard.Pages().at(0));
    EXPECT_NE(src, nullptr);
    src->cbbCollection->setCurrentText(QString::fromStdString(name));
    return src;
}

std::unique_ptr<TConvertWizard> UpToSummary(WizardRig& rig, const std::string& name) {
    // Built from rig.context, the wizard uses the factories that the WizardRig constructor set.
    auto wizard = MakeConvertWizard(rig.context, "MongoCollectionToTable");
    wizard->Run();
    ChooseCollection(*wizard, name)->btnNext->click();
    auto* dest = dynamic_cast<TSetTableDlg*>(wizard->DestPage());
    // The destination table gets the same name as the collection.
    dest->cbbTable->setCurrentText(QString::fromStdString(name));
    dest->btnNext->click();
    EXPECT_TRUE(wizard->SummaryPage()->isVisible());
    return wizard;
}

std::function<int(QDialog*)> SaveSessionTo(const std::string& file) {
    // The lambda copies `file`, so it stays valid after the caller's string is gone. The code
    // returned is the dialog's own result after OkClicked, so a name the dialog refuses gives
    // whatever result the dialog set.
    return [file](QDialog* d) {
        auto* dlg = dynamic_cast<TSaveSessionDlg*>(d);
        if (!dlg) return int(QDialog::Rejected);
        dlg->edtFileName->setText(QString::fromStdString(file));
        dlg->OkClicked();
        return dlg->result();
    };
}

}  // namespace quarnel::test
