#pragma once
// Everything a window asks of the user or of the desktop goes through one presenter: message
// boxes, confirmations, file dialogs, text prompts, modal dialogs and opening files with the
// default program. The desktop installs the real one; tests install one that records the texts
// and answers from a script.
#include <QString>
#include <functional>
#include <memory>
#include <string>

class QDialog;
class QFileDialog;
class QWidget;

namespace quarnel {

class TUiPresenter {
  public:
    virtual ~TUiPresenter();

    virtual void ShowMessage(QWidget* parent, const QString& text);
    // The exception report: the message with the system information as details.
    virtual void ShowError(QWidget* parent, const QString& text, const QString& details);
    // OK/Cancel question; true for OK.
    virtual bool Confirm(QWidget* parent, const QString& text);
    // An empty text when the user cancels. `filter` is in the "Caption (*.x)|*.x" form.
    virtual QString OpenFileName(QWidget* parent, const QString& caption, const QString& filter,
                                 const QString& defaultExt);
    virtual QString SaveFileName(QWidget* parent, const QString& caption, const QString& filter,
                                 const QString& defaultExt);
    // False when the user cancels; `value` holds the initial text and the answer.
    virtual bool InputText(QWidget* parent, const QString& title, const QString& prompt,
                           QString& value);
    // Runs the dialog modally and returns its result code.
    virtual int ExecDialog(QDialog* dialog);
    // Opens a file, folder or address with the desktop's default program.
    virtual void OpenWithDefaultProgram(const QString& target);
};

// The presenter in force (the real one unless another was installed).
TUiPresenter& Presenter();
// Installs a presenter (not owned); nullptr restores the real one.
void SetPresenter(TUiPresenter* presenter);

// Where file dialogs start: the user's documents folder + "/Quarnel" (made when missing), later
// the folder of the last file chosen.
QString DefaultFileFolder();
// The file dialog the presenter runs, set up but not shown.
std::unique_ptr<QFileDialog> NewFileDialog(QWidget* parent, const QString& caption,
                                           const QString& filter, const QString& defaultExt,
                                           bool save);

// "Caption (*.a)|*.a|Other (*.b)|*.b" to Qt's "Caption (*.a);;Other (*.b)".
QString FilterToQt(const QString& filter);
// The file name with the default extension added when it has none.
QString WithDefaultExt(const QString& fileName, const QString& defaultExt);

inline QString Q(const std::string& s) {
    return QString::fromStdString(s);
}
inline std::string S(const QString& s) {
    return s.toStdString();
}

// The handler of errors raised by window actions: the application object's handler when one
// runs (log to "Global" at error level, exception report, error sink cleared), otherwise the
// same steps without it.
void HandleUiException(const std::string& message);
// Runs the action and hands any error to HandleUiException; returns false after an error.
bool GuardedCall(const std::function<void()>& action);

// The wait cursor for the life of the object.
class TWaitCursor {
  public:
    TWaitCursor();
    ~TWaitCursor();
    TWaitCursor(const TWaitCursor&) = delete;
    TWaitCursor& operator=(const TWaitCursor&) = delete;
};

// The folder of the running program, with a trailing "/".
QString ProgramFolder();

}  // namespace quarnel
