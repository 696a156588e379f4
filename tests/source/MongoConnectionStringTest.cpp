#include "source/MongoConnectionString.h"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

TEST(MongoConnectionString, ReadsEveryPart) {
    const TMongoConnectionString cs = ParseMongoConnectionString(
        "mongodb://us%40er:p%3Aw%2Fd@db1.example.net,db2:27018,[::1]:27019/shop"
        "?authSource=admin&AUTHMECHANISM=scram-sha-256&ssl=true&tlsCAFile=%2Fetc%2Fca.pem"
        "&tlsCertificateKeyFile=/k.pem&tlsAllowInvalidCertificates=false&replicaSet=rs0"
        "&readPreference=secondaryPreferred&directConnection=false&connectTimeoutMS=1500"
        "&socketTimeoutMS=0&retryWrites=true&w=majority&appName=x");
    EXPECT_FALSE(cs.Srv);
    EXPECT_EQ(cs.Hosts, (std::vector<TMongoHostPort>{
                            {"db1.example.net", 27017}, {"db2", 27018}, {"::1", 27019}}));
    EXPECT_EQ(cs.Username, "us@er");
    EXPECT_EQ(cs.Password, "p:w/d");
    EXPECT_EQ(cs.Database, "shop");
    EXPECT_EQ(cs.AuthSource, "admin");
    EXPECT_EQ(cs.AuthMechanism, "SCRAM-SHA-256");
    EXPECT_EQ(cs.Tls, true);
    EXPECT_EQ(cs.TlsCAFile, "/etc/ca.pem");
    EXPECT_EQ(cs.TlsCertificateKeyFile, "/k.pem");
    EXPECT_EQ(cs.TlsAllowInvalidCertificates, false);
    EXPECT_EQ(cs.ReplicaSet, "rs0");
    EXPECT_EQ(cs.ReadPreference, TReadPreferenceMode::SecondaryPreferred);
    EXPECT_EQ(cs.DirectConnection, false);
    EXPECT_EQ(cs.ConnectTimeoutMS, 1500);
    EXPECT_EQ(cs.SocketTimeoutMS, 0);

    const TMongoConnectionString bare = ParseMongoConnectionString("mongodb://h");
    EXPECT_EQ(bare.Hosts, (std::vector<TMongoHostPort>{{"h", 27017}}));
    EXPECT_FALSE(bare.Username || bare.Password || bare.Tls || bare.ReplicaSet);
    EXPECT_EQ(bare.Database, "");
    // A user without a password; an empty path and an empty option list.
    EXPECT_EQ(ParseMongoConnectionString("mongodb://h/?appName=me@home").Hosts.size(), 1u);
    const TMongoConnectionString user = ParseMongoConnectionString("mongodb://u@h/?");
    EXPECT_EQ(user.Username, "u");
    EXPECT_FALSE(user.Password);

    const TMongoConnectionString srv =
        ParseMongoConnectionString("mongodb+srv://cluster0.example.net/db?replicaSet=x");
    EXPECT_TRUE(srv.Srv);
    EXPECT_EQ(srv.Hosts.front().Host, "cluster0.example.net");
}

