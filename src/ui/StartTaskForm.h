#pragma once
// "Start a task - Quarnel": the four wizards, the four kinds of saved sessions with their
// recent files, and "Do not show on start".
#include <QDialog>
#include <string>
#include <vector>

class QCheckBox;
class QMenu;
class QPushButton;
class QToolButton;

namespace quarnel {

class TMainForm;

// The registry key of a convert type's recent session files.
std::string RecentSessionsKey(const std::string& convertType);

class TStartTaskForm : public QDialog {
    Q_OBJECT
  public:
    explicit TStartTaskForm(TMainForm& main, QWidget* parent = nullptr);

    // Opens a recent session file in its kind's wizard and closes the window.
    void OpenRecent(int kind, const QString& fileName);

    QPushButton* btnWizards[4];
    QPushButton* btnSessions[4];
    QToolButton* btnRecent[4];
    QMenu* mnuRecent[4];
    QCheckBox* chkNotShow;
    QPushButton* btnClose;

  private:
    TMainForm& main_;
};

}  // namespace quarnel
