/*
 * Shows query results in a grid that fills as it is used. TSqlResultModel owns one TSqlQuery and
 * copies its rows, as UTF-8 strings with a parallel table of NULL flags, in pages of PageSize
 * (50). Open reads the first page inside a model reset, so those rows are not announced one by
 * one; the view's calls to canFetchMore and fetchMore add later pages as announced inserts through
 * the announce_ flag. TDataGrid puts a read-only QTableView and a record navigator over the model,
 * exports its text, and CountStatementRows counts a statement's rows with a query of its own.
 */
#include "ui/DataGrid.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include "ui/UiPresenter.h"

namespace quarnel {

namespace {

// Strips every trailing semicolon and any trailing byte at or below the space, control bytes
// included, so the statement can sit inside a subquery: "select * from t ;\r\n" becomes "select *
// from t", and "x;;" becomes "x".
std::string StripStatementEnd(std::string sql) {
    while (!sql.empty() && (sql.back() == ';' || static_cast<unsigned char>(sql.back()) <= ' '))
        sql.pop_back();
    return sql;
}

}  // namespace

TSqlResultModel::TSqlResultModel(QObject* parent) : QAbstractTableModel(parent) {}

TSqlResultModel::~TSqlResultModel() = default;

// The new query stays local until Open and Fields succeed, so a failing statement never becomes
// query_. On any error the model is cleared, the reset is ended so the view is not left inside it,
// and the error is raised again.
void TSqlResultModel::Open(TSqlConnection& connection, const std::string& sql) {
    beginResetModel();
    query_.reset();
    fields_.clear();
    rows_.clear();
    nulls_.clear();
    try {
        auto query = std::make_unique<TSqlQuery>(&connection);
        query->SetSQL(sql);
        query->Open();
        fields_ = query->Fields();
        // ReadRows reads through query_, so the query must be moved in before the first page is
        // read; announce_ is false here, so the page joins the model silently inside the reset.
        query_ = std::move(query);
        ReadRows(PageSize);
    } catch (...) {
        query_.reset();
        fields_.clear();
        rows_.clear();
        nulls_.clear();
        endResetModel();
        throw;
    }
    endResetModel();
}

void TSqlResultModel::Close() {
    beginResetModel();
    query_.reset();
    fields_.clear();
    rows_.clear();
    nulls_.clear();
    endResetModel();
}

// Reads up to count rows into local vectors first, stopping early at Eof or an inactive query; an
// error while reading leaves rows_ and nulls_ unchanged. With 120 rows in the result, Open reads
// rows 0..49, then the first fetchMore adds 50..99 and the second adds 100..119, after which Eof
// stops any further fetch.
void TSqlResultModel::ReadRows(int count) {
    std::vector<std::vector<std::string>> rows;
    std::vector<std::vector<bool>> nulls;
    for (int n = 0; n < count && query_ && query_->Active() && !query_->Eof(); ++n) {
        std::vector<std::string> row;
        std::vector<bool> rowNulls;
        for (int c = 0; c < static_cast<int>(fields_.size()); ++c) {
            row.push_back(query_->AsString(c));
            rowNulls.push_back(query_->IsNull(c));
        }
        rows.push_back(std::move(row));
        nulls.push_back(std::move(rowNulls));
        query_->Next();
    }
    // An empty page must not reach beginInsertRows, which would otherwise be given a last row one
    // below its first.
    if (rows.empty()) return;
    // Inside a reset nothing is announced; otherwise the new rows are.
    const int before = static_cast<int>(rows_.size());
    if (announce_)
        beginInsertRows(QModelIndex(), before, before + static_cast<int>(rows.size()) - 1);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        rows_.push_back(std::move(rows[i]));
        nulls_.push_back(std::move(nulls[i]));
    }
    if (announce_) endInsertRows();
}

// Each pass appends one announced page; the loop ends when the query reaches Eof or is closed. An
// error from a page stops the loop and is passed on.
void TSqlResultModel::FetchAll() {
    while (canFetchMore(QModelIndex())) fetchMore(QModelIndex());
}

