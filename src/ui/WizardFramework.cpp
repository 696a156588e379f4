/*
 * Implements the wizard page machinery: a map of change handlers keyed by control, part packages
 * keyed by role, the controller base that moves data between a view and its options, the base
 * dialog, and a page factory keyed by name. Attaching a controller to a package runs InitUI, hooks
 * the view's change event to ViewChanged, and then checks how sub-controllers are set up. Loading,
 * saving and validating then walk the controller and its sub-controllers in a fixed order. The
 * dialog sends Back and Next to its callbacks and routes Close and Escape through OnClose.
 */
#include "ui/WizardFramework.h"

#include <QCloseEvent>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>
#include <algorithm>
#include <stdexcept>

#include "log/Log.h"
#include "ui/HelpWindow.h"
#include "ui/ScreenFit.h"
#include "ui/UiPresenter.h"
#include "util/NamedFactory.h"

namespace quarnel {

void WizardMessage(QWidget* parent, const std::string& text) {
    Presenter().ShowMessage(parent, QString::fromStdString(text));
}

void TNotifyEventMap::Add(const QObject* control, std::function<void()> handler) {
    // Handlers accumulate, so adding the same handler twice makes Fire call it twice.
    FHandlers[control].push_back(std::move(handler));
}

void TNotifyEventMap::Fire(const QObject* control) const {
    auto it = FHandlers.find(control);
    if (it == FHandlers.end()) return;
    // Handlers run in the order they were added; firing a control that was never added does
    // nothing.
    for (const auto& handler : it->second) handler();
}

std::size_t TNotifyEventMap::Count(const QObject* control) const {
    auto it = FHandlers.find(control);
    return it == FHandlers.end() ? 0 : it->second.size();
}

void TNotifyEventMap::Remove(const QObject* control) {
    // Removes every handler of that control at once.
    FHandlers.erase(control);
}

void TPartUIPackage::MissingControl(const char* name) {
    throw std::runtime_error(std::string("Control not found: ") + name);
}

void TConvertUIPackage::Add(const std::string& role, std::unique_ptr<TPartUIPackage> package) {
    // Adding a role that already exists replaces the earlier package and destroys it.
    FPackages[role] = std::move(package);
}

TPartUIPackage* TConvertUIPackage::Find(const std::string& role) const {
    auto it = FPackages.find(role);
    // The returned pointer does not own the package, which stays owned by this map.
    return it == FPackages.end() ? nullptr : it->second.get();
}

std::string PackageCastError(const std::string& expected, const std::string& packageType,
                             const std::string& actual) {
    return "Cast Error: " + expected + " to " + packageType + ", Real type: " + actual;
}

TDataConvertController::~TDataConvertController() = default;

void TDataConvertController::InitUIForSubControllers() {
    // The base class cannot attach sub-controllers itself, so having any without an override is
    // treated as a setup error.
    if (!FSubControllers.empty())
        throw std::runtime_error("Should inherited InitUIForSubControllers for " + ClassName());
}

void TDataConvertController::SetView(std::unique_ptr<TDataConvertView> view) {
    FView = std::move(view);
}

void TDataConvertController::Attach(TPartUIPackage* package) {
    FPackage = package;
    InitUI();
    // The hook is set only after InitUI, so it covers a view set there.
    if (FView) FView->OnChange = [this] { ViewChanged(); };
    InitUIForSubControllers();
}

void TDataConvertController::ViewChanged() {
    // The options are updated before the controller's own OnChange runs, so its listeners see the
    // new values.
    ViewToOptions();
    if (OnChange) OnChange();
}

void TDataConvertController::LoadSessionOptions() {
    try {
        // Filling stops the view from reporting changes while options are pushed into its
        // controls; otherwise each value set would call back into ViewToOptions.
        if (FView) FView->Filling = true;
        OptionsToView();
        if (FView) FView->Filling = false;
        // Sub-controllers load after this view's flag is cleared, each through its own
        // LoadSessionOptions.
        for (auto& sub : FSubControllers) sub->LoadSessionOptions();
    } catch (const std::exception& e) {
        // The flag is cleared again on error so a failed load does not leave the view silent.
        // Errors from sub-controllers are caught here too, and only the log keeps their detail.
        if (FView) FView->Filling = false;
        TLog::Global().Error("Class: " + ClassName() + ".LoadSessionOptions, " + e.what());
        throw std::runtime_error("Can not load session");
    }
}

void TDataConvertController::SaveSessionOptions() {
    try {
        // This is the reverse of loading: sub-controllers save first, then this controller reads
        // its own view.
        for (auto& sub : FSubControllers) sub->SaveSessionOptions();
        ViewToOptions();
    } catch (const std::exception& e) {
        TLog::Global().Error("Class: " + ClassName() + ".SaveSessionOptions, " + e.what());
        throw std::runtime_error("Can not save session");
    }
}

bool TDataConvertController::ValidateAll() {
    // Validation stops at the first failure, so later checks and sub-controllers are not asked and
    // only one message appears.
    if (FView && !FView->Validate()) return false;
    if (!Validate()) return false;
    for (auto& sub : FSubControllers)
        if (!sub->ValidateAll()) return false;
    return true;
}

TWizardDlg::TWizardDlg(QWidget* parent) : QDialog(parent) {
    setObjectName("WizardDlg");
    resize(760, 520);
    auto* outer = new QVBoxLayout(this);
    auto* middle = new QHBoxLayout();
    lstSteps = new QListWidget(this);
    lstSteps->setObjectName("lstSteps");
    lstSteps->setSelectionMode(QAbstractItemView::NoSelection);
    lstSteps->setFocusPolicy(Qt::NoFocus);
    middle->addWidget(lstSteps);
    auto* right = new QVBoxLayout();
    lblTitle = new QLabel(this);
    lblTitle->setObjectName("lblTitle");
    QFont big = lblTitle->font();
    big.setPointSizeF(big.pointSizeF() * 1.25);
    big.setBold(true);
    lblTitle->setFont(big);
    right->addWidget(lblTitle);
    Body = new QWidget(this);
    Body->setObjectName("Body");
    BodyLayout = new QVBoxLayout(Body);
    BodyLayout->setContentsMargins(0, 0, 0, 0);
    right->addWidget(Body, 1);
    middle->addLayout(right, 1);
    outer->addLayout(middle, 1);
    auto* buttons = new QHBoxLayout();
    // Both receive a lambda over HelpPage rather than its current value.
    btnHelp = NewHelpButton(this, [this] { return HelpPage; });
    AddHelpKey(this, [this] { return HelpPage; });
    buttons->addWidget(btnHelp);
    buttons->addStretch(1);
    btnBack = new QPushButton("< &Back", this);
    btnBack->setObjectName("btnBack");
    btnNext = new QPushButton("&Next >", this);
    btnNext->setObjectName("btnNext");
    // Being the default button, Next is activated by Enter.
    btnNext->setDefault(true);
    btnClose = new QPushButton("Close", this);
    btnClose->setObjectName("btnClose");
    buttons->addWidget(btnBack);
    buttons->addWidget(btnNext);
    buttons->addWidget(btnClose);
    outer->addLayout(buttons);
    connect(btnBack, &QPushButton::clicked, this, [this] {
        if (OnBack) GuardedCall(OnBack);
    });
    connect(btnNext, &QPushButton::clicked, this, [this] {
        if (OnNext) GuardedCall(OnNext);
    });
    connect(btnClose, &QPushButton::clicked, this, [this] { close(); });
    // Alt+Left and Alt+Right walk the steps like a browser's history, when the button may.
    auto* back = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_Left), this);
    // The shortcut clicks the button instead of calling OnBack directly, so a hidden or disabled
    // button blocks it and the click path is reused.
    connect(back, &QShortcut::activated, this, [this] {
        if (btnBack->isVisible() && btnBack->isEnabled()) btnBack->click();
    });
    auto* next = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_Right), this);
    connect(next, &QShortcut::activated, this, [this] {
        if (btnNext->isVisible() && btnNext->isEnabled()) btnNext->click();
    });
}

