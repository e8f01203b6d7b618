// The two ends of a bug report that need the windows and the kernel: the ids of the nodes whose
// windows hold the control the user was in when the error came (the error box keeps them), and the
// reporter's side, which hands a report folder to the form of the server's report node.
#pragma once

#include <string>
#include <vector>

class QObject;

namespace kiv {

// The caption of the reporter's launch and the texts it shows without a report node.
inline constexpr char kSendReportCaption[] = "Отправка отчёта об ошибке";
inline constexpr char kNoReportNodeInstruction[] = "Обратитесь к администратору";
inline constexpr char kNoReportNodeText[] = "Не настроен узел обработки отчётов об ошибках";
// The launch options the reporter passes.
inline constexpr int32_t kReportLaunchOptions = 7;

// From the component up through its parents: the node id of each holder of a node's component
// (innermost first), then the node of the outermost data control met, when it names one.
std::vector<double> ComputeCurrentModulePath(QObject* component);

// The report node: the address's node id, or else the node reference after the first item 19 of
// the server settings node 2; 0 when neither names one.
double ReportNodeId();

// In the reporter: the folder's files go to the report node's form through the module "forms",
// as the parameters "nodes", "file_error", "file_log", "file_screenshots" and "files" of a list
// that "parameter_manager" makes. Without a report node the user is told so and the folder is
// opened. A missing component or module raises the kernel's error.
void PrepareAndSendReport(const std::string& folder);

}  // namespace kiv
