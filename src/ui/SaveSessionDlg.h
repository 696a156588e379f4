#pragma once
// "Save Session": the file name of a session with its checks, and the wizard's save/load agent
// that asks before a changed session is closed.
#include <QDialog>
#include <functional>
#include <string>

class QLabel;
class QLineEdit;
class QPushButton;

namespace quarnel {

class TConvertSession;

class TSaveSessionDlg : public QDialog {
    Q_OBJECT
  public:
    TSaveSessionDlg(TConvertSession& session, QWidget* parent = nullptr);

    QLabel* lblCaption;
    QLineEdit* edtFileName;
    QPushButton* btnBrowse;
    QPushButton* btnOk;
    QPushButton* btnSaveAndBatch;
    QPushButton* btnCancel;

    // Both buttons check the name and save; the dialog stays open with a message when the name
    // is refused.
    void OkClicked();
    void SaveAndBatchClicked();
    bool MakeBatchFile() const { return FMakeBatch; }
    // The file saved to (empty when nothing was saved).
    const std::string& SavedFile() const { return FSaved; }

  private:
    bool SaveEntered();
    void Browse();
    TConvertSession& FSession;
    bool FMakeBatch = false;
    std::string FSaved;
};

// Yes/No question of the wizard; tests replace it. Empty restores the message box.
using TYesNoHook = std::function<bool(QWidget* parent, const QString& text)>;
void SetWizardQuestionHook(TYesNoHook hook);
bool AskYesNo(QWidget* parent, const QString& text);

// The wizard's save/load agent over one session; the wizard gives it the copy of the pages
// into the session and the validation of every page.
class TWizardSessionAgent {
  public:
    TWizardSessionAgent(TConvertSession& session, std::function<void()> pagesToSession,
                        std::function<bool()> validatePages);
    std::function<void(QWidget* parent, const std::string& sessionFile)> MakeBatchFile;

    // Before closing or opening another session: true when the wizard may go on.
    bool AskToSave(QWidget* parent);
    // The save command: true when the session file exists afterwards.
    bool Save(QWidget* parent);

  private:
    // Runs the dialog; true when a file was saved.
    bool RunSaveDialog(QWidget* parent);
    TConvertSession& FSession;
    std::function<void()> FPagesToSession;
    std::function<bool()> FValidatePages;
};

}  // namespace quarnel
