#pragma once
// "Create Batch File": the run script of a saved session, optionally scheduled in the user's
// crontab; and "Scheduled Tasks", the entries made that way.
#include <QDialog>

#include "batch/BatchFileCreator.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QTimeEdit;
class QTreeWidget;

namespace quarnel {

class TBatchFileDlg : public QDialog {
    Q_OBJECT
  public:
    TBatchFileDlg(TLogonBatchFileCreator& creator, TLogonBatchOptions& options,
                  QWidget* parent = nullptr);

    // "OK": validates, writes, reports, opens the script; closes only after success.
    void OkClicked();
    // "Create && Schedule Task": the same, then the crontab entry and the task list.
    void ScheduleClicked();
    // The schedule chosen below the file names.
    TCronSchedule Schedule() const;

    QLabel* lblSession;
    QLineEdit* edtSessionFile;
    QLineEdit* edtLogFile;
    QLineEdit* edtBatchFile;
    QLabel* lblSource;
    QPlainTextEdit* memSource;
    QLabel* lblTarget;
    QPlainTextEdit* memTarget;
    QComboBox* cbbSchedule;  // "Daily at", "Hourly at minute", "Weekly on"
    QComboBox* cbbWeekDay;
    QTimeEdit* edtTime;
    QPushButton* btnOk;
    QPushButton* btnSchedule;
    QPushButton* btnCancel;

  private:
    void TakeFields();
    void BrowseSession();

    TLogonBatchFileCreator& creator_;
    TLogonBatchOptions& options_;
};

class TScheduledTasksForm : public QDialog {
    Q_OBJECT
  public:
    explicit TScheduledTasksForm(TCrontabScheduler& scheduler, QWidget* parent = nullptr);

    void RefreshList();
    // Removes the selected entry after the confirmation.
    void RemoveSelected();

    QTreeWidget* lvTasks;
    QPushButton* btnRemove;
    QPushButton* btnRefresh;
    QPushButton* btnClose;

  private:
    TCrontabScheduler& scheduler_;
};

// Attaches the window to the creator and shows it (for the session file, when one is given).
bool ShowBatchFileDialog(QWidget* parent, TLogonBatchFileCreator& creator,
                         const QString& sessionFile);
void ShowScheduledTasksWindow(QWidget* parent, TCrontabScheduler& scheduler);

}  // namespace quarnel
