// Command-line runs of the built program against the test server: logons from the session
// file's sections and from the arguments, the messages of a run that cannot start, exit
// statuses and the log file.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/Process.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"
#include "support/TestServer.h"
#include "support/TlsTestServer.h"
#include "target/PasswordCipher.h"
#include "util/MyIniFile.h"

namespace quarnel {
namespace {

using test::ReadFileBytes;
using test::TChildProcess;
using test::TempDir;
using test::WaitFor;
using test::WriteFileBytes;
using Lines = std::vector<std::string>;

struct Outcome {
    int status = -1;
    std::string output;
};

Outcome Shell(const std::string& command) {
    Outcome outcome;
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) return outcome;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe)) outcome.output += buffer;
    const int raw = ::pclose(pipe);
    outcome.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return outcome;
}

std::string Quote(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

class CmdLineRunServerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const auto& plain = test::GetTestServers().plain;
        host = plain.host;
        port = std::to_string(plain.port);
        db = "cmdline_" + std::to_string(::getpid());
        sqlite = dir.file("target.db");
        Seed("db.people.insert_many([{'name': 'p%d' % i, 'n': i} for i in range(1, 4)])");
        Sql("create table people (name TEXT, n INTEGER CHECK (n < 1000))");
    }
    void TearDown() override { Seed("c.drop_database(" + Quote(db) + ")"); }

    void Seed(const std::string& statement) {
        const std::string tls = tlsCa.empty() ? "" : ", tls=True, tlsCAFile=" + Quote(tlsCa);
        const std::string script = "import pymongo; c = pymongo.MongoClient('" + host + "', " +
                                   port + tls + "); db = c[" + Quote(db) + "]; " + statement;
        const Outcome o = Shell(test::GetTestServers().Python() + " -c " + Quote(script));
        ASSERT_EQ(o.status, 0) << o.output;
    }
    void Sql(const std::string& sql) {
        const Outcome o = Shell("sqlite3 " + Quote(sqlite) + " " + Quote(sql));
        ASSERT_EQ(o.status, 0) << o.output;
    }
    std::string Query(const std::string& sql) {
        return Shell("sqlite3 " + Quote(sqlite) + " " + Quote(sql)).output;
    }

    // A "Collection To Table" session over people, with or without the logon sections.
    std::string Session(const std::string& name, bool sections) {
        return Session(
            name,
            "ConvertType=MongoCollectionToTable\r\nSourceType=MongoCollection\r\n"
            "DestType=Table\r\nColumns=1|2\r\nSelectedColumnNames=name|n\r\nMapColumns=1\r\n"
            "SourceCollection=people\r\nDestTable=people\r\nLoadType=1\r\n"
            "DestFields=name;TEXT;;|n;INTEGER;;\r\nLoadRowsType=All\r\nErrorsToAllow=50\r\n",
            sections);
    }
    // A session of the given "Convert" section, with or without the logon sections.
    std::string Session(const std::string& name, const std::string& convert, bool sections) {
        std::string text = "[Convert]\r\n" + convert;
        if (sections) {
            text +=
                "[SourceDB]\r\nSavePassword=0\r\nPasswordEncrypted=1\r\nPassword=\r\n"
                "DBType=Mongo\r\nHost=" +
                host + "\r\nPort=" + port + "\r\nDatabase=" + db + "\r\nUsername=\r\n" +
                (tlsCa.empty() ? "" : "Tls=1\r\nTlsCAFile=" + tlsCa + "\r\n") +
                "[TargetDB]\r\nSavePassword=0\r\nPasswordEncrypted=1\r\n"
                "Password=\r\nUseUnicode=1\r\nUseSSH=0\r\nDBType=Sqlite\r\nDatabase=" +
                sqlite + "\r\n";
        }
        const std::string path = dir.file(name);
        WriteFileBytes(path, text);
        return path;
    }

    Outcome Run(const Lines& args) {
        std::string command = "XDG_CONFIG_HOME=" + Quote(dir.path().string()) +
                              " XDG_DOCUMENTS_DIR=" + Quote(dir.file("docs")) + " " +
                              Quote(QUARNEL_BINARY_DIR "/quarnel");
        for (const auto& a : args) command += " " + Quote(a);
        return Shell(command);
    }

    // The log's messages without time stamps; a level word stays ("[info]\t...").
    Lines Log() {
        Lines lines;
        std::istringstream in(ReadFileBytes(log));
        std::string line;
        while (std::getline(in, line)) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            const auto at = line.find("] ");
            if (line.rfind("[", 0) == 0 && at != std::string::npos)
                lines.push_back(line.substr(at + 2));
        }
        return lines;
    }

    // The count the run's summary gives ("Total Convert Records: N"), or -1 without one.
    long long CountedRecords() {
        const std::string prefix = "Total Convert Records: ";
        long long counted = -1;
        for (const auto& line : Log())
            if (line.rfind(prefix, 0) == 0) counted = std::stoll(line.substr(prefix.size()));
        return counted;
    }

    // A collection "many" of `total` documents {name: "m<i>" + padding x's, n: i}, an empty
    // table of that name, and a session converting one into the other; `noErrorLimit` sets
    // ErrorsToAllow=0.
    std::string ManySession(int total, int padding, bool noErrorLimit) {
        const std::string pad = padding > 0 ? " + 'x' * " + std::to_string(padding) : "";
        Seed("db.many.insert_many([{'name': 'm%d' % i" + pad + ", 'n': i} for i in range(" +
             std::to_string(total) + ")])");
        Sql("create table many (name TEXT, n INTEGER)");
        const std::string session = Session("many.uld", true);
        TMyIniFile ini(session);
        ini.WriteString("Convert", "SourceCollection", "many");
        ini.WriteString("Convert", "DestTable", "many");
        if (noErrorLimit) ini.WriteString("Convert", "ErrorsToAllow", "0");
        return session;
    }

    // The four session kinds over collections of several batches, rows checked against the
    // seeded values.
    void ConvertTheFourKinds();

    TempDir dir;
    std::string host, port, db, sqlite;
    // The CA file of a TLS server; empty for a plain connection.
    std::string tlsCa;
    std::string log = dir.file("run.log");
};

