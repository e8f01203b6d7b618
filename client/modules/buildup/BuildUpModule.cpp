/*
 * Serves the kernel's and the designers' requests through one module object. Init must come first,
 * because commands, editor factories, providers and the calculator all read the kernel from Global
 * at the moment they are asked for. A node command passes from Invoke to RunCommand, which either
 * opens a page in the single designer window or hands the viewer a record whose numbers may come
 * from the ini settings. The designer window and the editor makers are reached through
 * process-wide statics that the setters replace. Exceptions are turned into errors, log entries or
 * result codes at the noexcept entry points.
 */
#include "modules/buildup/BuildUpModule.h"

#include <charconv>
#include <memory>

#include "modules/buildup/calc/Bp_Calc.h"
#include "modules/buildup/components/Bp_fc_components.h"
#include "modules/buildup/design/Bp_parameters_form.h"
#include "modules/buildup/design/Bp_pe_bp_form_id.h"
#include "modules/buildup/design/Bp_pe_bp_id.h"
#include "modules/buildup/viewer/Bp_Viewer.h"
#include "rtl/core/modules/TextError.h"
#include "rtl/core/rtl.h"
#include "rtl/gui/forms/AppUi.h"
#include "rtl/intf/kernel/ini_intf.h"
#include "rtl/tools/errors/SysLog.h"

namespace buildup {

namespace {

// The text with the number in place of its "%d".
std::string WithNumber(std::string text, int32_t number) {
    // Only the first "%d" is replaced: "id = %d" with 7 gives "id = 7". A text without the mark
    // comes back unchanged.
    const size_t at = text.find("%d");
    if (at != std::string::npos) text.replace(at, 2, std::to_string(number));
    return text;
}

TBpDesignerWindow DefaultDesignerWindow() {
    return {[](kiv::IKivoraKernel* kernel) -> QObject* {
                TBpParametersForm* made = nullptr;
                kiv::AppUi::CreateTopLevelForm(made);
                // The unique_ptr holds the form while Init runs, so a raising Init destroys it;
                // release then passes the finished window to the caller.
                std::unique_ptr<TBpParametersForm> form(made);
                form->Init(TBpGlobalContext{kiv::ComPtr<kiv::IKivoraKernel>(kernel)});
                return form.release();
            },
            [](QObject* window, const kiv::TNodeDescriptor& node) {
                auto* form = qobject_cast<TBpParametersForm*>(window);
                // The cast gives null for a window of another class, so this default works only
                // with windows made by the default Create or ones derived from that form.
                KIV_ASSERT_MSG(form, "the designer's pages open in the build-up designer window");
                form->ShowPage(node);
            }};
}

TBpDesignerWindow& DesignerWindow() {
    // Built on the first call, so a replacement set from any start-up code finds the defaults
    // already in place.
    static TBpDesignerWindow window = DefaultDesignerWindow();
    return window;
}

struct TEditorMakers {
    TBpEditorFactoryMaker nodeIds;
    TBpEditorFactoryMaker formIds;
};
TEditorMakers DefaultEditorMakers() {
    return {[](kiv::IKivoraKernel* kernel) {
                return kiv::ComPtr<kiv::IPropertyEditorFactory>(new TBpIDPropertyEditorFactory(kernel));
            },
            [](kiv::IKivoraKernel* kernel) {
                return kiv::ComPtr<kiv::IPropertyEditorFactory>(new TBpFormIDPropertyEditorFactory(kernel));
            }};
}
TEditorMakers& EditorMakers() {
    static TEditorMakers makers = DefaultEditorMakers();
    return makers;
}

// The calculator of "buildup_factory", owned by the interface handed out: the calculator's own
// count frees nothing, this one frees the calculator with its last release.
class TBuildUpFactoryHandle final : public kiv::TImplements<kiv::TInterfacedObject, kiv::IBuildUpFactory> {
public:
    // Each handle makes a calculator of its own. If making it raises, the constructor raises too,
    // and GetComponent turns that into a logged null.
    explicit TBuildUpFactoryHandle(kiv::IKivoraKernel* kernel) : calc_(std::make_unique<TBpCalc>(nullptr, kernel, 0)) {}

