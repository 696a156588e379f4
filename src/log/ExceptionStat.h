#pragma once
// The error memory sink of a window-mode run: tells the conversion executor whether errors
// were logged, and reports them through a show hook (the exception report window).
#include <functional>
#include <string>

namespace quarnel {

class TMemoryLogAppender;

class TExceptionStat {
  public:
    static constexpr int MaxLength = 1024;
    using ShowHook = std::function<void(const std::string& message)>;

    TExceptionStat() = delete;
    // Makes the sink at error level and attaches it to "Global" (a second call does nothing).
    static void Create();
    // Detaches and frees the sink.
    static void Free();
    static bool Exists();
    // The sink exists and its text is not empty.
    static bool HasErrors();
    // Clears the sink when it exists.
    static void Clear();
    // When there are errors: shows the message through the hook, then clears the sink.
    static void ReportIfErrors(const std::string& message);
    // The window that reports an error message; none shows nothing.
    static void SetShowHook(ShowHook hook);
    static TMemoryLogAppender* Appender();
};

}  // namespace quarnel
