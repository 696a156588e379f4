// Run scripts: what the written script passes to the program, the logon sections stored in the
// session file, and the checks before anything is written.
#include <gtest/gtest.h>

#include <filesystem>

#include "BatchTestHelper.h"
#include "batch/BatchFileCreator.h"
#include "batch/BatchOptions.h"
#include "source/MongoLogonOption.h"
#include "support/TempDir.h"
#include "target/LogonOption.h"
#include "util/MyIniFile.h"

namespace quarnel {
namespace {

namespace fs = std::filesystem;
using test::ReadFileBytes;
using test::TempDir;
using test::WriteFileBytes;

// A folder name a shell would read as several words, quotes and substitutions.
const std::string kNastyFolder = "a b'c\"d$HOME `touch tick` $(touch dollar)";

struct Fixture {
    TempDir dir;
    std::string folder = dir.file(kNastyFolder);
    std::string session, log, script, program, argsFile, sqliteFile;
    TMongoLogonOption mongo;
    TSqliteDBLogonOption sqlite;

    Fixture() {
        fs::create_directory(folder);
        session = folder + "/run $USER's \"x\".uld";
        log = folder + "/run.log";
        script = folder + "/run it.sh";
        program = folder + "/fake 'prog' $1.sh";
        argsFile = dir.file("args.txt");
        sqliteFile = folder + "/target.db";
        WriteFileBytes(session, "[Convert]\r\nConvertType=MongoCollectionToTable\r\n");
        WriteFileBytes(sqliteFile, "");
        test::WriteFakeProgram(program, argsFile);
        mongo.Host = "db.example";
        mongo.Port = 27018;
        mongo.Database = "shop";
        mongo.Username = "reader";
        mongo.Password = "s3cret Mongo";
        sqlite.Database = sqliteFile;
        sqlite.Password = "lite pass";
    }

    TLogonBatchOptions Options() {
        TLogonBatchOptions o(&mongo, &sqlite);
        o.SessionFile = session;
        o.LogFile = log;
        o.BatchFile = script;
        o.ProgramPath = program;
        return o;
    }

