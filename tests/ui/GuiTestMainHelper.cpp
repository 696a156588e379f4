#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QWidget>
#include <cstdlib>
#include <filesystem>

#include "GuiTestHelper.h"
#include "session/ConvertSessionObjectFactory.h"
#include "support/TempDir.h"
#include "target/SqliteLogon.h"

// Qt's font lookup keeps a cache in fontconfig that it never frees; nothing of ours.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}

namespace quarnel::test {

namespace {

// Per-user settings of the test process live in a folder of their own.
class GuiEnvironment : public ::testing::Environment {
  public:
    void SetUp() override {
        dir_ = std::make_unique<TempDir>();
        const std::string config = dir_->file("config");
        const std::string docs = dir_->file("Documents");
        std::filesystem::create_directories(config);
        std::filesystem::create_directories(docs);
        ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        ::setenv("XDG_DOCUMENTS_DIR", docs.c_str(), 1);
        EnsureApplication();
    }
    void TearDown() override { dir_.reset(); }

  private:
    std::unique_ptr<TempDir> dir_;
};

[[maybe_unused]] const auto* kEnvironment = ::testing::AddGlobalTestEnvironment(new GuiEnvironment);

}  // namespace

void EnsureApplication() {
    static int argc = 1;
    static char name[] = "quarnel_ui_tests";
    static char* argv[] = {name, nullptr};
    // Only one may exist in a process; another helper may have made it already.
    if (QApplication::instance() != nullptr) return;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    new QApplication(argc, argv);
}

void ProcessEvents() {
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

std::string SaveShot(QWidget* widget, const std::string& name) {
    const std::string dir = std::string(QUARNEL_BINARY_DIR) + "/ui-screenshots";
    std::filesystem::create_directories(dir);
    const std::string path = dir + "/" + name + ".png";
    if (!widget->isVisible()) widget->show();
    ProcessEvents();
    widget->grab().save(QString::fromStdString(path));
    return path;
}

TRecordingPresenter::TRecordingPresenter() {
    SetPresenter(this);
}

TRecordingPresenter::~TRecordingPresenter() {
    SetPresenter(nullptr);
}

void TRecordingPresenter::ShowMessage(QWidget*, const QString& text) {
    Messages << text;
}

void TRecordingPresenter::ShowError(QWidget*, const QString& text, const QString&) {
    Errors << text;
}

bool TRecordingPresenter::Confirm(QWidget*, const QString& text) {
    Questions << text;
    if (ConfirmAnswers.empty()) return true;
    const bool answer = ConfirmAnswers.front();
    ConfirmAnswers.pop_front();
    return answer;
}

QString TRecordingPresenter::OpenFileName(QWidget*, const QString&, const QString&,
                                          const QString&) {
    if (FileAnswers.empty()) return {};
    QString answer = FileAnswers.front();
    FileAnswers.pop_front();
    return answer;
}

QString TRecordingPresenter::SaveFileName(QWidget* w, const QString& c, const QString& f,
                                          const QString& e) {
    return OpenFileName(w, c, f, e);
}

bool TRecordingPresenter::InputText(QWidget*, const QString& title, const QString& prompt,
                                    QString& value) {
    Prompts << title + QLatin1Char('|') + prompt;
    if (InputAnswers.empty()) return false;
    value = InputAnswers.front();
    InputAnswers.pop_front();
    return true;
}

int TRecordingPresenter::ExecDialog(QDialog* dialog) {
    Dialogs << dialog->windowTitle();
    if (!OnDialog) return QDialog::Rejected;
    // The handler may run further dialogs; it must not be replaced while it runs.
    auto handler = OnDialog;
    return handler(dialog);
}

void TRecordingPresenter::OpenWithDefaultProgram(const QString& target) {
    Opened << target;
}

std::unique_ptr<TDBObjectFactory> NewTargetFactory() {
    RegisterSessionClasses();
    return std::make_unique<TDBObjectFactory>("Sqlite");
}

void ConnectTarget(TDBObjectFactory& factory, const std::string& file) {
    auto* option = dynamic_cast<TSqliteDBLogonOption*>(&factory.GetLogon().GetLogonOption());
    TSqliteLogonConnector connector(factory.GetConnection(), *option, true);
    TSqliteLogonInput input;
    input.FileName = file;
    connector.Connect(input);
}

void Exec(TDBObjectFactory& factory, const std::string& sql) {
    factory.GetConnection().ExecSql(sql);
}

}  // namespace quarnel::test
