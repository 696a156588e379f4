#include "batch/BatchFileCreator.h"

#include <cctype>

#include "source/MongoLogonOption.h"
#include "target/LogonOption.h"
#include "util/TextUtil.h"

namespace quarnel {

namespace {

TLogonDisplay Display(const TLogonOption* option, const std::string& role) {
    if (!option) return {};
    return {option->GetKindName() + " (" + role + ")", MaskPassword(option->GetCmdLineParams())};
}

}  // namespace

bool TBatchFileCreator::IsTaskKind() const {
    return Lower(Kind) == "task";
}

std::string TBatchFileCreator::SessionLabel() const {
    return IsTaskKind() ? "Task File" : "Session File";
}

bool TLogonBatchFileCreator::ShowDialog() {
    if (!dialog_) return false;
    auto options = NewOptions();
    return dialog_(*this, *options);
}

bool TLogonBatchFileCreator::ShowDialogFor(const std::string& sessionFile) {
    if (!dialog_) return false;
    auto options = NewOptionsFor(sessionFile);
    return dialog_(*this, *options);
}

std::unique_ptr<TLogonBatchOptions> TLogonBatchFileCreator::NewOptions() const {
    auto options = std::make_unique<TLogonBatchOptions>(SourceLogonOption, TargetLogonOption);
    if (IsTaskKind()) options->ParamName = "task";
    return options;
}

std::unique_ptr<TLogonBatchOptions> TLogonBatchFileCreator::NewOptionsFor(
    const std::string& sessionFile) const {
    auto options = NewOptions();
    options->SessionFile = sessionFile;
    options->LogFile = ProposeFileName(sessionFile, ".log");
    options->BatchFile = ProposeFileName(sessionFile, ".sh");
    return options;
}

std::string TLogonBatchFileCreator::ProposeFileName(const std::string& sessionFile,
                                                    const std::string& extension) {
    const std::size_t slash = sessionFile.rfind('/');
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const std::size_t dot = sessionFile.rfind('.');
    // A leading dot names a hidden file, not an extension.
    if (dot == std::string::npos || dot <= nameStart) return sessionFile + extension;
    return sessionFile.substr(0, dot) + extension;
}

TLogonDisplay TLogonBatchFileCreator::SourceDisplay() const {
    return Display(SourceLogonOption, "Source DB");
}

TLogonDisplay TLogonBatchFileCreator::TargetDisplay() const {
    return Display(TargetLogonOption, "Target DB");
}

bool TLogonBatchFileCreator::CreateBatch(TLogonBatchOptions& options) {
    if (!options.Validate()) return false;
    options.SaveBatch();
    return true;
}

std::string TLogonBatchFileCreator::CreatedMessage(const std::string& batchFile) {
    return "File " + batchFile + " Created.";
}

bool TLogonBatchFileCreator::CreateAndSchedule(TLogonBatchOptions& options,
                                               const TCronSchedule& schedule,
                                               TScheduledTask* task) {
    schedule.Validate();
    TCrontabScheduler::CheckBatchPath(options.BatchFile);
    if (!CreateBatch(options)) return false;
    TScheduledTask added = scheduler_.AddTask(schedule, options.BatchFile);
    if (task) *task = std::move(added);
    return true;
}

std::string MaskPassword(const std::string& params) {
    static const std::string key = "password=\"";
    std::string out = params;
    std::size_t from = 0;
    while (true) {
        const std::size_t at = Lower(out).find(key, from);
        if (at == std::string::npos) break;
        const std::size_t valueStart = at + key.size();
        const std::size_t close = out.find('"', valueStart);
        if (close == std::string::npos) break;
        out.replace(valueStart, close - valueStart, "******");
        from = valueStart + 6 + 1;
    }
    return out;
}

}  // namespace quarnel