TWizardDlg::~TWizardDlg() = default;

void TWizardDlg::SetSteps(const std::vector<std::string>& captions, int index) {
    // The index is stored even when it is out of range. No row is then highlighted, the title is
    // left unchanged, and CurrentStepCaption returns "".
    FStepIndex = index;
    lstSteps->clear();
    for (int i = 0; i < static_cast<int>(captions.size()); ++i) {
        auto* item = new QListWidgetItem(QString::fromStdString(captions[i]), lstSteps);
        QFont f = item->font();
        f.setBold(i == index);
        item->setFont(f);
        if (i == index) {
            item->setBackground(QColor(0x33, 0x66, 0xcc));
            item->setForeground(Qt::white);
        } else {
            // Earlier steps are dark gray and later ones black; the current step is white on blue.
            item->setForeground(i < index ? QColor(Qt::darkGray) : QColor(Qt::black));
        }
    }
    if (index >= 0 && index < static_cast<int>(captions.size()))
        lblTitle->setText(QString::fromStdString(captions[index]));
    // As wide as the longest caption (in bold) at the font in use.
    QFont bold = lstSteps->font();
    bold.setBold(true);
    const QFontMetrics metrics(bold);
    int widest = 0;
    for (const auto& caption : captions)
        widest = std::max(widest, metrics.horizontalAdvance(QString::fromStdString(caption)));
    // The width is the widest bold caption, plus the frame on both sides, plus three average
    // character widths of padding.
    lstSteps->setFixedWidth(widest + 2 * lstSteps->frameWidth() + metrics.averageCharWidth() * 3);
}

