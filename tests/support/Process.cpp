/*
 * Starts a program with fork and execve, with its output going to a file, and tracks its end
 * through waitpid. The arguments and environment are built before the fork, so the child only
 * calls dup2, execve and _exit. Wait reaps through WaitFor and records the status once. Running,
 * Signal and the destructor check reaped_, so a reaped pid is not signalled or waited for again.
 */
#include "support/Process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

extern char** environ;

namespace quarnel::test {

TChildProcess::TChildProcess(const std::string& program, const std::vector<std::string>& args,
                             const std::vector<std::string>& env, const std::string& outputFile) {
    // Everything the child needs is made before the fork.
    std::vector<std::string> argStrings = {program};
    argStrings.insert(argStrings.end(), args.begin(), args.end());
    std::vector<std::string> envStrings;
    // Matches by the name before '='. An env entry "HOME" drops the inherited HOME and is not
    // added itself, while "A=1" replaces any inherited A.
    const auto overridden = [&env](const std::string& entry) {
        const std::string name = entry.substr(0, entry.find('='));
        for (const auto& e : env)
            if (e.substr(0, e.find('=')) == name) return true;
        return false;
    };
    for (char** e = environ; *e != nullptr; ++e)
        if (!overridden(*e)) envStrings.emplace_back(*e);
    for (const auto& e : env)
        if (e.find('=') != std::string::npos) envStrings.push_back(e);
    std::vector<char*> argv, envp;
    for (auto& s : argStrings) argv.push_back(s.data());
    argv.push_back(nullptr);
    for (auto& s : envStrings) envp.push_back(s.data());
    envp.push_back(nullptr);
    // O_CLOEXEC closes this descriptor at execve, while the child's dup2 copies on standard output
    // and standard error stay open.
    const int out = ::open(outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (out < 0) throw std::runtime_error("cannot open " + outputFile);
    // execve does no PATH search, so program must be a path. On failure the child leaves through
    // _exit(127), without running the parent's exit handlers.
    pid_ = ::fork();
    if (pid_ == 0) {
        ::dup2(out, STDOUT_FILENO);
        ::dup2(out, STDERR_FILENO);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(out);
    if (pid_ < 0) throw std::runtime_error("cannot fork");
}

TChildProcess::~TChildProcess() {
    // Kills the child and reaps it so that no zombie remains.
    if (pid_ > 0 && !reaped_) {
        ::kill(pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
}

bool TChildProcess::Running() {
    if (reaped_) return false;
    return !Wait(0);
}

void TChildProcess::Signal(int signal) {
    if (!reaped_) ::kill(pid_, signal);
}

// The exit code is -1 when the child did not exit normally. The terminating signal is 0 unless a
// signal ended it.
bool TChildProcess::Wait(double seconds) {
    if (reaped_) return true;
    return WaitFor(seconds, [this] {
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) != pid_) return false;
        reaped_ = true;
        exited_ = WIFEXITED(status);
        code_ = exited_ ? WEXITSTATUS(status) : -1;
        signal_ = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
        return true;
    });
}

std::string TChildProcess::CommandLine() const {
    std::ifstream in("/proc/" + std::to_string(pid_) + "/cmdline", std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // NUL separates the arguments and also ends the last one, so the text ends with a blank.
    for (char& c : text)
        if (c == '\0') c = ' ';
    return text;
}

}  // namespace quarnel::test
