// The saved main windows' tabs come from the server: any bytes give a list, never a crash, and
// the list written back reads again as the same windows.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "kiv/mainwindow/window/FormsConfigs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<kiv::TFormConfig> configs;
    kiv::ReadFormsConfigs(std::span<const uint8_t>(data, size), configs);
    if (configs.empty()) std::abort();
    const std::vector<uint8_t> written = kiv::WriteFormsConfigs(configs);
    std::vector<kiv::TFormConfig> again;
    kiv::ReadFormsConfigs(written, again);
    if (kiv::WriteFormsConfigs(again) != written) std::abort();
    return 0;
}
