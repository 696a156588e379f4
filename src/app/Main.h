#pragma once

namespace quarnel {

// Process entry: "--help" and "--version" are answered here; any other argument runs the
// command-line mode; no argument runs the window mode. Returns the process exit status.
int RunMain(int argc, char** argv, const char* version);

}  // namespace quarnel
