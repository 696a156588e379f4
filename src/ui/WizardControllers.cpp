#include "ui/WizardControllers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableWidget>
#include <algorithm>

#include "session/ConvertSession.h"
#include "session/ConvertSessionObjectFactory.h"
#include "session/DestOptions.h"
#include "session/ItemMapOptions.h"
#include "session/SetOptions.h"
#include "session/SourceOptions.h"
#include "source/MongoObjectFactory.h"
#include "target/DBDictionary.h"
#include "target/DBObjectFactory.h"
#include "ui/CreateTableDlg.h"
#include "ui/UiPresenter.h"
#include "ui/WizardFieldMap.h"
#include "ui/WizardPages.h"
#include "util/MyIniFile.h"
#include "util/TextUtil.h"

namespace quarnel {

namespace {

// A view over named controls whose signals report a change.
class TWatchView : public TDataConvertView {
  public:
    std::string ClassName() const override { return "TWatchView"; }
    void Notify() { Changed(); }
};

TWatchView& Watch(TDataConvertController& c) {
    return static_cast<TWatchView&>(*c.View());
}

std::vector<std::string> CheckedPositions(QListWidget* list) {
    std::vector<std::string> out;
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->checkState() == Qt::Checked) out.push_back(std::to_string(i));
    return out;
}

void SelectCombo(QComboBox* combo, const std::string& text) {
    const QString q = Q(text);
    int i = combo->findText(q);
    if (i < 0 && !q.isEmpty()) {
        combo->addItem(q);
        i = combo->findText(q);
    }
    if (combo->isEditable())
        combo->setCurrentText(q);
    else
        combo->setCurrentIndex(i);
}

}  // namespace

std::vector<std::string> WithBooleanKinds(std::vector<std::string> columnKinds,
                                          const std::vector<std::vector<std::string>>& samples) {
    for (std::size_t i = 0; i < columnKinds.size(); ++i) {
        std::string& line = columnKinds[i];
        const auto eq = line.rfind('=');
        if (eq == std::string::npos || line.compare(eq + 1, std::string::npos, "ftString") != 0)
            continue;
        bool any = false, all = true;
        for (const auto& row : samples) {
            if (i >= row.size()) continue;
            const std::string cell = Lower(Trim(row[i]));
            if (cell.empty() || cell == "null") continue;
            any = true;
            all = all && (cell == "true" || cell == "false");
        }
        if (any && all) line = line.substr(0, eq + 1) + "ftBoolean";
    }
    return columnKinds;
}

void FillColumnList(QListWidget* list, const std::vector<std::string>& columns,
                    const std::vector<std::string>& chosen) {
    const QSignalBlocker block(list);
    list->clear();
    for (int i = 0; i < static_cast<int>(columns.size()); ++i) {
        auto* item = new QListWidgetItem(Q(columns[i]), list);
        item->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
        const bool on = chosen.empty() ||
                        std::find(chosen.begin(), chosen.end(), std::to_string(i)) != chosen.end();
        item->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    }
}

// ---- source columns ----

TSourceOptions& TSourceColumnsController::Source() const {
    return static_cast<TSourceOptions&>(*FModel);
}

void TSourceColumnsController::InitUI() {
    SetView(std::make_unique<TWatchView>());
    auto* list = FPackage->Control<QListWidget>("lstColumns");
    auto* map = FPackage->Control<QCheckBox>("cbMapColumns");
    map->setVisible(FMapColumnsShown);
    QObject::connect(list, &QListWidget::itemChanged, list, [this] { Watch(*this).Notify(); });
    QObject::connect(map, &QCheckBox::toggled, map, [this] { Watch(*this).Notify(); });
}

void TSourceColumnsController::OptionsToView() {
    // Chosen names are found where the current sample has them, whatever positions they were
    // saved with.
    std::vector<std::string> chosen;
    if (!Source().Columns.empty() || !Source().SelectedColumnNames.empty())
        for (int p : Source().ChosenSamplePositions()) chosen.push_back(std::to_string(p));
    FillColumnList(FPackage->Control<QListWidget>("lstColumns"), Source().SourceColumns, chosen);
    FPackage->Control<QCheckBox>("cbMapColumns")->setChecked(Source().MapColumns);
}

void TSourceColumnsController::ViewToOptions() {
    auto* list = FPackage->Control<QListWidget>("lstColumns");
    TSourceOptions& s = Source();
    s.Columns = CheckedPositions(list);
    s.SelectedColumnNames.clear();
    for (const auto& p : s.Columns)
        s.SelectedColumnNames.push_back(list->item(std::stoi(p))->text().toStdString());
    // One-item pages always take the columns as chosen.
    s.MapColumns =
        FMapColumnsShown ? FPackage->Control<QCheckBox>("cbMapColumns")->isChecked() : true;
}

