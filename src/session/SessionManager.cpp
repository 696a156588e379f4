/*
 * Builds the save-on-close question and the save dialog's label, and turns an entered name into a
 * session file path. ShouldAskToSave decides whether to ask at all. SaveQuestion and
 * SaveDialogLabel build their text from the session's title. Save runs CheckFileName with the
 * user's documents folder and the session's extension before the session writes itself.
 * CheckFileName creates an empty file when none exists, so a name it accepts has already been
 * shown to be creatable before the session is written.
 */
#include "session/SessionManager.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "session/ConvertSession.h"
#include "util/Folders.h"
#include "util/MyIniFile.h"

namespace quarnel {

bool TSessionSaver::ShouldAskToSave(const TConvertSession& session) {
    return !session.IsBlank() && session.IsChanged();
}

std::string TSessionSaver::SaveQuestion(const TConvertSession& session) {
    return std::string("Save changed session now?") + kCRLF + session.GetTitle();
}

std::string TSessionSaver::SaveDialogLabel(const TConvertSession& session) {
    std::string title = session.GetTitle();
    // Each CR LF pair becomes two blanks, so the length stays the same. The search resumes at the
    // same position, and a blank cannot start another pair. For example "A\r\nB" becomes "A  B".
    for (std::size_t at = title.find(kCRLF); at != std::string::npos; at = title.find(kCRLF, at))
        title.replace(at, 2, "  ");
    return "Save Session (" + title + ")";
}

TSessionFileNameCheck TSessionSaver::CheckFileName(const std::string& entered,
                                                   const std::string& defaultExt,
                                                   const std::string& documentsFolder) {
    namespace fs = std::filesystem;
    TSessionFileNameCheck result;
    std::string name = TrimControl(entered);
    if (name.empty()) {
        result.Message = "Please choose/enter Sessoin file.";
        return result;
    }
    if (!fs::path(name).has_parent_path()) {
        for (char& c : name)
            if (c == ' ') c = '_';
        const fs::path folder = fs::path(documentsFolder) / "Quarnel";
        std::error_code ec;
        // A failure to make the folder is ignored here. It shows up below, when the probe file
        // cannot be created, and the message then gives the reason.
        fs::create_directories(folder, ec);
        name = (folder / name).string();
    }
    if (!fs::path(name).has_extension()) name += "." + defaultExt;
    if (!fs::exists(name)) {
        // Opening the stream creates an empty file. It is only done when no file exists, so an
        // existing session file is not truncated by the check.
        std::ofstream probe(name, std::ios::binary);
        if (!probe) {
            result.Message = "Can not create Session file \"" + name +
                             "\": " + std::strerror(errno) + ", please select another file.";
            return result;
        }
    }
    result.Ok = true;
    result.FileName = name;
    return result;
}

bool TSessionSaver::Save(TConvertSession& session, const std::string& entered,
                         std::string& message) {
    const TSessionFileNameCheck check =
        CheckFileName(entered, session.DefaultExt, GetDocumentsFolder());
    if (!check.Ok) {
        message = check.Message;
        return false;
    }
    session.SaveToFile(check.FileName);
    return std::filesystem::exists(check.FileName);
}

}  // namespace quarnel
