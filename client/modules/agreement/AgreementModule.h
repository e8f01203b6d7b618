// The agreement module's one object, made by the library's CreateModule: the kernel's module
// contract (no named components), the node commands of agreement settings nodes (1, 2 and 5 open
// the settings designer), the factories of the agreement component (801) and the documents-info
// component (802), and the editor of directory-record properties.
//
// Nothing raises across IModule, INodeAction or QueryInterface: a failed command comes back as its
// error. The component-factory provider raises its texts, as the designers' contract says.
//
// The designer window, the two factories and the record editor come with their own code; until
// then each is made through a replaceable entry whose default refuses with a text that says so,
// so a command never ends in silence. GUI thread only.
#pragma once

#include <QMetaObject>
#include <QObject>
#include <cstdint>
#include <functional>
#include <string>

#include "rtl/intf/design/design_intf.h"
#include "rtl/intf/kernel/core_intf.h"
#include "rtl/tools/objects/ZvSystem.h"

namespace agreement {

inline constexpr int32_t kAgreementNodeType = 41;
inline constexpr int32_t kAgreementComponentType = 801;
inline constexpr int32_t kDocumentsInfoComponentType = 802;

// The one settings designer window of the module.
struct TAgreementDesignerWindow {
    // A new top-level window, initialised with the kernel.
    std::function<QObject*(kiv::IKivoraKernel* kernel)> Create;
    // Opens or activates the node's tab in the window.
    std::function<void(QObject* window, const kiv::TNodeDescriptor& node)> Open;
};
// An empty member puts its default back.
void SetAgreementDesignerWindow(TAgreementDesignerWindow window);

using TComponentFactoryMaker = std::function<kiv::ComPtr<kiv::IComponentFactory>(kiv::IKivoraKernel* kernel)>;
using TPropertyEditorFactoryMaker =
    std::function<kiv::ComPtr<kiv::IPropertyEditorFactory>(kiv::IKivoraKernel* kernel)>;
// The makers of the component factories and of the directory-record editor; an empty maker puts
// its default back. The default component makers refuse; the default editor maker makes the
// module's record editor (pe_directory_rec).
struct TAgreementFactoryMakers {
    TComponentFactoryMaker AgreementComponent;
    TComponentFactoryMaker DocumentsInfo;
    TPropertyEditorFactoryMaker DirectoryRecordEditor;
};
void SetAgreementFactoryMakers(TAgreementFactoryMakers makers);

class TAgreementModule final
    : public kiv::TImplements<kiv::TInterfacedObject, kiv::IDesignComponentProvider, kiv::INodeAction, kiv::IModule> {
public:
    TAgreementModule() = default;
    ~TAgreementModule() override;

    // IDesignComponentProvider: 801 and 802; any other number raises the module's text.
    kiv::ComPtr<kiv::IComponentFactory> GetComponentFactory(int32_t type_id) override;
    // The directory-record editor, keyed by the interface's property type.
    void RegisterPropertyEditors(kiv::IPropertyEditorRegistrator* registrator) override;

    // INodeAction: 1, 2 and 5 open the settings designer of a type-41 node.
    kiv::ComPtr<kiv::IError> Invoke(int32_t Action, const kiv::TNodeDescriptor& Params, const std::string& sap,
                                    int32_t options) noexcept override;

    // IModule. Init keeps the kernel; Done does nothing.
    void Init(kiv::IKivoraKernel* KivoraIntf) noexcept override;
    void Done() noexcept override {}
    std::string InternalName() noexcept override { return "Согласование документов"; }
    kiv::TVersionInformation GetVersionInformation() noexcept override;
    kiv::ComPtr<kiv::IUnknown> GetComponent(const std::string&) noexcept override { return nullptr; }

    // The first interface is the object's identity.
    kiv::HRESULT QueryInterface(const kiv::GUID& iid, void** out) noexcept override;

    // The designer window while it lives; nil before the first command and after it is destroyed.
    QObject* DesignerForm() const { return designerForm_; }

private:
    void OpenDesigner(const kiv::TNodeDescriptor& node);

    kiv::ComPtr<kiv::IKivoraKernel> kernel_;
    QObject* designerForm_ = nullptr;
    QMetaObject::Connection designerGone_;
};

}  // namespace agreement