// Where two texts of lines part: the line number and both lines.
std::string FirstDifference(const std::string& got, const std::string& expected) {
    std::istringstream a(got), b(expected);
    std::string x, y;
    for (int line = 1;; ++line) {
        const bool moreA = static_cast<bool>(std::getline(a, x));
        const bool moreB = static_cast<bool>(std::getline(b, y));
        if (!moreA && !moreB) return "no difference";
        if (!moreA || !moreB || x != y)
            return "line " + std::to_string(line) + ": got \"" + (moreA ? x : "(end)") +
                   "\", expected \"" + (moreB ? y : "(end)") + "\"";
    }
}

bool Has(const Lines& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

TEST_F(CmdLineRunServerTest, LogonsFromTheSessionSectionsConvertAndLogTheRun) {
    const std::string session = Session("people.uld", true);
    // Host alone names no "database" or "server": the logons still come from the sections.
    const Outcome o = Run({"session=" + session, "logfile=" + log, "Host=nowhere.invalid"});
    ASSERT_EQ(o.status, 0) << o.output << ReadFileBytes(log);
    EXPECT_EQ(Query("select name, n from people order by n"), "p1|1\np2|2\np3|3\n");
    const Lines lines = Log();
    ASSERT_GE(lines.size(), 2u);
    // The server connected to and how long that may take, before the wait.
    EXPECT_EQ(lines[0], "[info]\tConnecting to " + host + ":" + port + " (timeout 10 s)");
    EXPECT_EQ(lines[1], "[info]\t" + session);
    EXPECT_TRUE(Has(lines, "Start Convert"));
    EXPECT_TRUE(Has(lines, "Form Mongo Collection: people"));
    EXPECT_TRUE(Has(lines, "To Table: [people]"));
    EXPECT_TRUE(Has(lines, "3 records    Elapsed: 00:00:00")) << ReadFileBytes(log);
    EXPECT_TRUE(Has(lines, "Total Convert Records: 3"));
    EXPECT_EQ(lines.back(), "End Convert");
    // Standard error is no terminal here: no progress line.
    EXPECT_EQ(o.output.find("rows/s"), std::string::npos) << o.output;
}

// SampleSize= on the command line scans every item's documents for their fields, whatever the
// session says: a field only the last document carries arrives; a value that is no sample
// size stops the run before it starts.
TEST_F(CmdLineRunServerTest, SampleSizeArgumentFindsFieldsOfLaterDocuments) {
    Seed("db.late.insert_many([{'n': i} for i in range(1, 6)] + [{'n': 6, 'extra': 'x6'}])");
    Sql("create table late (n INTEGER, extra TEXT)");
    const std::string session =
        Session("late.uld",
                "ConvertType=MongoCollectionToTable\r\nSourceType=MongoCollection\r\n"
                "DestType=Table\r\nColumns=\r\nSelectedColumnNames=\r\nMapColumns=1\r\n"
                "SourceCollection=late\r\nDestTable=late\r\nLoadType=1\r\nLoadRowsType=All\r\n"
                "ErrorsToAllow=50\r\n",
                true);
    Outcome o = Run({"session=" + session, "logfile=" + log});
    ASSERT_EQ(o.status, 0) << o.output << ReadFileBytes(log);
    EXPECT_EQ(Query("select count(*), count(extra) from late"), "6|0\n");

    o = Run({"session=" + session, "logfile=" + log, "SampleSize=all"});
    ASSERT_EQ(o.status, 0) << o.output << ReadFileBytes(log);
    EXPECT_EQ(Query("select n, extra from late where extra is not null"), "6|x6\n");
    EXPECT_TRUE(Has(Log(), "Field discovery of late: 6 documents read, 3 fields found, 2 columns"))
        << ReadFileBytes(log);

    o = Run({"session=" + session, "logfile=" + log, "SampleSize=many"});
    EXPECT_EQ(o.status, 2);
    EXPECT_NE(ReadFileBytes(log).find("Invalid value of SampleSize: many"), std::string::npos);
}

TEST_F(CmdLineRunServerTest, LogonsFromTheArguments) {
    const std::string session = Session("people.uld", false);
    Outcome o = Run({"session=" + session, "logfile=" + log, "Host=" + host, "Port=" + port,
                     "Database=" + db, "sqlite_database=" + sqlite});
    ASSERT_EQ(o.status, 0) << o.output << ReadFileBytes(log);
    EXPECT_EQ(Query("select count(*) from people"), "3\n");

    // Without "session" both logons happen and nothing else.
    std::filesystem::remove(log);
    Sql("delete from people");
    o = Run({"logfile=" + log, "Host=" + host, "Port=" + port, "Database=" + db,
             "sqlite_database=" + sqlite});
    EXPECT_EQ(o.status, 0) << o.output;
    EXPECT_EQ(Log(), Lines{"[info]\tConnecting to " + host + ":" + port + " (timeout 10 s)"});
    EXPECT_EQ(Query("select count(*) from people"), "0\n");

    // With "database" among the names, a missing Port fails the MongoDB logon.
    std::filesystem::remove(log);
    o = Run({"session=" + Session("sections.uld", true), "logfile=" + log, "Host=" + host,
             "Database=" + db, "sqlite_database=" + sqlite});
    EXPECT_EQ(o.status, 2);
    EXPECT_EQ(Log().size(), 1u) << ReadFileBytes(log);
}

// Over TLS, from a connection string on the command line and from the session file's section:
// the rows are those that pymongo stored over its own TLS connection.
TEST_F(CmdLineRunServerTest, ConvertsOverTls) {
    QUARNEL_SKIP_WITHOUT_TLS_SERVER();
    const auto& tls = test::GetTlsTestServers();
    const std::string tlsPort = std::to_string(tls.tls.port);
    const std::string seed =
        "import pymongo; c = pymongo.MongoClient('localhost', " + tlsPort +
        ", tls=True, tlsCAFile=" + Quote(tls.ca()) + "); db = c[" + Quote(db) +
        "]; db.people.drop(); db.people.insert_many([{'name': 'tls%d' % i, 'n': i * 10} for i in "
        "range(1, 6)])";
    Outcome o = Shell("python3 -c " + Quote(seed));
    ASSERT_EQ(o.status, 0) << o.output;
    const std::string uri = "mongodb://localhost:" + tlsPort + "/" + db + "?tls=true";

    o = Run({"session=" + Session("people.uld", false), "logfile=" + log, "uri=" + uri,
             "tlsCAFile=" + tls.ca(), "sqlite_database=" + sqlite});
    ASSERT_EQ(o.status, 0) << o.output << ReadFileBytes(log);
    EXPECT_EQ(Query("select name, n from people order by n"),
              "tls1|10\ntls2|20\ntls3|30\ntls4|40\ntls5|50\n");

    // The section road, with the certificate checks off: the run says so in its log.
    Sql("delete from people");
    std::filesystem::remove(log);
    const std::string session = dir.file("tls.uld");
    std::string text = ReadFileBytes(Session("people.uld", false));
    text += "[SourceDB]\r\nDBType=Mongo\r\nConnectionString=mongodb://127.0.0.1:" + tlsPort + "/" +
            db +
            "\r\nTls=1\r\nTlsAllowInvalidCertificates=1\r\n[TargetDB]\r\nDBType=Sqlite\r\n"
            "UseUnicode=1\r\nDatabase=" +
            sqlite + "\r\n";
    WriteFileBytes(session, text);
    o = Run({"session=" + session, "logfile=" + log});
    ASSERT_EQ(o.status, 0) << o.output << ReadFileBytes(log);
    EXPECT_EQ(Query("select count(*) from people"), "5\n");
    const Lines lines = Log();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "[info]\tConnecting to 127.0.0.1:" + tlsPort + " (timeout 10 s)");
    EXPECT_EQ(lines[1], "[warn]\tTLS certificate checks are off for 127.0.0.1:" + tlsPort +
                            " (tlsAllowInvalidCertificates): the server's identity is not "
                            "verified");
    Shell("python3 -c " +
          Quote("import pymongo; pymongo.MongoClient('localhost', " + tlsPort +
                ", tls=True, tlsCAFile=" + Quote(tls.ca()) + ").drop_database(" + Quote(db) + ")"));
}

