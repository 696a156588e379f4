/*
 * Keeps a tab bar in step with the sub-windows of a multi-document area, and tracks the windows
 * that a form manager opened. Each tab stores its sub-window's address as an integer in its tab
 * data. That key links the bar and the area both ways, and it is dereferenced only after it is
 * found in the area's current window list. Activating a window selects its tab, selecting a tab
 * activates its window, and a window's destruction removes its tab. Form managers hold their
 * windows through guarded pointers and pass them to the shared pager.
 */
#include "ui/MDIPager.h"

#include <algorithm>

#include <QContextMenuEvent>
#include <QMdiSubWindow>
#include <QMenu>

#include "ui/UiPresenter.h"

namespace quarnel {

TMDIPager::TMDIPager(QMdiArea* area, QTabBar* tabs, QObject* parent)
    : QObject(parent), area_(area), tabs_(tabs), tabMenu_(new QMenu(tabs)) {
    tabs_->setVisible(false);
    tabs_->setContextMenuPolicy(Qt::CustomContextMenu);
    QAction* close = tabMenu_->addAction(QStringLiteral("Close"));
    QAction* rename = tabMenu_->addAction(QStringLiteral("Rename"));
    // Both entries act on the tab recorded when the menu was requested, which need not be the
    // current tab.
    connect(close, &QAction::triggered, this, [this] { CloseTab(tabUnderMouse_); });
    connect(rename, &QAction::triggered, this,
            [this] { GuardedCall([this] { RenameTab(tabUnderMouse_); }); });
    connect(tabs_, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        tabUnderMouse_ = tabs_->tabAt(pos);
        // tabAt gives -1 off any tab, so the menu opens only over a tab.
        if (tabUnderMouse_ >= 0) tabMenu_->popup(tabs_->mapToGlobal(pos));
    });
    connect(tabs_, &QTabBar::currentChanged, this, &TMDIPager::TabChanged);
    connect(area_, &QMdiArea::subWindowActivated, this, &TMDIPager::SubWindowActivated);
}

QWidget* TMDIPager::AddChild(QWidget* child, const QString& title) {
    child->setWindowTitle(title);
    child->setAttribute(Qt::WA_DeleteOnClose);
    QMdiSubWindow* sub = area_->addSubWindow(child);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    // The tab ends with its window, however that window was closed.
    connect(sub, &QObject::destroyed, this, &TMDIPager::ChildClosed);
    const int index = tabs_->addTab(title);
    // The sub-window's address is the tab's key; ChildClosed, TabChanged and SubWindowActivated
    // all match on it.
    tabs_->setTabData(index, QVariant::fromValue<quintptr>(reinterpret_cast<quintptr>(sub)));
    tabs_->setVisible(true);
    sub->showMaximized();
    tabs_->setCurrentIndex(index);
    area_->setActiveSubWindow(sub);
    return child;
}

QWidget* TMDIPager::ChildOfTab(int index) const {
    if (index < 0 || index >= tabs_->count()) return nullptr;
    // The stored address may belong to a window already destroyed, so it is used only once it is
    // found in the area's list; a stale key gives nullptr.
    auto* sub = reinterpret_cast<QMdiSubWindow*>(tabs_->tabData(index).value<quintptr>());
    for (QMdiSubWindow* s : area_->subWindowList()) {
        if (s == sub) return s->widget();
    }
    return nullptr;
}

int TMDIPager::TabOfChild(QWidget* child) const {
    for (int i = 0; i < tabs_->count(); ++i) {
        if (ChildOfTab(i) == child) return i;
    }
    return -1;
}

void TMDIPager::CloseTab(int index) {
    QWidget* child = ChildOfTab(index);
    if (child == nullptr) return;
    // Closing the sub-window deletes it (WA_DeleteOnClose from AddChild), and its destroyed signal
    // then removes the tab through ChildClosed.
    if (auto* sub = qobject_cast<QMdiSubWindow*>(child->parentWidget())) {
        sub->close();
    } else {
        child->close();
    }
}

void TMDIPager::RenameTab(int index) {
    QWidget* child = ChildOfTab(index);
    if (child == nullptr) return;
    QString name = tabs_->tabText(index);
    // The prompt starts from the tab's caption; when InputText returns false both captions stay as
    // they were.
    if (!Presenter().InputText(tabs_->window(), QStringLiteral("Rename Tab Name"),
                               QStringLiteral("Name"), name))
        return;
    name = name.trimmed();
    if (name.isEmpty()) return;
    tabs_->setTabText(index, name);
    child->setWindowTitle(name);
}

void TMDIPager::ChildClosed(QObject* subWindow) {
    const auto key = reinterpret_cast<quintptr>(subWindow);
    for (int i = 0; i < tabs_->count(); ++i) {
        if (tabs_->tabData(i).value<quintptr>() != key) continue;
        // removeTab can move the current tab; the flag stops TabChanged from activating windows in
        // the middle of the removal.
        removing_ = true;
        tabs_->removeTab(i);
        removing_ = false;
        if (tabs_->count() == 0) {
            tabs_->setVisible(false);
        } else {
            // The tab before the closed one, or the last when the first was closed.
            const int next = i > 0 ? i - 1 : tabs_->count() - 1;
            tabs_->setCurrentIndex(next);
            // Called directly because the current index may already equal next, and then
            // setCurrentIndex emits nothing.
            TabChanged(next);
        }
        return;
    }
}

void TMDIPager::TabChanged(int index) {
    // An index of -1 arrives when the bar has become empty.
    if (removing_ || index < 0) return;
    auto* sub = reinterpret_cast<QMdiSubWindow*>(tabs_->tabData(index).value<quintptr>());
    // Skipping the window that is already active ends the back-and-forth between this slot and
    // SubWindowActivated.
    if (area_->subWindowList().contains(sub) && area_->activeSubWindow() != sub) {
        area_->setActiveSubWindow(sub);
    }
}

void TMDIPager::SubWindowActivated(QMdiSubWindow* sub) {
    // The area reports nullptr when no window is active; the tabs then stay as they are.
    if (sub == nullptr) return;
    const auto key = reinterpret_cast<quintptr>(sub);
    for (int i = 0; i < tabs_->count(); ++i) {
        if (tabs_->tabData(i).value<quintptr>() == key && tabs_->currentIndex() != i) {
            tabs_->setCurrentIndex(i);
        }
    }
}

QWidget* TMDIFormManager::AddChild(QWidget* child, const QString& title) {
    // Drops pointers to windows already deleted, so the list does not grow with closed windows.
    children_.erase(std::remove_if(children_.begin(), children_.end(),
                                   [](const QPointer<QWidget>& p) { return p.isNull(); }),
                    children_.end());
    children_.append(QPointer<QWidget>(child));
    return pager_.AddChild(child, title);
}

void TMDIFormManager::CloseAll() {
    // Iterates over a copy taken before any window closes.
    const auto children = children_;
    for (const QPointer<QWidget>& child : children) {
        if (child.isNull()) continue;
        const int tab = pager_.TabOfChild(child);
        // A window without a tab gives -1 and is skipped.
        if (tab >= 0) pager_.CloseTab(tab);
    }
    children_.clear();
}

int TMDIFormManager::Count() const {
    int n = 0;
    // Only windows still alive count, including any not yet pruned by AddChild.
    for (const QPointer<QWidget>& child : children_) n += child.isNull() ? 0 : 1;
    return n;
}

}  // namespace quarnel
