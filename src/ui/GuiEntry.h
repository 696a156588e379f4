#pragma once
// The desktop build's entry into the window mode: installs the window run in the application
// object (TBrevand::SetGUIRunner).
namespace quarnel {

void InstallGuiRunner();

// The start-up of a process without arguments, for the desktop build: the same steps as the
// command-line entry, then the window run. Without a display it says so in one line.
int RunWindowMode(int argc, char** argv);

}  // namespace quarnel
