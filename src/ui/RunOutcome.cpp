/*
 * Gathers what each item of a conversion run ended with. Converter events fill a pending item;
 * ItemEnded, reached through TOutcomeBatchOutputer::SetDestName, adds the source, outcome, count
 * and table to it, files it and starts a fresh one. The summary methods combine the filed items
 * and the run-level error into a verdict, totals, distinct tables and rejected-row files, and the
 * first error.
 */
#include "ui/RunOutcome.h"

#include <algorithm>

namespace quarnel {

namespace {
constexpr const char* kBadFileNotice = "Please see the Bad File: ";
}

// The notice is searched anywhere in the text, so a leading "On record index n, " is skipped; the
// file is the rest of the text, less one trailing period. Example: "On record index 3, Please see
// the Bad File: out.bad." gives "out.bad".
std::string BadFileOfNotice(const std::string& errorText) {
    const auto at = errorText.find(kBadFileNotice);
    if (at == std::string::npos) return {};
    std::string file = errorText.substr(at + std::char_traits<char>::length(kBadFileNotice));
    if (!file.empty() && file.back() == '.') file.pop_back();
    return file;
}

void TRunOutcome::Clear() {
    FPending = TItemOutcome();
    FRowsStarted = false;
    FRunError.clear();
    FItems.clear();
}

void TRunOutcome::RowsStarted() {
    FPending = TItemOutcome();
    FRowsStarted = true;
}

// The rejected count is taken only once rows have started. A bad-file notice sets BadFile and
// leaves ErrorText alone; any other text becomes the item's error only when none is set yet, so
// the first one wins.
void TRunOutcome::StatusError(const std::string& errorText, int32_t errors) {
    if (FRowsStarted) FPending.Rejected = errors;
    const std::string badFile = BadFileOfNotice(errorText);
    if (!badFile.empty()) {
        FPending.BadFile = badFile;
        return;
    }
    if (FPending.ErrorText.empty()) FPending.ErrorText = errorText;
}

void TRunOutcome::StopMessage(const std::string& message) {
    if (FPending.ErrorText.empty()) FPending.ErrorText = message;
}

void TRunOutcome::RowsFinished(int32_t errors) {
    if (FRowsStarted) FPending.Rejected = errors;
}

void TRunOutcome::ItemFailed(const std::string& message) {
    // The message that ended the item says more than a row error before it.
    FPending.ErrorText = message;
}

// A Failed item counts zero written whatever count was passed, and an item whose rows never
// started counts zero rejected; the pending state is then reset so the next item's events start
// clean.
void TRunOutcome::ItemEnded(const std::string& source, const std::string& outcome, int32_t written,
                            const std::string& table) {
    TItemOutcome item = FPending;
    item.Source = source;
    item.Outcome = outcome;
    item.Table = table;
    item.Written = outcome == "Failed" ? 0 : written;
    if (!FRowsStarted) item.Rejected = 0;
    FItems.push_back(item);
    FPending = TItemOutcome();
    FRowsStarted = false;
}

void TRunOutcome::RunFailed(const std::string& message) {
    if (FRunError.empty()) FRunError = message;
}

// With no filed items the run is "Failed" only if RunFailed was called. A run error alone rules
// out "Succeeded". Example: a Success item with 10 written and a Failed item give "Partly"; a
// Failed item and a Partly item with 0 written give "Failed".
std::string TRunOutcome::Verdict() const {
    if (FItems.empty()) return FRunError.empty() ? std::string() : std::string("Failed");
    const bool allSucceeded =
        FRunError.empty() && std::all_of(FItems.begin(), FItems.end(), [](const TItemOutcome& i) {
            return i.Outcome == "Success";
        });
    if (allSucceeded) return "Succeeded";
    const bool nothingConverted =
        std::all_of(FItems.begin(), FItems.end(), [](const TItemOutcome& i) {
            return i.Outcome == "Failed" || (i.Written == 0 && i.Outcome != "Success");
        });
    return nothingConverted ? "Failed" : "Partly";
}

int32_t TRunOutcome::Written() const {
    int32_t n = 0;
    for (const auto& item : FItems) n += item.Written;
    return n;
}

int32_t TRunOutcome::Rejected() const {
    int32_t n = 0;
    for (const auto& item : FItems) n += item.Rejected;
    return n;
}

std::vector<std::string> TRunOutcome::Tables() const {
    std::vector<std::string> tables;
    for (const auto& item : FItems)
        if (!item.Table.empty() &&
            std::find(tables.begin(), tables.end(), item.Table) == tables.end())
            tables.push_back(item.Table);
    return tables;
}

std::vector<std::string> TRunOutcome::BadFiles() const {
    std::vector<std::string> files;
    for (const auto& item : FItems)
        if (!item.BadFile.empty() &&
            std::find(files.begin(), files.end(), item.BadFile) == files.end())
            files.push_back(item.BadFile);
    return files;
}

// Item errors come first, in item order; the run error is returned only when no item has one.
std::string TRunOutcome::FirstError() const {
    for (const auto& item : FItems)
        if (!item.ErrorText.empty()) return item.ErrorText;
    return FRunError;
}

TOutcomeBatchOutputer::TOutcomeBatchOutputer(TRunOutcome& outcome, TBatchOutputer* inner)
    : FOutcome(outcome), FInner(inner) {}

// Each item starts with an empty verdict and a zero count, so an item that never reports them is
// filed with those.
void TOutcomeBatchOutputer::BeginItem(const std::string& sourceName) {
    FSource = sourceName;
    FVerdict.clear();
    FCount = 0;
    if (FInner) FInner->BeginItem(sourceName);
}

void TOutcomeBatchOutputer::SetStatus(const std::string& text) {
    FVerdict = text;
    if (FInner) FInner->SetStatus(text);
}

void TOutcomeBatchOutputer::SetConvertedCount(int32_t n) {
    FCount = n;
    if (FInner) FInner->SetConvertedCount(n);
}

void TOutcomeBatchOutputer::SetDestName(const std::string& text) {
    // The executor names the destination last, for converted and failed items alike.
    FOutcome.ItemEnded(FSource, FVerdict, FCount, text);
    if (FInner) FInner->SetDestName(text);
}

// This outputer's Clock is passed down before the inner reset, so both work from the same clock.
void TOutcomeBatchOutputer::Reset() {
    if (!FInner) return;
    FInner->Clock = Clock;
    FInner->Reset();
}

void TOutcomeBatchOutputer::SetItemCount(int32_t n) {
    if (FInner) FInner->SetItemCount(n);
}

void TOutcomeBatchOutputer::ShowTotal(int32_t n) {
    if (FInner) FInner->ShowTotal(n);
}

void TOutcomeBatchOutputer::ShowMessage(const std::string& text) {
    if (FInner) FInner->ShowMessage(text);
}

void TOutcomeBatchOutputer::ItemError(const std::string& message) {
    FOutcome.ItemFailed(message);
    if (FInner) FInner->ItemError(message);
}

}  // namespace quarnel
