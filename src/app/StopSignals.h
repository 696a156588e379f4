#pragma once
// SIGINT, SIGTERM and SIGHUP stop a run the way the Stop button does: their handlers only
// record the signal, and the conversion's per-row hook (or the window's timer) notices it, so
// the current row finishes and the converted rows are committed. A second such signal while
// the first is still pending ends the process at once, for a run that is stuck where no hook
// is reached. SIGXFSZ is ignored: a write past the file-size limit then fails with an error
// that the run reports instead of killing the process without a word.
#include <string>

namespace quarnel {

void InstallStopSignalHandlers();
// The stop signal received (SIGINT, SIGTERM or SIGHUP); 0 when none.
int PendingStopSignal();
// "SIGINT", "SIGTERM", "SIGHUP", else "signal <n>".
std::string StopSignalName(int signal);
// Forgets a received signal (tests, and a process that runs more than once).
void ClearStopSignal();

}  // namespace quarnel
