/*
 * Turns the SQLite logon window's fields into an open connection. CheckInput is run first; Connect
 * then trims the input and, only for the target connection, creates a missing file through
 * CreateDatabaseFile. It copies the input into the shared logon settings, applies them to the
 * connection and reconnects. After a successful connection it records the connection text in the
 * recent list. LoadFromOption maps stored settings back into the window's fields.
 */
#include "target/SqliteLogon.h"

#include <filesystem>
#include <stdexcept>

#include "log/Log.h"
#include "util/TextUtil.h"

namespace quarnel {
namespace {

}  // namespace

std::string TSqliteLogonConnector::CheckInput(const TSqliteLogonInput& input) {
    // Trim makes a name of only spaces count as empty, and this check runs first, so its message
    // wins when both fields are wrong.
    if (Trim(input.FileName).empty()) return "Please input Sqlite file name.";
    if (!Trim(input.Password).empty()) {
        return "Enciphered SQLite files are not supported. Please leave the password empty.";
    }
    return {};
}

void TSqliteLogonConnector::CreateDatabaseFile(const std::string& fileName) {
    // Closing first makes the creation options apply to a fresh open of the new file.
    conn_.Disconnect();
    conn_.Database = fileName;
    conn_.SetSpecificOption("ForceCreateDatabase", "True");
    conn_.SetSpecificOption("Direct", "True");
    try {
        conn_.Connect();
        conn_.Disconnect();
    } catch (...) {
        // The create option is reset before the error is rethrown, so a failed creation does not
        // leave later connects creating files.
        conn_.SetSpecificOption("ForceCreateDatabase", "False");
        throw;
    }
    // Later logons must not create a file from a mistyped name.
    conn_.SetSpecificOption("ForceCreateDatabase", "False");
}

void TSqliteLogonConnector::Connect(const TSqliteLogonInput& input) {
    const std::string message = CheckInput(input);
    if (!message.empty()) throw std::runtime_error(message);
    try {
        const std::string file = Trim(input.FileName);
        std::error_code ec;
        // The error_code overload of exists returns false when the path cannot be checked, so such
        // a path is also handed to CreateDatabaseFile.
        if (isTarget_ && !std::filesystem::exists(file, ec)) CreateDatabaseFile(file);
        option_.Database = file;
        option_.Password = Trim(input.Password);
        option_.SavePassword = input.SavePassword;
        option_.UseUnicode = input.UseUnicode ? "True" : "False";
        option_.SaveToConnectionAndTunnel(conn_, nullptr);
        // These are set after the settings are applied to the connection, so these values are the
        // ones in force when Connect runs below.
        conn_.SetSpecificOption("EncryptionAlgorithm", "leDefault");
        conn_.SetSpecificOption("EncryptionKey", "");
        // Reconnecting makes the new settings take effect even when the connection was already
        // open.
        conn_.Disconnect();
        conn_.Connect();
        // Reached only when Connect succeeded; an exception skips the recent-list update.
        const std::string text = option_.ConnectionText(conn_);
        option_.SaveToRegistry(text);
        option_.SetLastServer(text);
        TLog::Global().Debug(option_.GetDescription());
    } catch (const std::exception& e) {
        // Only errors from inside the try get the file suffix; the CheckInput message thrown above
        // is raised unchanged.
        throw std::runtime_error(std::string(e.what()) + GetErrorSuffix(Trim(input.FileName)));
    }
}

TSqliteLogonInput TSqliteLogonConnector::LoadFromOption(const TSqliteDBLogonOption& option) {
    TSqliteLogonInput input;
    input.FileName = option.Database;
    // False is the fallback passed for the stored text, unlike the true default of a freshly made
    // input.
    input.UseUnicode = BoolWordDef(option.UseUnicode, false);
    input.Password = option.Password;
    input.SavePassword = option.SavePassword;
    return input;
}

}  // namespace quarnel
