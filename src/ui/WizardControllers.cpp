/*
 * Connects the pages of the import wizards to their option objects. Each controller's InitUI
 * installs a TWatchView and wires widget signals to its Notify. OptionsToView fills widgets from
 * the model, ViewToOptions writes them back, and Validate checks the page. The source-column
 * controllers share a sample: changing a collection, query or sampling option resamples through
 * TSourceOptions::AfterLoad and refills the column list. The table field map then reads that
 * sample through the source accessor it was given. Chosen columns are kept both as sample
 * positions and as names, so a fresh sample can still find them.
 */
#include "ui/WizardControllers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressDialog>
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
    // Notify gives the lambdas connected in InitUI a way to raise the view's change report.
    void Notify() { Changed(); }
};

// Precondition: the controller's InitUI has installed a TWatchView with SetView; with any other
// view the cast is invalid.
TWatchView& Watch(TDataConvertController& c) {
    return static_cast<TWatchView&>(*c.View());
}

// Returns the rows of ticked items as decimal strings, "0" for the first row, the form in which
// TSourceOptions::Columns keeps them.
std::vector<std::string> CheckedPositions(QListWidget* list) {
    std::vector<std::string> out;
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->checkState() == Qt::Checked) out.push_back(std::to_string(i));
    return out;
}

void SelectCombo(QComboBox* combo, const std::string& text) {
    const QString q = Q(text);
    int i = combo->findText(q);
    // A missing non-empty text is appended so a saved value the list does not offer still shows;
    // an empty text is never added.
    if (i < 0 && !q.isEmpty()) {
        combo->addItem(q);
        i = combo->findText(q);
    }
    // An editable combo takes the text itself. A non-editable one given an empty text finds no
    // item and gets index -1, showing no choice.
    if (combo->isEditable())
        combo->setCurrentText(q);
    else
        combo->setCurrentIndex(i);
}

// "name   int 50%, in 40% of 1000 documents, e.g. 7" for a field a discovery found.
QString DiscoveredColumnText(const std::string& name, const TDiscoveryResult* found,
                             int flattenDepth) {
    if (!found) return Q(name);
    const TFieldShape* field = FindFlattenedShape(found->Root, name, flattenDepth);
    // A name the discovery cannot place at this flatten depth is shown bare.
    if (!field) return Q(name);
    const std::int64_t documents = found->Root.Count;
    // Rounded to the nearest percent: a field present in 335 of 1000 documents gives (33500 + 500)
    // / 1000 = 34. With no documents the share is 0.
    const std::int64_t share = documents > 0 ? (field->Count * 100 + documents / 2) / documents : 0;
    std::string text = name + "   " + field->KindsText() + ", in " + std::to_string(share) +
                       "% of " + std::to_string(documents) + " documents";
    if (!field->Sample.empty()) text += ", e.g. " + field->Sample;
    return Q(text);
}

// The column name of a list item (its text may add what a discovery found).
std::string ColumnNameOf(const QListWidgetItem* item) {
    // FillColumnList stores the bare name under Qt::UserRole; an item without it falls back to its
    // text.
    const QVariant name = item->data(Qt::UserRole);
    return (name.isValid() ? name.toString() : item->text()).toStdString();
}

}  // namespace

std::vector<std::string> WithBooleanKinds(std::vector<std::string> columnKinds,
                                          const std::vector<std::vector<std::string>>& samples) {
    for (std::size_t i = 0; i < columnKinds.size(); ++i) {
        std::string& line = columnKinds[i];
        // Entries have the form name=kind. rfind takes the last '=', so a name that contains '='
        // keeps its full text.
        const auto eq = line.rfind('=');
        if (eq == std::string::npos || line.compare(eq + 1, std::string::npos, "ftString") != 0)
            continue;
        bool any = false, all = true;
        for (const auto& row : samples) {
            // A sample row shorter than the kinds list has no cell for this column and does not
            // count against it.
            if (i >= row.size()) continue;
            const std::string cell = Lower(Trim(row[i]));
            // Empty and "null" cells neither confirm nor refute a boolean.
            if (cell.empty() || cell == "null") continue;
            any = true;
            all = all && (cell == "true" || cell == "false");
        }
        // A column becomes ftBoolean only with at least one real value, every one "true" or
        // "false" in any case. Cells "True", "", "false" qualify; all-empty cells, or a single
        // "yes", leave ftString.
        if (any && all) line = line.substr(0, eq + 1) + "ftBoolean";
    }
    return columnKinds;
}

