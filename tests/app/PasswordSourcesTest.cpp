// Password sources of a command-line run (argument, @file, connection string, environment) and
// the wiping of passwords from the process's argument strings.
#include "app/PasswordSources.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/ScopedEnv.h"
#include "support/TempDir.h"

namespace quarnel {
namespace {

using Args = std::vector<std::string>;
using test::ScopedEnv;
using test::TempDir;
using test::WriteFileBytes;

TEST(PasswordSources, AnExplicitPasswordWinsThenTheConnectionStringThenTheEnvironment) {
    TempDir dir;
    const std::string file = dir.file("pw");
    WriteFileBytes(file, " from file \r\n");
    ScopedEnv env(kMongoPasswordVariable, "from env");
    struct Case {
        Args params;
        Args expected;
    };
    const Case cases[] = {
        {{"Host=h", "Password=given"}, {"Host=h", "Password=given"}},
        // The file is read whole, less one trailing line break.
        {{"Host=h", "password=@" + file}, {"Host=h", "password= from file "}},
        // The first Password argument is the one the logon reads.
        {{"Password=@" + file, "Password=second"}, {"Password= from file ", "Password=second"}},
        {{"uri=mongodb://u:secret@h/db"}, {"uri=mongodb://u:secret@h/db"}},
        // No password anywhere: the environment's; an empty argument counts as none.
        {{"Host=h"}, {"Host=h", "Password=from env"}},
        {{"Password=", "Host=h"}, {"Password=from env", "Host=h"}},
        {{"uri=mongodb://u@h/db"}, {"uri=mongodb://u@h/db", "Password=from env"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.params.front());
        EXPECT_EQ(ResolveMongoPassword(c.params), c.expected);
    }
    ScopedEnv none(kMongoPasswordVariable, "");
    EXPECT_EQ(ResolveMongoPassword({"Host=h"}), Args({"Host=h"}));
}

TEST(PasswordSources, AFileThatCannotServeIsAnError) {
    TempDir dir;
    WriteFileBytes(dir.file("empty"), "\n");
    const struct {
        std::string path;
        std::string reason;
    } cases[] = {
        {dir.file("missing"), "No such file or directory"},
        {dir.path().string(), "Is a directory"},
        {dir.file("empty"), "it is empty"},
    };
    for (const auto& c : cases) {
        try {
            ResolveMongoPassword({"Database=shop", "Password=@" + c.path});
            ADD_FAILURE() << c.path << " was read";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()),
                      "Can not via cmd login database shop. Cannot read the password file \"" +
                          c.path + "\": " + c.reason);
        }
    }
}

TEST(PasswordSources, PasswordsAreWipedFromTheArgumentStrings) {
    struct Case {
        std::string argument;
        std::string wiped;
    };
    const Case cases[] = {
        {"Password=secret", "Password=******"},
        {"sqlite_PASSWORD=\"two words\"", "sqlite_PASSWORD=***********"},
        {"Password=@/run/secrets/mongo", "Password=@/run/secrets/mongo"},
        {"uri=mongodb://user:s3cr3t@h1,h2/db?tls=true",
         "uri=mongodb://user:******@h1,h2/db?tls=true"},
        {"uri=mongodb+srv://user:p@ss@cluster/db", "uri=mongodb+srv://user:****@cluster/db"},
        {"uri=mongodb://user@h/db", "uri=mongodb://user@h/db"},
        {"Host=h", "Host=h"},
        {"session=/data/x:y@z.uld", "session=/data/x:y@z.uld"},
    };
    std::vector<std::string> storage = {"quarnel"};
    for (const Case& c : cases) storage.push_back(c.argument);
    std::vector<char*> argv;
    for (auto& s : storage) argv.push_back(s.data());
    WipeSecretArguments(static_cast<int>(argv.size()), argv.data());
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(std::string(argv[i + 1]), cases[i].wiped);
    EXPECT_EQ(std::string(argv[0]), "quarnel");
}

}  // namespace
}  // namespace quarnel
