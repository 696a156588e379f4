/*
 * Turns a running item's status into output. Attach hooks the status's five events to the Do
 * handlers. The log outputer writes error, stop and closing lines to the file through Output, and
 * the terminal outputer adds a throttled progress line. The window outputer drives a
 * TProgressMonitorState and the memo. That state holds the bar, percent and status arithmetic and
 * repaints through Changed, and TProgressBatchOutputer uses it with items, not rows, as its steps.
 */
#include "session/ConvertOutputer.h"

#include <cmath>
#include <cstdio>

#include "log/LogUtil.h"

namespace quarnel {

std::string FormatElapsed(double milliseconds) {
    // Negatives and NaN become 0, because the negated comparison is also true for NaN.
    if (!(milliseconds > 0)) milliseconds = 0;
    const double hours = std::floor(milliseconds / 3600000.0);
    double rest = milliseconds - hours * 3600000.0;
    const double minutes = std::floor(rest / 60000.0);
    rest -= minutes * 60000.0;
    // nearbyint rounds halves to even in the default rounding mode.
    const double seconds = std::nearbyint(rest / 1000.0);
    char text[64];
    // %.2lld pads to at least two digits with zeros; 100 hours shows as 100.
    std::snprintf(text, sizeof text, "%.2lld:%.2lld:%.2lld", static_cast<long long>(hours),
                  static_cast<long long>(minutes), static_cast<long long>(seconds));
    return text;
}

// Outputer.

void TOutputer::Output(const std::string& text) {
    // With no file name the text is dropped; subclasses add other places for it to go.
    if (!FileName.empty()) AppendLogLine(FileName, text);
}

void TConvertOutputer::Attach(TConvertStatus& status) {
    FStatus = &status;
    // The handlers capture this, so the outputer must outlive every later event of the status.
    status.OnError = [this](TConvertStatus&) { DoError(); };
    status.OnStop = [this](TConvertStatus&) { DoStop(); };
    status.OnStart = [this](TConvertStatus&) { DoStart(); };
    status.OnFinish = [this](TConvertStatus&) { DoFinish(); };
    status.OnProgress = [this](TConvertStatus&) { DoProgress(); };
}

// Log outputer.

void TLogConvertOutputer::DoError() {
    Output(FStatus->ErrorText);
}

void TLogConvertOutputer::DoStop() {
    Output(FStatus->StopMessage);
}

void TLogConvertOutputer::DoFinish() {
    const TConvertStatus& s = *FStatus;
    std::string line =
        std::to_string(s.Converted) + " records" + "    Elapsed: " + FormatElapsed(s.Elapsed());
    // Example: 1200 rows, 3 errors and 65 s give "1200 records    Elapsed: 00:01:05.  3 rows can
    // not convert."
    if (s.Errors > 0) line += ".  " + std::to_string(s.Errors) + " rows can not convert.";
    // The source and destination lines are written only when both are known, and before the count
    // line.
    if (!s.SourceInfo.empty() && !s.DestInfo.empty()) {
        Output(s.SourceInfo);
        Output(s.DestInfo);
    }
    Output(line);
}

// Terminal outputer.

std::string TTerminalConvertOutputer::ProgressLine() const {
    const TConvertStatus& s = *FStatus;
    const double elapsed = s.Elapsed();
    // Rows per second from milliseconds: 5000 rows in 2000 ms give 2500, and no elapsed time gives
    // 0.
    const long long rate =
        elapsed > 0 ? static_cast<long long>(s.Converted * 1000.0 / elapsed) : 0LL;
    // A negative total means the count is unknown and shows as "?".
    const std::string total = s.Total < 0 ? std::string("?") : std::to_string(s.Total);
    std::string line = s.SourceInfo.empty() ? std::string() : s.SourceInfo + ": ";
    line += std::to_string(s.Converted) + " / " + total + " rows, " + std::to_string(rate) +
            " rows/s, " + FormatElapsed(elapsed);
    if (s.Errors > 0) line += ", " + std::to_string(s.Errors) + " failed";
    // Names come from the server and the session file: no control character reaches the
    // terminal, where it could move the cursor or change its settings.
    for (char& c : line)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
    return line;
}

void TTerminalConvertOutputer::Draw(bool last) {
    // Nothing is drawn without a terminal or before Attach sets the status.
    if (!FTerminal || !FStatus) return;
    // Carriage return and erase-to-end keep one line per item.
    std::fprintf(FTerminal, "\r%s\x1b[K%s", ProgressLine().c_str(), last ? "\n" : "");
    std::fflush(FTerminal);
    // DoProgress uses the time of the last draw to throttle redraws.
    FLastDraw = FStatus->Now();
    FLineOpen = !last;
}

void TTerminalConvertOutputer::DoStart() {
    Draw(false);
}

void TTerminalConvertOutputer::DoProgress() {
    // With the default 250 ms, progress events closer than that to the last draw draw nothing.
    if (FStatus->Now() - FLastDraw >= FIntervalMs) Draw(false);
}

void TTerminalConvertOutputer::DoFinish() {
    // The final line ends with a newline before DoFinish writes the closing lines to the file.
    Draw(true);
    TLogConvertOutputer::DoFinish();
}

// Progress monitor arithmetic.

int32_t TProgressMonitorState::StepFor(int32_t total) {
    // 50 rows give 1, 250 give 3, 2500 give 25 and 20000 give 100; an unknown total of -1 gives 1.
    if (total < 100) return 1;
    if (total <= 10000) return (total + 99) / 100;
    return 100;
}

void TProgressMonitorState::SetTotal(int32_t n) {
    Total = n;
    // -1 means the total is unknown, so the bar's maximum grows with the position instead (see
    // UpdatePosition).
    TotalUnknown = n == -1;
    BarMax = TotalUnknown ? 0 : n;
    Changed();
}

void TProgressMonitorState::UpdatePosition(int32_t n) {
    // With an unknown total the bar stays one short of full, for example at 40 of 41; the position
    // is clamped to the range 0..BarMax.
    if (TotalUnknown) BarMax = n + 1;
    BarPosition = n < 0 ? 0 : (n > BarMax ? BarMax : n);
}

std::string TProgressMonitorState::PercentFor(int32_t n) const {
    // No percentage without a known, positive total.
    if (Total <= 0) return {};
    char text[32];
    // For example, 250 of 1000 gives "25 %".
    std::snprintf(text, sizeof text, "%.0f %%", n * 100.0 / Total);
    return text;
}

void TProgressMonitorState::Progress(int32_t n) {
    if (Step == 0) Step = 1;
    // Only multiples of Step update the display: with Step 25, the values 0, 25 and 50 show and 30
    // is ignored.
    if (n % Step != 0) return;
    UpdatePosition(n);
    // A total that is not positive shows as "> n".
    const std::string total = Total <= 0 ? "> " + std::to_string(n) : std::to_string(Total);
    PercentText = PercentFor(n);
    const double elapsed = Now() - StartTick;
    std::string remaining;
    if (Total < 0)
        remaining = "?";  // an unknown total gives no estimate
    else if (n == 0 || Total == 0)
        remaining = FormatElapsed(0);
    else
        remaining = FormatElapsed(elapsed * Total / n - elapsed);
    StatusText = std::to_string(n) + " " + Noun + " / " + total + " " + Noun +
                 "    Elapsed: " + FormatElapsed(elapsed) + "    Remaining: " + remaining;
    Changed();
}

void TProgressMonitorState::FinishAt(int32_t n) {
    UpdatePosition(n);
    // At the finish, the bar of an unknown total becomes exactly full.
    if (TotalUnknown) BarMax = n;
    if (Total > 0) PercentText = PercentFor(n);
    Changed();
}

void TProgressMonitorState::Reset() {
    BarPosition = 0;
    StatusText.clear();
    PercentText.clear();
    ErrorText.clear();
    Changed();
}

void TProgressMonitorState::SetErrorText(const std::string& text) {
    ErrorText = text;
    Changed();
}

void TProgressMonitorState::SetStatusText(const std::string& text) {
    StatusText = text;
    Changed();
}

void TProgressMonitorState::AppendStatus(const std::string& text) {
    StatusText += "    " + text;
    Changed();
}

// Window outputer.

TProgressConvertOutputer::TProgressConvertOutputer()
    : FMonitor(std::make_unique<TProgressMonitorState>()) {}

TProgressConvertOutputer::~TProgressConvertOutputer() = default;

void TProgressConvertOutputer::Clear() {
    // The memo clearer is optional; the monitor is reset either way.
    if (FMemoClear) FMemoClear();
    FMonitor->Reset();
}

void TProgressConvertOutputer::Output(const std::string& text) {
    if (FMemoAdd) FMemoAdd(text);
    // Each line goes to the memo and then to the log file.
    TConvertOutputer::Output(text);
}

void TProgressConvertOutputer::DoError() {
    Output(FStatus->ErrorText);
}

void TProgressConvertOutputer::DoStart() {
    // The monitor takes the run's clock before it reads the start tick, so both come from the same
    // time source.
    FMonitor->Clock = FStatus->Clock;
    FMonitor->StartTick = FMonitor->Now();
    FMonitor->SetTotal(FStatus->Total);
    FMonitor->Step = TProgressMonitorState::StepFor(FStatus->Total);
    FMonitor->Progress(0);
}

void TProgressConvertOutputer::DoProgress() {
    FMonitor->Progress(FStatus->Converted);
}

void TProgressConvertOutputer::DoFinish() {
    const TConvertStatus& s = *FStatus;
    // The total is read again from the status at the finish, replacing the one given at the start.
    FMonitor->SetTotal(s.Total);
    FMonitor->FinishAt(s.Converted);
    std::string line =
        std::to_string(s.Converted) + " records" + ",    Elapsed: " + FormatElapsed(s.Elapsed());
    if (!s.SourceInfo.empty() && !s.DestInfo.empty())
        line += ".    " + s.SourceInfo + ",    " + s.DestInfo;
    line += ".    ";
    if (s.Errors > 0) line += std::to_string(s.Errors) + " rows can not convert.";
    FMonitor->SetStatusText(line);
    Output(line);
    // The error label asks the reader to see the log when an error text is set, followed by any
    // stop message; with neither, the label is left as it was.
    std::string message = s.ErrorText.empty() ? std::string() : "Error, please see log.    ";
    message += s.StopMessage;
    if (!message.empty()) FMonitor->SetErrorText(message);
}

// Items as progress steps.

TProgressBatchOutputer::TProgressBatchOutputer(const std::string& noun)
    : FMonitor(std::make_unique<TProgressMonitorState>()) {
    FMonitor->Noun = noun;
    FMonitor->Step = 1;
}

TProgressBatchOutputer::~TProgressBatchOutputer() = default;

void TProgressBatchOutputer::BeginItem(const std::string& sourceName) {
    FSourceName = sourceName;
    FDestName.clear();
    FConverted = 0;
}

void TProgressBatchOutputer::SetStatus(const std::string& text) {
    // Every status except "Failed" counts as a done item, so failed items keep the bar from
    // filling.
    if (text != "Failed") ++FDone;
    Refresh();
}

void TProgressBatchOutputer::SetConvertedCount(int32_t n) {
    FConverted = n;
    Refresh();
}

void TProgressBatchOutputer::SetDestName(const std::string& text) {
    FDestName = text;
    Refresh();
}

void TProgressBatchOutputer::Refresh() {
    // The monitor moves only once the item has both a source and a destination name; BeginItem
    // clears the destination name.
    if (!FSourceName.empty() && !FDestName.empty()) FMonitor->Progress(FDone);
}

void TProgressBatchOutputer::Reset() {
    FMonitor->Reset();
    // Clock must be set before Reset, because the start tick is read from it here.
    FMonitor->Clock = Clock;
    FMonitor->StartTick = FMonitor->Now();
    FSourceName.clear();
    FDestName.clear();
    FDone = 0;
    FConverted = 0;
}

void TProgressBatchOutputer::SetItemCount(int32_t n) {
    // The item count becomes the monitor's total, so the percentages are of items.
    FMonitor->SetTotal(n);
    FItemCount = n;
}

void TProgressBatchOutputer::ShowTotal(int32_t n) {
    FMonitor->AppendStatus("Total Records: " + std::to_string(n));
}

void TProgressBatchOutputer::ShowMessage(const std::string& text) {
    FMonitor->SetErrorText(text);
}

}  // namespace quarnel
