#pragma once
// Shared pieces of the window tests: the application object of Qt, a presenter that records
// what the windows say and answers from a script, screenshots, and the target factory.
#include <QDialog>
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

class TRecordingPresenter : public TUiPresenter {
  public:
    TRecordingPresenter();
    ~TRecordingPresenter() override;

    QStringList Messages;              // ShowMessage texts
    QStringList Errors;                // ShowError texts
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
