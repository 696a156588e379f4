#pragma once
// "Create Table": the proposed columns of a new target table, edited in a grid (or shown as
// SQL), checked and created through the table creator; also the read-only view of an existing
// table's structure.
#include <QDialog>
#include <memory>
#include <string>
#include <vector>

#include "tables/TableCreator.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QTableWidget;
class QTabWidget;

namespace quarnel {

class TDBObjectFactory;

class TCreateTableDlg : public QDialog {
    Q_OBJECT
  public:
    TCreateTableDlg(TDBObjectFactory& factory, QWidget* parent = nullptr);
    ~TCreateTableDlg() override;

    // The proposal of a sampled source: "name=ftKind" lines and the source's name.
    void SetProposal(const std::vector<std::string>& columnKinds, const std::string& sourceName,
                     const std::string& schema = "");
    // View mode for an existing table: no insert or delete, "OK" only closes.
    void ShowTableInfo(const TTableInfo& info);

    // "OK": checks, creates, shows the result; accepts after a successful creation.
    void OkClicked();
    // "View SQL" / "View Form".
    void ViewSql();
    void ViewForm();
    void InsertColumn();
    void DeleteColumn();
    void InsertIndex();
    void DeleteIndex();
    void TypeModeChanged(int index);

    std::vector<TCreateTableRow> Rows() const;
    void SetRows(const std::vector<TCreateTableRow>& rows);
    std::vector<TCreateIndexRow> IndexRows() const;
    std::string CreatedTableName() const { return creator_->GetTableName(); }
    bool ViewMode() const { return viewMode_; }

    QLineEdit* edtTableName;
    QLabel* lblSchema;
    QComboBox* cbbSchema;
    QComboBox* cbbFieldType;
    QTabWidget* pages;
    QTableWidget* grdColumns;
    QTableWidget* grdIndexes;
    QPushButton* btnInsertColumn;
    QPushButton* btnDeleteColumn;
    QPushButton* btnInsertIndex;
    QPushButton* btnDeleteIndex;
    QPushButton* btnViewSql;
    QPushButton* btnOk;
    QPushButton* btnCancel;
    QStackedWidget* views;
    QPlainTextEdit* memSql;

    enum Column { colName, colType, colDefault, colNotNull, colPrimaryKey, colAutoIncrement };

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void AddColumnRow(const TCreateTableRow& row);
    void AddIndexRow(const TCreateIndexRow& row);
    void CellChanged(int row, int column);

    TDBObjectFactory& factory_;
    std::unique_ptr<TDestTableCreator> creator_;
    bool viewMode_ = false;
    bool widenedToColumns_ = false;  // once, at the first show
    bool filling_ = false;
};

}  // namespace quarnel
