// The build-up module's one object, made by the library's CreateModule: the kernel's module
// contract (the components "buildup_manager" and "buildup_factory"), the node commands of build-up
// nodes (2051 the designer, 2052 the result viewer), the factory of the form component 101 and the
// module's property editors, and the dispenser of data providers: asking the object for
// IDesignDataProvider or IRuntimeDataProvider gives a new provider each time.
//
// Nothing raises across IModule, INodeAction or QueryInterface: a failed command comes back as an
// error, a component that cannot be made is nil with its reason logged. The component-factory
// provider raises its texts, as the designers' contract says.
//
// What callers may rely on: the module lives by its references (the kernel's first) and asserts on
// its destruction that none is left; a provider it handed out stays valid at least as long as the
// module, and is freed once the module and the provider's last outside holder have let go; the
// calculator of "buildup_factory" belongs to the interface handed out and is freed by its last
// release.
#pragma once

#include <QPointer>
#include <cstdint>
#include <functional>
#include <string>

#include "modules/buildup/calc/bp_data_provider.h"
#include "modules/buildup/settings/Bp_Common.h"
#include "rtl/intf/design/design_intf.h"
#include "rtl/intf/kernel/core_intf.h"
#include "rtl/tools/objects/ZvSystem.h"

namespace buildup {

// The record and table the view command hands the viewer unless the module's ini section names
// others (keys "view_record_id" and "view_table_id").
inline constexpr double kViewRecordID = 7857655313001.0;
inline constexpr double kViewTableID = 7661047214614.0;

// How the module makes its designer window and has it show a node's page: by default the build-up
// designer window (Bp_parameters_form) working with the module's kernel; the module's own tests
// put a pair of theirs. GUI thread only.
struct TBpDesignerWindow {
    // A new top-level window working with the kernel; the module is told when it is destroyed.
    std::function<QObject*(kiv::IKivoraKernel* kernel)> Create;
    // Opens or activates the node's page in the window.
    std::function<void(QObject* window, const kiv::TNodeDescriptor& node)> ShowPage;
};
// An empty member puts its default back.
void SetBpDesignerWindow(TBpDesignerWindow window);

// The module's two property editors (of TDesignBuildUpNodeID and TDesignBuildUpFormID), each made
// by a replaceable maker, by default the module's own; a maker that gives none leaves its type
// unregistered, so the inspector shows the plain value. An empty maker puts its default back.
using TBpEditorFactoryMaker = std::function<kiv::ComPtr<kiv::IPropertyEditorFactory>(kiv::IKivoraKernel* kernel)>;
void SetBpPropertyEditorMakers(TBpEditorFactoryMaker nodeIdEditors, TBpEditorFactoryMaker formIdEditors);

class TBuildUpModule final
    : public kiv::TImplements<kiv::TInterfacedObject, kiv::IDesignComponentProvider, kiv::INodeAction, kiv::IModule> {
public:
    TBuildUpModule() = default;
    ~TBuildUpModule() override;

    // IDesignComponentProvider: the factory of 101; any other type raises the module's text, as
    // the designers' contract has every module do.
    kiv::ComPtr<kiv::IComponentFactory> GetComponentFactory(int32_t type_id) override;
    // A registration that fails is logged; the next one is still made.
    void RegisterPropertyEditors(kiv::IPropertyEditorRegistrator* registrator) noexcept override;

    // INodeAction: 2051 and 2052; any other command is refused.
    kiv::ComPtr<kiv::IError> Invoke(int32_t Action, const kiv::TNodeDescriptor& Params, const std::string& sap,
                                    int32_t options) noexcept override;

    // IModule. Init keeps the kernel and touches nothing else.
    void Init(kiv::IKivoraKernel* KivoraIntf) noexcept override;
    void Done() noexcept override {}
    std::string InternalName() noexcept override { return "buildup"; }
    kiv::TVersionInformation GetVersionInformation() noexcept override;
    // By exact name; nil for any other.
    kiv::ComPtr<kiv::IUnknown> GetComponent(const std::string& component_name) noexcept override;

    // A new data provider for each ask of IDesignDataProvider or IRuntimeDataProvider; the module
    // itself for its own interfaces.
    kiv::HRESULT QueryInterface(const kiv::GUID& iid, void** out) noexcept override;

    // The designer window, made when there is none.
    QObject* GetParametersForm();
    // Raises for a node of another type.
    void ShowDesigner(const kiv::TNodeDescriptor& descriptor);

    TBpGlobalContext Global;

private:
    void RunCommand(int32_t action, const kiv::TNodeDescriptor& node);

    // Cleared when the window is destroyed, so that the next command makes a new one.
    QPointer<QObject> m_BpParametersForm;
    TBuildupProviderKeeper providers_;
};

}  // namespace buildup
