#pragma once
// Where a running conversion reports: outputers write lines to a log file (and, in the window,
// to the output memo) and turn the item status's events into lines and progress display.
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "session/ConvertStatus.h"

namespace quarnel {

// Milliseconds as "hh:mm:ss" (each at least two digits); the seconds are rounded, halves to
// even, after the hours and minutes are taken, so 59.6 s shows as 00:00:60.
std::string FormatElapsed(double milliseconds);

class TOutputer {
  public:
    virtual ~TOutputer() = default;
    std::string FileName;  // empty: no file

    void SetFileName(const std::string& fileName) { FileName = fileName; }
    virtual void Attach(TConvertStatus& status) = 0;
    virtual void Clear() {}
    // Appends the text as one timestamped line to FileName; a file error propagates.
    virtual void Output(const std::string& text);
};

class TConvertOutputer : public TOutputer {
  public:
    // Connects the status's events to the Do handlers.
    void Attach(TConvertStatus& status) override;
    TConvertStatus* Status() const { return FStatus; }

    virtual void DoError() = 0;
    virtual void DoStop() = 0;
    virtual void DoStart() = 0;
    virtual void DoFinish() = 0;
    virtual void DoProgress() = 0;

  protected:
    TConvertStatus* FStatus = nullptr;
};

// The command-line outputer: errors, stop messages and the item's closing lines go to the file.
class TLogConvertOutputer : public TConvertOutputer {
  public:
    void DoError() override;
    void DoStop() override;
    void DoStart() override {}
    void DoFinish() override;
    void DoProgress() override {}
};

// The command-line outputer with a live progress line on a terminal: one line per item,
// rewritten a few times a second with the rows done, the total (or "?"), the rate and the
// elapsed time. Nothing of it goes into the log file.
class TTerminalConvertOutputer : public TLogConvertOutputer {
  public:
    explicit TTerminalConvertOutputer(std::FILE* terminal, double intervalMs = 250)
        : FTerminal(terminal), FIntervalMs(intervalMs) {}

    void DoStart() override;
    void DoProgress() override;
    void DoFinish() override;

    // The line for the current status (without the carriage return).
    std::string ProgressLine() const;

  private:
    void Draw(bool last);

    std::FILE* FTerminal;
    double FIntervalMs;
    double FLastDraw = 0;
    bool FLineOpen = false;
};

// Progress display: step, total and the texts of the status, percent and error labels.
class TProgressMonitor {
  public:
    virtual ~TProgressMonitor() = default;
    double StartTick = 0;
    int32_t Step = 1;  // 0 counts as 1
    std::string Noun;
    // The run's clock (empty: the steady clock).
    TTickClock Clock;

    double Now() const { return TickCount(Clock); }

    virtual void SetTotal(int32_t n) = 0;
    virtual void Progress(int32_t n) = 0;
    virtual void FinishAt(int32_t n) = 0;
    virtual void Reset() = 0;
    virtual void SetErrorText(const std::string& text) = 0;
    virtual void SetStatusText(const std::string& text) = 0;
};

class TMockProgressMonitor : public TProgressMonitor {
  public:
    void SetTotal(int32_t) override {}
    void Progress(int32_t) override {}
    void FinishAt(int32_t) override {}
    void Reset() override {}
    void SetErrorText(const std::string&) override {}
    void SetStatusText(const std::string&) override {}
};

// The arithmetic of the window's progress monitor, kept in plain fields that a progress bar and
// three labels show; Changed() tells the window to repaint.
class TProgressMonitorState : public TProgressMonitor {
  public:
    TProgressMonitorState() { Noun = "records"; }

    int32_t Total = 0;
    bool TotalUnknown = false;
    int32_t BarMax = 0;
    int32_t BarPosition = 0;
    std::string StatusText;
    std::string PercentText;
    std::string ErrorText;

    void SetTotal(int32_t n) override;
    void Progress(int32_t n) override;
    void FinishAt(int32_t n) override;
    void Reset() override;
    void SetErrorText(const std::string& text) override;
    void SetStatusText(const std::string& text) override;
    void AppendStatus(const std::string& text);

    // The step for an item of `total` rows: 1 below 100 rows, ceil(total / 100) up to 10000,
    // else 100.
    static int32_t StepFor(int32_t total);

  protected:
    virtual void Changed() {}

  private:
    void UpdatePosition(int32_t n);
    std::string PercentFor(int32_t n) const;
};

// The wizard's outputer: a progress monitor and the output memo.
class TProgressConvertOutputer : public TConvertOutputer {
  public:
    TProgressConvertOutputer();
    ~TProgressConvertOutputer() override;

    TProgressMonitorState& Monitor() { return *FMonitor; }
    // The output memo: a line adder and a clearer (either may be empty).
    void SetMemo(std::function<void(const std::string&)> add, std::function<void()> clear) {
        FMemoAdd = std::move(add);
        FMemoClear = std::move(clear);
    }

    void Clear() override;
    void Output(const std::string& text) override;
    void DoError() override;
    void DoStop() override {}
    void DoStart() override;
    void DoFinish() override;
    void DoProgress() override;

  private:
    std::unique_ptr<TProgressMonitorState> FMonitor;
    std::function<void(const std::string&)> FMemoAdd;
    std::function<void()> FMemoClear;
};

// One line per item of a multi-item run.
class TBatchOutputer {
  public:
    virtual ~TBatchOutputer() = default;
    // The run's clock (empty: the steady clock); the executor sets it before Reset.
    TTickClock Clock;
    virtual void BeginItem(const std::string& sourceName) = 0;
    virtual void SetStatus(const std::string& text) = 0;
    virtual void SetConvertedCount(int32_t n) = 0;
    virtual void SetDestName(const std::string& text) = 0;
    virtual void Reset() = 0;
    virtual void SetItemCount(int32_t n) = 0;
    virtual void ShowTotal(int32_t n) = 0;
    virtual void ShowMessage(const std::string& text) = 0;
    // The message of an item that failed, before its "Failed" status (default: nothing).
    virtual void ItemError(const std::string& message) { (void)message; }
};

// Items as the steps of a progress monitor.
class TProgressBatchOutputer : public TBatchOutputer {
  public:
    explicit TProgressBatchOutputer(const std::string& noun);
    ~TProgressBatchOutputer() override;

    TProgressMonitorState& Monitor() { return *FMonitor; }
    int32_t Done() const { return FDone; }
    int32_t Converted() const { return FConverted; }

    void BeginItem(const std::string& sourceName) override;
    void SetStatus(const std::string& text) override;
    void SetConvertedCount(int32_t n) override;
    void SetDestName(const std::string& text) override;
    void Reset() override;
    void SetItemCount(int32_t n) override;
    void ShowTotal(int32_t n) override;
    void ShowMessage(const std::string& text) override;

  private:
    void Refresh();

    std::unique_ptr<TProgressMonitorState> FMonitor;
    std::string FSourceName;
    std::string FDestName;
    int32_t FDone = 0;
    int32_t FConverted = 0;
    int32_t FItemCount = 0;
};

}  // namespace quarnel
