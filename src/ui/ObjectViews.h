#pragma once
// The object trees of the main window: the MongoDB database with its collections, and the
// target database with its tables and views. Each is bound to a tree control and a popup menu
// that the main window owns, and adds its own items at the top of that menu.
#include <QObject>
#include <functional>
#include <string>

class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QTreeWidget;
class QTreeWidgetItem;

namespace quarnel {

class TMongoObjectFactory;
class TMongoDictionary;
class TDBObjectFactory;
class TDBDictionary;

class TMongoObjectView : public QObject {
    Q_OBJECT
  public:
    TMongoObjectView(QTreeWidget* tree, QMenu* popup, std::function<void()> viewCollection,
                     QObject* parent = nullptr);

    void Bind(TMongoObjectFactory& factory);
    void Refresh();
    // Empties the tree and disables the items (at logoff).
    void Clear();
    // The selected collection's name, empty unless a collection node is selected.
    std::string SelectedCollection() const;
    // "Drop Collection" after the confirmation.
    void DropCollection();

    QAction* actRefresh;
    QAction* actDropCollection;
    QAction* actViewCollection;

  protected:
    // Enter on a collection opens its data, as a double click does.
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void SelectionChanged();

    QTreeWidget* tree_;
    QMenu* popup_;
    std::function<void()> viewCollection_;
    TMongoObjectFactory* factory_ = nullptr;
    QTreeWidgetItem* collections_ = nullptr;
};

class TDBObjectView : public QObject {
    Q_OBJECT
  public:
    TDBObjectView(QTreeWidget* tree, QMenu* popup, QLabel* schemaLabel, QComboBox* schemas,
                  std::function<void()> viewTableData, QObject* parent = nullptr);

    void Bind(TDBObjectFactory& factory);
    // Refills "Tables" and "Views" and shows "Tables" expanded.
    void Refresh();
    // Refreshes, then selects the table and scrolls to it (nothing is selected when it is
    // not there).
    void ShowTable(const std::string& table);
    void Clear();
    // The selected table's name (a node below "Tables"), else empty.
    std::string SelectedTable() const;
    // The selected table's or view's name, else empty.
    std::string SelectedTableOrView() const;
    void DropTable();
    void CreateTable();
    void ViewTableStruct();
    TDBObjectFactory* Factory() const { return factory_; }

    QAction* actRefresh;
    QAction* actCreateTable;
    QAction* actDropTable;
    QAction* actViewTableStruct;
    QAction* actViewTableData;

  protected:
    // Enter on a table or view opens its data, as a double click does.
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void SelectionChanged();

    QTreeWidget* tree_;
    QMenu* popup_;
    QLabel* schemaLabel_;
    QComboBox* schemas_;
    std::function<void()> viewTableData_;
    TDBObjectFactory* factory_ = nullptr;
    QTreeWidgetItem* tables_ = nullptr;
    QTreeWidgetItem* views_ = nullptr;
};

}  // namespace quarnel