    kiv::HRESULT SetBuildUpID(kiv::IKivoraKernel* AKernel, double ABuildUpNodeID) noexcept override {
        return calc_->SetBuildUpID(AKernel, ABuildUpNodeID);
    }
    // Like the other calls here, this one passes the result code and the output arguments straight
    // through from the calculator.
    kiv::HRESULT GetIntrDate(double ABaseID, double ARecID, double& IntrDate, bool& BoolResult) noexcept override {
        return calc_->GetIntrDate(ABaseID, ARecID, IntrDate, BoolResult);
    }
    kiv::HRESULT CalcPeriodBldup(double AStartDate, double AEndDate, double ABaseID, double ARecID,
                                 double& PeriodBuildUp) noexcept override {
        return calc_->CalcPeriodBldup(AStartDate, AEndDate, ABaseID, ARecID, PeriodBuildUp);
    }
    kiv::HRESULT CalcLastRepairBldup(double ARepKind, double AEndDate, double ABaseID, double ARecID,
                                     double& LastRepairBuildUp) noexcept override {
        return calc_->CalcLastRepairBldup(ARepKind, AEndDate, ABaseID, ARecID, LastRepairBuildUp);
    }
    kiv::HRESULT SetDatePostRepair(double ADate) noexcept override { return calc_->SetDatePostRepair(ADate); }
    kiv::HRESULT GetDatePostRepair(double& ADate) noexcept override { return calc_->GetDatePostRepair(ADate); }

private:
    std::unique_ptr<TBpCalc> calc_;
};

// A number of the module's ini section, or the default when the section or the key is missing or
// the value does not read as a number.
double ModuleIniNumber(kiv::IKivoraKernel* kernel, const std::string& key, double byDefault) {
    // Each step down from the kernel may be null; the null is carried on to the loop condition, so
    // the loop is skipped and the default returned.
    const kiv::ComPtr<kiv::IIniEnvironment> ini = kernel ? kernel->GetIniEnvironment() : nullptr;
    const kiv::ComPtr<kiv::ISectionList> modules = ini ? ini->GetTypedSections("module") : nullptr;
    for (int32_t i = 0; modules && i < modules->Count(); ++i) {
        const kiv::ComPtr<kiv::ISection> section = modules->ByIndex(i);
        // Sections with another name or without the key are passed over, so with several "buildup"
        // sections the first one that has a readable value wins.
        if (!section || section->Name() != "buildup" || section->IndexOf(key) < 0) continue;
        const std::string text = section->ParamByName(key);
        double value = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        // The whole text must be consumed: "12.5" is accepted, while "12,5" stops at the comma and
        // is refused, as are an empty text and one with a leading space. A refused value is logged
        // and the search goes on to the next section.
        if (error == std::errc() && end == text.data() + text.size()) return value;
        kiv::Put(kiv::TLogLevel::WARN, "buildup: the value of " + key + " is not a number: " + text);
    }
    return byDefault;
}

}  // namespace

// Both members are set on each call: passing only Create also returns ShowPage to its default,
// even if another had been set before. A window that a module has already made is not replaced and
// goes to the new ShowPage.
void SetBpDesignerWindow(TBpDesignerWindow window) {
    const TBpDesignerWindow defaults = DefaultDesignerWindow();
    DesignerWindow() = {window.Create ? std::move(window.Create) : defaults.Create,
                        window.ShowPage ? std::move(window.ShowPage) : defaults.ShowPage};
}

// The makers are read when a module registers its editors, so a change affects only later
// registrations.
void SetBpPropertyEditorMakers(TBpEditorFactoryMaker nodeIdEditors, TBpEditorFactoryMaker formIdEditors) {
    const TEditorMakers defaults = DefaultEditorMakers();
    EditorMakers() = {nodeIdEditors ? std::move(nodeIdEditors) : defaults.nodeIds,
                      formIdEditors ? std::move(formIdEditors) : defaults.formIds};
}

TBuildUpModule::~TBuildUpModule() {
    // The windows the module made are the application's top-level windows; the designer goes with
    // the module that serves it.
    delete m_BpParametersForm.data();
}

kiv::ComPtr<kiv::IComponentFactory> TBuildUpModule::GetComponentFactory(int32_t type_id) {
    if (type_id != kBuildUpComponentType)
        throw kiv::Exception(WithNumber("Попытка создать неизвестный компонент в модуле наработка. id = %d", type_id));
    return kiv::ComPtr<kiv::IComponentFactory>(new TBuildUpClassFactory(Global.Kernel.Get()));
}

void TBuildUpModule::RegisterPropertyEditors(kiv::IPropertyEditorRegistrator* registrator) noexcept {
    const TEditorMakers& makers = EditorMakers();
    // The table points at the stored makers instead of copying them; they live in a static, so the
    // pointers stay valid through the loop.
    const std::pair<const char*, const TBpEditorFactoryMaker*> editors[] = {
        {"TDesignBuildUpNodeID", &makers.nodeIds},
        {"TDesignBuildUpFormID", &makers.formIds},
    };
    for (const auto& [type, maker] : editors) {
        if (!*maker || !registrator) continue;
        // The try sits inside the loop so that a maker or a registration that raises for one type
        // does not stop the other.
        try {
            if (const kiv::ComPtr<kiv::IPropertyEditorFactory> factory = (*maker)(Global.Kernel.Get()))
                registrator->RegisterPropertyEditor(type, factory.Get());
        } catch (const std::exception& e) {
            kiv::PutException(e);
        }
    }
}

kiv::ComPtr<kiv::IError> TBuildUpModule::Invoke(int32_t Action, const kiv::TNodeDescriptor& Params, const std::string&,
                                                int32_t) noexcept {
    try {
        RunCommand(Action, Params);
        // A null error means success; a refusal raised anywhere below RunCommand reaches the
        // caller as an error object.
        return nullptr;
    } catch (const std::exception& e) {
        return kiv::ErrorOfException(e);
    }
}

void TBuildUpModule::RunCommand(int32_t action, const kiv::TNodeDescriptor& node) {
    switch (action) {
        case kDesignCommand: ShowDesigner(node); return;
        case kViewCommand: {
            kiv::IKivoraKernel* kernel = Global.Kernel.Get();
            // The node supplies only the settings; the table and the record are looked up
            // separately, so one can come from the ini section while the other keeps its default.
            ShowBuildUpViewer(kernel, 1, nullptr, node.NodeID, ModuleIniNumber(kernel, "view_table_id", kViewTableID),
                              ModuleIniNumber(kernel, "view_record_id", kViewRecordID), {});
            return;
        }
        default: throw kiv::Exception(WithNumber("Неизвестная команда (%d) над узлом", action));
    }
}

QObject* TBuildUpModule::GetParametersForm() {
    // If Create raises, the pointer stays null and the next command tries again.
    if (!m_BpParametersForm) m_BpParametersForm = DesignerWindow().Create(Global.Kernel.Get());
    return m_BpParametersForm.data();
}

void TBuildUpModule::ShowDesigner(const kiv::TNodeDescriptor& descriptor) {
    // The type is checked before the window is asked for, so a wrong node does not cause an empty
    // designer window to be made.
    if (descriptor.NodeType != kBuildUpNodeType)
        throw kiv::Exception(WithNumber("Неизвестный тип (%d) узла", descriptor.NodeType));
    DesignerWindow().ShowPage(GetParametersForm(), descriptor);
}

void TBuildUpModule::Init(kiv::IKivoraKernel* KivoraIntf) noexcept {
    Global.Kernel = kiv::ComPtr<kiv::IKivoraKernel>(KivoraIntf);
}

kiv::TVersionInformation TBuildUpModule::GetVersionInformation() noexcept {
    kiv::TVersionInformation version;
    version.rtl_ver = kiv::kKivoraRtlVersion;
    version.rtl_cooke = kiv::KivoraRtlCooke();
    return version;
}

kiv::ComPtr<kiv::IUnknown> TBuildUpModule::GetComponent(const std::string& component_name) noexcept {
    // Gives out the module itself, as the same interface pointer that QueryInterface returns for
    // IUnknown.
    if (component_name == "buildup_manager")
        return kiv::ComPtr<kiv::IUnknown>(static_cast<kiv::IDesignComponentProvider*>(this));
    if (component_name != "buildup_factory") return nullptr;
    try {
        return kiv::ComPtr<kiv::IUnknown>(
            static_cast<kiv::IBuildUpFactory*>(new TBuildUpFactoryHandle(Global.Kernel.Get())));
    } catch (const std::exception& e) {
        kiv::PutException(e);
        return nullptr;
    }
}

kiv::HRESULT TBuildUpModule::QueryInterface(const kiv::GUID& iid, void** out) noexcept {
    if (iid == kiv::IDesignDataProvider::IID || iid == kiv::IRuntimeDataProvider::IID) {
        // A provider that cannot be made answers -1, as the designers expect.
        constexpr kiv::HRESULT kNotMade = -1;
        try {
            // Create fills out itself; its false answer and an exception both become -1, and after
            // an exception out is also cleared so that the caller sees no stale pointer.
            return providers_.Create(iid, Global.Kernel.Get(), out) ? kiv::S_OK : kNotMade;
        } catch (const std::exception& e) {
            kiv::PutException(e);
            *out = nullptr;
            return kNotMade;
        }
    }
    // The first interface is the object's identity.
    if (iid == kiv::IUnknown::IID) {
        *out = static_cast<kiv::IDesignComponentProvider*>(this);
        // The pointer handed out carries its own reference, which the caller must release.
        AddRef();
        return kiv::S_OK;
    }
    return TImplements::QueryInterface(iid, out);
}

}  // namespace buildup