TEST_F(CmdLineRunServerTest, RunsThatCannotStartExitWithTwo) {
    struct Case {
        Lines args;
        std::string message;
    };
    const std::string upper = Session("people.ULD", true);
    const std::string missing = dir.file("missing.uld");
    const Case cases[] = {
        {{"session=" + Session("bare.uld", false), "logfile=" + log},
         "[error]\tCan not logon Source DB, no cmd params, no ini values."},
        {{"session=" + upper, "logfile=" + log}, "[error]\tinvalid session file: " + upper},
        {{"session=" + missing, "logfile=" + log, "Host=" + host, "Port=" + port, "Database=" + db,
          "sqlite_database=" + sqlite},
         "[error]\tsession file: " + missing + " not exists."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        std::filesystem::remove(log);
        const Outcome o = Run(c.args);
        EXPECT_EQ(o.status, 2) << o.output;
        EXPECT_TRUE(Has(Log(), c.message)) << ReadFileBytes(log);
    }
    EXPECT_EQ(Query("select count(*) from people"), "0\n");

    // A log file that cannot be written stops the run before anything is converted.
    const Outcome o = Run({"session=" + Session("people.uld", true),
                           "logfile=" + dir.file("no/such/folder/run.log")});
    EXPECT_EQ(o.status, 2) << o.output;
    EXPECT_EQ(Query("select count(*) from people"), "0\n");
}

TEST_F(CmdLineRunServerTest, QuotedLogonValuesWork) {
    const std::string session = Session("people.uld", false);
    auto quoted = [](const std::string& text) { return "\"" + text + "\""; };
    const Outcome o = Run({"session=" + quoted(session), "logfile=" + quoted(log),
                           "Host=" + quoted(host), "Port=" + quoted(port), "Database=" + quoted(db),
                           "sqlite_database=" + quoted(sqlite)});
    EXPECT_EQ(o.status, 0) << o.output << ReadFileBytes(log);
    EXPECT_EQ(Query("select name, n from people order by n"), "p1|1\np2|2\np3|3\n");
}

TEST_F(CmdLineRunServerTest, AnSqlitePasswordIsRefused) {
    const std::string withSections = Session("sections.uld", true);
    TMyIniFile(withSections).WriteString("TargetDB", "Password", EncryptPassword("secret"));
    struct Case {
        Lines args;
        std::string message;
    };
    const Case cases[] = {
        {{"session=" + Session("people.uld", false), "logfile=" + log, "Host=" + host,
          "Port=" + port, "Database=" + db, "sqlite_database=" + sqlite, "sqlite_password=secret"},
         "[error]\tCan not via cmd login database " + sqlite +
             ". Enciphered SQLite files are not supported: leave sqlite_password empty."},
        {{"session=" + withSections, "logfile=" + log},
         "[error]\tCan not via ini login database " + sqlite +
             ". Enciphered SQLite files are not supported: leave Password of section TargetDB "
             "in " +
             withSections + " empty."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        std::filesystem::remove(log);
        const Outcome o = Run(c.args);
        EXPECT_EQ(o.status, 2) << o.output;
        EXPECT_TRUE(Has(Log(), c.message)) << ReadFileBytes(log);
    }
    EXPECT_EQ(Query("select count(*) from people"), "0\n");
}

TEST_F(CmdLineRunServerTest, RowsThatFailMakeTheExitStatusOne) {
    Seed("db.people.insert_many([{'name': 'big', 'n': 5000}, {'name': 'bigger', 'n': 6000}])");
    const Outcome o = Run({"session=" + Session("people.uld", true), "logfile=" + log});
    EXPECT_EQ(o.status, 1) << o.output;
    EXPECT_EQ(Query("select count(*) from people"), "3\n");
    const Lines lines = Log();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
        return std::regex_match(
            l, std::regex(R"(3 records    Elapsed: \d\d:\d\d:\d\d\.  2 rows can not convert\.)"));
    })) << ReadFileBytes(log);
}

