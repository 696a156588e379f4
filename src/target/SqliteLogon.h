#pragma once
// The connecting logic of the SQLite logon window (the window itself is a thin layer on top):
// input checks, creating a new database file, connecting and remembering the file in the
// per-user list of recent databases.
#include <string>

#include "target/LogonOption.h"
#include "target/SqlConnection.h"

namespace quarnel {

// What the window's fields hold.
struct TSqliteLogonInput {
    std::string FileName;
    std::string Password;
    bool SavePassword = false;
    bool UseUnicode = true;
};

class TSqliteLogonConnector {
  public:
    // `isTarget`: the connection is the target factory's (only then is a missing file created).
    TSqliteLogonConnector(TSqlConnection& connection, TSqliteDBLogonOption& option, bool isTarget)
        : conn_(connection), option_(option), isTarget_(isTarget) {}

    // Empty when the input can be used, else the message to show: "Please input Sqlite file
    // name." for an empty file name. A password is refused: a stock SQLite file cannot be
    // enciphered, and no user may believe a file protected that is not.
    static std::string CheckInput(const TSqliteLogonInput& input);
    static std::string GetErrorSuffix(const std::string& fileName) {
        return "  Sqlite file: " + fileName;
    }

    // Creates an empty database file (and opens and closes it).
    void CreateDatabaseFile(const std::string& fileName);

    // Takes the input into the settings, creates a missing file for the target connection and
    // connects. On success the file is remembered in the recent list and made the last one.
    // Raises the error message followed by GetErrorSuffix on failure.
    void Connect(const TSqliteLogonInput& input);

    // Fills the input from settings (the recent entry chosen in the list).
    static TSqliteLogonInput LoadFromOption(const TSqliteDBLogonOption& option);

  private:
    TSqlConnection& conn_;
    TSqliteDBLogonOption& option_;
    bool isTarget_;
};

}  // namespace quarnel
