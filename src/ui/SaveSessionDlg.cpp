/*
 * Builds the Save Session dialog and the wizard agent that runs it. Both accepting buttons go
 * through SaveEntered, which hands the typed name to TSessionSaver::Save and either records the
 * session's file name and closes the dialog, or shows the message and keeps it open.
 * TWizardSessionAgent copies the pages into the session, checks them, runs the dialog and can pass
 * the saved file to its MakeBatchFile callback. AskYesNo sends the wizard's questions through a
 * replaceable hook.
 */
#include "ui/SaveSessionDlg.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>
#include <filesystem>

#include "log/Log.h"
#include "session/ConvertSession.h"
#include "session/SessionManager.h"
#include "ui/UiPresenter.h"

namespace quarnel {

TSaveSessionDlg::TSaveSessionDlg(TConvertSession& session, QWidget* parent)
    : QDialog(parent), FSession(session) {
    setWindowTitle("Save Session");
    setObjectName("SaveSessionDlg");
    resize(560, 140);
    auto* lay = new QVBoxLayout(this);
    lblCaption = new QLabel(QString::fromStdString(TSessionSaver::SaveDialogLabel(session)), this);
    lblCaption->setObjectName("lblCaption");
    lblCaption->setWordWrap(true);
    lay->addWidget(lblCaption);
    auto* row = new QHBoxLayout();
    edtFileName = new QLineEdit(QString::fromStdString(session.FileName), this);
    edtFileName->setObjectName("edtFileName");
    btnBrowse = new QPushButton("&Browse...", this);
    btnBrowse->setObjectName("btnBrowse");
    row->addWidget(edtFileName, 1);
    row->addWidget(btnBrowse);
    lay->addLayout(row);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    btnOk = new QPushButton("OK", this);
    btnOk->setObjectName("btnOk");
    // A doubled ampersand shows one literal '&' in the caption, and "&File" makes F the mnemonic.
    btnSaveAndBatch = new QPushButton("Save && Make Batch &File", this);
    btnSaveAndBatch->setObjectName("btnSaveAndBatch");
    btnCancel = new QPushButton("Cancel", this);
    btnCancel->setObjectName("btnCancel");
    buttons->addWidget(btnOk);
    buttons->addWidget(btnSaveAndBatch);
    buttons->addWidget(btnCancel);
    lay->addLayout(buttons);
    connect(btnOk, &QPushButton::clicked, this, &TSaveSessionDlg::OkClicked);
    connect(btnSaveAndBatch, &QPushButton::clicked, this, &TSaveSessionDlg::SaveAndBatchClicked);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnBrowse, &QPushButton::clicked, this, &TSaveSessionDlg::Browse);
}

void TSaveSessionDlg::Browse() {
    const QString name =
        Presenter().SaveFileName(this, "Save Session", QString::fromStdString(FSession.FileFilter),
                                 QString::fromStdString(FSession.DefaultExt));
    if (!name.isEmpty()) edtFileName->setText(name);
}

// Errors come either as the returned message or as an exception, and both end in the same message
// box. On success the saved name is read back from the session, not from the edit field.
bool TSaveSessionDlg::SaveEntered() {
    std::string message;
    bool ok = false;
    try {
        ok = TSessionSaver::Save(FSession, edtFileName->text().toStdString(), message);
    } catch (const std::exception& e) {
        message = e.what();
    }
    if (!ok) {
        Presenter().ShowMessage(this, QString::fromStdString(message));
        return false;
    }
    FSaved = FSession.FileName;
    return true;
}

void TSaveSessionDlg::OkClicked() {
    FMakeBatch = false;
    if (SaveEntered()) accept();
}

void TSaveSessionDlg::SaveAndBatchClicked() {
    FMakeBatch = true;
    if (SaveEntered()) accept();
}

namespace {
// A function-local static, built on first use, so the hook exists before either
// SetWizardQuestionHook or AskYesNo touches it.
TYesNoHook& QuestionHook() {
    static TYesNoHook hook;
    return hook;
}
}  // namespace

void SetWizardQuestionHook(TYesNoHook hook) {
    QuestionHook() = std::move(hook);
}

bool AskYesNo(QWidget* parent, const QString& text) {
    if (QuestionHook()) return QuestionHook()(parent, text);
    return QMessageBox::question(parent, "Quarnel", text, QMessageBox::Yes | QMessageBox::No) ==
           QMessageBox::Yes;
}

TWizardSessionAgent::TWizardSessionAgent(TConvertSession& session,
                                         std::function<void()> pagesToSession,
                                         std::function<bool()> validatePages)
    : FSession(session),
      FPagesToSession(std::move(pagesToSession)),
      FValidatePages(std::move(validatePages)) {}

// Success is judged on disk: a recorded name whose file does not exist counts as not saved, and
// then no batch file is made. A cancelled dialog leaves SavedFile empty.
bool TWizardSessionAgent::RunSaveDialog(QWidget* parent) {
    TSaveSessionDlg dlg(FSession, parent);
    Presenter().ExecDialog(&dlg);
    const std::string saved = dlg.SavedFile();
    if (saved.empty() || !std::filesystem::exists(saved)) return false;
    if (dlg.MakeBatchFile() && MakeBatchFile) MakeBatchFile(parent, saved);
    return true;
}

// Only failed page validation returns false and keeps the wizard from going on; no need to save, a
// No answer, a cancelled dialog or an exception all return true. The pages are copied first so
// ShouldAskToSave sees the current values.
bool TWizardSessionAgent::AskToSave(QWidget* parent) {
    try {
        FPagesToSession();
        if (!TSessionSaver::ShouldAskToSave(FSession)) return true;
        if (!AskYesNo(parent, QString::fromStdString(TSessionSaver::SaveQuestion(FSession))))
            return true;
        if (!FValidatePages()) return false;
        RunSaveDialog(parent);
    } catch (const std::exception& e) {
        // Nothing here may keep the user from closing.
        TLog::Global().Error(std::string("TWizardSessionAgent.AskToSave, ") + e.what());
    }
    return true;
}

// Validation comes before the copy here, so invalid pages are never written into the session.
bool TWizardSessionAgent::Save(QWidget* parent) {
    if (!FValidatePages()) return false;
    FPagesToSession();
    return RunSaveDialog(parent);
}

}  // namespace quarnel