TEST_F(CmdLineRunServerTest, WithoutALogFileTheRunWorksAndWritesNoLog) {
    const Outcome o = Run({"session=" + Session("people.uld", true)});
    EXPECT_EQ(o.status, 0) << o.output;
    EXPECT_EQ(Query("select count(*) from people"), "3\n");
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        EXPECT_NE(entry.path().extension(), ".log") << entry.path();
}

TEST_F(CmdLineRunServerTest, ATerminalShowsOneLiveProgressLinePerItem) {
    // `script` gives the program a terminal for standard error.
    if (Shell("command -v script").status != 0) GTEST_SKIP() << "script(1) is not installed";
    std::string command = "XDG_CONFIG_HOME=" + Quote(dir.path().string()) + " " +
                          Quote(QUARNEL_BINARY_DIR "/quarnel") + " " +
                          Quote("session=" + Session("people.uld", true)) + " " +
                          Quote("logfile=" + log);
    const Outcome o = Shell("script -qec " + Quote(command) + " /dev/null");
    EXPECT_EQ(o.status, 0) << o.output;
    EXPECT_NE(o.output.find("Form Mongo Collection: people: 3 / 3 rows, "), std::string::npos)
        << o.output;
    // Nothing of it reaches the log file.
    EXPECT_EQ(ReadFileBytes(log).find("rows/s"), std::string::npos);
}

