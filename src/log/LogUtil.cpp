/*
 * Formats local-time timestamps and appends log lines. Every append goes through one
 * function-local mutex, so two threads of this process never write into the file at once. Each
 * call opens the file, writes and closes it.
 */
#include "log/LogUtil.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <stdexcept>

#include "util/RegionalSettings.h"

namespace quarnel {

namespace {

std::mutex& LogFileMutex() {
    static std::mutex mutex;
    return mutex;
}

}  // namespace

std::string FormatLogTimestamp(std::chrono::system_clock::time_point when, char sep) {
    using namespace std::chrono;
    std::time_t seconds = system_clock::to_time_t(when);
    auto millis = duration_cast<milliseconds>(when.time_since_epoch()).count() % 1000;
    // A negative count keeps its sign under %, so a time 1 ms before 1970 gives -1, which is moved
    // to 999.
    if (millis < 0) millis += 1000;
    std::tm local{};
    // localtime_r is the POSIX reentrant form, so threads formatting at once do not share one
    // result buffer.
    localtime_r(&seconds, &local);
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d%c%02d%c%02d%c%03d",
                  local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, sep,
                  local.tm_min, sep, local.tm_sec, sep, static_cast<int>(millis));
    return buffer;
}

std::string FormatLogTimestamp(std::chrono::system_clock::time_point when) {
    return FormatLogTimestamp(when, GetRegionalSettings().timeSeparator);
}

void AppendLogLine(const std::string& fileName, const std::string& text) {
    if (fileName.empty()) return;
    std::lock_guard<std::mutex> lock(LogFileMutex());
    std::string line =
        "[" + FormatLogTimestamp(std::chrono::system_clock::now()) + "] " + text + "\r\n";
    std::FILE* file = std::fopen(fileName.c_str(), "ab");
    if (file == nullptr) {
        throw std::runtime_error("Cannot open log file \"" + fileName +
                                 "\": " + std::strerror(errno));
    }
    std::size_t written = std::fwrite(line.data(), 1, line.size(), file);
    // errno is saved before fclose can overwrite it; the message uses the errno of the write when
    // the write fell short, else that of the close.
    int writeErrno = errno;
    bool closed = std::fclose(file) == 0;
    if (written != line.size() || !closed) {
        throw std::runtime_error("Cannot write log file \"" + fileName + "\": " +
                                 std::strerror(written != line.size() ? writeErrno : errno));
    }
}

}  // namespace quarnel