std::string TWizardDlg::CurrentStepCaption() const {
    if (FStepIndex < 0 || FStepIndex >= lstSteps->count()) return "";
    return lstSteps->item(FStepIndex)->text().toStdString();
}

bool TWizardDlg::SaveScreenshot(const std::string& fileName) {
    return grab().save(QString::fromStdString(fileName));
}

void TWizardDlg::closeEvent(QCloseEvent* event) {
    // With no OnClose set, the page closes; an OnClose that returns false cancels the close.
    if (OnClose && !OnClose()) {
        event->ignore();
        return;
    }
    event->accept();
}

void TWizardDlg::setVisible(bool visible) {
    // Before the first showing, so that the page is placed at its final size: large fonts grow
    // it to what its controls need, a small screen shrinks it.
    if (visible && !FFitted) {
        // Only the first show fits the size; later hides and shows keep whatever size the dialog
        // has.
        FFitted = true;
        ensurePolished();
        // ensurePolished applies the style and fonts so that sizeHint reflects them. The size
        // passed is the larger of the current size and the hint in each dimension.
        FitToScreen(this, size().expandedTo(sizeHint()));
    }
    QDialog::setVisible(visible);
}

// Calling close() here sends Escape through closeEvent and OnClose instead of straight to
// QDialog's reject.
void TWizardDlg::reject() {
    // Escape goes through the same question as Close.
    close();
}

namespace {
TNamedFactory<TWizardDlg, QWidget*>& PageMakers() {
    // One factory for the whole process, created on first use; its error callback writes to the
    // global log.
    static TNamedFactory<TWizardDlg, QWidget*> makers(
        [](const std::string& message) { TLog::Global().Error(message); });
    return makers;
}
}  // namespace

void RegisterWizardPage(const std::string& className, TWizardPageMaker maker) {
    // The maker's raw pointer is wrapped for the factory and released again in NewWizardPage, so
    // ownership of the page passes to the caller.
    PageMakers().Register(className, [maker = std::move(maker)](QWidget* parent) {
        return std::unique_ptr<TWizardDlg>(maker(parent));
    });
}

TWizardDlg* NewWizardPage(const std::string& className, QWidget* parent) {
    return PageMakers().Make(className, parent).release();
}

}  // namespace quarnel
