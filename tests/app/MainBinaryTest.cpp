// Runs the built program.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <string>

#include "support/Process.h"
#include "support/TempDir.h"

namespace quarnel {
namespace {

using test::ReadFileBytes;
using test::TChildProcess;
using test::TempDir;
using test::WaitFor;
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
        // Without a log file the reason still reaches standard error.
        {"'sqlite_database=" + dir.file("none.db") + "' Host=127.0.0.1 Port=1", 2,
         "Cannot connect to 127.0.0.1:1"},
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

// A server that takes connections (the system completes them) and never says a word.
class SilentServer {
  public:
    SilentServer() {
        handle_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (::bind(handle_, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
            ::listen(handle_, 16) == 0 &&
            ::getsockname(handle_, reinterpret_cast<sockaddr*>(&address), &size) == 0)
            port = ntohs(address.sin_port);
    }
    ~SilentServer() { ::close(handle_); }
    int port = 0;

  private:
    int handle_ = -1;
};

TEST(MainBinary, ASilentServerEndsTheRunWithinTheTimeoutNamingServerAndTimeout) {
    TempDir dir;
    SilentServer server;
    ASSERT_NE(server.port, 0);
    const std::string where = "127.0.0.1:" + std::to_string(server.port);
    const std::string session = dir.file("silent.uld");
    WriteFileBytes(session, "[SourceDB]\r\nDBType=Mongo\r\nHost=127.0.0.1\r\nPort=" +
                                std::to_string(server.port) +
                                "\r\nDatabase=x\r\nConnectTimeoutMS=1000\r\n");
    const std::string uri = "'uri=mongodb://" + where + "/x?connectTimeoutMS=";
    const std::string target = " 'sqlite_database=" + dir.file("t.db") + "'";
    const std::string args[] = {
        // On its own, in the connection string, and the argument winning over the string.
        "Host=127.0.0.1 Port=" + std::to_string(server.port) + " Database=x connectTimeoutMS=1000" +
            target,
        uri + "1000'" + target,
        uri + "60000' connectTimeoutMS=1000" + target,
        // From the session file's section.
        "'session=" + session + "'",
    };
    for (const std::string& a : args) {
        SCOPED_TRACE(a);
        const std::string log = dir.file("silent.log");
        std::filesystem::remove(log);
        const auto start = std::chrono::steady_clock::now();
        const Outcome run = RunProgram(dir.path().string(), a + " 'logfile=" + log + "'");
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_EQ(run.status, 2) << run.output;
        EXPECT_LT(seconds, 8.0);
        const std::string text = ReadFileBytes(log);
        // What it waited for is in the log before the failure.
        const std::size_t waiting =
            text.find("] [info]\tConnecting to " + where + " (timeout 1 s)\r\n");
        const std::size_t failure = text.find(where + ": no answer within 1 s");
        EXPECT_NE(waiting, std::string::npos) << text;
        EXPECT_NE(failure, std::string::npos) << text;
        EXPECT_LT(waiting, failure) << text;
    }
}

TEST(MainBinary, PasswordsLeaveTheArgumentListAsSoonAsTheyAreRead) {
    TempDir dir;
    // The log is a pipe that nobody reads yet: the run stops at its first log line, after the
    // arguments were read, and stays there while the test looks at it.
    const std::string fifo = dir.file("run.log");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    TChildProcess run(QUARNEL_BINARY_DIR "/quarnel",
                      {"logfile=" + fifo, "Password=topsecret1", "sqlite_password=topsecret2",
                       "uri=mongodb://user:topsecret3@localhost/db", "Host=localhost"},
                      {"XDG_CONFIG_HOME=" + dir.path().string(), "DISPLAY", "WAYLAND_DISPLAY"},
                      dir.file("output"));
    std::string seen;
    const bool wiped = WaitFor(20, [&] {
        seen = run.CommandLine();
        return seen.find("Password=*") != std::string::npos &&
               seen.find("topsecret") == std::string::npos;
    });
    EXPECT_TRUE(wiped) << seen;
    EXPECT_TRUE(run.Running());
    EXPECT_NE(seen.find("Password=********** sqlite_password=********** "
                        "uri=mongodb://user:**********@localhost/db Host=localhost"),
              std::string::npos)
        << seen;
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    ASSERT_TRUE(run.Wait(20));
    ::close(reader);
    EXPECT_EQ(run.ExitCode(), 2) << ReadFileBytes(dir.file("output"));
}

TEST(MainBinary, AStopSignalEndsTheWindowModeCleanly) {
    TempDir dir;
    TChildProcess gui(QUARNEL_BINARY_DIR "/quarnel", {},
                      {"XDG_CONFIG_HOME=" + dir.path().string(), "QT_QPA_PLATFORM=offscreen",
                       "DISPLAY", "WAYLAND_DISPLAY"},
                      dir.file("output"));
    // The per-user store is written at start-up, after the handlers are in place.
    ASSERT_TRUE(WaitFor(30, [&] {
        return std::filesystem::exists(dir.file("Quarnel/registry.ini"));
    })) << ReadFileBytes(dir.file("output"));
    if (!gui.Running())
        GTEST_SKIP() << "no window mode in this build: " << ReadFileBytes(dir.file("output"));
    gui.Signal(SIGTERM);
    ASSERT_TRUE(gui.Wait(30)) << "still running after SIGTERM";
    EXPECT_TRUE(gui.ExitedNormally()) << "ended by signal " << gui.TermSignal();
    EXPECT_EQ(gui.ExitCode(), 0) << ReadFileBytes(dir.file("output"));
}

}  // namespace
}  // namespace quarnel
