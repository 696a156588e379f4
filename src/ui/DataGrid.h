#pragma once
// A grid over a query on the target connection that reads its rows in pages as the user
// scrolls, with a record navigator; shared by the "Query" and "View Data" windows.
#include <QAbstractTableModel>
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "target/SqlConnection.h"

class QTableView;
class QToolButton;

namespace quarnel {

class TSqlResultModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    static constexpr int PageSize = 50;

    explicit TSqlResultModel(QObject* parent = nullptr);
    ~TSqlResultModel() override;

    // Opens the statement on the connection and reads the first page. Raises the database's
    // error; the model is then empty.
    void Open(TSqlConnection& connection, const std::string& sql);
    void Close();
    // Reads every remaining row.
    void FetchAll();

    const std::vector<TSqlField>& Fields() const { return fields_; }
    // The cell's text ("" for NULL).
    QString CellText(int row, int column) const;
    // Replaces the shown text of a cell (the result itself is not written back).
    void SetCellText(int row, int column, const QString& text);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

  private:
    void ReadRows(int count);

    std::unique_ptr<TSqlQuery> query_;
    std::vector<TSqlField> fields_;
    std::vector<std::vector<std::string>> rows_;
    std::vector<std::vector<bool>> nulls_;
    bool announce_ = false;
};

class TDataGrid : public QWidget {
    Q_OBJECT
  public:
    explicit TDataGrid(QWidget* parent = nullptr);

    TSqlResultModel* Model() const { return model_; }
    QTableView* View() const { return view_; }
    // Columns wider than 200 pixels are narrowed to 200.
    void NarrowColumns();
    // Every row, tab-separated, after a line of the column titles; each line ends in CR LF.
    QString AllText();
    // The selection as text: one whole column (title, then each value, each followed by CR
    // LF), one whole row (its fields tab-separated), else the current cell's text.
    QString SelectionText() const;

    QToolButton* btnFirst;
    QToolButton* btnPrior;
    QToolButton* btnNext;
    QToolButton* btnLast;

  signals:
    void CellClicked(int row, int column);

  private:
    void MoveTo(int row);

    TSqlResultModel* model_;
    QTableView* view_;
};

// Log-free count of a statement's rows: "select count(*) from (" + statement + ")". Raises
// the database's error.
long long CountStatementRows(TSqlConnection& connection, const std::string& statement);

}  // namespace quarnel
