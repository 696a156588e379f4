#pragma once
// The session executor: runs every item of a conversion session through the row converter and
// reports outcomes and totals through the outputer.
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "session/ConvertRunOptions.h"

namespace quarnel {

class TConvertSession;
class TOutputer;
class TConvertOutputer;
class TBatchOutputer;
class TGridDataConverter;

class TSessionExecutor {
  public:
    virtual ~TSessionExecutor() = default;
    // Set by the command-line handler.
    bool FromCmdLine = false;

    virtual void SetSession(TConvertSession* session) { FSession = session; }
    virtual bool Execute() = 0;
    virtual void Stop() = 0;
    // The outputer must be a TConvertOutputer; raises otherwise.
    void SetOutputer(TOutputer* outputer);
    TOutputer* Outputer() const { return FOutputer; }
    // The event pump and the clock of the following runs.
    void SetRunOptions(TConvertRunOptions options) { FRunOptions = std::move(options); }
    const TConvertRunOptions& RunOptions() const { return FRunOptions; }

  protected:
    TConvertSession* FSession = nullptr;
    TOutputer* FOutputer = nullptr;
    TConvertRunOptions FRunOptions;
};

class TConvertSessionExecutor : public TSessionExecutor {
  public:
    TConvertSessionExecutor();
    ~TConvertSessionExecutor() override;

    void SetSession(TConvertSession* session) override;
    void SetBatchOutputer(TBatchOutputer* outputer) { FBatchOutputer = outputer; }
    // Runs the whole session; false when an error escaped the item loop.
    bool Execute() override;
    // The current row finishes, the item ends as "Partly" and no further item starts.
    void Stop() override;

    TGridDataConverter& Converter() { return *FConverter; }
    int32_t ItemCount() const { return FItemCount; }
    int32_t TotalConverted() const { return FTotalConverted; }
    // The item names of the last run by outcome ("Partly" and "Failed" items are failed).
    const std::vector<std::string>& FailedItems() const { return FFailed; }
    const std::vector<std::string>& SucceededItems() const { return FSucceeded; }
    // Every item of the last run was attempted and ended with "Success".
    bool AllSucceeded() const;

  protected:
    virtual void Convert();

  private:
    void Report(const std::string& text);
    void ItemFailure(const std::exception& error, const std::string& place);
    void SaveTemplate();
    // Commits a shared writer that the last item did not finish.
    void FinishSharedWriter();
    // Takes rows that a failure of the target rolled back out of the total, saying so.
    void ForgetLostRows(int32_t rows);

    bool FStopRequested = false;
    bool FSharedWriterFailed = false;
    bool FEscaped = false;
    int32_t FItemCount = 0;
    int32_t FAttempted = 0;
    int32_t FTotalConverted = 0;
    std::unique_ptr<TGridDataConverter> FConverter;
    TConvertOutputer* FConvertOutputer = nullptr;
    TBatchOutputer* FBatchOutputer = nullptr;
    std::vector<std::string> FFailed;
    std::vector<std::string> FSucceeded;
};

}  // namespace quarnel