bool TSourceColumnsController::Validate() {
    if (CheckedPositions(FPackage->Control<QListWidget>("lstColumns")).empty()) {
        WizardMessage(FPackage->Page(), kSelectColumns);
        return false;
    }
    return true;
}

bool TSourceColumnsController::Resample() {
    TSourceOptions& s = Source();
    try {
        TWaitCursor wait;
        s.Columns.clear();
        s.SelectedColumnNames.clear();
        s.AfterLoad();
    } catch (const std::exception& e) {
        s.SourceColumns.clear();
        FillColumnList(FPackage->Control<QListWidget>("lstColumns"), {}, {});
        WizardMessage(FPackage->Page(), e.what());
        return false;
    }
    FillColumnList(FPackage->Control<QListWidget>("lstColumns"), s.SourceColumns, {});
    return true;
}

// ---- collection ----

TMongoCollectionSourceController::TMongoCollectionSourceController(TWizardContext& context,
                                                                   bool fixed)
    : TSourceColumnsController(fixed), FContext(context), FFixed(fixed) {}

TMongoCollectionSourceOptions& TMongoCollectionSourceController::Options() const {
    return static_cast<TMongoCollectionSourceOptions&>(*FModel);
}

void TMongoCollectionSourceController::InitUI() {
    TSourceColumnsController::InitUI();
    auto* combo = FPackage->Control<QComboBox>("cbbCollection");
    auto* id = FPackage->Control<QCheckBox>("cbIncludeMongoID");
    combo->setEnabled(!FFixed);
    if (!FFixed && FContext.Mongo) {
        try {
            for (const auto& name : FContext.Mongo->GetDictionary().GetCollectionNames())
                combo->addItem(Q(name));
        } catch (const std::exception& e) {
            WizardMessage(FPackage->Page(), e.what());
        }
        combo->setCurrentIndex(-1);
    }
    QObject::connect(combo, &QComboBox::currentTextChanged, combo, [this] {
        if (!View()->Filling && !FFixed) SourceChanged();
    });
    QObject::connect(id, &QCheckBox::toggled, id, [this] {
        if (!View()->Filling) SourceChanged();
    });
}

void TMongoCollectionSourceController::SourceChanged() {
    auto& o = Options();
    o.SourceCollection = FPackage->Control<QComboBox>("cbbCollection")->currentText().toStdString();
    o.IncludeMongoID = FPackage->Control<QCheckBox>("cbIncludeMongoID")->isChecked();
    if (!o.SourceCollection.empty()) Resample();
    Watch(*this).Notify();
}

void TMongoCollectionSourceController::OptionsToView() {
    auto& o = Options();
    SelectCombo(FPackage->Control<QComboBox>("cbbCollection"), o.SourceCollection);
    FPackage->Control<QCheckBox>("cbIncludeMongoID")->setChecked(o.IncludeMongoID);
    TSourceColumnsController::OptionsToView();
}

void TMongoCollectionSourceController::ViewToOptions() {
    auto& o = Options();
    if (!FFixed)
        o.SourceCollection =
            FPackage->Control<QComboBox>("cbbCollection")->currentText().toStdString();
    o.IncludeMongoID = FPackage->Control<QCheckBox>("cbIncludeMongoID")->isChecked();
    TSourceColumnsController::ViewToOptions();
}

bool TMongoCollectionSourceController::Validate() {
    if (FPackage->Control<QComboBox>("cbbCollection")->currentText().trimmed().isEmpty()) {
        WizardMessage(FPackage->Page(), kSelectCollection);
        return false;
    }
    return TSourceColumnsController::Validate();
}

// ---- query ----

TMongoQuerySourceController::TMongoQuerySourceController(TWizardContext& context)
    : TSourceColumnsController(false), FContext(context) {}

TMongoQuerySourceOptions& TMongoQuerySourceController::Options() const {
    return static_cast<TMongoQuerySourceOptions&>(*FModel);
}

void TMongoQuerySourceController::InitUI() {
    TSourceColumnsController::InitUI();
    auto* memo = FPackage->Control<QPlainTextEdit>("memQuery");
    auto* preview = FPackage->Control<QPushButton>("btnPreview");
    QObject::connect(memo, &QPlainTextEdit::textChanged, memo, [this] { Watch(*this).Notify(); });
    QObject::connect(preview, &QPushButton::clicked, preview, [this] { Preview(); });
}

