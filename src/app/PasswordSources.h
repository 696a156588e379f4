#pragma once
// Where a command-line run takes its passwords from, and keeping them out of the process's
// argument list.
//
// The MongoDB password, first that applies:
//   1. the argument Password=VALUE; Password=@FILE reads the file FILE whole, less one trailing
//      line break (a missing, unreadable or empty file is an error);
//   2. a password inside a uri=mongodb://user:password@host connection string;
//   3. for logons from the arguments and from a session section whose Password is empty, the
//      environment variable QUARNEL_MONGO_PASSWORD when it is not empty.
// An empty Password argument counts as not given. SQLite passwords are not supported: a
// non-empty QUARNEL_SQLITE_PASSWORD is refused like a sqlite_password argument.
#include <string>
#include <vector>

namespace quarnel {

inline constexpr const char* kMongoPasswordVariable = "QUARNEL_MONGO_PASSWORD";
inline constexpr const char* kSqlitePasswordVariable = "QUARNEL_SQLITE_PASSWORD";

// The value of a non-empty environment variable; empty when unset or empty.
std::string PasswordFromEnvironment(const char* variable);

// The file's content less one trailing line break ("\n" or "\r\n"). Raises "Cannot read the
// password file \"<path>\": <reason>" when it cannot be read or is empty.
std::string ReadPasswordFile(const std::string& path);

// The logon arguments with the MongoDB password resolved as above: a Password=@FILE argument
// replaced by the file's content, or a Password argument added from the environment. Raises
// what ReadPasswordFile raises, behind "Can not via cmd login database <Database>. ".
std::vector<std::string> ResolveMongoPassword(std::vector<std::string> params);

// Overwrites with "*" every password given in the process's arguments: the value of each
// argument whose name holds "password" (not a "@FILE" value, which names a file) and the
// password of any connection string (scheme://user:password@host). The arguments keep their
// places and lengths, so /proc/<pid>/cmdline and ps show only stars.
void WipeSecretArguments(int argc, char** argv);

}  // namespace quarnel
