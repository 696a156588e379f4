#pragma once
// "Database Information" and the "Log" window.
#include <QDialog>

class QPlainTextEdit;
class QPushButton;

namespace quarnel {

class TMongoObjectFactory;
class TDBObjectFactory;

// The application's information text: the system information, then "Source DB Version: " and
// "Dest DB Version: " while those connections are open.
std::string DatabaseInformationText(TMongoObjectFactory* mongo, TDBObjectFactory* target);

class TBrevandInfoDlg : public QDialog {
    Q_OBJECT
  public:
    TBrevandInfoDlg(TMongoObjectFactory* mongo, TDBObjectFactory* target,
                    QWidget* parent = nullptr);
    QPlainTextEdit* memInfo;
    QPushButton* btnCopy;
    QPushButton* btnClose;

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    TMongoObjectFactory* mongo_;
    TDBObjectFactory* target_;
};

// "Log": the debug memory log of this run.
class TLogForm : public QDialog {
    Q_OBJECT
  public:
    explicit TLogForm(QWidget* parent = nullptr);
    void RefreshText();
    QPlainTextEdit* memLog;
};

}  // namespace quarnel
