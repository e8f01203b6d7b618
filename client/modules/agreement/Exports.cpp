// The library's one export.
#include "modules/agreement/AgreementModule.h"

// The version pair of the caller is not read: the kernel checks the module's record instead.
extern "C" __attribute__((visibility("default"))) void CreateModule(kiv::IUnknown** module,
                                                                    const kiv::TVersionInformation&) noexcept {
    *module = nullptr;
    try {
        kiv::IUnknown* made = static_cast<kiv::IDesignComponentProvider*>(new agreement::TAgreementModule);
        made->AddRef();
        *module = made;
    } catch (...) {
        // Out of memory: the kernel reports the module that gave nothing.
    }
}
