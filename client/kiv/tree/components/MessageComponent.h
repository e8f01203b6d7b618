// The message-exchange component of forms (type 602): the forms of one client, and the clients
// connected to one server, exchange short messages on numbered channels (a metadata-tree node id),
// and a message that arrives runs the component's script "onReceive". In pending mode messages
// that arrive while the form is not the active one wait, one entry per message id, until the form
// is active again. A message's text comes from any client on the channel: it reaches the script
// as a string value only and is never evaluated.
#pragma once

#include <QObject>
#include <QTimer>
#include <cstdint>
#include <string>
#include <vector>

#include "kiv/kernel/KernelMessages.h"
#include "rtl/core/objects/DesignObjects.h"
#include "rtl/intf/design/DesignTypes.h"
#include "rtl/intf/design/reflection_intf.h"
#include "rtl/intf/script/runtime_intf.h"
#include "rtl/intf/script/script_intf.h"
#include "rtl/intf/kernel/xml_intf.h"
#include "rtl/script/velmora_intf.h"
#include "rtl/tools/streams/TaggedIO.h"

namespace kiv {

class IMessageExchange;

inline constexpr int32_t kMessageComponentType = 602;

// The values of the stored bytes; a byte beyond them is kept as stored.
enum TMessageExchangeScope : uint8_t { mesLocal, mesGlobal };
enum TMessageApplyingKind : uint8_t { makDefault, makPending };

// The stored properties, the component id and the kernel.
class TFcMessageComponent : public TComponentWithInterface {
    Q_OBJECT
public:
    explicit TFcMessageComponent(QObject* owner = nullptr) : TComponentWithInterface(owner) {}

    // Reads the stored items up to the end: ApplyingKind is makDefault unless an item says
    // otherwise; an item the base does not know goes to ReadTag.
    void Load(TTaggedReader& reader);

    int32_t mId = 0;
    double mChannel = 0;
    uint8_t mScope = mesLocal;
    ComPtr<IKivoraKernel> kernel;
    std::string mOnReceive;
    uint8_t mApplyingKind = makDefault;

protected:
    // A stored item of a tag the base does not know; skipped here.
    virtual void ReadTag(TBinTag tag, TTaggedReader& reader);
    ComPtr<IMessageExchange> Exchange() const;
};

// What the inspector edits and what writes the stored form.
class TDtMessageComponent : public TImplements<TFcMessageComponent, IMetatreeNodeHolderComponent, IReflectionProvider,
                                               IDescribable, IInspectable, IDesignComponent> {
    Q_OBJECT
    // The inspector picks the channel from the metadata tree and edits the script in the script
    // editor: their property types say so.
    Q_PROPERTY(kiv::TDesignMetatreeNodeID Channel READ ChannelNode WRITE SetChannelNode)
    Q_PROPERTY(int Scope READ Scope WRITE SetScope)
    Q_PROPERTY(int ApplyingKind READ ApplyingKind WRITE SetApplyingKind)
    Q_PROPERTY(kiv::TDesignScriptSource onReceive READ OnReceiveSource WRITE SetOnReceiveSource)

public:
    using TImplements::TImplements;

    double Channel() const { return mChannel; }
    // Channel 0 sends within this client only: the scope becomes local.
    void SetChannel(double channel);
    int Scope() const { return mScope; }
    void SetScope(int scope) { mScope = static_cast<uint8_t>(scope); }
    int ApplyingKind() const { return mApplyingKind; }
    void SetApplyingKind(int kind) { mApplyingKind = static_cast<uint8_t>(kind); }
    QString OnReceive() const { return QString::fromStdString(mOnReceive); }
    void SetOnReceive(const QString& script) { mOnReceive = script.toStdString(); }
    TDesignMetatreeNodeID ChannelNode() const { return {mChannel}; }
    void SetChannelNode(TDesignMetatreeNodeID node) { SetChannel(node.value); }
    TDesignScriptSource OnReceiveSource() const { return {mOnReceive}; }
    void SetOnReceiveSource(const TDesignScriptSource& script) { mOnReceive = script.value; }

    // IMetatreeNodeHolderComponent: the channel.
    double GetMetatreeNodeID() override { return mChannel; }
    // IReflectionProvider: the script type "Message".
    void GetName(std::string& name) override { name = "Message"; }
    void GetFields(IReflectionConsumer* consumer) override;
    // IDescribable
    std::string GetDescription() override;
    void SetDescription(const std::string& text) override { description = text; }
    // IInspectable
    std::string GetObjectName() override { return GetDescription(); }
    void GetTranslations(TTranslationArray& translations) override;
    void GetPropOptions(const std::string& propName, TPropOptions& options) override;
    QObject* GetPropObject(const std::string&) override { return nullptr; }
    // IDesignComponent
    int32_t GetID() override { return mId; }
    void StoreComponent(TagComponentHeader& header, TTaggedWriter& writer) override;

    std::string description;

protected:
    void ReadTag(TBinTag tag, TTaggedReader& reader) override;
};

// One message waiting for the form to become active.
struct TScriptEventItem {
    double EventID = 0;
    TScriptEvent Event;
    std::string Text;
};

// What runs on the form: registered on its channel when it has a script, it runs the script for
// every message received and sends with the script method send.
class TRtMessageComponent : public TFcMessageComponent, public IMessageExchangeReceiver {
    Q_OBJECT
    Q_PROPERTY(double ReceiveId READ ReceiveId)
    Q_PROPERTY(QString ReceiveText READ ReceiveText)
    Q_PROPERTY(bool LocalReceived READ LocalReceived)
    Q_PROPERTY(bool IsPending READ IsPending)

public:
    static constexpr int kPendingInterval = 1500;  // ms