// Each fault is named by its part, and the password never appears in a message.
TEST(MongoConnectionString, MalformedStringsNameThePart) {
    const struct {
        const char* text;
        const char* message;
    } cases[] = {
        {"http://h", "scheme: the string must begin with mongodb:// or mongodb+srv://"},
        {"mongodb://", "hosts: no host is given"},
        {"mongodb://u:secret@", "hosts: no host is given"},
        {"mongodb://h:0", "host \"h:0\": the port must be a number from 1 to 65535"},
        {"mongodb://h:x", "host \"h:x\": the port must be a number from 1 to 65535"},
        {"mongodb://a,,b", "hosts: a host name is empty"},
        {"mongodb://::1",
         "host \"::1\": an IPv6 address must be written in brackets, as "
         "[::1]:27017"},
        {"mongodb://%2Ftmp%2Fm.sock",
         "host \"%2Ftmp%2Fm.sock\": Unix domain sockets are not "
         "supported"},
        {"mongodb://u:se:cret@h",
         "user name and password: a \":\" in the password must be "
         "written as %3A"},
        {"mongodb://u:s@cret@h",
         "user name and password: an \"@\" in them must be written as "
         "%40"},
        {"mongodb://u:se/cret@h/db",
         "user name and password: a \"/\", \"?\" or \"@\" in them "
         "must be written as %2F, %3F or %40"},
        {"mongodb://u:se?cret@h",
         "user name and password: a \"/\", \"?\" or \"@\" in them must "
         "be written as %2F, %3F or %40"},
        {"mongodb://u:sec%zzret@h",
         "user name and password: a \"%\" must be followed by two "
         "hexadecimal digits"},
        {"mongodb://h/?foo=1", "option \"foo\": unknown option"},
        {"mongodb://h/?tlsInsecure=true", "option \"tlsInsecure\": not supported"},
        {"mongodb://h/?tls", "option \"tls\": an option must be written as name=value"},
        {"mongodb://h/?tls=maybe", "option \"tls\": \"maybe\" is not true or false"},
        {"mongodb://h/?tls=true&ssl=false",
         "option \"ssl\": contradicts an earlier tls or ssl "
         "option"},
        {"mongodb://h/?readPreference=fastest",
         "option \"readPreference\": \"fastest\" is not one of primary, primaryPreferred, "
         "secondary, secondaryPreferred, nearest"},
        {"mongodb://h/?connectTimeoutMS=-1",
         "option \"connectTimeoutMS\": \"-1\" is not a number "
         "of milliseconds"},
        {"mongodb://h/?authMechanism=MONGODB-X509",
         "option \"authMechanism\": \"MONGODB-X509\" is not supported; use SCRAM-SHA-256, "
         "SCRAM-SHA-1 or MONGODB-CR"},
        {"mongodb://a,b/?directConnection=true",
         "option \"directConnection\": true needs exactly "
         "one host"},
        {"mongodb+srv://a.b.c:27017",
         "host \"a.b.c:27017\": mongodb+srv:// takes a host name "
         "without a port"},
        {"mongodb+srv://a.b.c,d.e.f", "hosts: mongodb+srv:// takes exactly one host name"},
        {"mongodb+srv://localhost",
         "host \"localhost\": mongodb+srv:// needs a domain name such "
         "as cluster0.example.net"},
        {"mongodb://h/a/b",
         "database \"a/b\": a database name cannot contain / \\ \" $ or "
         "blanks"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            ParseMongoConnectionString(c.text);
            ADD_FAILURE() << "no error";
        } catch (const EMongoConnectionStringError& e) {
            EXPECT_EQ(std::string(e.what()),
                      std::string("Invalid connection string: ") + c.message);
            EXPECT_EQ(std::string(e.what()).find("cret"), std::string::npos);
        }
    }
}

TEST(MongoConnectionString, PasswordsAreMaskedAndRemoved) {
    EXPECT_EQ(MaskConnectionStringPassword("mongodb://u:p%40ss@h/db?tls=true"),
              "mongodb://u:*****@h/db?tls=true");
    EXPECT_EQ(MaskConnectionStringPassword("mongodb://u@h"), "mongodb://u@h");
    EXPECT_EQ(MaskConnectionStringPassword("mongodb://h/?a=b"), "mongodb://h/?a=b");
    // A string this code cannot read hides whatever stands before its "@".
    EXPECT_EQ(MaskConnectionStringPassword("mongo://u:pw@h"), "mongo://*****@h");

    std::string password;
    EXPECT_EQ(RemoveConnectionStringPassword("mongodb+srv://u:p%40ss@c.example.net/", &password),
              "mongodb+srv://u@c.example.net/");
    EXPECT_EQ(password, "p@ss");
    password = "unchanged";
    EXPECT_EQ(RemoveConnectionStringPassword("mongodb://u@h", &password), "mongodb://u@h");
    EXPECT_EQ(password, "unchanged");
}

TEST(MongoConnectionString, TxtRecordsGiveOnlyAuthSourceAndReplicaSet) {
    TMongoConnectionString cs =
        ParseMongoConnectionString("mongodb+srv://c.example.net/?replicaSet=mine");
    ApplySrvTxtOptions(cs, "authSource=admin&replicaSet=theirs");
    EXPECT_EQ(cs.AuthSource, "admin");
    EXPECT_EQ(cs.ReplicaSet, "mine");  // the string's own option wins
    EXPECT_THROW(ApplySrvTxtOptions(cs, "tls=false"), EMongoConnectionStringError);
}

}  // namespace
}  // namespace quarnel
