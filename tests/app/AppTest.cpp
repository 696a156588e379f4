/*
 * Tests the application object. They cover how its name comes from the program path, its accessors
 * when no instance exists, the order of its start-up and shutdown hooks, its exit status and log
 * output, the exception log in window mode, its system information and its database kind names.
 * TestApp derives from TBrevand and writes each make and free hook into a shared Journal. It can
 * throw at one named step and returns logon objects with a fixed result, so the tests can check
 * call order and failure paths without a database.
 */
#include "app/App.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "app/Brevand.h"
#include "log/ExceptionStat.h"
#include "log/Log.h"
#include "support/TempDir.h"
#include "util/GlobalStores.h"
#include "util/RegionalSettings.h"
#include "support/ScopedEnv.h"

namespace quarnel {
namespace {

using test::ReadFileBytes;
using test::ScopedEnv;
using test::TempDir;

TEST(AppName, FirstExeRemovedCaseSensitive) {
    struct Case {
        const char* path;
        const char* name;
    } cases[] = {
        {"/usr/bin/quarnel", "quarnel"},
        {"Tool.EXE", "Tool.EXE"},
        {"my.exe.exe", "my.exe"},
        {"./a/b/x.exe", "x"},
        {"", ""},
        {"my.exec", "myc"},
    };
    // Only a lower-case ".exe" is removed, and only its first occurrence, wherever it sits:
    // "my.exec" becomes "myc", "my.exe.exe" keeps one ".exe", and "Tool.EXE" stays whole.
    for (const auto& c : cases) EXPECT_EQ(AppNameFromPath(c.path), c.name) << c.path;
}

TEST(AppAccessors, RaiseWhenNoApplicationObjectExists) {
    ASSERT_FALSE(TApp::Exists());
    struct Case {
        std::function<void()> call;
        const char* message;
    } cases[] = {
        {[] { TApp::Instance(); }, "TApp not create."},
        {[] { TConvertApp::Instance(); }, "TConvertApp not create."},
        {[] { TBrevand::Instance(); }, "TBrevand not create."},
    };
    for (const auto& c : cases) {
        try {
            c.call();
            // Reached only when the accessor returns instead of raising.
            ADD_FAILURE() << "no error for " << c.message;
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
    EXPECT_FALSE(IsGUIMode());
}

// Records the order of the making and freeing hooks, and stands in for the logons.
struct Journal {
    std::vector<std::string> steps;
};

class TestApp : public TBrevand {
  public:
    // failAt names the step whose hook throws. Left empty, no step fails.
    TestApp(std::vector<std::string> args, Journal& journal, std::string failAt = {})
        : TBrevand(std::move(args)), journal_(journal), failAt_(std::move(failAt)) {}
    ~TestApp() override {
        Shutdown();
        // Pushed after Shutdown, so the journal shows destruction after every free hook.
        journal_.steps.push_back("destroyed");
    }

    bool sourceLogonOk = true;

  protected:
    void Step(const std::string& name) {
        journal_.steps.push_back(name);
        // The step is recorded before it throws, so the failing step appears in the journal.
        if (name == failAt_) throw std::runtime_error("cannot make " + name);
    }
    void CreateSessionObjectFactory() override { Step("make session object factory"); }
    void FreeSessionObjectFactory() override { Step("free session object factory"); }
    void CreateObjectFactories() override { Step("make object factories"); }
    void FreeObjectFactories() override { Step("free object factories"); }
    void CreateBatchFileCreator() override { Step("make batch-file creator"); }
    void FreeBatchFileCreator() override { Step("free batch-file creator"); }
    void CreateSessionManager() override { Step("make session manager"); }
    void FreeSessionManager() override { Step("free session manager"); }

    class Logon : public ICmdLineLogon {
      public:
        explicit Logon(bool ok) : ok_(ok) {}
        bool LogonFromCmdLine(const std::vector<std::string>&) override { return ok_; }
        bool LogonFromIni(const std::string&, const std::string&) override { return ok_; }

      private:
        bool ok_;
    };
    std::unique_ptr<ICmdLineLogon> MakeSourceLogon() override {
        return std::make_unique<Logon>(sourceLogonOk);
    }
    std::unique_ptr<ICmdLineLogon> MakeTargetLogon() override {
        return std::make_unique<Logon>(true);
    }

  private:
    Journal& journal_;
    std::string failAt_;
};

TEST(App, ConstructionAndShutdownOrder) {
    Journal journal;
    // Not deleted here, because Run frees the object, as the Exists check after it confirms.
    auto* app = new TestApp({"/bin/quarnel", "database=d"}, journal);
    app->Initialize();
    EXPECT_EQ(&TApp::Instance(), app);
    EXPECT_EQ(&TConvertApp::Instance(), app);
    EXPECT_EQ(&TBrevand::Instance(), app);
    EXPECT_TRUE(app->IsCmdLineMode());
    EXPECT_EQ(app->AppName(), "quarnel");
    EXPECT_FALSE(GetDateTimeFieldsAsText());
    EXPECT_EQ(app->Run(), 0);  // frees the object
    EXPECT_FALSE(TApp::Exists());
    EXPECT_THROW(TBrevand::Instance(), std::runtime_error);
    // The hooks are freed in a different order from the one they were made in: the session manager
    // is freed before the batch-file creator.
    EXPECT_EQ(journal.steps,
              (std::vector<std::string>{
                  "make session object factory", "make object factories", "make batch-file creator",
                  "make session manager", "free session object factory", "free object factories",
                  "free session manager", "free batch-file creator", "destroyed"}));
}

TEST(App, ASecondApplicationObjectAborts) {
    Journal journal;
    TestApp first({"q"}, journal);
    // A second construction raises EAbort while the first instance is alive, and Instance still
    // returns the first.
    EXPECT_THROW(TestApp({"q"}, journal), EAbort);
    EXPECT_EQ(&TApp::Instance(), &first);
}

TEST(App, AFailingStartUpStepShowsItsErrorAndAborts) {
    std::vector<std::string> shown;
    TApp::SetShowErrorHook([&](const std::string& m) { shown.push_back(m); });
    Journal journal;
    {
        // The shown message is "cannot make " plus the step name, which is why "make" appears
        // twice in the expected text.
        auto app = std::make_unique<TestApp>(std::vector<std::string>{"q", "x=1"}, journal,
                                             "make object factories");
        // The app is destroyed when this scope ends, so the journal's last step is "destroyed"
        // even though Initialize failed.
        EXPECT_THROW(app->Initialize(), EAbort);
    }
    TApp::SetShowErrorHook(nullptr);
    EXPECT_EQ(shown, (std::vector<std::string>{"cannot make make object factories"}));
    EXPECT_FALSE(TApp::Exists());
    EXPECT_EQ(journal.steps.back(), "destroyed");
}

TEST(App, CommandLineRunExitStatusAndStartLine) {
    TempDir dir;
    std::string log = dir.file("run.log");
    TMemoryLogAppender global;
    TLog::Global().AddAppender(&global);
    Journal journal;
    // The name "Tool" comes from "/x/Tool.exe". The start line goes to the global appender, and
    // the logon error goes to the given log file.
    auto* app = new TestApp({"/x/Tool.exe", "logfile=" + log}, journal);
    app->Initialize();
    EXPECT_EQ(app->Run(), 2);  // no logon settings anywhere
    EXPECT_NE(global.GetText().find("[debug]\tStart Tool\r\n"), std::string::npos);
    EXPECT_TRUE(ReadFileBytes(log).ends_with(
        "] [error]\tCan not logon Source DB, no cmd params, no ini values.\r\n"));
    EXPECT_FALSE(TExceptionStat::Exists());
    EXPECT_FALSE(IsGUIMode());

    // Created only after Run has freed the first object, so it does not abort as a second
    // instance. A database setting with a failing logon also exits with 2.
    auto* failing = new TestApp({"q", "database=d"}, journal);
    failing->sourceLogonOk = false;
    failing->Initialize();
    EXPECT_EQ(failing->Run(), 2);
}

TEST(App, AnUnwritableLogFileEndsInTheRunGuard) {
    TMemoryLogAppender global;
    TLog::Global().AddAppender(&global);
    TempDir dir;
    Journal journal;
    // The log file's directory does not exist. Run still returns 2, and the open failure goes to
    // the global log.
    auto* app = new TestApp({"q", "logfile=" + dir.file("missing/dir/x.log")}, journal);
    app->Initialize();
    EXPECT_EQ(app->Run(), 2);
    EXPECT_NE(global.GetText().find("[debug]\tCannot open log file"), std::string::npos);
}

TEST(App, WindowModeSinksLiveOnlyDuringTheRun) {
    TempDir dir;
    // The exception log is written under XDG_CONFIG_HOME, so pointing it at the temp dir lets the
    // test read quarnel/exception.log.
    ScopedEnv xdg("XDG_CONFIG_HOME", dir.path().string());
    Journal journal;
    bool ranGui = false;
    // Runs during Run and checks the state that exists only while window mode is active.
    TBrevand::SetGUIRunner([&](TBrevand& app) {
        ranGui = true;
        EXPECT_TRUE(app.GUIMode());
        EXPECT_TRUE(IsGUIMode());
        EXPECT_TRUE(TExceptionStat::Exists());
        std::vector<std::string> shown;
        TApp::SetShowErrorHook([&](const std::string& m) { shown.push_back(m); });
        app.HandleException("uncaught");
        TApp::SetShowErrorHook(nullptr);
        EXPECT_EQ(shown, (std::vector<std::string>{"uncaught"}));
        EXPECT_FALSE(TExceptionStat::HasErrors());  // cleared after the report
    });
    // With no arguments besides the path, the app runs in window mode instead of command-line
    // mode.
    auto* app = new TestApp({"/opt/quarnel"}, journal);
    app->Initialize();
    EXPECT_FALSE(app->IsCmdLineMode());
    EXPECT_EQ(app->Run(), 0);
    TBrevand::SetGUIRunner(nullptr);
    EXPECT_TRUE(ranGui);
    EXPECT_FALSE(TExceptionStat::Exists());
    EXPECT_FALSE(IsGUIMode());
    std::string exceptionLog = ReadFileBytes(dir.file("quarnel/exception.log"));
    EXPECT_TRUE(exceptionLog.ends_with("] [error]\tuncaught\r\n")) << exceptionLog;
    // The sink is gone: later errors do not reach the file.
    TLog::Global().Error("later");
    EXPECT_EQ(ReadFileBytes(dir.file("quarnel/exception.log")), exceptionLog);
}

TEST(App, SystemInfoHasThreeLinesWithoutConnections) {
    RegionalSettings regional = RegionalSettings::Iso();
    regional.decimalSeparator = ',';
    regional.localeName = "de_DE";
    SetRegionalSettings(regional);
    Journal journal;
    TestApp app({"q"}, journal);
    std::string info = app.GetSystemInfo();
    // Restored before the checks, so a failed assertion does not leave de_DE settings for later
    // tests.
    SetRegionalSettings(RegionalSettings::Iso());
    std::vector<std::string> lines;
    for (std::size_t start = 0;;) {
        std::size_t end = info.find("\r\n", start);
        // When no CR LF is left, substr with npos takes the rest, so the last line is kept.
        lines.push_back(info.substr(start, end == std::string::npos ? end : end - start));
        if (end == std::string::npos) break;
        start = end + 2;
    }
    ASSERT_EQ(lines.size(), 3u) << info;
    EXPECT_FALSE(lines[0].empty());
    EXPECT_EQ(lines[1], "System Language: de_DE");
    EXPECT_EQ(lines[2], "System Decimal Separator: ,");
}

TEST(App, DatabaseKindNames) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {{"My", "Mysql"},   {"Ora", "Oracle"},    {"PG", "Postgres"}, {"Sql", "MsSql"},
                 {"Mdb", "Access"}, {"Sqlite", "Sqlite"}, {"my", "my"}};
    // The mapping is case-sensitive: "My" becomes "Mysql" while "my" is returned unchanged.
    for (const auto& c : cases) EXPECT_EQ(TBrevand::NormalizeDBKind(c.in), c.out);
}

}  // namespace
}  // namespace quarnel
