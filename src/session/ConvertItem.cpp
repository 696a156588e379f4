#include "session/ConvertItem.h"

#include <cstdio>
#include <stdexcept>

#include "log/Log.h"
#include "session/DestOptions.h"
#include "session/SourceOptions.h"
#include "util/MyIniFile.h"
#include "writers/BadFileCreator.h"
#include "writers/DataWriter.h"

namespace quarnel {

// Row window.

void TConvertRowWindow::Open() {
    TPartRowDataReader::Open();
    CheckSkipRows(StartRow() - 1, Reader().RecordCount());
    // An empty window reads nothing; otherwise walk to its first row. A source that ends
    // first leaves no current row.
    if (Limit() <= 0) return;
    while (Reader().CurrentIndex() < StartRow() && Reader().HasRecord()) Reader().Next();
}

bool TConvertRowWindow::HasRecord() {
    const int index = CurrentIndex();
    return index >= 1 && index <= Limit() && Reader().HasRecord();
}

int TConvertRowWindow::RecordCount() {
    if (Unbounded()) return -1;
    return TPartRowDataReader::RecordCount();
}

// Conversion item.

TConvertItem::TConvertItem() : FBadFileCreator(std::make_unique<TBadFileCreator>()) {}

TConvertItem::~TConvertItem() = default;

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

void TConvertItem::BeginRun() {
    FWriterPrepared = false;
    FWriterBegun = false;
    FWriterFinished = false;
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
    if (DataReader == FRowWindow.get()) DataReader = &FRowWindow->Reader();
    FRowWindow.reset();
}

void TConvertItem::Prepare() {
    if (!SourceOptions || !DestOptions || !TypeOptions || !RowsSelectOptions || !MiscOptions)
        throw std::logic_error("TConvertItem.Prepare: the item was not configured");
    TLogger& log = TLog::Global();
    ReleaseRowWindow();

    log.Debug("SourceOptions.PrepareConvert");
    TLog::GetLogger("cmdline").Debug("SourceOptions.PrepareConvert");
    SourceOptions->PrepareConvert();

    log.Debug("SourceOptions.DataReader");
    DataReader = &SourceOptions->DataReader();
    FColumnFiltered = DataReader != SourceOptions->Reader();

    // A shared writer is prepared by the first item that gets here, which is item 0 unless
    // that one failed earlier.
    if (!SharesWriter() || DestOptions->FirstItem || !FWriterPrepared) {
        log.Debug("DestOptions.PrepareConvert");
        DestOptions->PrepareConvert();
        log.Debug("DestOptions.DataWriter");
        DataWriter = DestOptions->DataWriter;
        FWriterPrepared = true;
        FWriterBegun = false;
        FWriterFinished = false;
    }
    if (!DataWriter) throw std::runtime_error("TConvertItem.Prepare: no data writer");

    if (SameText(RowsSelectOptions->LoadRowsType, "part")) {
        log.Debug("ConfigDataReaderWithConvertRowsSelectOptions");
        // The skip is checked against the real count when the window opens.
        RowsSelectOptions->CheckRowCounts();
        FRowWindow = std::make_unique<TConvertRowWindow>(
            *DataReader, RowsSelectOptions->SkipRows + 1, RowsSelectOptions->LoadRows);
        DataReader = FRowWindow.get();
    }

    if (DataWriter->NeedInitBySourceTableStruct()) {
        log.Debug("FDataWriter.InitBySourceTableStruct");
        DataWriter->InitBySourceTableStruct(SourceOptions->TableStruct());
    }
    if ((Multi || TypeOptions->DestType == "Table") && DataWriter->NeedReadSourceSample()) {
        log.Debug("FDataWriter.ReadSourceSample");
        DataWriter->ReadSourceSample(SampleInReaderOrder());
    }

    log.Debug(SourceOptions->GetDescription());
    log.Debug(DestOptions->GetDescription());
    log.Debug(DataReader->Description());
    log.Debug(DataWriterLogText(*DataWriter));
}

TSamples TConvertItem::SampleInReaderOrder() const {
    const TSamples& sample = SourceOptions->SampleRows;
    // The sample holds the source's columns; the writer's fields follow the selected columns,
    // so a column filter's order is applied to the sample too (else a date format would be
    // detected from another column).
    if (!FColumnFiltered) return sample;
    std::vector<int> positions;
    for (const auto& c : SourceOptions->ReaderColumns()) positions.push_back(StrToInt(c));
    TSamples ordered;
    ordered.reserve(sample.size());
    for (const auto& row : sample) {
        TSampleRow out;
        out.reserve(positions.size());
        for (int p : positions)
            out.push_back(p >= 0 && p < static_cast<int>(row.size()) ? row[p] : std::string());
        ordered.push_back(std::move(out));
    }
    return ordered;
}

void TConvertItem::DoAfterDataReaderOpen() {
    FBadFileCreator->SetReader(DataReader);
    const int readColumns = DataReader->ColumnCount();
    const int writeColumns = static_cast<int>(DataWriter->GetFieldNames().size());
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
    TRttiUtil::RegisterType(kConvertItemClassName,
                            [] { return std::unique_ptr<TRttiObject>(new TConvertItem()); });
}

}  // namespace quarnel
