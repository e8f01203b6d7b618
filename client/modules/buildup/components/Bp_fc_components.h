// The build-up form component (type 101, "Исходные данные по наработке"): placed on a form it names
// a build-up node, optionally a form of that node, and the form's data source whose current record
// is the equipment object; its one action "Расчет наработки" opens the result viewer for that record.
// Scripts reach the action as the method "execute" of the script type "BuildUpLauncher".
//
// The design-time twin is what the inspector edits and what writes the stored form; the run-time
// twin is made with the running form and takes the form's datamodel. Both belong to their owner
// (the form), their actions to them.
#pragma once

#include <QObject>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "modules/buildup/settings/Bp_Types.h"
#include "rtl/core/objects/DesignObjects.h"
#include "rtl/intf/datamodel/datamodel_intf.h"
#include "rtl/intf/design/design_intf.h"
#include "rtl/intf/design/reflection_intf.h"
#include "rtl/intf/net/kivnet_intf.h"
#include "rtl/intf/tags/Bp_consts.h"
#include "rtl/script/velmora_intf.h"
#include "rtl/tools/objects/ZvSystem.h"
#include "rtl/tools/streams/TaggedIO.h"

namespace buildup {

inline constexpr int32_t kBuildUpComponentType = 101;
// The images of the kernel's image list: the component in the inspector, the component and its
// action in the designer's list of actions.
inline constexpr int32_t kBuildUpComponentImage = 2001;
inline constexpr int32_t kBuildUpActionsImage = 6;
inline constexpr int32_t kBuildUpLaunchImage = 113;
// The one action of the component.
inline constexpr uint8_t kBuildUpLaunchActionId = 1;

class TFcBuildUp;

// An action of the component, with the properties its stored form keeps.
class TBuildUpAction : public kiv::TCustomActionWithInterface {
    Q_OBJECT
    Q_PROPERTY(QString Caption READ CaptionText WRITE SetCaptionText)
    Q_PROPERTY(QString Hint READ HintText WRITE SetHintText)
    Q_PROPERTY(bool AutoCheck MEMBER AutoCheck)
    Q_PROPERTY(bool Visible MEMBER Visible)
    Q_PROPERTY(bool Enabled MEMBER Enabled)
    Q_PROPERTY(bool Checked MEMBER Checked)
public:
    TBuildUpAction(TFcBuildUp* buildUp, uint8_t actionId, std::string name);

    QString CaptionText() const { return QString::fromStdString(Caption); }
    void SetCaptionText(const QString& text) { Caption = text.toStdString(); }
    QString HintText() const { return QString::fromStdString(Hint); }
    void SetHintText(const QString& text) { Hint = text.toStdString(); }

    // The nested stream of the action's properties: only those that differ from the defaults.
    void StoreProperties(kiv::TTaggedWriter& writer) const;
    // Applies the stored properties; tags it does not know are skipped.
    void LoadProperties(kiv::TTaggedReader& reader);

    TFcBuildUp* BuildUp;
    kiv::TagAction Action;
    std::string ActionName;
    std::string Caption;
    std::string Hint;
    bool AutoCheck = false;
    bool Visible = true;
    bool Enabled = true;
    bool Checked = false;
};

// The stored values, the id on the form, the kernel and the actions.
class TFcBuildUp : public kiv::TComponentWithInterface {
    Q_OBJECT
public:
    TFcBuildUp(QObject* owner, kiv::IKivoraKernel* kernel);

    // Reads the stored elements to the end of the stream; an element of a tag the base does not
    // know goes to LoadProperty.
    void Load(kiv::TTaggedReader& reader);
    // A new action of the kind of the twin, placed in the list.
    virtual void AddAction(uint8_t action_id, const std::string& name) = 0;

    int32_t fID = 0;
    kiv::ComPtr<kiv::IKivoraKernel> fKernel;
    double fBuildUpNodeID = 0;
    int32_t fBpFormID = 0;
    int32_t fSourceID = 0;
    std::vector<TBuildUpAction*> BuildUpAction;  // children of the component

protected:
    virtual void LoadProperty(kiv::TBinTag tag, kiv::TTaggedReader& reader);
    // The first action whose id is id, nil when none.
    TBuildUpAction* ActionWithId(int32_t id) const;
};

class TDtBuildUp;

// The action as the designer shows it.
class TBuildUpDtAction : public kiv::TImplements<TBuildUpAction, kiv::IInspectable, kiv::IDesignAction> {
    Q_OBJECT
public:
    TBuildUpDtAction(TDtBuildUp* component, uint8_t actionId, std::string name);

    // IInspectable: the component's description (or "Наработка") with the action's caption (or
    // name) in brackets; Category and Name are hidden.
    std::string GetObjectName() override;
    void GetTranslations(kiv::TTranslationArray&) override {}
    void GetPropOptions(const std::string& propName, kiv::TPropOptions& options) override;
    QObject* GetPropObject(const std::string&) override { return nullptr; }
    // IDesignAction
    kiv::TagAction GetActionTag() override { return Action; }

