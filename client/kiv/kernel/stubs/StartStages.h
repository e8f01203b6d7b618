// Stand-ins for the start-up's neighbours until they are built; each does nothing and logs that it
// was passed over. Their contracts:
// - HandOverToRunningClient: "--crossover" with "--server": hands the start to a running client of
//   the same program and server; true when it accepted (the process then ends).
// - SetupApplicationIdentity: the process's application identity.
// - RegisterAutomationServer: registers the automation server from an ".apreg" file, elevated when
//   allowed.
// - RegisterAutomationClass: registers the automation class object under a CLSID text.
// - RunBatch: the batch run with its watchdog (exit code 255 when the watchdog fires).
// - RunBackup: the component "exchange_manager"'s backup of a file, the with-data flag and node ids.
// - SendBugReport: prepares and sends the bug report named by a file.
// - CheckUpdateInProgress: when another process holds the program folder's update lock, logs
//   "Попытка запуска клиента во время его обновления." and ends the process.
// - ShowHelpWindow: the modal help window on its command-line page or its ini-file page; here the
//   text goes to the standard output.
// - RunDebuggerMode: hands the debugger address and "--debugnode" to "debugger_director".
#pragma once

#include <string>
#include <vector>

#include "rtl/intf/core_intf.h"

namespace kiv {

bool HandOverToRunningClient();
void SetupApplicationIdentity();
void RegisterAutomationServer(const std::string& file, bool mayElevate);
void RegisterAutomationClass(const std::string& clsid);
void RunBatch(IKivoraKernel* kernel);
void RunBackup(IKivoraKernel* kernel, const std::string& file, bool withData, const std::vector<double>& nodeIds);
void SendBugReport(const std::string& file);
void CheckUpdateInProgress();
void ShowHelpWindow(const std::string& text, bool iniPage);
void RunDebuggerMode(IKivoraKernel* kernel);

}  // namespace kiv
