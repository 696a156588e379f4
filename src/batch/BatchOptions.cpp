#include "batch/BatchOptions.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <system_error>

#include "source/MongoLogonOption.h"
#include "target/LogonOption.h"
#include "util/TextUtil.h"

namespace quarnel {

namespace fs = std::filesystem;

namespace {

// The command-line reader trims these, so such a name would name another file at run time.
bool HasLooseEnds(const std::string& name) {
    return !name.empty() && (IsControlOrBlank(name.front()) || IsControlOrBlank(name.back()));
}

bool IsPlainWord(std::string_view text) {
    if (text.empty()) return false;
    for (char c : text) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        (c >= '0' && c <= '9') || c == '_' || c == '-';
        if (!ok) return false;
    }
    return true;
}

std::string AbsolutePath(const std::string& path) {
    std::error_code ec;
    fs::path abs = fs::absolute(fs::path(path), ec);
    return ec ? path : abs.string();
}

}  // namespace

std::string ShellQuote(std::string_view text) {
    std::string out = "'";
    for (char c : text) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    out += '\'';
    return out;
}

std::string GetRunningProgramPath() {
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec || exe.empty())
        throw std::runtime_error("Cannot find the path of the running program: " + ec.message());
    return exe.string();
}

bool TBatchOptions::Validate() {
    ErrorText.clear();
    if (SessionFile.empty()) {
        ErrorText = "Please enter sessoin file name.";
    } else if (LogFile.empty()) {
        ErrorText = "Please enter log file name.";
    } else if (BatchFile.empty()) {
        ErrorText = "Please enter batch file name.";
    } else {
        for (const std::string* name : {&SessionFile, &LogFile, &BatchFile}) {
            if (HasLooseEnds(*name)) {
                ErrorText = "File name \"" + *name +
                            "\" must not begin or end with a blank or a control character.";
                return false;
            }
        }
        std::error_code ec;
        if (!fs::is_regular_file(SessionFile, ec))
            ErrorText = "session file: " + SessionFile + " not exists.";
    }
    return ErrorText.empty();
}

std::string TBatchOptions::ResolvedProgramPath() const {
    return ProgramPath.empty() ? GetRunningProgramPath() : AbsolutePath(ProgramPath);
}

std::string TBatchOptions::ComposeScript() const {
    // Same shape as the command a user types: program, two blanks, session=..., logfile=...
    const std::string name = IsPlainWord(ParamName) ? ParamName : ShellQuote(ParamName);
    return "#!/bin/sh\nexec " + ShellQuote(ResolvedProgramPath()) + "  " + name + "=" +
           ShellQuote(AbsolutePath(SessionFile)) + " logfile=" + ShellQuote(AbsolutePath(LogFile)) +
           "\n";
}

void TBatchOptions::WriteScript() const {
    const std::string text = ComposeScript();
    {
        std::ofstream out(BatchFile, std::ios::binary | std::ios::trunc);
        if (out) out.write(text.data(), static_cast<std::streamsize>(text.size()));
        if (out) out.flush();
        if (!out)
            throw std::runtime_error("Cannot write file \"" + BatchFile +
                                     "\": " + std::strerror(errno));
    }
    // Executable for whoever may read it.
    std::error_code ec;
    const fs::perms p = fs::status(BatchFile, ec).permissions();
    fs::perms add = fs::perms::owner_exec;
    if ((p & fs::perms::group_read) != fs::perms::none) add |= fs::perms::group_exec;
    if ((p & fs::perms::others_read) != fs::perms::none) add |= fs::perms::others_exec;
    if (!ec) fs::permissions(BatchFile, add, fs::perm_options::add, ec);
    if (ec) throw std::runtime_error("Cannot write file \"" + BatchFile + "\": " + ec.message());
}

bool TLogonBatchOptions::Validate() {
    ErrorText.clear();
    if (SourceLogonOption && !SourceLogonOption->Validate()) {
        ErrorText = SourceLogonOption->Message;
        return false;
    }
    if (TargetLogonOption && !TargetLogonOption->Validate()) {
        ErrorText = TargetLogonOption->Message;
        return false;
    }
    return TBatchOptions::Validate();
}

void TLogonBatchOptions::SaveBatch() {
    // Compose first: a missing program path must not leave the session file changed.
    ResolvedProgramPath();
    if (SourceLogonOption) SourceLogonOption->SaveToIni(SessionFile, "SourceDB");
    if (TargetLogonOption) TargetLogonOption->SaveToIni(SessionFile, "TargetDB");
    WriteScript();
}

}  // namespace quarnel