TEST_F(CmdLineRunServerTest, PasswordsFromAFileOrTheEnvironmentLogOn) {
    QUARNEL_SKIP_WITHOUT_AUTH_SERVER();
    const auto& servers = test::GetTestServers();
    const std::string good = dir.file("good"), bad = dir.file("bad");
    WriteFileBytes(good, servers.password + "\n");
    WriteFileBytes(bad, servers.password + "x\n");
    const Lines logon = {"logfile=" + log,
                         "Host=" + servers.auth.host,
                         "Port=" + std::to_string(servers.auth.port),
                         "Database=" + servers.authDatabase,
                         "Username=" + servers.user,
                         "AuthDatabase=" + servers.authDatabase,
                         "sqlite_database=" + sqlite};
    const auto with = [&logon](Lines more) {
        more.insert(more.begin(), logon.begin(), logon.end());
        return more;
    };
    // A session section with the user but no password takes the environment's too.
    const std::string session = Session("auth.uld", true);
    {
        TMyIniFile ini(session);
        ini.WriteString("SourceDB", "Host", servers.auth.host);
        ini.WriteInteger("SourceDB", "Port", servers.auth.port);
        ini.WriteString("SourceDB", "Username", servers.user);
        ini.WriteString("SourceDB", "AuthDatabase", servers.authDatabase);
    }
    struct Case {
        Lines args;
        std::string environment;
        bool logsOn;
    };
    const Case cases[] = {
        {with({"Password=@" + good}), "", true},
        {with({"Password=@" + bad}), "", false},
        {with({}), servers.password, true},
        {with({}), servers.password + "x", false},
        // An explicit password wins over the environment's.
        {with({"Password=" + servers.password}), servers.password + "x", true},
        {{"session=" + session, "logfile=" + log}, servers.password, true},
        {{"session=" + session, "logfile=" + log}, servers.password + "x", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back() + " / " + c.environment);
        std::filesystem::remove(log);
        test::ScopedEnv env("QUARNEL_MONGO_PASSWORD", c.environment);
        const Outcome o = Run(c.args);
        const std::string text = ReadFileBytes(log);
        // A failed logon names itself ("Can not via ... login database ..."); what the run does
        // after a good one does not matter here.
        const bool failed = text.find(" login database ") != std::string::npos;
        EXPECT_EQ(failed, !c.logsOn) << o.output << text;
        if (failed) {
            EXPECT_EQ(o.status, 2);
        }
    }

    // A password file that is not there stops the run before any logon.
    std::filesystem::remove(log);
    const Outcome o = Run(with({"Password=@" + dir.file("missing")}));
    EXPECT_EQ(o.status, 2);
    EXPECT_TRUE(Has(Log(), "[error]\tCan not via cmd login database " + servers.authDatabase +
                               ". Cannot read the password file \"" + dir.file("missing") +
                               "\": No such file or directory"))
        << ReadFileBytes(log);
}

