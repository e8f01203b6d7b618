/*
 * Carries a message component from its stored tags to its work on a running form. The design class
 * writes the tags that the shared Load reads back, and the factory fills either class from the
 * same stream. At run time Loaded registers the component on its channel, __Send passes messages
 * to the kernel's exchange, and ReceiveMessage either runs the script at once or queues the
 * message. The queue, the timer and the received id and text are shared by ReceiveMessage,
 * ApplyPending and TimerTick, so the order in which they are set decides what a script reads.
 */
#include "kiv/tree/components/MessageComponent.h"

#include <array>
#include <span>

#include "kiv/kernel/KivoraKernel.h"
#include "kiv/tree/components/FormComponents.h"
#include "rtl/core/objects/CoreObjects.h"
#include "rtl/core/nodes/NodeXML.h"
#include "rtl/tools/streams/TaggedIO.h"

namespace kiv {

namespace {

// These numbers are written into stored forms: a tag given another number would no longer match
// the forms already saved.
constexpr TBinTag kTagChannel = 41, kTagScope = 42, kTagDescription = 43, kTagOnReceive = 44, kTagApplyingKind = 45;
constexpr int32_t kMessageIcon = 421;
// The inspector shows a property without letting the user change it.
constexpr uint32_t kReadOnlyProperty = 8;

// A name's position is its stored value, so the order must follow the enumerations: index 1 is
// mesGlobal here and makPending below.
constexpr std::array<const char*, 2> kScopeNameList = {"mesLocal", "mesGlobal"};
constexpr std::array<const char*, 2> kApplyingKindNameList = {"makDefault", "makPending"};
// ttNamedEnum takes a reference to a span as its template argument, so the spans have to be named
// constants and not temporaries.
constexpr std::span<const char* const> kScopeNames = kScopeNameList;
constexpr std::span<const char* const> kApplyingKindNames = kApplyingKindNameList;

}  // namespace

// ---------------------------------------------------------------------------------------------

void TFcMessageComponent::Load(TTaggedReader& reader) {
    // Only this field is reset. The others keep what they held when their item is absent, so Load
    // relies on a freshly made component.
    mApplyingKind = makDefault;
    while (TBinTag tag = reader.NextTag()) {
        switch (tag) {
            case kTagChannel: mChannel = reader.GetDouble(); break;
            // The stored integer is cut to its low byte: 1 stays mesGlobal, and 257 would also
            // become 1.
            case kTagScope: mScope = static_cast<uint8_t>(reader.GetInt()); break;
            case kTagOnReceive: mOnReceive = GetStoredText(reader); break;
            case kTagApplyingKind: mApplyingKind = static_cast<uint8_t>(reader.GetInt()); break;
            // The description arrives here: the design class keeps it, while the run-time class
            // inherits the empty ReadTag and drops it.
            default: ReadTag(tag, reader);
        }
    }
}

void TFcMessageComponent::ReadTag(TBinTag, TTaggedReader&) {}

// Asks the kernel for its exchange interface at each use. The result is null without a kernel or
// when the kernel does not offer the interface, so callers test it before use.
ComPtr<IMessageExchange> TFcMessageComponent::Exchange() const {
    return kernel ? ComPtr<IUnknown>(kernel).As<IMessageExchange>() : ComPtr<IMessageExchange>();
}

// ---------------------------------------------------------------------------------------------

void TDtMessageComponent::SetChannel(double channel) {
    mChannel = channel;
    if (channel == 0) mScope = mesLocal;
}

void TDtMessageComponent::GetFields(IReflectionConsumer* consumer) {
    consumer->AddProperty("receiveID", "Number");
    consumer->AddProperty("receiveText", "String");
    consumer->AddProperty("localReceived", "Boolean");
    consumer->AddProperty("isPending", "Boolean");
    consumer->AddMethod("send", "id: Number, text: String", "void");
}

std::string TDtMessageComponent::GetDescription() { return description.empty() ? "Обмен сообщениями" : description; }

void TDtMessageComponent::GetTranslations(TTranslationArray& translations) {
    translations.insert(translations.end(), {
                                                {"Channel", "Канал обмена"},
                                                {"Scope", "Область действия"},
                                                {"mesLocal", "локально"},
                                                {"mesGlobal", "глобально"},
                                                {"ApplyingKind", "Вид использования"},
                                                {"makDefault", "по умолчанию"},
                                                {"makPending", "отложенное выполнение"},
                                            });
}

// The empty name stands for the component itself and gets the icon. With channel 0 the scope is
// shown but locked, in step with SetChannel, which has already made it local.
void TDtMessageComponent::GetPropOptions(const std::string& propName, TPropOptions& options) {
    if (propName.empty()) {
        options.image_index = kMessageIcon;
    } else if (propName == "Scope" && mChannel == 0) {
        options.flags |= kReadOnlyProperty;
    }
}

// Zero and empty values are left out, because a new component already holds them when Load finds
// no item. The applying kind is written even when it is the default.
void TDtMessageComponent::StoreComponent(TagComponentHeader& header, TTaggedWriter& writer) {
    header = {};
    header.type_id = kMessageComponentType;
    header.id = mId;
    if (mChannel != 0) writer.PutDouble(kTagChannel, mChannel);
    if (mScope != 0) writer.PutInt(kTagScope, mScope);
    if (!description.empty()) PutStoredText(writer, kTagDescription, description);
    if (!mOnReceive.empty()) PutStoredText(writer, kTagOnReceive, mOnReceive);
    writer.PutInt(kTagApplyingKind, mApplyingKind);
}

void TDtMessageComponent::ReadTag(TBinTag tag, TTaggedReader& reader) {
    if (tag == kTagDescription) description = GetStoredText(reader);
}

// ---------------------------------------------------------------------------------------------

TRtMessageComponent::TRtMessageComponent() : TFcMessageComponent(nullptr), mTimer(new QTimer(this)) {
    // The timer is only prepared here. It starts when the first message has to wait.
    mTimer->setInterval(kPendingInterval);
    QObject::connect(mTimer, &QTimer::timeout, this, [this] { TimerTick(); });
}

// The exchange holds this object as a receiver, so the registration has to end before the object
// is gone.
TRtMessageComponent::~TRtMessageComponent() {
    mEventList.clear();
    if (ComPtr<IMessageExchange> exchange = Exchange()) exchange->UnregisterReceiver(this);
}

// Needs the script and the channel that Load has read. A component without a script is not
// registered and can still send.
void TRtMessageComponent::Loaded() {
    if (mOnReceive.empty()) return;
    if (ComPtr<IMessageExchange> exchange = Exchange())
        exchange->RegisterReceiver(this, static_cast<IMessageExchangeReceiver*>(this), mChannel);
}

void TRtMessageComponent::__Send(kiv::IArguments* args) {
    double id = 0;
    std::string text;
    const int32_t count = args ? args->GetCount() : 0;
    if (count >= 1) id = args->GetDouble(0);
    if (count >= 2) args->GetString(1, text);
    const ComPtr<IMessageExchange> exchange = Exchange();
    if (!exchange) return;
    // A scope byte that is neither of the two values sends nothing.
    if (mScope == mesLocal) {
        exchange->SendLocalMessage(this, text, mChannel, id);
    } else if (mScope == mesGlobal) {
        exchange->SendGlobalMessage(this, text, mChannel, id);
    }
}

void TRtMessageComponent::ReceiveMessage(const std::string& text, bool local, double id) {
    // This test comes before the fields change, so a message that cannot run leaves the id and
    // text of the previous one in place.
    if (mOnReceive.empty() || !QueryObject<IScriptExecutor>(parent())) return;
    mReceiveId = id;
    mReceiveText = text;
    mLocalReceive = local;
    // The event is built before the pending test, because a message that has to wait is queued
    // with its complete event.
    TScriptEvent event;
    event.sender = this;
    event.source = mOnReceive;
    event.name = "onReceive";
    if (IsPending()) {
        // A form that does not report its activity cannot make messages wait: even in pending mode
        // they run at once.
        if (const ComPtr<ITopBrowserActivityPresenter> presenter =
                QueryObject<ITopBrowserActivityPresenter>(parent())) {
            if (!presenter->IsActive()) {
                AddPending(event, text, id);
                mTimer->start();
                return;
            }
            // The waiting messages run first; their script reads their id and text, this message's
            // script its own.
            ApplyPending();
            mReceiveId = id;
            mReceiveText = text;
        }
    }
    RunScriptEvent(this, event.source, event.name);
}

void TRtMessageComponent::AddPending(const TScriptEvent& event, const std::string& text, double id) {
    // A later message replaces a waiting one with the same id but keeps its place. With 5 and 7
    // waiting, a new 5 leaves the order 5, 7 and changes only the text and event of 5. Messages
    // sent without an id share the entry of id 0.
    for (TScriptEventItem& item : mEventList) {
        if (item.EventID == id) {
            item.Event = event;
            item.Text = text;
            return;
        }
    }
    mEventList.push_back({id, event, text});
}

void TRtMessageComponent::ApplyPending() {
    // Stopped first, so no tick can fire into a script that runs its own event loop. The timer
    // starts again only if entries are left waiting after an error or a new message is queued.
    mTimer->stop();
    if (mEventList.empty()) return;
    const ComPtr<IScriptExecutor> executor = QueryObject<IScriptExecutor>(parent());
    if (!executor) return;
    // A script may receive meanwhile: the entries run are those waiting now. When one fails, the
    // entries after it wait again, ahead of any that arrived meanwhile.
    std::vector<TScriptEventItem> items;
    items.swap(mEventList);
    for (size_t i = 0; i < items.size(); ++i) {
        // Set anew for each entry, because the script reads them through the component's
        // properties and not from the event.
        mReceiveId = items[i].EventID;
        mReceiveText = items[i].Text;
        try {
            executor->ExecuteEvent(items[i].Event, {});
        } catch (...) {
            // The failed entry itself is not queued again: if the second of three fails, i is 1
            // and only the third goes back.
            mEventList.insert(mEventList.begin(),
                              std::make_move_iterator(items.begin() + static_cast<ptrdiff_t>(i) + 1),
                              std::make_move_iterator(items.end()));
            if (!mEventList.empty()) mTimer->start();
            throw;
        }
    }
}

// The timer repeats, so while the form stays inactive a tick does nothing and the next one asks
// again. ApplyPending ends the ticking.
void TRtMessageComponent::TimerTick() {
    const ComPtr<ITopBrowserActivityPresenter> presenter = QueryObject<ITopBrowserActivityPresenter>(parent());
    if (presenter && presenter->IsActive()) ApplyPending();
}

// ---------------------------------------------------------------------------------------------

QObject* TMessageComponentClassFactory::CreateDesignComponent(TCreationEnv& env) {
    CheckComponentType(env, kMessageComponentType);
    auto* component = new TDtMessageComponent(env.owner);
    component->kernel = ComPtr<IKivoraKernel>(Kernel());
    component->mId = env.header.id;
    return component;
}

QObject* TMessageComponentClassFactory::LoadDesignComponent(TCreationEnv& env) {
    // The cast holds because CreateDesignComponent makes exactly this class.
    auto* component = static_cast<TDtMessageComponent*>(CreateDesignComponent(env));
    try {
        if (env.reader) component->Load(*env.reader);
    } catch (...) {
        // The owner already has the component as a child, so a half-read one must be removed
        // before the error goes on.
        delete component;
        throw;
    }
    return component;
}

QObject* TMessageComponentClassFactory::LoadRuntimeComponent(TCreationEnv& env) {
    CheckComponentType(env, kMessageComponentType);
    // Made without an owner, unlike the design component. Scripts are reached through parent(), so
    // it needs a parent before a received message can run one.
    auto* component = new TRtMessageComponent;
    component->kernel = ComPtr<IKivoraKernel>(Kernel());
    component->mId = env.header.id;
    try {
        if (env.reader) component->Load(*env.reader);
    } catch (...) {
        delete component;
        throw;
    }
    return component;
}

// Names the stored tags for the XML export. The enumerations go out as names through the lists
// above.
void TMessageComponentClassFactory::DefineTags(int32_t, TXtd& tagDefs) {
    tagDefs.Root = "fc_Message";
    TNamespace* ns = tagDefs.CreateNamespace("fc_Message", "");
    ns->AddTagDef(kTagChannel, "Channel", ttFloat, "", "");
    ns->AddTagDef(kTagScope, "Scope", ttNamedEnum<kScopeNames>, "", "");
    ns->AddTagDef(kTagApplyingKind, "ApplyingKind", ttNamedEnum<kApplyingKindNames>, "", "");
    ns->AddTagDef(kTagOnReceive, "OnReceive", ttString, "", "");
    ns->AddTagDef(kTagDescription, "Description", ttString, "", "");
}

}  // namespace kiv