static std::string QueryText(QPlainTextEdit* memo) {
    return memo->toPlainText().trimmed().replace("\n", "\r\n").toStdString();
}

bool TMongoQuerySourceController::Preview() {
    Options().Query = QueryText(FPackage->Control<QPlainTextEdit>("memQuery"));
    if (Options().Query.empty()) {
        WizardMessage(FPackage->Page(), kEnterQuery);
        return false;
    }
    const bool ok = Resample();
    FPreviewed = ok ? Options().Query : std::string();
    ShowPreview();
    return ok;
}

void TMongoQuerySourceController::ShowPreview() {
    auto* grid = FPackage->Control<QTableWidget>("grdPreview");
    const auto& s = Options();
    grid->clear();
    grid->setColumnCount(static_cast<int>(s.SourceColumns.size()));
    QStringList heads;
    for (const auto& c : s.SourceColumns) heads << Q(c);
    grid->setHorizontalHeaderLabels(heads);
    grid->setRowCount(static_cast<int>(s.SampleRows.size()));
    for (int r = 0; r < static_cast<int>(s.SampleRows.size()); ++r)
        for (int c = 0; c < static_cast<int>(s.SampleRows[r].size()) && c < grid->columnCount();
             ++c)
            grid->setItem(r, c, new QTableWidgetItem(Q(s.SampleRows[r][c])));
}

void TMongoQuerySourceController::OptionsToView() {
    QString text = Q(Options().Query);
    text.replace("\r\n", "\n");
    FPackage->Control<QPlainTextEdit>("memQuery")->setPlainText(text);
    FPreviewed = Options().SourceColumns.empty() ? std::string() : Options().Query;
    ShowPreview();
    TSourceColumnsController::OptionsToView();
}

void TMongoQuerySourceController::ViewToOptions() {
    Options().Query = QueryText(FPackage->Control<QPlainTextEdit>("memQuery"));
    TSourceColumnsController::ViewToOptions();
}

bool TMongoQuerySourceController::Validate() {
    const std::string query = QueryText(FPackage->Control<QPlainTextEdit>("memQuery"));
    if (query.empty()) {
        WizardMessage(FPackage->Page(), kEnterQuery);
        return false;
    }
    // An edited query is run again so that its columns are the ones chosen.
    if (query != FPreviewed && !Preview()) return false;
    return TSourceColumnsController::Validate();
}

// ---- collection set ----

TMongoCollectionsChoiceOptions& TMongoCollectionsChoiceController::Options() const {
    return static_cast<TMongoCollectionsChoiceOptions&>(*FModel);
}

void TMongoCollectionsChoiceController::InitUI() {
    SetView(std::make_unique<TWatchView>());
    auto* list = FPackage->Control<QListWidget>("lstCollections");
    if (FContext.Mongo) {
        try {
            for (const auto& name : FContext.Mongo->GetDictionary().GetCollectionNames()) {
                auto* item = new QListWidgetItem(Q(name), list);
                item->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
                item->setCheckState(Qt::Unchecked);
            }
        } catch (const std::exception& e) {
            WizardMessage(FPackage->Page(), e.what());
        }
    }
    QObject::connect(list, &QListWidget::itemChanged, list, [this] { Watch(*this).Notify(); });
}

void TMongoCollectionsChoiceController::OptionsToView() {
    auto* list = FPackage->Control<QListWidget>("lstCollections");
    const auto& chosen = Options().SourceItemsOptions().SelectedItems;
    for (const auto& name : chosen) {
        if (list->findItems(Q(name), Qt::MatchExactly).isEmpty()) {
            auto* item = new QListWidgetItem(Q(name), list);
            item->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
        }
    }
    for (int i = 0; i < list->count(); ++i) {
        const std::string name = list->item(i)->text().toStdString();
        const bool on = std::find(chosen.begin(), chosen.end(), name) != chosen.end();
        list->item(i)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    }
}

void TMongoCollectionsChoiceController::ViewToOptions() {
    auto* list = FPackage->Control<QListWidget>("lstCollections");
    auto& items = Options().SourceItemsOptions().SelectedItems;
    items.clear();
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->checkState() == Qt::Checked)
            items.push_back(list->item(i)->text().toStdString());
}

bool TMongoCollectionsChoiceController::Validate() {
    auto* list = FPackage->Control<QListWidget>("lstCollections");
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->checkState() == Qt::Checked) return true;
    WizardMessage(FPackage->Page(), kSelectCollections);
    return false;
}

// ---- field map ----

TTableFieldMapController::TTableFieldMapController(TWizardContext& context,
                                                   std::function<TSourceOptions&()> source)
    : FContext(context), FSource(std::move(source)) {}

