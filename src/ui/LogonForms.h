#pragma once
// The logon windows: the MongoDB page, the SQLite page and the combined window that pairs them.
#include <QComboBox>
#include <QDialog>
#include <QWidget>

#include "source/MongoLogonFormLogic.h"
#include "target/SqliteLogon.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;

namespace quarnel {

class TMongoLogon;
class TDBObjectFactory;
class TMongoObjectFactory;

using TFormUseMode = TMongoFormUseMode;

// A drop-down that reports when its list is about to open.
class TDropDownComboBox : public QComboBox {
    Q_OBJECT
  public:
    using QComboBox::QComboBox;
    void showPopup() override;
  signals:
    void aboutToShowPopup();
};

// The status label's look: working and idle in the window-text colour, success green,
// failure red.
enum class TStatusLook { Normal, Success, Failure };
void SetStatusLabel(QLabel* label, const QString& text, TStatusLook look);

class TMongoLogonForm : public QWidget {
    Q_OBJECT
  public:
    TMongoLogonForm(TMongoLogon& logon, TFormUseMode mode, QWidget* parent = nullptr);

    void SetUseMode(TFormUseMode mode);
    TFormUseMode UseMode() const { return logic_.Mode; }
    // The connect button. Returns whether the connection is open afterwards; a failed
    // connect raises its error after the status turned red.
    bool DoConnect();
    // Fills the database drop-down (read through "admin").
    void FillDatabases();
    // "Connected." or "Not Connected." by the connection's state.
    void RefreshStatus();

    QLineEdit* edtUsername;
    QLineEdit* edtPassword;
    QLineEdit* edtServer;
    QSpinBox* edtPort;
    TDropDownComboBox* cbbDatabase;
    QCheckBox* chkSavePassword;
    QComboBox* cbbRecentDatabases;
    QLabel* lblConnect;
    QPushButton* btnConnect;
    QPushButton* btnHelp;
    // A mongodb:// or mongodb+srv:// string in place of the server and port.
    QLineEdit* edtConnectionString;
    QCheckBox* chkTls;
    QLineEdit* edtTlsCAFile;
    QPushButton* btnTlsCAFile;
    QLineEdit* edtTlsCertificateKeyFile;
    QPushButton* btnTlsCertificateKeyFile;
    QCheckBox* chkTlsAllowInvalidCertificates;

  signals:
    void Connected();

  private:
    void ShowFields();
    TMongoLogonFields Fields() const;
    void RecentChanged(int index);
    // The server and port fields are off while a connection string is given; a string that
    // names a database puts it in the database field.
    void ConnectionStringChanged();
    void ConnectionStringEdited();
    void BrowsePem(QLineEdit* field, const QString& caption);

    TMongoLogon& logon_;
    TMongoLogonFormLogic& logic_;
    bool filling_ = false;
};

class TSqliteLogonForm : public QWidget {
    Q_OBJECT
  public:
    // `isTarget`: the window edits the target connection ("New " shown, a missing file created).
    TSqliteLogonForm(TDBObjectFactory& factory, bool isTarget, TFormUseMode mode,
                     QWidget* parent = nullptr);

    void SetUseMode(TFormUseMode mode);
    TFormUseMode UseMode() const { return mode_; }
    bool DoConnect();
    // "New ": asks for a file name ("New SQLite File") and creates the database file.
    void NewFile();
    void RefreshStatus();

    QComboBox* cbbRecentDatabases;
    QLineEdit* edtSqliteFile;
    QPushButton* btnBrowse;
    QPushButton* btnNew;
    QLineEdit* edtPassword;
    QCheckBox* chkSavePassword;
    QCheckBox* chkUseUnicode;
    QPushButton* btnConnect;
    QPushButton* btnHelp;
    QLabel* lblConnect;

  signals:
    void Connected();

  private:
    void InitView();
    void LoadEntry(int index);
    void ShowInput(const TSqliteLogonInput& input);
    TSqliteLogonInput Input() const;
    void Browse();

    TDBObjectFactory& factory_;
    TSqliteDBLogonOption& option_;
    TSqliteLogonConnector connector_;
    bool isTarget_;
    TFormUseMode mode_;
    bool filling_ = false;
};

// "Quarnel Logon": the MongoDB page and the target page with "Ok", Cancel and help.
class TBrevandLogonForm : public QDialog {
    Q_OBJECT
  public:
    TBrevandLogonForm(TMongoObjectFactory& mongo, TDBObjectFactory& target,
                      QWidget* parent = nullptr);

    // Shows the window modally; true when both connections are open afterwards.
    bool Run();
    // "Ok": refuses to close while a connection is missing.
    void OkClicked();
    void RefreshStatus();

    TMongoLogonForm* MongoForm() const { return mongoForm_; }
    TSqliteLogonForm* TargetForm() const { return targetForm_; }
    QTabWidget* Pages() const { return pages_; }
    QPushButton* btnOk;
    QPushButton* btnCancel;
    QPushButton* btnHelp;

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    TMongoObjectFactory& mongo_;
    TDBObjectFactory& target_;
    QTabWidget* pages_;
    TMongoLogonForm* mongoForm_;
    TSqliteLogonForm* targetForm_;
};

}  // namespace quarnel