TEST_F(CmdLineRunServerTest, AnSqlitePasswordFromTheEnvironmentIsRefused) {
    test::ScopedEnv env("QUARNEL_SQLITE_PASSWORD", "secret");
    const Outcome o = Run({"session=" + Session("people.uld", true), "logfile=" + log});
    EXPECT_EQ(o.status, 2) << o.output;
    EXPECT_TRUE(Has(Log(), "[error]\tCan not via ini login database " + sqlite +
                               ". Enciphered SQLite files are not supported: unset "
                               "QUARNEL_SQLITE_PASSWORD."))
        << ReadFileBytes(log);
    EXPECT_EQ(Query("select count(*) from people"), "0\n");
}

// Rows in a table, read the way another program would while the run writes (0 when the
// table cannot be read at this moment).
long long CountRows(const std::string& file, const std::string& table) {
    sqlite3* db = nullptr;
    long long rows = 0;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_busy_timeout(db, 1000);
        sqlite3_stmt* statement = nullptr;
        const std::string sql = "select count(*) from " + table;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW)
            rows = sqlite3_column_int64(statement, 0);
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return rows;
}

TEST_F(CmdLineRunServerTest, SigtermStopsTheRunAfterTheCurrentRowWithItsRowsCommitted) {
    // Enough documents that the run is still going when its first commit shows in the table.
    const int total = 60000;
    const std::string session = ManySession(total, 0, false);
    TChildProcess run(
        QUARNEL_BINARY_DIR "/quarnel", {"session=" + session, "logfile=" + log},
        {"XDG_CONFIG_HOME=" + dir.path().string(), "XDG_DOCUMENTS_DIR=" + dir.file("docs")},
        dir.file("output"));
    ASSERT_TRUE(WaitFor(240, [&] { return CountRows(sqlite, "many") > 0 || !run.Running(); }));
    ASSERT_TRUE(run.Running()) << "the run ended before it could be stopped: "
                               << ReadFileBytes(log);
    run.Signal(SIGTERM);
    ASSERT_TRUE(run.Wait(120)) << "still running after SIGTERM";
    ASSERT_TRUE(run.ExitedNormally()) << "ended by signal " << run.TermSignal();
    EXPECT_EQ(run.ExitCode(), 1) << ReadFileBytes(dir.file("output"));

    const Lines lines = Log();
    EXPECT_TRUE(Has(lines, "[info]\tSIGTERM received: the run stops after the current row."))
        << ReadFileBytes(log);
    EXPECT_TRUE(Has(lines, "Stopped")) << ReadFileBytes(log);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "End Convert");
    const long long counted = CountedRecords();
    // Every counted row is in the table, once, and none else; the run stopped part way.
    EXPECT_EQ(CountRows(sqlite, "many"), counted);
    EXPECT_EQ(Query("select count(distinct n) from many"), std::to_string(counted) + "\n");
    EXPECT_GT(counted, 0);
    EXPECT_LT(counted, total);
}

TEST_F(CmdLineRunServerTest, AFileSizeLimitFailsTheItemOnceWithTrueCounts) {
    // Rows of about 200 bytes: the table outgrows a 1 MiB limit after a few commits.
    const int total = 12000;
    const std::string session = ManySession(total, 200, true);
    // Without the signal ignored, the first write past the limit would kill the program.
    std::string command = "ulimit -f 1024; exec env XDG_CONFIG_HOME=" + Quote(dir.path().string()) +
                          " " + Quote(QUARNEL_BINARY_DIR "/quarnel") + " " +
                          Quote("session=" + session) + " " + Quote("logfile=" + log);
    const Outcome o = Shell("bash -c " + Quote(command));
    EXPECT_EQ(o.status, 1) << o.output << ReadFileBytes(log);

    const std::string text = ReadFileBytes(log);
    // One failure of the item, not one per row.
    std::size_t failures = 0;
    for (std::size_t at = text.find("Convert Failed"); at != std::string::npos;
         at = text.find("Convert Failed", at + 1))
        ++failures;
    EXPECT_EQ(failures, 1u) << text;
    EXPECT_NE(text.find("rows written since the last commit were not stored."), std::string::npos)
        << text;
    const long long counted = CountedRecords();
    EXPECT_EQ(CountRows(sqlite, "many"), counted) << text;
    EXPECT_GT(counted, 0);
    EXPECT_LT(counted, total);
    EXPECT_EQ(Query("pragma integrity_check"), "ok\n");
}

