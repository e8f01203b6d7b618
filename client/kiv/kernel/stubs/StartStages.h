// Stand-ins for the start-up's neighbours until they are built; each does nothing and logs that it
// was passed over. Their contracts:
// - RegisterAutomationServer: registers the automation server from an ".apreg" file, elevated when
//   allowed.
// - RegisterAutomationClass: registers the automation class object under a CLSID text.
// - RunBackup: the component "exchange_manager"'s backup of a file, the with-data flag and node ids.
// - SendBugReport: prepares and sends the bug report named by a file.
// - ShowHelpWindow: the modal help window on its command-line page or its ini-file page; here the
//   text goes to the standard output.
#pragma once

#include <string>
#include <vector>

#include "rtl/intf/core_intf.h"

namespace kiv {

void RegisterAutomationServer(const std::string& file, bool mayElevate);
void RegisterAutomationClass(const std::string& clsid);
void RunBackup(IKivoraKernel* kernel, const std::string& file, bool withData, const std::vector<double>& nodeIds);
void SendBugReport(const std::string& file);
void ShowHelpWindow(const std::string& text, bool iniPage);

}  // namespace kiv
