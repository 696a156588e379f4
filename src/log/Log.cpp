/*
 * Loggers and sinks point at each other through two lists, TLogger::appenders_ and
 * TLogAppender::loggers_, which AddAppender and RemoveAppender keep in step, so either side can
 * undo the link when it is destroyed. Log hands a message that carries its level prefix to each
 * attached sink whose level the message reaches. The registry owns the loggers through unique_ptr
 * in a function-local static and finds them by a linear scan.
 */
#include "log/Log.h"

#include <algorithm>

#include "log/LogUtil.h"
#include "util/MyIniFile.h"
#include "util/Utf16.h"

namespace quarnel {

std::string LevelPrefix(TLogLevel level) {
    switch (level) {
        case llFatal:
            return "[fatal]\t";
        case llError:
            return "[error]\t";
        case llWarn:
            return "[warn]\t";
        case llInfo:
            return "[info]\t";
        default:
            return "[debug]\t";
    }
}

// When a derived destructor has already called DetachFromAll, loggers_ is empty by now and this
// call does nothing.
TLogAppender::~TLogAppender() {
    DetachFromAll();
}

void TLogAppender::DetachFromAll() {
    // RemoveAppender edits loggers_, so work on a copy.
    std::vector<TLogger*> loggers = loggers_;
    // RemoveAppender drops every entry of that logger from loggers_, so for a sink attached twice
    // to one logger the first call does all the work and the second finds nothing.
    for (TLogger* logger : loggers) logger->RemoveAppender(this);
    loggers_.clear();
}

// Detach before the members go, so a logger never sees a half-destroyed sink.
TFileLogAppender::~TFileLogAppender() {
    DetachFromAll();
}

void TFileLogAppender::Append(const std::string& text) {
    if (!fileName_.empty()) AppendLogLine(fileName_, text);
}

TStreamLogAppender::~TStreamLogAppender() {
    DetachFromAll();
}

void TStreamLogAppender::Append(const std::string& text) {
    std::fprintf(stream_, "%s\n", text.c_str());
    std::fflush(stream_);
}

TMemoryLogAppender::~TMemoryLogAppender() {
    DetachFromAll();
}

std::string TMemoryLogAppender::GetText() const {
    std::string text;
    for (const auto& line : lines_) {
        text += line;
        text += "\r\n";
    }
    return text;
}

void TMemoryLogAppender::Append(const std::string& text) {
    lines_.push_back(FormatLogTimestamp(std::chrono::system_clock::now()) + "\t" + text);
    if (maxLength_ == 0) return;
    // Trimming runs only on the 1001st append: counter_ counts from 0 to 1000 and then resets to 0
    // here, and Clear does not reset it.
    if (counter_ < 1000) {
        ++counter_;
        return;
    }
    counter_ = 0;
    std::string whole = GetText();
    // With MaxLength 1000, a 1500-character text becomes "......" plus its last 994 characters,
    // 1000 in all; cap is held at 6 or more so that cap - 6 cannot wrap around for a MaxLength
    // from 1 to 5.
    const auto cap = static_cast<std::size_t>(maxLength_ > 6 ? maxLength_ : 6);
    if (Utf16Length(whole) <= static_cast<std::size_t>(maxLength_)) return;
    std::string kept = "......" + Utf16Right(whole, cap - 6);
    // Split at line breaks as a text list does: CR LF, CR or LF; no empty line after the
    // final break.
    lines_.clear();
    std::size_t start = 0;
    // The cut usually lands inside a line, so the first line starts with "......"; "a\r\nb\r\n"
    // splits into "a" and "b", and the loop ends at the final break.
    while (start < kept.size()) {
        std::size_t end = kept.find_first_of("\r\n", start);
        if (end == std::string::npos) {
            lines_.push_back(kept.substr(start));
            break;
        }
        lines_.push_back(kept.substr(start, end - start));
        start = end + 1;
        if (kept[end] == '\r' && start < kept.size() && kept[start] == '\n') ++start;
    }
}

TLogger::~TLogger() {
    // appenders_ has one entry per attachment and each pass erases one matching entry, so a sink
    // attached twice loses both of its entries for this logger.
    for (TLogAppender* appender : appenders_) {
        auto& list = appender->loggers_;
        auto it = std::find(list.begin(), list.end(), this);
        if (it != list.end()) list.erase(it);
    }
}

void TLogger::AddAppender(TLogAppender* appender) {
    if (appender == nullptr) return;
    appenders_.push_back(appender);
    appender->loggers_.push_back(this);
}

void TLogger::RemoveAppender(TLogAppender* appender) {
    // Erase-remove drops every attachment on both sides at once.
    appenders_.erase(std::remove(appenders_.begin(), appenders_.end(), appender), appenders_.end());
    auto& list = appender->loggers_;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

void TLogger::Log(TLogLevel level, const std::string& text) {
    // A copy: a sink may be detached while the message is being handed out.
    std::vector<TLogAppender*> appenders = appenders_;
    std::string prefixed;
    for (TLogAppender* appender : appenders) {
        // Levels rise from debug 0 to fatal 4, so a sink at llError (3) skips an Info (1) message.
        if (appender->Level() > level) continue;
        // The copy still lists sinks that an earlier Append in this loop detached; those are
        // skipped.
        if (std::find(appenders_.begin(), appenders_.end(), appender) == appenders_.end()) continue;
        // The prefixed text is built once, and only when some sink takes the message.
        if (prefixed.empty()) prefixed = LevelPrefix(level) + text;
        appender->Append(prefixed);
    }
}

namespace {

struct LoggerRegistry {
    std::vector<std::pair<std::string, std::unique_ptr<TLogger>>> loggers;
    ~LoggerRegistry() {
        // Loggers are freed in registration order, then the list.
        for (auto& entry : loggers) entry.second.reset();
    }
};

LoggerRegistry& Registry() {
    static LoggerRegistry registry;
    return registry;
}

}  // namespace

TLogger& TLog::GetLogger(std::string_view name) {
    auto& registry = Registry();
    for (auto& [key, logger] : registry.loggers) {
        // SameText ignores case, so "global" returns the logger registered as "Global".
        if (SameText(key, name)) return *logger;
    }
    // Each logger lives behind a unique_ptr, so the references handed out stay valid when the
    // vector grows.
    registry.loggers.emplace_back(std::string(name), std::make_unique<TLogger>());
    return *registry.loggers.back().second;
}

}  // namespace quarnel