    TRtMessageComponent();
    // Unregisters from the kernel; references left to the component are reported by the base.
    ~TRtMessageComponent() override;

    double ReceiveId() const { return mReceiveId; }
    QString ReceiveText() const { return QString::fromStdString(mReceiveText); }
    bool LocalReceived() const { return mLocalReceive; }
    bool IsPending() const { return mApplyingKind != makDefault; }

    // Called once by the host after every component of the form is loaded: registers the
    // component on its channel when it has a script and the kernel exchanges messages.
    void Loaded();
    // send(id, text): id 0 and an empty text when not given; local or through the server as the
    // scope says. The sender never receives its own message.
    Q_INVOKABLE void __Send(kiv::IArguments* args);

    // Counted as a component: the kernel's hold on the receiver never frees it.
    HRESULT QueryInterface(const GUID& iid, void** out) noexcept override {
        return TFcMessageComponent::QueryInterface(iid, out);
    }
    uint32_t AddRef() noexcept override { return TFcMessageComponent::AddRef(); }
    uint32_t Release() noexcept override { return TFcMessageComponent::Release(); }
    // IMessageExchangeReceiver
    void ReceiveMessage(const std::string& text, bool local, double id) override;

    // The pending timer's tick: the waiting messages run once the form is active.
    void TimerTick();
    const std::vector<TScriptEventItem>& Pending() const { return mEventList; }
    const QTimer& Timer() const { return *mTimer; }

    double mReceiveId = 0;
    std::string mReceiveText;
    bool mLocalReceive = false;

private:
    void AddPending(const TScriptEvent& event, const std::string& text, double id);
    void ApplyPending();

    std::vector<TScriptEventItem> mEventList;
    // The form's activity is asked of the owner at each use: a reference kept to the owner would
    // outlive it, since the owner frees its components as it goes.
    QTimer* mTimer = nullptr;
};

// The factory the metabase module hands out for type 602.
class TMessageComponentClassFactory : public TImplements<TComponentFactory, ITagDefinitor> {
public:
    using TImplements::TImplements;

    QObject* LoadRuntimeComponent(TCreationEnv& env) override;
    QObject* LoadDesignComponent(TCreationEnv& env) override;
    QObject* CreateDesignComponent(TCreationEnv& env) override;
    // The namespace "fc_Message" with its stored tags.
    void DefineTags(int32_t typeId, TXtd& tagDefs) override;
};

}  // namespace kiv
