/*
 * Shows the progress of conversions and batch runs in Qt widgets. TGUIProgressMonitor copies a
 * TProgressMonitorState onto a progress bar and three labels, and remembers what it last showed so
 * that unchanged values cause no widget calls. TGUIProgressConvertOutputer and
 * TGUIProgressBatchOutputer let their base classes update the state first and then sync the
 * widgets, with progress ticks throttled. TGridBatchOutputer instead writes each batch item's
 * status, count and destination into the grid row whose source cell matches the item.
 */
#include "ui/ProgressOutputers.h"

#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTableWidget>

#include "session/ConvertStatus.h"

namespace quarnel {

void TGUIProgressMonitor::Setup(TProgressMonitorState& state, QProgressBar* bar, QLabel* status,
                                QLabel* error, QLabel* percent) {
    FState = &state;
    FBar = bar;
    FStatus = status;
    FError = error;
    FPercent = percent;
    // Error text is shown in blue.
    if (FError) {
        QPalette p = FError->palette();
        p.setColor(QPalette::WindowText, Qt::blue);
        FError->setPalette(p);
    }
    // Long status and error lines are cut by the label; the hint shows them whole.
    if (FBar) FBar->setTextVisible(false);
    FState->Noun = "records";
    FState->Reset();
    // The cache starts with values unlike a zero position or an empty text, so the Sync below
    // writes the bar and every label.
    FShownMax = FShownPos = -2;
    FShownStatus = FShownError = FShownPercent = std::string(1, '\0');
    Sync();
}

namespace {
// Compares the plain texts first so that an unchanged label costs no conversion. True when
// the label changed.
bool SetLabel(QLabel* label, const std::string& text, std::string& shown, bool hint) {
    // A null label is skipped, and an unchanged text returns false without touching the widget.
    if (!label || text == shown) return false;
    shown = text;
    const QString q = QString::fromStdString(text);
    label->setText(q);
    if (hint) label->setToolTip(q);
    return true;
}

constexpr double kProgressSyncMs = 20;
}  // namespace

void TGUIProgressMonitor::Sync() {
    if (!FState) return;
    bool changed = false;
    if (FBar && (FState->BarMax != FShownMax || FState->BarPosition != FShownPos)) {
        FShownMax = FState->BarMax;
        FShownPos = FState->BarPosition;
        // A maximum of 0 makes Qt show a busy bar; an unknown total grows the maximum instead.
        // The bar would repaint the window at once when it moves far enough; with updates off
        // the new value is painted with everything else when the window next processes events.
        FBar->setUpdatesEnabled(false);
        // Example: BarMax 0 with position 5 gives range 0..1 and value 1; BarMax 200 with position
        // 250 gives value 200.
        FBar->setRange(0, std::max(1, FShownMax));
        FBar->setValue(std::clamp(FShownPos, 0, std::max(1, FShownMax)));
        FBar->setUpdatesEnabled(true);
        changed = true;
    }
    changed = SetLabel(FStatus, FState->StatusText, FShownStatus, true) || changed;
    changed = SetLabel(FError, FState->ErrorText, FShownError, true) || changed;
    changed = SetLabel(FPercent, FState->PercentText, FShownPercent, false) || changed;
    // SyncProgress throttles against the time of the last visible change.
    if (changed) FShownTick = FState->Now();
}

void TGUIProgressMonitor::SyncProgress() {
    // Skips the sync when the last visible change was less than kProgressSyncMs ago by Now(). A
    // FShownTick of 0 means nothing has been shown yet, so the first call always syncs.
    if (!FState || (FShownTick != 0 && FState->Now() - FShownTick < kProgressSyncMs)) return;
    Sync();
}

void TGUIProgressConvertOutputer::Setup(QProgressBar* bar, QLabel* status, QPlainTextEdit* memo,
                                        QLabel* error, QLabel* percent) {
    FGUI.Setup(Monitor(), bar, status, error, percent);
    if (memo) {
        // Memo lines are appended as plain text, and the second callback empties the memo. With no
        // memo, both callbacks are cleared.
        SetMemo(
            [memo](const std::string& line) {
                memo->appendPlainText(QString::fromStdString(line));
            },
            [memo] { memo->clear(); });
    } else {
        SetMemo(nullptr, nullptr);
    }
}

void TGUIProgressConvertOutputer::Clear() {
    TProgressConvertOutputer::Clear();
    FGUI.Sync();
}

void TGUIProgressConvertOutputer::DoError() {
    // FOutcome, when set, receives the error text and count before the base outputer handles the
    // error.
    if (FOutcome) FOutcome->StatusError(FStatus->ErrorText, FStatus->Errors);
    TProgressConvertOutputer::DoError();
    FGUI.Sync();
}

void TGUIProgressConvertOutputer::DoStop() {
    if (FOutcome) FOutcome->StopMessage(FStatus->StopMessage);
    TProgressConvertOutputer::DoStop();
}

void TGUIProgressConvertOutputer::DoStart() {
    if (FOutcome) FOutcome->RowsStarted();
    TProgressConvertOutputer::DoStart();
    FGUI.Sync();
}

void TGUIProgressConvertOutputer::DoFinish() {
    if (FOutcome) FOutcome->RowsFinished(FStatus->Errors);
    TProgressConvertOutputer::DoFinish();
    // "see log" alone leaves the user guessing which log: name it, or the memo below.
    static const std::string kSeeLog = "Error, please see log.";
    std::string& error = Monitor().ErrorText;
    // Example: "Error, please see log. 3 rows" with FileName x.log becomes "Error, please see the
    // messages below and the log file x.log. 3 rows"; the text after the prefix is kept.
    if (error.compare(0, kSeeLog.size(), kSeeLog) == 0) {
        const std::string where = FileName.empty()
                                      ? "the messages below"
                                      : "the messages below and the log file " + FileName;
        Monitor().SetErrorText("Error, please see " + where + "." + error.substr(kSeeLog.size()));
    }
    FGUI.Sync();
}

void TGUIProgressConvertOutputer::DoProgress() {
    TProgressConvertOutputer::DoProgress();
    // Progress ticks arrive often, so they use the throttled SyncProgress; every other event here
    // syncs at once.
    FGUI.SyncProgress();
}

TGUIProgressBatchOutputer::TGUIProgressBatchOutputer(const std::string& noun, QProgressBar* bar,
                                                     QLabel* status, QLabel* error, QLabel* percent)
    : TProgressBatchOutputer(noun) {
    FGUI.Setup(Monitor(), bar, status, error, percent);
    Monitor().Noun = noun;
    // Batch progress moves one item per step.
    Monitor().Step = 1;
}

void TGUIProgressBatchOutputer::BeginItem(const std::string& sourceName) {
    TProgressBatchOutputer::BeginItem(sourceName);
    FGUI.Sync();
}
void TGUIProgressBatchOutputer::SetStatus(const std::string& text) {
    TProgressBatchOutputer::SetStatus(text);
    FGUI.Sync();
}
void TGUIProgressBatchOutputer::SetConvertedCount(int32_t n) {
    TProgressBatchOutputer::SetConvertedCount(n);
    FGUI.Sync();
}
void TGUIProgressBatchOutputer::SetDestName(const std::string& text) {
    TProgressBatchOutputer::SetDestName(text);
    FGUI.Sync();
}
void TGUIProgressBatchOutputer::Reset() {
    TProgressBatchOutputer::Reset();
    FGUI.Sync();
}
void TGUIProgressBatchOutputer::SetItemCount(int32_t n) {
    TProgressBatchOutputer::SetItemCount(n);
    FGUI.Sync();
}
void TGUIProgressBatchOutputer::ShowTotal(int32_t n) {
    TProgressBatchOutputer::ShowTotal(n);
    FGUI.Sync();
}
void TGUIProgressBatchOutputer::ShowMessage(const std::string& text) {
    TProgressBatchOutputer::ShowMessage(text);
    FGUI.Sync();
}

TGridBatchOutputer::TGridBatchOutputer(QTableWidget* grid, int sourceCol, int statusCol,
                                       int countCol, int destCol)
    : FGrid(grid),
      FSourceCol(sourceCol),
      FStatusCol(statusCol),
      FCountCol(countCol),
      FDestCol(destCol) {}

namespace {
QString CellText(QTableWidget* grid, int row, int col) {
    // A negative column means the grid has no such column.
    if (col < 0) return {};
    // A cell may hold a combo box, and its shown text counts as the cell's text.
    if (auto* combo = qobject_cast<QComboBox*>(grid->cellWidget(row, col)))
        return combo->currentText();
    auto* item = grid->item(row, col);
    return item ? item->text() : QString();
}
}  // namespace

void TGridBatchOutputer::BeginItem(const std::string& sourceName) {
    FItemName = sourceName;
    FRow = -1;
    const QString name = QString::fromStdString(sourceName);
    // An exact match anywhere in the grid beats a case-insensitive one. If neither is found, FRow
    // stays -1 and every setter below does nothing until the next BeginItem.
    for (int r = 0; r < FGrid->rowCount() && FRow < 0; ++r)
        if (CellText(FGrid, r, FSourceCol) == name) FRow = r;
    for (int r = 0; r < FGrid->rowCount() && FRow < 0; ++r)
        if (CellText(FGrid, r, FSourceCol).compare(name, Qt::CaseInsensitive) == 0) FRow = r;
}

void TGridBatchOutputer::SetCell(int column, const QString& text) {
    if (FRow < 0 || column < 0 || column >= FGrid->columnCount()) return;
    auto* item = FGrid->item(FRow, column);
    if (!item) {
        item = new QTableWidgetItem();
        // Cells created here are read-only.
        item->setFlags(item->flags() & ~Qt::ItemIsEditable);
        FGrid->setItem(FRow, column, item);
    }
    item->setText(text);
}

// Failed, Partly and Success each get their own color, and any other text gets a fourth.
QColor TGridBatchOutputer::StatusColor(const std::string& status) {
    if (status == "Failed") return QColor(Qt::red);
    if (status == "Partly") return QColor(128, 0, 128);
    if (status == "Success") return QColor(0, 128, 0);
    return QColor(128, 128, 0);
}

void TGridBatchOutputer::SetStatus(const std::string& text) {
    SetCell(FStatusCol, QString::fromStdString(text));
    if (FRow >= 0 && FStatusCol >= 0)
        if (auto* item = FGrid->item(FRow, FStatusCol)) item->setForeground(StatusColor(text));
}

void TGridBatchOutputer::SetConvertedCount(int32_t n) {
    SetCell(FCountCol, QString::number(n));
}

void TGridBatchOutputer::SetDestName(const std::string& text) {
    if (FRow < 0 || FDestCol < 0 || FDestCol >= FGrid->columnCount()) return;
    const QString q = QString::fromStdString(text);
    if (auto* combo = qobject_cast<QComboBox*>(FGrid->cellWidget(FRow, FDestCol))) {
        // The destination is added to the combo box's list if missing, then selected.
        if (combo->findText(q) < 0) combo->addItem(q);
        combo->setCurrentIndex(combo->findText(q));
        return;
    }
    // Without a combo box, the destination is written as plain cell text.
    SetCell(FDestCol, q);
}

void TGridBatchOutputer::Reset() {
    // Empties the status and count of every row. Destinations and text colors stay, and cells that
    // were never created are not made.
    for (int r = 0; r < FGrid->rowCount(); ++r) {
        for (int c : {FStatusCol, FCountCol}) {
            if (c < 0 || c >= FGrid->columnCount()) continue;
            if (auto* item = FGrid->item(r, c)) item->setText(QString());
        }
    }
}

}  // namespace quarnel
