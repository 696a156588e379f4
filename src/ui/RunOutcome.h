#pragma once
// What a conversion run ended with, item by item, gathered from the events the executor and
// the converter send to the window's outputers: the verdict, rows written and rejected, the
// rejected-row file, the table and the first error. Free of Qt.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "session/ConvertOutputer.h"

namespace quarnel {

struct TItemOutcome {
    std::string Source;
    std::string Table;
    TConvertOutcome Outcome = TConvertOutcome::Partly;
    int32_t Written = 0;
    int32_t Rejected = 0;
    std::string BadFile;    // the rejected-row file, when rows went into it
    std::string ErrorText;  // the first error of the item
};

// The verdict on a whole run.
enum class TRunVerdict {
    None,       // nothing ended yet
    Succeeded,  // every item succeeded
    Partly,     // some rows or items were converted, not all
    Failed,     // nothing was converted, or the run could not start
};

// "", "Succeeded", "Partly" or "Failed".
std::string ToText(TRunVerdict verdict);
// The verdict of one of those texts; raises "Unknown verdict: " + text for any other.
TRunVerdict RunVerdictFromText(std::string_view text);

class TRunOutcome {
  public:
    void Clear();

    // The converter's events of the item in progress (they come before the executor's verdict);
    // `errors` is the converter's count of failed rows so far.
    void RowsStarted();
    // A status error text: a row error, an item error or the rejected-row file notice.
    void StatusError(const std::string& errorText, int32_t errors);
    void StopMessage(const std::string& message);
    void RowsFinished(int32_t errors);
    // The item's failure message (the item converted nothing).
    void ItemFailed(const std::string& message);
    // The executor's verdict on the item.
    void ItemEnded(const std::string& source, TConvertOutcome outcome, int32_t written,
                   const std::string& table);
    // The run could not start or an error ended it outside any item.
    void RunFailed(const std::string& message);

    // Succeeded when every item succeeded, Failed when no item converted anything or the run
    // failed before any item, otherwise Partly; None while nothing ended.
    TRunVerdict Verdict() const;
    int32_t Written() const;
    int32_t Rejected() const;
    // The tables written to, in item order, each once.
    std::vector<std::string> Tables() const;
    std::vector<std::string> BadFiles() const;
    // The first error of the run, or empty.
    std::string FirstError() const;
    const std::vector<TItemOutcome>& Items() const { return FItems; }

  private:
    TItemOutcome FPending;
    bool FRowsStarted = false;
    std::string FRunError;
    std::vector<TItemOutcome> FItems;
};

// The file named in the converter's notice "Please see the Bad File: <file>." (also after a
// leading "On record index n, "); empty for any other text.
std::string BadFileOfNotice(const std::string& errorText);

// A batch outputer that records every item's verdict in a run outcome and passes each call on
// to the page's own batch outputer, when there is one.
class TOutcomeBatchOutputer : public TBatchOutputer {
  public:
    TOutcomeBatchOutputer(TRunOutcome& outcome, TBatchOutputer* inner);

    void BeginItem(const std::string& sourceName) override;
    void SetStatus(TConvertOutcome outcome) override;
    void SetConvertedCount(int32_t n) override;
    void SetDestName(const std::string& text) override;
    void Reset() override;
    void SetItemCount(int32_t n) override;
    void ShowTotal(int32_t n) override;
    void ShowMessage(const std::string& text) override;
    void ItemError(const std::string& message) override;

  private:
    TRunOutcome& FOutcome;
    TBatchOutputer* FInner;
    std::string FSource;
    // An item without a status counts as neither succeeded nor failed.
    TConvertOutcome FVerdict = TConvertOutcome::Partly;
    int32_t FCount = 0;
};

}  // namespace quarnel