TTableDestOptions& TTableFieldMapController::Dest() const {
    return static_cast<TTableDestOptions&>(*FModel);
}

void TTableFieldMapController::InitUI() {
    SetView(std::make_unique<TWatchView>());
    auto* grid = FPackage->Control<QTableWidget>("grdFields");
    QObject::connect(grid, &QTableWidget::itemChanged, grid, [this] { Watch(*this).Notify(); });
    auto* def = FPackage->Control<QPushButton>("btnDefaultMap");
    QObject::connect(def, &QPushButton::clicked, def, [this] { DefaultMap(); });
}

std::vector<std::string> TTableFieldMapController::TableFields() const {
    const std::string table = FPackage->Control<QComboBox>("cbbTable")->currentText().toStdString();
    if (table.empty() || !FContext.DB) return {};
    try {
        return FContext.DB->GetDictionary().GetFieldNames(Dest().SchemaOptions().DestSchema, table);
    } catch (const std::exception&) {
        return {};
    }
}

void TTableFieldMapController::OptionsToView() {
    TSourceOptions& s = FSource();
    TTableDestOptions& d = Dest();
    const std::vector<std::string> tableFields = TableFields();
    std::vector<TFieldMapRow> rows = DefaultFieldMapRows(s.SourceColumns, tableFields);
    // The k-th chosen column (found by its name) pairs with the k-th destination field.
    const bool anyChosen = !s.Columns.empty() || !s.SelectedColumnNames.empty();
    const std::vector<int> chosen = s.ChosenSamplePositions();
    if (!d.DestFieldNames.empty() && anyChosen) {
        for (auto& r : rows) {
            r.Include = false;
            r.DestField.clear();
        }
        for (std::size_t k = 0; k < chosen.size(); ++k) {
            const int i = chosen[k];
            if (i < 0 || i >= static_cast<int>(rows.size())) continue;
            rows[i].Include = true;
            if (k < d.DestFieldNames.size()) {
                rows[i].DestField = d.DestFieldNames[k];
                rows[i].DateFormat = d.DateFormats.Values(d.DestFieldNames[k]);
            }
        }
    } else if (anyChosen) {
        for (std::size_t i = 0; i < rows.size(); ++i)
            rows[i].Include =
                std::find(chosen.begin(), chosen.end(), static_cast<int>(i)) != chosen.end();
    }
    FillFieldMapGrid(FPackage->Control<QTableWidget>("grdFields"), rows, tableFields);
}

void TTableFieldMapController::Refresh() {
    auto* grid = FPackage->Control<QTableWidget>("grdFields");
    const std::vector<TFieldMapRow> old = ReadFieldMapGrid(grid);
    TSourceOptions& s = FSource();
    const std::vector<std::string> tableFields = TableFields();
    std::vector<TFieldMapRow> rows = DefaultFieldMapRows(s.SourceColumns, tableFields);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        rows[i].Include = s.Columns.empty() || std::find(s.Columns.begin(), s.Columns.end(),
                                                         std::to_string(i)) != s.Columns.end();
        for (const auto& o : old)
            if (o.SourceField == rows[i].SourceField && !o.DestField.empty()) {
                rows[i].DestField = o.DestField;
                rows[i].DateFormat = o.DateFormat;
            }
    }
    View()->Filling = true;
    FillFieldMapGrid(grid, rows, tableFields);
    View()->Filling = false;
}

void TTableFieldMapController::DefaultMap() {
    auto* grid = FPackage->Control<QTableWidget>("grdFields");
    const std::vector<std::string> tableFields = TableFields();
    TSourceOptions& s = FSource();
    std::vector<TFieldMapRow> rows = DefaultFieldMapRows(s.SourceColumns, tableFields);
    // Columns left out on the source page stay out.
    for (std::size_t i = 0; i < rows.size(); ++i)
        rows[i].Include = s.Columns.empty() || std::find(s.Columns.begin(), s.Columns.end(),
                                                         std::to_string(i)) != s.Columns.end();
    View()->Filling = true;
    FillFieldMapGrid(grid, rows, tableFields);
    View()->Filling = false;
    Watch(*this).Notify();
}

void TTableFieldMapController::ViewToOptions() {
    const std::vector<TFieldMapRow> rows =
        ReadFieldMapGrid(FPackage->Control<QTableWidget>("grdFields"));
    TSourceOptions& s = FSource();
    TTableDestOptions& d = Dest();
    s.Columns.clear();
    s.SelectedColumnNames.clear();
    s.MapColumns = true;
    d.ClearFields();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (!rows[i].Include) continue;
        s.Columns.push_back(std::to_string(i));
        s.SelectedColumnNames.push_back(rows[i].SourceField);
        TDestItemInfo info;
        info.DestField = rows[i].DestField;
        info.DataFormat = rows[i].DateFormat;
        info.Flag = rows[i].Flag;
        // The user chose the format on purpose: kept whatever the column's kind.
        d.AddDestItem(info, true);
    }
}

