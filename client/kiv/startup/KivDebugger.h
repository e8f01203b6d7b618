// The debugger mode of the start-up: hands the debugger's address, the database and the node to
// debug to the component "debugger_director" of a module.
#pragma once

#include <string>

#include "rtl/intf/kernel/core_intf.h"

namespace kiv {

// "--debugger" is an argument.
bool IsDebuggerMode();
// The value that follows "--debugger" (empty when none).
void GetDebuggerAddress(std::string& address);
// Initialize, then Connect(host, port, database.name) when an address "host:port" was given, then
// DebugNode for "--debugnode". Raises the kernel's error when no module gives the component, the
// conversion error of a port or node id that is no number, EConvertError for an address without
// ":" or a host outside code page 1251.
void StartDebugger(IKivoraKernel* kernel);

}  // namespace kiv
