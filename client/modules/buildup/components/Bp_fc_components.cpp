/*
 * Implements a form component that launches the build-up calculation for the current record of a
 * form's data source. The factory makes either a design-time or a run-time twin; both add their
 * launch action in the constructor and then read the same tagged stream through Load. The design
 * twin edits the values and writes that stream back in StoreComponent, so writer and reader must
 * agree on tags and order. The run-time twin takes the form's datamodel when it is constructed,
 * and its action uses it to find the rowset, open the viewer and then answer the viewer's requests
 * as its source host.
 */
#include "modules/buildup/components/Bp_fc_components.h"

#include <algorithm>
#include <memory>

#include "modules/buildup/calc/bp_data_provider.h"
#include "modules/buildup/settings/Bp_Common.h"
#include "modules/buildup/viewer/Bp_Viewer.h"
#include "rtl/core/objects/CoreObjects.h"
#include "rtl/intf/script/runtime_intf.h"
#include "rtl/tools/errors/Bugs.h"
#include "rtl/tools/text/StringConversions.h"

namespace buildup {

namespace {

// The stored form of the component.
constexpr kiv::TBinTag kTagBuildUpNode = 128;
constexpr kiv::TBinTag kTagBuildUpForm = 129;
constexpr kiv::TBinTag kTagSource = 130;
constexpr kiv::TBinTag kTagDescription = 22;
constexpr kiv::TBinTag kTagAction = 131;
// The action's properties in its nested stream.
constexpr kiv::TBinTag kTagCaption = 1;
constexpr kiv::TBinTag kTagHint = 2;
// This tag and kTagChecked carry no value: their presence means true, so a false flag is stored by
// leaving the tag out.
constexpr kiv::TBinTag kTagAutoCheck = 3;
constexpr kiv::TBinTag kTagVisible = 4;
constexpr kiv::TBinTag kTagEnabled = 5;
constexpr kiv::TBinTag kTagChecked = 6;
// The namespace of the design actions of module components.
constexpr uint8_t kModuleActionNamespace = 2;

constexpr const char* kDefaultDescription = "Наработка";
constexpr const char* kComponentTitle = "Исходные данные по наработке";
constexpr const char* kLaunchActionName = "Расчет наработки";
constexpr unsigned kErrorIcon = 16;

// Cuts only spaces, tabs and line ends; text made of nothing else becomes an empty string.
std::string Trimmed(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return std::string(text);
}

// The datamodel a running form's data-access manager holds: the network library's datamodel,
// whose identity is its IDatamodel.
kiv::ComPtr<kiv::IDatamodel> FormDatamodel(QObject* form) {
    const kiv::ComPtr<kiv::IDataAccessManager> manager = kiv::QueryObject<kiv::IDataAccessManager>(form);
    // An owner that does not answer IDataAccessManager gives no datamodel, a state that Execute
    // reports to the user later.
    if (!manager) return nullptr;
    return kiv::ComPtr<kiv::IDatamodel>(static_cast<kiv::IDatamodel*>(manager->GetDatamodel()));
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Actions

TBuildUpAction::TBuildUpAction(TFcBuildUp* buildUp, uint8_t actionId, std::string name)
    : TCustomActionWithInterface(buildUp), BuildUp(buildUp), ActionName(std::move(name)) {
    Action.action_id = actionId;
}

// An action left at its defaults writes an empty stream. Visible and Enabled default to true, so
// they are written just when false, with an explicit value; AutoCheck and Checked default to false
// and are written as bare tags. Changing a default in the class would change the meaning of forms
// already stored.
void TBuildUpAction::StoreProperties(kiv::TTaggedWriter& writer) const {
    if (!Caption.empty()) writer.PutAnsi(kTagCaption, kiv::StringToAnsi(Caption));
    if (!Hint.empty()) writer.PutAnsi(kTagHint, kiv::StringToAnsi(Hint));
    writer.PutEmptyIf(kTagAutoCheck, AutoCheck);
    if (!Visible) writer.PutBool(kTagVisible, false);
    if (!Enabled) writer.PutBool(kTagEnabled, false);
    writer.PutEmptyIf(kTagChecked, Checked);
}

// Reads until NextTag gives 0. A property whose tag is absent keeps the value it had, which for a
// new action is the default that StoreProperties left out.
void TBuildUpAction::LoadProperties(kiv::TTaggedReader& reader) {
    while (const kiv::TBinTag tag = reader.NextTag()) {
        switch (tag) {
            case kTagCaption: Caption = kiv::AnsiToString(reader.GetAnsi()); break;
            case kTagHint: Hint = kiv::AnsiToString(reader.GetAnsi()); break;
            case kTagAutoCheck: AutoCheck = true; break;
            case kTagVisible: Visible = reader.GetBool(); break;
            case kTagEnabled: Enabled = reader.GetBool(); break;
            case kTagChecked: Checked = true; break;
            default: break;  // skipped by the next NextTag
        }
    }
}

TBuildUpDtAction::TBuildUpDtAction(TDtBuildUp* component, uint8_t actionId, std::string name)
    : TImplements(component, actionId, std::move(name)), DesignComponent(component) {
    Action.component_id = component->fID;
    Action.namespace_ = kModuleActionNamespace;
}

// With neither caption nor description set the result is "Наработка [Расчет наработки]"; with the
// caption "Пуск" and the description "Насосы" it is "Насосы [Пуск]".
std::string TBuildUpDtAction::GetObjectName() {
    const std::string& name = Caption.empty() ? ActionName : Caption;
    const std::string& owner = DesignComponent->Description;
    return (owner.empty() ? std::string(kDefaultDescription) : owner) + " [" + name + "]";
}

void TBuildUpDtAction::GetPropOptions(const std::string& propName, kiv::TPropOptions& options) {
    if (propName.empty()) return;
    // The conditional binds last, so both comparisons are joined first: flags is 1 for either name
    // and 0 for other properties.
    options.flags = propName == "Category" || propName == "Name" ? 1 : 0;
}

TBuildUpRtAction::TBuildUpRtAction(TRtBuildUp* component, uint8_t actionId, std::string name)
    : TBuildUpAction(component, actionId, std::move(name)),
      MessageBox([](std::string_view caption, std::string_view text, unsigned flags) {
          return BpMessageBox(caption, text, flags);
      }) {}

// The downcast holds because the constructor accepts nothing but a TRtBuildUp for BuildUp.
TRtBuildUp& TBuildUpRtAction::Component() const { return *static_cast<TRtBuildUp*>(BuildUp); }

kiv::ComPtr<kiv::IDbRowset> TBuildUpRtAction::SourceRowset() const {
    const TRtBuildUp& component = Component();
    kiv::ComPtr<kiv::IDbRowset> rowset;
    // Source id 0 means that no source is chosen, so the datamodel is not asked. If it finds no
    // rowset, the pointer stays null and the callers test for that.
    if (component.DataModel && component.fSourceID != 0)
        component.DataModel->GetRowset(component.fSourceID, rowset.Put());
    return rowset;
}

// The checks run from the form's settings to the running state, so the user is told first about a
// missing table and then about a missing datamodel. A source id without a rowset ends quietly with
// false.
bool TBuildUpRtAction::Execute() {
    TRtBuildUp& component = Component();
    if (component.fSourceID == 0) {
        MessageBox(kDefaultDescription, "Не указана таблица для расчета наработки", kErrorIcon);
        return false;
    }
    if (!component.DataModel) {
        MessageBox(kDefaultDescription, "Не создана модель данных", kErrorIcon);
        return false;
    }
    const kiv::ComPtr<kiv::IDbRowset> rowset = SourceRowset();
    if (!rowset) return false;
    double table = 0;
    rowset->GetTableID(table);
    kiv::TRowInfo current;
    rowset->GetCurrentRowInfo(current);
    const TDataSourcePath path = DataSourcePathOf(*component.DataModel, *rowset);
    // The action passes itself as the host, so the viewer can come back through GetSource and
    // GetRowSet. Table, record and path are read beforehand and describe the record that is
    // current at the moment of launch.
    ShowBuildUpViewer(component.fKernel.Get(), component.fBpFormID, this, component.fBuildUpNodeID, table, current.id,
                      path);
    return true;
}

// Both outputs are cleared first, so no early return leaves them unset. The datamodel is handed
// out before the table is checked: with table_id 0 the answer is false, yet datamodel is filled.
bool TBuildUpRtAction::GetRowSet(double table_id, kiv::IDbRowset** row_set, kiv::IDatamodel** datamodel) {
    *row_set = nullptr;
    *datamodel = nullptr;
    TRtBuildUp& component = Component();
    if (!component.DataModel) return false;
    *datamodel = kiv::ComPtr<kiv::IDatamodel>(component.DataModel).Detach();
    if (table_id == 0) return false;
    const kiv::ComPtr<kiv::IDbRowset> host = SourceRowset();
    return host && HostRowSet(*host, table_id, row_set);
}

bool TBuildUpRtAction::GetSource(const kiv::TTableFieldPath& path, QVariant& value) {
    TRtBuildUp& component = Component();
    if (!component.DataModel || path.empty()) return false;
    // The rowset is looked up anew for each request instead of being kept from Execute.
    const kiv::ComPtr<kiv::IDbRowset> host = SourceRowset();
    return host && HostSource(*host, component.DataModel.Get(), path, value);
}

// ---------------------------------------------------------------------------------------------
// The component

TFcBuildUp::TFcBuildUp(QObject* owner, kiv::IKivoraKernel* kernel) : TComponentWithInterface(owner), fKernel(kernel) {}

// Elements may come in any order, and one that is missing leaves its field at the present value, 0
// in a new component. StoreComponent relies on this when it skips zeros.
void TFcBuildUp::Load(kiv::TTaggedReader& reader) {
    while (const kiv::TBinTag tag = reader.NextTag()) {
        switch (tag) {
            case kTagBuildUpNode: fBuildUpNodeID = reader.GetDouble(); break;
            case kTagBuildUpForm: fBpFormID = reader.GetInt(); break;
            case kTagSource: fSourceID = reader.GetInt(); break;
            case kTagAction: {
                // An action takes two elements, its index and then a nested stream, in the order
                // StoreComponent writes them. Both are read before the index is tested, so the
                // block of another action is consumed as well.
                const int32_t index = reader.GetInt();
                std::unique_ptr<kiv::TMemoryTaggedReader> properties;
                reader.GetStream(kiv::TagStream, properties);
                // Only the first action's block is the component's own.
                if (index == 0 && !BuildUpAction.empty()) {
                    BuildUpAction.front()->Action.component_id = fID;
                    BuildUpAction.front()->LoadProperties(*properties);
                }
                break;
            }
            // The call is virtual: the design twin picks up its description here, while the
            // run-time twin has no override and passes over it.
            default: LoadProperty(tag, reader);
        }
    }
}

void TFcBuildUp::LoadProperty(kiv::TBinTag, kiv::TTaggedReader&) {}

// The list is searched from the front, so with equal ids the action added first wins.
// GetLaunchAction depends on this.
TBuildUpAction* TFcBuildUp::ActionWithId(int32_t id) const {
    const auto it = std::find_if(BuildUpAction.begin(), BuildUpAction.end(),
                                 [id](const TBuildUpAction* a) { return a->Action.action_id == id; });
    return it == BuildUpAction.end() ? nullptr : *it;
}

TDtBuildUp::TDtBuildUp(QObject* owner, kiv::IKivoraKernel* kernel, int32_t id) : TImplements(owner, kernel) {
    // The action is made before the component has its id: it takes the id when its stored block
    // is read.
    AddAction(kBuildUpLaunchActionId, kLaunchActionName);
    fID = id;
}

void TDtBuildUp::AddAction(uint8_t action_id, const std::string& name) {
    BuildUpAction.push_back(new TBuildUpDtAction(this, action_id, name));
}

// Has to run after Load, because fSourceID comes from the stored form. Without a design datamodel
// the lookup is left out and fSource stays as it was.
void TDtBuildUp::Loaded() {
    const kiv::ComPtr<kiv::ICommonDesigner> designer = kiv::QueryObject<kiv::ICommonDesigner>(parent());
    KIV_ASSERT_MSG(designer, "CommonDesigner не найден");
    kiv::ComPtr<kiv::IUnknown> datamodel;
    designer->GetDatamodel(datamodel);
    if (const kiv::ComPtr<kiv::IDesignDatamodel> design =
            datamodel ? datamodel.As<kiv::IDesignDatamodel>() : kiv::ComPtr<kiv::IDesignDatamodel>())
        design->GetDatasource(fSourceID, fSource);
}

// Sources are compared by pointer and then by id, so a second object for the same source does not
// replace the one held.
void TDtBuildUp::SetSource(kiv::IDesignDatasource* source) {
    if (source == fSource.Get()) return;
    if (source && fSource && source->GetID() == fSource->GetID()) return;
    fSource = kiv::ComPtr<kiv::IDesignDatasource>(source);
    fSourceID = source ? source->GetID() : 0;
}

void TDtBuildUp::SetSourceUnknown(kiv::IUnknown* source) {
    // The temporary pointer from As lives to the end of the whole statement, so the raw pointer
    // taken from it stays valid while SetSource takes its own reference.
    SetSource(source ? kiv::ComPtr<kiv::IUnknown>(source).As<kiv::IDesignDatasource>().Get() : nullptr);
}

void TDtBuildUp::GetFields(kiv::IReflectionConsumer* consumer) { consumer->AddMethod("execute", "", "void"); }

std::string TDtBuildUp::GetDescription() { return Description.empty() ? kDefaultDescription : Description; }

// The default text is stored as empty: "  Наработка " is trimmed, recognised and cleared,
// StoreComponent then writes no description, and GetDescription shows "Наработка" again.
void TDtBuildUp::SetDescription(const std::string& description) {
    const std::string text = Trimmed(description);
    Description = text == kDefaultDescription ? std::string() : text;
}

void TDtBuildUp::GetActionInfo(int32_t index, kiv::TActionInfo& info) {
    // For another index info is left untouched, so the caller sees whatever it held before.
    if (index != -1 && index != 0) return;
    const bool component = index == -1;
    info.id = component ? 0 : kBuildUpLaunchActionId;
    info.image_index = component ? kBuildUpActionsImage : kBuildUpLaunchImage;
    info.images = nullptr;
    info.name = info.hint = component ? kComponentTitle : kLaunchActionName;
}

void TDtBuildUp::GetActionInfoByID(int32_t id, kiv::TActionInfo& info) {
    // An unknown id makes ActionWithId return null. Null is not in the list, so find gives the end
    // and info is not written.
    const auto it = std::find(BuildUpAction.begin(), BuildUpAction.end(), ActionWithId(id));
    if (it != BuildUpAction.end()) GetActionInfo(static_cast<int32_t>(it - BuildUpAction.begin()), info);
}

QObject* TDtBuildUp::GetAction(int32_t index) {
    return index >= 0 && index < GetActionCount() ? BuildUpAction[static_cast<size_t>(index)] : nullptr;
}

void TDtBuildUp::GetTranslations(kiv::TTranslationArray& translations) {
    translations.push_back({"BuildUp", "Наработка"});
    translations.push_back({"BuildUpForm", "Форма наработки"});
}

// An empty property name asks about the component as a whole and gets its image; a named property
// gets flags 0, so none is hidden.
void TDtBuildUp::GetPropOptions(const std::string& propName, kiv::TPropOptions& options) {
    if (propName.empty())
        options.image_index = kBuildUpComponentImage;
    else
        options.flags = 0;
}

void TDtBuildUp::StoreComponent(kiv::TagComponentHeader& header, kiv::TTaggedWriter& writer) {
    header = {};
    header.type_id = kBuildUpComponentType;
    header.id = fID;
    // Zero is both the default and the mark for "not set", so zero ids are omitted and Load leaves
    // them at 0.
    writer.PutDoubleIf(kTagBuildUpNode, fBuildUpNodeID, 0);
    writer.PutIntIf(kTagBuildUpForm, fBpFormID, 0);
    writer.PutIntIf(kTagSource, fSourceID, 0);
    if (!Description.empty()) writer.PutAnsi(kTagDescription, kiv::StringToAnsi(Description));
    // The index written is the position in the list, not the action id. Load applies block 0 to
    // its first action, so the launch action has to stay at the front.
    for (size_t i = 0; i < BuildUpAction.size(); ++i) {
        writer.PutInt(kTagAction, static_cast<int32_t>(i));
        kiv::TMemoryTaggedWriter properties;
        BuildUpAction[i]->StoreProperties(properties);
        writer.PutStream(properties);
    }
}

void TDtBuildUp::LoadProperty(kiv::TBinTag tag, kiv::TTaggedReader& reader) {
    if (tag == kTagDescription) Description = kiv::AnsiToString(reader.GetAnsi());
}

TRtBuildUp::TRtBuildUp(QObject* owner, kiv::IKivoraKernel* kernel, int32_t id)
    : TImplements(owner, kernel), DataModel(FormDatamodel(owner)) {
    AddAction(kBuildUpLaunchActionId, kLaunchActionName);
    fID = id;
}

void TRtBuildUp::AddAction(uint8_t action_id, const std::string& name) {
    BuildUpAction.push_back(new TBuildUpRtAction(this, action_id, name));
}

// Makes the script's action on first use and returns the same one afterwards. It goes to the end
// of the list behind the constructor's action, which has the same id, so GetAction still finds the
// constructor's. Stored properties are applied to the front action and do not reach this one.
TBuildUpRtAction* TRtBuildUp::GetLaunchAction() {
    if (!fBuildUpLaunchAction) {
        fBuildUpLaunchAction = new TBuildUpRtAction(this, kBuildUpLaunchActionId, {});
        BuildUpAction.push_back(fBuildUpLaunchAction);
    }
    return fBuildUpLaunchAction;
}

// The script gets no result: the answer of Execute is dropped, and a missing source or datamodel
// shows through the message box alone.
void TRtBuildUp::__Execute(kiv::IArguments*) { GetLaunchAction()->Execute(); }

// ---------------------------------------------------------------------------------------------
// The factory

QObject* TBuildUpClassFactory::CreateDesignComponent(kiv::TCreationEnv& env) {
    return new TDtBuildUp(env.owner, Kernel(), env.header.id);
}

// A stored form that does not read frees the component before the error leaves.
template <class T>
QObject* LoadedComponent(kiv::TCreationEnv& env, kiv::IKivoraKernel* kernel) {
    std::unique_ptr<T> component(new T(env.owner, kernel, env.header.id));
    // Without a reader the component is returned with its defaults. After release it belongs to
    // env.owner, its parent.
    if (env.reader) component->Load(*env.reader);
    return component.release();
}

QObject* TBuildUpClassFactory::LoadDesignComponent(kiv::TCreationEnv& env) {
    return LoadedComponent<TDtBuildUp>(env, Kernel());
}

QObject* TBuildUpClassFactory::LoadRuntimeComponent(kiv::TCreationEnv& env) {
    return LoadedComponent<TRtBuildUp>(env, Kernel());
}

}  // namespace buildup
