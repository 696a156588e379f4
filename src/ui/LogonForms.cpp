/*
 * Builds the logon widgets: a MongoDB page, a SQLite page and a dialog that holds both as tabs.
 * Each page copies a recent entry's settings into its fields, reads the fields back on connect and
 * reports the outcome in a status label coloured by SetStatusLabel. Each page emits Connected when
 * its connection is open afterwards. The use mode sets the connect button's caption, whether it is
 * the default, whether it and the status are visible, and whether a successful connect closes the
 * window. The dialog's Ok connects the MongoDB side first and the target second, skipping any side
 * already open, and it stays on the page that failed.
 */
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
#include <functional>
#include <stdexcept>

#include "source/MongoLogon.h"
#include "source/MongoObjectFactory.h"
#include "target/DBObjectFactory.h"
#include "ui/HelpWindow.h"
#include "ui/ScreenFit.h"
#include "ui/UiPresenter.h"

namespace quarnel {

namespace {

// One filter serves both Browse and NewFile, and both use "db" as the default extension.
const QString kSqliteFilter =
    QStringLiteral("SQLite DB Files (*.db,*.db3,*.sqlite)|*.db;*.db3;*.sqlite");

// The constructor of the SQLite page calls this twice, once for option_ and once for connector_. A
// factory whose logon option is of another kind therefore makes that constructor throw, and the
// message names the option's real class.
TSqliteDBLogonOption& SqliteOption(TDBObjectFactory& factory) {
    auto* option = dynamic_cast<TSqliteDBLogonOption*>(&factory.GetLogon().GetLogonOption());
    if (option == nullptr) {
        throw std::runtime_error("Cast Error: TDBLogonOption to TSqliteDBLogonOption, Real type: " +
                                 factory.GetLogon().GetLogonOption().ClassName());
    }
    return *option;
}

}  // namespace

namespace {
// Enter in a field connects. Inside a dialog, Enter reaches the dialog's default button
// instead ("Ok" of the logon window), which connects as well.
void ConnectOnEnter(QWidget* form, std::initializer_list<QLineEdit*> fields,
                    std::function<void()> connect) {
    for (QLineEdit* field : fields) {
        // The form is the connection's context object, so these handlers go away with it. The
        // lambda holds its own copy of connect, which stays valid after this function returns.
        QObject::connect(field, &QLineEdit::returnPressed, form, [form, connect] {
            if (qobject_cast<QDialog*>(form->window()) == nullptr) GuardedCall(connect);
        });
    }
}
}  // namespace

void TDropDownComboBox::showPopup() {
    // The signal is emitted before the base class opens the list. Slots called directly, such as
    // FillDatabases, can therefore replace the items before they appear.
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
        // Normal clears the style sheet, so the label goes back to the default palette instead of
        // keeping an earlier green or red.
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
    // The range covers every TCP port number. 27017 stays in the field until a stored entry
    // supplies another port.
    edtPort->setRange(0, 65535);
    edtPort->setValue(27017);
    cbbDatabase = new TDropDownComboBox(this);
    cbbDatabase->setEditable(true);
    cbbDatabase->setEditText(QStringLiteral("test"));
    chkSavePassword = new QCheckBox(QStringLiteral("Sa&ve Password"), this);
    cbbRecentDatabases = new QComboBox(this);
    lblConnect = new QLabel(QStringLiteral("Not Connected"), this);
    btnConnect = new QPushButton(QStringLiteral("&Connect"), this);
    btnHelp = NewHelpButton(this, QStringLiteral("logon.html#mongodb"));
    edtConnectionString = new QLineEdit(this);
    edtConnectionString->setPlaceholderText(
        QStringLiteral("mongodb://host1,host2/db?replicaSet=rs0 or mongodb+srv://..."));
    chkTls = new QCheckBox(QStringLiteral("Use &TLS"), this);
    edtTlsCAFile = new QLineEdit(this);
    edtTlsCAFile->setPlaceholderText(QStringLiteral("the system's certificate authorities"));
    btnTlsCAFile = new QPushButton(QStringLiteral("..."), this);
    // Neither browse button may become the default on focus, so Enter in the form never opens a
    // file chooser.
    btnTlsCAFile->setAutoDefault(false);
    edtTlsCertificateKeyFile = new QLineEdit(this);
    edtTlsCertificateKeyFile->setPlaceholderText(QStringLiteral("none"));
    btnTlsCertificateKeyFile = new QPushButton(QStringLiteral("..."), this);
    btnTlsCertificateKeyFile->setAutoDefault(false);
    chkTlsAllowInvalidCertificates =
        new QCheckBox(QStringLiteral("A&llow invalid certificates (unsafe)"), this);

    // The field takes the row's spare width and the button keeps its own size.
    auto fileRow = [](QLineEdit* field, QPushButton* button) {
        auto* row = new QHBoxLayout;
        row->addWidget(field, 1);
        row->addWidget(button);
        return row;
    };
    auto* form = new QFormLayout;
    // A row of a field and its button has no buddy of its own: its label names the field.
    auto buddyLabel = [this](const QString& text, QWidget* buddy) {
        auto* label = new QLabel(text, this);
        label->setBuddy(buddy);
        return label;
    };
    form->addRow(QStringLiteral("&Recent Databases"), cbbRecentDatabases);
    form->addRow(QStringLiteral("Connection Stri&ng"), edtConnectionString);
    form->addRow(QStringLiteral("&Server"), edtServer);
    form->addRow(QStringLiteral("P&ort"), edtPort);
    form->addRow(QStringLiteral("&Username"), edtUsername);
    form->addRow(QStringLiteral("Pass&word"), edtPassword);
    form->addRow(QString(), chkSavePassword);
    form->addRow(QStringLiteral("&Database"), cbbDatabase);
    form->addRow(QString(), chkTls);
    form->addRow(buddyLabel(QStringLiteral("C&A File"), edtTlsCAFile),
                 fileRow(edtTlsCAFile, btnTlsCAFile));
    form->addRow(buddyLabel(QStringLiteral("Client Cert&ificate"), edtTlsCertificateKeyFile),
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
    // filling_ makes RecentChanged ignore the index changes caused by filling the list. The bound
    // entry is then shown once, by ShowFields.
    filling_ = true;
    for (const std::string& entry : logic_.RecentList()) cbbRecentDatabases->addItem(Q(entry));
    cbbRecentDatabases->setCurrentIndex(logic_.SelectedIndex());
    filling_ = false;
    ShowFields();
    // The mode is applied after the fields are shown. SetUseMode stores it in logic_ before asking
    // logic_ for the status and caption text.
    SetUseMode(mode);

    // DoConnect rethrows a failure after turning the status red, and GuardedCall receives it from
    // there.
    connect(btnConnect, &QPushButton::clicked, this,
            [this] { GuardedCall([this] { DoConnect(); }); });
    ConnectOnEnter(this, {edtConnectionString, edtUsername, edtPassword, edtServer},
                   [this] { DoConnect(); });
    connect(cbbDatabase, &TDropDownComboBox::aboutToShowPopup, this,
            [this] { GuardedCall([this] { FillDatabases(); }); });
    // Index changes made while the list is filled also reach RecentChanged, which ignores them
    // through filling_ and ignores an index of -1.
    connect(cbbRecentDatabases, &QComboBox::currentIndexChanged, this,
            [this](int index) { GuardedCall([this, index] { RecentChanged(index); }); });
    // textChanged updates the server and port fields on each keystroke. editingFinished copies the
    // database only once editing ends, so a half-typed string does not overwrite the database
    // field.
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
    // The whole current field set decides this, and server and port are always enabled or disabled
    // together.
    const bool serverFields = TMongoLogonFormLogic::UsesServerFields(Fields());
    edtServer->setEnabled(serverFields);
    edtPort->setEnabled(serverFields);
}

void TMongoLogonForm::ConnectionStringEdited() {
    const std::string database =
        TMongoLogonFormLogic::ConnectionStringDatabase(S(edtConnectionString->text()));
    // Only a non-empty database name replaces the field. A string that names no database leaves
    // the typed database as it is.
    if (!database.empty()) cbbDatabase->setEditText(Q(database));
}

void TMongoLogonForm::BrowsePem(QLineEdit* field, const QString& caption) {
    const QString file = Presenter().OpenFileName(
        this, caption, QStringLiteral("PEM Files (*.pem,*.crt)|*.pem;*.crt"),
        QStringLiteral("pem"));
    // An empty result means the chooser was cancelled, and the field keeps its path.
    if (!file.isEmpty()) field->setText(file);
}

void TMongoLogonForm::SetUseMode(TFormUseMode mode) {
    // The mode must be stored first because InitialStatus and ConnectCaption are read from logic_
    // after it.
    logic_.Mode = mode;
    SetStatusLabel(lblConnect, Q(logic_.InitialStatus()), TStatusLook::Normal);
    // The caption gets a leading "&", which makes its first letter the button's shortcut key.
    btnConnect->setText(QLatin1Char('&') + Q(logic_.ConnectCaption()));
    // On its own the window connects on Enter; inside the logon window "Ok" does.
    btnConnect->setDefault(mode == TFormUseMode::fumSingleLogon);
    btnConnect->setAutoDefault(mode == TFormUseMode::fumSingleLogon);
    // In switch mode the page is embedded in another window, so its own connect button, help
    // button and status are hidden.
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
    // The stored port is text. "27018" shows as 27018, while "", "abc" and "0" all show 27017.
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
    // Called explicitly because, in the constructor, the textChanged connection is made only after
    // ShowFields has run.
    ConnectionStringChanged();
}

TMongoLogonFields TMongoLogonForm::Fields() const {
    TMongoLogonFields f;
    f.Username = S(edtUsername->text());
    f.Password = S(edtPassword->text());
    f.SavePassword = chkSavePassword->isChecked();
    f.Host = S(edtServer->text());
    // The port always comes from the spin box as decimal text, so it is a number from 0 to 65535,
    // never empty.
    f.Port = std::to_string(edtPort->value());
    // The combo box is editable, so currentText is whatever is typed or picked.
    f.Database = S(cbbDatabase->currentText());
    f.ConnectionString = S(edtConnectionString->text());
    f.Tls = chkTls->isChecked();
    f.TlsCAFile = S(edtTlsCAFile->text());
    f.TlsCertificateKeyFile = S(edtTlsCertificateKeyFile->text());
    f.TlsAllowInvalidCertificates = chkTlsAllowInvalidCertificates->isChecked();
    return f;
}

void TMongoLogonForm::RecentChanged(int index) {
    // An index of -1 means an empty list or no selection, and nothing is loaded for it.
    if (filling_ || index < 0) return;
    logic_.SelectRecent(index);
    // The chosen recent entry's settings replace every field, including the connection string and
    // the TLS options.
    ShowFields();
}

bool TMongoLogonForm::DoConnect() {
    const TMongoLogonFields fields = Fields();
    bool connected = false;
    try {
        TWaitCursor wait;
        SetStatusLabel(lblConnect, QStringLiteral("Connecting ..."), TStatusLook::Normal);
        // The fields are read before the status changes, so the attempt uses exactly what was
        // shown on the button press.
        connected = logic_.Connect(fields);
    } catch (...) {
        // A thrown failure shows logic_.Status in red and is rethrown to the caller, so
        // GuardedCall or ConnectSide still handles it.
        SetStatusLabel(lblConnect, Q(logic_.Status), TStatusLook::Failure);
        throw;
    }
    // A refused attempt that carries a message resets the status, shows the message once and moves
    // focus to the server field.
    if (!connected && !logic_.Message.empty()) {
        SetStatusLabel(lblConnect, Q(logic_.InitialStatus()), TStatusLook::Normal);
        Presenter().ShowMessage(this, Q(logic_.Message));
        // Cleared so that a later attempt ending with only a status does not show this message
        // again.
        logic_.Message.clear();
        edtServer->setFocus();
        return false;
    }
    // Success and error flags from logic_ pick green or red. When neither is set, the label stays
    // in the normal colour.
    SetStatusLabel(lblConnect, Q(logic_.Status),
                   logic_.StatusIsSuccess ? TStatusLook::Success
                   : logic_.StatusIsError ? TStatusLook::Failure
                                          : TStatusLook::Normal);
    if (connected) emit Connected();
    // window() is the top-level widget, so inside the combined dialog this closes the dialog, not
    // only the page.
    if (logic_.ShouldClose()) window()->close();
    return connected;
}

void TMongoLogonForm::FillDatabases() {
    int selected = -1;
    std::vector<std::string> names;
    // Noted before the list is read, because reading it can end the open logon.
    const bool wasConnected = logon_.GetConnection().WireOrNull() != nullptr;
    {
        TWaitCursor wait;
        names = logic_.DatabaseList(Fields(), selected);
    }
    // The list is read through its own connection to "admin", which ends an open logon: the
    // status must not go on saying "Connected.".
    if (wasConnected) RefreshStatus();
    // The typed text is saved before clear() empties the edit field.
    const QString text = cbbDatabase->currentText();
    // Signals are blocked so that refilling and reselecting emit nothing until the list is
    // complete.
    cbbDatabase->blockSignals(true);
    cbbDatabase->clear();
    for (const std::string& name : names) cbbDatabase->addItem(Q(name));
    if (selected >= 0) cbbDatabase->setCurrentIndex(selected);
    // The net result is that when a selected index is given, that entry shows, and with -1 the
    // typed text is put back. With "sales" typed, the list {admin, sales} and selected 1, the
    // "sales" entry shows. With selected -1, the edit text is "sales" again.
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
    // Reads the logon's state rather than the page's last status, so a logon ended elsewhere shows
    // as "Not Connected.".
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
    btnBrowse = new QPushButton(QStringLiteral("&Browse..."), this);
    btnNew = new QPushButton(QStringLiteral("&New "), this);
    edtPassword = new QLineEdit(this);
    edtPassword->setEchoMode(QLineEdit::Password);
    chkSavePassword = new QCheckBox(QStringLiteral("Sa&ve Password"), this);
    chkUseUnicode = new QCheckBox(QStringLiteral("Use Unicode"), this);
    // Unicode stays on until a loaded entry says otherwise.
    chkUseUnicode->setChecked(true);
    btnConnect = new QPushButton(QStringLiteral("&Connect"), this);
    btnHelp = NewHelpButton(this, QStringLiteral("logon.html#sqlite"));
    lblConnect = new QLabel(QStringLiteral("Not Connected"), this);
    // A whole path is visible: the field takes the row's spare width, at least about 40
    // characters; the buttons keep their own size.
    edtSqliteFile->setMinimumWidth(edtSqliteFile->fontMetrics().averageCharWidth() * 40);
    btnBrowse->setToolTip(QStringLiteral("Choose an existing SQLite file"));
    btnNew->setToolTip(QStringLiteral("Create a new SQLite file"));
    // Both file buttons keep a fixed size and never become the default, so Enter goes to Connect
    // or to the dialog's Ok.
    for (QPushButton* b : {btnBrowse, btnNew}) {
        b->setAutoDefault(false);
        b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

    // The field has the row's whole width; its buttons go below it.
    auto* fileButtons = new QHBoxLayout;
    fileButtons->addStretch();
    fileButtons->addWidget(btnBrowse);
    fileButtons->addWidget(btnNew);
    auto* fileRow = new QVBoxLayout;
    fileRow->addWidget(edtSqliteFile);
    fileRow->addLayout(fileButtons);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("&Recent Databases"), cbbRecentDatabases);
    auto* fileLabel = new QLabel(QStringLiteral("Sqlite &File"), this);
    fileLabel->setBuddy(edtSqliteFile);
    form->addRow(fileLabel, fileRow);
    form->addRow(QStringLiteral("Pass&word"), edtPassword);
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

    // The view is filled before any signal is connected, and InitView loads the entry itself.
    InitView();
    SetUseMode(mode);
    connect(btnConnect, &QPushButton::clicked, this,
            [this] { GuardedCall([this] { DoConnect(); }); });
    // Enter in the file or password field connects only when the page is not inside a dialog.
    ConnectOnEnter(this, {edtSqliteFile, edtPassword}, [this] { DoConnect(); });
    connect(btnNew, &QPushButton::clicked, this, [this] { GuardedCall([this] { NewFile(); }); });
    connect(btnBrowse, &QPushButton::clicked, this, [this] { GuardedCall([this] { Browse(); }); });
    // Only index changes made by the user after construction load an entry here.
    connect(cbbRecentDatabases, &QComboBox::currentIndexChanged, this,
            [this](int index) { GuardedCall([this, index] { LoadEntry(index); }); });
}

void TSqliteLogonForm::InitView() {
    // The New button appears only on a target page.
    btnNew->setVisible(isTarget_);
    const std::vector<std::string> entries = option_.LoadServerList();
    filling_ = true;
    cbbRecentDatabases->clear();
    for (const std::string& e : entries) cbbRecentDatabases->addItem(Q(e));
    filling_ = false;
    // Without stored entries the fields keep their defaults: empty file and password, with Unicode
    // on.
    if (entries.empty()) return;
    const QString last = Q(option_.GetLastServer());
    int index = cbbRecentDatabases->findText(last);
    // A last entry that is not in the list falls back to the first. With entries {a.db, b.db} and
    // last "c.db", a.db is loaded.
    if (index < 0) index = 0;
    // filling_ stops the index change from loading the entry. The explicit LoadEntry after it then
    // loads the entry once.
    filling_ = true;
    cbbRecentDatabases->setCurrentIndex(index);
    filling_ = false;
    LoadEntry(index);
}

void TSqliteLogonForm::LoadEntry(int index) {
    if (filling_ || index < 0) return;
    // The entry is looked up by its displayed text, not by its position. The option is loaded
    // first because the connector builds the input from it.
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
    // In configuration mode the button tests the connection and the status starts empty.
    const bool config = mode == TFormUseMode::fumConfig;
    btnConnect->setText(config ? QStringLiteral("&Test Connection") : QStringLiteral("&Connect"));
    btnConnect->setDefault(mode == TFormUseMode::fumSingleLogon);
    btnConnect->setAutoDefault(mode == TFormUseMode::fumSingleLogon);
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
    // CheckInput returns an empty string when the input is usable. Otherwise the message is shown,
    // and no status change or connect attempt follows.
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
        // The status turns red before the error is rethrown to GuardedCall or ConnectSide.
        SetStatusLabel(lblConnect, QStringLiteral("Cannot Connect."), TStatusLook::Failure);
        throw;
    }
    // Openness is read from the factory's connection after the attempt, not from the connector.
    const bool open = factory_.GetConnection().Connected();
    SetStatusLabel(lblConnect,
                   mode_ == TFormUseMode::fumConfig ? QStringLiteral("Successful!")
                                                    : QStringLiteral("Connected."),
                   TStatusLook::Success);
    if (open) emit Connected();
    // Only a stand-alone logon window closes itself after connecting.
    if (open && mode_ == TFormUseMode::fumSingleLogon) window()->close();
    return open;
}

void TSqliteLogonForm::NewFile() {
    // The "db" default extension is applied to the chosen name. An empty name from a cancelled
    // chooser returns before any field changes.
    const QString file =
        WithDefaultExt(Presenter().SaveFileName(this, QStringLiteral("New SQLite File"),
                                                kSqliteFilter, QStringLiteral("db")),
                       QStringLiteral("db"));
    if (file.isEmpty()) return;
    // The path is shown before the file is created, so it stays in the field even when creation
    // throws.
    edtSqliteFile->setText(file);
    connector_.CreateDatabaseFile(S(file));
}

void TSqliteLogonForm::Browse() {
    const QString file = Presenter().OpenFileName(this, QStringLiteral("Sqlite File"),
                                                  kSqliteFilter, QStringLiteral("db"));
    if (!file.isEmpty()) edtSqliteFile->setText(file);
}

void TSqliteLogonForm::RefreshStatus() {
    // Reads the factory's connection, so a connection closed elsewhere shows as "Not Connected.".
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
    // The pages are built without a parent, and addTab makes the tab widget their parent. The
    // multi-logon mode keeps their Connect buttons visible.
    mongoForm_ = new TMongoLogonForm(mongo.GetLogon(), TFormUseMode::fumMultiLogon);
    targetForm_ = new TSqliteLogonForm(target, true, TFormUseMode::fumMultiLogon);
    pages_->addTab(mongoForm_, QStringLiteral("Mongo (Source)"));
    pages_->addTab(targetForm_, Q(target.GetDBType()) + QStringLiteral(" (Target)"));
    btnOk = new QPushButton(QStringLiteral("Ok"), this);
    // Ok is the default button, so Enter in any page field reaches OkClicked. ConnectOnEnter does
    // nothing inside a dialog.
    btnOk->setDefault(true);
    btnOk->setToolTip(QStringLiteral("Connects the sides not connected yet and closes"));
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    // The lambda reads the current tab each time it runs: tab 0 gives the MongoDB help and any
    // other tab the SQLite help.
    const auto helpPage = [this] {
        return pages_->currentIndex() == 0 ? QStringLiteral("logon.html#mongodb")
                                           : QStringLiteral("logon.html#sqlite");
    };
    btnHelp = NewHelpButton(this, helpPage);
    AddHelpKey(this, helpPage);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    buttons->addWidget(btnHelp);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(pages_);
    layout->addLayout(buttons);
    // The requested size is at least 100 average character widths across, and the height comes
    // from the size hint.
    FitToScreen(this, sizeHint().expandedTo(QSize(fontMetrics().averageCharWidth() * 100, 0)));
    connect(btnOk, &QPushButton::clicked, this, [this] { OkClicked(); });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TBrevandLogonForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Both statuses are refreshed on each show, so connections opened or closed while the window
    // was hidden are shown correctly.
    GuardedCall([this] { RefreshStatus(); });
}

void TBrevandLogonForm::RefreshStatus() {
    mongoForm_->RefreshStatus();
    targetForm_->RefreshStatus();
}

namespace {
// Connects one side with the settings on its page unless it is connected. False when it is not
// connected afterwards; `said` tells whether the user was told why.
template <class Form>
bool ConnectSide(Form* form, const std::function<bool()>& connected, bool& said) {
    // said is reset first, so the caller never sees a value left from the previous side.
    said = false;
    // An open side is left alone: its page's settings are not applied again.
    if (connected()) return true;
    try {
        form->DoConnect();
    } catch (const std::exception& e) {
        // The exception is reported here and not rethrown, so OkClicked can move to the failing
        // page.
        HandleUiException(e.what());
        said = true;
        return false;
    }
    // A refused input (no server, no file) has shown its message already.
    said = !connected();
    return connected();
}
}  // namespace

void TBrevandLogonForm::OkClicked() {
    // "Ok" logs on whatever side is not connected yet with the settings entered, so that both
    // sides take one click (or Enter); a side that fails keeps the window on its page.
    bool said = false;
    // The MongoDB page is brought forward before its connect runs, so its status and any message
    // belong to the visible page.
    pages_->setCurrentIndex(0);
    if (!ConnectSide(
            mongoForm_, [this] { return mongo_.GetLogon().IsConnected(); }, said)) {
        pages_->setCurrentIndex(0);
        if (!said) Presenter().ShowMessage(this, QStringLiteral("Please log on to MongoDB"));
        return;
    }
    // The target side is tried only after the MongoDB side is open.
    if (!ConnectSide(
            targetForm_, [this] { return target_.GetLogon().IsConnected(); }, said)) {
        pages_->setCurrentIndex(1);
        if (!said)
            Presenter().ShowMessage(
                this, QStringLiteral("Please log on to target ") + Q(target_.GetDBType()));
        return;
    }
    // The dialog is accepted only when both logons report connected.
    accept();
}

bool TBrevandLogonForm::Run() {
    Presenter().ExecDialog(this);
    // The result depends on the connections, not on the button that closed the window. A Cancel
    // after both sides connected still returns true.
    return mongo_.GetLogon().IsConnected() && target_.GetLogon().IsConnected();
}

}  // namespace quarnel
