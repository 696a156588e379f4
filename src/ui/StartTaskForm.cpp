/*
 * Builds the start window: a column of new-task buttons and a column of saved-session buttons,
 * each session row with a menu of recent files read from the registry. Index i ties a button row
 * to kConversionKinds[i] and to the kind number handed to the main form, so the caption arrays
 * must keep that order. Every action first closes the dialog and then calls the main form inside
 * GuardedCall, so an error is reported rather than escaping the slot.
 */
#include "ui/StartTaskForm.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "session/ConvertSessionObjectFactory.h"
#include "ui/MainForm.h"
#include "ui/UiPresenter.h"
#include "ui/WizardLauncher.h"
#include "util/AppConfig.h"
#include "util/GlobalStores.h"
#include "util/Registry.h"

namespace quarnel {

namespace {

// Same order as kWizardCaptions and kConversionKinds: entry i of each describes the same
// conversion kind.
const char* kLinkCaptions[4] = {"Import From Collection", "Import From Query",
                                "Import Similar Collections", "Import All Collections"};
// The new-task links have the letters of the conversion menus: C, Q, S and A.
const char* kWizardCaptions[4] = {"Import From &Collection", "Import From &Query",
                                  "Import &Similar Collections", "Import &All Collections"};

}  // namespace

// Uses the installed session factory when there is one, otherwise a temporary one that lives only
// for this call. The key is the application key, a backslash, and the factory's registry key for
// that convert type.
std::string RecentSessionsKey(const std::string& convertType) {
    TConvertSessionObjectFactory* factory = GetSessionObjectFactory();
    std::unique_ptr<TBrevandSessionObjectFactory> own;
    if (factory == nullptr) {
        own = std::make_unique<TBrevandSessionObjectFactory>();
        factory = own.get();
    }
    return std::string(kAppRegistryKey) + "\\" + factory->GetFileSetting(convertType).RegKey;
}

TStartTaskForm::TStartTaskForm(TMainForm& main, QWidget* parent)
    : QDialog(parent ? parent : &main), main_(main) {
    setWindowTitle(QStringLiteral("Start a task - Quarnel"));
    auto* wizards = new QGroupBox(QStringLiteral("New Task"), this);
    auto* wizardLayout = new QVBoxLayout(wizards);
    auto* sessions = new QGroupBox(QStringLiteral("Open Saved Session"), this);
    auto* sessionLayout = new QGridLayout(sessions);
    // One registry store serves the recent lists of all four kinds.
    TRegistryStore store;
    for (int i = 0; i < 4; ++i) {
        btnWizards[i] = new QPushButton(QLatin1String(kWizardCaptions[i]), wizards);
        btnWizards[i]->setFlat(true);
        wizardLayout->addWidget(btnWizards[i]);
        connect(btnWizards[i], &QPushButton::clicked, this, [this, i] {
            // accept() comes first, so the start window is closed before the wizard opens. An
            // error from OpenWizard is shown by GuardedCall.
            accept();
            GuardedCall([this, i] { main_.OpenWizard(i, QString()); });
        });

        btnSessions[i] = new QPushButton(QLatin1String(kLinkCaptions[i]), sessions);
        btnSessions[i]->setFlat(true);
        btnRecent[i] = new QToolButton(sessions);
        btnRecent[i]->setText(QStringLiteral("..."));
        mnuRecent[i] = new QMenu(btnRecent[i]);
        btnRecent[i]->setMenu(mnuRecent[i]);
        btnRecent[i]->setPopupMode(QToolButton::InstantPopup);
        const std::vector<std::string> recent =
            TRecentList(store, RecentSessionsKey(kConversionKinds[i].convertType)).List();
        for (const std::string& path : recent) {
            QAction* item = mnuRecent[i]->addAction(Q(path));
            // The path is captured by value, so each menu item opens its own file after the list
            // vector is gone.
            connect(item, &QAction::triggered, this, [this, i, path] { OpenRecent(i, Q(path)); });
        }
        // An empty recent list leaves the "..." button disabled rather than offering an empty
        // menu.
        btnRecent[i]->setEnabled(!recent.empty());
        sessionLayout->addWidget(btnSessions[i], i, 0);
        sessionLayout->addWidget(btnRecent[i], i, 1);
        connect(btnSessions[i], &QPushButton::clicked, this, [this, i] {
            accept();
            GuardedCall([this, i] { main_.OpenSession(i); });
        });
    }
    wizardLayout->addStretch();
    chkNotShow = new QCheckBox(QStringLiteral("&Do not show on start"), this);
    // The box shows the opposite of ShowLaunch: checked means the window is not shown on start.
    chkNotShow->setChecked(!GetAppConfig().ShowLaunch);
    btnClose = new QPushButton(QStringLiteral("Close"), this);
    auto* groups = new QHBoxLayout;
    groups->addWidget(wizards);
    groups->addWidget(sessions);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(chkNotShow);
    bottom->addStretch();
    bottom->addWidget(btnClose);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(groups);
    layout->addLayout(bottom);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
    // A click updates both the in-memory configuration and the registry value, so the choice holds
    // for this run and for the next start.
    connect(chkNotShow, &QCheckBox::clicked, this, [](bool checked) {
        GuardedCall([checked] {
            TAppConfig config = GetAppConfig();
            config.ShowLaunch = !checked;
            SetAppConfig(config);
            TRegistryStore registry;
            WriteNotShowLaunch(registry, checked);
        });
    });
}

// Closes the window first, then opens the kind's wizard on the file inside GuardedCall; the file
// name is copied into the lambda.
void TStartTaskForm::OpenRecent(int kind, const QString& fileName) {
    accept();
    GuardedCall([this, kind, fileName] { main_.OpenWizard(kind, fileName); });
}

}  // namespace quarnel
