/*
 * Implements the default presenter with Qt message boxes, file and input dialogs and xdg-open,
 * plus helpers shared by the windows. Presenter() hands out either an installed substitute or a
 * function-static real instance, so SetPresenter can redirect every window call without touching
 * the callers. File dialogs share one remembered folder, updated only when a file is actually
 * chosen. GuardedCall and HandleUiException turn exceptions from window actions into a log entry
 * and an error box.
 */
#include "ui/UiPresenter.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QMessageBox>
#include <QProcess>
#include <QStringList>

#include "app/App.h"
#include "log/ExceptionStat.h"
#include "log/Log.h"
#include "util/Folders.h"

namespace quarnel {

namespace {

// A function-local static pointer, null until SetPresenter installs one; it does not own the
// presenter.
TUiPresenter*& Installed() {
    static TUiPresenter* presenter = nullptr;
    return presenter;
}

}  // namespace

TUiPresenter::~TUiPresenter() = default;

void TUiPresenter::ShowMessage(QWidget* parent, const QString& text) {
    QMessageBox::information(parent, QCoreApplication::applicationName(), text);
}

void TUiPresenter::ShowError(QWidget* parent, const QString& text, const QString& details) {
    QMessageBox box(QMessageBox::Critical, QCoreApplication::applicationName(), text,
                    QMessageBox::Ok, parent);
    // Without details the box offers no detail section.
    if (!details.isEmpty()) box.setDetailedText(details);
    box.exec();
}

bool TUiPresenter::Confirm(QWidget* parent, const QString& text) {
    // OK is the default button, so Enter confirms.
    return QMessageBox::question(parent, QCoreApplication::applicationName(), text,
                                 QMessageBox::Ok | QMessageBox::Cancel,
                                 QMessageBox::Ok) == QMessageBox::Ok;
}

namespace {
QString& LastFileFolder() {
    static QString folder;
    return folder;
}

QString RunFileDialog(QFileDialog* dialog) {
    // Cancelling, or accepting with no file selected, returns an empty string and leaves the
    // remembered folder unchanged.
    if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty()) return {};
    const QString file = dialog->selectedFiles().first();
    // The next open or save dialog starts in this folder, whichever kind of dialog chose it.
    LastFileFolder() = QFileInfo(file).absolutePath();
    return file;
}
}  // namespace

QString DefaultFileFolder() {
    const QString folder = Q(GetDocumentsFolder()) + QStringLiteral("/Quarnel");
    // A folder that cannot be made leaves the dialog where the toolkit starts it.
    return QDir().mkpath(folder) ? folder : QString();
}

std::unique_ptr<QFileDialog> NewFileDialog(QWidget* parent, const QString& caption,
                                           const QString& filter, const QString& defaultExt,
                                           bool save) {
    // A remembered folder that is no longer a directory falls back to the default folder.
    const QString folder = LastFileFolder().isEmpty() || !QFileInfo(LastFileFolder()).isDir()
                               ? DefaultFileFolder()
                               : LastFileFolder();
    auto dialog = std::make_unique<QFileDialog>(parent, caption, folder, FilterToQt(filter));
    dialog->setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // Saving allows a new file name; opening requires an existing file.
    dialog->setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    if (!defaultExt.isEmpty()) dialog->setDefaultSuffix(defaultExt);
    return dialog;
}

QString TUiPresenter::OpenFileName(QWidget* parent, const QString& caption, const QString& filter,
                                   const QString&) {
    return RunFileDialog(NewFileDialog(parent, caption, filter, QString(), false).get());
}

QString TUiPresenter::SaveFileName(QWidget* parent, const QString& caption, const QString& filter,
                                   const QString& defaultExt) {
    return RunFileDialog(NewFileDialog(parent, caption, filter, defaultExt, true).get());
}

bool TUiPresenter::InputText(QWidget* parent, const QString& title, const QString& prompt,
                             QString& value) {
    bool ok = false;
    QString answer = QInputDialog::getText(parent, title, prompt, QLineEdit::Normal, value, &ok);
    // On cancel, value keeps its initial text.
    if (ok) value = answer;
    return ok;
}

int TUiPresenter::ExecDialog(QDialog* dialog) {
    return dialog->exec();
}

void TUiPresenter::OpenWithDefaultProgram(const QString& target) {
    // Handed over as one argument, never through a shell.
    QProcess::startDetached(QStringLiteral("xdg-open"), QStringList{target});
}

TUiPresenter& Presenter() {
    static TUiPresenter real;
    // Installed() is read on every call, so installing or removing a presenter takes effect at
    // once.
    return Installed() ? *Installed() : real;
}

void SetPresenter(TUiPresenter* presenter) {
    Installed() = presenter;
}

QString FilterToQt(const QString& filter) {
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList out;
    // Keeps the even-indexed parts, the captions: "Text (*.txt)|*.txt|All (*.*)|*.*" splits into
    // four parts and yields "Text (*.txt);;All (*.*)".
    for (int i = 0; i < parts.size(); i += 2) out << parts[i];
    return out.join(QStringLiteral(";;"));
}

QString WithDefaultExt(const QString& fileName, const QString& defaultExt) {
    if (fileName.isEmpty() || defaultExt.isEmpty()) return fileName;
    // Only the suffix of the file name counts: "report" with "csv" becomes "report.csv", while
    // "report.txt" stays as it is.
    return QFileInfo(fileName).suffix().isEmpty() ? fileName + QLatin1Char('.') + defaultExt
                                                  : fileName;
}

void HandleUiException(const std::string& message) {
    // When the application object exists it carries out all the steps; the rest is the fallback.
    if (TApp::Exists()) {
        TApp::Instance().HandleException(message);
        return;
    }
    try {
        TLog::Global().Error(message);
    } catch (const std::exception&) {
        // An unwritable log must not hide the message from the user.
    }
    // The active window is the parent, so the box appears over whichever window is in front.
    Presenter().ShowError(QApplication::activeWindow(), Q(message), QString());
    TExceptionStat::Clear();
}

bool GuardedCall(const std::function<void()>& action) {
    try {
        action();
        return true;
    } catch (const std::exception& e) {
        HandleUiException(e.what());
    } catch (...) {
        HandleUiException("Unknown error");
    }
    return false;
}

TWaitCursor::TWaitCursor() {
    // Qt stacks override cursors, so each object restores only the cursor it set, even when
    // nested.
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

TWaitCursor::~TWaitCursor() {
    QApplication::restoreOverrideCursor();
}

QString ProgramFolder() {
    return QCoreApplication::applicationDirPath() + QLatin1Char('/');
}

}  // namespace quarnel