bool TTableFieldMapController::Validate() {
    const std::string loadType =
        FPackage->Control<QComboBox>("cbbLoadType")->currentText().toStdString();
    const bool needsKey = loadType == "Update" || loadType == "Upsert";
    const std::string key =
        FPackage->Control<QComboBox>("cbbUpdateKey")->currentText().trimmed().toStdString();
    const std::string message = CheckFieldMapRows(
        ReadFieldMapGrid(FPackage->Control<QTableWidget>("grdFields")), needsKey, key);
    if (!message.empty()) {
        WizardMessage(FPackage->Page(), message);
        return false;
    }
    return true;
}

// ---- table target ----

TTableDestController::TTableDestController(TWizardContext& context,
                                           std::function<TSourceOptions&()> source)
    : FContext(context), FSource(std::move(source)) {
    FSubControllers.push_back(std::make_unique<TTableFieldMapController>(context, FSource));
}

TTableDestOptions& TTableDestController::Options() const {
    return static_cast<TTableDestOptions&>(*FModel);
}

TTableFieldMapController& TTableDestController::FieldMap() const {
    return static_cast<TTableFieldMapController&>(*FSubControllers.front());
}

void TTableDestController::InitUI() {
    SetView(std::make_unique<TWatchView>());
    RefreshTables();
    auto* table = FPackage->Control<QComboBox>("cbbTable");
    QObject::connect(table, &QComboBox::currentTextChanged, table, [this] {
        if (!View()->Filling) TableChanged();
    });
    for (const char* name : {"cbbLoadType", "cbbUpdateKey", "cbbEncoding"}) {
        auto* c = FPackage->Control<QComboBox>(name);
        QObject::connect(c, &QComboBox::currentTextChanged, c, [this] { Watch(*this).Notify(); });
    }
    auto* sql = FPackage->Control<QLineEdit>("edtSqlFile");
    QObject::connect(sql, &QLineEdit::textChanged, sql, [this] { Watch(*this).Notify(); });
    auto* create = FPackage->Control<QPushButton>("btnCreateTable");
    QObject::connect(create, &QPushButton::clicked, create,
                     [this] { GuardedCall([this] { CreateTable(); }); });
    auto* refresh = FPackage->Control<QPushButton>("btnRefreshTables");
    QObject::connect(refresh, &QPushButton::clicked, refresh, [this] { RefreshTables(); });
}

void TTableDestController::InitUIForSubControllers() {
    FieldMap().SetModel(FModel);
    FieldMap().Attach(FPackage);
    FieldMap().OnChange = [this] {
        if (OnChange) OnChange();
    };
}

void TTableDestController::RefreshTables() {
    auto* combo = FPackage->Control<QComboBox>("cbbTable");
    const QString current = combo->currentText();
    const QSignalBlocker block(combo);
    combo->clear();
    if (FContext.DB) {
        try {
            for (const auto& t :
                 FContext.DB->GetDictionary().GetTables(Options().SchemaOptions().DestSchema))
                combo->addItem(Q(t));
        } catch (const std::exception& e) {
            WizardMessage(FPackage->Page(), e.what());
        }
    }
    combo->setCurrentIndex(combo->findText(current));
}

void TTableDestController::RefreshUpdateKeys() {
    auto* key = FPackage->Control<QComboBox>("cbbUpdateKey");
    const QString current = key->currentText();
    const QSignalBlocker block(key);
    key->clear();
    for (const auto& f : FieldMap().TableFields()) key->addItem(Q(f));
    key->setCurrentText(current);
}

void TTableDestController::TableChanged() {
    RefreshUpdateKeys();
    FieldMap().Refresh();
    Watch(*this).Notify();
}

void TTableDestController::CreateTable() {
    if (!FContext.DB) return;
    TSourceOptions& s = FSource();
    if (s.Columns.empty()) s.SelectAllColumns();
    s.BuildTableStruct();
    // The structure's fields are the chosen names in choice order; so are the sample's cells.
    const auto sample = s.ChosenSample();
    s.TableStruct().ReadSourceSampleForFieldTypes(sample);
    TCreateTableDlg dlg(*FContext.DB, FPackage->Page());
    dlg.SetProposal(WithBooleanKinds(s.TableStruct().FieldTypeNames(), sample), s.GetShortName(),
                    Options().SchemaOptions().DestSchema);
    if (Presenter().ExecDialog(&dlg) != QDialog::Accepted) return;
    RefreshTables();
    auto* combo = FPackage->Control<QComboBox>("cbbTable");
    combo->setCurrentIndex(combo->findText(Q(dlg.CreatedTableName())));
    if (FContext.TargetChanged)
        FContext.TargetChanged(Options().SchemaOptions().DestSchema, dlg.CreatedTableName());
    // A table made from the source is mapped column by column.
    RefreshUpdateKeys();
    FieldMap().DefaultMap();
}

