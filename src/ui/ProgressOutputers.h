#pragma once
// The window side of a conversion's output: a progress bar and three labels that show a
// progress monitor's state, the wizard's outputer that writes into the output memo, and the
// batch outputers that show one line per item in a grid or as an item progress bar.
#include <QColor>
#include <cstdint>
#include <string>

#include "session/ConvertOutputer.h"
#include "ui/RunOutcome.h"

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QTableWidget;

namespace quarnel {

// Shows a monitor's state on a progress bar and the status, error and percent labels.
class TGUIProgressMonitor {
  public:
    // Keeps the controls, colours the error label blue, turns on the hints of the error and
    // status labels, names the noun "records" and resets the monitor.
    void Setup(TProgressMonitorState& state, QProgressBar* bar, QLabel* status, QLabel* error,
               QLabel* percent);
    // Copies what changed since the last call into the controls.
    void Sync();
    // The same for a progress step, at most once every 20 ms (the window repaints no more
    // often while a conversion runs); the other calls show the state at once.
    void SyncProgress();
    TProgressMonitorState* State() const { return FState; }

  private:
    TProgressMonitorState* FState = nullptr;
    QProgressBar* FBar = nullptr;
    QLabel* FStatus = nullptr;
    QLabel* FError = nullptr;
    QLabel* FPercent = nullptr;
    int32_t FShownMax = -2;
    int32_t FShownPos = -2;
    std::string FShownStatus, FShownError, FShownPercent;
    double FShownTick = 0;  // when the controls last changed
};

// The conversion page's outputer: lines go to the output memo and the log file, progress to
// the monitor's controls.
class TGUIProgressConvertOutputer : public TProgressConvertOutputer {
  public:
    void Setup(QProgressBar* bar, QLabel* status, QPlainTextEdit* memo, QLabel* error,
               QLabel* percent);
    TGUIProgressMonitor& GUIMonitor() { return FGUI; }
    // Where the item events go besides the controls (none: nowhere).
    void SetOutcome(TRunOutcome* outcome) { FOutcome = outcome; }

    void Clear() override;
    void DoError() override;
    void DoStop() override;
    void DoStart() override;
    // The base's closing line; an error line names where the errors are to be read.
    void DoFinish() override;
    void DoProgress() override;

  private:
    TGUIProgressMonitor FGUI;
    TRunOutcome* FOutcome = nullptr;
};

// Items as the steps of the page's item progress bar.
class TGUIProgressBatchOutputer : public TProgressBatchOutputer {
  public:
    TGUIProgressBatchOutputer(const std::string& noun, QProgressBar* bar, QLabel* status,
                              QLabel* error, QLabel* percent);

    void BeginItem(const std::string& sourceName) override;
    void SetStatus(TConvertOutcome outcome) override;
    void SetConvertedCount(int32_t n) override;
    void SetDestName(const std::string& text) override;
    void Reset() override;
    void SetItemCount(int32_t n) override;
    void ShowTotal(int32_t n) override;
    void ShowMessage(const std::string& text) override;

  private:
    TGUIProgressMonitor FGUI;
};

// One grid row per item: status, converted count and destination of the item being run.
class TGridBatchOutputer : public TBatchOutputer {
  public:
    // Column positions of the source, status, count and destination cells; -1: no column.
    TGridBatchOutputer(QTableWidget* grid, int sourceCol, int statusCol, int countCol, int destCol);

    void BeginItem(const std::string& sourceName) override;
    void SetStatus(TConvertOutcome outcome) override;
    void SetConvertedCount(int32_t n) override;
    void SetDestName(const std::string& text) override;
    void Reset() override;
    void SetItemCount(int32_t) override {}
    void ShowTotal(int32_t) override {}
    void ShowMessage(const std::string&) override {}

    int CurrentRow() const { return FRow; }
    // Failed red, Partly purple, Success green.
    static QColor StatusColor(TConvertOutcome outcome);

  private:
    void SetCell(int column, const QString& text);

    QTableWidget* FGrid;
    int FSourceCol, FStatusCol, FCountCol, FDestCol;
    std::string FItemName;
    int FRow = -1;
};

}  // namespace quarnel
