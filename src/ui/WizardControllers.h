#pragma once
// The controllers of the wizard's pages: each binds one page part to one option object of the
// session, copies values both ways and validates them with the page's messages.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ui/WizardFramework.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTableWidget;

namespace quarnel {

class TBrevandSessionObjectFactory;
class TMongoObjectFactory;
class TDBObjectFactory;
class TConvertSession;
class TSourceOptions;
class TTableDestOptions;
class TMongoCollectionSourceOptions;
class TMongoQuerySourceOptions;
class TMongoCollectionsChoiceOptions;
class TSchemaContainOptions;
class TNToNItemMapOptions;
class TConvertRowsSelectOptions;
class TConvertMiscOptions;

// What the wizard's windows use of the running program.
struct TWizardContext {
    TBrevandSessionObjectFactory* SessionFactory = nullptr;
    TMongoObjectFactory* Mongo = nullptr;
    TDBObjectFactory* DB = nullptr;
    // Opens the batch-file window for a saved session file; none: the button only saves.
    std::function<void(QWidget* parent, const std::string& sessionFile)> MakeBatchFile;
    // A table of the target was created or written to (the main window shows and selects it).
    std::function<void(const std::string& schema, const std::string& table)> TargetChanged;
};

// "Please select at least one column." and friends: the source pages' own checks.
inline constexpr const char* kSelectCollection = "Please select a collection.";
inline constexpr const char* kSelectColumns = "Please select at least one column.";
inline constexpr const char* kEnterQuery = "Please enter a query.";
inline constexpr const char* kSelectCollections = "Please select at least one collection.";
inline constexpr const char* kSelectTable = "Please select a table.";

// The column list of a source page (lstColumns, select all and none, cbMapColumns).
class TSourceColumnsController : public TDataConvertController {
  public:
    std::string ClassName() const override { return "TSourceColumnsController"; }
    explicit TSourceColumnsController(bool mapColumnsShown) : FMapColumnsShown(mapColumnsShown) {}
    void InitUI() override;
    void OptionsToView() override;
    void ViewToOptions() override;
    bool Validate() override;
    TSourceOptions& Source() const;
    // Re-reads the sample after the source changed; every column starts chosen. A field
    // discovery shows its progress in a window whose Cancel stops it.
    bool Resample();

  protected:
    // The field options changed: the source is read again when it is known.
    virtual void FieldOptionsChanged() {}

  private:
    void FieldOptionsToView();
    void ViewToFieldOptions();
    bool FMapColumnsShown;
    TControlRef<QListWidget> lstColumns_{*this, "lstColumns"};
    TControlRef<QCheckBox> cbMapColumns_{*this, "cbMapColumns"};
    TControlRef<QComboBox> cbbSampleSize_{*this, "cbbSampleSize"};
    TControlRef<QSpinBox> spnSampleSize_{*this, "spnSampleSize"};
    TControlRef<QCheckBox> cbDocumentOrder_{*this, "cbDocumentOrder"};
    TControlRef<QCheckBox> cbTypedJson_{*this, "cbTypedJson"};
    TControlRef<QSpinBox> spnFlattenDepth_{*this, "spnFlattenDepth"};
    TControlRef<QCheckBox> cbArrayTables_{*this, "cbArrayTables"};
    TControlRef<QCheckBox> cbDropArrayColumns_{*this, "cbDropArrayColumns"};
};

class TMongoCollectionSourceController : public TSourceColumnsController {
  public:
    // `fixed`: the collection is given by the collection-set page (many-item kinds).
    TMongoCollectionSourceController(TWizardContext& context, bool fixed);
    std::string ClassName() const override { return "TMongoCollectionSourceController"; }
    void InitUI() override;
    void OptionsToView() override;
    void ViewToOptions() override;
    bool Validate() override;
    TMongoCollectionSourceOptions& Options() const;

  protected:
    void FieldOptionsChanged() override;

