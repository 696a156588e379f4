/*
 * Builds the text of the database information window and shows it, and shows the debug log in a
 * second window. DatabaseInformationText starts from the application's system information when the
 * application object exists. It then appends a server version line for each side, but only when
 * that label is not in the text yet and that side is connected. TBrevandInfoDlg rebuilds the text
 * every time it is shown, while TLogForm reads the debug helper's text when it is built and again
 * on Refresh or Clear. Both turn "\r\n" into "\n" before the text reaches the editor.
 */
#include "ui/InfoForms.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

#include "app/App.h"
#include "log/DebugHelper.h"
#include "source/MongoObjectFactory.h"
#include "target/DBObjectFactory.h"
#include "ui/UiPresenter.h"

namespace quarnel {

std::string DatabaseInformationText(TMongoObjectFactory* mongo, TDBObjectFactory* target) {
    // Without an application object the text starts empty, so with no connection open either the
    // result is an empty string.
    std::string info = TApp::Exists() ? TApp::Instance().GetSystemInfo() : std::string();
    // The application object adds the versions once it knows its connections; until then they
    // are asked here of the connections the window works with.
    if (info.find("Source DB Version: ") == std::string::npos && mongo != nullptr &&
        mongo->GetLogon().IsConnected()) {
        // The line break goes in only when text already precedes it. With empty info and a
        // connected source, the result is "Source DB Version: " plus the version, with no leading
        // break.
        info += (info.empty() ? "" : "\r\n") + std::string("Source DB Version: ") +
                mongo->GetConnection().GetServerVersion();
    }
    // The target is checked independently of the source, so a connected target with a closed
    // source still yields a target line.
    if (info.find("Dest DB Version: ") == std::string::npos && target != nullptr &&
        target->GetConnection().Connected()) {
        info += (info.empty() ? "" : "\r\n") + std::string("Dest DB Version: ") +
                target->GetConnection().ServerVersion();
    }
    return info;
}

TBrevandInfoDlg::TBrevandInfoDlg(TMongoObjectFactory* mongo, TDBObjectFactory* target,
                                 QWidget* parent)
    : QDialog(parent), mongo_(mongo), target_(target) {
    setWindowTitle(QStringLiteral("Database Information"));
    memInfo = new QPlainTextEdit(this);
    memInfo->setReadOnly(true);
    btnCopy = new QPushButton(QStringLiteral("&Copy"), this);
    btnClose = new QPushButton(QStringLiteral("Close"), this);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnCopy);
    buttons->addWidget(btnClose);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(memInfo, 1);
    layout->addLayout(buttons);
    resize(620, 420);
    connect(btnCopy, &QPushButton::clicked, this,
            [this] { QApplication::clipboard()->setText(memInfo->toPlainText()); });
    connect(btnClose, &QPushButton::clicked, this, &QDialog::accept);
}

// The text is built after the base class has handled the show. A dialog that is kept and shown
// again therefore reflects connections opened or closed since the last time.
void TBrevandInfoDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    GuardedCall([this] {
        QString text = Q(DatabaseInformationText(mongo_, target_));
        // The information text joins its lines with "\r\n", and only "\n" is kept for the editor.
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        memInfo->setPlainText(text);
    });
}

TLogForm::TLogForm(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Log"));
    memLog = new QPlainTextEdit(this);
    memLog->setReadOnly(true);
    memLog->setLineWrapMode(QPlainTextEdit::NoWrap);
    auto* refresh = new QPushButton(QStringLiteral("&Refresh"), this);
    auto* clear = new QPushButton(QStringLiteral("C&lear"), this);
    auto* close = new QPushButton(QStringLiteral("Close"), this);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(refresh);
    buttons->addWidget(clear);
    buttons->addStretch();
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(memLog, 1);
    layout->addLayout(buttons);
    resize(760, 480);
    connect(refresh, &QPushButton::clicked, this, &TLogForm::RefreshText);
    connect(clear, &QPushButton::clicked, this, [this] {
        // The clear runs before the refresh, so the editor shows the emptied log right away.
        TDebugHelper::Clear();
        RefreshText();
    });
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    // The log is read once here. Later entries appear only after Refresh or Clear.
    RefreshText();
}

void TLogForm::RefreshText() {
    QString text = Q(TDebugHelper::GetText());
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    memLog->setPlainText(text);
    // The scroll runs after setPlainText because the scroll bar's maximum depends on the new text.
    // Scrolling to it keeps the newest lines in view.
    memLog->verticalScrollBar()->setValue(memLog->verticalScrollBar()->maximum());
}

}  // namespace quarnel