void FillColumnList(QListWidget* list, const std::vector<std::string>& columns,
                    const std::vector<std::string>& chosen, const TDiscoveryResult* found,
                    int flattenDepth) {
    // The blocker stops itemChanged from firing for each added item, so a refill is not reported
    // as an edit.
    const QSignalBlocker block(list);
    list->clear();
    for (int i = 0; i < static_cast<int>(columns.size()); ++i) {
        auto* item =
            new QListWidgetItem(DiscoveredColumnText(columns[i], found, flattenDepth), list);
        // The item text can carry discovery details, so the plain name is kept in UserRole for
        // ColumnNameOf.
        item->setData(Qt::UserRole, Q(columns[i]));
        item->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
        // An empty choice ticks every column. Otherwise positions are matched, as decimal strings,
        // against chosen.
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
    auto* list = lstColumns_.get();
    auto* map = cbMapColumns_.get();
    map->setVisible(FMapColumnsShown);
    QObject::connect(list, &QListWidget::itemChanged, list, [this] { Watch(*this).Notify(); });
    QObject::connect(map, &QCheckBox::toggled, map, [this] { Watch(*this).Notify(); });
    auto* size = cbbSampleSize_.get();
    auto* count = spnSampleSize_.get();
    auto* order = cbDocumentOrder_.get();
    // Handles the options that change which columns a sample yields. It writes the field options,
    // lets the subclass resample through FieldOptionsChanged, then reports the change. The Filling
    // check skips all of this while OptionsToView sets the widgets.
    auto changed = [this] {
        if (View()->Filling) return;
        ViewToFieldOptions();
        FieldOptionsChanged();
        Watch(*this).Notify();
    };
    QObject::connect(size, &QComboBox::currentIndexChanged, size, changed);
    QObject::connect(count, &QSpinBox::editingFinished, count, changed);
    QObject::connect(order, &QCheckBox::toggled, order, changed);
    auto* flatten = spnFlattenDepth_.get();
    QObject::connect(flatten, &QSpinBox::editingFinished, flatten, changed);
    // Child tables read the _id and the arrays of the first documents: a fresh sample.
    auto* arrays = cbArrayTables_.get();
    QObject::connect(arrays, &QCheckBox::toggled, arrays, changed);
    auto* drop = cbDropArrayColumns_.get();
    QObject::connect(drop, &QCheckBox::toggled, drop, changed);
    // The rendering of nested values changes no column: the next run reads a fresh sample.
    auto* typed = cbTypedJson_.get();
    // The typed JSON box saves its option and reports the change without resampling.
    QObject::connect(typed, &QCheckBox::toggled, typed, [this] {
        if (View()->Filling) return;
        ViewToFieldOptions();
        Watch(*this).Notify();
    });
}

void TSourceColumnsController::FieldOptionsToView() {
    const TSourceOptions& s = Source();
    auto* size = cbbSampleSize_.get();
    auto* count = spnSampleSize_.get();
    // The combo index encodes the sample size: 0 for SampleSize 0, 3 for any negative size, 2 for
    // a positive size with RandomSample, 1 otherwise. SampleSize 200 without random gives 1.
    const int choice = s.SampleSize == 0 ? 0 : s.SampleSize < 0 ? 3 : s.RandomSample ? 2 : 1;
    size->setCurrentIndex(choice);
    // A non-positive size leaves the spin box at its last value.
    if (s.SampleSize > 0) count->setValue(s.SampleSize);
    // Only the counted choices 1 and 2 use the spin box.
    count->setEnabled(choice == 1 || choice == 2);
    cbDocumentOrder_->setChecked(s.DocumentOrder);
    cbTypedJson_->setChecked(s.TypedJson);
    spnFlattenDepth_->setValue(s.FlattenDepth);
    // Array-table options are shown only when the source offers them; hidden, they are unchecked.
    const bool arrays = s.OffersArrayTables();
    cbArrayTables_->setVisible(arrays);
    cbArrayTables_->setChecked(arrays && s.ArrayTables);
    cbDropArrayColumns_->setVisible(arrays);
    cbDropArrayColumns_->setChecked(arrays && s.DropArrayColumns);
    // The drop box can be changed only while ArrayTables is set.
    cbDropArrayColumns_->setEnabled(s.ArrayTables);
}

void TSourceColumnsController::ViewToFieldOptions() {
    TSourceOptions& s = Source();
    const int choice = cbbSampleSize_->currentIndex();
    auto* count = spnSampleSize_.get();
    count->setEnabled(choice == 1 || choice == 2);
    // Inverse of the mapping in FieldOptionsToView: index 0 or none (-1) gives 0, index 3 gives
    // -1, and 1 or 2 take the spin box value.
    s.SampleSize = choice <= 0 ? 0 : choice == 3 ? -1 : count->value();
    s.RandomSample = choice == 2;
    s.DocumentOrder = cbDocumentOrder_->isChecked();
    s.TypedJson = cbTypedJson_->isChecked();
    s.FlattenDepth = spnFlattenDepth_->value();
    // Hidden boxes leave ArrayTables and DropArrayColumns as saved.
    if (!cbArrayTables_->isHidden()) {
        s.ArrayTables = cbArrayTables_->isChecked();
        s.DropArrayColumns = cbDropArrayColumns_->isChecked();
        cbDropArrayColumns_->setEnabled(s.ArrayTables);
    }
}

void TSourceColumnsController::OptionsToView() {
    // Chosen names are found where the current sample has them, whatever positions they were
    // saved with.
    std::vector<std::string> chosen;
    // With neither positions nor names saved, chosen stays empty and FillColumnList ticks every
    // column.
    if (!Source().Columns.empty() || !Source().SelectedColumnNames.empty())
        for (int p : Source().ChosenSamplePositions()) chosen.push_back(std::to_string(p));
    FillColumnList(lstColumns_.get(), Source().SourceColumns, chosen, Source().Discovery.get(),
                   Source().FlattenDepth);
    cbMapColumns_->setChecked(Source().MapColumns);
    FieldOptionsToView();
}

void TSourceColumnsController::ViewToOptions() {
    auto* list = lstColumns_.get();
    TSourceOptions& s = Source();
    s.Columns = CheckedPositions(list);
    s.SelectedColumnNames.clear();
    // Names come from UserRole, not from the item text, so discovery details never enter the saved
    // names; the positions were produced by CheckedPositions, so stoi always gets a valid row.
    for (const auto& p : s.Columns)
        s.SelectedColumnNames.push_back(ColumnNameOf(list->item(std::stoi(p))));
    // One-item pages always take the columns as chosen.
    s.MapColumns = FMapColumnsShown ? cbMapColumns_->isChecked() : true;
    ViewToFieldOptions();
}

bool TSourceColumnsController::Validate() {
    // At least one column must be ticked.
    if (CheckedPositions(lstColumns_.get()).empty()) {
        WizardMessage(FPackage->Page(), kSelectColumns);
        return false;
    }
    return true;
}

bool TSourceColumnsController::Resample() {
    TSourceOptions& s = Source();
    try {
        TWaitCursor wait;
        // The old choices refer to the old sample, so they are dropped; the refill afterwards
        // ticks every new column.
        s.Columns.clear();
        s.SelectedColumnNames.clear();
        std::unique_ptr<QProgressDialog> progress;
        // There is no dialog when SampleSize is 0; the callback then just returns true.
        if (s.SampleSize != 0) {
            progress = std::make_unique<QProgressDialog>("Finding the fields of the documents...",
                                                         "Stop", 0, 0, FPackage->Page());
            progress->setObjectName("dlgDiscovery");
            progress->setWindowModality(Qt::WindowModal);
            // The dialog appears only if discovery runs past 500 ms.
            progress->setMinimumDuration(500);
        }
        QProgressDialog* shown = progress.get();
        // Called with documents read and documents expected; returns false once Stop is pressed.
        // With expected 0 only the label changes. With done 250 of 1000 the 0..1000 bar shows 250,
        // and done is capped at expected so the bar never passes its end.
        s.DiscoveryProgress = [shown](std::int64_t done, std::int64_t expected) {
            if (!shown) return true;
            if (expected > 0) {
                shown->setMaximum(1000);
                shown->setValue(
                    static_cast<int>(std::min<std::int64_t>(done, expected) * 1000 / expected));
            }
            shown->setLabelText(QString("Finding the fields of the documents: %1 read")
                                    .arg(static_cast<qlonglong>(done)));
            // Processing events lets the dialog repaint and Stop be clicked while the read goes
            // on.
            QCoreApplication::processEvents();
            return !shown->wasCanceled();
        };
        // Clears the callback on every exit from the try block, including by exception. It is
        // declared after progress, so it runs before the dialog the callback points to is
        // destroyed.
        struct TForgetProgress {
            TSourceOptions& s;
            ~TForgetProgress() { s.DiscoveryProgress = nullptr; }
        } forget{s};
        s.AfterLoad();
    } catch (const std::exception& e) {
        // On failure the page shows no columns rather than those of the previous sample, and the
        // error text goes to the page.
        s.SourceColumns.clear();
        FillColumnList(lstColumns_.get(), {}, {});
        WizardMessage(FPackage->Page(), e.what());
        return false;
    }
    // The new list has no saved choice, so every column is ticked.
    FillColumnList(lstColumns_.get(), s.SourceColumns, {}, s.Discovery.get(), s.FlattenDepth);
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
    auto* combo = cbbCollection_.get();
    auto* id = cbIncludeMongoID_.get();
    // A fixed collection is shown but cannot be changed.
    combo->setEnabled(!FFixed);
    if (!FFixed && FContext.Mongo) {
        try {
            for (const auto& name : FContext.Mongo->GetDictionary().GetCollectionNames())
                combo->addItem(Q(name));
        } catch (const std::exception& e) {
            WizardMessage(FPackage->Page(), e.what());
        }
        // Index -1 leaves no collection chosen, so filling the list does not pick the first entry.
        combo->setCurrentIndex(-1);
    }
    // Text changes made by OptionsToView (Filling), or on a fixed page, do not resample.
    QObject::connect(combo, &QComboBox::currentTextChanged, combo, [this] {
        if (!View()->Filling && !FFixed) SourceChanged();
    });
    QObject::connect(id, &QCheckBox::toggled, id, [this] {
        if (!View()->Filling) SourceChanged();
    });
}

// Reads the collection and the _id choice and resamples only when a collection is named. It
// reports the change even when sampling failed.
void TMongoCollectionSourceController::SourceChanged() {
    auto& o = Options();
    o.SourceCollection = cbbCollection_->currentText().toStdString();
    o.IncludeMongoID = cbIncludeMongoID_->isChecked();
    if (!o.SourceCollection.empty()) Resample();
    Watch(*this).Notify();
}

void TMongoCollectionSourceController::FieldOptionsChanged() {
    // Without a collection there is nothing to sample.
    if (!Options().SourceCollection.empty()) Resample();
}

void TMongoCollectionSourceController::OptionsToView() {
    auto& o = Options();
    SelectCombo(cbbCollection_.get(), o.SourceCollection);
    cbIncludeMongoID_->setChecked(o.IncludeMongoID);
    // The collection is set before the base fills the column list from the current sample.
    TSourceColumnsController::OptionsToView();
}

void TMongoCollectionSourceController::ViewToOptions() {
    auto& o = Options();
    // A fixed page keeps the collection it was given.
    if (!FFixed) o.SourceCollection = cbbCollection_->currentText().toStdString();
    o.IncludeMongoID = cbIncludeMongoID_->isChecked();
    TSourceColumnsController::ViewToOptions();
}

bool TMongoCollectionSourceController::Validate() {
    // Checked from the combo rather than the options, so typed text counts before ViewToOptions
    // runs.
    if (cbbCollection_->currentText().trimmed().isEmpty()) {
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
    auto* memo = memQuery_.get();
    auto* preview = btnPreview_.get();
    QObject::connect(memo, &QPlainTextEdit::textChanged, memo, [this] { Watch(*this).Notify(); });
    QObject::connect(preview, &QPushButton::clicked, preview, [this] { Preview(); });
}

static std::string QueryText(QPlainTextEdit* memo) {
    // Trimmed, with line breaks stored as CR LF; OptionsToView turns them back into LF for the
    // editor.
    return memo->toPlainText().trimmed().replace("\n", "\r\n").toStdString();
}

bool TMongoQuerySourceController::Preview() {
    Options().Query = QueryText(memQuery_.get());
    if (Options().Query.empty()) {
        WizardMessage(FPackage->Page(), kEnterQuery);
        return false;
    }
    const bool ok = Resample();
    // FPreviewed holds the query the shown columns came from. It is empty after a failed run, so
    // Validate runs the query again.
    FPreviewed = ok ? Options().Query : std::string();
    ShowPreview();
    return ok;
}

void TMongoQuerySourceController::FieldOptionsChanged() {
    // Field options resample only a query that has been previewed.
    if (!FPreviewed.empty()) Preview();
}

void TMongoQuerySourceController::ShowPreview() {
    auto* grid = grdPreview_.get();
    const auto& s = Options();
    grid->clear();
    grid->setColumnCount(static_cast<int>(s.SourceColumns.size()));
    QStringList heads;
    for (const auto& c : s.SourceColumns) heads << Q(c);
    grid->setHorizontalHeaderLabels(heads);
    grid->setRowCount(static_cast<int>(s.SampleRows.size()));
    // Cells beyond the header count are dropped, so a long row never widens the grid.
    for (int r = 0; r < static_cast<int>(s.SampleRows.size()); ++r)
        for (int c = 0; c < static_cast<int>(s.SampleRows[r].size()) && c < grid->columnCount();
             ++c)
            grid->setItem(r, c, new QTableWidgetItem(Q(s.SampleRows[r][c])));
}

void TMongoQuerySourceController::OptionsToView() {
    QString text = Q(Options().Query);
    text.replace("\r\n", "\n");
    memQuery_->setPlainText(text);
    // A saved query with known columns counts as previewed, so Validate runs it again only after
    // an edit.
    FPreviewed = Options().SourceColumns.empty() ? std::string() : Options().Query;
    ShowPreview();
    TSourceColumnsController::OptionsToView();
}

void TMongoQuerySourceController::ViewToOptions() {
    Options().Query = QueryText(memQuery_.get());
    TSourceColumnsController::ViewToOptions();
}

bool TMongoQuerySourceController::Validate() {
    const std::string query = QueryText(memQuery_.get());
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
    auto* list = lstCollections_.get();
    if (FContext.Mongo) {
        try {
            // Every collection starts unticked; OptionsToView ticks the saved ones.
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
    auto* list = lstCollections_.get();
    const auto& chosen = Options().SourceItemsOptions().SelectedItems;
    for (const auto& name : chosen) {
        // A saved collection missing from the server's list is added, so its tick is not lost.
        if (list->findItems(Q(name), Qt::MatchExactly).isEmpty()) {
            auto* item = new QListWidgetItem(Q(name), list);
            item->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
        }
    }
    // Ticks by exact name, and unticks every name that was not saved.
    for (int i = 0; i < list->count(); ++i) {
        const std::string name = list->item(i)->text().toStdString();
        const bool on = std::find(chosen.begin(), chosen.end(), name) != chosen.end();
        list->item(i)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    }
}

void TMongoCollectionsChoiceController::ViewToOptions() {
    auto* list = lstCollections_.get();
    auto& items = Options().SourceItemsOptions().SelectedItems;
    // Rebuilt from the ticks, in list order.
    items.clear();
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->checkState() == Qt::Checked)
            items.push_back(list->item(i)->text().toStdString());
}

bool TMongoCollectionsChoiceController::Validate() {
    auto* list = lstCollections_.get();
    // The page is valid as soon as any collection is ticked.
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
    auto* grid = grdFields_.get();
    QObject::connect(grid, &QTableWidget::itemChanged, grid, [this] { Watch(*this).Notify(); });
    auto* def = btnDefaultMap_.get();
    QObject::connect(def, &QPushButton::clicked, def, [this] { DefaultMap(); });
}

std::vector<std::string> TTableFieldMapController::TableFields() const {
    const std::string table = cbbTable_->currentText().toStdString();
    // With no table chosen, no database, or a dictionary error, the result is empty and the grid
    // offers no destination fields.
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
    // Saved destinations pair by order. For chosen positions [3, 1] and DestFieldNames ["a", "b"],
    // row 3 maps to "a" with a's date format and row 1 to "b". Chosen rows beyond the saved names
    // stay included without a destination.
    if (!d.DestFieldNames.empty() && anyChosen) {
        for (auto& r : rows) {
            r.Include = false;
            r.DestField.clear();
        }
        for (std::size_t k = 0; k < chosen.size(); ++k) {
            const int i = chosen[k];
            // Positions outside the current sample are skipped.
            if (i < 0 || i >= static_cast<int>(rows.size())) continue;
            rows[i].Include = true;
            if (k < d.DestFieldNames.size()) {
                rows[i].DestField = d.DestFieldNames[k];
                rows[i].DateFormat = d.DateFormats.Values(d.DestFieldNames[k]);
            }
        }
    } else if (anyChosen) {
        // With choices but no saved destinations, the default pairing stays and only inclusion
        // follows the choice. With no choice at all, the default rows stand unchanged.
        for (std::size_t i = 0; i < rows.size(); ++i)
            rows[i].Include =
                std::find(chosen.begin(), chosen.end(), static_cast<int>(i)) != chosen.end();
    }
    FillFieldMapGrid(grdFields_.get(), rows, tableFields);
}

void TTableFieldMapController::Refresh() {
    auto* grid = grdFields_.get();
    // The grid's current destinations are read before the refill, so they survive a change of
    // table.
    const std::vector<TFieldMapRow> old = ReadFieldMapGrid(grid);
    TSourceOptions& s = FSource();
    const std::vector<std::string> tableFields = TableFields();
    std::vector<TFieldMapRow> rows = DefaultFieldMapRows(s.SourceColumns, tableFields);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // Inclusion follows the source page; an empty Columns includes every row.
        rows[i].Include = s.Columns.empty() || std::find(s.Columns.begin(), s.Columns.end(),
                                                         std::to_string(i)) != s.Columns.end();
        // An old row with the same source name and a destination passes it on; when several match,
        // the last one wins.
        for (const auto& o : old)
            if (o.SourceField == rows[i].SourceField && !o.DestField.empty()) {
                rows[i].DestField = o.DestField;
                rows[i].DateFormat = o.DateFormat;
            }
    }
    // The view is marked as filling while the grid is rewritten by code.
    View()->Filling = true;
    FillFieldMapGrid(grid, rows, tableFields);
    View()->Filling = false;
}

void TTableFieldMapController::DefaultMap() {
    auto* grid = grdFields_.get();
    const std::vector<std::string> tableFields = TableFields();
    TSourceOptions& s = FSource();
    // Starts from the default pairing, discarding what the grid held.
    std::vector<TFieldMapRow> rows = DefaultFieldMapRows(s.SourceColumns, tableFields);
    // Columns left out on the source page stay out.
    for (std::size_t i = 0; i < rows.size(); ++i)
        rows[i].Include = s.Columns.empty() || std::find(s.Columns.begin(), s.Columns.end(),
                                                         std::to_string(i)) != s.Columns.end();
    View()->Filling = true;
    FillFieldMapGrid(grid, rows, tableFields);
    View()->Filling = false;
    // Unlike Refresh, a default map is reported as a change.
    Watch(*this).Notify();
}

void TTableFieldMapController::ViewToOptions() {
    const std::vector<TFieldMapRow> rows = ReadFieldMapGrid(grdFields_.get());
    TSourceOptions& s = FSource();
    TTableDestOptions& d = Dest();
    // The grid becomes the record of the chosen columns. Positions, names and destination items
    // are rebuilt together, so the k-th included row gives the k-th destination item, the pairing
    // OptionsToView reads back.
    s.Columns.clear();
    s.SelectedColumnNames.clear();
    // Column mapping is always on once this page has written the choice.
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
    const std::string loadType = cbbLoadType_->currentText().toStdString();
    // Only Update and Upsert need an update key, which the row check receives trimmed.
    const bool needsKey = loadType == "Update" || loadType == "Upsert";
    const std::string key = cbbUpdateKey_->currentText().trimmed().toStdString();
    const std::string message =
        CheckFieldMapRows(ReadFieldMapGrid(grdFields_.get()), needsKey, key);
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
    // The field map sub controller gets the same source accessor, so both pages read the same
    // sample.
    FSubControllers.push_back(std::make_unique<TTableFieldMapController>(context, FSource));
}

TTableDestOptions& TTableDestController::Options() const {
    return static_cast<TTableDestOptions&>(*FModel);
}

TTableFieldMapController& TTableDestController::FieldMap() const {
    // The constructor makes the field map the only sub controller, so front() is always it.
    return static_cast<TTableFieldMapController&>(*FSubControllers.front());
}

void TTableDestController::InitUI() {
    SetView(std::make_unique<TWatchView>());
    RefreshTables();
    auto* table = cbbTable_.get();
    QObject::connect(table, &QComboBox::currentTextChanged, table, [this] {
        if (!View()->Filling) TableChanged();
    });
    for (QComboBox* c : {cbbLoadType_.get(), cbbUpdateKey_.get(), cbbEncoding_.get()}) {
        QObject::connect(c, &QComboBox::currentTextChanged, c, [this] { Watch(*this).Notify(); });
    }
    auto* sql = edtSqlFile_.get();
    QObject::connect(sql, &QLineEdit::textChanged, sql, [this] { Watch(*this).Notify(); });
    auto* create = btnCreateTable_.get();
    QObject::connect(create, &QPushButton::clicked, create,
                     [this] { GuardedCall([this] { CreateTable(); }); });
    auto* refresh = btnRefreshTables_.get();
    QObject::connect(refresh, &QPushButton::clicked, refresh, [this] { RefreshTables(); });
}

void TTableDestController::InitUIForSubControllers() {
    // The field map works on the same destination options object as this page.
    FieldMap().SetModel(FModel);
    FieldMap().Attach(FPackage);
    // Forwards the field map's changes to this controller's listener, when one is set.
    FieldMap().OnChange = [this] {
        if (OnChange) OnChange();
    };
}

void TTableDestController::RefreshTables() {
    auto* combo = cbbTable_.get();
    const QString current = combo->currentText();
    // Blocking signals keeps the clear and refill from calling TableChanged.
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
    // The previous table stays chosen when it is still listed; otherwise findText gives -1 and
    // nothing is chosen.
    combo->setCurrentIndex(combo->findText(current));
}

void TTableDestController::RefreshUpdateKeys() {
    auto* key = cbbUpdateKey_.get();
    const QString current = key->currentText();
    const QSignalBlocker block(key);
    key->clear();
    for (const auto& f : FieldMap().TableFields()) key->addItem(Q(f));
    // setCurrentText restores the former key when it is a field of the new table, or as plain text
    // in an editable combo.
    key->setCurrentText(current);
}

void TTableDestController::TableChanged() {
    // Keys first, then the grid, both taken from the table now chosen.
    RefreshUpdateKeys();
    FieldMap().Refresh();
    Watch(*this).Notify();
}

void TTableDestController::CreateTable() {
    if (!FContext.DB) return;
    TSourceOptions& s = FSource();
    // With nothing chosen on the source page, every column is taken.
    if (s.Columns.empty()) s.SelectAllColumns();
    s.BuildTableStruct();
    // The structure's fields are the chosen names in choice order; so are the sample's cells.
    const auto sample = s.ChosenSample();
    s.TypeFieldsFromSample(sample);
    TCreateTableDlg dlg(*FContext.DB, FPackage->Page());
    dlg.SetProposal(WithBooleanKinds(s.NewTableFieldTypes(), sample), s.GetShortName(),
                    Options().SchemaOptions().DestSchema);
    // Cancel leaves the table list and the map as they were.
    if (Presenter().ExecDialog(&dlg) != QDialog::Accepted) return;
    // The list is refreshed so that the new table can be selected by name.
    RefreshTables();
    auto* combo = cbbTable_.get();
    combo->setCurrentIndex(combo->findText(Q(dlg.CreatedTableName())));
    // The wizard context is told of the new target schema and table, when it asks to be.
    if (FContext.TargetChanged)
        FContext.TargetChanged(Options().SchemaOptions().DestSchema, dlg.CreatedTableName());
    // A table made from the source is mapped column by column.
    RefreshUpdateKeys();
    FieldMap().DefaultMap();
}

void TTableDestController::OptionsToView() {
    auto& t = Options().TableOptions();
    SelectCombo(cbbTable_.get(), t.DestTable);
    // An unset load type shows as "Replace".
    SelectCombo(cbbLoadType_.get(), t.LoadType.empty() ? "Replace" : t.LoadType);
    // Keys are refilled after the table is selected, since they are that table's fields; the saved
    // key is set afterwards.
    RefreshUpdateKeys();
    cbbUpdateKey_->setCurrentText(Q(t.UpdateKey));
    edtSqlFile_->setText(Q(t.SaveToSqlFile));
    SelectCombo(cbbEncoding_.get(), t.SqlToSqlEncoding);
}

void TTableDestController::ViewToOptions() {
    auto& t = Options().TableOptions();
    t.DestTable = cbbTable_->currentText().trimmed().toStdString();
    t.LoadType = cbbLoadType_->currentText().toStdString();
    t.UpdateKey = cbbUpdateKey_->currentText().trimmed().toStdString();
    t.SaveToSqlFile = edtSqlFile_->text().trimmed().toStdString();
    t.SqlToSqlEncoding = cbbEncoding_->currentText().toStdString();
}

bool TTableDestController::Validate() {
    // A destination table must be named.
    if (cbbTable_->currentText().trimmed().isEmpty()) {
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
    auto* schema = cbbSchema_.get();
    // The page shows its schema control only when a database is connected and its dictionary
    // supports schemas.
    if (auto* page = dynamic_cast<TSelectDestDBSchemaDlg*>(FPackage->Page()))
        page->SetSchemasShown(FContext.DB && FContext.DB->GetDictionary().SupportsSchemas());
    if (FContext.DB) {
        try {
            // A dictionary error leaves the schema list empty; OptionsToView still sets the saved
            // schema as the combo's text.
            for (const auto& s : FContext.DB->GetDictionary().GetSchemas()) schema->addItem(Q(s));
        } catch (const std::exception&) {
        }
    }
    for (QComboBox* c : {cbbSchema_.get(), cbbLoadType_.get()}) {
        QObject::connect(c, &QComboBox::currentTextChanged, c, [this] { Watch(*this).Notify(); });
    }
}

void TSchemaContainController::OptionsToView() {
    cbbSchema_.get()->setCurrentText(Q(Options().SchemaOptions().DestSchema));
    const std::string& load = Options().BatchOptions().LoadType;
    // An unset load type shows as "Replace".
    SelectCombo(cbbLoadType_.get(), load.empty() ? "Replace" : load);
}

void TSchemaContainController::ViewToOptions() {
    Options().SchemaOptions().DestSchema = cbbSchema_->currentText().trimmed().toStdString();
    Options().BatchOptions().LoadType = cbbLoadType_->currentText().toStdString();
    // Called after the schema is stored, so the existing tables are those of the new schema.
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
    auto* grid = grdItems_.get();
    QObject::connect(grid, &QTableWidget::itemChanged, grid, [this] { Watch(*this).Notify(); });
    auto* btn = btnMapFields_.get();
    QObject::connect(btn, &QPushButton::clicked, btn, [this, grid] {
        GuardedCall([this, grid] { MapFields(grid->currentRow()); });
    });
}

QComboBox* TNToNItemMapController::DestCombo(int row) const {
    // Each row's destination is a combo box placed in the cell, not a table item, so it is read
    // through cellWidget.
    return qobject_cast<QComboBox*>(grdItems_->cellWidget(row, TItemMapDlg::colDest));
}

void TNToNItemMapController::OptionsToView() {
    auto* grid = grdItems_.get();
    auto& set = static_cast<TNItemSourceSetOptions&>(FSession.SourceSetOptions());
    std::vector<std::string> tables;
    auto& contain = static_cast<TNItemDestSetOptions&>(FSession.DestSetOptions()).ContainOptions();
    if (FContext.DB) {
        try {
            // A dictionary error leaves no existing tables, and every row then offers only
            // kToBeCreated.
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
        // By default a row is ticked and its table is to be created.
        TItemMapItem item{true, source, kToBeCreated};
        // A row unticked earlier keeps its untick and its destination.
        if (auto u = FUnticked.find(source); u != FUnticked.end())
            item = {false, source, u->second};
        // A saved mapping overrides both defaults.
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
        // Connected after SelectCombo, so setting the saved destination is not reported as a
        // change.
        QObject::connect(dest, &QComboBox::currentTextChanged, dest,
                         [this] { Watch(*this).Notify(); });
        grid->setCellWidget(r, TItemMapDlg::colDest, dest);
    }
    // A current row is set so that Map Fields has a row to act on.
    if (n > 0) grid->setCurrentCell(0, TItemMapDlg::colSource);
}

void TNToNItemMapController::ViewToOptions() {
    auto* grid = grdItems_.get();
    std::vector<TItemMapItem> items;
    for (int r = 0; r < grid->rowCount(); ++r) {
        TItemMapItem item;
        item.Selected = grid->item(r, TItemMapDlg::colChecked)->checkState() == Qt::Checked;
        item.SourceItem = grid->item(r, TItemMapDlg::colSource)->text().toStdString();
        item.DestItem = DestCombo(r)->currentText().toStdString();
        // Only ticked rows are saved. Unticked rows are remembered in FUnticked with their
        // destination, so the page shows them as the user left them when it is filled again.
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
    // Source items missing from a loaded session's mapping start unticked. With no saved mapping
    // at all, nothing is remembered and every item starts ticked.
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
    // The grid is saved first, so the check sees what is on screen.
    ViewToOptions();
    std::vector<TItemMapCheckRow> rows;
    const auto& maps = Options().DestColumnOptions().FieldsMaps;
    // Each row carries the stored field-map text of its source item.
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
    auto* grid = grdItems_.get();
    // With no current row (-1) the call returns quietly.
    if (row < 0 || row >= grid->rowCount()) return;
    const std::string dest = DestCombo(row)->currentText().toStdString();
    // Fields can only be mapped to an existing table; the comparison with kToBeCreated ignores
    // case.
    if (SameText(dest, kToBeCreated)) {
        WizardMessage(FPackage->Page(), kChooseDestFirst);
        return;
    }
    const std::string source = grid->item(row, TItemMapDlg::colSource)->text().toStdString();
    auto& set = FSession.SourceSetOptions();
    {
        // The wait cursor covers only the loading of the item's columns, so it is gone before the
        // dialog opens.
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
    // Stored as text under the source name, where Validate and the next MapFields read it.
    maps.SetValue(source, FieldMapRowsToText(ReadFieldMapGrid(dlg.grdFields)));
    Watch(*this).Notify();
}

// ---- rows and misc ----

TConvertRowsSelectOptions& TConvertRowsSelectController::Options() const {
    return static_cast<TConvertRowsSelectOptions&>(*FModel);
}

void TConvertRowsSelectController::InitUI() {
    SetView(std::make_unique<TWatchView>());
    auto* part = rbPartRows_.get();
    QObject::connect(part, &QRadioButton::toggled, part, [this] { Watch(*this).Notify(); });
    for (QSpinBox* s : {edtLoadRows_.get(), edtSkipRows_.get()}) {
        QObject::connect(s, &QSpinBox::valueChanged, s, [this] { Watch(*this).Notify(); });
    }
}

void TConvertRowsSelectController::OptionsToView() {
    // The radio buttons reflect whether the rows type is Part; either way both counts are shown.
    const bool part = Options().RowsType() == TRowsType::Part;
    rbPartRows_->setChecked(part);
    rbAllRows_->setChecked(!part);
    edtLoadRows_->setValue(Options().LoadRows);
    edtSkipRows_->setValue(Options().SkipRows);
}

void TConvertRowsSelectController::ViewToOptions() {
    // Stored as the text form of the rows type.
    Options().LoadRowsType = ToText(rbPartRows_->isChecked() ? TRowsType::Part : TRowsType::All);
    Options().LoadRows = edtLoadRows_->value();
    Options().SkipRows = edtSkipRows_->value();
}

TConvertMiscOptions& TConvertMiscController::Options() const {
    return static_cast<TConvertMiscOptions&>(*FModel);
}

void TConvertMiscController::InitUI() {
    SetView(std::make_unique<TWatchView>());
    auto* errors = edtErrorsToAllow_.get();
    QObject::connect(errors, &QSpinBox::valueChanged, errors, [this] { Watch(*this).Notify(); });
    auto* log = edtLogFile_.get();
    QObject::connect(log, &QLineEdit::textChanged, log, [this] { Watch(*this).Notify(); });
}

void TConvertMiscController::OptionsToView() {
    edtErrorsToAllow_->setValue(Options().ErrorsToAllow);
    edtLogFile_->setText(Q(Options().LogFile));
}

void TConvertMiscController::ViewToOptions() {
    Options().ErrorsToAllow = edtErrorsToAllow_->value();
    // The log file name is trimmed before it is stored.
    Options().LogFile = edtLogFile_->text().trimmed().toStdString();
}

}  // namespace quarnel
