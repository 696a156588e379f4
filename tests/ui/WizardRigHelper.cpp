#include "WizardRigHelper.h"

#include <QCoreApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QEvent>
#include <QWidget>
#include <cstdio>
#include <filesystem>

#include <gtest/gtest.h>

#include "session/ConvertSessionObjectFactory.h"
#include "source/MongoObjectFactory.h"
#include "target/DBObjectFactory.h"
#include "ui/WizardFramework.h"

namespace quarnel::test {

int WizardPresenter::ExecDialog(QDialog* dialog) {
    if (onDialog) return onDialog(dialog);
    return QDialog::Rejected;
}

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
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Hide) {
            // A page being destroyed is no longer a wizard page here and is not drawn.
            if (auto* page = qobject_cast<TWizardDlg*>(watched); page && page->isWindow()) {
                char number[8];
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
    QCoreApplication::instance()->installEventFilter(filter_.get());
}

PageScreens::~PageScreens() {
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(filter_.get());
}

WizardRig::WizardRig(const std::string& tag) : BackendRig("wiz_" + tag) {
    WizardEnsureApp();
    context.SessionFactory = &SessionFactory();
    context.Mongo = &Mongo();
    context.DB = &DB();
    SetPresenter(&presenter);
}

WizardRig::~WizardRig() {
    SetPresenter(nullptr);
}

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
    return done();
}

}  // namespace quarnel::test
