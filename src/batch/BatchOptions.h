#pragma once
// Run scripts: a one-line POSIX shell script that starts the program in command-line mode with
// a session file and a log file, and the logon settings stored beside it in the session file so
// that the unattended run needs no logon arguments.
#include <string>
#include <string_view>

namespace quarnel {

class TMongoLogonOption;
class TDBLogonOption;

// The text in single quotes, each inner single quote written as '\'' : the shell takes every
// character of it literally, so no path or setting can start a command.
std::string ShellQuote(std::string_view text);

// Full path of the running program (/proc/self/exe resolved). Raises an error when it cannot
// be found.
std::string GetRunningProgramPath();

class TBatchOptions {
  public:
    TBatchOptions() = default;
    virtual ~TBatchOptions() = default;

    std::string ParamName = "session";
    std::string SessionFile;
    std::string LogFile;
    std::string BatchFile;
    std::string ErrorText;
    // The program the script starts; empty: the running program.
    std::string ProgramPath;

    // False with ErrorText when a file name is missing, when a name would not reach the program
    // unchanged (the command-line reader trims blanks and control characters at its ends), or
    // when the session file does not exist.
    virtual bool Validate();

    // The script's text: "#!/bin/sh" and one command line, LF line ends. Relative file names
    // are made absolute here, since a scheduled run starts in another folder.
    std::string ComposeScript() const;
    // Writes BatchFile (replacing an older one) and makes it executable. Raises "Cannot write
    // file \"<path>\": <reason>" when it cannot be written.
    void WriteScript() const;

  protected:
    std::string ResolvedProgramPath() const;
};

class TLogonBatchOptions : public TBatchOptions {
  public:
    TLogonBatchOptions() = default;
    TLogonBatchOptions(TMongoLogonOption* source, TDBLogonOption* target)
        : SourceLogonOption(source), TargetLogonOption(target) {}

    // References to the application's logon settings; either may be absent.
    TMongoLogonOption* SourceLogonOption = nullptr;
    TDBLogonOption* TargetLogonOption = nullptr;

    // The source's check, then the target's (each only when present), then the file names.
    bool Validate() override;
    // Stores the logon settings into the session file's "SourceDB" and "TargetDB" sections (the
    // password enciphered; every other section and key kept), then writes the script. Raises
    // the file error when either cannot be written.
    void SaveBatch();
};

}  // namespace quarnel
