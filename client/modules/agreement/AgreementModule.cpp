#include "modules/agreement/AgreementModule.h"

#include <cstdio>
#include <utility>

#include "modules/agreement/design/ag_directoriesfrm.h"
#include "modules/agreement/design/pe_directory_rec.h"
#include "rtl/core/modules/TextError.h"
#include "rtl/core/rtl.h"

namespace agreement {

namespace {

// The module's texts carry one number in place of their "%d".
std::string Formatted(const char* format, int32_t number) {
    char text[160];
    std::snprintf(text, sizeof text, format, number);
    return text;
}

[[noreturn]] void RefuseNotBuilt(const char* what) { throw kiv::Exception(std::string(what) + " is not built yet"); }

TAgreementDesignerWindow DefaultDesignerWindow() {
    return {[](kiv::IKivoraKernel*) -> QObject* { RefuseNotBuilt("The agreement settings designer"); },
            [](QObject*, const kiv::TNodeDescriptor&) { RefuseNotBuilt("The agreement settings designer"); }};
}

TAgreementDesignerWindow& DesignerWindow() {
    static TAgreementDesignerWindow window = DefaultDesignerWindow();
    return window;
}

TAgreementFactoryMakers DefaultFactoryMakers() {
    return {[](kiv::IKivoraKernel*) -> kiv::ComPtr<kiv::IComponentFactory> {
                RefuseNotBuilt("The agreement component's factory");
            },
            [](kiv::IKivoraKernel*) -> kiv::ComPtr<kiv::IComponentFactory> {
                RefuseNotBuilt("The documents-info component's factory");
            },
            [](kiv::IKivoraKernel* kernel) -> kiv::ComPtr<kiv::IPropertyEditorFactory> {
                return kiv::ComPtr<kiv::IPropertyEditorFactory>(new TDirectoryRecordPropertyEditorFactory(kernel));
            }};
}

TAgreementFactoryMakers& FactoryMakers() {
    static TAgreementFactoryMakers makers = DefaultFactoryMakers();
    return makers;
}

}  // namespace

void SetAgreementDesignerWindow(TAgreementDesignerWindow window) {
    TAgreementDesignerWindow defaults = DefaultDesignerWindow();
    DesignerWindow() = {window.Create ? std::move(window.Create) : std::move(defaults.Create),
                        window.Open ? std::move(window.Open) : std::move(defaults.Open)};
}

void SetAgreementFactoryMakers(TAgreementFactoryMakers makers) {
    TAgreementFactoryMakers defaults = DefaultFactoryMakers();
    FactoryMakers() = {
        makers.AgreementComponent ? std::move(makers.AgreementComponent) : std::move(defaults.AgreementComponent),
        makers.DocumentsInfo ? std::move(makers.DocumentsInfo) : std::move(defaults.DocumentsInfo),
        makers.DirectoryRecordEditor ? std::move(makers.DirectoryRecordEditor)
                                     : std::move(defaults.DirectoryRecordEditor)};
}

TAgreementModule::~TAgreementModule() {
    // The window's code is the module's: it goes with the module that serves it.
    QObject::disconnect(designerGone_);
    delete designerForm_;
}

kiv::ComPtr<kiv::IComponentFactory> TAgreementModule::GetComponentFactory(int32_t type_id) {
    switch (type_id) {
        case kAgreementComponentType: return FactoryMakers().AgreementComponent(kernel_.Get());
        case kDocumentsInfoComponentType: return FactoryMakers().DocumentsInfo(kernel_.Get());
        default:
            throw kiv::Exception(Formatted("Попытка создать неизвестный компонент в модуле agreement. id = %d", type_id));
    }
}

void TAgreementModule::RegisterPropertyEditors(kiv::IPropertyEditorRegistrator* registrator) {
    if (!registrator) return;
    if (const kiv::ComPtr<kiv::IPropertyEditorFactory> factory = FactoryMakers().DirectoryRecordEditor(kernel_.Get()))
        registrator->RegisterPropertyEditor(kDesignDirectoryRecordType, factory.Get());
}

kiv::ComPtr<kiv::IError> TAgreementModule::Invoke(int32_t Action, const kiv::TNodeDescriptor& Params,
                                                  const std::string&, int32_t) noexcept {
    try {
        switch (Action) {
            case 1:
            case 2:
            case 5:
                if (Params.NodeType != kAgreementNodeType)
                    throw kiv::Exception(Formatted("Неизвестный тип (%d) узла", Params.NodeType));
                OpenDesigner(Params);
                return nullptr;
            default: throw kiv::Exception(Formatted("Неизвестная команда (%d) над узлом", Action));
        }
    } catch (const std::exception& e) {
        return kiv::ErrorOfException(e);
    }
}

void TAgreementModule::OpenDesigner(const kiv::TNodeDescriptor& node) {
    const TAgreementDesignerWindow& window = DesignerWindow();
    if (designerForm_) return window.Open(designerForm_, node);
    QObject* made = window.Create(kernel_.Get());
    if (!made) throw kiv::Exception("The agreement settings designer made no window");
    try {
        window.Open(made, node);
    } catch (...) {
        // A window that cannot open the node is not kept: the next command starts as this one did.
        delete made;
        throw;
    }
    designerForm_ = made;
    designerGone_ = QObject::connect(made, &QObject::destroyed, [this] { designerForm_ = nullptr; });
}

void TAgreementModule::Init(kiv::IKivoraKernel* KivoraIntf) noexcept { kernel_ = kiv::ComPtr<kiv::IKivoraKernel>(KivoraIntf); }

kiv::TVersionInformation TAgreementModule::GetVersionInformation() noexcept {
    kiv::TVersionInformation version;
    version.rtl_ver = kiv::kKivoraRtlVersion;
    version.rtl_cooke = kiv::KivoraRtlCooke();
    return version;
}

kiv::HRESULT TAgreementModule::QueryInterface(const kiv::GUID& iid, void** out) noexcept {
    if (iid == kiv::IUnknown::IID) {
        *out = static_cast<kiv::IDesignComponentProvider*>(this);
        AddRef();
        return kiv::S_OK;
    }
    return TImplements::QueryInterface(iid, out);
}

}  // namespace agreement
