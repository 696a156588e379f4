#pragma once
// The main window: toolbar, menus and actions, the object trees of both sides, the query
// windows as tabs, logon and logoff.
#include <QMainWindow>
#include <QPointer>
#include <memory>
#include <string>

#include "ui/ConversionKinds.h"

class QAction;
class QComboBox;
class QLabel;
class QMdiArea;
class QMenu;
class QTabBar;
class QTabWidget;
class QToolButton;
class QTreeWidget;

namespace quarnel {

class TMongoObjectFactory;
class TDBObjectFactory;
class TDBFacade;
class TMDIPager;
class TMongoConvertFormManager;
class TDBConvertFormManager;
class TMongoObjectView;
class TDBObjectView;
class TMongoQueryForm;
class TSqlForm;
class TLogonBatchFileCreator;

class TMainForm : public QMainWindow {
    Q_OBJECT
  public:
    TMainForm(TMongoObjectFactory& mongo, TDBObjectFactory& target, QWidget* parent = nullptr);
    ~TMainForm() override;

    // Shows the logon window; on success enables the actions, binds the trees and sets the
    // caption. Returns whether both sides are logged on.
    bool Logon();
    // Disconnects both sides; when both are closed, returns to the logged-off state and closes
    // every query window.
    void Logoff();
    bool LoggedOn() const { return loggedOn_; }

    TMongoQueryForm* OpenMongoQuery(const QString& title);
    TSqlForm* OpenTargetQuery();
    TSqlForm* OpenTargetSqlFile(const QString& fileName);
    void OpenTargetSqlFileDialog();
    void ViewCollectionData();
    void ViewTableData();
    // The wizard of a conversion kind (0..3), new or with a session file.
    void OpenWizard(int kind, const QString& sessionFile);
    // The open dialog of a kind's session files, then its wizard.
    void OpenSession(int kind);
    // The open dialog of every kind of session file, then the file's wizard.
    void OpenAnySession();
    // Shows the target tree with the table selected (after a wizard made or filled it).
    void ShowTargetTable(const std::string& table);
    void ShowDatabaseInformation();
    void ShowLog();
    void OpenExceptionFile();
    void ShowSelectTask();
    void CreateBatchFile();
    void ShowScheduledTasks();
    // The start-task window once per run, unless switched off.
    void ShowLaunchOnce();

    // Whether showing the window for the first time starts the logon.
    bool LogonOnFirstShow = true;
    // A session file to open in its wizard once both sides are logged on.
    QString SessionToOpen;

    QAction* actLogon;
    QAction* actLogoff;
    QAction* actExit;
    QAction* actConversions[4];
    QAction* actSessions[4];
    QAction* actOpenAnySession;
    QAction* actQuerySource;
    QAction* actQueryTarget;
    QAction* actOpenTargetSql;
    QAction* actCreateBatchFile;
    QAction* actScheduledTasks;
    QAction* actViewCollectionData;
    QAction* actViewTableData;
    QAction* actDatabaseInformation;
    QAction* actSelectTask;
    QAction* actShowLog;
    QAction* actOpenExceptionFile;
    QAction* actContent;
    QAction* actAbout;
    QToolButton* btnImport;
    QToolButton* btnSqlQuery;
    QToolButton* btnOpenSession;
    QMenu* mnuOpenSession;
    QTabWidget* pgcObjects;
    QTreeWidget* tvSource;
    QTreeWidget* tvTarget;
    QLabel* lblSchema;
    QComboBox* cbbSchema;
    QMdiArea* mdiArea;
    QTabBar* tabWindows;

    TMDIPager& Pager() { return *pager_; }
    TMongoObjectView& MongoView() { return *mongoView_; }
    TDBObjectView& TargetView() { return *dbView_; }
    TMongoConvertFormManager& MongoForms() { return *mongoForms_; }
    TDBConvertFormManager& TargetForms() { return *dbForms_; }
    TLogonBatchFileCreator& BatchCreator() { return *batchCreator_; }

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void CreateActions();
    void CreateMenus();
    void SetLoggedOnState(bool on);
    QString TargetKind() const;

    TMongoObjectFactory& mongo_;
    TDBObjectFactory& target_;
    std::unique_ptr<TDBFacade> facade_;
    TMDIPager* pager_ = nullptr;
    std::unique_ptr<TMongoConvertFormManager> mongoForms_;
    std::unique_ptr<TDBConvertFormManager> dbForms_;
    std::unique_ptr<TLogonBatchFileCreator> batchCreator_;
    TMongoObjectView* mongoView_ = nullptr;
    TDBObjectView* dbView_ = nullptr;
    bool loggedOn_ = false;
    bool shown_ = false;
    bool launchShown_ = false;
};

}  // namespace quarnel
