#include "app/Main.h"

#include <cstdio>
#include <cstring>

namespace quarnel {

namespace {

void PrintHelp() {
    std::puts(
        "Usage: quarnel [name=value ...]\n"
        "\n"
        "Without arguments the desktop window opens. With arguments one saved conversion\n"
        "session runs without any window:\n"
        "  session=FILE           the session file to run (.uld, .ulq, .uls, .ula)\n"
        "  logfile=FILE           the log file of the run (none when missing or empty)\n"
        "  Host=, Port=, Database=, Username=, Password=\n"
        "                         MongoDB logon settings\n"
        "  sqlite_database=, sqlite_password=, sqlite_unicode=\n"
        "                         SQLite logon settings\n"
        "When no argument name contains \"database\" or \"server\", both logons are read from\n"
        "the sections SourceDB and TargetDB of the session file.\n"
        "\n"
        "  --help                 print this text\n"
        "  --version              print the version\n"
        "\n"
        "Exit status: 0 every item converted, 1 an item failed or converted partly,\n"
        "2 the run could not start.");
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
    std::fputs("quarnel: not built yet beyond --help and --version\n", stderr);
    return 2;
}

}  // namespace quarnel
