// A kernel of an interactive run for the message window's tests: a configuration in memory and a
// server log text that it hands out once.
#pragma once

#include <string>
#include <utility>

#include "../../../support/TopicsConfiguration.h"
#include "../../KernelDouble.h"

namespace kiv::test {

class TLogKernel final : public TKernelDouble {
public:
    TLogKernel() { batchMode = false; }
    ComPtr<TTopicsConfiguration> config{new TTopicsConfiguration};
    std::string serverLog;
    ComPtr<IConfiguration> CreateConfiguration() override { return ComPtr<IConfiguration>(config.Get()); }
    std::string PullServerLog() override { return std::exchange(serverLog, std::string()); }
};

}  // namespace kiv::test
