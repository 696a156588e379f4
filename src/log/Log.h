#pragma once
// Named, levelled loggers and their sinks.
//
// A logger hands each message to the sinks attached to it whose level the message reaches, in
// the order of attachment, with the level prefix ("[error]" and a tab, ...) in front. Loggers
// do not own their sinks; a sink detaches itself from every logger when it is destroyed, so no
// message ever reaches a freed sink.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace quarnel {

using TLogLevel = uint8_t;
inline constexpr TLogLevel llDebug = 0;
inline constexpr TLogLevel llInfo = 1;
inline constexpr TLogLevel llWarn = 2;
inline constexpr TLogLevel llError = 3;
inline constexpr TLogLevel llFatal = 4;

// "[fatal]", "[error]", "[warn]", "[info]", else "[debug]", each followed by a tab.
std::string LevelPrefix(TLogLevel level);

class TLogger;

class TLogAppender {
  public:
    TLogAppender() = default;
    virtual ~TLogAppender();
    TLogAppender(const TLogAppender&) = delete;
    TLogAppender& operator=(const TLogAppender&) = delete;

    // Receives the prefixed message text.
    virtual void Append(const std::string& text) = 0;

    TLogLevel Level() const { return level_; }
    void SetLevel(TLogLevel level) { level_ = level; }
    void SetDebugLevel() { level_ = llDebug; }
    void SetInfoLevel() { level_ = llInfo; }
    void SetErrorLevel() { level_ = llError; }

    // Removes the sink from every logger it is attached to.
    void DetachFromAll();

  private:
    friend class TLogger;
    TLogLevel level_ = llDebug;
    // One entry per attachment.
    std::vector<TLogger*> loggers_;
};

// Appends each message as one timestamped line to a file (nothing when the name is empty).
class TFileLogAppender : public TLogAppender {
  public:
    explicit TFileLogAppender(std::string fileName) : fileName_(std::move(fileName)) {}
    ~TFileLogAppender() override;
    void Append(const std::string& text) override;
    const std::string& FileName() const { return fileName_; }

  private:
    std::string fileName_;
};

// Writes each message as one line to a stream (standard error for the command line), so a
// run without a log file still says why it failed.
class TStreamLogAppender : public TLogAppender {
  public:
    explicit TStreamLogAppender(std::FILE* stream) : stream_(stream) {}
    ~TStreamLogAppender() override;
    void Append(const std::string& text) override;

  private:
    std::FILE* stream_;
};

// Keeps the messages as text lines ("timestamp<TAB>text"). With a MaxLength (in UTF-16
// characters, 0 = no cap) the text is cut to its last MaxLength characters, "......" first,
// once every 1001 appends.
class TMemoryLogAppender : public TLogAppender {
  public:
    TMemoryLogAppender() = default;
    ~TMemoryLogAppender() override;
    void Append(const std::string& text) override;
    // All lines, each followed by CR LF.
    std::string GetText() const;
    // Removes the lines; the append counter keeps its value.
    void Clear() { lines_.clear(); }

    int32_t MaxLength() const { return maxLength_; }
    void SetMaxLength(int32_t maxLength) { maxLength_ = maxLength; }
    int32_t Counter() const { return counter_; }
    const std::vector<std::string>& Lines() const { return lines_; }

  private:
    int32_t counter_ = 0;
    std::vector<std::string> lines_;
    int32_t maxLength_ = 0;
};

class TLogger {
  public:
    TLogger() = default;
    ~TLogger();
    TLogger(const TLogger&) = delete;
    TLogger& operator=(const TLogger&) = delete;

    // The same sink may be attached several times, to one or several loggers.
    void AddAppender(TLogAppender* appender);
    // Removes every attachment of the sink.
    void RemoveAppender(TLogAppender* appender);
    const std::vector<TLogAppender*>& Appenders() const { return appenders_; }

    // An error of a sink (an unwritable log file) propagates to the caller.
    void Log(TLogLevel level, const std::string& text);
    void Debug(const std::string& text) { Log(llDebug, text); }
    void Info(const std::string& text) { Log(llInfo, text); }
    void Error(const std::string& text) { Log(llError, text); }

  private:
    std::vector<TLogAppender*> appenders_;
};

// The process-wide registry of loggers, which owns them.
class TLog {
  public:
    TLog() = delete;
    // The logger of that name (compared without regard to case); made and registered under
    // the given spelling when missing.
    static TLogger& GetLogger(std::string_view name);
    static TLogger& Global() { return GetLogger("Global"); }
};

}  // namespace quarnel