    TDtBuildUp* DesignComponent;
};

// What the inspector edits and what writes the stored form.
class TDtBuildUp
    : public kiv::TImplements<TFcBuildUp, kiv::IMetatreeNodeHolderComponent, kiv::IReflectionProvider,
                              kiv::IDescribable, kiv::IDesignActionProvider, kiv::IInspectable, kiv::IDesignComponent> {
    Q_OBJECT
    Q_PROPERTY(kiv::TDesignBuildUpNodeID BuildUp READ BuildUpNode WRITE SetBuildUpNode)
    Q_PROPERTY(kiv::TDesignBuildUpFormID BuildUpForm READ BuildUpFormID WRITE SetBuildUpFormID)
    Q_PROPERTY(kiv::IUnknown* Source READ SourceUnknown WRITE SetSourceUnknown)
public:
    TDtBuildUp(QObject* owner, kiv::IKivoraKernel* kernel, int32_t id);

    void AddAction(uint8_t action_id, const std::string& name) override;
    // After loading: the owner must be a designer; the data source of fSourceID is looked up in
    // the designed datamodel.
    void Loaded();

    kiv::TDesignBuildUpNodeID BuildUpNode() const { return {fBuildUpNodeID}; }
    void SetBuildUpNode(kiv::TDesignBuildUpNodeID node) { fBuildUpNodeID = node.value; }
    kiv::TDesignBuildUpFormID BuildUpFormID() const { return {fBpFormID}; }
    void SetBuildUpFormID(kiv::TDesignBuildUpFormID form) { fBpFormID = form.value; }
    kiv::IDesignDatasource* GetSource() const { return fSource.Get(); }
    // The same source, or another one of the same id, changes nothing; otherwise the source is
    // kept and fSourceID follows it (0 for none).
    void SetSource(kiv::IDesignDatasource* source);
    kiv::IUnknown* SourceUnknown() const { return fSource.Get(); }
    void SetSourceUnknown(kiv::IUnknown* source);

    // IMetatreeNodeHolderComponent
    double GetMetatreeNodeID() override { return fBuildUpNodeID; }
    // IReflectionProvider: "BuildUpLauncher" with its method "execute".
    void GetName(std::string& name) override { name = "BuildUpLauncher"; }
    void GetFields(kiv::IReflectionConsumer* consumer) override;
    // IDescribable: "Наработка" stands for an empty description.
    std::string GetDescription() override;
    void SetDescription(const std::string& description) override;
    // IDesignActionProvider: -1 the component itself, 0 its action; other indexes write nothing.
    int32_t GetActionCount() override { return static_cast<int32_t>(BuildUpAction.size()); }
    void GetActionInfo(int32_t index, kiv::TActionInfo& info) override;
    void GetActionInfoByID(int32_t id, kiv::TActionInfo& info) override;
    QObject* GetAction(int32_t index) override;
    QObject* GetActionByID(int32_t id) override { return ActionWithId(id); }
    // IInspectable
    std::string GetObjectName() override { return GetDescription(); }
    void GetTranslations(kiv::TTranslationArray& translations) override;
    void GetPropOptions(const std::string& propName, kiv::TPropOptions& options) override;
    QObject* GetPropObject(const std::string&) override { return nullptr; }
    // IDesignComponent
    int32_t GetID() override { return fID; }
    void StoreComponent(kiv::TagComponentHeader& header, kiv::TTaggedWriter& writer) override;

    std::string Description;

protected:
    void LoadProperty(kiv::TBinTag tag, kiv::TTaggedReader& reader) override;

private:
    kiv::ComPtr<kiv::IDesignDatasource> fSource;
};

class TRtBuildUp;

// The action on the running form: opens the viewer for the current record of the component's data
// source, whose values it hands the calculation as its host.
class TBuildUpRtAction : public TBuildUpAction, public IBuildupSourceHost {
    Q_OBJECT
public:
    TBuildUpRtAction(TRtBuildUp* component, uint8_t actionId, std::string name);

    // False, after the message box, without a source or a datamodel; false without the source's
    // rowset; else the viewer is shown and the answer is true.
    bool Execute();

    // IBuildupSourceHost over the rowset of the component's data source.
    bool GetSource(const kiv::TTableFieldPath& path, QVariant& value) override;
    bool GetRowSet(double table_id, kiv::IDbRowset** row_set, kiv::IDatamodel** datamodel) override;

    // One count for the action whichever base is held.
    kiv::HRESULT QueryInterface(const kiv::GUID& iid, void** out) noexcept override {
        return TBuildUpAction::QueryInterface(iid, out);
    }
    uint32_t AddRef() noexcept override { return TBuildUpAction::AddRef(); }
    uint32_t Release() noexcept override { return TBuildUpAction::Release(); }

    // The message box of an action that cannot start (caption, text, flags); tests put their own.
    std::function<int(std::string_view caption, std::string_view text, unsigned flags)> MessageBox;

private:
    TRtBuildUp& Component() const;
    // The rowset of the component's data source in its datamodel; nil when either is missing.
    kiv::ComPtr<kiv::IDbRowset> SourceRowset() const;
};

// What runs on the form.
class TRtBuildUp : public kiv::TImplements<TFcBuildUp, kiv::IActionProvider> {
    Q_OBJECT
public:
    // The owner's datamodel is taken when the owner is a form that answers IDataAccessManager.
    TRtBuildUp(QObject* owner, kiv::IKivoraKernel* kernel, int32_t id);

    void AddAction(uint8_t action_id, const std::string& name) override;
    // IActionProvider
    QObject* GetAction(int32_t id) override { return ActionWithId(id); }
    // execute(): the launch action, made once and kept apart from the list's; the arguments are
    // not read.
    Q_INVOKABLE void __Execute(kiv::IArguments* args);
    TBuildUpRtAction* GetLaunchAction();

    kiv::ComPtr<kiv::IDatamodel> DataModel;

private:
    TBuildUpRtAction* fBuildUpLaunchAction = nullptr;
};

// The factory of the component, made by the module with its kernel. It defines no stored tags
// for the XML export.
class TBuildUpClassFactory : public kiv::TComponentFactory {
public:
    using TComponentFactory::TComponentFactory;

    QObject* LoadRuntimeComponent(kiv::TCreationEnv& env) override;
    QObject* LoadDesignComponent(kiv::TCreationEnv& env) override;
    QObject* CreateDesignComponent(kiv::TCreationEnv& env) override;
};

}  // namespace buildup