void TTableDestController::OptionsToView() {
    auto& t = Options().TableOptions();
    SelectCombo(FPackage->Control<QComboBox>("cbbTable"), t.DestTable);
    SelectCombo(FPackage->Control<QComboBox>("cbbLoadType"),
                t.LoadType.empty() ? "Replace" : t.LoadType);
    RefreshUpdateKeys();
    FPackage->Control<QComboBox>("cbbUpdateKey")->setCurrentText(Q(t.UpdateKey));
    FPackage->Control<QLineEdit>("edtSqlFile")->setText(Q(t.SaveToSqlFile));
    SelectCombo(FPackage->Control<QComboBox>("cbbEncoding"), t.SqlToSqlEncoding);
}

void TTableDestController::ViewToOptions() {
    auto& t = Options().TableOptions();
    t.DestTable = FPackage->Control<QComboBox>("cbbTable")->currentText().trimmed().toStdString();
    t.LoadType = FPackage->Control<QComboBox>("cbbLoadType")->currentText().toStdString();
    t.UpdateKey =
        FPackage->Control<QComboBox>("cbbUpdateKey")->currentText().trimmed().toStdString();
    t.SaveToSqlFile = FPackage->Control<QLineEdit>("edtSqlFile")->text().trimmed().toStdString();
    t.SqlToSqlEncoding = FPackage->Control<QComboBox>("cbbEncoding")->currentText().toStdString();
}

bool TTableDestController::Validate() {
    if (FPackage->Control<QComboBox>("cbbTable")->currentText().trimmed().isEmpty()) {
        WizardMessage(FPackage->Page(), kSelectTable);
        return false;
    }
    return true;
}

// ---- schema ----

TSchemaContainOptions& TSchemaContainController::Options() const {
    return static_cast<TSchemaContainOptions&>(*FModel);
}

void TSchemaContainController::InitUI() {
    SetView(std::make_unique<TWatchView>());
    auto* schema = FPackage->Control<QComboBox>("cbbSchema");
    if (auto* page = dynamic_cast<TSelectDestDBSchemaDlg*>(FPackage->Page()))
        page->SetSchemasShown(FContext.DB && FContext.DB->GetDictionary().SupportsSchemas());
    if (FContext.DB) {
        try {
            for (const auto& s : FContext.DB->GetDictionary().GetSchemas()) schema->addItem(Q(s));
        } catch (const std::exception&) {
        }
    }
    for (const char* name : {"cbbSchema", "cbbLoadType"}) {
        auto* c = FPackage->Control<QComboBox>(name);
        QObject::connect(c, &QComboBox::currentTextChanged, c, [this] { Watch(*this).Notify(); });
    }
}

void TSchemaContainController::OptionsToView() {
    FPackage->Control<QComboBox>("cbbSchema")
        ->setCurrentText(Q(Options().SchemaOptions().DestSchema));
    const std::string& load = Options().BatchOptions().LoadType;
    SelectCombo(FPackage->Control<QComboBox>("cbbLoadType"), load.empty() ? "Replace" : load);
}

void TSchemaContainController::ViewToOptions() {
    Options().SchemaOptions().DestSchema =
        FPackage->Control<QComboBox>("cbbSchema")->currentText().trimmed().toStdString();
    Options().BatchOptions().LoadType =
        FPackage->Control<QComboBox>("cbbLoadType")->currentText().toStdString();
    Options().RefreshExistingTables();
}

// ---- item map ----

TNToNItemMapController::TNToNItemMapController(TWizardContext& context, TConvertSession& session)
    : FContext(context), FSession(session) {}

TNToNItemMapOptions& TNToNItemMapController::Options() const {
    return static_cast<TNToNItemMapOptions&>(*FModel);
}

void TNToNItemMapController::InitUI() {
    SetView(std::make_unique<TWatchView>());
    auto* grid = FPackage->Control<QTableWidget>("grdItems");
    QObject::connect(grid, &QTableWidget::itemChanged, grid, [this] { Watch(*this).Notify(); });
    auto* btn = FPackage->Control<QPushButton>("btnMapFields");
    QObject::connect(btn, &QPushButton::clicked, btn, [this, grid] {
        GuardedCall([this, grid] { MapFields(grid->currentRow()); });
    });
}