  private:
    void SourceChanged();
    TWizardContext& FContext;
    bool FFixed;
    TControlRef<QComboBox> cbbCollection_{*this, "cbbCollection"};
    TControlRef<QCheckBox> cbIncludeMongoID_{*this, "cbIncludeMongoID"};
};

class TMongoQuerySourceController : public TSourceColumnsController {
  public:
    explicit TMongoQuerySourceController(TWizardContext& context);
    std::string ClassName() const override { return "TMongoQuerySourceController"; }
    void InitUI() override;
    void OptionsToView() override;
    void ViewToOptions() override;
    bool Validate() override;
    TMongoQuerySourceOptions& Options() const;
    // Runs the query and shows its first rows and columns; false (with a message) on failure.
    bool Preview();

  protected:
    void FieldOptionsChanged() override;

  private:
    void ShowPreview();
    TWizardContext& FContext;
    std::string FPreviewed;
    TControlRef<QPlainTextEdit> memQuery_{*this, "memQuery"};
    TControlRef<QPushButton> btnPreview_{*this, "btnPreview"};
    TControlRef<QTableWidget> grdPreview_{*this, "grdPreview"};
};

class TMongoCollectionsChoiceController : public TDataConvertController {
  public:
    explicit TMongoCollectionsChoiceController(TWizardContext& context) : FContext(context) {}
    std::string ClassName() const override { return "TMongoCollectionsChoiceController"; }
    void InitUI() override;
    void OptionsToView() override;
    void ViewToOptions() override;
    bool Validate() override;
    TMongoCollectionsChoiceOptions& Options() const;

  private:
    TWizardContext& FContext;
    TControlRef<QListWidget> lstCollections_{*this, "lstCollections"};
};

// The field map of a one-table target: one row per source column.
class TTableFieldMapController : public TDataConvertController {
  public:
    TTableFieldMapController(TWizardContext& context, std::function<TSourceOptions&()> source);
    std::string ClassName() const override { return "TTableFieldMapController"; }
    void InitUI() override;
    void OptionsToView() override;
    void ViewToOptions() override;
    bool Validate() override;
    TTableDestOptions& Dest() const;
    // Rebuilds the rows for the current source columns, keeping the destinations of rows whose
    // source column is still there.
    void Refresh();
    void DefaultMap();
    std::vector<std::string> TableFields() const;

  private:
    TWizardContext& FContext;
    std::function<TSourceOptions&()> FSource;
    TControlRef<QTableWidget> grdFields_{*this, "grdFields"};
    TControlRef<QPushButton> btnDefaultMap_{*this, "btnDefaultMap"};
    TControlRef<QComboBox> cbbTable_{*this, "cbbTable"};
    TControlRef<QComboBox> cbbLoadType_{*this, "cbbLoadType"};
    TControlRef<QComboBox> cbbUpdateKey_{*this, "cbbUpdateKey"};
};

class TTableDestController : public TDataConvertController {
  public:
    TTableDestController(TWizardContext& context, std::function<TSourceOptions&()> source);
    std::string ClassName() const override { return "TTableDestController"; }
    void InitUI() override;
    void InitUIForSubControllers() override;
    void OptionsToView() override;
    void ViewToOptions() override;
    bool Validate() override;
    TTableDestOptions& Options() const;
    TTableFieldMapController& FieldMap() const;
    void RefreshTables();
    // "Create Table": proposes the source's columns in the Create Table window.
    void CreateTable();

