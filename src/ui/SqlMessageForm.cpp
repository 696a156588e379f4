/*
 * Two small read-only dialogs: one shows a message label above an SQL text, the other a single
 * text. Both end in a right-aligned Close button that accepts the dialog.
 */
#include "ui/SqlMessageForm.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace quarnel {

namespace {

// The stretch pushes the button to the right end of its row. The row is appended below whatever
// the layout already holds, so callers add it last.
QPushButton* CloseButton(QDialog* dialog, QVBoxLayout* layout) {
    auto* close = new QPushButton(QStringLiteral("Close"), dialog);
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(close);
    layout->addLayout(row);
    QObject::connect(close, &QPushButton::clicked, dialog, &QDialog::accept);
    return close;
}

}  // namespace

TSqlMessageForm::TSqlMessageForm(const QString& message, const QString& sql, QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(QStringLiteral("Sql Message"));
    lblMessage = new QLabel(message, this);
    memSql = new QPlainTextEdit(sql, this);
    memSql->setReadOnly(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblMessage);
    // Stretch factor 1 gives the SQL text all spare height when the dialog is resized.
    layout->addWidget(memSql, 1);
    CloseButton(this, layout);
    resize(560, 320);
}

TTextViewForm::TTextViewForm(const QString& text, QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Text"));
    memText = new QPlainTextEdit(text, this);
    memText->setReadOnly(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(memText, 1);
    CloseButton(this, layout);
    resize(560, 400);
}

}  // namespace quarnel
