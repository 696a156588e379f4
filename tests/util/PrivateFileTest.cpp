// File modes of the settings files the program writes: new files are private, files that hold
// a password stay private on every write, backup copies follow their originals.
#include "util/PrivateFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "support/TempDir.h"
#include "util/MyIniFile.h"
#include "util/Registry.h"

namespace quarnel {
namespace {

using test::ReadFileBytes;
using test::TempDir;
using test::WriteFileBytes;

// A umask that would leave new files readable by everyone.
class OpenUmask {
  public:
    OpenUmask() : old_(::umask(022)) {}
    ~OpenUmask() { ::umask(old_); }

  private:
    mode_t old_;
};

void SetMode(const std::string& path, int mode) {
    std::filesystem::permissions(path, static_cast<std::filesystem::perms>(mode));
}

TEST(PrivateFile, SettingsFilesAreCreatedPrivateAndKeptPrivateWhileTheyHoldAPassword) {
    OpenUmask umask;
    TempDir dir;
    const std::string file = dir.file("s.uld");
    TMyIniFile(file).WriteString("Convert", "DestTable", "t");
    EXPECT_EQ(FileMode(file), 0600);

    // A file its owner opened to others stays so while it holds no password ...
    SetMode(file, 0644);
    TMyIniFile(file).WriteString("SourceDB", "Password", "");
    EXPECT_EQ(FileMode(file), 0644);
    // ... and loses that once a password (even an enciphered one) goes in, the old content
    // intact until then.
    TMyIniFile(file).WriteString("SourceDB", "Password", "0A1B2C");
    EXPECT_EQ(FileMode(file), 0600);
    SetMode(file, 0664);
    TMyIniFile(file).WriteString("Convert", "DestTable", "u");
    EXPECT_EQ(FileMode(file), 0600);
    EXPECT_EQ(TMyIniFile(file).ReadString("SourceDB", "Password"), "0A1B2C");

    // The per-user store is such a file too.
    TRegistryStore store(dir.file("registry.ini"));
    store.WriteString("Software\\Ostrane\\MongoList\\u@h:1:db", "Password", "0A1B2C");
    EXPECT_EQ(FileMode(dir.file("registry.ini")), 0600);
}

TEST(PrivateFile, APasswordIsNotWrittenIntoAFileThatCannotBeMadePrivate) {
    // Another account's file that everyone may write: only its owner could restrict it.
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as two accounts";
    OpenUmask umask;
    TempDir dir;
    SetMode(dir.path().string(), 0777);
    const std::string file = dir.file("shared.ini");
    WriteFileBytes(file, "[a]\r\nk=v\r\n");
    SetMode(file, 0666);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
        try {
            TMyIniFile(file).WriteString("a", "Password", "0A1B");
        } catch (const std::runtime_error& e) {
            const bool told =
                std::string(e.what()).find("cannot be made private") != std::string::npos;
            ::_exit(told ? 0 : 4);
        }
        ::_exit(5);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(ReadFileBytes(file), "[a]\r\nk=v\r\n");
    EXPECT_EQ(FileMode(file), 0666);
}

TEST(PrivateFile, BackupCopiesFollowTheirOriginal) {
    OpenUmask umask;
    TempDir dir;
    struct Case {
        const char* content;
        int originalMode;
        int copyMode;
    };
    const Case cases[] = {
        {"[Convert]\r\nDestTable=t\r\n", 0644, 0644},
        {"[Convert]\r\nDestTable=t\r\n", 0600, 0600},
        {"[SourceDB]\r\nPassword=0A1B\r\n", 0644, 0600},
        {"[SourceDB]\r\nPassword=0A1B\r\n", 0640, 0600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.content) + " " + std::to_string(c.originalMode));
        const std::string original = dir.file("s.uld");
        const std::string copy = original + ".bak";
        WriteFileBytes(original, c.content);
        SetMode(original, c.originalMode);
        // An older copy open to others is rewritten, not kept open.
        WriteFileBytes(copy, "old");
        SetMode(copy, 0666);
        CopySettingsFile(original, copy);
        EXPECT_EQ(ReadFileBytes(copy), c.content);
        EXPECT_EQ(FileMode(copy), c.copyMode);
    }
}

}  // namespace
}  // namespace quarnel
