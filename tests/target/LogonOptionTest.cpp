/*
 * Covers the Sqlite logon option: validating a file, reading command-line pairs, round trips
 * through ini session sections and registry entries, and building command-line texts. It also
 * covers the free helpers for server keys, connection text and boolean words. The fixture points
 * the option at a registry store kept in a file inside a temporary directory, so registry reads
 * and writes land in that file. Stored passwords are compared against EncryptPassword output.
 */
#include "target/LogonOption.h"

#include <gtest/gtest.h>

#include "support/TempDir.h"
#include "target/PasswordCipher.h"
#include "target/SqlConnection.h"
#include "util/MyIniFile.h"
#include "util/Registry.h"

namespace quarnel {
namespace {

class SqliteLogonOptionTest : public ::testing::Test {
  protected:
    // dir is declared first, so it already exists when store is built from a path inside it; the
    // option gets the store before any test body runs.
    SqliteLogonOptionTest() : store(dir.file("registry.ini")) { option.SetRegistryStore(&store); }
    test::TempDir dir;
    TRegistryStore store;
    TSqliteDBLogonOption option;
};

TEST_F(SqliteLogonOptionTest, ValidateNamesTheProblem) {
    // An empty Database fails first. A missing file fails with its path in the message, and an
    // existing empty file passes.
    EXPECT_FALSE(option.Validate());
    EXPECT_EQ(option.Message, "Please choose Sqlite file.");
    option.Database = dir.file("none.db");
    EXPECT_FALSE(option.Validate());
    EXPECT_EQ(option.Message, "File " + option.Database + " not exists.");
    test::WriteFileBytes(option.Database, "");
    EXPECT_TRUE(option.Validate());
}

TEST_F(SqliteLogonOptionTest, CommandLinePrefersTheSqliteNames) {
    // The sqlite_-prefixed names win over the plain ones in any case, and values are trimmed, so "
    // TRUE" comes back as "true".
    option.LoadFromCmdLine(TNameValuePairs(
        {"Database= /a.db ", "SQLITE_DATABASE=/b.db", "Password=mongo", "sqlite_unicode= TRUE"}));
    EXPECT_EQ(option.Database, "/b.db");
    EXPECT_EQ(option.Password, "mongo");
    EXPECT_EQ(option.UseUnicode, "true");

    // Each load starts again from defaults. A key that is left out resets, so UseUnicode returns
    // to "False", and the plain database name is used when no prefixed one is given.
    option.LoadFromCmdLine(TNameValuePairs({"database=/a.db", "sqlite_password=s"}));
    EXPECT_EQ(option.Database, "/a.db");
    EXPECT_EQ(option.Password, "s");
    EXPECT_EQ(option.UseUnicode, "False");
}

TEST_F(SqliteLogonOptionTest, BusyTimeoutReachesTheConnectionFromEachStore) {
    option.LoadFromCmdLine(TNameValuePairs({"sqlite_database=/a.db"}));
    // With no timeout given, the field stays empty and the connection gets the default busy
    // timeout.
    EXPECT_EQ(option.BusyTimeoutMS, "");
    TSqlConnection connection;
    option.SaveToConnection(connection);
    EXPECT_EQ(connection.BusyTimeoutMs(), TSqlConnection::DefaultBusyTimeoutMs);

    option.LoadFromCmdLine(
        TNameValuePairs({"sqlite_database=/a.db", "sqlite_busy_timeout_ms=250"}));
    option.SaveToConnection(connection);
    EXPECT_EQ(connection.BusyTimeoutMs(), 250);
    // A timeout that is set is appended as the last command-line argument.
    EXPECT_EQ(option.GetCmdLineArgs().back(), "sqlite_busy_timeout_ms=250");

    const std::string file = dir.file("s.uld");
    option.SaveToIni(file, "TargetDB");
    TSqliteDBLogonOption back;
    back.LoadFromIni(file, "TargetDB");
    EXPECT_EQ(back.BusyTimeoutMS, "250");
    // The value survives saving to the registry under "a" and loading it back.
    option.SaveToRegistry("a");
    back.BusyTimeoutMS.clear();
    back.SetRegistryStore(&store);
    back.LoadFromRegistry("a");
    EXPECT_EQ(back.BusyTimeoutMS, "250");
    back.BusyTimeoutMS.clear();
    back.SaveToIni(file, "TargetDB");
    // An empty timeout is not written to the ini at all.
    EXPECT_EQ(test::ReadFileBytes(file).find("BusyTimeoutMS"), std::string::npos);

    // A negative timeout throws instead of being stored.
    EXPECT_THROW(option.LoadFromCmdLine(TNameValuePairs({"sqlite_busy_timeout_ms=-1"})),
                 std::runtime_error);
}

TEST_F(SqliteLogonOptionTest, CommandLineTextNeverCarriesThePassword) {
    option.Database = "/data/a.db";
    option.Password = "secret";
    option.UseUnicode = "True";
    // Each value is quoted, but the password key is written with an empty value, so the password
    // itself is never emitted.
    EXPECT_EQ(option.GetCmdLineParams(),
              " sqlite_database=\"/data/a.db\" sqlite_password=\"\" sqlite_unicode=\"True\"");
    EXPECT_EQ(option.GetCmdLineArgs(),
              (std::vector<std::string>{"sqlite_database=/data/a.db",
                                        "sqlite_password=", "sqlite_unicode=True"}));
}

TEST_F(SqliteLogonOptionTest, SessionSectionRoundTripWithEncipheredPassword) {
    const std::string file = dir.file("s.uld");
    option.Database = "/data/a.db";
    option.Password = "secret";
    option.SavePassword = false;  // a session file keeps the password regardless
    option.UseUnicode = "True";
    option.SaveToIni(file, "TargetDB");

    TMyIniFile ini(file);
    // The section stores the enciphered password with a PasswordEncrypted flag of "1", and the
    // plain text appears nowhere in the file.
    EXPECT_EQ(ini.ReadString("TargetDB", "Password"), EncryptPassword("secret"));
    EXPECT_EQ(ini.ReadString("TargetDB", "PasswordEncrypted"), "1");
    EXPECT_EQ(ini.ReadString("TargetDB", "DBType"), "Sqlite");
    EXPECT_EQ(ini.ReadString("TargetDB", "Database"), "/data/a.db");
    EXPECT_EQ(test::ReadFileBytes(file).find("secret"), std::string::npos);

    TSqliteDBLogonOption back;
    // Section names match without regard to case, and a missing UseSSH reads as false.
    back.LoadFromIni(file, "targetdb");
    EXPECT_EQ(back.Password, "secret");
    EXPECT_EQ(back.Database, "/data/a.db");
    EXPECT_EQ(back.UseUnicode, "True");
    EXPECT_FALSE(back.UseSSH);
}

TEST_F(SqliteLogonOptionTest, IniDefaultsAndPlainPasswords) {
    const std::string file = dir.file("s.uld");
    // A section written by hand with no PasswordEncrypted flag is read as plain text, and a
    // missing UseUnicode defaults to "False".
    test::WriteFileBytes(file, "[TargetDB]\r\nDatabase=/x.db\r\nPassword=plain\r\n");
    option.LoadFromIni(file, "TargetDB");
    EXPECT_EQ(option.UseUnicode, "False");
    EXPECT_EQ(option.Password, "plain");  // not marked enciphered

    option.Password.clear();
    option.SaveToIni(file, "TargetDB");
    // An empty password is saved as an empty value.
    EXPECT_EQ(TMyIniFile(file).ReadString("TargetDB", "Password"), "");
}

TEST_F(SqliteLogonOptionTest, RegistryEntryKeepsThePasswordOnlyWhenAsked) {
    option.Database = "C:\\data\\a.db";
    option.Password = "secret";
    option.SavePassword = false;
    option.UseUnicode = "True";
    option.SaveToRegistry(option.Database);
    // The key is the database path with each backslash turned into two forward slashes. With
    // SavePassword off the Password value stays empty, yet the path is still listed.
    const std::string key = "Software\\Ostrane\\SqliteList\\C://data//a.db";
    EXPECT_TRUE(store.KeyExists(key));
    EXPECT_EQ(store.ReadString(key, "Password"), "");
    EXPECT_EQ(option.LoadServerList(), std::vector<std::string>{"C:\\data\\a.db"});

    option.SavePassword = true;
    option.SaveToRegistry(option.Database);
    // With SavePassword on, the enciphered password is stored, and loading it back sets
    // SavePassword again.
    EXPECT_EQ(store.ReadString(key, "Password"), EncryptPassword("secret"));

    TSqliteDBLogonOption back;
    back.SetRegistryStore(&store);
    back.LoadFromRegistry("C:\\data\\a.db");
    EXPECT_EQ(back.Password, "secret");
    EXPECT_TRUE(back.SavePassword);
    EXPECT_EQ(back.Database, "C:\\data\\a.db");
    EXPECT_EQ(back.UseUnicode, "True");

    // An entry without UseUnicode reads as "0".
    store.DeleteValue(key, "UseUnicode");
    back.LoadFromRegistry("C:\\data\\a.db");
    // A missing UseUnicode defaults to "0", which BoolWordDef reads as false even with a true
    // default.
    EXPECT_EQ(back.UseUnicode, "0");
    EXPECT_FALSE(BoolWordDef(back.UseUnicode, true));

    option.SetLastServer("C:\\data\\a.db");
    EXPECT_EQ(option.GetLastServer(), "C:\\data\\a.db");
    // SetLastServer writes the path as LastServer on the list key itself.
    EXPECT_EQ(store.ReadString("Software\\Ostrane\\SqliteList", "LastServer"), "C:\\data\\a.db");
}

TEST(LogonOptionTextTest, ServerKeysConnectionTextAndDescription) {
    EXPECT_EQ(EncodeServerKey("C:\\data\\a.db"), "C://data//a.db");
    EXPECT_EQ(DecodeServerKey("C://data//a.db"), "C:\\data\\a.db");
    // DecodeServerKey also turns the marker "_$slash$_" back into a backslash.
    EXPECT_EQ(DecodeServerKey("a_$slash$_b"), "a\\b");

    TSqliteDBLogonOption option;
    TSqlConnection conn;
    conn.Database = "/data/a.db";
    // Database is preferred. Without it the text is server:port, with "user@" in front when a user
    // name is set.
    EXPECT_EQ(option.ConnectionText(conn), "/data/a.db");
    conn.Database.clear();
    conn.Server = "h";
    conn.Port = 5;
    EXPECT_EQ(option.ConnectionText(conn), "h:5");
    conn.Username = "u";
    EXPECT_EQ(option.ConnectionText(conn), "u@h:5");

    option.UseUnicode = "True";
    // The description gives UseSSH as a number and UseUnicode as its stored text.
    EXPECT_EQ(option.GetDescription(), "DBType: Sqlite, UseSSH: 0, UseUnicode: True");

    for (auto [text, expected] : {std::pair{"True", true},
                                  {"false", false},
                                  {"-1", true},
                                  {"0", false},
                                  {"2", true},
                                  {"yes", false}}) {
        // Case does not matter for true and false, and the non-zero numbers shown (-1 and 2) count
        // as true. An unknown word such as "yes" gives false when the default is false.
        EXPECT_EQ(BoolWordDef(text, false), expected) << text;
    }
}

}  // namespace
}  // namespace quarnel
