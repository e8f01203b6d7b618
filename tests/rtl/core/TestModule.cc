// A module library for the loading tests. Built in variants:
//   KIV_MODULE_GOOD        fills its version record with the runtime library's own
//   KIV_MODULE_OLD_MAJOR   claims a runtime library of another major version
//   KIV_MODULE_NO_MODULE   its CreateModule makes an object that is no IModule
//   KIV_MODULE_NO_EXPORT   has no CreateModule
// Its component "kernel" is the kernel that Init handed it, so a test can see that Init ran.
#include "rtl/core/rtl.h"
#include "rtl/tools/objects/ZvSystem.h"

namespace {

using namespace kiv;

class TTestModule : public TImplements<TInterfacedObject, IModule> {
public:
    void Init(IKivoraKernel* kernel) noexcept override { kernel_ = ComPtr<IKivoraKernel>(kernel); }
    void Done() noexcept override { kernel_.Reset(); }
    std::string InternalName() noexcept override { return "test_module"; }
    TVersionInformation GetVersionInformation() noexcept override {
        TVersionInformation version = RtlVersionInformation();
#ifdef KIV_MODULE_OLD_MAJOR
        version.rtl_ver -= 0x100;
#endif
        return version;
    }
    ComPtr<IUnknown> GetComponent(const std::string& name) noexcept override {
        if (name == "kernel" && kernel_) return ComPtr<IUnknown>(static_cast<IUnknown*>(kernel_.Get()));
        return nullptr;
    }

private:
    ComPtr<IKivoraKernel> kernel_;
};

class TNotAModule : public TInterfacedObject {};

}  // namespace

#ifndef KIV_MODULE_NO_EXPORT
extern "C" __attribute__((visibility("default"))) void CreateModule(IUnknown** module,
                                                                    const TVersionInformation&) noexcept {
#ifdef KIV_MODULE_NO_MODULE
    *module = new TNotAModule;
#else
    *module = static_cast<IModule*>(new TTestModule);
#endif
    (*module)->AddRef();
}
#endif
