/*
 * Support code shared by the window tests, linked into the test program. A global test environment
 * points the per-user config, documents and help folders at a temporary folder and makes the
 * offscreen QApplication before any test runs. TRecordingPresenter installs itself as the
 * program's presenter for its lifetime. It records each message, error, question and dialog title,
 * and answers from queues that tests fill in advance, falling back to fixed defaults when a queue
 * is empty. ClippedTexts and ScopedFontScale let layout tests run at larger font sizes and list
 * every visible text that does not fit its control.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QRegularExpression>
#include <QStyle>
#include <QTest>
#include <QTextBrowser>
#include <QToolBar>
#include <QToolButton>
#include <QWidget>
#include <cstdlib>
#include <filesystem>

#include "GuiTestHelper.h"
#include "session/ConvertSessionObjectFactory.h"
#include "support/TempDir.h"
#include "target/SqliteLogon.h"
#include "ui/DesktopLook.h"
#include "ui/HelpWindow.h"

// Qt's font lookup keeps a cache in fontconfig that it never frees; nothing of ours.
extern "C" const char* __lsan_default_suppressions() {
    // LeakSanitizer reads this hook for suppressions; the line keeps it from reporting allocations
    // made inside libfontconfig.
    return "leak:libfontconfig.so\n";
}

namespace quarnel::test {

namespace {

// Per-user settings of the test process live in a folder of their own.
class GuiEnvironment : public ::testing::Environment {
  public:
    // Runs once before the first test. The environment variables are set before EnsureApplication,
    // so the application is made with them already in place.
    void SetUp() override {
        dir_ = std::make_unique<TempDir>();
        const std::string config = dir_->file("config");
        const std::string docs = dir_->file("Documents");
        std::filesystem::create_directories(config);
        std::filesystem::create_directories(docs);
        ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        ::setenv("XDG_DOCUMENTS_DIR", docs.c_str(), 1);
        // The help pages of the source tree (an installed program finds its own).
        ::setenv("QUARNEL_HELP_DIR", QUARNEL_SOURCE_DIR "/share/quarnel/help", 1);
        EnsureApplication();
    }
    // Deleting the TempDir removes the per-user folders once all tests have run.
    void TearDown() override { dir_.reset(); }

  private:
    std::unique_ptr<TempDir> dir_;
};

// Registering at static initialisation hands the environment to gtest, which owns it, before main
// runs the tests.
[[maybe_unused]] const auto* kEnvironment = ::testing::AddGlobalTestEnvironment(new GuiEnvironment);

}  // namespace

// Makes one QApplication and never deletes it, so it lives until the process ends and every test
// shares it.
void EnsureApplication() {
    // argc and argv are static because QApplication keeps references to them for its whole life.
    static int argc = 1;
    static char name[] = "quarnel_ui_tests";
    static char* argv[] = {name, nullptr};
    // Only one may exist in a process; another helper may have made it already.
    if (QApplication::instance() != nullptr) return;
    // The platform plugin is chosen when QApplication is constructed, so this must come first.
    // Offscreen lets the tests run without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    new QApplication(argc, argv);
    // The desktop look is installed only by the call that made the application.
    InstallDesktopLook();
}

void ProcessEvents() {
    // Three rounds, so that deletions or events posted while handling one round are still handled
    // before the call returns.
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

// The screenshot folder is created on each call, so the first shot of a run works on a clean build
// tree.
std::string SaveShot(QWidget* widget, const std::string& name) {
    const std::string dir = std::string(QUARNEL_BINARY_DIR) + "/ui-screenshots";
    std::filesystem::create_directories(dir);
    const std::string path = dir + "/" + name + ".png";
    // A hidden widget is shown and its events processed first, so the grab sees a laid-out,
    // painted window rather than an empty one.
    if (!widget->isVisible()) widget->show();
    ProcessEvents();
    widget->grab().save(QString::fromStdString(path));
    return path;
}

void Activate(QWidget* window) {
    window->show();
    window->raise();
    window->activateWindow();
    // Waits up to 2000 ms. A timeout records a non-fatal failure, so the rest of the test still
    // runs.
    if (!QTest::qWaitForWindowActive(window, 2000))
        ADD_FAILURE() << "the window did not become active";
}

// An "&" with a following character is dropped and that character kept. "Save && Run" keeps the
// second "&", giving "Save & Run". A final lone "&" has nothing after it and is kept.
QString Plain(const QString& caption) {
    QString out;
    for (int i = 0; i < caption.size(); ++i) {
        if (caption[i] == QLatin1Char('&') && i + 1 < caption.size()) ++i;
        out += caption[i];
    }
    return out;
}

// The current application font is saved first, so the destructor can put back exactly what was
// there. At scale 1.5 a 10 pt font becomes 15 pt.
ScopedFontScale::ScopedFontScale(double scale) : saved_(QApplication::font()) {
    QFont font = saved_;
    font.setPointSizeF(saved_.pointSizeF() * scale);
    QApplication::setFont(font);
}

ScopedFontScale::~ScopedFontScale() {
    QApplication::setFont(saved_);
}

namespace {
// Counts only controls that would be visible once the window is shown and that have a non-zero
// size; hidden or collapsed controls cannot clip anything.
bool Shown(QWidget* w, QWidget* window) {
    return w->isVisibleTo(window) && w->width() > 0 && w->height() > 0;
}

// Entries name a control by its object name, or by its class name when it has none.
QString Name(QWidget* w) {
    return w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className())
                                     : w->objectName();
}
}  // namespace

// Runs four separate passes: label size, bare mnemonics, button size, and horizontal header
// sections. A control may appear once per pass that flags it.
QStringList ClippedTexts(QWidget* window) {
    QStringList clipped;
    for (QLabel* label : window->findChildren<QLabel*>()) {
        // Labels showing a pixmap are skipped, since their text is not what is drawn.
        if (!Shown(label, window) || label->text().isEmpty() || label->pixmap().isNull() == false)
            continue;
        const QSize hint = label->sizeHint();
        // A wrapped label is cut when the height it needs at its current width exceeds its height.
        // Other labels are compared against their size hint. One pixel of height is tolerated.
        const bool cut = label->wordWrap()
                             ? label->heightForWidth(label->width()) > label->height()
                             : hint.width() > label->width() || hint.height() > label->height() + 1;
        if (cut) clipped << Name(label) + QStringLiteral(": ") + label->text();
    }
    // A plain label with a mnemonic but no buddy shows its "&" as it stands.
    for (QLabel* label : window->findChildren<QLabel*>()) {
        if (!Shown(label, window) || label->buddy() || label->textFormat() == Qt::RichText)
            continue;
        // Any "&" followed by a character other than "&" counts as a mnemonic mark. Rich-text
        // labels were excluded above, and a label with a buddy turns the mark into an underline
        // instead.
        if (label->text().contains(QRegularExpression(QStringLiteral("&[^&]"))))
            clipped << Name(label) + QStringLiteral(" shows its &: ") + label->text();
    }
    for (QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
        if (!Shown(button, window) || button->text().isEmpty()) continue;
        // A tool button inside a tool bar is not reported, since the bar moves it to its extension
        // menu rather than cutting it.
        if (qobject_cast<QToolButton*>(button) && button->parentWidget() &&
            qobject_cast<QToolBar*>(button->parentWidget()))
            continue;  // a tool bar moves what does not fit into its extension menu
        const QSize hint = button->sizeHint();
        if (hint.width() > button->width() || hint.height() > button->height() + 1)
            clipped << Name(button) + QStringLiteral(": ") + button->text();
    }
    for (QHeaderView* header : window->findChildren<QHeaderView*>()) {
        if (!Shown(header, window) || header->orientation() != Qt::Horizontal) continue;
        auto* model = header->model();
        if (!model) continue;
        for (int c = 0; c < header->count(); ++c) {
            if (header->isSectionHidden(c)) continue;
            const QString text = model->headerData(c, Qt::Horizontal).toString();
            if (text.isEmpty()) continue;
            // The width a caption needs is its text advance plus the header margin on both sides.
            // A 60 px caption with a 4 px margin needs 68 px, so a 64 px section is reported.
            const int needed = header->fontMetrics().horizontalAdvance(text) +
                               2 * header->style()->pixelMetric(QStyle::PM_HeaderMargin);
            if (needed > header->sectionSize(c))
                clipped << Name(header->parentWidget()) + QStringLiteral(" header: ") + text;
        }
    }
    return clipped;
}

bool HelpPageExists(const QString& page) {
    // "file.html#top" splits into "file.html" and "top". Without a "#", the anchor is empty and
    // only the file's existence is checked.
    const QString file = page.section(QLatin1Char('#'), 0, 0);
    const QString anchor = page.section(QLatin1Char('#'), 1);
    QFile f(HelpFolder() + QLatin1Char('/') + file);
    if (file.isEmpty() || !f.open(QIODevice::ReadOnly)) return false;
    const QString html = QString::fromUtf8(f.readAll());
    // The anchor is found only as a literal name="anchor" attribute in the page text.
    return anchor.isEmpty() || html.contains(QStringLiteral("name=\"%1\"").arg(anchor));
}

// An existing help window is cleared and hidden first, so a page left from an earlier call is not
// taken for the one `open` shows.
QString HelpShownAfter(const std::function<void()>& open) {
    if (THelpWindow* help = THelpWindow::Existing()) {
        help->browser->clear();
        help->hide();
    }
    open();
    ProcessEvents();
    THelpWindow* help = THelpWindow::Existing();
    // A help window that exists but is hidden counts as none shown.
    if (!help || !help->isVisible()) return QStringLiteral("<no help window>");
    return help->CurrentPage();
}

// Installs this object as the presenter that the windows call, until the destructor uninstalls it.
// Only one recording presenter should live at a time.
TRecordingPresenter::TRecordingPresenter() {
    SetPresenter(this);
}

TRecordingPresenter::~TRecordingPresenter() {
    SetPresenter(nullptr);
}

void TRecordingPresenter::ShowMessage(QWidget*, const QString& text) {
    Messages << text;
}

void TRecordingPresenter::ShowError(QWidget*, const QString& text, const QString& details) {
    Errors << text;
    ErrorDetails << details;
}

bool TRecordingPresenter::Confirm(QWidget*, const QString& text) {
    Questions << text;
    // With no scripted answer left, every question is answered yes.
    if (ConfirmAnswers.empty()) return true;
    const bool answer = ConfirmAnswers.front();
    ConfirmAnswers.pop_front();
    return answer;
}

QString TRecordingPresenter::OpenFileName(QWidget*, const QString&, const QString&,
                                          const QString&) {
    // An empty string is the cancelled file dialog. Each call takes one answer from the front of
    // the queue.
    if (FileAnswers.empty()) return {};
    QString answer = FileAnswers.front();
    FileAnswers.pop_front();
    return answer;
}

QString TRecordingPresenter::SaveFileName(QWidget* w, const QString& c, const QString& f,
                                          const QString& e) {
    // Save dialogs draw from the same FileAnswers queue as open dialogs, in call order.
    return OpenFileName(w, c, f, e);
}

bool TRecordingPresenter::InputText(QWidget*, const QString& title, const QString& prompt,
                                    QString& value) {
    Prompts << title + QLatin1Char('|') + prompt;
    // With no scripted answer left, the input box counts as cancelled and `value` is left
    // untouched.
    if (InputAnswers.empty()) return false;
    value = InputAnswers.front();
    InputAnswers.pop_front();
    return true;
}

int TRecordingPresenter::ExecDialog(QDialog* dialog) {
    // The title is recorded before the handler runs. A dialog the handler opens is therefore
    // listed after the one that opened it.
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
    // The session classes are registered before the factory is made, which the header requires for
    // the SQLite kind.
    RegisterSessionClasses();
    return std::make_unique<TDBObjectFactory>("Sqlite");
}

// The connector is given the SQLite logon option of the factory's own logon, so the connection it
// opens is the one the factory and its views use.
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
