#pragma once
// The debug memory sink of the whole run: attached to "Global" at debug level at start-up,
// capped at 524288 characters; read by the log window and the exception report.
#include <string>

namespace quarnel {

class TMemoryLogAppender;

class TDebugHelper {
  public:
    static constexpr int MaxLength = 524288;

    TDebugHelper() = delete;
    // Makes the sink and attaches it to "Global" (once; later calls do nothing).
    static void Install();
    // The sink, made and attached on first use.
    static TMemoryLogAppender& Appender();
    static std::string GetText();
    static void Clear();
};

}  // namespace quarnel
