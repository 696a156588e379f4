#pragma once
#include <string>
#include <vector>

namespace quarnel {

// The start-up every entry shares: the debug memory sink, the settings of config.ini, the
// process arguments, then the application's run (the window runner, when one is installed,
// runs the window mode). Returns the run's exit status; 2 when config.ini cannot be read, 1
// when the run aborts or raises.
int StartApplication(const std::vector<std::string>& args);

// Process entry: "--help" and "--version" are answered here; any other argument runs the
// command-line mode; no argument runs the window mode. Returns the process exit status.
int RunMain(int argc, char** argv, const char* version);

}  // namespace quarnel
