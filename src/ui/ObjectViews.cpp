/*
 * Keeps the main window's two object trees in step with the databases: TMongoObjectView shows a
 * database node with its collections, and TDBObjectView a database node with Tables and Views.
 * Each constructor puts its actions at the top of the shared popup, routes double click, Enter and
 * the actions through GuardedCall, and ends in Clear, so nothing works until Bind supplies a
 * factory. Bind builds the fixed nodes and calls Refresh, which refills the name nodes from the
 * factory's dictionary. The current selection decides which actions that depend on it are enabled.
 */
#include "ui/ObjectViews.h"

#include <QAction>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QTreeWidget>

#include "source/MongoObjectFactory.h"
#include "target/DBDictionary.h"
#include "target/DBObjectFactory.h"
#include "ui/CreateTableDlg.h"
#include "ui/UiPresenter.h"

namespace quarnel {

namespace {

// The tool tip and status tip are set only when a hint is given.
QAction* NewItem(QObject* parent, const QString& caption, const QString& hint = QString()) {
    auto* action = new QAction(caption, parent);
    if (!hint.isEmpty()) {
        action->setToolTip(hint);
        action->setStatusTip(hint);
    }
    return action;
}

// New actions go before the popup's current first action, with a separator between the two groups.
// On an empty popup they are just added, with no separator.
void InsertAtTop(QMenu* popup, const QList<QAction*>& actions) {
    QAction* first = popup->actions().isEmpty() ? nullptr : popup->actions().first();
    popup->insertActions(first, actions);
    if (first != nullptr) popup->insertSeparator(first);
}

bool IsEnterKey(QEvent* event) {
    if (event->type() != QEvent::KeyPress) return false;
    const int key = static_cast<QKeyEvent*>(event)->key();
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

// Counts the steps up to a top-level item: the database node is 0, Collections is 1 and a
// collection is 2.
int Depth(const QTreeWidgetItem* item) {
    int depth = 0;
    for (; item != nullptr && item->parent() != nullptr; item = item->parent()) ++depth;
    return depth;
}

}  // namespace

// ---- TMongoObjectView -----------------------------------------------------------------------

TMongoObjectView::TMongoObjectView(QTreeWidget* tree, QMenu* popup,
                                   std::function<void()> viewCollection, QObject* parent)
    : QObject(parent), tree_(tree), popup_(popup), viewCollection_(std::move(viewCollection)) {
    actRefresh = NewItem(this, QStringLiteral("&Refresh"), QStringLiteral("Refresh Object Tree"));
    actDropCollection = NewItem(this, QStringLiteral("&Drop Collection"));
    actViewCollection = NewItem(this, QStringLiteral("&View Collection"));
    InsertAtTop(popup_, {actRefresh, actDropCollection, actViewCollection});
    tree_->setHeaderHidden(true);
    tree_->setContextMenuPolicy(Qt::CustomContextMenu);
    // The popup opens at the click point, mapped from viewport coordinates to screen coordinates.
    connect(tree_, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { popup_->popup(tree_->viewport()->mapToGlobal(pos)); });
    connect(tree_, &QTreeWidget::itemSelectionChanged, this, &TMongoObjectView::SelectionChanged);
    // A double click opens data only on a collection node; on the database or Collections node it
    // does nothing.
    connect(tree_, &QTreeWidget::itemDoubleClicked, this, [this] {
        if (!SelectedCollection().empty()) GuardedCall(viewCollection_);
    });
    tree_->installEventFilter(this);
    connect(actRefresh, &QAction::triggered, this, [this] { GuardedCall([this] { Refresh(); }); });
    connect(actDropCollection, &QAction::triggered, this,
            [this] { GuardedCall([this] { DropCollection(); }); });
    connect(actViewCollection, &QAction::triggered, this, [this] { GuardedCall(viewCollection_); });
    // The view starts unbound, with every action disabled.
    Clear();
}

bool TMongoObjectView::eventFilter(QObject* watched, QEvent* event) {
    // Enter is consumed only when it opens a collection; otherwise the key passes on to the tree.
    if (watched == tree_ && IsEnterKey(event) && !SelectedCollection().empty()) {
        GuardedCall(viewCollection_);
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void TMongoObjectView::Bind(TMongoObjectFactory& factory) {
    factory_ = &factory;
    tree_->clear();
    auto* root =
        new QTreeWidgetItem(tree_, QStringList(Q(factory.GetDictionary().GetDatabaseName())));
    collections_ = new QTreeWidgetItem(root, QStringList(QStringLiteral("Collections")));
    // The expand indicator shows before Refresh adds any children, and also when the database has
    // no collections.
    collections_->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    actRefresh->setEnabled(true);
    Refresh();
}

void TMongoObjectView::Refresh() {
    // Does nothing until Bind. The names are fetched before the old children are deleted, so a
    // dictionary call that throws leaves the old list in place.
    if (factory_ == nullptr || collections_ == nullptr) return;
    TWaitCursor wait;
    const std::vector<std::string> names = factory_->GetDictionary().GetCollectionNames();
    qDeleteAll(collections_->takeChildren());
    for (const std::string& name : names) new QTreeWidgetItem(collections_, QStringList(Q(name)));
    tree_->expandItem(collections_->parent());
    tree_->expandItem(collections_);
    tree_->scrollToTop();
    // The old selection may have been deleted with the old children, so the action states are
    // worked out again.
    SelectionChanged();
}

void TMongoObjectView::Clear() {
    tree_->clear();
    collections_ = nullptr;
    // With factory_ and collections_ null, Refresh does nothing until the next Bind.
    factory_ = nullptr;
    actRefresh->setEnabled(false);
    actDropCollection->setEnabled(false);
    actViewCollection->setEnabled(false);
}

std::string TMongoObjectView::SelectedCollection() const {
    QTreeWidgetItem* item = tree_->currentItem();
    // currentItem can be an item that is no longer selected, hence the isSelected test. Depth 2
    // excludes the database and Collections nodes.
    if (item == nullptr || !item->isSelected() || Depth(item) != 2) return {};
    return S(item->text(0));
}

void TMongoObjectView::SelectionChanged() {
    const bool collection = !SelectedCollection().empty();
    actDropCollection->setEnabled(collection);
    actViewCollection->setEnabled(collection);
}

void TMongoObjectView::DropCollection() {
    const std::string name = SelectedCollection();
    if (name.empty()) {
        Presenter().ShowMessage(tree_->window(), QStringLiteral("Please select a collection."));
        return;
    }
    if (!Presenter().Confirm(tree_->window(), Q("Drop collection " + name + "?"))) return;
    // The name goes into the command as a JSON string, not as command text.
    QString quoted = Q(name);
    // Backslashes are doubled before quotes are escaped; the other order would double the
    // backslashes added for the quotes. Example: a"b becomes {drop:"a\"b"}.
    quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\"))
        .replace(QLatin1Char('"'), QStringLiteral("\\\""));
    factory_->GetConnection().RunCommand("{drop:\"" + S(quoted) + "\"}");
    // Refresh runs only after RunCommand returns; if the command throws, the tree is not
    // refreshed.
    Refresh();
}

// ---- TDBObjectView --------------------------------------------------------------------------

TDBObjectView::TDBObjectView(QTreeWidget* tree, QMenu* popup, QLabel* schemaLabel,
                             QComboBox* schemas, std::function<void()> viewTableData,
                             QObject* parent)
    : QObject(parent),
      tree_(tree),
      popup_(popup),
      schemaLabel_(schemaLabel),
      schemas_(schemas),
      viewTableData_(std::move(viewTableData)) {
    actRefresh = NewItem(this, QStringLiteral("&Refresh"), QStringLiteral("Refresh Object Tree"));
    actCreateTable =
        NewItem(this, QStringLiteral("Create Ta&ble"), QStringLiteral("Create New Table"));
    actDropTable = NewItem(this, QStringLiteral("&Drop Table"));
    actViewTableStruct = NewItem(this, QStringLiteral("View Table Str&uct"));
    actViewTableData = NewItem(this, QStringLiteral("&View Table Data"));
    InsertAtTop(popup_,
                {actRefresh, actCreateTable, actDropTable, actViewTableStruct, actViewTableData});
    tree_->setHeaderHidden(true);
    tree_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(tree_, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { popup_->popup(tree_->viewport()->mapToGlobal(pos)); });
    connect(tree_, &QTreeWidget::itemSelectionChanged, this, &TDBObjectView::SelectionChanged);
    connect(tree_, &QTreeWidget::itemDoubleClicked, this, [this] {
        if (!SelectedTableOrView().empty()) GuardedCall(viewTableData_);
    });
    tree_->installEventFilter(this);
    connect(actRefresh, &QAction::triggered, this, [this] { GuardedCall([this] { Refresh(); }); });
    connect(actCreateTable, &QAction::triggered, this,
            [this] { GuardedCall([this] { CreateTable(); }); });
    connect(actDropTable, &QAction::triggered, this,
            [this] { GuardedCall([this] { DropTable(); }); });
    connect(actViewTableStruct, &QAction::triggered, this,
            [this] { GuardedCall([this] { ViewTableStruct(); }); });
    connect(actViewTableData, &QAction::triggered, this, [this] { GuardedCall(viewTableData_); });
    Clear();
}

bool TDBObjectView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == tree_ && IsEnterKey(event) && !SelectedTableOrView().empty()) {
        GuardedCall(viewTableData_);
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void TDBObjectView::Bind(TDBObjectFactory& factory) {
    factory_ = &factory;
    TDBDictionary& dictionary = factory.GetDictionary();
    // The schema label and combo box are shown only for databases that support schemas.
    const bool schemas = dictionary.SupportsSchemas();
    schemaLabel_->setVisible(schemas);
    schemas_->setVisible(schemas);
    tree_->clear();
    auto* root = new QTreeWidgetItem(tree_, QStringList(Q(dictionary.GetDatabaseName())));
    tables_ = new QTreeWidgetItem(root, QStringList(QStringLiteral("Tables")));
    views_ = new QTreeWidgetItem(root, QStringList(QStringLiteral("Views")));
    actRefresh->setEnabled(true);
    actCreateTable->setEnabled(true);
    // View Table Data is enabled on every bind, while Drop Table and View Table Struct wait for a
    // table to be selected.
    actViewTableData->setEnabled(true);
    Refresh();
}

void TDBObjectView::Refresh() {
    // Both lists are read for the schema in the combo box before either node is emptied. Only
    // Tables is expanded here, not Views.
    if (factory_ == nullptr || tables_ == nullptr) return;
    TWaitCursor wait;
    TDBDictionary& dictionary = factory_->GetDictionary();
    const std::string schema = S(schemas_->currentText());
    const std::vector<std::string> tables = dictionary.GetTables(schema);
    const std::vector<std::string> views = dictionary.GetViews(schema);
    qDeleteAll(tables_->takeChildren());
    qDeleteAll(views_->takeChildren());
    for (const std::string& name : tables) new QTreeWidgetItem(tables_, QStringList(Q(name)));
    for (const std::string& name : views) new QTreeWidgetItem(views_, QStringList(Q(name)));
    tree_->expandItem(tables_->parent());
    tree_->expandItem(tables_);
    tree_->scrollToTop();
    SelectionChanged();
}

void TDBObjectView::ShowTable(const std::string& table) {
    // Refresh runs first so that a table just created is in the list. The name is matched ignoring
    // case, and the first match wins.
    Refresh();
    // Still null when the view is unbound, because Refresh then returned early.
    if (tables_ == nullptr) return;
    const QString name = Q(table);
    for (int i = 0; i < tables_->childCount(); ++i) {
        QTreeWidgetItem* item = tables_->child(i);
        if (item->text(0).compare(name, Qt::CaseInsensitive) != 0) continue;
        tree_->setCurrentItem(item);
        tree_->scrollToItem(item);
        return;
    }
}

void TDBObjectView::Clear() {
    tree_->clear();
    tables_ = views_ = nullptr;
    factory_ = nullptr;
    for (QAction* a :
         {actRefresh, actCreateTable, actDropTable, actViewTableStruct, actViewTableData})
        a->setEnabled(false);
}

std::string TDBObjectView::SelectedTable() const {
    QTreeWidgetItem* item = tree_->currentItem();
    // Only direct children of Tables count; views, group nodes and the database node give an empty
    // name.
    if (item == nullptr || !item->isSelected() || item->parent() == nullptr ||
        item->parent() != tables_)
        return {};
    return S(item->text(0));
}

std::string TDBObjectView::SelectedTableOrView() const {
    QTreeWidgetItem* item = tree_->currentItem();
    if (item == nullptr || !item->isSelected() || item->parent() == nullptr) return {};
    if (item->parent() != tables_ && item->parent() != views_) return {};
    return S(item->text(0));
}

void TDBObjectView::SelectionChanged() {
    // Drop and struct need a table, so a selected view leaves them disabled. View Table Data is
    // not changed here.
    const bool table = !SelectedTable().empty();
    actDropTable->setEnabled(table);
    actViewTableStruct->setEnabled(table);
}

void TDBObjectView::DropTable() {
    const std::string name = SelectedTable();
    if (name.empty()) {
        Presenter().ShowMessage(tree_->window(), QStringLiteral("Please select a table."));
        return;
    }
    if (!Presenter().Confirm(tree_->window(), Q("Drop table " + name + "?"))) return;
    const std::string schema = S(schemas_->currentText());
    // The dictionary builds the drop statement for the current schema and table, and the factory's
    // SQL executor runs it.
    factory_->GetSqlExecutor().ExecuteSql(factory_->GetDictionary().GetDropTableSql(schema, name));
    Refresh();
}

void TDBObjectView::CreateTable() {
    if (factory_ == nullptr) return;
    TCreateTableDlg dialog(*factory_, tree_->window());
    // The dialog opens with an empty proposal in the current schema.
    dialog.SetProposal({}, {}, S(schemas_->currentText()));
    // If accepted, the tree is refreshed and the new table is selected; if cancelled, the tree is
    // only refreshed.
    if (Presenter().ExecDialog(&dialog) == QDialog::Accepted)
        ShowTable(dialog.CreatedTableName());
    else
        Refresh();
}

void TDBObjectView::ViewTableStruct() {
    const std::string name = SelectedTable();
    if (name.empty()) {
        Presenter().ShowMessage(tree_->window(), QStringLiteral("Please select a table."));
        return;
    }
    // Reads the table's structure for the current schema and shows it in the create-table dialog.
    std::unique_ptr<TTableInfo> info =
        factory_->GetDictionary().GetTableInfo(S(schemas_->currentText()), name);
    TCreateTableDlg dialog(*factory_, tree_->window());
    dialog.ShowTableInfo(*info);
    Presenter().ExecDialog(&dialog);
}

}  // namespace quarnel
