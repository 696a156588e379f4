/*
 * Runs one conversion item. Assign binds the item to its option objects, and BeginRun clears the
 * writer flags and column names, which last across the Prepare calls that follow it. Prepare
 * builds the reader chain: the source's reader, a column filter if the source adds one, and a row
 * window for a "Part" selection. It then prepares the writer or reuses the shared one, and sets up
 * child tables for the arrays of a document source. Once the reader is open, DoAfterDataReaderOpen
 * wires the rejected-row file and the unmapped-field counter. For each row, CountUnmappedFields
 * and PrepareChildRows work on the current document, and ReportUnmappedFields tells the totals and
 * lets the child tables go.
 */
#include "session/ConvertItem.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "log/Log.h"
#include "session/ChildTables.h"
#include "session/DestOptions.h"
#include "session/SessionServices.h"
#include "session/SourceOptions.h"
#include "source/FlattenedFields.h"
#include "source/MongoReader.h"
#include "source/UnmappedFields.h"
#include "util/MyIniFile.h"
#include "writers/BadFileCreator.h"
#include "writers/DataWriter.h"

namespace quarnel {

// Row window.

void TConvertRowWindow::Open() {
    // The base opens first so the wrapped reader's real count is known; CheckSkipRows then gets
    // the skip, StartRow() - 1, with that count (StartRow 11 means a skip of 10).
    TPartRowDataReader::Open();
    CheckSkipRows(StartRow() - 1, Reader().RecordCount());
    // An empty window reads nothing; otherwise walk to its first row. A source that ends
    // first leaves no current row.
    if (Limit() <= 0) return;
    while (Reader().CurrentIndex() < StartRow() && Reader().HasRecord()) Reader().Next();
}

// CurrentIndex here is the window's own position, not Reader()'s: a row exists only from 1 to
// Limit() and while the source has one, so a limit of 5 ends after five rows even if the source
// goes on.
bool TConvertRowWindow::HasRecord() {
    const int index = CurrentIndex();
    return index >= 1 && index <= Limit() && Reader().HasRecord();
}

int TConvertRowWindow::RecordCount() {
    // A source that cannot count passes -1 on, so callers treat the total as unknown instead of
    // taking the base class's figure.
    if (Unbounded()) return -1;
    return TPartRowDataReader::RecordCount();
}

// Conversion item.

TConvertItem::TConvertItem() : FBadFileCreator(std::make_unique<TBadFileCreator>()) {}

// Defined here, where the types held by the unique_ptr members are complete.
TConvertItem::~TConvertItem() = default;

// Only the addresses are stored, so the option objects must outlive the item's use of them;
// Prepare refuses to run until all five are set.
void TConvertItem::Assign(bool multi, TConvertTypeOptions& typeOptions, TSourceOptions& source,
                          TDestOptions& dest, TConvertRowsSelectOptions& rowsSelect,
                          TConvertMiscOptions& misc) {
    Multi = multi;
    TypeOptions = &typeOptions;
    SourceOptions = &source;
    DestOptions = &dest;
    RowsSelectOptions = &rowsSelect;
    MiscOptions = &misc;
}

// Without this reset at the start of a run, flags and names left from the last run would make an
// item skip preparing or beginning the shared writer.
void TConvertItem::BeginRun() {
    FWriterPrepared = false;
    FWriterBegun = false;
    FWriterFinished = false;
    FSharedColumnNames.clear();
}

bool TConvertItem::SharesWriter() const {
    return DestOptions && DestOptions->MultiItem;
}

bool TConvertItem::ShouldBeginWriter() const {
    return !SharesWriter() || DestOptions->FirstItem || !FWriterBegun;
}

bool TConvertItem::ShouldFinishWriter() const {
    return !SharesWriter() || DestOptions->LastItem;
}

void TConvertItem::ReleaseRowWindow() {
    if (!FRowWindow) return;
    // If the window is the current reader, DataReader first falls back to the wrapped reader, so
    // it never points at the freed window.
    if (DataReader == FRowWindow.get()) DataReader = &FRowWindow->Reader();
    FRowWindow.reset();
}

void TConvertItem::Prepare() {
    if (!SourceOptions || !DestOptions || !TypeOptions || !RowsSelectOptions || !MiscOptions)
        throw std::logic_error("TConvertItem.Prepare: the item was not configured");
    TLogger& log = TLog::Global();
    // A window left by an earlier Prepare is dropped before the reader chain is rebuilt.
    ReleaseRowWindow();

    // A shared writer is prepared by the first item that gets here, which is item 0 unless
    // that one failed earlier.
    const bool prepareWriter = !SharesWriter() || DestOptions->FirstItem || !FWriterPrepared;
    // A newly prepared writer starts with no names, so this item's columns become the names that
    // later items read by.
    if (prepareWriter) FSharedColumnNames.clear();
    // Every column of a later source, taken by position, would shift into its neighbour's
    // column wherever it lacks a field or has another: it is read by the names the table's
    // columns were paired with.
    const bool byName = !prepareWriter && !SourceOptions->MapColumns && !FSharedColumnNames.empty();
    if (byName) {
        // Positional choices are dropped and the shared names become the selection, so the source
        // delivers its fields in the table's column order.
        SourceOptions->Columns.clear();
        SourceOptions->SelectedColumnNames = FSharedColumnNames;
    }

    log.Debug("SourceOptions.PrepareConvert");
    TLog::GetLogger("cmdline").Debug("SourceOptions.PrepareConvert");
    SourceOptions->PrepareConvert();
    if (!SourceOptions->DiscoverySummary().empty()) {
        log.Info(SourceOptions->DiscoverySummary());
        if (OnNotice) OnNotice(SourceOptions->DiscoverySummary());
    }
    if (byName) NoticeUnmappedFields();

    log.Debug("SourceOptions.DataReader");
    DataReader = &SourceOptions->DataReader();
    // PrepareConvert may wrap the source's reader in a column filter; a different object means the
    // columns are filtered, which SampleInReaderOrder depends on.
    FColumnFiltered = DataReader != SourceOptions->Reader();
    // Only the first item that delivers columns fills the list; for example, a first source with
    // a, b, c leaves the names a, b, c for later items.
    if (SharesWriter() && FSharedColumnNames.empty()) {
        for (int c = 0; c < DataReader->ColumnCount(); ++c)
            FSharedColumnNames.push_back(DataReader->ColumnName(c));
    }

    if (prepareWriter) {
        log.Debug("DestOptions.PrepareConvert");
        DestOptions->PrepareConvert();
        log.Debug("DestOptions.DataWriter");
        DataWriter = DestOptions->DataWriter;
        FWriterPrepared = true;
        FWriterBegun = false;
        FWriterFinished = false;
    }
    // A later item of a shared table keeps the DataWriter taken by the Prepare that set it up;
    // having no writer at all is an error.
    if (!DataWriter) throw std::runtime_error("TConvertItem.Prepare: no data writer");

    if (RowsSelectOptions->RowsType() == TRowsType::Part) {
        log.Debug("ConfigDataReaderWithConvertRowsSelectOptions");
        // The skip is checked against the real count when the window opens.
        RowsSelectOptions->CheckRowCounts();
        // SkipRows 10 and LoadRows 5 give a window that starts at source row 11 with a limit of 5.
        FRowWindow = std::make_unique<TConvertRowWindow>(
            *DataReader, RowsSelectOptions->SkipRows + 1, RowsSelectOptions->LoadRows);
        // From here on, DataReader is the window; ReleaseRowWindow puts the wrapped reader back.
        DataReader = FRowWindow.get();
    }

    // Runs after the writer is chosen, because the child tables attach to DataWriter.
    PrepareChildTables();

    if (DataWriter->NeedInitBySourceTableStruct()) {
        log.Debug("FDataWriter.InitBySourceTableStruct");
        DataWriter->InitBySourceTableStruct(SourceOptions->TableStruct());
    }
    // Whatever the kind and the number of items: a date format left at "auto detect" would
    // store the source's text unrewritten, unlike every other date column.
    if (DataWriter->NeedReadSourceSample()) {
        log.Debug("FDataWriter.ReadSourceSample");
        DataWriter->ReadSourceSample(SampleInReaderOrder());
    }

    log.Debug(SourceOptions->GetDescription());
    log.Debug(DestOptions->GetDescription());
    log.Debug(DataReader->Description());
    log.Debug(DataWriterLogText(*DataWriter));
}

void TConvertItem::Notice(const std::string& text) {
    TLog::Global().Info(text);
    if (OnNotice) OnNotice(text);
}

// Child tables are made only when arrays-as-tables applies, the item has its own writer, discovery
// ran, the source is a document reader and the plan is not empty. A writer that is not a database
// writer with a connection gets a notice instead.
void TConvertItem::PrepareChildTables() {
    ReleaseChildTables();
    if (!SourceOptions->ArrayTablesApply() || SharesWriter() || !SourceOptions->Discovery) return;
    auto* writer = dynamic_cast<TUniDBWriter*>(DataWriter);
    auto* documents = dynamic_cast<TMongoReader*>(SourceOptions->Reader());
    if (!documents) return;
    std::vector<TChildTablePlan> plans = PlanChildTables(
        SourceOptions->Discovery->Root, SourceOptions->FlattenDepth, DestOptions->TargetTable());
    if (plans.empty()) return;
    if (!writer || !writer->Query().Connection()) {
        Notice("Arrays of " + SourceOptions->GetShortName() +
               " stay in their columns: child tables are made in a database only.");
        return;
    }
    TSessionServices& services = RequireSessionServices();
    // The session services may change each proposed table and column name; the names they return
    // replace the planned ones by position, and a shorter answer leaves the rest as planned.
    for (TChildTablePlan& plan : plans) {
        plan.Table = services.NewTableName(plan.Table);
        std::vector<std::string> proposed;
        for (const TChildColumn& column : plan.Columns) proposed.push_back(column.Name);
        const std::vector<std::string> made = services.NewColumnNames(proposed);
        for (std::size_t c = 0; c < plan.Columns.size() && c < made.size(); ++c)
            plan.Columns[c].Name = made[c];
    }
    auto children = std::make_unique<TChildTableWriter>(
        writer->Query().Connection()->Handle(), std::move(plans), writer->GetLoadType(),
        SourceOptions->FlattenDepth, SourceOptions->TypedJson, documents->RegionalSettingsInUse(),
        SourceOptions->GetShortName(), [services = &services](const std::string& path) {
            // Names the columns of paths met later; when the services return nothing, the proposal
            // itself is used.
            const std::string proposal = PathColumnName(path);
            const std::vector<std::string> made = services->NewColumnNames({proposal});
            return made.empty() ? proposal : made.front();
        });
    // Opened before it is stored and attached, so an Open that throws leaves no companion set on
    // the writer.
    children->Open();
    FChildren = std::move(children);
    FChildWriter = writer;
    writer->SetRowCompanion(FChildren.get());
    Notice("Arrays of " + SourceOptions->GetShortName() +
           " go to the child tables: " + FChildren->TablesText());
}

void TConvertItem::ReleaseChildTables() {
    // The companion is detached from the writer before the child writer is destroyed; its report
    // of untaken fields goes out first.
    if (FChildWriter) FChildWriter->SetRowCompanion(nullptr);
    FChildWriter = nullptr;
    if (!FChildren) return;
    for (const std::string& line : FChildren->UnmappedReports()) Notice(line);
    FChildren.reset();
}

void TConvertItem::PrepareChildRows() {
    if (!FChildren) return;
    // FDocuments is set by DoAfterDataReaderOpen; without it, or without a current document, this
    // throws.
    IBSONDocument* document = FDocuments ? FDocuments->CurrentRowDocument() : nullptr;
    if (!document) throw std::runtime_error("No current document for the child tables");
    FChildren->Prepare(*document);
}

void TConvertItem::NoticeUnmappedFields() {
    std::string fields;
    // Collects the source columns that are missing from the shared names, in source order; shared
    // a, b and source a, x, y give "x, y".
    for (const std::string& column : SourceOptions->SourceColumns) {
        if (std::find(FSharedColumnNames.begin(), FSharedColumnNames.end(), column) !=
            FSharedColumnNames.end())
            continue;
        fields += (fields.empty() ? "" : ", ") + column;
    }
    if (fields.empty()) return;
    const std::string text = "The collection " + SourceOptions->GetShortName() +
                             " has fields that the table " + DestOptions->GetShortName() +
                             " has no column for; they are not converted: " + fields;
    TLog::Global().Info(text);
    if (OnNotice) OnNotice(text);
}

TSamples TConvertItem::SampleInReaderOrder() const {
    // The sample holds the source's columns; the writer's fields follow the chosen columns, so
    // a column filter's order is applied to the sample too (else a date format would be
    // detected from another column).
    return FColumnFiltered ? SourceOptions->ChosenSample() : SourceOptions->SampleRows;
}

void TConvertItem::CountUnmappedFields() {
    // Nothing is counted unless DoAfterDataReaderOpen found a document source.
    if (!FUnmapped) return;
    IBSONDocument* document = FDocuments->CurrentRowDocument();
    if (!document) return;
    FUnmapped->Count(*document);
    if (FChildren) FChildren->CountUnmapped(*document);
}

void TConvertItem::ReportUnmappedFields() {
    if (FUnmapped) {
        const std::string text = FUnmapped->Report(SourceOptions->GetShortName());
        // The counter is dropped after its report, so a second call tells nothing.
        FUnmapped.reset();
        if (!text.empty()) Notice(text);
    }
    FDocuments = nullptr;
    ReleaseChildTables();
}

void TConvertItem::DoAfterDataReaderOpen() {
    FBadFileCreator->SetReader(DataReader);
    FUnmapped.reset();
    // Tests the source's own reader, not DataReader, which may be a filter or a window over it.
    FDocuments = dynamic_cast<TMongoReader*>(SourceOptions->Reader());
    if (FDocuments) {
        std::vector<std::string> taken;
        // The columns the reader delivers count as taken, and so do the arrays that go to child
        // tables, so neither is reported as unmapped.
        for (int c = 0; c < DataReader->ColumnCount(); ++c)
            taken.push_back(DataReader->ColumnName(c));
        FUnmapped = std::make_unique<TUnmappedFieldCounter>(
            std::move(taken), !FDocuments->IncludeMongoID, FDocuments->FlattenDepth);
        if (FChildren) {
            std::vector<std::string> arrays;
            for (const TChildTablePlan& plan : FChildren->Plans()) arrays.push_back(plan.Path);
            FUnmapped->TakeArraysOf(std::move(arrays));
        }
    }
    const int readColumns = DataReader->ColumnCount();
    const int writeColumns = static_cast<int>(DataWriter->GetFieldNames().size());
    // Fails before any row is read; for example, 5 read columns against 4 writer fields throws
    // with both counts and the selected and source column counts.
    if (writeColumns < readColumns) {
        char text[256];
        std::snprintf(text, sizeof text,
                      "ReadColumnCount: %d > WriteColumnCount: %d, "
                      "SourceOptions.SelectedColumnCount: %d, "
                      "SourceOptions.OriginColumnCount: %d. ",
                      readColumns, writeColumns, static_cast<int>(SourceOptions->Columns.size()),
                      static_cast<int>(SourceOptions->SourceColumns.size()));
        throw std::runtime_error(text);
    }
}

void RegisterConvertItemClass() {
    // Each object the registry creates is a new TConvertItem, handed back as its base type.
    TRttiUtil::RegisterType(kConvertItemClassName,
                            [] { return std::unique_ptr<TRttiObject>(new TConvertItem()); });
}

}  // namespace quarnel
