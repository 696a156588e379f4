/*
 * Holds one error-level memory sink and one show hook in function-local statics, so each exists
 * once per process and the sink starts absent. Create attaches the sink to the Global logger
 * before taking ownership of it, and Free destroys it, whose destructor detaches it from every
 * logger. ReportIfErrors clears the sink after a report even when no hook is set, so those errors
 * are then dropped unshown.
 */
#include "log/ExceptionStat.h"

#include <memory>

#include "log/Log.h"

namespace quarnel {

namespace {

std::unique_ptr<TMemoryLogAppender>& Sink() {
    static std::unique_ptr<TMemoryLogAppender> sink;
    return sink;
}

TExceptionStat::ShowHook& Hook() {
    static TExceptionStat::ShowHook hook;
    return hook;
}

}  // namespace

void TExceptionStat::Create() {
    if (Sink()) return;
    TLogger& global = TLog::Global();
    auto sink = std::make_unique<TMemoryLogAppender>();
    sink->SetErrorLevel();
    sink->SetMaxLength(MaxLength);
    global.AddAppender(sink.get());
    Sink() = std::move(sink);
}

void TExceptionStat::Free() {
    Sink().reset();
}

bool TExceptionStat::Exists() {
    return Sink() != nullptr;
}

bool TExceptionStat::HasErrors() {
    return Sink() && !Sink()->GetText().empty();
}

void TExceptionStat::Clear() {
    if (Sink()) Sink()->Clear();
}

void TExceptionStat::ReportIfErrors(const std::string& message) {
    if (!HasErrors()) return;
    if (Hook()) Hook()(message);
    Clear();
}

void TExceptionStat::SetShowHook(ShowHook hook) {
    Hook() = std::move(hook);
}

TMemoryLogAppender* TExceptionStat::Appender() {
    return Sink().get();
}

}  // namespace quarnel
