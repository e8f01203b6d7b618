/*
 * Offers kernel functions to the rest of the client as a module, while the windows and tools
 * behind them are plugged in from outside. The setters store three callbacks in one locked,
 * process-wide record; the module's methods fetch a copy when they need one and answer nil or
 * false if none is set. Init supplies the kernel passed to these callbacks, and Done releases what
 * the module holds.
 */
#include "kiv/kernel/KernelModule.h"

#include <mutex>

#include "rtl/core/modules/TextError.h"
#include "rtl/core/rtl.h"
#include "rtl/tools/errors/SysLog.h"

namespace kiv {

namespace {

struct TKernelServices {
    std::mutex lock;
    TAccessRightsHistoryShower history;
    TMessengerCoreMaker messenger;
    TFolderRenewer renewer;
};
TKernelServices& Services() {
    // Built at first use, so a service can be registered even while other static objects are being
    // initialised.
    static TKernelServices services;
    return services;
}
template <class F>
F Registered(F TKernelServices::*member) {
    std::lock_guard<std::mutex> guard(Services().lock);
    // Returns a copy, so the callback runs after the lock is released and may itself register a
    // service without a deadlock.
    return Services().*member;
}
template <class F>
void Register(F TKernelServices::*member, F value) {
    std::lock_guard<std::mutex> guard(Services().lock);
    Services().*member = std::move(value);
}

bool IsNodeWithOwnHistory(int32_t type) { return type == 3 || type == 4 || type == 57; }

}  // namespace

void SetAccessRightsHistoryShower(TAccessRightsHistoryShower shower) {
    Register(&TKernelServices::history, std::move(shower));
}
void SetMessengerCoreMaker(TMessengerCoreMaker maker) { Register(&TKernelServices::messenger, std::move(maker)); }
void SetFolderRenewer(TFolderRenewer renewer) { Register(&TKernelServices::renewer, std::move(renewer)); }

void TKernelModule::Init(IKivoraKernel* KivoraIntf) noexcept { kernel = ComPtr<IKivoraKernel>(KivoraIntf); }

void TKernelModule::Done() noexcept {
    // The messenger core goes before the kernel it was made with.
    fMessengerCore.Reset();
    kernel.Reset();
    global_consts.Reset();
}

TVersionInformation TKernelModule::GetVersionInformation() noexcept { return RtlVersionInformation(); }

ComPtr<IUnknown> TKernelModule::GetComponent(const std::string& component_name) noexcept {
    if (component_name != "renewal") return nullptr;
    // The cast goes through IModule to name one definite IUnknown base; the caller gets this same
    // object.
    return ComPtr<IUnknown>(static_cast<IUnknown*>(static_cast<IModule*>(this)));
}

ComPtr<IError> TKernelModule::Invoke(int32_t Action, const TNodeDescriptor& Params, const std::string&,
                                     int32_t) noexcept {
    // Nil means no error, so an unknown action is quietly ignored.
    if (Action != kAccessRightsHistoryCommand) return nullptr;
    try {
        const TAccessRightsHistoryShower shower = Registered(&TKernelServices::history);
        if (!shower) {
            Put(TLogLevel::INFO, "kernel module: the access-rights history window is not available in this build");
            return nullptr;
        }
        // A node of type 57 with ID 12 passes 12; a node of type 5 passes -1 whatever its ID.
        shower(kernel.Get(), IsNodeWithOwnHistory(Params.NodeType) ? Params.NodeID : -1);
        return nullptr;
    } catch (const std::exception& e) {
        return ErrorOfException(e);
    }
}

bool TKernelModule::RenovateFolder(const std::string& folder) noexcept {
    try {
        const TFolderRenewer renewer = Registered(&TKernelServices::renewer);
        if (!renewer) {
            Put(TLogLevel::INFO, "kernel module: folder renewal is not available in this build");
            return false;
        }
        // Without a kernel the renewer is still called, with a nil session.
        ComPtr<IKivoraSession> session = kernel ? kernel->GetKivoraSession() : nullptr;
        return renewer(session.Get(), folder);
    } catch (...) {
        PutException();
        return false;
    }
}

ComPtr<IMessengerCore> TKernelModule::MessengerCore() noexcept {
    try {
        // Made on the first request and then kept. A missing maker is not remembered, so one
        // registered later is used by the next call.
        if (!fMessengerCore) {
            const TMessengerCoreMaker maker = Registered(&TKernelServices::messenger);
            if (!maker) return nullptr;
            fMessengerCore = maker(kernel.Get());
        }
        return fMessengerCore;
    } catch (...) {
        PutException();
        return nullptr;
    }
}

ComPtr<IScriptLibrary> TKernelModule::CreateLibrary(const std::string& name) noexcept {
    // Nil until global_consts is set, and again after Done. GetLibraryReflection answers by the
    // same test, with another interface of the same object.
    if (name != "GlobalConsts" || !global_consts) return nullptr;
    return global_consts.As<IScriptLibrary>();
}

ComPtr<IReflectionProvider> TKernelModule::GetLibraryReflection(const std::string& name) noexcept {
    if (name != "GlobalConsts" || !global_consts) return nullptr;
    return global_consts.As<IReflectionProvider>();
}

}  // namespace kiv
