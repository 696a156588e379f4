#pragma once
// Shared pieces of the window tests: the application object of Qt, a presenter that records
// what the windows say and answers from a script, screenshots, and the target factory.
#include <QDialog>
#include <QFont>
#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "target/DBObjectFactory.h"
#include "ui/UiPresenter.h"

class QWidget;

namespace quarnel::test {

// The QApplication of the test process (offscreen), made on first use.
void EnsureApplication();

// Runs pending events, deferred deletions included.
void ProcessEvents();

// Saves the window as <build>/ui-screenshots/<name>.png and returns the path.
std::string SaveShot(QWidget* widget, const std::string& name);

// Shows the window and makes it the active one (keyboard shortcuts go to the active window).
void Activate(QWidget* window);

// A caption without its mnemonic marks ("&File" -> "File", "Save && Run" -> "Save & Run").
QString Plain(const QString& caption);

// The application's font at `scale` times its size while the object lives (windows made
// meanwhile are laid out for it), as a user's larger desktop font would.
class ScopedFontScale {
  public:
    explicit ScopedFontScale(double scale);
    ~ScopedFontScale();
    ScopedFontScale(const ScopedFontScale&) = delete;
    ScopedFontScale& operator=(const ScopedFontScale&) = delete;

  private:
    QFont saved_;
};

// The help page ("file.html" or "file.html#anchor") exists in the help folder with that anchor.
bool HelpPageExists(const QString& page);
// The page the help window shows after `open` ran ("<no help window>" when none is shown).
QString HelpShownAfter(const std::function<void()>& open);

// The visible texts of the window that its controls cut off: labels (wrapped ones by their
// height), buttons, check boxes and the header sections of grids and tables; and labels that
// show a mnemonic's "&" for want of a buddy. Each entry names the control and its text.
QStringList ClippedTexts(QWidget* window);

class TRecordingPresenter : public TUiPresenter {
  public:
    TRecordingPresenter();
    ~TRecordingPresenter() override;

    QStringList Messages;              // ShowMessage texts
    QStringList Errors;                // ShowError texts
    QStringList ErrorDetails;          // ShowError details
    QStringList Questions;             // Confirm texts
    QStringList Prompts;               // InputText "title|prompt"
    QStringList Dialogs;               // window titles of dialogs run
    QStringList Opened;                // OpenWithDefaultProgram targets
    std::deque<bool> ConfirmAnswers;   // default: true
    std::deque<QString> FileAnswers;   // default: cancel
    std::deque<QString> InputAnswers;  // default: cancel
    // Drives a modal dialog instead of running it; default: rejected.
    std::function<int(QDialog*)> OnDialog;

    void ShowMessage(QWidget*, const QString& text) override;
    void ShowError(QWidget*, const QString& text, const QString& details) override;
    bool Confirm(QWidget*, const QString& text) override;
    QString OpenFileName(QWidget*, const QString&, const QString&, const QString&) override;
    QString SaveFileName(QWidget*, const QString&, const QString&, const QString&) override;
    bool InputText(QWidget*, const QString& title, const QString& prompt, QString& value) override;
    int ExecDialog(QDialog* dialog) override;
    void OpenWithDefaultProgram(const QString& target) override;
};

// A target factory of the SQLite kind (the classes registered first).
std::unique_ptr<TDBObjectFactory> NewTargetFactory();
// Connects the factory's connection to the file (created when missing).
void ConnectTarget(TDBObjectFactory& factory, const std::string& file);
// Runs SQL on the factory's connection.
void Exec(TDBObjectFactory& factory, const std::string& sql);

}  // namespace quarnel::test