// The four kinds, over collections larger than the sample and the later batches: the sample's
// cursor is closed while the server still holds documents for it, and the conversion pages
// through every batch.
void CmdLineRunServerTest::ConvertTheFourKinds() {
    Seed("db.big.insert_many([{'name': 'b%d' % i, 'n': i} for i in range(1, 1501)])");
    Seed("db.more.insert_many([{'name': 'm%d' % i, 'n': 10000 + i} for i in range(1, 151)])");
    Sql("create table wide (name TEXT, n INTEGER)");
    // The rows "name|n" of documents `first`..`last` of a collection, seeded above.
    auto rows = [](const char* prefix, int offset, int first, int last) {
        std::string out;
        for (int i = first; i <= last; ++i)
            out += prefix + std::to_string(i) + "|" + std::to_string(offset + i) + "\n";
        return out;
    };
    const std::string columns =
        "Columns=1|2\r\nSelectedColumnNames=name|n\r\nMapColumns=1\r\nDestTable=wide\r\n"
        "LoadType=1\r\nDestFields=name;TEXT;;|n;INTEGER;;\r\nLoadRowsType=All\r\n"
        "ErrorsToAllow=50\r\n";
    struct Case {
        std::string file, convert;
        std::vector<std::pair<std::string, std::string>> tables;  // table, rows by n
    };
    const Case cases[] = {
        {"one.uld",
         "ConvertType=MongoCollectionToTable\r\nSourceType=MongoCollection\r\nDestType=Table\r\n"
         "SourceCollection=big\r\n" +
             columns,
         {{"wide", rows("b", 0, 1, 1500)}}},
        {"query.ulq",
         "ConvertType=MongoQueryToTable\r\nSourceType=MongoQuery\r\nDestType=Table\r\n"
         "Query=db.big.find({n: {$gt: 100}})\r\n" +
             columns,
         {{"wide", rows("b", 0, 101, 1500)}}},
        {"similar.uls",
         "ConvertType=MongoCollectionSetToTable\r\nSourceType=MongoCollectionSet\r\n"
         "DestType=Table\r\nSelectedItems=big,more\r\n" +
             columns,
         {{"wide", rows("b", 0, 1, 1500) + rows("m", 10000, 1, 150)}}},
        {"each.ula",
         "ConvertType=MongoCollectionSetToTableSet\r\nSourceType=MongoCollectionSet\r\n"
         "DestType=TableSet\r\nSelectedItems=big,more\r\nDestSchema=\r\nLoadType=Replace\r\n"
         "TableMaps=-1;big;To Be Created|-1;more;To Be Created\r\nFieldsMaps=\r\n"
         "LoadRowsType=All\r\nErrorsToAllow=50\r\n",
         {{"big", rows("b", 0, 1, 1500)}, {"more", rows("m", 10000, 1, 150)}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        std::filesystem::remove(log);
        const Outcome o = Run({"session=" + Session(c.file, c.convert, true), "logfile=" + log});
        EXPECT_EQ(o.status, 0) << o.output << ReadFileBytes(log);
        for (const auto& [table, expected] : c.tables) {
            const std::string got = Query("select name, n from [" + table + "] order by n");
            EXPECT_TRUE(got == expected) << table << ": " << FirstDifference(got, expected);
        }
    }
    Seed("c.drop_database(" + Quote(db) + ")");
}

TEST_F(CmdLineRunServerTest, TheFourKindsConvertCollectionsOfManyBatches) {
    ConvertTheFourKinds();
}

// The same sessions read from FerretDB's TLS listener (certificate checked against the test CA)
// give the same rows.
TEST_F(CmdLineRunServerTest, TheFourKindsConvertOverTls) {
    QUARNEL_SKIP_WITHOUT_TLS_SERVER();
    const auto& tls = test::GetTlsTestServers();
    TearDown();  // the plain server's seed of SetUp
    host = tls.tls.host;
    port = std::to_string(tls.tls.port);
    tlsCa = tls.ca();
    ConvertTheFourKinds();
}

// A FerretDB of the test's own, on a fixed port and data folder, so that it can be killed and
// started again without disturbing other tests.
class OwnFerretDb {
  public:
    explicit OwnFerretDb(const std::string& folder) : folder_(folder) {
        std::filesystem::create_directories(folder_ + "/data");
        port = FreePort();
        debugPort_ = FreePort();
    }
    bool Start() {
        server_ = std::make_unique<TChildProcess>(
            QUARNEL_SOURCE_DIR "/.tools/bin/ferretdb",
            std::vector<std::string>{"--handler=sqlite", "--sqlite-url=file:" + folder_ + "/data/",
                                     "--state-dir=" + folder_,
                                     "--listen-addr=127.0.0.1:" + std::to_string(port),
                                     "--debug-addr=127.0.0.1:" + std::to_string(debugPort_),
                                     "--telemetry=disable", "--log-level=WARN"},
            std::vector<std::string>{}, folder_ + "/server.log");
        return WaitFor(30, [&] { return Accepts(); });
    }
    void Kill() {
        server_->Signal(SIGKILL);
        server_->Wait(30);
        server_.reset();
    }
    int port = 0;

  private:
    static int FreePort() {
        const int s = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof a;
        ::bind(s, reinterpret_cast<sockaddr*>(&a), size);
        ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &size);
        ::close(s);
        return ntohs(a.sin_port);
    }
    bool Accepts() const {
        const int s = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(static_cast<std::uint16_t>(port));
        const bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        ::close(s);
        return ok;
    }
    std::string folder_;
    int debugPort_ = 0;
    std::unique_ptr<TChildProcess> server_;
};

// The server dies in the middle of a collection: started again within the reconnect tries, the
// run goes on after the documents it had read and every document is converted once; gone for
// good, the item fails with the rows read so far committed, counted, and the place to go on.
TEST_F(CmdLineRunServerTest, ALostServerIsReconnectedAndEveryDocumentConvertedOnce) {
    // One server of its own is enough; the run is the same against either.
    if (!test::GetTestServers().IsFerretDB()) GTEST_SKIP() << "runs against its own FerretDB";
    const std::string sharedHost = host, sharedPort = port;
    OwnFerretDb server(dir.file("ownserver"));
    ASSERT_TRUE(server.Start()) << ReadFileBytes(dir.file("ownserver/server.log"));
    host = "127.0.0.1";
    port = std::to_string(server.port);
    const int total = 60000;
    const std::string session = ManySession(total, 0, true);
    for (const bool restart : {true, false}) {
        SCOPED_TRACE(restart ? "restarted" : "gone for good");
        std::filesystem::remove(log);
        TChildProcess run(
            QUARNEL_BINARY_DIR "/quarnel", {"session=" + session, "logfile=" + log},
            {"XDG_CONFIG_HOME=" + dir.path().string(), "XDG_DOCUMENTS_DIR=" + dir.file("docs")},
            dir.file("output"));
        // Killed once the first rows are committed, while the run still reads.
        ASSERT_TRUE(WaitFor(240, [&] { return CountRows(sqlite, "many") > 0 || !run.Running(); }));
        ASSERT_TRUE(run.Running()) << "the run ended before the server could be killed";
        server.Kill();
        const auto killed = std::chrono::steady_clock::now();
        if (restart) {
            std::this_thread::sleep_for(std::chrono::seconds(2));
            ASSERT_TRUE(server.Start());
        }
        ASSERT_TRUE(run.Wait(240)) << "still running";
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - killed).count();
        const std::string text = ReadFileBytes(log);
        EXPECT_NE(text.find("] [info]\tThe connection to 127.0.0.1:" + port + " was lost after "),
                  std::string::npos)
            << text;
        EXPECT_NE(text.find("; reconnecting in 1 s, try 1 of 5"), std::string::npos) << text;
        const long long rows = CountRows(sqlite, "many");
        // Every row once, and the count says how many.
        EXPECT_EQ(Query("select count(distinct n) from many"), std::to_string(rows) + "\n");
        EXPECT_EQ(CountedRecords(), rows) << text;
        EXPECT_EQ(Query("pragma integrity_check"), "ok\n");
        std::printf("fault table: server %s: exit %d after %.1f s, %lld rows, %lld counted\n",
                    restart ? "restarted" : "gone", run.ExitCode(), seconds, rows,
                    CountedRecords());
        if (restart) {
            EXPECT_EQ(run.ExitCode(), 0) << text;
            EXPECT_NE(
                text.find("] [info]\tReconnected to 127.0.0.1:" + port + ": reading on after "),
                std::string::npos)
                << text;
            EXPECT_EQ(rows, total);
        } else {
            EXPECT_EQ(run.ExitCode(), 1) << text;
            EXPECT_NE(text.find("try 5 of 5"), std::string::npos) << text;
            EXPECT_GT(rows, 0);
            EXPECT_LT(rows, total);
            // The rows read are committed, and the log says where to go on.
            EXPECT_NE(text.find("The rows of the first " + std::to_string(rows) +
                                " documents were read; to go on, convert the rest from document " +
                                std::to_string(rows + 1) + " (skip " + std::to_string(rows) + ")."),
                      std::string::npos)
                << text;
            EXPECT_LT(seconds, 120);
        }
        Sql("delete from many");
    }
    host = sharedHost;
    port = sharedPort;
}

}  // namespace
}  // namespace quarnel
