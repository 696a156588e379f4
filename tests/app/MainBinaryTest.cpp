// Runs the built program.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <regex>
#include <string>

#include "support/TempDir.h"

namespace quarnel {
namespace {

using test::ReadFileBytes;
using test::TempDir;
using test::WriteFileBytes;

struct Outcome {
    int status = -1;
    std::string output;
};

// Runs the program with its settings folder in `config`; the arguments are shell-quoted here.
// No display is passed on: without arguments the desktop build would otherwise open its window
// and wait for a user.
Outcome RunProgram(const std::string& config, const std::string& args) {
    std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM XDG_CONFIG_HOME='" +
                          config + "' '" QUARNEL_BINARY_DIR "/quarnel' " + args + " 2>&1";
    Outcome outcome;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return outcome;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe)) outcome.output += buffer;
    int raw = ::pclose(pipe);
    outcome.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return outcome;
}

TEST(MainBinary, OnlyALogFileLogsTheSourceLogonFailure) {
    TempDir dir;
    std::string log = dir.file("x.log");
    Outcome run = RunProgram(dir.path().string(), "'logfile=" + log + "'");
    EXPECT_EQ(run.status, 2) << run.output;
    std::string text = ReadFileBytes(log);
    EXPECT_TRUE(std::regex_match(
        text, std::regex("\\[\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d:\\d{3}\\] \\[error\\]\t"
                         "Can not logon Source DB, no cmd params, no ini values\\.\r\n")))
        << text;
    // The start-up created the per-user settings with an empty NotShowLaunch.
    EXPECT_NE(ReadFileBytes(dir.file("Quarnel/registry.ini")).find("NotShowLaunch="),
              std::string::npos);
}

TEST(MainBinary, ExitStatusesOfTheModes) {
    TempDir dir;
    struct Case {
        std::string args;
        int status;
        const char* outputHas;
    } cases[] = {
        {"--help", 0, "logfile="},
        {"--version", 0, "quarnel "},
        {"", 2, "the window mode needs a display"},
        {"'logfile=" + dir.file("no/such/dir/x.log") + "'", 2, "Cannot open log file"},
        {"unknown", 2, ""},
    };
    for (const auto& c : cases) {
        Outcome run = RunProgram(dir.path().string(), c.args);
        EXPECT_EQ(run.status, c.status) << c.args << "\n" << run.output;
        EXPECT_NE(run.output.find(c.outputHas), std::string::npos) << c.args << "\n" << run.output;
    }
}

TEST(MainBinary, SettingsFolders) {
    TempDir dir;
    // A configuration folder that does not exist yet is made, and the run goes on.
    Outcome run = RunProgram(dir.file("new/config"), "logfile=" + dir.file("run.log"));
    EXPECT_EQ(run.status, 2) << run.output;
    EXPECT_TRUE(std::filesystem::is_directory(dir.file("new/config/Quarnel")));
    EXPECT_NE(ReadFileBytes(dir.file("run.log")).find("Can not logon Source DB"),
              std::string::npos);

    // One that cannot be made stops the start with its name.
    WriteFileBytes(dir.file("file"), "x");
    run = RunProgram(dir.file("file/config"), "logfile=");
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.output.find("Cannot create \"" + dir.file("file/config") + "/Quarnel\""),
              std::string::npos)
        << run.output;
}

}  // namespace
}  // namespace quarnel
