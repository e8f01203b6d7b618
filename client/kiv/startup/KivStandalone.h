// Standalone mode and the single-instance guard. An installation that carries the embedded agent
// in a folder "agent" beside the program runs standalone, and only one client of that folder may
// run at a time: the first holds a lock file and listens on a local socket, both named after the
// program's folder, in the user's private runtime folder; a second client asks the first over the
// socket to come to the front, and ends.
#pragma once

#include <functional>
#include <string>

namespace kiv {

// The user's private runtime folder of the program, $XDG_RUNTIME_DIR/kiv (else one under the
// private temporary folder), made 0700 when missing. Raises LastError when it cannot be had.
std::string RuntimeFolder();

// The program's folder, with its trailing "/".
void GetExeFolder(std::string& folder);

// False while a Shift key is held; otherwise whether the folder "agent" stands beside the program.
bool IsAgentFolderPresent();

// "norvel-client-standalone-" and the lower-case hexadecimal MD5 of the program's folder (with its
// trailing "/", in code page 1251); of the given folder for the second form.
std::string StandaloneInstanceName();
std::string StandaloneInstanceName(const std::string& folder);

// Brings the program's active top-level window (else its main window) to the front, restoring it
// when minimised; false when the window system refused the focus. The user interface sets it; the
// request is only logged while none is set.
using TRaiseWindow = std::function<bool()>;
void SetRaiseWindowHandler(TRaiseWindow handler);

// True when another client of this folder runs (and was asked to come to the front); false when
// this client is the first and now holds the guard, answering raise requests on the GUI thread's
// event loop from then on, so the application object must exist by then. Raises LastError when
// the guard cannot be made.
bool CheckSingleInstance();
// The same guard for the clients of another folder: the per-user data folder whose databases the
// embedded default serves.
bool CheckSingleInstance(const std::string& folder);

// Gives the guard up (at the end of the process, and between tests).
void ReleaseSingleInstance();

// Sends signal, with value as sigqueue's value, to the client that holds the guard of folder (the
// guard's lock file names its process); false when no client of the folder runs. Raises LastError
// when the holder is another user's process or cannot be signalled.
bool SignalRunningInstance(const std::string& folder, int signal, int value);

}  // namespace kiv
