#include "log/DebugHelper.h"

#include "log/Log.h"

namespace quarnel {

TMemoryLogAppender& TDebugHelper::Appender() {
    static TMemoryLogAppender* appender = [] {
        // Made after the logger registry, so destroyed before it; its destructor detaches it.
        TLogger& global = TLog::Global();
        static TMemoryLogAppender sink;
        sink.SetDebugLevel();
        sink.SetMaxLength(MaxLength);
        global.AddAppender(&sink);
        return &sink;
    }();
    return *appender;
}

void TDebugHelper::Install() {
    Appender();
}

std::string TDebugHelper::GetText() {
    return Appender().GetText();
}

void TDebugHelper::Clear() {
    Appender().Clear();
}

}  // namespace quarnel
