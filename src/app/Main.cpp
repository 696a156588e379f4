#include "app/Main.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/Brevand.h"
#include "app/PasswordSources.h"
#include "app/StopSignals.h"
#include "log/DebugHelper.h"
#include "util/AppConfig.h"

namespace quarnel {

namespace {

void PrintHelp() {
    std::puts(
        "Usage: quarnel [name=value ...]\n"
        "\n"
        "Without arguments the desktop window opens. With arguments one saved conversion\n"
        "session runs without any window:\n"
        "  session=FILE           the session file to run (.uld, .ulq, .uls, .ula)\n"
        "  logfile=FILE           the log file of the run (none when missing or empty);\n"
        "                         errors also go to standard error\n"
        "  Host=, Port=, Database=, Username=, Password=, AuthDatabase=\n"
        "                         MongoDB logon settings; Password=@FILE reads the password\n"
        "                         from FILE, and without a password QUARNEL_MONGO_PASSWORD\n"
        "                         serves (command-line and session-file logons alike)\n"
        "  uri=mongodb://... or uri=mongodb+srv://...\n"
        "                         MongoDB connection string; the settings above win over it\n"
        "  tls=1, tlsCAFile=FILE, tlsCertificateKeyFile=FILE, tlsAllowInvalidCertificates=1\n"
        "                         TLS, the CA file to trust, the client certificate and key\n"
        "  connectTimeoutMS=, socketTimeoutMS=, serverSelectionTimeoutMS=\n"
        "                         how long to wait, in milliseconds, for a server to accept\n"
        "                         (10000), for each answer (300000) and for finding a server\n"
        "                         at all (30000); 0 waits without limit\n"
        "  sqlite_database=, sqlite_unicode=, sqlite_busy_timeout_ms=\n"
        "                         SQLite logon settings; the busy timeout (10000) is how long\n"
        "                         a lock held by another program is waited for (a\n"
        "                         sqlite_password is refused: enciphered SQLite files are not\n"
        "                         supported)\n"
        "  SampleSize=N           for every item: find the columns in the first N documents\n"
        "                         (all: in every document; 0: in the first document)\n"
        "  RandomSample=1         with SampleSize=N: N documents picked at random instead\n"
        "  DocumentOrder=1        columns in the order the fields first appear\n"
        "  TypedJson=1            embedded documents and arrays as Extended JSON (relaxed),\n"
        "                         which keeps ObjectIds, dates and decimals as such\n"
        "  FlattenDepth=N         embedded documents down to N levels as columns\n"
        "                         (address.street becomes the column address_street)\n"
        "  ArrayTables=1          arrays of a collection written into a table of its own\n"
        "                         as rows of child tables <table>_<field> (the parent's\n"
        "                         _id, the position, the element's fields or value)\n"
        "When no argument is uri and no name contains \"database\" or \"server\", both logons\n"
        "are read from the sections SourceDB and TargetDB of the session file.\n"
        "\n"
        "  --open [FILE]          open the window, and the session file in its wizard\n"
        "  --help                 print this text\n"
        "  --version              print the version\n"
        "\n"
        "SIGINT, SIGTERM and SIGHUP stop a run as Stop does: the current row finishes, the\n"
        "converted rows are committed, and the run ends with status 1 (a second signal ends\n"
        "it at once).\n"
        "\n"
        "Exit status: 0 every item converted, 1 an item failed or converted partly or the run\n"
        "was stopped, 2 the run could not start.");
}

}  // namespace

int RunMain(int argc, char** argv, const char* version) {
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        PrintHelp();
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("quarnel %s\n", version);
        return 0;
    }
    if (argc < 2) {
        std::fputs(
            "quarnel: the window mode needs a display and the desktop build; "
            "run with name=value arguments (see --help)\n",
            stderr);
        return 2;
    }
    std::vector<std::string> args(argv, argv + argc);
    // The copies are all the program reads from here on.
    WipeSecretArguments(argc, argv);
    return StartApplication(args);
}

int StartApplication(const std::vector<std::string>& args) {
    // Start-up before the application object exists: the stop signals, the debug memory sink,
    // then the settings of config.ini and the per-user store.
    InstallStopSignalHandlers();
    TDebugHelper::Install();
    try {
        LoadAppConfig();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "quarnel: %s\n", e.what());
        return 2;
    }
    TQuarnel::SetProcessArguments(args);
    try {
        return TQuarnel::Instance().Run();
    } catch (const EAbort&) {
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "quarnel: %s\n", e.what());
        return 1;
    }
}

}  // namespace quarnel
