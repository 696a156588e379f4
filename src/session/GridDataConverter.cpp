/*
 * Runs one conversion item row by row. TIterativeConverter fixes the order Init, StartConvert,
 * RowLoop, EndConvert and always follows it with Cleanup, keeping the shared counters in a
 * TConvertStatus. TGridDataConverter fills those steps from a conversion item: it takes the item's
 * reader, writer and rejected-row file, opens the reader, and copies each row cell by cell into
 * the writer. Row errors are counted and the run goes on until the error limit is passed. An
 * ETargetWriteError or a lost source connection ends the item instead, and a target failure takes
 * its lost rows off the converted count.
 */
#include "session/GridDataConverter.h"

#include <stdexcept>

#include "log/Log.h"
#include "rows/DataReader.h"
#include "session/ConvertItem.h"
#include "util/MyIniFile.h"
#include "util/Utf16.h"
#include "writers/BadFileCreator.h"
#include "writers/DataWriter.h"

namespace quarnel {

// Iterative converter.

TIterativeConverter::TIterativeConverter() : FStatus(std::make_unique<TConvertStatus>()) {}

TIterativeConverter::~TIterativeConverter() = default;

bool TIterativeConverter::Execute() {
    try {
        Init();
        StartConvert();
        RowLoop();
        EndConvert();
    } catch (...) {
        try {
            Cleanup();
        } catch (const std::exception& e) {
            TLog::Global().Debug(std::string("Cleanup after a failure: ") + e.what());
        }
        throw;
    }
    // On success Cleanup runs outside the try, so its exceptions reach the caller.
    Cleanup();
    return true;
}

void TIterativeConverter::StartConvert() {
    // Reset on each start, so a previous stop or log count does not carry over.
    Stopped = false;
    LoggedErrors = 0;
    CalcTotalRows();
    FStatus->Start();
}

void TIterativeConverter::EndConvert() {
    if (!Stopped) FStatus->Settle();
    FStatus->Finish();
}

bool TIterativeConverter::ShouldStop() {
    if (Stopped) return true;
    // A limit of zero or less means unlimited. The test is strict, so with a limit of 10 the loop
    // stops before the row after the 11th error.
    if (ErrorsToAllow > 0 && FStatus->Errors > ErrorsToAllow) {
        FStatus->StopMessage =
            "Maxinum error count (" + std::to_string(ErrorsToAllow) + ") exceeded. ";
        TLog::Global().Info(FStatus->StopMessage);
        FStatus->DoStop();
        return true;
    }
    // When the total is known, the loop also stops once the index passes it. With Total 100, index
    // 101 stops.
    return !TotalUnknown() && CurrentIndex() > FStatus->Total;
}

void TIterativeConverter::RowLoop() {
    RowsDone = 0;
    // Step names the stage being run, for reporting where a failure happened.
    Step = "HasNext";
    while (HasNext() && !ShouldStop()) {
        Step = "ConvertOneRecord";
        ConvertOneRecord();
        Step = "DoAfterConvertOneRecord";
        // Converted is the index less the errors, floored at 0. Index 50 with 3 errors gives 47.
        const int converted = CurrentIndex() - FStatus->Errors;
        FStatus->Converted = converted < 0 ? 0 : converted;
        FStatus->DoProgress();
        if (ProcessMessages) ProcessMessages();
        Step = "Next";
        Next();
        ++RowsDone;
        Step = "HasNext";
    }
}

// Grid data converter.

void TGridDataConverter::Init() {
    TLogger& log = TLog::Global();
    if (!FItem) throw std::logic_error("TGridDataConverter.Init: no conversion item");
    FLostOfEarlierItems = 0;
    log.Debug("TGridDataConverter.Init ConvertItem.Prepare");
    // Prepare runs first, because the reader, writer and bad-file creator are read from the item
    // only after it.
    FItem->Prepare();
    log.Debug("TGridDataConverter.Init DataReader");
    FReader = FItem->DataReader;
    log.Debug("TGridDataConverter.Init DataWriter");
    FWriter = FItem->DataWriter;
    log.Debug("TGridDataConverter.Init BadFileCreator");
    FBadFile = &FItem->BadFileCreator();
    ErrorsToAllow = FItem->MiscOptions->ErrorsToAllow;
    Status().SourceInfo = FReader->SourceInfo();
    Status().DestInfo = FWriter->GetDescription();
    log.Debug("TGridDataConverter.Init DataReader.Open");
    FReader->Open();
    log.Debug("TGridDataConverter.Init ConvertItem.DoAfterDataReaderOpen");
    FItem->DoAfterDataReaderOpen();
    log.Debug("TGridDataConverter.Init BadFileCreator.StartCreate");
    FBadFile->ResetWritten();
    // The column count is read after Open, once the reader knows its columns.
    ColumnCount = FReader->ColumnCount();
}

void TGridDataConverter::CalcTotalRows() {
    Status().Total = FReader->RecordCount();
    TLog::Global().Debug("CalcTotalRows: " + std::to_string(Status().Total));
}

void TGridDataConverter::ReportError(const std::string& message) {
    // Unlike RowError, this does not raise the error count.
    Status().ErrorText = "On record index " + std::to_string(CurrentIndex()) + ", " + message;
    Status().DoError();
    TLog::Global().Error(message);
}

void TGridDataConverter::StartConvert() {
    TIterativeConverter::StartConvert();
    TLogger& log = TLog::Global();
    try {
        if (FItem->ShouldBeginWriter()) {
            log.Debug("TGridDataConverter.StartConvert DataWriter.BeforeWork");
            FWriter->BeforeWork();
            // The writer is marked begun only after BeforeWork returns. A throwing BeforeWork
            // leaves it unmarked.
            FItem->MarkWriterBegun();
        }
        log.Debug("TGridDataConverter.StartConvert DataReader.GotoIndex");
        // The reader is placed on the first record, index 1, only when there are records.
        if (FReader->RecordCount() > 0) FReader->GotoIndex(1);
        log.Debug("TGridDataConverter.StartConvert Done");
    } catch (const std::exception& e) {
        const std::string message = e.what();
        ReportError(message);
        // Rethrown with the same text, so that Execute runs Cleanup and passes the failure on.
        throw std::runtime_error(message);
    }
}

bool TGridDataConverter::HasNext() {
    return FReader->HasRecord();
}

int TGridDataConverter::CurrentIndex() {
    // Returns 0 before Init and after Cleanup, which sets FReader to null.
    return FReader ? FReader->CurrentIndex() : 0;
}

void TGridDataConverter::RowError(const std::string& text, const std::string& message) {
    TConvertStatus& status = Status();
    ++status.Errors;
    status.ErrorText = text + "\r\n" + message;
    status.DoError();
    // Only the first five row errors of a run reach the log, though every one is counted and
    // raised through DoError.
    if (LoggedErrors < 5) {
        TLog::Global().Error(message);
        ++LoggedErrors;
    }
}

void TGridDataConverter::Next() {
    try {
        FReader->Next();
    } catch (const ESourceConnectionLost& e) {
        // Not a row's fault: the item ends here like a stopped one, its rows committed.
        ReportError(e.what());
        Stop();
    } catch (const std::exception& e) {
        RowError("Read Data Error, at: " + FReader->PositionInfo(), e.what());
    }
}

void TGridDataConverter::ConvertOneRecord() {
    TLogger& log = TLog::Global();
    FItem->CountUnmappedFields();
    // A row whose source could not be decoded at all is rejected whole: nothing of it is
    // written, and the rejected-row file says where it was and why.
    const std::string unreadable = FReader->RowError();
    if (!unreadable.empty()) {
        log.Debug("TGridDataConverter.ConvertOneRecord DataReader.RowError");
        RowError("Read Data Error, at: " + FReader->PositionInfo(), unreadable);
        FBadFile->WriteUnreadableRow(FReader->PositionInfo(), unreadable);
        return;
    }
    FWriter->BeginRow();
    // FCell is one buffer reused for every cell.
    std::string& value = FCell;
    for (int c = 0; c < ColumnCount; ++c) {
        TValueKind kind = TValueKind::Unknown;
        try {
            kind = FReader->ValueKind(c);
            // A number the column takes as a number need not be written out and read back.
            if (kind != TValueKind::Unknown && FWriter->TakesSourceNumbers(c)) {
                std::int64_t whole = 0;
                double real = 0;
                if (kind == TValueKind::Integer && FReader->WholeNumber(c, whole)) {
                    FWriter->SetWholeNumber(c, whole);
                    // continue skips both FilteredValueTo and SetValue for this cell.
                    continue;
                }
                if (kind == TValueKind::Float && FReader->RealNumber(c, real)) {
                    FWriter->SetRealNumber(c, real);
                    continue;
                }
            }
            FReader->FilteredValueTo(c, value);
        } catch (const std::exception& e) {
            log.Debug("TGridDataConverter.ConvertOneRecord DataReader.FilteredValue(" +
                      std::to_string(c) + ")");
            RowError("Read Data Error, at: " + FReader->PositionInfo(), e.what());
            // The row's cells cannot all be rendered: its line says where it was and why.
            FBadFile->WriteUnreadableRow(FReader->PositionInfo(), e.what());
            return;
        }
        try {
            FWriter->SetValue(c, value, kind);
        } catch (const std::exception& e) {
            log.Debug("TGridDataConverter.ConvertOneRecord DataWriter.SetValue(" +
                      std::to_string(c) + ")");
            RowError("Set Value Error, at " + FReader->PositionInfo() +
                         ", Col: " + std::to_string(c) + " [" + FReader->ColumnName(c) + "]" +
                         ", Value: " + value,
                     e.what());
            // The row is rejected as it stands, and the remaining cells are not set.
            FBadFile->WriteCurrentRow();
            return;
        }
    }
    try {
        // Runs after every cell is set and before Write.
        FItem->PrepareChildRows();
    } catch (const std::exception& e) {
        log.Debug("TGridDataConverter.ConvertOneRecord ConvertItem.PrepareChildRows");
        RowError("Set Value Error, at " + FReader->PositionInfo(), e.what());
        FBadFile->WriteCurrentRow();
        return;
    }
    try {
        FWriter->Write();
    } catch (const ETargetWriteError& e) {
        // Not this row's fault: the item ends, counting only the rows the table holds.
        TargetFailure(e);
        // The rethrow ends the item through Execute's Cleanup.
        throw;
    } catch (const std::exception& e) {
        const int errors = Status().Errors;
        // Debug lines are written only for the first 20 write errors, plus one marker at exactly
        // 20.
        if (errors < 20)
            log.Debug("TGridDataConverter.ConvertOneRecord DataWriter.Write " +
                      FReader->PositionInfo() + ": " + e.what());
        else if (errors == 20)
            log.Debug("TGridDataConverter.ConvertOneRecord DataWriter.Write Error Count>20");
        std::string text = "Write Data Error, at: " + FReader->PositionInfo() + "\r\n";
        for (int c = 0; c < ColumnCount; ++c) {
            std::string cell;
            try {
                // A cell that cannot be read is shown empty. Its length is counted in UTF-16
                // units.
                cell = TrimControl(FReader->ColumnValue(c));
            } catch (const std::exception&) {
            }
            text += "Col: " + std::to_string(c) + "  Value: " + cell +
                    "  Length: " + std::to_string(Utf16Length(cell)) + "\r\n";
        }
        RowError(text, e.what());
        // In batch mode the whole pending batch is rejected as text, not just the current row.
        if (FWriter->IsBatchMode())
            FBadFile->WriteRowsText(FWriter->GetBatchRowsText());
        else
            FBadFile->WriteCurrentRow();
    }
}

void TGridDataConverter::EndConvert() {
    TLogger& log = TLog::Global();
    try {
        if (FItem->ShouldFinishWriter()) {
            log.Debug("TGridDataConverter.EndConvert DataWriter.AfterWork");
            // The writer is marked finished before AfterWork, so a failing AfterWork is not
            // attempted again.
            FItem->MarkWriterFinished();
            FWriter->AfterWork();
        }
        log.Debug("TGridDataConverter.EndConvert Done");
    } catch (const ETargetWriteError& e) {
        TargetFailure(e);
        throw;
    } catch (const std::exception& e) {
        ReportError(e.what());
        // Other failures are reported, and the return skips the bad-file notice and the base
        // EndConvert with its Finish.
        return;
    }
    if (FBadFile->RowWritten())
        ReportError("Please see the Bad File: " + FBadFile->FileName() + ".");
    TIterativeConverter::EndConvert();
}

void TGridDataConverter::TargetFailure(const ETargetWriteError& error) {
    // For example, with Converted 40 and RowsLost 50, stored is -10. Converted becomes 0 and
    // FLostOfEarlierItems 10, the rows lost beyond this item's count.
    const int stored = Status().Converted - error.RowsLost;
    Status().Converted = stored < 0 ? 0 : stored;
    FLostOfEarlierItems = stored < 0 ? -stored : 0;
    ReportError(error.what());
}

void TGridDataConverter::Cleanup() {
    // Each step checks its pointer, so Cleanup works after an Init that failed partway.
    if (FItem) FItem->ReportUnmappedFields();
    if (FBadFile) FBadFile->Finish();
    if (FReader) FReader->Close();
    if (FItem) FItem->ReleaseRowWindow();
    FReader = nullptr;
}

}  // namespace quarnel