  private:
    void TableChanged();
    void RefreshUpdateKeys();
    TWizardContext& FContext;
    std::function<TSourceOptions&()> FSource;
    TControlRef<QComboBox> cbbTable_{*this, "cbbTable"};
    TControlRef<QLineEdit> edtSqlFile_{*this, "edtSqlFile"};
    TControlRef<QPushButton> btnCreateTable_{*this, "btnCreateTable"};
    TControlRef<QPushButton> btnRefreshTables_{*this, "btnRefreshTables"};
    TControlRef<QComboBox> cbbUpdateKey_{*this, "cbbUpdateKey"};
    TControlRef<QComboBox> cbbLoadType_{*this, "cbbLoadType"};
    TControlRef<QComboBox> cbbEncoding_{*this, "cbbEncoding"};
};

class TSchemaContainController : public TDataConvertController {
  public:
    explicit TSchemaContainController(TWizardContext& context) : FContext(context) {}
    std::string ClassName() const override { return "TSchemaContainController"; }
    void InitUI() override;
    void OptionsToView() override;
    void ViewToOptions() override;
    TSchemaContainOptions& Options() const;

  private:
    TWizardContext& FContext;
    TControlRef<QComboBox> cbbSchema_{*this, "cbbSchema"};
    TControlRef<QComboBox> cbbLoadType_{*this, "cbbLoadType"};
};

// "Map Items" of the many-to-many kind.
class TNToNItemMapController : public TDataConvertController {
  public:
    TNToNItemMapController(TWizardContext& context, TConvertSession& session);
    std::string ClassName() const override { return "TNToNItemMapController"; }
    void InitUI() override;
    void OptionsToView() override;
    void ViewToOptions() override;
    bool Validate() override;
    TNToNItemMapOptions& Options() const;
    // Opens "Map Fields" for a row; refused for a row whose table is still to be created.
    void MapFields(int row);
    // After a session file was loaded: a chosen collection that its map leaves out was
    // unticked when the file was saved.
    void SessionLoaded();

  private:
    QComboBox* DestCombo(int row) const;
    TWizardContext& FContext;
    TConvertSession& FSession;
    // Unticked rows are not part of the map (a session file keeps ticked items only); the page
    // remembers them and their targets so that they stay unticked.
    std::map<std::string, std::string> FUnticked;
    TControlRef<QTableWidget> grdItems_{*this, "grdItems"};
    TControlRef<QPushButton> btnMapFields_{*this, "btnMapFields"};
};

class TConvertRowsSelectController : public TDataConvertController {
  public:
    std::string ClassName() const override { return "TConvertRowsSelectController"; }
    void InitUI() override;
    void OptionsToView() override;
    void ViewToOptions() override;
    TConvertRowsSelectOptions& Options() const;

  private:
    TControlRef<QRadioButton> rbPartRows_{*this, "rbPartRows"};
    TControlRef<QRadioButton> rbAllRows_{*this, "rbAllRows"};
    TControlRef<QSpinBox> edtLoadRows_{*this, "edtLoadRows"};
    TControlRef<QSpinBox> edtSkipRows_{*this, "edtSkipRows"};
};

class TConvertMiscController : public TDataConvertController {
  public:
    std::string ClassName() const override { return "TConvertMiscController"; }
    void InitUI() override;
    void OptionsToView() override;
    void ViewToOptions() override;
    TConvertMiscOptions& Options() const;

  private:
    TControlRef<QSpinBox> edtErrorsToAllow_{*this, "edtErrorsToAllow"};
    TControlRef<QLineEdit> edtLogFile_{*this, "edtLogFile"};
};

// The sampled "name=ftKind" lines with ftBoolean for a text column whose sampled cells are all
// true or false (the sampling knows no boolean kind), so that Create Table proposes BOOLEAN.
std::vector<std::string> WithBooleanKinds(std::vector<std::string> columnKinds,
                                          const std::vector<std::vector<std::string>>& samples);

struct TDiscoveryResult;

// The columns of a source as a list of check boxes; an empty choice means every column. With a
// discovery each item also says the field's kinds, frequency and a sample value; its name is
// kept in the item's Qt::UserRole. `flattenDepth`: the columns are paths split to that depth.
void FillColumnList(class QListWidget* list, const std::vector<std::string>& columns,
                    const std::vector<std::string>& chosen, const TDiscoveryResult* found = nullptr,
                    int flattenDepth = 0);

}  // namespace quarnel
