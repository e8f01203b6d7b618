#include "kiv/kernel/stubs/StartStages.h"

#include "rtl/tools/errors/SysLog.h"

namespace kiv {

void RunBackup(IKivoraKernel* kernel, const std::string& file, bool withData, const std::vector<double>& nodeIds) {
    std::string ids;
    for (double id : nodeIds) ids += (ids.empty() ? "" : ",") + std::to_string(static_cast<long long>(id));
    PutFmt(TLogLevel::INFO, "RunBackup: %s data:%d nodes:%s", file.c_str(), withData ? 1 : 0, ids.c_str());
    // The backup is the exchange manager's, a component of a module library; without it the run
    // fails.
    GetKernelComponent<IExChangeManager>(kernel, "exchange_manager");
}

}  // namespace kiv
