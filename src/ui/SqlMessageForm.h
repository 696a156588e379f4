#pragma once
// "Sql Message": a message line over a read-only SQL text, and "Close".
#include <QDialog>

class QLabel;
class QPlainTextEdit;

namespace quarnel {

class TSqlMessageForm : public QDialog {
    Q_OBJECT
  public:
    TSqlMessageForm(const QString& message, const QString& sql, QWidget* parent = nullptr);
    QLabel* lblMessage;
    QPlainTextEdit* memSql;
};

// "Text": a read-only viewer for one long cell value.
class TTextViewForm : public QDialog {
    Q_OBJECT
  public:
    explicit TTextViewForm(const QString& text, QWidget* parent = nullptr);
    QPlainTextEdit* memText;
};

}  // namespace quarnel
