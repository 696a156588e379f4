#pragma once
// A wizard rig: the real MongoDB and SQLite factories on the test server and a temporary
// SQLite file, the session services over them, a recording window presenter and screenshots.
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/data/BackendRig.h"
#include "ui/UiPresenter.h"
#include "ui/WizardControllers.h"

class QDialog;

namespace quarnel {
class TWizardDlg;
class TConvertWizard;
class TOpenMongoCollectionDlg;
}  // namespace quarnel

namespace quarnel::test {

// Records messages and answers dialogs from a script.
class WizardPresenter : public TUiPresenter {
  public:
    QStringList messages;
    // Called for every modal dialog; returns the result code (the dialog is not shown).
    std::function<int(QDialog*)> onDialog;
    bool confirmAnswer = true;

    void ShowMessage(QWidget*, const QString& text) override { messages << text; }
    void ShowError(QWidget*, const QString& text, const QString&) override { messages << text; }
    bool Confirm(QWidget*, const QString& text) override {
        messages << text;
        return confirmAnswer;
    }
    int ExecDialog(QDialog* dialog) override;
};

// Saves a PNG of a page under <build>/wizard-screens/<test>-<name>.png.
std::string SaveScreen(QWidget* page, const std::string& name);

// While it lives, every wizard page is saved as it is left (hidden or closed), as
// <test>-page<NN>-<page class>.png, numbered in the order the test leaves them.
class PageScreens {
  public:
    PageScreens();
    ~PageScreens();
    PageScreens(const PageScreens&) = delete;
    PageScreens& operator=(const PageScreens&) = delete;

  private:
    std::unique_ptr<QObject> filter_;
};

class WizardRig : public BackendRig {
  public:
    // `tag` names the MongoDB database (with the process id); it is dropped first and last.
    explicit WizardRig(const std::string& tag);
    ~WizardRig();

    WizardPresenter presenter;
    TWizardContext context;
    PageScreens screens;
};

// The QApplication (offscreen) of the wizard tests.
void WizardEnsureApp();

// Lets the event loop run for a moment (queued closes and deferred deletes).
void Pump(int ms = 0);
// Lets the event loop run until `done` holds or `timeoutMs` passed (a loaded machine may need
// more than a moment for a chain of queued events); returns `done()`.
bool PumpUntil(const std::function<bool()>& done, int timeoutMs = 10000);

// Walking the "Collection To Table" wizard: its source page with a collection chosen, and the
// wizard up to its summary page for a collection and a table of the same name.
TOpenMongoCollectionDlg* ChooseCollection(TConvertWizard& wizard, const std::string& name);
std::unique_ptr<TConvertWizard> UpToSummary(WizardRig& rig, const std::string& name);
// Answers the "Save Session" dialog with `file` and OK; any other dialog is rejected.
std::function<int(QDialog*)> SaveSessionTo(const std::string& file);

}  // namespace quarnel::test
