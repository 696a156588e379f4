#pragma once
// The shared routine that appends one timestamped line to a log file.
#include <chrono>
#include <string>

namespace quarnel {

// "yyyy-mm-dd hh:mm:ss:zzz" in local time; the three colons are the regional time separator.
std::string FormatLogTimestamp(std::chrono::system_clock::time_point when);
std::string FormatLogTimestamp(std::chrono::system_clock::time_point when, char timeSeparator);

// Appends "[" timestamp "] " text CR LF to the file, creating it when missing, under one
// process-wide lock; the file is closed before the call returns. Nothing happens when the
// name is empty. Raises an error when the file cannot be opened or written.
void AppendLogLine(const std::string& fileName, const std::string& text);

}  // namespace quarnel
