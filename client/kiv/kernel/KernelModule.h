// The built-in module "kernel": services of the program itself reached through the module
// contracts, so that the ini environment, the script engine and the module libraries find them
// like any other module's. It serves the access-rights history command (133), the component
// "renewal" (folder renewal), the messenger core and the script library "GlobalConsts".
//
// The history window, the messenger core and the folder renewal belong to other parts of the
// program, which register how they are made here; until one is registered its service logs that
// it is missing and does nothing (the messenger core is nil).
#pragma once

#include <functional>
#include <string>

#include "rtl/intf/kernel/core_intf.h"
#include "rtl/intf/design/reflection_intf.h"
#include "rtl/intf/script/script_intf.h"
#include "rtl/tools/objects/ZvSystem.h"

namespace kiv {

// Makes the history of access-rights changes of a node (-1: of every node), shows it modally and
// frees it.
using TAccessRightsHistoryShower = std::function<void(IKivoraKernel* kernel, double nodeId)>;
// A new messenger core, initialised with the kernel.
using TMessengerCoreMaker = std::function<ComPtr<IMessengerCore>(IKivoraKernel* kernel)>;
// Renews a folder of the installation through the session; true when it was renewed.
using TFolderRenewer = std::function<bool(IKivoraSession* session, const std::string& folder)>;

void SetAccessRightsHistoryShower(TAccessRightsHistoryShower shower);
void SetMessengerCoreMaker(TMessengerCoreMaker maker);
void SetFolderRenewer(TFolderRenewer renewer);

class TKernelModule final : public TImplements<TInterfacedObject, IModule, INodeAction, IRenewal, IMessengerProvider,
                                               IScriptLibraryProvider, IScriptLibraryReflectionProvider> {
public:
    static constexpr int32_t kAccessRightsHistoryCommand = 133;

    explicit TKernelModule(ComPtr<IGlobalConsts> global_consts) : global_consts(std::move(global_consts)) {}

    // IModule
    void Init(IKivoraKernel* KivoraIntf) noexcept override;
    void Done() noexcept override;
    std::string InternalName() noexcept override { return "Kivora kernel"; }
    TVersionInformation GetVersionInformation() noexcept override;
    ComPtr<IUnknown> GetComponent(const std::string& component_name) noexcept override;
    // INodeAction: only the access-rights history; every other command is ignored.
    ComPtr<IError> Invoke(int32_t Action, const TNodeDescriptor& Params, const std::string& sap,
                          int32_t options) noexcept override;
    // IRenewal
    bool RenovateFolder(const std::string& folder) noexcept override;
    // IMessengerProvider: made on the first call, the same object afterwards.
    ComPtr<IMessengerCore> MessengerCore() noexcept override;
    // IScriptLibraryProvider, IScriptLibraryReflectionProvider: "GlobalConsts" only.
    ComPtr<IScriptLibrary> CreateLibrary(const std::string& name) noexcept override;
    ComPtr<IReflectionProvider> GetLibraryReflection(const std::string& name) noexcept override;

private:
    ~TKernelModule() override = default;

    ComPtr<IKivoraKernel> kernel;
    ComPtr<IGlobalConsts> global_consts;
    ComPtr<IMessengerCore> fMessengerCore;
};

}  // namespace kiv
