#pragma once
// The plain logic behind saving a session from the windows: when to ask, what to ask, and how
// an entered file name becomes the session file.
#include <string>

namespace quarnel {

class TConvertSession;

struct TSessionFileNameCheck {
    bool Ok = false;
    std::string FileName;  // the name to save to, when Ok
    std::string Message;   // why the dialog stays open, when not Ok
};

class TSessionSaver {
  public:
    // True when the session holds something and differs from its file.
    static bool ShouldAskToSave(const TConvertSession& session);
    // "Save changed session now?" + CR LF + the session's title.
    static std::string SaveQuestion(const TConvertSession& session);
    // "Save Session (" + the title with every CR LF made two blanks + ")".
    static std::string SaveDialogLabel(const TConvertSession& session);

    // An empty name is refused; a bare name has its blanks made "_" and goes into the
    // "Quarnel" folder of the documents folder (made when missing); a name without an
    // extension gets "." + defaultExt; a file that does not exist yet is created empty, and
    // when that fails the name is refused with the reason.
    static TSessionFileNameCheck CheckFileName(const std::string& entered,
                                               const std::string& defaultExt,
                                               const std::string& documentsFolder);
    // CheckFileName with the user's documents folder and the session's extension, then saves.
    // False (with the message) when the name was refused.
    static bool Save(TConvertSession& session, const std::string& entered, std::string& message);
};

}  // namespace quarnel