    bool NothingInjected() const {
        return !fs::exists(dir.file("tick")) && !fs::exists(dir.file("dollar")) &&
               !fs::exists(folder + "/tick") && !fs::exists(folder + "/dollar") &&
               !fs::exists("tick") && !fs::exists("dollar");
    }
};

TEST(BatchScriptTest, ScriptPassesExactlyTheSessionAndLogFile) {
    Fixture f;
    TLogonBatchOptions options = f.Options();
    ASSERT_TRUE(options.Validate()) << options.ErrorText;
    options.SaveBatch();

    const std::string text = ReadFileBytes(f.script);
    EXPECT_EQ(text.rfind("#!/bin/sh\n", 0), 0u);
    EXPECT_EQ(text.find('\r'), std::string::npos);
    EXPECT_EQ(text.find("sqlite"), std::string::npos) << "no logon settings in the script";
    EXPECT_EQ(text.find("s3cret"), std::string::npos);
    const auto perms = fs::status(f.script).permissions();
    EXPECT_NE(perms & fs::perms::owner_exec, fs::perms::none);

    const std::string expected = "session=" + f.session + "\nlogfile=" + f.log + "\n";
    // Run directly (shebang and executable bit) and through /bin/sh.
    for (const std::vector<std::string>& argv :
         {std::vector<std::string>{f.script}, std::vector<std::string>{"/bin/sh", f.script}}) {
        fs::remove(f.argsFile);
        EXPECT_EQ(test::RunAndWait(argv), 0);
        EXPECT_EQ(ReadFileBytes(f.argsFile), expected) << argv[0];
    }
    EXPECT_TRUE(f.NothingInjected());
}

TEST(BatchScriptTest, ScriptLineHasTheCommandLineShapeAndAbsolutePaths) {
    TempDir dir;
    TBatchOptions o;
    o.SessionFile = "rel/x.uld";
    o.LogFile = "x.log";
    o.BatchFile = dir.file("x.sh");
    o.ProgramPath = "/opt/quarnel/quarnel";
    const std::string cwd = fs::current_path().string();
    EXPECT_EQ(o.ComposeScript(), "#!/bin/sh\nexec '/opt/quarnel/quarnel'  session='" + cwd +
                                     "/rel/x.uld' logfile='" + cwd + "/x.log'\n");

    o.ParamName = "task";
    EXPECT_NE(o.ComposeScript().find("  task='"), std::string::npos);
    // A name that is not a plain word is quoted as well.
    o.ParamName = "a;b";
    EXPECT_NE(o.ComposeScript().find("  'a;b'='"), std::string::npos);

    // The running program when none is given.
    o.ProgramPath.clear();
    EXPECT_NE(o.ComposeScript().find(ShellQuote(fs::read_symlink("/proc/self/exe").string())),
              std::string::npos);
}

TEST(BatchScriptTest, ShellQuoteRoundTripsThroughTheShell) {
    TempDir dir;
    const std::string args = dir.file("args.txt");
    const std::string prog = dir.file("prog.sh");
    test::WriteFakeProgram(prog, args);
    const std::vector<std::string> values = {"",      "plain", "it's", "'",    "''", "a\"b",
                                             "$(id)", "`id`",  "a\\b", "x\ny", "*",  "; rm -rf x"};
    std::string command = ShellQuote(prog);
    std::string expected;
    for (const std::string& v : values) {
        command += " " + ShellQuote(v);
        expected += v + "\n";
    }
    EXPECT_EQ(test::RunAndWait({"/bin/sh", "-c", command}), 0);
    EXPECT_EQ(ReadFileBytes(args), expected);
}

TEST(BatchScriptTest, LogonSectionsStoredWithPasswordEnciphered) {
    Fixture f;
    WriteFileBytes(f.session,
                   "[Convert]\r\nConvertType=MongoCollectionToTable\r\nSourceTable=orders\r\n"
                   "[SourceDB]\r\nHost=old\r\nStale=kept\r\n");
    TLogonBatchOptions options = f.Options();
    ASSERT_TRUE(TLogonBatchFileCreator::CreateBatch(options)) << options.ErrorText;

    const std::string text = ReadFileBytes(f.session);
    EXPECT_EQ(text.find("s3cret"), std::string::npos);
    EXPECT_EQ(text.find("lite pass"), std::string::npos);

    TMyIniFile ini(f.session);
    EXPECT_EQ(ini.ReadString("Convert", "SourceTable"), "orders");
    EXPECT_EQ(ini.ReadString("SourceDB", "Stale"), "kept");
    for (const char* section : {"SourceDB", "TargetDB"}) {
        EXPECT_EQ(ini.ReadString(section, "PasswordEncrypted"), "1") << section;
        EXPECT_FALSE(ini.ReadString(section, "Password").empty()) << section;
    }
    EXPECT_EQ(ini.ReadString("SourceDB", "DBType"), "Mongo");
    EXPECT_EQ(ini.ReadString("TargetDB", "DBType"), "Sqlite");

    TMongoLogonOption mongo;
    mongo.LoadFromIni(f.session, "SourceDB");
    EXPECT_EQ(mongo.Host, "db.example");
    EXPECT_EQ(mongo.Port, 27018);
    EXPECT_EQ(mongo.Database, "shop");
    EXPECT_EQ(mongo.Username, "reader");
    EXPECT_EQ(mongo.Password, "s3cret Mongo");
    TSqliteDBLogonOption sqlite;
    sqlite.LoadFromIni(f.session, "TargetDB");
    EXPECT_EQ(sqlite.Database, f.sqliteFile);
    EXPECT_EQ(sqlite.Password, "lite pass");
}

TEST(BatchScriptTest, AbsentLogonSettingsWriteNoSection) {
    Fixture f;
    TLogonBatchOptions options = f.Options();
    options.SourceLogonOption = nullptr;
    ASSERT_TRUE(TLogonBatchFileCreator::CreateBatch(options)) << options.ErrorText;
    TMyIniFile ini(f.session);
    EXPECT_FALSE(ini.SectionExists("SourceDB"));
    EXPECT_TRUE(ini.SectionExists("TargetDB"));
}

TEST(BatchScriptTest, ValidateMessagesAndNothingWrittenOnFailure) {
    struct Case {
        const char* name;
        void (*change)(Fixture&, TLogonBatchOptions&);
        std::string (*expected)(const Fixture&);
    };
    const Case cases[] = {
        {"no host", [](Fixture& f, TLogonBatchOptions&) { f.mongo.Host.clear(); },
         [](const Fixture&) { return std::string("Please enter Host (hostname or ip)."); }},
        {"no sqlite file", [](Fixture& f, TLogonBatchOptions&) { f.sqlite.Database.clear(); },
         [](const Fixture&) { return std::string("Please choose Sqlite file."); }},
        {"missing sqlite file",
         [](Fixture& f, TLogonBatchOptions&) { f.sqlite.Database = f.folder + "/none.db"; },
         [](const Fixture& f) { return "File " + f.folder + "/none.db not exists."; }},
        {"no session", [](Fixture&, TLogonBatchOptions& o) { o.SessionFile.clear(); },
         [](const Fixture&) { return std::string("Please enter sessoin file name."); }},
        {"no log", [](Fixture&, TLogonBatchOptions& o) { o.LogFile.clear(); },
         [](const Fixture&) { return std::string("Please enter log file name."); }},
        {"no batch", [](Fixture&, TLogonBatchOptions& o) { o.BatchFile.clear(); },
         [](const Fixture&) { return std::string("Please enter batch file name."); }},
        {"missing session",
         [](Fixture& f, TLogonBatchOptions& o) { o.SessionFile = f.folder + "/none.uld"; },
         [](const Fixture& f) { return "session file: " + f.folder + "/none.uld not exists."; }},
        {"trailing blank", [](Fixture&, TLogonBatchOptions& o) { o.LogFile += " "; },
         [](const Fixture& f) {
             return "File name \"" + f.log +
                    " \" must not begin or end with a blank or a control character.";
         }},
    };
    for (const Case& c : cases) {
        Fixture f;
        TLogonBatchOptions options = f.Options();
        c.change(f, options);
        const std::string before = ReadFileBytes(f.session);
        EXPECT_FALSE(TLogonBatchFileCreator::CreateBatch(options)) << c.name;
        EXPECT_EQ(options.ErrorText, c.expected(f)) << c.name;
        EXPECT_EQ(ReadFileBytes(f.session), before) << c.name << ": session file changed";
        EXPECT_FALSE(fs::exists(f.script)) << c.name;
    }
}

TEST(BatchScriptTest, UnwritableScriptRaisesAfterValidation) {
    Fixture f;
    TLogonBatchOptions options = f.Options();
    options.BatchFile = f.folder + "/no/such/folder/run.sh";
    ASSERT_TRUE(options.Validate());
    try {
        options.SaveBatch();
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Cannot write file \"" + options.BatchFile + "\": No such file or directory");
    }
}

TEST(BatchFileCreatorTest, ProposedNamesAndOptions) {
    struct Case {
        std::string session, log, script;
    };
    for (const Case& c : {Case{"/s/x.uld", "/s/x.log", "/s/x.sh"},
                          Case{"/x.uld/a.uld", "/x.uld/a.log", "/x.uld/a.sh"},
                          Case{"/s/a.b.ULQ", "/s/a.b.log", "/s/a.b.sh"},
                          Case{"/s/noext", "/s/noext.log", "/s/noext.sh"},
                          Case{"/s.d/.hidden", "/s.d/.hidden.log", "/s.d/.hidden.sh"}}) {
        EXPECT_EQ(TLogonBatchFileCreator::ProposeFileName(c.session, ".log"), c.log);
        EXPECT_EQ(TLogonBatchFileCreator::ProposeFileName(c.session, ".sh"), c.script);
    }

    TMongoLogonOption mongo;
    TSqliteDBLogonOption sqlite;
    TLogonBatchFileCreator creator(&mongo, &sqlite);
    auto options = creator.NewOptionsFor("/s/x.uld");
    EXPECT_EQ(options->ParamName, "session");
    EXPECT_EQ(options->SessionFile, "/s/x.uld");
    EXPECT_EQ(options->LogFile, "/s/x.log");
    EXPECT_EQ(options->BatchFile, "/s/x.sh");
    EXPECT_EQ(options->SourceLogonOption, &mongo);
    EXPECT_EQ(options->TargetLogonOption, &sqlite);
    EXPECT_EQ(creator.SessionLabel(), "Session File");
    creator.Kind = "TASK";
    EXPECT_EQ(creator.NewOptions()->ParamName, "task");
    EXPECT_EQ(creator.SessionLabel(), "Task File");
    EXPECT_EQ(TLogonBatchFileCreator::CreatedMessage("/s/x.sh"), "File /s/x.sh Created.");
}

TEST(BatchFileCreatorTest, DialogReceivesProposedOptions) {
    TMongoLogonOption mongo;
    TLogonBatchFileCreator creator(&mongo, nullptr);
    EXPECT_FALSE(creator.ShowDialogFor("/s/x.uld")) << "no window attached";
    std::string seen;
    creator.SetDialog([&](TLogonBatchFileCreator& c, TLogonBatchOptions& o) {
        EXPECT_EQ(&c, &creator);
        EXPECT_EQ(o.SourceLogonOption, &mongo);
        seen = o.SessionFile + "|" + o.LogFile + "|" + o.BatchFile;
        return true;
    });
    EXPECT_TRUE(creator.ShowDialogFor("/s/x.uld"));
    EXPECT_EQ(seen, "/s/x.uld|/s/x.log|/s/x.sh");
    EXPECT_TRUE(creator.ShowDialog());
    EXPECT_EQ(seen, "||");
}

TEST(BatchFileCreatorTest, DisplayTextsMaskPasswords) {
    EXPECT_EQ(MaskPassword(" a_password=\"secret\" b=\"x\" Sqlite_PASSWORD=\"p q\" c=\"\""),
              " a_password=\"******\" b=\"x\" Sqlite_PASSWORD=\"******\" c=\"\"");
    EXPECT_EQ(MaskPassword("password=\"open"), "password=\"open");

    TMongoLogonOption mongo;
    mongo.Host = "h";
    mongo.Username = "u";
    mongo.Password = "pw";
    TLogonBatchFileCreator creator(&mongo, nullptr);
    const TLogonDisplay source = creator.SourceDisplay();
    EXPECT_EQ(source.Caption, "Mongo (Source DB)");
    EXPECT_NE(source.Params.find("mongo_host=\"h\""), std::string::npos);
    EXPECT_EQ(source.Params.find("pw"), std::string::npos);
    EXPECT_EQ(creator.TargetDisplay().Caption, "");
}

}  // namespace
}  // namespace quarnel
