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

// Connect, answer and server selection timeouts: stored only when set, read from each store,
// winning over the connection string's, and defaults a person can wait for.
TEST(MongoLogonOption, TimeoutsFromEveryStoreWinOverTheConnectionString) {
    TempDir dir;
    const std::string file = dir.file("s.uld");
    TMongoLogonOption option;
    option.Host = "h";
    option.SaveToIni(file, "SourceDB");
    EXPECT_EQ(ReadFileBytes(file).find("TimeoutMS"), std::string::npos);
    option.ConnectTimeoutMS = 1500;
    option.ServerSelectionTimeoutMS = 0;
    option.SaveToIni(file, "SourceDB");
    TMongoLogonOption fromIni;
    fromIni.LoadFromIni(file, "SourceDB");
    EXPECT_EQ(fromIni.ConnectTimeoutMS, 1500);
    EXPECT_EQ(fromIni.SocketTimeoutMS, std::nullopt);
    EXPECT_EQ(fromIni.ServerSelectionTimeoutMS, 0);

    TRegistryStore store(dir.file("registry.ini"));
    option.SetRegistryStore(&store);
    option.SaveToRegistry("h");
    TMongoLogonOption fromRegistry;
    fromRegistry.SetRegistryStore(&store);
    fromRegistry.LoadFromRegistry("h");
    EXPECT_EQ(fromRegistry.ConnectTimeoutMS, 1500);
    EXPECT_EQ(fromRegistry.ServerSelectionTimeoutMS, 0);

    struct Case {
        std::vector<std::string> args;
        int connect, socket, selection;
    } cases[] = {
        {{"Host=h", "Port=1"}, 10'000, 300'000, 30'000},
        {{"uri=mongodb://h/d?connectTimeoutMS=5000&socketTimeoutMS=6000&"
          "serverSelectionTimeoutMS=7000"},
         5000,
         6000,
         7000},
        {{"uri=mongodb://h/d?connectTimeoutMS=5000&socketTimeoutMS=6000", "connectTimeoutMS=1000",
          "serverSelectionTimeoutMS=2000"},
         1000,
         6000,
         2000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.front());
        TMongoLogonOption fromArgs;
        fromArgs.LoadFromCmdLine(TNameValuePairs(c.args));
        TMongoConnection connection;
        fromArgs.ApplyToConnection(connection);
        EXPECT_EQ(connection.Server.ConnectTimeoutMs, c.connect);
        EXPECT_EQ(connection.Server.SocketTimeoutMs, c.socket);
        EXPECT_EQ(connection.Server.ServerSelectionTimeoutMs, c.selection);
    }

    try {
        option.LoadFromCmdLine(TNameValuePairs({"Host=h", "Port=1", "socketTimeoutMS=5s"}));
        FAIL() << "no error";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(),
                     "Invalid value \"5s\" for socketTimeoutMS: give a number of "
                     "milliseconds");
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

// Values given on their own win over the connection string's; what neither gives has its
// default.
TEST(MongoLogonOption, ConnectionStringMergedWithOwnValues) {
    const std::string uri =
        "mongodb://su:sp@a:1,b:2/sdb?authSource=sauth&tlsCAFile=/s.pem&replicaSet=rs"
        "&readPreference=secondary&connectTimeoutMS=250&socketTimeoutMS=0";
    struct Case {
        const char* what;
        std::string uri;
        std::string host;
        int port;
        std::string database, user, password;
        std::optional<bool> tls;
        // Expected:
        std::vector<TMongoHostPort> hosts;
        std::string srv, database2, user2, password2, authDatabase;
        bool tlsOn;
        std::string caFile;
    };
    const Case cases[] = {
        {"string only",
         uri,
         "",
         0,
         "",
         "",
         "",
         std::nullopt,
         {{"a", 1}, {"b", 2}},
         "",
         "sdb",
         "su",
         "sp",
         "sauth",
         true,
         "/s.pem"},
        {"own values win",
         uri,
         "h",
         0,
         "db",
         "u",
         "p",
         false,
         {},
         "",
         "db",
         "u",
         "p",
         "sauth",
         false,
         ""},
        {"a port alone replaces the ports",
         uri,
         "",
         7,
         "",
         "",
         "",
         std::nullopt,
         {{"a", 7}, {"b", 7}},
         "",
         "sdb",
         "su",
         "sp",
         "sauth",
         true,
         "/s.pem"},
        {"no database anywhere",
         "mongodb://a",
         "",
         0,
         "",
         "",
         "",
         std::nullopt,
         {{"a", 27017}},
         "",
         "test",
         "",
         "",
         "",
         false,
         ""},
        {"srv turns TLS on",
         "mongodb+srv://c.example.net",
         "",
         0,
         "",
         "",
         "",
         std::nullopt,
         {},
         "c.example.net",
         "test",
         "",
         "",
         "",
         true,
         ""},
        {"tls=0 wins over srv",
         "mongodb+srv://c.example.net",
         "",
         0,
         "",
         "",
         "",
         false,
         {},
         "c.example.net",
         "test",
         "",
         "",
         "",
         false,
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TMongoLogonOption option;
        option.ConnectionString = c.uri;
        option.Host = c.host;
        option.Port = c.port;
        option.Database = c.database;
        option.Username = c.user;
        option.Password = c.password;
        option.Tls = c.tls;
        if (c.host == "h") option.TlsCAFile.clear();
        TMongoConnection connection;
        if (c.tls == false && !c.uri.starts_with("mongodb+srv")) {
            // TLS files of the string with TLS switched off on its own: refused.
            EXPECT_THROW(option.ApplyToConnection(connection), std::runtime_error);
            option.ConnectionString = "mongodb://a:1,b:2/sdb?authSource=sauth";
        }
        option.ApplyToConnection(connection);
        EXPECT_EQ(connection.Server.Hosts, c.hosts);
        EXPECT_EQ(connection.Server.SrvHost, c.srv);
        EXPECT_EQ(connection.Database, c.database2);
        EXPECT_EQ(connection.Username, c.user2);
        EXPECT_EQ(connection.Password, c.password2);
        EXPECT_EQ(connection.AuthDatabase, c.authDatabase);
        EXPECT_EQ(connection.Server.Tls.Enabled, c.tlsOn);
        EXPECT_EQ(connection.Server.Tls.CAFile, c.caFile);
        if (c.host == "h") {
            EXPECT_EQ(connection.Host, "h");
            EXPECT_EQ(connection.Port, 27017);
        }
    }
    TMongoLogonOption option;
    option.ConnectionString = uri;
    option.Port = 0;  // not given
    TMongoConnection connection;
    option.ApplyToConnection(connection);
    EXPECT_EQ(connection.Server.ReplicaSet, "rs");
    EXPECT_EQ(connection.Server.ReadPreference, TReadPreferenceMode::Secondary);
    EXPECT_EQ(connection.Server.ConnectTimeoutMs, 250);
    EXPECT_EQ(connection.Server.SocketTimeoutMs, 0);
    EXPECT_EQ(TMongoLogonOption::GetConnectionText(connection), "su@a:1:sdb");
    EXPECT_TRUE(option.Validate());
}

// The new keys in both stores: written only when set, the string's password moved to the
// enciphered Password.
TEST(MongoLogonOption, ConnectionStringAndTlsKeysStored) {
    TempDir dir;
    const std::string file = dir.file("s.uld");
    TMongoLogonOption option;
    option.ConnectionString = "mongodb://u:s%40cret@a:1,b:2/?replicaSet=rs";
    option.Port = 0;  // not given
    option.Tls = true;
    option.TlsCAFile = "/ca.pem";
    option.TlsCertificateKeyFile = "/client.pem";
    option.TlsAllowInvalidCertificates = false;
    option.SaveToIni(file, "SourceDB");
    const std::string text = ReadFileBytes(file);
    EXPECT_EQ(text.find("cret"), std::string::npos) << text;
    TMyIniFile ini(file);
    EXPECT_EQ(ini.ReadString("SourceDB", "ConnectionString"), "mongodb://u@a:1,b:2/?replicaSet=rs");
    EXPECT_EQ(ini.ReadString("SourceDB", "Tls"), "1");
    EXPECT_EQ(ini.ReadString("SourceDB", "TlsAllowInvalidCertificates"), "0");

    TMongoLogonOption back;
    back.LoadFromIni(file, "SourceDB");
    EXPECT_EQ(back.Password, "s@cret");
    EXPECT_EQ(back.Host, "");  // from the string
    EXPECT_EQ(back.Port, 0);
    EXPECT_EQ(back.Database, "");
    EXPECT_EQ(back.Tls, true);
    EXPECT_EQ(back.TlsCAFile, "/ca.pem");
    EXPECT_EQ(back.TlsCertificateKeyFile, "/client.pem");
    EXPECT_EQ(back.TlsAllowInvalidCertificates, false);
    TMongoConnection connection;
    back.ApplyToConnection(connection);
    EXPECT_EQ(connection.Server.Hosts.size(), 2u);
    EXPECT_EQ(connection.Password, "s@cret");

    // Unset again: the keys go, and the section reads as one written without them.
    back.ConnectionString.clear();
    back.Host = "h";
    back.Tls.reset();
    back.TlsCAFile.clear();
    back.TlsCertificateKeyFile.clear();
    back.TlsAllowInvalidCertificates.reset();
    back.SaveToIni(file, "SourceDB");
    for (const char* key : {"ConnectionString", "Tls", "TlsCAFile", "TlsCertificateKeyFile",
                            "TlsAllowInvalidCertificates"}) {
        EXPECT_FALSE(TMyIniFile(file).ValueExists("SourceDB", key)) << key;
    }

    TRegistryStore store(dir.file("registry.ini"));
    option.SetRegistryStore(&store);
    option.ConnectionString = "mongodb://u:pw@a/?tls=true";
    option.Password.clear();
    option.SavePassword = false;  // the string's password is not kept either
    option.SaveToRegistry("srv");
    EXPECT_EQ(ReadFileBytes(dir.file("registry.ini")).find(":pw"), std::string::npos);
    TMongoLogonOption fromStore;
    fromStore.SetRegistryStore(&store);
    fromStore.LoadFromRegistry("srv");
    EXPECT_EQ(fromStore.ConnectionString, "mongodb://u@a/?tls=true");
    EXPECT_EQ(fromStore.Password, "");
    EXPECT_EQ(fromStore.Tls, true);
    EXPECT_EQ(fromStore.TlsCAFile, "/ca.pem");
}

TEST(MongoLogonOption, CommandLineConnectionStringAndTls) {
    TMongoLogonOption option;
    option.LoadFromCmdLine(
        TNameValuePairs({"uri=mongodb://h:1/db?replicaSet=rs", "tls=1", "tlsCAFile= /ca.pem ",
                         "tlsCertificateKeyFile=/c.pem", "tlsAllowInvalidCertificates=0"}));
    EXPECT_EQ(option.ConnectionString, "mongodb://h:1/db?replicaSet=rs");
    EXPECT_EQ(option.Port, 0);  // no Port needed with a string
    EXPECT_EQ(option.Tls, true);
    EXPECT_EQ(option.TlsCAFile, "/ca.pem");
    EXPECT_EQ(option.TlsCertificateKeyFile, "/c.pem");
    EXPECT_EQ(option.TlsAllowInvalidCertificates, false);
    EXPECT_NE(option.GetCmdLineParams().find(" mongo_uri=\"mongodb://h:1/db?replicaSet=rs\""),
              std::string::npos);

    const struct {
        std::vector<std::string> args;
        std::string message;
    } bad[] = {
        {{"uri=mongodb://h/?nope=1"}, "Invalid connection string: option \"nope\": unknown option"},
        {{"Host=h", "Port=1", "tls=maybe"}, "Invalid value \"maybe\" for tls: use 1 or 0"},
        {{"uri=mongodb://u:pw@h", "tlsAllowInvalidCertificates=2"},
         "Invalid value \"2\" for tlsAllowInvalidCertificates: use 1 or 0"},
    };
    for (const auto& c : bad) {
        try {
            option.LoadFromCmdLine(TNameValuePairs(c.args));
            ADD_FAILURE() << "no error for " << c.args.back();
        } catch (const std::exception& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
    option.LoadFromCmdLine(TNameValuePairs({"uri=mongodb://u:pw@h"}));
    EXPECT_EQ(option.GetCmdLineParams().find("pw"), std::string::npos);
}

}  // namespace
}  // namespace quarnel
