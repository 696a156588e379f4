#pragma once
// The pieces every wizard page is made of: part packages that find a page's controls by name,
// views over those controls, controllers that copy between a view and one option object, and
// the base page with its step list and Back, Next and Close buttons.
#include <QDialog>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class QLabel;
class QListWidget;
class QPushButton;
class QVBoxLayout;

namespace quarnel {

class TDataConvertModel;

// Shows a wizard message (through the window presenter, so tests can record it).
void WizardMessage(QWidget* parent, const std::string& text);

// Per control, the change handlers the views attached, so that several views can listen to one
// control.
class TNotifyEventMap {
  public:
    void Add(const QObject* control, std::function<void()> handler);
    void Fire(const QObject* control) const;
    std::size_t Count(const QObject* control) const;
    void Remove(const QObject* control);

  private:
    std::map<const QObject*, std::vector<std::function<void()>>> FHandlers;
};

class TUIPackage {
  public:
    virtual ~TUIPackage() = default;
    virtual std::string ClassName() const { return "TUIPackage"; }
};

// One option object's part of a page: finds the page's controls by their component names.
class TPartUIPackage : public TUIPackage {
  public:
    explicit TPartUIPackage(QWidget* page = nullptr) : FPage(page) {}
    std::string ClassName() const override { return "TPartUIPackage"; }

    QWidget* Page() const { return FPage; }
    void SetPage(QWidget* page) { FPage = page; }
    // Raises "Control not found: " + name when the page has no such control.
    template <class W>
    W* Control(const char* name) const {
        W* w = FPage ? FPage->findChild<W*>(QString::fromLatin1(name)) : nullptr;
        if (!w) MissingControl(name);
        return w;
    }
    template <class W>
    W* OptionalControl(const char* name) const {
        return FPage ? FPage->findChild<W*>(QString::fromLatin1(name)) : nullptr;
    }

  private:
    [[noreturn]] static void MissingControl(const char* name);
    QWidget* FPage;
};

// The part packages of a session's pages, by role ("Source", "Dest", "FieldMap", ...).
class TConvertUIPackage : public TUIPackage {
  public:
    std::string ClassName() const override { return "TConvertUIPackage"; }
    void Add(const std::string& role, std::unique_ptr<TPartUIPackage> package);
    TPartUIPackage* Find(const std::string& role) const;

  private:
    std::map<std::string, std::unique_ptr<TPartUIPackage>> FPackages;
};

// "Cast Error: " + expected + " to " + package type + ", Real type: " + actual.
std::string PackageCastError(const std::string& expected, const std::string& packageType,
                             const std::string& actual);

// A part package of a page, of the expected type; raises the cast error otherwise.
template <class P>
P& PackageAs(TPartUIPackage& package, const std::string& expected) {
    if (auto* p = dynamic_cast<P*>(&package)) return *p;
    throw std::runtime_error(PackageCastError(expected, "TPartUIPackage", package.ClassName()));
}

// Wraps controls, reports user changes through one event and validates its controls.
class TDataConvertView {
  public:
    virtual ~TDataConvertView() = default;
    virtual std::string ClassName() const { return "TDataConvertView"; }
    std::function<void()> OnChange;
    // Shows its own message and returns false when a control holds a bad value.
    virtual bool Validate() { return true; }
    // While the controller fills the controls no change is reported.
    bool Filling = false;

  protected:
    void Changed() {
        if (!Filling && OnChange) OnChange();
    }
};

// Copies between one view and one option object; sub-controllers handle parts of the same page.
class TDataConvertController {
  public:
    virtual ~TDataConvertController();
    virtual std::string ClassName() const { return "TDataConvertController"; }

    TPartUIPackage* Package() const { return FPackage; }
    TDataConvertModel* Model() const { return FModel; }
    TDataConvertView* View() const { return FView.get(); }
    std::vector<std::unique_ptr<TDataConvertController>>& SubControllers() {
        return FSubControllers;
    }
    std::function<void()> OnChange;

    virtual void ViewToOptions() {}
    virtual void OptionsToView() {}
    virtual void InitUI() {}
    // Raises "Should inherited InitUIForSubControllers for " + class name when there are
    // sub-controllers: a controller that has them attaches them itself.
    virtual void InitUIForSubControllers();
    virtual bool Validate() { return true; }
    virtual void SetModel(TDataConvertModel* model) { FModel = model; }

    // Stores the package, makes the view, follows its changes, then the sub-controllers.
    void Attach(TPartUIPackage* package);
    // OptionsToView, then every sub-controller's; an error is logged and raised as "Can not
    // load session".
    void LoadSessionOptions();
    // Every sub-controller's first, then ViewToOptions; errors raise "Can not save session".
    void SaveSessionOptions();
    // The view's Validate, then Validate, then every sub-controller's; false at the first
    // failure.
    bool ValidateAll();

  protected:
    void SetView(std::unique_ptr<TDataConvertView> view);
    void ViewChanged();

    TPartUIPackage* FPackage = nullptr;
    TDataConvertModel* FModel = nullptr;
    std::unique_ptr<TDataConvertView> FView;
    std::vector<std::unique_ptr<TDataConvertController>> FSubControllers;
};

// A control of a controller's page, typed and named once where the controller declares it:
// found by its component name on first use and kept. Raises as TPartUIPackage::Control does
// when the page has no such control.
template <class W>
class TControlRef {
  public:
    TControlRef(const TDataConvertController& owner, const char* name)
        : owner_(owner), name_(name) {}
    TControlRef(const TControlRef&) = delete;
    TControlRef& operator=(const TControlRef&) = delete;

    W* get() const {
        if (!control_) control_ = owner_.Package()->template Control<W>(name_);
        return control_;
    }
    W* operator->() const { return get(); }

  private:
    const TDataConvertController& owner_;
    const char* name_;
    mutable W* control_ = nullptr;
};

// The base page: the step list with its own step highlighted, a body for the page's controls
// and the Back, Next and Close buttons.
class TWizardDlg : public QDialog {
    Q_OBJECT
  public:
    explicit TWizardDlg(QWidget* parent = nullptr);
    ~TWizardDlg() override;
    virtual std::string ClassName() const { return "TWizardDlg"; }

    // The captions of every step and the index of this page's step.
    void SetSteps(const std::vector<std::string>& captions, int index);
    int StepIndex() const { return FStepIndex; }
    // The caption of the highlighted step ("" when none).
    std::string CurrentStepCaption() const;

    std::function<void()> OnNext;
    std::function<void()> OnBack;
    // Asked before the page closes; false keeps it open.
    std::function<bool()> OnClose;

    QListWidget* lstSteps;
    QLabel* lblTitle;
    QWidget* Body;
    QVBoxLayout* BodyLayout;
    QPushButton* btnBack;
    QPushButton* btnNext;
    QPushButton* btnClose;
    QPushButton* btnHelp;
    // The help page of this step ("collection-to-table.html#target"); Help and F1 show it.
    QString HelpPage = QStringLiteral("wizard.html");

    // Saves a picture of the page (for tests and bug reports).
    bool SaveScreenshot(const std::string& fileName);

  protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

  public:
    void setVisible(bool visible) override;

  private:
    int FStepIndex = -1;
    bool FFitted = false;
};

// Pages are made by class name, found from the session factory's dialog type table.
using TWizardPageMaker = std::function<TWizardDlg*(QWidget* parent)>;
void RegisterWizardPage(const std::string& className, TWizardPageMaker maker);
// Raises "Can not find class type: " + name for an unknown class (names match in any case).
TWizardDlg* NewWizardPage(const std::string& className, QWidget* parent);

}  // namespace quarnel
