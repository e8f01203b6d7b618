// The library's one export, and what its loading sets up once per process: the document model's
// own text item classes.
#include "modules/pagora/HelpModule.h"
#include "modules/pagora/model/dd_text.h"

namespace {

[[maybe_unused]] const bool kItemClassesRegistered = [] {
    pagora::RegisterDocumentItemClasses();
    return true;
}();

}  // namespace

// The version pair of the caller is not read: the kernel checks the module's record instead.
extern "C" __attribute__((visibility("default"))) void CreateModule(kiv::IUnknown** module,
                                                                    const kiv::TVersionInformation&) noexcept {
    *module = nullptr;
    try {
        kiv::IUnknown* made = static_cast<kiv::IModule*>(new pagora::THelpModule);
        made->AddRef();
        *module = made;
    } catch (...) {
        // Out of memory: the kernel reports the module that gave nothing.
    }
}