// Out-of-range cells give an empty string; the text is the whole stored value, never the
// 256-character display cut.
QString TSqlResultModel::CellText(int row, int column) const {
    if (row < 0 || row >= static_cast<int>(rows_.size())) return {};
    if (column < 0 || column >= static_cast<int>(rows_[row].size())) return {};
    return QString::fromUtf8(rows_[row][column].data(),
                             static_cast<qsizetype>(rows_[row][column].size()));
}

// Clearing the NULL flag makes the new text show in place of "(null)"; only the copy in memory
// changes.
void TSqlResultModel::SetCellText(int row, int column, const QString& text) {
    if (row < 0 || row >= static_cast<int>(rows_.size())) return;
    if (column < 0 || column >= static_cast<int>(rows_[row].size())) return;
    rows_[row][column] = S(text);
    nulls_[row][column] = false;
    emit dataChanged(index(row, column), index(row, column));
}

int TSqlResultModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int TSqlResultModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(fields_.size());
}

// NULL cells show a grey "(null)" and give an invalid value for editing. A 300-character value
// shows as its first 256 characters followed by "...".
QVariant TSqlResultModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    if (role == Qt::DisplayRole || role == Qt::EditRole) {
        if (nulls_[index.row()][index.column()])
            return role == Qt::DisplayRole ? QStringLiteral("(null)") : QVariant();
        QString text = CellText(index.row(), index.column());
        // One line in the grid; the whole text is in the viewer.
        if (role == Qt::DisplayRole && text.size() > 256)
            text = text.left(256) + QStringLiteral("...");
        return text;
    }
    if (role == Qt::ForegroundRole && nulls_[index.row()][index.column()]) return QColor(Qt::gray);
    return {};
}

// Rows are numbered from one: section 0 shows 1.
QVariant TSqlResultModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole) return {};
    if (orientation == Qt::Horizontal) {
        if (section >= 0 && section < static_cast<int>(fields_.size()))
            return Q(fields_[section].Name);
        return {};
    }
    return section + 1;
}

// The model is flat, so only the root index can fetch, and only while the query is open and short
// of Eof.
bool TSqlResultModel::canFetchMore(const QModelIndex& parent) const {
    return !parent.isValid() && query_ && query_->Active() && !query_->Eof();
}

// announce_ is true only during this call, and it is reset on an error as well, so a later Open
// reads its first page without announcing rows inside its reset.
void TSqlResultModel::fetchMore(const QModelIndex& parent) {
    if (!canFetchMore(parent)) return;
    announce_ = true;
    try {
        ReadRows(PageSize);
    } catch (...) {
        announce_ = false;
        throw;
    }
    announce_ = false;
}

// The grid is read-only and its selection contiguous. With no current index, currentIndex().row()
// is -1, so Next goes to row 0 and Prior asks for -2, which MoveTo clamps to 0.
TDataGrid::TDataGrid(QWidget* parent) : QWidget(parent) {
    model_ = new TSqlResultModel(this);
    view_ = new QTableView(this);
    view_->setModel(model_);
    view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view_->setSelectionMode(QAbstractItemView::ContiguousSelection);
    view_->verticalHeader()->setDefaultSectionSize(22);
    auto makeButton = [this](const QString& text, const QString& tip) {
        auto* b = new QToolButton(this);
        b->setText(text);
        b->setToolTip(tip);
        return b;
    };
    btnFirst = makeButton(QStringLiteral("|<"), QStringLiteral("First"));
    btnPrior = makeButton(QStringLiteral("<"), QStringLiteral("Prior"));
    btnNext = makeButton(QStringLiteral(">"), QStringLiteral("Next"));
    btnLast = makeButton(QStringLiteral(">|"), QStringLiteral("Last"));
    auto* navigator = new QHBoxLayout;
    navigator->addWidget(btnFirst);
    navigator->addWidget(btnPrior);
    navigator->addWidget(btnNext);
    navigator->addWidget(btnLast);
    navigator->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(navigator);
    layout->addWidget(view_, 1);
    connect(btnFirst, &QToolButton::clicked, this, [this] { MoveTo(0); });
    connect(btnPrior, &QToolButton::clicked, this,
            [this] { MoveTo(view_->currentIndex().row() - 1); });
    connect(btnNext, &QToolButton::clicked, this, [this] {
        const int next = view_->currentIndex().row() + 1;
        // On the last loaded row, Next reads the next page first so that the move can step past
        // the rows loaded so far.
        if (next >= model_->rowCount() && model_->canFetchMore(QModelIndex()))
            GuardedCall([this] { model_->fetchMore(QModelIndex()); });
        MoveTo(next);
    });
    connect(btnLast, &QToolButton::clicked, this, [this] {
        GuardedCall([this] { model_->FetchAll(); });
        MoveTo(model_->rowCount() - 1);
    });
    connect(view_, &QTableView::clicked, this,
            [this](const QModelIndex& index) { emit CellClicked(index.row(), index.column()); });
}