QComboBox* TNToNItemMapController::DestCombo(int row) const {
    return qobject_cast<QComboBox*>(
        FPackage->Control<QTableWidget>("grdItems")->cellWidget(row, TItemMapDlg::colDest));
}

void TNToNItemMapController::OptionsToView() {
    auto* grid = FPackage->Control<QTableWidget>("grdItems");
    auto& set = static_cast<TNItemSourceSetOptions&>(FSession.SourceSetOptions());
    std::vector<std::string> tables;
    auto& contain = static_cast<TNItemDestSetOptions&>(FSession.DestSetOptions()).ContainOptions();
    if (FContext.DB) {
        try {
            tables = FContext.DB->GetDictionary().GetTables(contain.GetContainerName());
        } catch (const std::exception&) {
        }
    }
    const QSignalBlocker block(grid);
    grid->setRowCount(0);
    const int n = set.ChoiceOptions().ItemCount();
    grid->setRowCount(n);
    for (int r = 0; r < n; ++r) {
        const std::string source = set.ChoiceOptions().ItemName(r);
        TItemMapItem item{true, source, kToBeCreated};
        if (auto u = FUnticked.find(source); u != FUnticked.end())
            item = {false, source, u->second};
        for (const auto& it : Options().Items)
            if (it.SourceItem == source) item = it;
        // A table of the collection's name is the natural target when it exists already.
        if (item.DestItem == kToBeCreated &&
            std::find(tables.begin(), tables.end(), SafeTableName(source)) != tables.end())
            item.DestItem = SafeTableName(source);
        auto* check = new QTableWidgetItem();
        check->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        check->setCheckState(item.Selected ? Qt::Checked : Qt::Unchecked);
        grid->setItem(r, TItemMapDlg::colChecked, check);
        auto* src = new QTableWidgetItem(Q(source));
        src->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        grid->setItem(r, TItemMapDlg::colSource, src);
        auto* dest = new QComboBox(grid);
        dest->addItem(kToBeCreated);
        for (const auto& t : tables) dest->addItem(Q(t));
        SelectCombo(dest, item.DestItem);
        QObject::connect(dest, &QComboBox::currentTextChanged, dest,
                         [this] { Watch(*this).Notify(); });
        grid->setCellWidget(r, TItemMapDlg::colDest, dest);
    }
    if (n > 0) grid->setCurrentCell(0, TItemMapDlg::colSource);
}

void TNToNItemMapController::ViewToOptions() {
    auto* grid = FPackage->Control<QTableWidget>("grdItems");
    std::vector<TItemMapItem> items;
    for (int r = 0; r < grid->rowCount(); ++r) {
        TItemMapItem item;
        item.Selected = grid->item(r, TItemMapDlg::colChecked)->checkState() == Qt::Checked;
        item.SourceItem = grid->item(r, TItemMapDlg::colSource)->text().toStdString();
        item.DestItem = DestCombo(r)->currentText().toStdString();
        if (item.Selected) {
            FUnticked.erase(item.SourceItem);
            items.push_back(item);
        } else {
            FUnticked[item.SourceItem] = item.DestItem;
        }
    }
    Options().Items = items;
}

void TNToNItemMapController::SessionLoaded() {
    FUnticked.clear();
    const auto& items = Options().Items;
    if (items.empty()) return;
    auto& set = static_cast<TNItemSourceSetOptions&>(FSession.SourceSetOptions());
    for (int i = 0; i < set.ChoiceOptions().ItemCount(); ++i) {
        const std::string name = set.ChoiceOptions().ItemName(i);
        const bool mapped = std::any_of(items.begin(), items.end(), [&](const TItemMapItem& it) {
            return it.SourceItem == name;
        });
        if (!mapped) FUnticked[name] = kToBeCreated;
    }
}

bool TNToNItemMapController::Validate() {
    ViewToOptions();
    std::vector<TItemMapCheckRow> rows;
    const auto& maps = Options().DestColumnOptions().FieldsMaps;
    for (const auto& item : Options().Items)
        rows.push_back(
            {item.Selected, item.SourceItem, item.DestItem, maps.Values(item.SourceItem)});
    const std::string message = CheckItemMapRows(rows);
    if (!message.empty()) {
        WizardMessage(FPackage->Page(), message);
        return false;
    }
    return true;
}

