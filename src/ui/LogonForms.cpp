#include "ui/LogonForms.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>
#include <stdexcept>

#include "source/MongoLogon.h"
#include "source/MongoObjectFactory.h"
#include "target/DBObjectFactory.h"
#include "ui/UiPresenter.h"

namespace quarnel {

namespace {

const QString kSqliteFilter =
    QStringLiteral("SQLite DB Files (*.db,*.db3,*.sqlite)|*.db;*.db3;*.sqlite");

TSqliteDBLogonOption& SqliteOption(TDBObjectFactory& factory) {
    auto* option = dynamic_cast<TSqliteDBLogonOption*>(&factory.GetLogon().GetLogonOption());
    if (option == nullptr) {
        throw std::runtime_error("Cast Error: TDBLogonOption to TSqliteDBLogonOption, Real type: " +
                                 factory.GetLogon().GetLogonOption().ClassName());
    }
    return *option;
}

// The help file is opened whole: a page inside it cannot be named to the default viewer.
void OpenHelp(const QString&) {
    const QString file = ProgramFolder() + QStringLiteral("Help.chm");
    if (!QFileInfo::exists(file)) {
        Presenter().ShowMessage(nullptr, QStringLiteral("Help file \"%1\" not found.").arg(file));
        return;
    }
    Presenter().OpenWithDefaultProgram(file);
}

}  // namespace

void TDropDownComboBox::showPopup() {
    emit aboutToShowPopup();
    QComboBox::showPopup();
}

void SetStatusLabel(QLabel* label, const QString& text, TStatusLook look) {
    label->setText(text);
    switch (look) {
        case TStatusLook::Success:
            label->setStyleSheet(QStringLiteral("color: green;"));
            break;
        case TStatusLook::Failure:
            label->setStyleSheet(QStringLiteral("color: red;"));
            break;
        default:
            label->setStyleSheet(QString());
    }
}

// ---- TMongoLogonForm ------------------------------------------------------------------------

TMongoLogonForm::TMongoLogonForm(TMongoLogon& logon, TFormUseMode mode, QWidget* parent)
    : QWidget(parent), logon_(logon), logic_(logon.GetLogonForm()) {
    setObjectName(QStringLiteral("TMongoLogonForm"));
    edtUsername = new QLineEdit(this);
    edtPassword = new QLineEdit(this);
    edtPassword->setEchoMode(QLineEdit::Password);
    edtServer = new QLineEdit(QStringLiteral("localhost"), this);
    edtPort = new QSpinBox(this);
    edtPort->setRange(0, 65535);
    edtPort->setValue(27017);
    cbbDatabase = new TDropDownComboBox(this);
    cbbDatabase->setEditable(true);
    cbbDatabase->setEditText(QStringLiteral("test"));
    chkSavePassword = new QCheckBox(QStringLiteral("Save Password"), this);
    cbbRecentDatabases = new QComboBox(this);
    lblConnect = new QLabel(QStringLiteral("Not Connected"), this);
    btnConnect = new QPushButton(QStringLiteral("Connect"), this);
    btnConnect->setDefault(true);
    btnHelp = new QPushButton(QStringLiteral("Help"), this);
    edtConnectionString = new QLineEdit(this);
    edtConnectionString->setPlaceholderText(
        QStringLiteral("mongodb://host1,host2/db?replicaSet=rs0 or mongodb+srv://..."));
    chkTls = new QCheckBox(QStringLiteral("Use TLS"), this);
    edtTlsCAFile = new QLineEdit(this);
    edtTlsCAFile->setPlaceholderText(QStringLiteral("the system's certificate authorities"));
    btnTlsCAFile = new QPushButton(QStringLiteral("..."), this);
    edtTlsCertificateKeyFile = new QLineEdit(this);
    edtTlsCertificateKeyFile->setPlaceholderText(QStringLiteral("none"));
    btnTlsCertificateKeyFile = new QPushButton(QStringLiteral("..."), this);
    chkTlsAllowInvalidCertificates =
        new QCheckBox(QStringLiteral("Allow invalid certificates (unsafe)"), this);

    auto fileRow = [](QLineEdit* field, QPushButton* button) {
        auto* row = new QHBoxLayout;
        row->addWidget(field, 1);
        row->addWidget(button);
        return row;
    };
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Recent Databases"), cbbRecentDatabases);
    form->addRow(QStringLiteral("Connection String"), edtConnectionString);
    form->addRow(QStringLiteral("Server"), edtServer);
    form->addRow(QStringLiteral("Port"), edtPort);
    form->addRow(QStringLiteral("Username"), edtUsername);
    form->addRow(QStringLiteral("Password"), edtPassword);
    form->addRow(QString(), chkSavePassword);
    form->addRow(QStringLiteral("Database"), cbbDatabase);
    form->addRow(QString(), chkTls);
    form->addRow(QStringLiteral("CA File"), fileRow(edtTlsCAFile, btnTlsCAFile));
    form->addRow(QStringLiteral("Client Certificate"),
                 fileRow(edtTlsCertificateKeyFile, btnTlsCertificateKeyFile));
    form->addRow(QString(), chkTlsAllowInvalidCertificates);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(lblConnect, 1);
    buttons->addWidget(btnConnect);
    buttons->addWidget(btnHelp);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
    layout->addStretch();

    // Binding: the recent list, the entry last used in this role, its settings.
    logic_.Bind();
    filling_ = true;
    for (const std::string& entry : logic_.RecentList()) cbbRecentDatabases->addItem(Q(entry));
    cbbRecentDatabases->setCurrentIndex(logic_.SelectedIndex());
    filling_ = false;
    ShowFields();
    SetUseMode(mode);

    connect(btnConnect, &QPushButton::clicked, this,
            [this] { GuardedCall([this] { DoConnect(); }); });
    connect(btnHelp, &QPushButton::clicked, this, [] { GuardedCall([] { OpenHelp(QString()); }); });
    connect(cbbDatabase, &TDropDownComboBox::aboutToShowPopup, this,
            [this] { GuardedCall([this] { FillDatabases(); }); });
    connect(cbbRecentDatabases, &QComboBox::currentIndexChanged, this,
            [this](int index) { GuardedCall([this, index] { RecentChanged(index); }); });
    connect(edtConnectionString, &QLineEdit::textChanged, this,
            [this] { ConnectionStringChanged(); });
    connect(edtConnectionString, &QLineEdit::editingFinished, this,
            [this] { ConnectionStringEdited(); });
    connect(btnTlsCAFile, &QPushButton::clicked, this, [this] {
        GuardedCall([this] { BrowsePem(edtTlsCAFile, QStringLiteral("CA File")); });
    });
    connect(btnTlsCertificateKeyFile, &QPushButton::clicked, this, [this] {
        GuardedCall(
            [this] { BrowsePem(edtTlsCertificateKeyFile, QStringLiteral("Client Certificate")); });
    });
}

void TMongoLogonForm::ConnectionStringChanged() {
    const bool serverFields = TMongoLogonFormLogic::UsesServerFields(Fields());
    edtServer->setEnabled(serverFields);
    edtPort->setEnabled(serverFields);
}

void TMongoLogonForm::ConnectionStringEdited() {
    const std::string database =
        TMongoLogonFormLogic::ConnectionStringDatabase(S(edtConnectionString->text()));
    if (!database.empty()) cbbDatabase->setEditText(Q(database));
}

void TMongoLogonForm::BrowsePem(QLineEdit* field, const QString& caption) {
    const QString file = Presenter().OpenFileName(
        this, caption, QStringLiteral("PEM Files (*.pem,*.crt)|*.pem;*.crt"),
        QStringLiteral("pem"));
    if (!file.isEmpty()) field->setText(file);
}

void TMongoLogonForm::SetUseMode(TFormUseMode mode) {
    logic_.Mode = mode;
    SetStatusLabel(lblConnect, Q(logic_.InitialStatus()), TStatusLook::Normal);
    btnConnect->setText(Q(logic_.ConnectCaption()));
    const bool embedded = mode == TFormUseMode::fumSwitchLogon;
    btnConnect->setVisible(!embedded);
    btnHelp->setVisible(!embedded);
    lblConnect->setVisible(!embedded);
    if (mode == TFormUseMode::fumSingleLogon) setWindowTitle(QStringLiteral("Logon - Quarnel"));
}

void TMongoLogonForm::ShowFields() {
    const TMongoLogonFields f = logic_.ShowSettings();
    edtUsername->setText(Q(f.Username));
    edtPassword->setText(Q(f.Password));
    chkSavePassword->setChecked(f.SavePassword);
    edtServer->setText(Q(f.Host));
    bool ok = false;
    const int port = Q(f.Port).toInt(&ok);
    // 0: the port was left to a connection string.
    edtPort->setValue(ok && port > 0 ? port : 27017);
    edtConnectionString->setText(Q(f.ConnectionString));
    // With a connection string an empty database field leaves the database to it.
    cbbDatabase->setEditText(Q(f.Database).isEmpty() && f.ConnectionString.empty()
                                 ? QStringLiteral("test")
                                 : Q(f.Database));
    chkTls->setChecked(f.Tls);
    edtTlsCAFile->setText(Q(f.TlsCAFile));
    edtTlsCertificateKeyFile->setText(Q(f.TlsCertificateKeyFile));
    chkTlsAllowInvalidCertificates->setChecked(f.TlsAllowInvalidCertificates);
    ConnectionStringChanged();
}

TMongoLogonFields TMongoLogonForm::Fields() const {
    TMongoLogonFields f;
    f.Username = S(edtUsername->text());
    f.Password = S(edtPassword->text());
    f.SavePassword = chkSavePassword->isChecked();
    f.Host = S(edtServer->text());
    f.Port = std::to_string(edtPort->value());
    f.Database = S(cbbDatabase->currentText());
    f.ConnectionString = S(edtConnectionString->text());
    f.Tls = chkTls->isChecked();
    f.TlsCAFile = S(edtTlsCAFile->text());
    f.TlsCertificateKeyFile = S(edtTlsCertificateKeyFile->text());
    f.TlsAllowInvalidCertificates = chkTlsAllowInvalidCertificates->isChecked();
    return f;
}

void TMongoLogonForm::RecentChanged(int index) {
    if (filling_ || index < 0) return;
    logic_.SelectRecent(index);
    ShowFields();
}

bool TMongoLogonForm::DoConnect() {
    const TMongoLogonFields fields = Fields();
    bool connected = false;
    try {
        TWaitCursor wait;
        SetStatusLabel(lblConnect, QStringLiteral("Connecting ..."), TStatusLook::Normal);
        connected = logic_.Connect(fields);
    } catch (...) {
        SetStatusLabel(lblConnect, Q(logic_.Status), TStatusLook::Failure);
        throw;
    }
    if (!connected && !logic_.Message.empty()) {
        SetStatusLabel(lblConnect, Q(logic_.InitialStatus()), TStatusLook::Normal);
        Presenter().ShowMessage(this, Q(logic_.Message));
        logic_.Message.clear();
        edtServer->setFocus();
        return false;
    }
    SetStatusLabel(lblConnect, Q(logic_.Status),
                   logic_.StatusIsSuccess ? TStatusLook::Success
                   : logic_.StatusIsError ? TStatusLook::Failure
                                          : TStatusLook::Normal);
    if (connected) emit Connected();
    if (logic_.ShouldClose()) window()->close();
    return connected;
}

void TMongoLogonForm::FillDatabases() {
    int selected = -1;
    std::vector<std::string> names;
    const bool wasConnected = logon_.GetConnection().WireOrNull() != nullptr;
    {
        TWaitCursor wait;
        names = logic_.DatabaseList(Fields(), selected);
    }
    // The list is read through its own connection to "admin", which ends an open logon: the
    // status must not go on saying "Connected.".
    if (wasConnected) RefreshStatus();
    const QString text = cbbDatabase->currentText();
    cbbDatabase->blockSignals(true);
    cbbDatabase->clear();
    for (const std::string& name : names) cbbDatabase->addItem(Q(name));
    if (selected >= 0) cbbDatabase->setCurrentIndex(selected);
    if (selected < 0 || cbbDatabase->currentText() != text) {
        // The typed text stays until the user picks an entry, unless the list offers it.
        if (!names.empty() && selected >= 0)
            cbbDatabase->setCurrentIndex(selected);
        else
            cbbDatabase->setEditText(text);
    }
    cbbDatabase->blockSignals(false);
}

void TMongoLogonForm::RefreshStatus() {
    const bool open = logon_.IsConnected();
    SetStatusLabel(lblConnect,
                   open ? QStringLiteral("Connected.") : QStringLiteral("Not Connected."),
                   open ? TStatusLook::Success : TStatusLook::Normal);
}

// ---- TSqliteLogonForm -----------------------------------------------------------------------

TSqliteLogonForm::TSqliteLogonForm(TDBObjectFactory& factory, bool isTarget, TFormUseMode mode,
                                   QWidget* parent)
    : QWidget(parent),
      factory_(factory),
      option_(SqliteOption(factory)),
      connector_(factory.GetConnection(), SqliteOption(factory), isTarget),
      isTarget_(isTarget),
      mode_(mode) {
    setObjectName(QStringLiteral("TSqliteLogonForm"));
    cbbRecentDatabases = new QComboBox(this);
    edtSqliteFile = new QLineEdit(this);
    btnBrowse = new QPushButton(QStringLiteral("..."), this);
    btnNew = new QPushButton(QStringLiteral("New "), this);
    edtPassword = new QLineEdit(this);
    edtPassword->setEchoMode(QLineEdit::Password);
    chkSavePassword = new QCheckBox(QStringLiteral("Save Password"), this);
    chkUseUnicode = new QCheckBox(QStringLiteral("Use Unicode"), this);
    chkUseUnicode->setChecked(true);
    btnConnect = new QPushButton(QStringLiteral("Connect"), this);
    btnHelp = new QPushButton(QStringLiteral("Help"), this);
    lblConnect = new QLabel(QStringLiteral("Not Connected"), this);

    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(edtSqliteFile, 1);
    fileRow->addWidget(btnBrowse);
    fileRow->addWidget(btnNew);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Recent Databases"), cbbRecentDatabases);
    form->addRow(QStringLiteral("Sqlite File"), fileRow);
    form->addRow(QStringLiteral("Password"), edtPassword);
    form->addRow(QString(), chkSavePassword);
    form->addRow(QString(), chkUseUnicode);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(lblConnect, 1);
    buttons->addWidget(btnConnect);
    buttons->addWidget(btnHelp);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
    layout->addStretch();

    InitView();
    SetUseMode(mode);
    connect(btnConnect, &QPushButton::clicked, this,
            [this] { GuardedCall([this] { DoConnect(); }); });
    connect(btnNew, &QPushButton::clicked, this, [this] { GuardedCall([this] { NewFile(); }); });
    connect(btnBrowse, &QPushButton::clicked, this, [this] { GuardedCall([this] { Browse(); }); });
    connect(btnHelp, &QPushButton::clicked, this, [] { GuardedCall([] { OpenHelp(QString()); }); });
    connect(cbbRecentDatabases, &QComboBox::currentIndexChanged, this,
            [this](int index) { GuardedCall([this, index] { LoadEntry(index); }); });
}

void TSqliteLogonForm::InitView() {
    btnNew->setVisible(isTarget_);
    const std::vector<std::string> entries = option_.LoadServerList();
    filling_ = true;
    cbbRecentDatabases->clear();
    for (const std::string& e : entries) cbbRecentDatabases->addItem(Q(e));
    filling_ = false;
    if (entries.empty()) return;
    const QString last = Q(option_.GetLastServer());
    int index = cbbRecentDatabases->findText(last);
    if (index < 0) index = 0;
    filling_ = true;
    cbbRecentDatabases->setCurrentIndex(index);
    filling_ = false;
    LoadEntry(index);
}

void TSqliteLogonForm::LoadEntry(int index) {
    if (filling_ || index < 0) return;
    option_.LoadFromRegistry(S(cbbRecentDatabases->itemText(index)));
    ShowInput(TSqliteLogonConnector::LoadFromOption(option_));
}

void TSqliteLogonForm::ShowInput(const TSqliteLogonInput& input) {
    edtSqliteFile->setText(Q(input.FileName));
    chkUseUnicode->setChecked(input.UseUnicode);
    edtPassword->setText(Q(input.Password));
    chkSavePassword->setChecked(input.SavePassword);
}

TSqliteLogonInput TSqliteLogonForm::Input() const {
    TSqliteLogonInput input;
    input.FileName = S(edtSqliteFile->text());
    input.Password = S(edtPassword->text());
    input.SavePassword = chkSavePassword->isChecked();
    input.UseUnicode = chkUseUnicode->isChecked();
    return input;
}

void TSqliteLogonForm::SetUseMode(TFormUseMode mode) {
    mode_ = mode;
    const bool config = mode == TFormUseMode::fumConfig;
    btnConnect->setText(config ? QStringLiteral("Test Connection") : QStringLiteral("Connect"));
    SetStatusLabel(lblConnect, config ? QString() : QStringLiteral("Not Connected."),
                   TStatusLook::Normal);
    const bool embedded = mode == TFormUseMode::fumSwitchLogon;
    btnConnect->setVisible(!embedded);
    btnHelp->setVisible(!embedded);
    lblConnect->setVisible(!embedded);
    if (mode == TFormUseMode::fumSingleLogon) setWindowTitle(QStringLiteral("Logon - Quarnel"));
}

bool TSqliteLogonForm::DoConnect() {
    const TSqliteLogonInput input = Input();
    const std::string problem = TSqliteLogonConnector::CheckInput(input);
    if (!problem.empty()) {
        Presenter().ShowMessage(this, Q(problem));
        (input.FileName.empty() ? edtSqliteFile : edtPassword)->setFocus();
        return false;
    }
    SetStatusLabel(lblConnect, QStringLiteral("Connecting ..."), TStatusLook::Normal);
    try {
        TWaitCursor wait;
        connector_.Connect(input);
    } catch (...) {
        SetStatusLabel(lblConnect, QStringLiteral("Cannot Connect."), TStatusLook::Failure);
        throw;
    }
    const bool open = factory_.GetConnection().Connected();
    SetStatusLabel(lblConnect,
                   mode_ == TFormUseMode::fumConfig ? QStringLiteral("Successful!")
                                                    : QStringLiteral("Connected."),
                   TStatusLook::Success);
    if (open) emit Connected();
    if (open && mode_ == TFormUseMode::fumSingleLogon) window()->close();
    return open;
}

void TSqliteLogonForm::NewFile() {
    const QString file =
        WithDefaultExt(Presenter().SaveFileName(this, QStringLiteral("New SQLite File"),
                                                kSqliteFilter, QStringLiteral("db")),
                       QStringLiteral("db"));
    if (file.isEmpty()) return;
    edtSqliteFile->setText(file);
    connector_.CreateDatabaseFile(S(file));
}

void TSqliteLogonForm::Browse() {
    const QString file = Presenter().OpenFileName(this, QStringLiteral("Sqlite File"),
                                                  kSqliteFilter, QStringLiteral("db"));
    if (!file.isEmpty()) edtSqliteFile->setText(file);
}

void TSqliteLogonForm::RefreshStatus() {
    const bool open = factory_.GetConnection().Connected();
    SetStatusLabel(lblConnect,
                   open ? QStringLiteral("Connected.") : QStringLiteral("Not Connected."),
                   open ? TStatusLook::Success : TStatusLook::Normal);
}

// ---- TBrevandLogonForm ----------------------------------------------------------------------

TBrevandLogonForm::TBrevandLogonForm(TMongoObjectFactory& mongo, TDBObjectFactory& target,
                                     QWidget* parent)
    : QDialog(parent), mongo_(mongo), target_(target) {
    setWindowTitle(QStringLiteral("Quarnel Logon"));
    pages_ = new QTabWidget(this);
    mongoForm_ = new TMongoLogonForm(mongo.GetLogon(), TFormUseMode::fumMultiLogon);
    targetForm_ = new TSqliteLogonForm(target, true, TFormUseMode::fumMultiLogon);
    pages_->addTab(mongoForm_, QStringLiteral("Mongo (Source)"));
    pages_->addTab(targetForm_, Q(target.GetDBType()) + QStringLiteral(" (Target)"));
    btnOk = new QPushButton(QStringLiteral("Ok"), this);
    btnOk->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnHelp = new QPushButton(QStringLiteral("Help"), this);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    buttons->addWidget(btnHelp);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(pages_);
    layout->addLayout(buttons);
    resize(460, 360);
    connect(btnOk, &QPushButton::clicked, this, [this] { GuardedCall([this] { OkClicked(); }); });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnHelp, &QPushButton::clicked, this, [this] {
        GuardedCall([this] {
            OpenHelp(QStringLiteral("/logon/") + pages_->tabText(pages_->currentIndex()).toLower() +
                     QStringLiteral("_logon.html"));
        });
    });
}

void TBrevandLogonForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    GuardedCall([this] { RefreshStatus(); });
}

void TBrevandLogonForm::RefreshStatus() {
    mongoForm_->RefreshStatus();
    targetForm_->RefreshStatus();
}

void TBrevandLogonForm::OkClicked() {
    if (!mongo_.GetLogon().IsConnected()) {
        pages_->setCurrentIndex(0);
        Presenter().ShowMessage(this, QStringLiteral("Please log on to MongoDB"));
        return;
    }
    if (!target_.GetLogon().IsConnected()) {
        pages_->setCurrentIndex(1);
        Presenter().ShowMessage(
            this, QStringLiteral("Please log on to target ") + Q(target_.GetDBType()));
        return;
    }
    accept();
}

bool TBrevandLogonForm::Run() {
    Presenter().ExecDialog(this);
    return mongo_.GetLogon().IsConnected() && target_.GetLogon().IsConnected();
}

}  // namespace quarnel
