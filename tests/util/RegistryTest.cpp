/*
 * Tests the per-user configuration folders, the INI-backed registry store, the recent-file list
 * kept in it, the NotShowLaunch flag and the settings read from config.ini. Each test points
 * XDG_CONFIG_HOME or HOME at a fresh temporary folder through ScopedEnv, so every file lands there
 * and is restored afterwards. The store and the configuration both live under
 * GetAppDataFolder("Quarnel"). The config.ini tests delete the file before each case, call
 * LoadAppConfig and read the result through GetAppConfig. They end with SetAppConfig(TAppConfig{})
 * so the global configuration does not carry into later tests.
 */
#include "util/Registry.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <stdexcept>

#include "support/TempDir.h"
#include "util/AppConfig.h"
#include "util/Folders.h"
#include "support/ScopedEnv.h"

namespace quarnel {
namespace {

using test::ReadFileBytes;
using test::ScopedEnv;
using test::TempDir;
using test::WriteFileBytes;

TEST(Folders, AppDataFolderIsMadeOneLevelDeep) {
    TempDir dir;
    ScopedEnv xdg("XDG_CONFIG_HOME", dir.path().string());
    // The product name is appended to XDG_CONFIG_HOME and the result ends in a slash.
    EXPECT_EQ(GetAppDataFolder("Quarnel"), dir.path().string() + "/Quarnel/");
    struct stat st {};
    EXPECT_EQ(::stat((dir.path() / "Quarnel").c_str(), &st), 0);
    // A second call finds the folder.
    EXPECT_EQ(GetAppDataFolder("Quarnel"), dir.path().string() + "/Quarnel/");
}

TEST(Folders, AMissingConfigurationFolderIsMadePrivate) {
    TempDir dir;
    const std::string base = dir.file("config/home");
    // A trailing slash in XDG_CONFIG_HOME is not doubled: base + "/" still gives base +
    // "/Quarnel/".
    ScopedEnv xdg("XDG_CONFIG_HOME", base + "/");
    EXPECT_EQ(GetAppDataFolder("Quarnel"), base + "/Quarnel/");
    // Every missing level gets mode 0700, not only the last one.
    for (const std::string& folder : {dir.file("config"), base, base + "/Quarnel"}) {
        struct stat st {};
        ASSERT_EQ(::stat(folder.c_str(), &st), 0) << folder;
        EXPECT_EQ(st.st_mode & 0777, 0700u) << folder;
    }
}

TEST(Folders, AppDataFolderErrorNamesTheQuotedFolder) {
    TempDir dir;
    // A file in the way of the configuration folder.
    WriteFileBytes(dir.file("file"), "x");
    // "file/sub" cannot be created because "file" is a regular file.
    const std::string blocked = dir.file("file/sub");
    ScopedEnv xdg("XDG_CONFIG_HOME", blocked);
    try {
        GetAppDataFolder("Quarnel");
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        // The message quotes the full folder that was asked for, including the product name.
        EXPECT_STREQ(e.what(), ("Cannot create \"" + blocked + "/Quarnel\"").c_str());
    }
    // A file in the way of the product's folder.
    WriteFileBytes(dir.file("Tool"), "x");
    ScopedEnv xdg2("XDG_CONFIG_HOME", dir.path().string());
    // Here the configuration folder exists, but a file named Tool stands where the product folder
    // would go.
    EXPECT_THROW(GetAppDataFolder("Tool"), std::runtime_error);
}

TEST(Folders, DefaultsUnderHome) {
    TempDir dir;
    ScopedEnv home("HOME", dir.path().string());
    // With the XDG variables unset, both folders fall back to paths under HOME.
    ScopedEnv xdg("XDG_CONFIG_HOME", std::nullopt);
    ScopedEnv docs("XDG_DOCUMENTS_DIR", std::nullopt);
    // ~/.config is made on a fresh account.
    EXPECT_EQ(GetAppDataFolder("Quarnel"), dir.path().string() + "/.config/Quarnel/");
    EXPECT_EQ(GetDocumentsFolder(), dir.path().string() + "/Documents");
    ScopedEnv docs2("XDG_DOCUMENTS_DIR", "/srv/docs/");
    // The documents folder has no trailing slash, unlike the app data folder, and a trailing slash
    // given in XDG_DOCUMENTS_DIR is dropped.
    EXPECT_EQ(GetDocumentsFolder(), "/srv/docs");
}

class RegistryTest : public ::testing::Test {
  protected:
    RegistryTest() : xdg("XDG_CONFIG_HOME", dir.path().string()) {}
    // dir must be declared before xdg: members are built in declaration order, and xdg's
    // initializer reads dir.path().
    TempDir dir;
    ScopedEnv xdg;
};

TEST_F(RegistryTest, LivesInTheConfigFolderAndRoundTripsValues) {
    TRegistryStore store;
    // The default store file is registry.ini in the app data folder chosen by the fixture.
    EXPECT_EQ(store.FileName(), dir.path().string() + "/Quarnel/registry.ini");
    // The last part of this key holds a path with slashes; only backslashes separate key levels.
    const std::string key = "Software\\Ostrane\\SqliteList\\/data/a.db";
    EXPECT_FALSE(store.KeyExists(key));
    // Leading and trailing blanks and embedded quotes must come back unchanged.
    store.WriteString(key, "Password", "  \"odd\" value ");
    store.WriteString(key, "Empty", "");
    // Key names match in any case, and value names do too on the next read.
    EXPECT_TRUE(store.KeyExists("software\\ostrane\\sqlitelist\\/data/a.db"));
    EXPECT_EQ(store.ReadString(key, "password"), "  \"odd\" value ");
    EXPECT_TRUE(store.ValueExists(key, "Empty"));
    // An empty value that exists is returned as "", not as the default.
    EXPECT_EQ(store.ReadString(key, "Empty", "d"), "");
    EXPECT_EQ(store.ReadString(key, "Missing", "d"), "d");
    // Each key is written as a bracketed section header with CRLF line ends.
    EXPECT_NE(ReadFileBytes(store.FileName()).find("[" + key + "]\r\n"), std::string::npos);
    // Value names come back in the order they were first written.
    EXPECT_EQ(store.GetValueNames(key), (std::vector<std::string>{"Password", "Empty"}));
    store.DeleteValue(key, "Password");
    EXPECT_FALSE(store.ValueExists(key, "Password"));
}

TEST_F(RegistryTest, ListsAndDeletesSubkeys) {
    TRegistryStore store;
    store.WriteString("Software\\Ostrane\\SqliteList\\/data/a.db", "x", "1");
    store.WriteString("Software\\Ostrane\\SqliteList\\/data/b.db", "x", "1");
    store.WriteString("Software\\Ostrane\\SqliteList\\/data/b.db\\Deeper", "x", "1");
    store.CreateKey("Software\\Ostrane\\SqliteList\\/data/c.db");
    store.WriteString("Software\\Ostrane\\SqliteListOther", "x", "1");
    // Only direct children are listed: Deeper under b.db is not, and SqliteListOther, which only
    // shares the prefix, is not. c.db appears although CreateKey gave it no values.
    EXPECT_EQ(store.GetKeyNames(kSqliteListRegistryKey),
              (std::vector<std::string>{"/data/a.db", "/data/b.db", "/data/c.db"}));
    store.DeleteKey("Software\\Ostrane\\SqliteList\\/data/b.db");
    EXPECT_EQ(store.GetKeyNames(kSqliteListRegistryKey),
              (std::vector<std::string>{"/data/a.db", "/data/c.db"}));
    // Deleting a key leaves a sibling that merely shares its prefix.
    EXPECT_TRUE(store.KeyExists("Software\\Ostrane\\SqliteListOther"));
}

TEST_F(RegistryTest, RecentListIsMostRecentFirstWithoutDuplicatesAndCapped) {
    TRegistryStore store;
    // The list holds at most three entries.
    TRecentList list(store, "Software\\Ostrane\\Quarnel\\CollectionToTableSessions", 3);
    EXPECT_TRUE(list.List().empty());
    list.Add("/s/a.uld");
    list.Add("/s/b.uld");
    // An empty path is not added.
    list.Add("");
    EXPECT_EQ(list.List(), (std::vector<std::string>{"/s/b.uld", "/s/a.uld"}));
    // Adding an entry that is already there moves it to the front instead of duplicating it.
    list.Add("/s/a.uld");
    EXPECT_EQ(list.List(), (std::vector<std::string>{"/s/a.uld", "/s/b.uld"}));
    list.Add("/s/A.uld");  // another file on a case-sensitive system
    list.Add("/s/with blank.uld");
    // A/a differ by case, so both stay. The list goes from [a, b] to [A, a, b] and then to [with
    // blank, A, a], dropping b, the oldest, at the cap of three.
    EXPECT_EQ(list.List(), (std::vector<std::string>{"/s/with blank.uld", "/s/A.uld", "/s/a.uld"}));
    // A fresh store object on the same file sees the same list.
    TRegistryStore again;
    TRecentList reread(again, "Software\\Ostrane\\Quarnel\\CollectionToTableSessions", 3);
    EXPECT_EQ(reread.List(), list.List());
}

TEST_F(RegistryTest, NotShowLaunchIsCreatedEmptyAndReadAsABoolean) {
    TRegistryStore store;
    // The first read finds no value, writes an empty one and reports false.
    EXPECT_FALSE(ReadNotShowLaunch(store));
    EXPECT_TRUE(store.ValueExists(kAppRegistryKey, "NotShowLaunch"));
    EXPECT_EQ(store.ReadString(kAppRegistryKey, "NotShowLaunch", "x"), "");
    WriteNotShowLaunch(store, true);
    // True is stored as "-1".
    EXPECT_EQ(store.ReadString(kAppRegistryKey, "NotShowLaunch"), "-1");
    EXPECT_TRUE(ReadNotShowLaunch(store));
    WriteNotShowLaunch(store, false);
    EXPECT_FALSE(ReadNotShowLaunch(store));

    struct Case {
        const char* text;
        bool value;
    } cases[] = {{"-1", true},     {"1", true},    {"0", false}, {"TRUE", true},
                 {"false", false}, {"yes", false}, {"", false}};
    for (const auto& c : cases) EXPECT_EQ(NotShowLaunchFromText(c.text), c.value) << c.text;
}

TEST_F(RegistryTest, ConfigIniAtStartUp) {
    struct Case {
        const char* file;
        const char* fieldType;
        int32_t readBuffer;
        int32_t effective;
    } cases[] = {
        {nullptr, "", 50, 50},
        {"[DBImport]\r\nDefaultFieldType=TEXT\r\n", "TEXT", 50, 50},
        {"[DBRead]\r\nReadBuffer=200\r\n[Unload]\r\nReadBuffer=300\r\n", "", 200, 200},
        {"[DBRead]\r\nReadBuffer=50\r\n[Unload]\r\nReadBuffer=300\r\n", "", 300, 300},
        {"[Unload]\r\nReadBuffer=0x10\r\n", "", 16, 16},
        {"[DBRead]\r\nReadBuffer=70000\r\n", "", 70000, 50},
        {"[DBRead]\r\nReadBuffer=0\r\n", "", 0, 50},
        {"[DBRead]\r\nReadBuffer=65535\r\n", "", 65535, 65535},
    };
    for (const auto& c : cases) {
        std::string path = GetAppDataFolder("Quarnel") + "config.ini";
        // Removing the file keeps one case's file from leaking into the next; a null file means no
        // config.ini at all.
        std::remove(path.c_str());
        if (c.file) WriteFileBytes(path, c.file);
        LoadAppConfig();
        const TAppConfig& config = GetAppConfig();
        EXPECT_EQ(config.DefaultFieldType, c.fieldType) << (c.file ? c.file : "no file");
        EXPECT_EQ(config.ReadBuffer, c.readBuffer) << (c.file ? c.file : "no file");
        EXPECT_EQ(config.EffectiveReadBuffer(), c.effective) << (c.file ? c.file : "no file");
        // No config.ini content in these cases changes ShowLaunch from true.
        EXPECT_TRUE(config.ShowLaunch);
    }
    // LoadAppConfig fills a global, so it is reset for later tests.
    SetAppConfig(TAppConfig{});
}

// [DBRead] ReadAhead: batches the reader thread keeps ahead; 0 switches the thread off, and a
// value out of range gives the default.
TEST_F(RegistryTest, ReadAheadFromConfigIni) {
    struct Case {
        const char* file;
        int32_t effective;
    } cases[] = {
        {nullptr, TAppConfig::kDefaultReadAhead},
        {"[DBRead]\r\nReadAhead=0\r\n", 0},
        {"[DBRead]\r\nReadAhead=16\r\n", 16},
        {"[DBRead]\r\nReadAhead=64\r\n", 64},
        {"[DBRead]\r\nReadAhead=65\r\n", TAppConfig::kDefaultReadAhead},
        {"[DBRead]\r\nReadAhead=-1\r\n", TAppConfig::kDefaultReadAhead},
        {"[DBRead]\r\nReadAhead=many\r\n", TAppConfig::kDefaultReadAhead},
    };
    for (const auto& c : cases) {
        std::string path = GetAppDataFolder("Quarnel") + "config.ini";
        std::remove(path.c_str());
        if (c.file) WriteFileBytes(path, c.file);
        LoadAppConfig();
        EXPECT_EQ(GetAppConfig().EffectiveReadAhead(), c.effective)
            << (c.file ? c.file : "no file");
    }
    SetAppConfig(TAppConfig{});
}

}  // namespace
}  // namespace quarnel
