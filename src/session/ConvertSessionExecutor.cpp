/*
 * Runs a conversion session item by item through one row converter and keeps count of the
 * outcomes. Execute hands the run options to the converter and the batch outputer and attaches the
 * convert outputer to the converter's status. It then calls Convert, which configures each item
 * through the session, runs the converter, sorts the item into the succeeded or failed list and
 * adds its rows to the total. A failed item is reported and the loop goes on to the next one;
 * Execute returns false only when an error escapes the loop. A shared writer that the last item
 * left open is committed after the loop, and a failure there, like rows that were rolled back,
 * lowers the totals.
 */
#include "session/ConvertSessionExecutor.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "log/ExceptionStat.h"
#include "log/Log.h"
#include "session/ConvertItem.h"
#include "session/ConvertOutputer.h"
#include "session/ConvertSession.h"
#include "session/ConvertSessionObjectFactory.h"
#include "session/GridDataConverter.h"
#include "util/Folders.h"
#include "util/GlobalStores.h"
#include "util/MyIniFile.h"
#include "writers/DataWriter.h"

namespace quarnel {

void TSessionExecutor::SetOutputer(TOutputer* outputer) {
    // A null outputer passes the check and clears the current one.
    if (outputer && !dynamic_cast<TConvertOutputer*>(outputer))
        throw std::invalid_argument("TSessionExecutor.SetOutputer: not a TConvertOutputer");
    FOutputer = outputer;
}

TConvertSessionExecutor::TConvertSessionExecutor()
    : FConverter(std::make_unique<TGridDataConverter>()) {}

TConvertSessionExecutor::~TConvertSessionExecutor() = default;

void TConvertSessionExecutor::SetSession(TConvertSession* session) {
    TSessionExecutor::SetSession(session);
    // A missing item, or one that is not a TConvertItem, leaves the converter without an item, and
    // Convert then throws.
    FConverter->SetConvertItem(session ? dynamic_cast<TConvertItem*>(session->ConvertItem())
                                       : nullptr);
}

bool TConvertSessionExecutor::AllSucceeded() const {
    // FAttempted stays below FItemCount when a stop ends the run before every item was started.
    return !FEscaped && !FSharedWriterFailed && FFailed.empty() && FAttempted == FItemCount;
}

void TConvertSessionExecutor::Report(const std::string& text) {
    if (FOutputer) FOutputer->Output(text);
    TLog::Global().Debug(text);
}

void TConvertSessionExecutor::SaveTemplate() {
    std::string ext = FSession->DefaultExt;
    // A leading dot is dropped, so ".uld" gives "recent.uld".
    if (!ext.empty() && ext.front() == '.') ext.erase(0, 1);
    // Outside the guard: a folder that cannot be made stops the run before it starts.
    const std::string path = GetAppDataFolder("Quarnel") + "recent." + ext;
    try {
        // Writing one line first shows whether the file can be created. If it cannot, the failure
        // is only logged and no dump is made.
        std::ofstream probe(path, std::ios::binary | std::ios::trunc);
        probe << "\r\n";
        if (!probe) throw std::runtime_error("cannot write the file");
    } catch (const std::exception& e) {
        TLog::Global().Debug("Cannot create template session file \"" + path + "\": " + e.what());
        return;
    }
    try {
        // The models are written into the file, and the whole file is then copied to the debug
        // log.
        FSession->SaveModels(path);
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        TLog::Global().Debug(text.str());
    } catch (const std::exception& e) {
        TLog::Global().Debug(std::string("Cannot dump session file: ") + e.what());
    }
}

bool TConvertSessionExecutor::Execute() {
    if (!FSession) throw std::logic_error("TConvertSessionExecutor.Execute: no session");
    if (IsGUIMode()) SaveTemplate();
    bool result = false;
    FEscaped = false;
    // The converter and the batch outputer use the run's pump and clock. TickCount falls back to
    // the steady clock when the clock is empty.
    FConverter->ProcessMessages = FRunOptions.ProcessMessages;
    FConverter->Status().Clock = FRunOptions.Clock;
    try {
        FItemCount = FSession->ItemCount();
        if (FBatchOutputer) {
            FBatchOutputer->Clock = FRunOptions.Clock;
            FBatchOutputer->Reset();
            FBatchOutputer->SetItemCount(FItemCount);
        }
        FConvertOutputer = dynamic_cast<TConvertOutputer*>(FOutputer);
        if (FConvertOutputer) FConvertOutputer->Attach(FConverter->Status());
        Convert();
        result = true;
    } catch (const std::exception& e) {
        FEscaped = true;
        // Showing the error on the outputer may throw as well. That failure is logged on its own,
        // so the original error is still logged and false is returned.
        try {
            if (FOutputer) FOutputer->Output(e.what());
        } catch (const std::exception& outputError) {
            TLog::Global().Error(outputError.what());
        }
        TLog::Global().Error(std::string("In TConvertSessionExecutor.Execute, ") + e.what());
    }
    // The pump may refer to the caller's locals: the converter keeps it only while the run lasts.
    FConverter->ProcessMessages = nullptr;
    if (TExceptionStat::Exists()) TExceptionStat::ReportIfErrors("Convert Has Exception.");
    return result;
}

void TConvertSessionExecutor::Stop() {
    FStopRequested = true;
    // The converter ends the current item; the loop checks the flag before it starts another.
    FConverter->Stop();
    if (FOutputer) FOutputer->Output("Stopped");
}

void TConvertSessionExecutor::ItemFailure(const std::exception& error, const std::string& place) {
    const std::string message = error.what();
    Report("Convert Failed");
    Report("ConvertSessionExecutor.Convert " + place + " Exception");
    Report(message);
    // This one error text gets an extra hint that another application may hold the file open.
    if (TrimControl(message) == "I/O error 32")
        Report("Please close data file if it is opened in other application.");
    // The failed item still gets a line in the batch view, with its source and target names.
    if (FBatchOutputer) {
        FBatchOutputer->ItemError(message);
        FBatchOutputer->BeginItem(FSession->SourceOptions().GetShortName());
        FBatchOutputer->SetStatus(TConvertOutcome::Failed);
        FBatchOutputer->SetDestName(FSession->DestOptions().GetShortName());
    }
    TLog::Global().Error("In " + place + ", " + message);
}

void TConvertSessionExecutor::ForgetLostRows(int32_t rows) {
    if (rows <= 0) return;
    // The amount taken off is capped at the running total: a total of 30 with 50 lost rows forgets
    // 30 and leaves 0.
    const int32_t counted = FTotalConverted < rows ? FTotalConverted : rows;
    FTotalConverted -= counted;
    Report(std::to_string(counted) +
           " rows of earlier items in the same table were rolled back with it and are not "
           "counted.");
}

void TConvertSessionExecutor::FinishSharedWriter() {
    TConvertItem* item = FConverter->ConvertItem();
    if (!item || !item->WriterNeedsFinish()) return;
    // The last item of a shared table failed or the run stopped early: the rows already
    // written still get committed.
    TLog::Global().Debug("TConvertSessionExecutor.Convert DataWriter.AfterWork");
    // The writer is marked finished before AfterWork, so a throwing AfterWork is not tried a
    // second time.
    item->MarkWriterFinished();
    try {
        item->DataWriter->AfterWork();
    } catch (const ETargetWriteError& e) {
        // Only a target write error here makes AllSucceeded false; any other error is reported but
        // does not change it.
        FSharedWriterFailed = true;
        Report("Convert Failed");
        Report(e.what());
        TLog::Global().Error(std::string("In TConvertSessionExecutor.Convert, ") + e.what());
        ForgetLostRows(e.RowsLost);
    } catch (const std::exception& e) {
        Report(e.what());
        TLog::Global().Error(std::string("In TConvertSessionExecutor.Convert, ") + e.what());
    }
}

void TConvertSessionExecutor::Convert() {
    const std::string noun =
        TConvertSessionObjectFactory::GetItemWord(FSession->ConvertTypeOptions().SourceType);
    TConvertItem* item = FConverter->ConvertItem();
    if (!item)
        throw std::runtime_error(
            "TConvertSessionExecutor.Convert: the session has no conversion item");
    item->BeginRun();
    // The item outlives this run: its notices come here only while the run lasts.
    struct NoticeSink {
        TConvertItem& item;
        ~NoticeSink() { item.OnNotice = nullptr; }
    } sink{*item};
    item->OnNotice = [this](const std::string& text) { Report(text); };
    // A session loaded on the command line runs at once, so the sample its loading read serves
    // the first item; any other run samples its sources afresh.
    if (!FromCmdLine) FSession->SourceOptions().ExpireSample();
    // The totals and both name lists describe only the latest run.
    FTotalConverted = 0;
    FSharedWriterFailed = false;
    FFailed.clear();
    FSucceeded.clear();
    TConvertStatus& status = FConverter->Status();
    Report("Start Convert");
    int i = 0;
    // After the loop, i is the number of items started. A stop during item 3 of 5 leaves i at 3.
    for (; i < FItemCount && !FStopRequested; ++i) {
        std::string name;
        try {
            FSession->ConfigOne(i);
            name = FSession->SourceOptions().GetSourceInfo();
        } catch (const std::exception& e) {
            ItemFailure(e, "ConvertSession.ConfigOne(" + std::to_string(i) + ")");
            // When ConfigOne threw, no source info was read, so the item is named by its index,
            // e.g. "Item on index: 2".
            if (name.empty()) name = "Item on index: " + std::to_string(i);
            FFailed.push_back(name);
            continue;
        }
        // This product's table destinations always convert data (no structure-only mode).
        bool converted = false;
        try {
            FConverter->Execute();
            converted = true;
        } catch (const ETargetWriteError& e) {
            // The item failed, but the rows it committed are in the table: they count. Rows of
            // earlier items on the same table that the failure rolled back no longer do.
            FTotalConverted += status.Converted;
            ItemFailure(e, "GridDataConverter.Execute");
            ForgetLostRows(FConverter->LostOfEarlierItems());
            FFailed.push_back(name);
            continue;
        } catch (const std::exception& e) {
            // The converter's current step, when it has one, is logged as the likely cause
            // together with the rows done so far.
            const std::string reason =
                FConverter->Step.empty() ? e.what() : std::string(FConverter->Step);
            TLog::Global().Debug("MaybeExceptReason: " + reason +
                                 " , DataIndex: " + std::to_string(FConverter->RowsDone) + ". ");
            ItemFailure(e, "GridDataConverter.Execute");
            FFailed.push_back(name);
            continue;
        }
        try {
            // A failure here is only logged; it does not change the outcome of an item that has
            // already converted.
            FSession->AfterConvertOne(i);
        } catch (const std::exception& e) {
            TLog::Global().Debug("ConvertSession.AfterConvertOne(" + std::to_string(i) +
                                 "): " + e.what());
        }
        const int32_t count = converted ? status.Converted : 0;
        FTotalConverted += count;
        TConvertOutcome outcome = TConvertOutcome::Success;
        // An item that was stopped or had row errors counts as "Partly" and goes on the failed
        // list.
        if (converted && (FConverter->IsStopped() || status.Errors > 0))
            outcome = TConvertOutcome::Partly;
        (outcome == TConvertOutcome::Success ? FSucceeded : FFailed).push_back(name);
        if (FBatchOutputer) {
            FBatchOutputer->BeginItem(FSession->SourceOptions().GetShortName());
            FBatchOutputer->SetStatus(outcome);
            FBatchOutputer->SetConvertedCount(count);
            FBatchOutputer->SetDestName(FSession->DestOptions().GetShortName());
        }
    }
    FAttempted = i;
    FinishSharedWriter();
    // The flag is cleared so that a later run can start.
    FStopRequested = false;
    Report("Total Convert Records: " + std::to_string(FTotalConverted));
    Report("End Convert");
    // Example: 5 items, the first two succeed and a stop lands in the third. That prints Total 5,
    // Converted 3, Succeeded 2 and Failed (partly) 1, then lists the third item's name.
    if (FItemCount > 1) {
        const int failed = static_cast<int>(FFailed.size());
        Report("Total " + std::to_string(FItemCount) + " " + noun);
        Report("Converted " + std::to_string(i) + " " + noun);
        Report("Succeeded " + std::to_string(i - failed) + " " + noun);
        Report("Failed (partly) " + std::to_string(failed) + " " + noun);
        if (failed > 0) {
            Report("Failed (partly) " + noun + ":");
            for (const auto& name : FFailed) Report(name);
        }
    }
    if (FBatchOutputer) FBatchOutputer->ShowTotal(FTotalConverted);
}

}  // namespace quarnel