// Keeps the current column, or column 0 when none is current. With 50 rows loaded, a request for
// row 57 lands on row 49; with no rows nothing moves.
void TDataGrid::MoveTo(int row) {
    if (model_->rowCount() == 0) return;
    row = std::clamp(row, 0, model_->rowCount() - 1);
    const int column = std::max(0, view_->currentIndex().column());
    view_->setCurrentIndex(model_->index(row, column));
}

// Sizes each column to the rows loaded so far, then caps it at 200 pixels.
void TDataGrid::NarrowColumns() {
    view_->resizeColumnsToContents();
    for (int c = 0; c < model_->columnCount(); ++c) {
        if (view_->columnWidth(c) > 200) view_->setColumnWidth(c, 200);
    }
}

// Reads the whole remaining result first, so the text covers every row; cells are written whole,
// not cut at 256 characters.
QString TDataGrid::AllText() {
    model_->FetchAll();
    QString out;
    QStringList titles;
    for (int c = 0; c < model_->columnCount(); ++c)
        titles << model_->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
    out += titles.join(QLatin1Char('\t')) + QStringLiteral("\r\n");
    for (int r = 0; r < model_->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < model_->columnCount(); ++c) cells << model_->CellText(r, c);
        out += cells.join(QLatin1Char('\t')) + QStringLiteral("\r\n");
    }
    return out;
}

// One fully selected column comes first, then one fully selected row, else the current cell; two
// selected columns therefore give only the current cell. The column case lists the rows loaded so
// far.
QString TDataGrid::SelectionText() const {
    const QItemSelectionModel* selection = view_->selectionModel();
    const QModelIndexList columns = selection->selectedColumns();
    if (columns.size() == 1) {
        const int c = columns.first().column();
        QString out = model_->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString() +
                      QStringLiteral("\r\n");
        for (int r = 0; r < model_->rowCount(); ++r)
            out += model_->CellText(r, c) + QStringLiteral("\r\n");
        return out;
    }
    const QModelIndexList rows = selection->selectedRows();
    if (rows.size() == 1) {
        QStringList cells;
        for (int c = 0; c < model_->columnCount(); ++c)
            cells << model_->CellText(rows.first().row(), c);
        return cells.join(QLatin1Char('\t'));
    }
    const QModelIndex current = view_->currentIndex();
    return current.isValid() ? model_->CellText(current.row(), current.column()) : QString();
}

// "select * from t;" is counted as "select count(*) from (select * from t)" on a separate query,
// so the grid's own query is left as it is. An empty result gives 0, and std::stoll throws on text
// that is not a number.
long long CountStatementRows(TSqlConnection& connection, const std::string& statement) {
    TSqlQuery query(&connection);
    query.SetSQL("select count(*) from (" + StripStatementEnd(statement) + ")");
    query.Open();
    return query.Eof() ? 0 : std::stoll(query.AsString(0));
}

}  // namespace quarnel