void TNToNItemMapController::MapFields(int row) {
    auto* grid = FPackage->Control<QTableWidget>("grdItems");
    if (row < 0 || row >= grid->rowCount()) return;
    const std::string dest = DestCombo(row)->currentText().toStdString();
    if (SameText(dest, kToBeCreated)) {
        WizardMessage(FPackage->Page(), kChooseDestFirst);
        return;
    }
    const std::string source = grid->item(row, TItemMapDlg::colSource)->text().toStdString();
    auto& set = FSession.SourceSetOptions();
    {
        TWaitCursor wait;
        set.SelectItem(row);
    }
    const std::vector<std::string>& columns = set.SourceOptions().SourceColumns;
    auto& contain = static_cast<TNItemDestSetOptions&>(FSession.DestSetOptions()).ContainOptions();
    std::vector<std::string> tableFields;
    if (FContext.DB)
        tableFields = FContext.DB->GetDictionary().GetFieldNames(contain.GetContainerName(), dest);
    auto& maps = Options().DestColumnOptions().FieldsMaps;
    std::vector<TFieldMapRow> rows = DefaultFieldMapRows(columns, tableFields);
    if (maps.Contains(source)) {
        // Stored rows are matched by source name, so a column added since shows up unticked.
        const auto stored = FieldMapRowsFromText(maps.Values(source));
        for (auto& r : rows) {
            r.Include = false;
            for (const auto& s : stored)
                if (s.SourceField == r.SourceField) r = s;
        }
    }
    TMapFieldsDlg dlg(FPackage->Page());
    dlg.lblSource->setText(Q("Source: " + source + "    Table: " + dest));
    FillFieldMapGrid(dlg.grdFields, rows, tableFields);
    if (Presenter().ExecDialog(&dlg) != QDialog::Accepted) return;
    maps.SetValue(source, FieldMapRowsToText(ReadFieldMapGrid(dlg.grdFields)));
    Watch(*this).Notify();
}

// ---- rows and misc ----

TConvertRowsSelectOptions& TConvertRowsSelectController::Options() const {
    return static_cast<TConvertRowsSelectOptions&>(*FModel);
}

void TConvertRowsSelectController::InitUI() {
    SetView(std::make_unique<TWatchView>());
    auto* part = FPackage->Control<QRadioButton>("rbPartRows");
    QObject::connect(part, &QRadioButton::toggled, part, [this] { Watch(*this).Notify(); });
    for (const char* name : {"edtLoadRows", "edtSkipRows"}) {
        auto* s = FPackage->Control<QSpinBox>(name);
        QObject::connect(s, &QSpinBox::valueChanged, s, [this] { Watch(*this).Notify(); });
    }
}

void TConvertRowsSelectController::OptionsToView() {
    const bool part = Options().LoadRowsType == "Part";
    FPackage->Control<QRadioButton>("rbPartRows")->setChecked(part);
    FPackage->Control<QRadioButton>("rbAllRows")->setChecked(!part);
    FPackage->Control<QSpinBox>("edtLoadRows")->setValue(Options().LoadRows);
    FPackage->Control<QSpinBox>("edtSkipRows")->setValue(Options().SkipRows);
}

void TConvertRowsSelectController::ViewToOptions() {
    Options().LoadRowsType =
        FPackage->Control<QRadioButton>("rbPartRows")->isChecked() ? "Part" : "All";
    Options().LoadRows = FPackage->Control<QSpinBox>("edtLoadRows")->value();
    Options().SkipRows = FPackage->Control<QSpinBox>("edtSkipRows")->value();
}

TConvertMiscOptions& TConvertMiscController::Options() const {
    return static_cast<TConvertMiscOptions&>(*FModel);
}

void TConvertMiscController::InitUI() {
    SetView(std::make_unique<TWatchView>());
    auto* errors = FPackage->Control<QSpinBox>("edtErrorsToAllow");
    QObject::connect(errors, &QSpinBox::valueChanged, errors, [this] { Watch(*this).Notify(); });
    auto* log = FPackage->Control<QLineEdit>("edtLogFile");
    QObject::connect(log, &QLineEdit::textChanged, log, [this] { Watch(*this).Notify(); });
}

void TConvertMiscController::OptionsToView() {
    FPackage->Control<QSpinBox>("edtErrorsToAllow")->setValue(Options().ErrorsToAllow);
    FPackage->Control<QLineEdit>("edtLogFile")->setText(Q(Options().LogFile));
}

void TConvertMiscController::ViewToOptions() {
    Options().ErrorsToAllow = FPackage->Control<QSpinBox>("edtErrorsToAllow")->value();
    Options().LogFile = FPackage->Control<QLineEdit>("edtLogFile")->text().trimmed().toStdString();
}

}  // namespace quarnel
