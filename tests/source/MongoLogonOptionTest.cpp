#include "source/MongoLogonOption.h"

#include <gtest/gtest.h>

#include "source/MongoConnection.h"
#include "support/TempDir.h"
#include "target/PasswordCipher.h"
#include "util/MyIniFile.h"
#include "util/Registry.h"

namespace quarnel {
namespace {

using test::ReadFileBytes;
using test::TempDir;
using test::WriteFileBytes;

TEST(MongoLogonOption, IniSectionWithOnlyHostGetsDefaults) {
    TempDir dir;
    const std::string file = dir.file("s.uld");
    WriteFileBytes(file, "[SourceDB]\r\nHost=db1\r\n");
    TMongoLogonOption option;
    option.LoadFromIni(file, "SourceDB");
    EXPECT_EQ(option.Host, "db1");
    EXPECT_EQ(option.Port, 27017);
    EXPECT_EQ(option.Database, "test");
    EXPECT_EQ(option.Username, "");
    EXPECT_EQ(option.Password, "");
    EXPECT_EQ(option.AuthDatabase, "");

    WriteFileBytes(file, "[SourceDB]\r\n");
    option.LoadFromIni(file, "SourceDB");
    EXPECT_EQ(option.Host, "localhost");
}

TEST(MongoLogonOption, IniRoundTripWithEncipheredPassword) {
    TempDir dir;
    const std::string file = dir.file("s.uld");
    TMongoLogonOption option;
    option.Host = "h";
    option.Port = 27018;
    option.Database = "shop";
    option.Username = "u";
    option.Password = "secret";
    option.SaveToIni(file, "SourceDB");

    const std::string text = ReadFileBytes(file);
    EXPECT_EQ(text.find("secret"), std::string::npos) << text;
    EXPECT_EQ(text.find("AuthDatabase"), std::string::npos) << text;
    TMyIniFile ini(file);
    EXPECT_EQ(ini.ReadString("SourceDB", "DBType"), "Mongo");
    EXPECT_EQ(ini.ReadString("SourceDB", "Password"), EncryptPassword("secret"));

    TMongoLogonOption back;
    back.LoadFromIni(file, "SourceDB");
    EXPECT_EQ(back.Host, "h");
    EXPECT_EQ(back.Port, 27018);
    EXPECT_EQ(back.Database, "shop");
    EXPECT_EQ(back.Username, "u");
    EXPECT_EQ(back.Password, "secret");
}

TEST(MongoLogonOption, AuthDatabaseStoredOnlyWhenSet) {
    TempDir dir;
    const std::string file = dir.file("s.uld");
    TMongoLogonOption option;
    option.Host = "h";
    option.AuthDatabase = "admin";
    option.SaveToIni(file, "SourceDB");
    TMongoLogonOption back;
    back.LoadFromIni(file, "SourceDB");
    EXPECT_EQ(back.AuthDatabase, "admin");

    // Cleared again: the key goes, so the file reads as one written without it.
    option.AuthDatabase.clear();
    option.SaveToIni(file, "SourceDB");
    EXPECT_FALSE(TMyIniFile(file).ValueExists("SourceDB", "AuthDatabase"));

    TRegistryStore store(dir.file("registry.ini"));
    option.SetRegistryStore(&store);
    option.AuthDatabase = "admin";
    option.SaveToRegistry("srv");
    const std::string key = option.GetServerKey("srv");
    EXPECT_EQ(store.ReadString(key, "AuthDatabase"), "admin");
    option.AuthDatabase.clear();
    option.SaveToRegistry("srv");
    EXPECT_FALSE(store.ValueExists(key, "AuthDatabase"));
}

TEST(MongoLogonOption, RegistryRoundTrip) {
    TempDir dir;
    TRegistryStore store(dir.file("registry.ini"));
    TMongoLogonOption option;
    option.SetRegistryStore(&store);
    EXPECT_EQ(option.GetListKey(), "Software\\Ostrane\\MongoList");
    option.Host = "h";
    option.Port = 1234;
    option.Database = "d";
    option.Username = "u";
    option.Password = "pw";
    option.SavePassword = true;
    const std::string server = "u@h:1234:d";
    option.SaveToRegistry(server);
    EXPECT_EQ(option.LoadServerList(), std::vector<std::string>{server});

    TMongoLogonOption back;
    back.SetRegistryStore(&store);
    back.LoadFromRegistry(server);
    EXPECT_EQ(back.Host, "h");
    EXPECT_EQ(back.Port, 1234);
    EXPECT_EQ(back.Database, "d");
    EXPECT_EQ(back.Username, "u");
    EXPECT_EQ(back.Password, "pw");

    store.DeleteValue(option.GetServerKey(server), "Port");
    try {
        back.LoadFromRegistry(server);
        FAIL() << "no error";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "Invalid data type for 'Port'");
    }
}

TEST(MongoLogonOption, CommandLine) {
    TMongoLogonOption option;
    option.LoadFromCmdLine(TNameValuePairs(
        {"host= db1 ", "PORT=27019", "database=shop", "UserName=u", "password= p w "}));
    EXPECT_EQ(option.Host, "db1");
    EXPECT_EQ(option.Port, 27019);
    EXPECT_EQ(option.Database, "shop");
    EXPECT_EQ(option.Username, "u");
    EXPECT_EQ(option.Password, "p w");

    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    const Case bad[] = {
        {{"Host=h", "Port=abc"}, "'abc' is not a valid integer value"},
        {{"Host=h"}, "'' is not a valid integer value"},
    };
    for (const Case& c : bad) {
        try {
            option.LoadFromCmdLine(TNameValuePairs(c.args));
            ADD_FAILURE() << "no error for " << c.args.back();
        } catch (const std::exception& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
}

TEST(MongoLogonOption, ValidateAndTexts) {
    TMongoLogonOption option;
    EXPECT_FALSE(option.Validate());
    EXPECT_EQ(option.Message, "Please enter Host (hostname or ip).");
    option.Host = "h";
    EXPECT_TRUE(option.Validate());

    option.Username = "u";
    option.Password = "secret";
    option.Database = "d";
    EXPECT_EQ(option.GetCmdLineParams(),
              " mongo_username=\"u\" mongo_password=\"\" mongo_host=\"h\" mongo_database=\"d\""
              " mongo_port=\"27017\"");

    TMongoConnection connection;
    option.ApplyToConnection(connection);
    EXPECT_EQ(connection.Password, "secret");
    EXPECT_EQ(TMongoLogonOption::GetConnectionText(connection), "u@h:27017:d");
    connection.Username.clear();
    EXPECT_EQ(TMongoLogonOption::GetConnectionText(connection), "@h:27017:d");
    EXPECT_EQ(option.GetKindName(), "Mongo");
}

}  // namespace
}  // namespace quarnel
