#include "BatchTestHelper.h"

#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <stdexcept>

#include "batch/BatchOptions.h"
#include "support/TempDir.h"

extern char** environ;

namespace quarnel::test {

int RunAndWait(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0].c_str(), nullptr, nullptr, args.data(), environ) != 0)
        throw std::runtime_error("cannot start " + argv[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void WriteExecutable(const std::string& path, const std::string& text) {
    WriteFileBytes(path, text);
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
}

void WriteFakeProgram(const std::string& path, const std::string& argsFile) {
    WriteExecutable(path, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > " +
                              ShellQuote(argsFile) + "\n");
}

void WriteFakeCrontab(const std::string& path, const std::string& tableFile,
                      const std::string& failFile) {
    const std::string t = ShellQuote(tableFile);
    const std::string f = ShellQuote(failFile);
    WriteExecutable(path,
                    "#!/bin/sh\n"
                    "if [ -f " +
                        f + " ]; then cat " + f +
                        " >&2; exit 1; fi\n"
                        "case \"$1\" in\n"
                        "-l) if [ -f " +
                        t + " ]; then cat " + t +
                        "; else echo 'no crontab for tester' >&2; exit 1; fi ;;\n"
                        "-) cat > " +
                        t +
                        " ;;\n"
                        "*) echo \"bad argument $1\" >&2; exit 2 ;;\n"
                        "esac\n");
}

}  // namespace quarnel::test
