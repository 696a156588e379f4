/*
 * Covers how kind words map to provider and class names, how the class registry reports lookup and
 * cast failures, and how a Sqlite logon opens, reports on and creates its database file. The
 * fixture builds a factory for the Sqlite kind, and the tests reach its connection and logon
 * through that factory. It also holds a temporary directory whose paths serve as database files.
 * Several tests first create a file with a separate connection, or save an option to an ini or
 * registry store, and then go through the logon.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "support/ErrorOf.h"
#include "support/TempDir.h"
#include "target/ClassRegistry.h"
#include "target/DBDictionary.h"
#include "target/DBObjectFactory.h"
#include "target/SqliteLogon.h"
#include "util/MyIniFile.h"

namespace quarnel {
namespace {

using test::ErrorOf;

TEST(DBKindTest, KindWordsAndQualifiedNames) {
    // Provider names map to short kind words.
    EXPECT_EQ(KindFromProvider("SQLite"), "Sqlite");
    EXPECT_EQ(KindFromProvider("Microsoft SQL Server"), "MsSql");
    EXPECT_EQ(KindFromProvider("PostgreSQL"), "Postgres");
    EXPECT_EQ(KindFromProvider("Oracle"), "Oracle");
    EXPECT_EQ(ProviderFromKind("Sqlite"), "SQLite");
    // ProviderFromKind maps only the spelling "Sqlite", so the lower-case form passes through
    // unchanged.
    EXPECT_EQ(ProviderFromKind("sqlite"), "sqlite");
    EXPECT_EQ(KindFromAbbreviation("PG"), "Postgres");
    // Class names take the form "U<kind><suffix>.T<kind><suffix>", and a provider name is first
    // turned into its kind word.
    EXPECT_EQ(QualifiedClassName("SQLite", "DBHelper"), "USqliteDBHelper.TSqliteDBHelper");
    EXPECT_EQ(QualifiedClassName("Sqlite", "DBLogonOption"),
              "USqliteDBLogonOption.TSqliteDBLogonOption");
}

TEST(DBKindTest, RegistryErrors) {
    // An unregistered kind fails with the full qualified class name it looked for.
    EXPECT_EQ(ErrorOf([] { TDBObjectFactory::CreateDBHelper("Oracle"); }),
              "Can not find class type: UOracleDBHelper.TOracleDBHelper");
    // Creating a registered class under the wrong base type fails, and the message names both the
    // requested base and the real class.
    EXPECT_EQ(ErrorOf([] {
                  TTargetClassRegistry::Instance().Create<TDBHelper>(
                      "USqliteDBDictionary.TSqliteDBDictionary", "TDBHelper");
              }),
              "Cast Error: TObject to TDBHelper, Real type: TSqliteDBDictionary");
    EXPECT_EQ(TDBObjectFactory::CreateDBHelper("Sqlite")->ClassName(), "TSqliteDBHelper");
}

class DBLogonTest : public ::testing::Test {
  protected:
    // dir is declared before factory, so the factory and its connection are destroyed before the
    // directory object.
    DBLogonTest() : factory("Sqlite") {}
    TDBLogon& logon() { return factory.GetLogon(); }
    test::TempDir dir;
    TDBObjectFactory factory;
};

TEST_F(DBLogonTest, ConnectionSettingsAtConstruction) {
    TSqlConnection& c = factory.GetConnection();
    EXPECT_EQ(c.ProviderName, "SQLite");
    EXPECT_FALSE(c.LoginPrompt);
    EXPECT_EQ(c.SpecificOption("Direct"), "True");
    EXPECT_EQ(c.SpecificOption("NativeDate"), "False");
    EXPECT_EQ(factory.GetDBType(), "Sqlite");
    EXPECT_FALSE(logon().IsConnected());
}

TEST_F(DBLogonTest, LogonFromIniOpensTheFileAndIgnoresThePassword) {
    const std::string db = dir.file("a.db");
    {
        TSqlConnection c;
        c.Database = db;
        c.SetSpecificOption("ForceCreateDatabase", "True");
        c.Connect();
    }
    const std::string session = dir.file("s.uld");
    TSqliteDBLogonOption saved;
    saved.Database = db;
    saved.Password = "pw";
    saved.UseUnicode = "True";
    saved.SaveToIni(session, "TargetDB");

    // The logon copies the saved password and the UseUnicode word into its option and connection,
    // and the open still succeeds with that password set.
    EXPECT_TRUE(logon().LogonFromIni(session, "TargetDB"));
    EXPECT_EQ(logon().GetLogonOption().Password, "pw");
    EXPECT_EQ(factory.GetConnection().SpecificOption("UseUnicode"), "True");
    EXPECT_EQ(logon().GetConnectionText(), db);
    // The facade wraps the same factory, so it sees the connection the logon opened and can close
    // it.
    TDBFacade facade(&factory);
    EXPECT_TRUE(facade.IsConnected());
    EXPECT_EQ(facade.GetConnectionInfo(), db);
    EXPECT_TRUE(facade.Disconnect());
    EXPECT_FALSE(facade.IsConnected());
}

TEST_F(DBLogonTest, LogonFailuresNameTheDatabaseAndCreateNothing) {
    const std::string missing = dir.file("missing.db");
    const std::string session = dir.file("s.uld");
    // The session names a file that does not exist, so both the ini path and the command-line path
    // fail.
    TMyIniFile(session).WriteString("TargetDB", "Database", missing);
    const std::string ini = ErrorOf([&] { logon().LogonFromIni(session, "TargetDB"); });
    // An rfind at position 0 checks that the message starts with this prefix; the connection's own
    // reason follows it.
    EXPECT_EQ(ini.rfind("Can not via ini login database " + missing + ". ", 0), 0u) << ini;
    const std::string cmd =
        ErrorOf([&] { logon().LogonFromCmdLine(TNameValuePairs({"sqlite_database=" + missing})); });
    EXPECT_EQ(cmd.rfind("Can not via cmd login database " + missing + ". ", 0), 0u) << cmd;
    EXPECT_FALSE(logon().IsConnected());
    // Neither failed logon may leave a file behind, and the option keeps its Sqlite class.
    EXPECT_FALSE(std::filesystem::exists(missing));
    EXPECT_EQ(logon().GetLogonOption().ClassName(), "TSqliteDBLogonOption");
}

TEST_F(DBLogonTest, EnsureConnectedReopensAndReportsFailuresWithoutThrowing) {
    const std::string db = dir.file("a.db");
    // The connector shares the factory's connection and logon option. The true argument marks it
    // as the target's connector, which is the kind that creates files below.
    TSqliteLogonConnector connector(factory.GetConnection(),
                                    static_cast<TSqliteDBLogonOption&>(logon().GetLogonOption()),
                                    true);
    connector.CreateDatabaseFile(db);
    EXPECT_TRUE(std::filesystem::exists(db));
    // After creating the file, the connector sets ForceCreateDatabase back to "False", so later
    // connects do not create missing files.
    EXPECT_EQ(factory.GetConnection().SpecificOption("ForceCreateDatabase"), "False");
    EXPECT_TRUE(logon().EnsureConnected());

    logon().Disconnect();
    // A path with no file makes the reconnect fail. Because an error handler is set,
    // EnsureConnected returns false and passes the message to the handler instead of throwing.
    factory.GetConnection().Database = dir.file("gone.db");
    std::string shown;
    logon().SetErrorHandler([&](const std::string& m) { shown = m; });
    EXPECT_FALSE(logon().EnsureConnected());
    EXPECT_FALSE(shown.empty());
}

TEST_F(DBLogonTest, WindowConnectCreatesANewTargetFileAndRemembersIt) {
    TRegistryStore store(dir.file("registry.ini"));
    auto& option = static_cast<TSqliteDBLogonOption&>(logon().GetLogonOption());
    option.SetRegistryStore(&store);
    TSqliteLogonConnector connector(factory.GetConnection(), option, true);

    // A file name that is blank after trimming is refused with this message. An input carrying a
    // password is refused too.
    EXPECT_EQ(TSqliteLogonConnector::CheckInput({" ", "", false, true}),
              "Please input Sqlite file name.");
    EXPECT_NE(TSqliteLogonConnector::CheckInput({"a.db", "pw", false, true}), "");
    const std::string refused = ErrorOf([&] {
        // This input is refused as not supported before any file is made.
        connector.Connect({dir.file("x.db"), "pw", true, true});
    });
    EXPECT_NE(refused.find("not supported"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(dir.file("x.db")));

    const std::string db = dir.file("new.db");
    // A target connector creates the missing file and connects. It also records the path in the
    // server list and as the last server in the registry store.
    connector.Connect({db, "", false, true});
    EXPECT_TRUE(logon().IsConnected());
    EXPECT_TRUE(std::filesystem::exists(db));
    EXPECT_EQ(option.LoadServerList(), std::vector<std::string>{db});
    EXPECT_EQ(option.GetLastServer(), db);

    // A connection that is not the target's never creates a file.
    TSqlConnection other;
    TSqliteDBLogonOption otherOption;
    otherOption.SetRegistryStore(&store);
    // With false the connector creates nothing; its message names the missing file after "  Sqlite
    // file: ".
    TSqliteLogonConnector source(other, otherOption, false);
    const std::string message = ErrorOf([&] {
        source.Connect({dir.file("no.db"), "", false, true});
    });
    EXPECT_NE(message.find("  Sqlite file: " + dir.file("no.db")), std::string::npos) << message;
    EXPECT_FALSE(std::filesystem::exists(dir.file("no.db")));
}

}  // namespace
}  // namespace quarnel
