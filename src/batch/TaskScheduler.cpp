/*
 * Keeps this program's entries in the user's crontab by running the crontab program and editing
 * the table's text. RunProgram spawns a program with piped standard input, output and error, and
 * ReadTable and WriteTable use it with "-l" and "-". Each entry ends in a marker comment that
 * carries a numeric id. ListTasks parses the marked lines with ParseEntry. AddTask checks the
 * schedule and the path, takes the next id above the highest marker and appends a line. RemoveTask
 * writes the table back without the matching line, and every edit is one read followed by one
 * whole-table write.
 */
#include "batch/TaskScheduler.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "batch/BatchOptions.h"
#include "util/TextUtil.h"

extern char** environ;

namespace quarnel {

namespace fs = std::filesystem;

namespace {

// Status is the exit code, or 128 plus the signal number when a signal ended the program; it stays
// -1 only until RunProgram fills it in.
struct ProcessResult {
    int Status = -1;
    std::string Out;
    std::string Err;
};

// Owns one descriptor and closes it on destruction. Since -1 marks it closed, Close can be called
// any number of times. Get returns a reference so pipe2 can store into it directly.
class Fd {
  public:
    Fd() = default;
    ~Fd() { Close(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int& Get() { return fd_; }
    void Close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

  private:
    int fd_ = -1;
};

bool MakePipe(Fd& readEnd, Fd& writeEnd) {
    int fds[2];
    // O_CLOEXEC keeps every pipe end out of the spawned program except the copies that dup2 places
    // on 0, 1 and 2, because dup2 clears the flag on the copy. Without it the child would hold the
    // other ends open and the parent would never see end-of-file.
    if (::pipe2(fds, O_CLOEXEC) != 0) return false;
    readEnd.Get() = fds[0];
    writeEnd.Get() = fds[1];
    return true;
}

// Runs the program with the arguments (no shell in between), feeding `input` to its standard
// input and collecting both outputs; all three are served together so neither side can block.
ProcessResult RunProgram(const std::vector<std::string>& argv, const std::string& input) {
    Fd inR, inW, outR, outW, errR, errW;
    if (!MakePipe(inR, inW) || !MakePipe(outR, outW) || !MakePipe(errR, errW))
        throw std::runtime_error("Cannot run " + argv[0] + ": " + std::strerror(errno));

    // A program that stops reading must not end this process with SIGPIPE; the child gets the
    // default action back.
    struct SigPipeGuard {
        struct sigaction old {};
        SigPipeGuard() {
            struct sigaction ign {};
            ign.sa_handler = SIG_IGN;
            sigemptyset(&ign.sa_mask);
            sigaction(SIGPIPE, &ign, &old);
        }
        ~SigPipeGuard() { sigaction(SIGPIPE, &old, nullptr); }
    } sigPipeGuard;
    // POSIX_SPAWN_SETSIGDEF resets SIGPIPE to its default in the child; otherwise the ignored
    // disposition set above would carry over across exec.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, inR.Get(), 0);
    posix_spawn_file_actions_adddup2(&actions, outW.Get(), 1);
    posix_spawn_file_actions_adddup2(&actions, errW.Get(), 2);
    std::vector<char*> args;
    // The pointers stay valid because argv outlives the spawn call, and the list must end with a
    // null pointer.
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawnp searches PATH when argv[0] has no slash. It returns an error number rather than
    // setting errno, which is why strerror(rc) is used below.
    const int rc = posix_spawnp(&pid, argv[0].c_str(), &actions, &attr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) throw std::runtime_error("Cannot run " + argv[0] + ": " + std::strerror(rc));
    // The parent closes the child's ends so that the read ends reach end-of-file once the program
    // exits; otherwise the loop below would never end.
    inR.Close();
    outW.Close();
    errW.Close();

    ProcessResult result;
    std::size_t written = 0;
    // With nothing to send, the program sees end-of-file on its standard input at once.
    if (input.empty()) inW.Close();
    // Runs until both output pipes reach end-of-file. Each round rebuilds the poll set from the
    // descriptors still open, so the input pipe drops out once it is closed.
    while (outR.Get() >= 0 || errR.Get() >= 0) {
        pollfd fds[3];
        nfds_t n = 0;
        Fd* owners[3];
        for (Fd* fd : {&inW, &outR, &errR}) {
            if (fd->Get() < 0) continue;
            fds[n].fd = fd->Get();
            fds[n].events = fd == &inW ? POLLOUT : POLLIN;
            fds[n].revents = 0;
            owners[n++] = fd;
        }
        // Waits with no timeout. An interrupted call is retried, and any other failure stops
        // collecting output.
        if (::poll(fds, n, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (nfds_t i = 0; i < n; ++i) {
            if (fds[i].revents == 0) continue;
            if (owners[i] == &inW) {
                const ssize_t w =
                    ::write(inW.Get(), input.data() + written, input.size() - written);
                if (w < 0 && errno == EINTR) continue;
                // Because SIGPIPE is ignored, a program that quit reading shows up here as EPIPE
                // rather than as a signal. The unsent rest of the input is dropped and collecting
                // output goes on.
                if (w <= 0) {
                    inW.Close();  // the program stopped reading
                    continue;
                }
                written += static_cast<std::size_t>(w);
                // Closing after the last byte gives the program end-of-file; for example, 10 bytes
                // written as 6 and then 4 close the pipe on the second write.
                if (written == input.size()) inW.Close();
            } else {
                char buf[4096];
                // A hang-up with no data left reads 0, which closes that pipe.
                const ssize_t r = ::read(owners[i]->Get(), buf, sizeof buf);
                if (r < 0 && errno == EINTR) continue;
                if (r <= 0) {
                    owners[i]->Close();
                    continue;
                }
                (owners[i] == &outR ? result.Out : result.Err)
                    .append(buf, static_cast<std::size_t>(r));
            }
        }
    }
    // Covers a loop that ended early on a poll failure while input was still open.
    inW.Close();
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // The status is reported as a shell would report it: a program killed by SIGKILL (9) gives
    // 137.
    result.Status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

// Uses the program's error output run through TrimControl and falls back to the exit status, for
// example "exit status 1" when that output is empty.
std::string ProgramFailure(const ProcessResult& r) {
    const std::string err = TrimControl(r.Err);
    return err.empty() ? "exit status " + std::to_string(r.Status) : err;
}

// Breaks are not kept, and a final break adds no empty line. "a\nb\n" gives two lines, "a\n\nb"
// keeps the empty middle one, and an empty text gives none.
std::vector<std::string> SplitLines(const std::string& table) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < table.size()) {
        std::size_t end = table.find('\n', start);
        if (end == std::string::npos) end = table.size();
        lines.push_back(table.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// Marker writes this text and MarkerId searches for it, so changing it would hide the entries
// already in users' tables.
constexpr std::string_view kMarkerText = "# Quarnel task ";

// The id of the marker at the end of the line, or 0.
int MarkerId(const std::string& line, std::size_t* markerPos = nullptr) {
    // The marker must be the last thing on the trimmed line, come after a blank and be followed by
    // one to nine digits only. So "0 3 * * * /x.sh # Quarnel task 12" gives 12, while "task 12a"
    // or a marker that starts the line gives 0. Nine digits keep stoi within int.
    const std::string trimmed = TrimControl(line);
    const std::size_t pos = trimmed.rfind(kMarkerText);
    if (pos == std::string::npos || pos == 0) return 0;
    if (trimmed[pos - 1] != ' ' && trimmed[pos - 1] != '\t') return 0;
    const std::string digits = trimmed.substr(pos + kMarkerText.size());
    if (digits.empty() || digits.size() > 9) return 0;
    for (char c : digits)
        if (c < '0' || c > '9') return 0;
    // Maps the position in the trimmed text back to the raw line by adding the count of leading
    // characters at or below a space.
    if (markerPos) {
        std::size_t lead = 0;
        while (static_cast<unsigned char>(line[lead]) <= ' ') ++lead;
        *markerPos = lead + pos;
    }
    return std::stoi(digits);
}

// Reads back a text written by ShellQuote; false for anything else.
bool ShellUnquote(std::string_view text, std::string& out) {
    out.clear();
    std::size_t i = 0;
    if (text.empty()) return false;
    while (i < text.size()) {
        if (text[i] == '\'') {
            const std::size_t end = text.find('\'', i + 1);
            if (end == std::string_view::npos) return false;
            out.append(text.substr(i + 1, end - i - 1));
            i = end + 1;
        } else if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '\'') {
            out += '\'';
            i += 2;
        } else {
            return false;
        }
    }
    return true;
}

// A line is an entry only if it has a valid marker and does not start with '#'. The text before
// the marker is split where the fifth field ends (the first for "@" forms): Schedule is everything
// before that point and the command follows it. A command in ShellQuote form becomes the unquoted
// path.
bool ParseEntry(const std::string& line, TScheduledTask& task) {
    std::size_t markerPos = 0;
    const int id = MarkerId(line, &markerPos);
    if (id == 0) return false;
    const std::string trimmed = TrimControl(line);
    if (trimmed.empty() || trimmed[0] == '#') return false;  // a disabled entry
    const std::string body = TrimControl(std::string_view(line).substr(0, markerPos));
    // "@daily" and the like take one field, the others five.
    const int fields = body[0] == '@' ? 1 : 5;
    std::size_t pos = 0;
    // Each round skips blanks and then one field. A field with no blank after it means there is no
    // command, and the line is rejected.
    for (int f = 0; f < fields; ++f) {
        pos = body.find_first_not_of(" \t", pos);
        if (pos == std::string::npos) return false;
        pos = body.find_first_of(" \t", pos);
        if (pos == std::string::npos) return false;
    }
    task.Id = id;
    task.Schedule = body.substr(0, pos);
    const std::string command = TrimControl(std::string_view(body).substr(pos));
    std::string path;
    task.BatchFile = ShellUnquote(command, path) ? path : command;
    task.Line = line;
    return true;
}

// Holds the allowed numeric range of one crontab field and, for month and day of week, the
// three-letter names in value order.
struct FieldRule {
    const char* Name;
    int Min;
    int Max;
    std::vector<std::string> Names;  // index + Min is the value
};

// Numbers may have at most two digits and must fall within the range. Names match without regard
// to case and on exactly three letters, so "Mar" gives 3 for month and "sun" gives 0 for day of
// week.
bool ParseValue(const std::string& text, const FieldRule& rule, int& value) {
    if (text.empty()) return false;
    if (text.find_first_not_of("0123456789") == std::string::npos) {
        if (text.size() > 2) return false;
        value = std::stoi(text);
        return value >= rule.Min && value <= rule.Max;
    }
    for (std::size_t i = 0; i < rule.Names.size(); ++i) {
        if (text.size() != 3) break;
        bool same = true;
        for (std::size_t k = 0; k < 3; ++k)
            same = same && std::tolower(static_cast<unsigned char>(text[k])) == rule.Names[i][k];
        if (same) {
            value = rule.Min + static_cast<int>(i);
            return true;
        }
    }
    return false;
}

bool ValidItem(const std::string& item, const FieldRule& rule) {
    std::string range = item;
    const std::size_t slash = item.find('/');
    if (slash != std::string::npos) {
        range = item.substr(0, slash);
        const std::string step = item.substr(slash + 1);
        if (step.empty() || step.size() > 2 ||
            step.find_first_not_of("0123456789") != std::string::npos)
            return false;
        const int s = std::stoi(step);
        if (s < 1 || s > rule.Max) return false;
    }
    if (range == "*") return true;
    const std::size_t dash = range.find('-');
    int a = 0, b = 0;
    if (dash == std::string::npos) return ParseValue(range, rule, a);
    return ParseValue(range.substr(0, dash), rule, a) &&
           ParseValue(range.substr(dash + 1), rule, b) && a <= b;
}

// An empty item, as in "1,,2" or a trailing comma, fails because ParseValue rejects empty text.
bool ValidField(const std::string& field, const FieldRule& rule) {
    if (field.empty()) return false;
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = field.find(',', start);
        const std::string item =
            field.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (!ValidItem(item, rule)) return false;
        if (comma == std::string::npos) return true;
        start = comma + 1;
    }
}

}  // namespace

// Only minute and hour are set and the other fields stay "*". The values are not checked until
// Validate runs.
TCronSchedule TCronSchedule::Daily(int hour, int minute) {
    TCronSchedule s;
    s.Minute = std::to_string(minute);
    s.Hour = std::to_string(hour);
    return s;
}

TCronSchedule TCronSchedule::Weekly(int dayOfWeek, int hour, int minute) {
    TCronSchedule s = Daily(hour, minute);
    s.DayOfWeek = std::to_string(dayOfWeek);
    return s;
}

TCronSchedule TCronSchedule::Monthly(int dayOfMonth, int hour, int minute) {
    TCronSchedule s = Daily(hour, minute);
    s.DayOfMonth = std::to_string(dayOfMonth);
    return s;
}

void TCronSchedule::Validate() const {
    // Listed in the same order as the fields array below, from minute to day of week.
    static const FieldRule rules[] = {
        {"minute", 0, 59, {}},
        {"hour", 0, 23, {}},
        {"day of month", 1, 31, {}},
        {"month",
         1,
         12,
         {"jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec"}},
        {"day of week", 0, 7, {"sun", "mon", "tue", "wed", "thu", "fri", "sat"}},
    };
    const std::string* fields[] = {&Minute, &Hour, &DayOfMonth, &Month, &DayOfWeek};
    for (int i = 0; i < 5; ++i) {
        if (!ValidField(*fields[i], rules[i]))
            throw std::runtime_error(std::string("Invalid ") + rules[i].Name + " in schedule: \"" +
                                     *fields[i] + "\"");
    }
}

std::string TCronSchedule::ToText() const {
    return Minute + " " + Hour + " " + DayOfMonth + " " + Month + " " + DayOfWeek;
}

TCrontabScheduler::TCrontabScheduler(std::string crontabProgram)
    : program_(std::move(crontabProgram)) {}

// Produces the text MarkerId recognises; for example, Marker(3) is "# Quarnel task 3".
std::string TCrontabScheduler::Marker(int id) {
    return std::string(kMarkerText) + std::to_string(id);
}

void TCrontabScheduler::CheckBatchPath(const std::string& batchFile) {
    // cron ends a command at a line break and turns "%" into one; an escaped "\%" is not
    // read alike by every cron, so such a path is refused.
    if (batchFile.find_first_of("\r\n%") != std::string::npos)
        throw std::runtime_error("The task scheduler cannot run \"" + batchFile +
                                 "\": the path holds a line break or \"%\".");
}

std::string TCrontabScheduler::ReadTable() {
    const ProcessResult r = RunProgram({program_, "-l"}, {});
    if (r.Status == 0) return r.Out;
    // A user without a table yet; any other failure must not lead to a table written over.
    if (r.Err.find("no crontab for") != std::string::npos) return {};
    throw std::runtime_error("Cannot read the crontab: " + ProgramFailure(r));
}

void TCrontabScheduler::WriteTable(const std::string& table) {
    // "crontab -" replaces the whole table with its standard input, so the text passed in must
    // hold every line that should stay.
    const ProcessResult r = RunProgram({program_, "-"}, table);
    if (r.Status != 0) throw std::runtime_error("Cannot write the crontab: " + ProgramFailure(r));
}

std::vector<TScheduledTask> TCrontabScheduler::ListTasks() {
    std::vector<TScheduledTask> tasks;
    for (const std::string& line : SplitLines(ReadTable())) {
        TScheduledTask task;
        if (ParseEntry(line, task)) tasks.push_back(std::move(task));
    }
    return tasks;
}

TScheduledTask TCrontabScheduler::AddTask(const TCronSchedule& schedule,
                                          const std::string& batchFile) {
    // The checks run before the table is read, so a bad request starts no program.
    schedule.Validate();
    CheckBatchPath(batchFile);
    std::error_code ec;
    // The path is made absolute so the entry does not depend on the caller's working directory.
    const std::string path = fs::absolute(fs::path(batchFile), ec).string();
    if (ec || !fs::is_regular_file(path, ec))
        throw std::runtime_error("Batch file " + batchFile + " not exists.");

    std::string table = ReadTable();
    int id = 0;
    // The new id is one more than the highest marker anywhere in the table, commented-out entries
    // included. Markers 2 and 7 give 8, and no markers give 1.
    for (const std::string& line : SplitLines(table)) id = std::max(id, MarkerId(line));
    ++id;
    TScheduledTask task;
    task.Id = id;
    task.Schedule = schedule.ToText();
    task.BatchFile = path;
    // The path is shell-quoted so that blanks and quotes survive, and ParseEntry reads it back
    // with ShellUnquote.
    task.Line = task.Schedule + " " + ShellQuote(path) + " " + Marker(id);
    // A table that lacks a final line break gets one so the new entry starts on its own line.
    if (!table.empty() && table.back() != '\n') table += '\n';
    table += task.Line + "\n";
    WriteTable(table);
    return task;
}

// Rebuilds the table from every other line, and each kept line gets a '\n'. Every entry with that
// id is dropped, but commented-out entries stay because ParseEntry rejects them. Nothing is
// written when no entry matched.
bool TCrontabScheduler::RemoveTask(int id) {
    const std::string table = ReadTable();
    std::string kept;
    bool found = false;
    for (const std::string& line : SplitLines(table)) {
        TScheduledTask task;
        if (ParseEntry(line, task) && task.Id == id) {
            found = true;
            continue;
        }
        kept += line + "\n";
    }
    if (found) WriteTable(kept);
    return found;
}

}  // namespace quarnel
