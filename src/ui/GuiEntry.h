#pragma once
// The desktop build's entry into the window mode: installs the window run in the application
// object (TBrevand::SetGUIRunner).
#include <string>

namespace quarnel {

void InstallGuiRunner();

// The start-up of a process without arguments, for the desktop build: the same steps as the
// command-line entry, then the window run; a session file given opens in its wizard once both
// sides are logged on. Without a display it says so in one line.
int RunWindowMode(int argc, char** argv, const std::string& sessionFile = "");

}  // namespace quarnel
