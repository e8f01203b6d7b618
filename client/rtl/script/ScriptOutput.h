// What client scripts print through the engine's console (log, info, warn, error, debug and the
// console's other writers) goes to the message window, one line per call, on the GUI thread; in a
// batch run, which has no message window, it goes to the client log. The engine writes its console
// through Qt's message handler under the category "js": the handler installed here takes those
// messages and hands every other one to the handler that was installed before.
#pragma once

#include <string_view>

namespace kiv {

// Installs the handler once per process; the script binding calls it as it starts the engine.
void InstallScriptOutput();

// One line of a script's output: into the message window of the process's kernel (QuorvelKernel),
// or, in a batch run or without a kernel, into the client log with its control characters escaped.
// From another thread the line is queued to the GUI thread.
void WriteScriptOutput(std::string_view line);

}  // namespace kiv
