#pragma once
// A wizard rig: the real MongoDB and SQLite factories on the test server and a temporary
// SQLite file, the session services over them, a recording window presenter and screenshots.
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/ScopedEnv.h"
#include "support/TempDir.h"
#include "ui/UiPresenter.h"
#include "ui/WizardControllers.h"

class QDialog;

namespace quarnel {
class TMongoObjectFactory;
class TMongoConvertObjectFactory;
class TDBObjectFactory;
class TDBConvertObjectFactory;
class TSessionServicesImpl;
class TBrevandSessionObjectFactory;
class TWizardDlg;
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

class WizardRig {
  public:
    // `tag` names the MongoDB database (with the process id); it is dropped first and last.
    explicit WizardRig(const std::string& tag);
    ~WizardRig();

    TempDir dir;
    // Settings and documents of the rig's runs stay in its folder.
    ScopedEnv configHome{"XDG_CONFIG_HOME", dir.path().string()};
    ScopedEnv documents{"XDG_DOCUMENTS_DIR", dir.file("documents")};
    std::string mongoDb;
    std::string sqliteFile;
    WizardPresenter presenter;
    TWizardContext context;
    PageScreens screens;

    void Insert(const std::string& collection, const std::vector<std::string>& jsonDocs);
    template <class F>
    void InsertMany(const std::string& collection, int count, F make) {
        std::vector<std::string> docs;
        for (int i = 1; i <= count; ++i) docs.push_back(make(i));
        Insert(collection, docs);
    }
    void Exec(const std::string& sql);
    // Rows as "a|b|c", NULL as "<null>", through a connection of their own.
    std::vector<std::string> Rows(const std::string& sql);

  private:
    std::unique_ptr<TMongoObjectFactory> mongo_;
    std::unique_ptr<TDBObjectFactory> db_;
    std::unique_ptr<TMongoConvertObjectFactory> mongoConvert_;
    std::unique_ptr<TDBConvertObjectFactory> dbConvert_;
    std::unique_ptr<TSessionServicesImpl> services_;
    std::unique_ptr<TBrevandSessionObjectFactory> sessionFactory_;
};

// The QApplication (offscreen) of the wizard tests.
void WizardEnsureApp();

// Lets the event loop run for a moment (queued closes and deferred deletes).
void Pump(int ms = 0);

}  // namespace quarnel::test
