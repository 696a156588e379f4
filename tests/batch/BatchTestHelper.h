#pragma once
// Running scripts and programs in batch tests, and the fakes they run.
#include <string>
#include <vector>

namespace quarnel::test {

// Runs the program with the arguments (no shell in between) and returns its exit status.
int RunAndWait(const std::vector<std::string>& argv);

// Writes an executable /bin/sh script.
void WriteExecutable(const std::string& path, const std::string& text);

// A fake program that writes each of its arguments on one line into `argsFile`.
void WriteFakeProgram(const std::string& path, const std::string& argsFile);

// A fake crontab program keeping its table in `tableFile`. "-l" prints the table, or reports
// "no crontab for tester" with status 1 when there is none; "-" replaces it from standard input.
// When `failFile` exists, both fail with its content on standard error and status 1.
void WriteFakeCrontab(const std::string& path, const std::string& tableFile,
                      const std::string& failFile);

}  // namespace quarnel::test
