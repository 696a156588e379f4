#pragma once
// A child process of a test: the built program started without waiting for it, so that a test
// can look at it (/proc/<pid>/...) and signal it while it runs.
#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

namespace quarnel::test {

class TChildProcess {
  public:
    // Starts `program` with the arguments, the test's environment plus `env` (NAME=VALUE
    // entries; an entry "NAME" alone removes that variable), standard output and standard error
    // going to `outputFile`.
    TChildProcess(const std::string& program, const std::vector<std::string>& args,
                  const std::vector<std::string>& env, const std::string& outputFile);
    // Kills a child still running and reaps it.
    ~TChildProcess();
    TChildProcess(const TChildProcess&) = delete;
    TChildProcess& operator=(const TChildProcess&) = delete;

    pid_t Pid() const { return pid_; }
    bool Running();
    void Signal(int signal);
    // Waits at most `seconds` for the end. True when it ended; then ExitedNormally, ExitCode
    // and TermSignal tell how.
    bool Wait(double seconds);
    bool ExitedNormally() const { return exited_; }
    int ExitCode() const { return code_; }
    int TermSignal() const { return signal_; }
    // The process's argument list as /proc/<pid>/cmdline shows it, NULs turned into blanks.
    std::string CommandLine() const;

  private:
    pid_t pid_ = -1;
    bool reaped_ = false;
    bool exited_ = false;
    int code_ = -1;
    int signal_ = 0;
};

// Polls `done` every 20 ms for at most `seconds`; true once it held.
template <typename Condition>
bool WaitFor(double seconds, Condition done);

}  // namespace quarnel::test

#include <chrono>
#include <thread>

template <typename Condition>
bool quarnel::test::WaitFor(double seconds, Condition done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        if (done()) return true;
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}
