// Faults (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT) of the library's threads and of the host thread
// that installed the handler end in one handler: it names the fault the way the library names
// structured exceptions, writes the faulting thread's stack and a dump of every other library
// thread, hands that text with the log lines still queued to the log writer's crash hook
// (LogHook.h), and ends the process by the same signal. Nothing of it allocates. The handler runs
// on a stack of its own, so that a stack overflow is reported too. A fault of any other thread
// goes to whatever handled the signal before (the host's handler, a sanitizer's, the default).
#pragma once

namespace adt {

// Installs the handler for the process (once; later calls only prepare the calling thread) and
// gives the calling thread its signal stack.
void InstallCrashHandler() noexcept;
// Gives the calling thread its own signal stack, freed when the thread ends. The thread-start hook
// of the library's threads.
void PrepareThreadForCrashes() noexcept;

}  // namespace adt
