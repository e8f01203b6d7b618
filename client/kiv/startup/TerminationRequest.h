// The system's request that the program end (SIGTERM, as a session's logout or a service manager
// sends it, and SIGINT from a terminal): the program ends in order, as by «Выход», with its
// configuration stored and its session closed, instead of being cut off. GUI thread only.
#pragma once

namespace kiv {

// Takes the two signals from now on; the application object must exist. A request ends every
// event loop that runs; one that comes before the program's own loop keeps it from starting.
void InstallTerminationRequest();
// Whether the end has been asked for.
bool TerminationRequested();

}  // namespace kiv
