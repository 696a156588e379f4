#pragma once
// The wizard's pages: sources, targets, item map, summary and conversion. Each page only lays
// out its named controls; controllers bind them to the session's options.
#include <QDialog>

#include "ui/WizardFramework.h"

class QCheckBox;
class QFrame;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QProgressBar;
class QRadioButton;
class QSpinBox;
class QTableWidget;

namespace quarnel {

class TRunOutcome;

// The choices of cbbSampleSize, in order: SampleSize 0, N, N with RandomSample, -1.
inline constexpr const char* kSampleSizeChoices[] = {"first document", "first N", "N at random",
                                                     "every document"};
inline constexpr int kDefaultDiscoverySize = 1000;

// Column choice shared by the source pages: the columns, select all and none, MapColumns.
class TSourceColumnsDlg : public TWizardDlg {
    Q_OBJECT
  public:
    explicit TSourceColumnsDlg(QWidget* parent = nullptr);
    QListWidget* lstColumns;
    QPushButton* btnSelectAll;
    QPushButton* btnSelectNone;
    QCheckBox* cbMapColumns;
    // Where the columns are looked for: the first document, the first N, N at random, all.
    QComboBox* cbbSampleSize;
    QSpinBox* spnSampleSize;
    QCheckBox* cbDocumentOrder;
    QCheckBox* cbTypedJson;
    QSpinBox* spnFlattenDepth;
    QCheckBox* cbArrayTables;
    QCheckBox* cbDropArrayColumns;

  protected:
    QWidget* ColumnsBox;
};

class TOpenMongoCollectionDlg : public TSourceColumnsDlg {
    Q_OBJECT
  public:
    explicit TOpenMongoCollectionDlg(QWidget* parent = nullptr);
    std::string ClassName() const override { return "TOpenMongoCollectionDlg"; }
    QComboBox* cbbCollection;
    QCheckBox* cbIncludeMongoID;
};

class TOpenMongoQueryDlg : public TSourceColumnsDlg {
    Q_OBJECT
  public:
    explicit TOpenMongoQueryDlg(QWidget* parent = nullptr);
    std::string ClassName() const override { return "TOpenMongoQueryDlg"; }
    QPlainTextEdit* memQuery;
    QPushButton* btnPreview;
    QTableWidget* grdPreview;
};

class TSourceMongoCollectionListDlg : public TWizardDlg {
    Q_OBJECT
  public:
    explicit TSourceMongoCollectionListDlg(QWidget* parent = nullptr);
    std::string ClassName() const override { return "TSourceMongoCollectionListDlg"; }
    QListWidget* lstCollections;
    QPushButton* btnSelectAll;
    QPushButton* btnSelectNone;
};

class TSetTableDlg : public TWizardDlg {
    Q_OBJECT
  public:
    explicit TSetTableDlg(QWidget* parent = nullptr);
    std::string ClassName() const override { return "TSetTableDlg"; }
    QComboBox* cbbTable;
    QPushButton* btnCreateTable;
    QPushButton* btnRefreshTables;
    QComboBox* cbbLoadType;
    QComboBox* cbbUpdateKey;
    QLineEdit* edtSqlFile;
    QComboBox* cbbEncoding;
    QTableWidget* grdFields;
    QPushButton* btnDefaultMap;
};

class TSelectDestDBSchemaDlg : public TWizardDlg {
    Q_OBJECT
  public:
    explicit TSelectDestDBSchemaDlg(QWidget* parent = nullptr);
    std::string ClassName() const override { return "TSelectDestDBSchemaDlg"; }
    // A target without schemas (SQLite) shows no schema box.
    void SetSchemasShown(bool shown);
    QLabel* lblSchema;
    QComboBox* cbbSchema;
    QComboBox* cbbLoadType;
};

// "Map Items": one row per chosen collection with its target table.
class TItemMapDlg : public TWizardDlg {
    Q_OBJECT
  public:
    explicit TItemMapDlg(QWidget* parent = nullptr);
    std::string ClassName() const override { return "TItemMapDlg"; }
    enum { colChecked, colSource, colDest, colCount };
    QTableWidget* grdItems;
    QPushButton* btnMapFields;
};

// Summary, rows selection and miscellaneous options.
class TSummaryDlg : public TWizardDlg {
    Q_OBJECT
  public:
    explicit TSummaryDlg(QWidget* parent = nullptr);
    std::string ClassName() const override { return "TSummaryDlg"; }
    QPlainTextEdit* memSummary;
    QRadioButton* rbAllRows;
    QRadioButton* rbPartRows;
    QSpinBox* edtLoadRows;
    QSpinBox* edtSkipRows;
    QSpinBox* edtErrorsToAllow;
    QLineEdit* edtLogFile;
};

class TSimpleSummaryDlg : public TSummaryDlg {
    Q_OBJECT
  public:
    explicit TSimpleSummaryDlg(QWidget* parent = nullptr);
    std::string ClassName() const override { return "TSimpleSummaryDlg"; }
};

// With a preview of the rows as they will be written.
class TPreviewSummaryDlg : public TSummaryDlg {
    Q_OBJECT
  public:
    explicit TPreviewSummaryDlg(QWidget* parent = nullptr);
    std::string ClassName() const override { return "TPreviewSummaryDlg"; }
    QTableWidget* grdPreview;
};

// The conversion page.
class TConvertDlg : public TWizardDlg {
    Q_OBJECT
  public:
    explicit TConvertDlg(QWidget* parent = nullptr);
    std::string ClassName() const override { return "TConvertDlg"; }
    QProgressBar* pbProgress;
    QLabel* lblStatus;
    QLabel* lblPercent;
    QLabel* lblError;
    QPlainTextEdit* memOutput;
    QPushButton* btnStop;
    QPushButton* btnSaveSession;
    QPushButton* btnView;
    // The outcome of the last run: the verdict and, below it, its numbers, table, rejected-row
    // file, error and log file (links open the files).
    QFrame* fraOutcome;
    QLabel* lblOutcome;
    QLabel* lblOutcomeDetails;

    // Running: Back, Close, "Save Session" and "View" off, "Stop" on; idle the reverse.
    void SetRunning(bool running);
    bool Running() const { return FRunning; }
    // The memo's lines.
    QStringList OutputLines() const;
    // Shows the outcome panel for a finished run; hides it for an empty outcome.
    void ShowOutcome(const TRunOutcome& outcome, const std::string& logFile);
    void ClearOutcome();

  private:
    bool FRunning = false;
};

class TOutputDlg : public TConvertDlg {
    Q_OBJECT
  public:
    using TConvertDlg::TConvertDlg;
    std::string ClassName() const override { return "TOutputDlg"; }
};

// With the item grid of a many-item run.
class TOutputAllDlg : public TConvertDlg {
    Q_OBJECT
  public:
    explicit TOutputAllDlg(QWidget* parent = nullptr);
    std::string ClassName() const override { return "TOutputAllDlg"; }
    // Column positions of the grid, for the batch outputer.
    enum { colSource, colStatus, colCount, colDest, colColumns };
    QTableWidget* grdItems;
};

// "Map Fields": the field map of one source of the many-to-many map.
class TMapFieldsDlg : public QDialog {
    Q_OBJECT
  public:
    explicit TMapFieldsDlg(QWidget* parent = nullptr);
    QLabel* lblSource;
    QTableWidget* grdFields;
    QPushButton* btnOk;
    QPushButton* btnCancel;
    // Checks the rows; shows the message and stays open when one fails.
    void OkClicked();
};

// Enters every page class under its class name.
void RegisterWizardPages();

}  // namespace quarnel
