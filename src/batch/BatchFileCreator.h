#pragma once
// The batch-file creator: the logic behind the "Create Batch File" window. It knows the logon
// settings of the connections that are open (references given by the application object),
// proposes the file names for a session, makes the options the window edits, writes the
// script and hands it to the scheduler.
#include <functional>
#include <memory>
#include <string>

#include "batch/BatchOptions.h"
#include "batch/TaskScheduler.h"

namespace quarnel {

class TLogonOption;
class TLogonBatchFileCreator;

class TBatchFileCreator {
  public:
    virtual ~TBatchFileCreator() = default;

    // Shows the window on options made by NewOptions or NewOptionsFor; true when the window
    // closed with a written script. Without a window (none attached), both return false.
    virtual bool ShowDialog() = 0;
    virtual bool ShowDialogFor(const std::string& sessionFile) = 0;

    // "task" (any case) makes the session argument "task"; empty in this product.
    std::string Kind;

    bool IsTaskKind() const;
    // "Task File" for the task kind, else "Session File".
    std::string SessionLabel() const;
};

// One side's logon settings as the window shows them.
struct TLogonDisplay {
    // GetKindName + " (Source DB)" or " (Target DB)".
    std::string Caption;
    // GetCmdLineParams with any password value masked.
    std::string Params;
};

class TLogonBatchFileCreator : public TBatchFileCreator {
  public:
    TLogonBatchFileCreator(TMongoLogonOption* source, TDBLogonOption* target)
        : SourceLogonOption(source), TargetLogonOption(target) {}

    TMongoLogonOption* SourceLogonOption = nullptr;
    TDBLogonOption* TargetLogonOption = nullptr;

    // The window, attached by the desktop layer: it edits the options and returns its result.
    using TDialog = std::function<bool(TLogonBatchFileCreator&, TLogonBatchOptions&)>;
    void SetDialog(TDialog dialog) { dialog_ = std::move(dialog); }
    bool ShowDialog() override;
    bool ShowDialogFor(const std::string& sessionFile) override;

    // Options bound to the two logon settings, with ParamName "session" (or "task").
    std::unique_ptr<TLogonBatchOptions> NewOptions() const;
    // The same with the three file names proposed for the session file.
    std::unique_ptr<TLogonBatchOptions> NewOptionsFor(const std::string& sessionFile) const;

    // The session file's name with its extension replaced by `extension` (".log", ".sh"); a
    // name without extension gets it appended. Only the file name's own extension counts, so
    // /s.uld/a.uld proposes /s.uld/a.log.
    static std::string ProposeFileName(const std::string& sessionFile,
                                       const std::string& extension);

    // Empty caption and text when that side is absent.
    TLogonDisplay SourceDisplay() const;
    TLogonDisplay TargetDisplay() const;

    // What "OK" does after the names are taken from the window: false with options.ErrorText
    // when validation fails (nothing written); otherwise the logon sections and the script are
    // written (errors raised) and the result is true.
    static bool CreateBatch(TLogonBatchOptions& options);
    // "File <batch file> Created."
    static std::string CreatedMessage(const std::string& batchFile);
    // CreateBatch, then a crontab entry for the script at the schedule. The schedule is checked
    // before anything is written.
    bool CreateAndSchedule(TLogonBatchOptions& options, const TCronSchedule& schedule,
                           TScheduledTask* task = nullptr);

    TCrontabScheduler& Scheduler() { return scheduler_; }

  private:
    TCrontabScheduler scheduler_;
    TDialog dialog_;
};

// Replaces the value after every password=" (any case) up to the next double quote by six
// asterisks; the quotes stay.
std::string MaskPassword(const std::string& params);

}  // namespace quarnel
