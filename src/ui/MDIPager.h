#pragma once
// The tabbed frame of the main window: query windows are children of a multi-document area,
// and a tab bar above it names each of them.
#include <QMdiArea>
#include <QObject>
#include <QPointer>
#include <QTabBar>
#include <QVector>

class QMenu;

namespace quarnel {

class TMDIPager : public QObject {
    Q_OBJECT
  public:
    TMDIPager(QMdiArea* area, QTabBar* tabs, QObject* parent = nullptr);

    // Makes `child` (taking ownership) a maximised child of the frame with a tab of that title,
    // shows the tab and the tab bar. Returns the child.
    QWidget* AddChild(QWidget* child, const QString& title);
    // Closes the child window of that tab.
    void CloseTab(int index);
    // Asks for a new name ("Rename Tab Name"); a non-empty trimmed name becomes the caption of
    // the tab and of the window.
    void RenameTab(int index);

    QTabBar* Tabs() const { return tabs_; }
    QMdiArea* Area() const { return area_; }
    QWidget* ChildOfTab(int index) const;
    int TabOfChild(QWidget* child) const;
    QMenu* TabMenu() const { return tabMenu_; }
    int TabUnderMouse() const { return tabUnderMouse_; }

  private:
    void ChildClosed(QObject* subWindow);
    void TabChanged(int index);
    void SubWindowActivated(QMdiSubWindow* sub);

    QMdiArea* area_;
    QTabBar* tabs_;
    QMenu* tabMenu_;
    int tabUnderMouse_ = -1;
    bool removing_ = false;
};

// The query windows one side opened, so that they can all be closed at logoff.
class TMDIFormManager {
  public:
    explicit TMDIFormManager(TMDIPager& pager) : pager_(pager) {}
    virtual ~TMDIFormManager() = default;

    QWidget* AddChild(QWidget* child, const QString& title);
    virtual void CloseAll();
    int Count() const;
    TMDIPager& Pager() { return pager_; }

  private:
    TMDIPager& pager_;
    QVector<QPointer<QWidget>> children_;
};

class TMongoConvertFormManager : public TMDIFormManager {
  public:
    using TMDIFormManager::TMDIFormManager;
};

class TDBConvertFormManager : public TMDIFormManager {
  public:
    using TMDIFormManager::TMDIFormManager;
};

}  // namespace quarnel
