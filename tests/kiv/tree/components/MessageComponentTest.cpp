/*
 * Tests the message component inside one process, with a kernel double in place of a server. Most
 * tests set up a design object, store it to tagged items and load a run-time component from those
 * bytes, so storing and loading are exercised along the way. A script's send goes into the
 * double's queue, Deliver hands the queue to the registered receivers, and each of them runs its
 * script through the form that is its parent. In pending mode the messages wait in the component
 * until the form is active. The other tests compare the stored bytes, the inspector data and the
 * XML export with fixed expectations.
 */
#include "kiv/tree/components/MessageComponent.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "../../../QtTestApp.h"
#include "../../../rtl/KernelDouble.h"
#include "FormHostDouble.h"
#include "kiv/kernel/KivoraKernel.h"
#include "kiv/tree/components/FormComponents.h"
#include "rtl/core/nodes/NodeXML_Ext.h"
#include "rtl/intf/kernel/xml_intf.h"
#include "rtl/tools/streams/TaggedIO.h"

namespace kiv {
namespace {

using test::TArgumentsDouble;
using test::TFormDouble;

// A kernel whose message exchange is the kernel's own message queue: local messages wait for
// Deliver (the poll tick), global ones are noted as sent to the server as well.
class TExchangeKernel : public TImplements<test::TKernelDouble, IMessageExchange> {
public:
    void SendLocalMessage(const void* sender, const std::string& text, double channel, double id) override {
        messages.SendLocalMessage(sender, text, channel, id);
    }
    void SendGlobalMessage(const void* sender, const std::string& text, double channel, double id) override {
        // A global message is queued here too, so this client's other receivers get it on the next
        // Deliver just like a local one.
        messages.SendLocalMessage(sender, text, channel, id);
        toServer.push_back(text);
    }
    void RegisterReceiver(const void* registrator, IMessageExchangeReceiver* receiver, double channel) override {
        messages.RegisterReceiver(registrator, receiver, channel);
    }
    void UnregisterReceiver(const void* registrator) override {
        messages.UnregisterReceiver(registrator);
        // Counts calls, whether or not the registrator had a receiver.
        ++unregistered;
    }
    // Nothing arrives before this call, which lets a test look at the state between sending and
    // delivery.
    void Deliver() { messages.DrainLocalMessages(); }

    TKernelMessages messages;
    std::vector<std::string> toServer;
    int unregistered = 0;
};

std::vector<uint8_t> Hex(const std::string& hex) {
    std::vector<uint8_t> bytes;
    // Each byte takes three characters, two digits and a space: "2d 04" is read at positions 0 and
    // 3. The last byte needs no space after it, and an empty string gives no bytes.
    for (size_t i = 0; i + 1 < hex.size(); i += 3)
        bytes.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

// The reader and the owner are passed as plain pointers, so the caller keeps both alive while the
// factory uses them.
TCreationEnv Env(int32_t type, int32_t id, TTaggedReader* reader = nullptr, QObject* owner = nullptr) {
    TCreationEnv env;
    env.header.type_id = type;
    env.header.id = id;
    env.reader = reader;
    env.owner = owner;
    return env;
}

class MessageComponent : public ::testing::Test {
protected:
    void SetUp() override { testing::App(); }
    // A run-time component of the form, loaded from its stored items and told Loaded.
    std::unique_ptr<TRtMessageComponent> Runtime(TDtMessageComponent& stored, QObject* form) {
        TMemoryTaggedWriter items;
        TagComponentHeader header;
        // Fills in the header as well. Its id is passed on below, so the run-time component
        // carries the id of the design object.
        stored.StoreComponent(header, items);
        TMemoryTaggedReader reader(items.ToByteArray());
        TCreationEnv env = Env(kMessageComponentType, header.id, &reader);
        std::unique_ptr<TRtMessageComponent> component(
            static_cast<TRtMessageComponent*>(factory->LoadRuntimeComponent(env)));
        component->setParent(form);
        component->Loaded();
        return component;
    }
    std::unique_ptr<TDtMessageComponent> Design(double channel, int scope, const std::string& script, int kind = 0) {
        // Ids count up from 1 within one test.
        TCreationEnv env = Env(kMessageComponentType, ++ids);
        std::unique_ptr<TDtMessageComponent> design(
            static_cast<TDtMessageComponent*>(factory->CreateDesignComponent(env)));
        // Setting channel 0 resets the scope, so a channel set after the scope could undo it.
        design->SetChannel(channel);
        design->SetScope(scope);
        design->SetOnReceive(QString::fromStdString(script));
        design->SetApplyingKind(kind);
        return design;
    }
    static void Send(TRtMessageComponent& component, TJavaScriptVars args) {
        TArgumentsDouble arguments(std::move(args));
        // Upper case on purpose: the method is declared as "send", and the lookup has to find it
        // regardless of case.
        ASSERT_TRUE(CallScriptMethod(&component, "SEND", &arguments)) << "send, whatever the letter case";
    }

    // Declared before the factory, whose initialiser uses it; members are initialised in the order
    // of declaration.
    ComPtr<TExchangeKernel> kernel{new TExchangeKernel};
    ComPtr<TMessageComponentClassFactory> factory{new TMessageComponentClassFactory(kernel.Get())};
    int ids = 0;
};

// The stored form by its bytes: what is written when, and each form read back as it was written.
TEST_F(MessageComponent, StoredFormByGoldenBytes) {
    // Each row gives the property values and the exact bytes they are stored as. Values equal to
    // their default leave no item, except the applying kind, which is written in every row. A
    // scope or kind outside its enumeration is kept as it is, not corrected.
    const struct {
        const char* what;
        double channel;
        int scope;
        const char* description;
        const char* script;
        int kind;
        const char* bytes;
    } cases[] = {
        {"defaults: only the applying kind", 0, 0, "", "", 0, "2d 04 00 00 00 00"},
        {"every property", 7, 1, "Канал", "go()", 1,
         "29 08 00 00 00 00 00 00 1c 40 2a 04 01 00 00 00 2b 05 ca e0 ed e0 eb 2c 04 67 6f 28 29 2d 04 01 00 00 00"},
        {"local scope is not written", 12.5, 0, "", "x", 0, "29 08 00 00 00 00 00 00 29 40 2c 01 78 2d 04 00 00 00 00"},
        {"out-of-range bytes kept", 3, 5, "", "", 7,
         "29 08 00 00 00 00 00 00 08 40 2a 04 05 00 00 00 2d 04 07 00 00 00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<TDtMessageComponent> design = Design(c.channel, c.scope, c.script, c.kind);
        design->SetDescription(c.description);
        TagComponentHeader header;
        // Values that must not survive: StoreComponent is expected to overwrite the options and
        // the bounds, whose sides add up to 10 before the call and to 0 after it.
        header.options = 99;
        header.bounds = {1, 2, 3, 4};
        TMemoryTaggedWriter w;
        design->StoreComponent(header, w);
        EXPECT_EQ(header.type_id, 602);
        EXPECT_EQ(header.id, design->GetID());
        EXPECT_EQ(header.options, 0u) << "the header is filled with zeros first";
        EXPECT_EQ(header.bounds.Left + header.bounds.Top + header.bounds.Right + header.bounds.Bottom, 0);
        EXPECT_EQ(w.ToByteArray(), Hex(c.bytes));

        TMemoryTaggedReader r(Hex(c.bytes));
        // The id is not part of the item bytes. It comes from the header, so 41 here differs from
        // the id of the design object that wrote them.
        TCreationEnv env = Env(602, 41, &r);
        std::unique_ptr<TDtMessageComponent> loaded(
            static_cast<TDtMessageComponent*>(factory->LoadDesignComponent(env)));
        EXPECT_EQ(loaded->GetID(), 41);
        EXPECT_EQ(loaded->Channel(), c.channel);
        EXPECT_EQ(loaded->Scope(), c.scope);
        EXPECT_EQ(loaded->ApplyingKind(), c.kind);
        EXPECT_EQ(loaded->OnReceive().toStdString(), c.script);
        EXPECT_EQ(loaded->description, c.description);
        // Storing the loaded object again catches a property that is read but lost on writing, or
        // the reverse.
        TMemoryTaggedWriter again;
        loaded->StoreComponent(header, again);
        EXPECT_EQ(again.ToByteArray(), Hex(c.bytes)) << "written back as read";
    }
}

// Reading: a form without tag 45 is makDefault; 42 and 45 keep their low byte; the run-time object
// ignores the description; an unknown item is passed over; a short item is an error.
TEST_F(MessageComponent, ReadingTheStoredItems) {
    TMemoryTaggedReader old(Hex("29 08 00 00 00 00 00 00 1c 40 2a 04 01 01 00 00 2b 02 e0 e1 63 01 05 2c 01 78"));
    TCreationEnv env = Env(602, 3, &old);
    std::unique_ptr<TRtMessageComponent> runtime(static_cast<TRtMessageComponent*>(factory->LoadRuntimeComponent(env)));
    // The input has no applying kind at all, so this is the value a component has when nothing was
    // read for it.
    EXPECT_EQ(runtime->mApplyingKind, makDefault);
    EXPECT_FALSE(runtime->IsPending());
    EXPECT_EQ(runtime->mScope, mesGlobal) << "0x101 keeps its low byte";
    EXPECT_EQ(runtime->mChannel, 7);
    EXPECT_EQ(runtime->mOnReceive, "x");
    EXPECT_EQ(runtime->mId, 3);
    EXPECT_EQ(runtime->parent(), nullptr) << "the run-time object is made without owner";

    TMemoryTaggedReader pending(Hex("2d 04 01 02 00 00"));
    TCreationEnv pendingEnv = Env(602, 3, &pending);
    std::unique_ptr<TRtMessageComponent> held(
        static_cast<TRtMessageComponent*>(factory->LoadRuntimeComponent(pendingEnv)));
    EXPECT_TRUE(held->IsPending());

    TMemoryTaggedReader broken(Hex("29 02 00 00"));
    TCreationEnv brokenEnv = Env(602, 3, &broken);
    EXPECT_THROW(factory->LoadRuntimeComponent(brokenEnv), TaggedReaderException);
}

TEST_F(MessageComponent, TheFactoryChecksTheTypeAndKeepsTheOwnerOfTheDesignObjectOnly) {
    QObject form;
    // The factory serves type 602 only. With a form as owner, a wrong type must throw before any
    // object is made, or a stray child would stay in the form.
    TCreationEnv wrong = Env(601, 1, nullptr, &form);
    EXPECT_THROW(factory->CreateDesignComponent(wrong), std::exception);
    EXPECT_THROW(factory->LoadRuntimeComponent(wrong), std::exception);
    EXPECT_TRUE(form.children().isEmpty()) << "nothing is made";

    TCreationEnv env = Env(602, 8, nullptr, &form);
    auto* design = static_cast<TDtMessageComponent*>(factory->CreateDesignComponent(env));
    EXPECT_EQ(design->parent(), &form);
    EXPECT_EQ(design->kernel.Get(), static_cast<IKivoraKernel*>(kernel.Get()));
    EXPECT_EQ(design->GetID(), 8);
    // Deleting a child by hand is allowed in Qt: it removes itself from the parent, so the form
    // does not delete it a second time.
    delete design;
    // A class with several COM interfaces has several IUnknown bases, and a direct conversion
    // would be ambiguous. The cast names the one to go through.
    ComPtr<IUnknown> unknown(static_cast<ITagDefinitor*>(factory.Get()));
    EXPECT_TRUE(unknown.As<ITagDefinitor>());
    EXPECT_TRUE(unknown.As<IComponentFactory>());
}

// The inspector, the designer's node link and script completion of the design object.
TEST_F(MessageComponent, InspectorAndCompletion) {
    std::unique_ptr<TDtMessageComponent> design = Design(7, 1, "");
    // With no description of its own the component shows this general title. Any text set later
    // replaces it, spaces included.
    EXPECT_EQ(design->GetObjectName(), "Обмен сообщениями");
    EXPECT_EQ(design->GetDescription(), "Обмен сообщениями");
    design->SetDescription("  Свой  ");
    EXPECT_EQ(design->GetObjectName(), "  Свой  ") << "stored unchanged";
    // The channel is itself the id of a tree node, which is what the designer links to.
    EXPECT_EQ(design->GetMetatreeNodeID(), 7);
    // The published properties, typed for the inspector's editors.
    EXPECT_EQ(design->property("Channel").value<TDesignMetatreeNodeID>().value, 7);
    // setProperty returns true only for a declared property that accepted the value. A misspelled
    // name would make a dynamic property and return false.
    EXPECT_TRUE(design->setProperty("onReceive", QVariant::fromValue(TDesignScriptSource{"r()"})));
    EXPECT_EQ(design->mOnReceive, "r()");
    EXPECT_TRUE(design->setProperty("Channel", QVariant::fromValue(TDesignMetatreeNodeID{9})));
    EXPECT_EQ(design->Channel(), 9);

    TPropOptions self;
    design->GetPropOptions("", self);
    EXPECT_EQ(self.image_index, 421);
    TPropOptions scope;
    design->GetPropOptions("Scope", scope);
    EXPECT_EQ(scope.flags, 0u) << "with a channel the scope can be changed";
    design->SetChannel(0);
    EXPECT_EQ(design->Scope(), mesLocal) << "channel 0 resets the scope";
    // The same options object is used again, so the call has to set the flags itself. The value
    // goes from 0 with channel 9 to 8 with channel 0.
    design->GetPropOptions("Scope", scope);
    EXPECT_EQ(scope.flags, 8u);
    TPropOptions channel;
    design->GetPropOptions("Channel", channel);
    // Channel itself stays changeable at 0; otherwise there would be no way back to a component
    // with a scope.
    EXPECT_EQ(channel.flags, 0u);

    TTranslationArray labels;
    design->GetTranslations(labels);
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"Channel", "Канал обмена"},
        {"Scope", "Область действия"},
        {"mesLocal", "локально"},
        {"mesGlobal", "глобально"},
        {"ApplyingKind", "Вид использования"},
        {"makDefault", "по умолчанию"},
        {"makPending", "отложенное выполнение"},
    };
    // Stops the test on a different length, because the loop below indexes both lists. The order
    // of the labels is compared as well.
    ASSERT_EQ(labels.size(), expected.size());
    for (size_t i = 0; i < labels.size(); ++i) {
        EXPECT_EQ(labels[i].name, expected[i].first);
        EXPECT_EQ(labels[i].translation, expected[i].second);
    }

    // Turns each callback into one string, so that the fields and their order can be compared in
    // one go. Members given as providers or objects are noted with ":?" and bulk fields as "bulk";
    // the expected list has neither, so such a call would show up as a difference.
    struct TConsumer final : TImplements<TInterfacedObject, IReflectionConsumer> {
        void AddProperty(const std::string& n, const std::string& t) override { fields.push_back(n + ":" + t); }
        void AddProperty(const std::string& n, IReflectionProvider*) override { fields.push_back(n + ":?"); }
        void AddProperty(const std::string& n, QObject*) override { fields.push_back(n + ":?"); }
        void AddMethod(const std::string& n, const std::string& a, const std::string& r) override {
            fields.push_back(n + "(" + a + "):" + r);
        }
        void AddMethod(const std::string& n, const std::string&, IReflectionProvider*) override {
            fields.push_back(n + ":?");
        }
        void AddBulkFields(const TFieldInfo*, int32_t) override { fields.push_back("bulk"); }
        TScriptType GetScriptType() override { return stJavaScript; }
        std::vector<std::string> fields;
    };
    ComPtr<TConsumer> consumer(new TConsumer);
    std::string name;
    design->GetName(name);
    EXPECT_EQ(name, "Message");
    design->GetFields(consumer.Get());
    EXPECT_EQ(consumer->fields,
              (std::vector<std::string>{"receiveID:Number", "receiveText:String", "localReceived:Boolean",
                                        "isPending:Boolean", "send(id: Number, text: String):void"}));
    ComPtr<IUnknown> unknown(static_cast<IDesignComponent*>(design.get()));
    for (const GUID& iid : {IMetatreeNodeHolderComponent::IID, IReflectionProvider::IID, IDescribable::IID,
                            IInspectable::IID, IDesignComponent::IID}) {
        void* out = nullptr;
        EXPECT_EQ(unknown->QueryInterface(iid, &out), S_OK);
        // A successful QueryInterface adds a reference, which has to be given back.
        if (out) unknown->Release();
    }
    // On failure the out pointer must be null, not just left alone, and the result must be
    // E_NOINTERFACE.
    void* none = nullptr;
    EXPECT_EQ(unknown->QueryInterface(ITagDefinitor::IID, &none), E_NOINTERFACE);
    EXPECT_EQ(none, nullptr);
}

// The XML export of the stored items, an enumeration beyond its list as the exporter's comment.
TEST_F(MessageComponent, XmlExport) {
    const struct {
        const char* bytes;
        const char* xml;
    } cases[] = {
        {"29 08 00 00 00 00 00 00 1c 40 2a 04 01 00 00 00 2b 05 ca e0 ed e0 eb 2c 04 67 6f 28 29 2d 04 01 00 00 00",
         "<fc_Message>\r\n  <Channel>7</Channel>\r\n  <Scope>mesGlobal</Scope>\r\n  "
         "<Description>Канал</Description>\r\n"
         "  <OnReceive>go()</OnReceive>\r\n  <ApplyingKind>makPending</ApplyingKind>\r\n</fc_Message>\r\n"},
        {"2a 04 05 00 00 00 2d 04 00 00 00 00",
         "<fc_Message>\r\n  <Scope><!--Enum=5 out of range[0..1]!--></Scope>\r\n"
         "  <ApplyingKind>makDefault</ApplyingKind>\r\n</fc_Message>\r\n"},
        {"2a 04 00 00 00 00 2d 04 02 00 00 00",
         "<fc_Message>\r\n  <Scope>mesLocal</Scope>\r\n"
         "  <ApplyingKind><!--Enum=2 out of range[0..1]!--></ApplyingKind>\r\n</fc_Message>\r\n"},
    };
    for (const auto& c : cases) {
        TXmlStringExporter ex(nullptr);
        // Supplies the names of the elements and enumeration values for type 602, so it has to
        // come before ExportItem.
        factory->DefineTags(602, ex.Exporter().TagDefinitions);
        EXPECT_EQ(ex.Exporter().TagDefinitions.Root, "fc_Message");
        TMemoryTaggedReader r(Hex(c.bytes));
        ex.Exporter().ExportItem("fc_Message", r, ex, "", -1);
        ex.Flush();
        // Skips the first line of the output with its line break (two characters), so only the
        // exported element is compared.
        const size_t body = ex.RawData.find("\r\n") + 2;
        EXPECT_EQ(ex.RawData.substr(body), c.xml);
    }
}

// Receiving in one client: only components with a script register; the sender never gets its own
// message; the local flag; send without arguments; a form without script run time drops messages.
TEST_F(MessageComponent, LocalExchangeBetweenTheComponentsOfOneClient) {
    TFormDouble form;
    // The design object is a temporary that lives until the end of this statement. That is enough,
    // since Runtime needs it only while it writes the items.
    auto first = Runtime(*Design(7, 0, "first()"), &form);
    auto second = Runtime(*Design(7, 0, "second()"), &form);
    // Has no script, so it does not register as a receiver, yet it can send.
    auto silent = Runtime(*Design(7, 0, ""), &form);
    auto elsewhere = Runtime(*Design(8, 0, "other()"), &form);
    EXPECT_EQ(kernel->messages.ReceiverSlots(), 4u) << "three registered, the array grows by four";

    Send(*first, {TArgumentsDouble::Number(5), TArgumentsDouble::Text("привет")});
    EXPECT_TRUE(form.Ran().empty()) << "delivered on the kernel's tick";
    kernel->Deliver();
    // One event only: first is the sender and is passed over, silent is not registered, and
    // elsewhere listens on channel 8.
    ASSERT_EQ(form.Ran().size(), 1u);
    EXPECT_EQ(form.Ran()[0].sender, second.get());
    EXPECT_EQ(form.Ran()[0].source, "second()");
    EXPECT_EQ(form.Ran()[0].name, "onReceive");
    EXPECT_EQ(form.Ran()[0].receiveId, 5);
    EXPECT_EQ(form.Ran()[0].receiveText, "привет");
    EXPECT_TRUE(form.Ran()[0].localReceived);
    EXPECT_TRUE(kernel->toServer.empty()) << "a local send stays in the client";

    Send(*silent, {});
    kernel->Deliver();
    // This time the sender is silent, so first and second both receive: one event from before plus
    // two. Missing arguments arrive as id 0 and an empty text.
    ASSERT_EQ(form.Ran().size(), 3u) << "a component without a script can still send";
    EXPECT_EQ(form.Ran()[1].receiveId, 0);
    EXPECT_EQ(form.Ran()[1].receiveText, "");

    // A message from the server reaches every receiver of the channel, with the local flag off.
    first->ReceiveMessage("извне", false, 9);
    EXPECT_FALSE(form.Ran().back().localReceived);
    EXPECT_EQ(first->ReceiveText().toStdString(), "извне");
}

TEST_F(MessageComponent, GlobalSendGoesThroughTheServerAndAMissingExchangeDoesNothing) {
    TFormDouble form;
    auto sender = Runtime(*Design(7, 1, ""), &form);
    // Scope 1 sends by the global road, so the text shows up in toServer at once, without a
    // Deliver.
    Send(*sender, {TArgumentsDouble::Integer(3), TArgumentsDouble::Text("всем")});
    EXPECT_EQ(kernel->toServer, std::vector<std::string>{"всем"});

    // A kernel without a message exchange: no registration, sending does nothing, nothing to
    // unregister.
    ComPtr<test::TKernelDouble> bare = test::MakeKernelDouble();
    ComPtr<TMessageComponentClassFactory> bareFactory(new TMessageComponentClassFactory(bare.Get()));
    // Has a channel and a script, so this component would register if the kernel offered an
    // exchange.
    TMemoryTaggedReader r(Hex("29 08 00 00 00 00 00 00 1c 40 2c 01 78"));
    TCreationEnv env = Env(602, 1, &r);
    std::unique_ptr<TRtMessageComponent> lonely(
        static_cast<TRtMessageComponent*>(bareFactory->LoadRuntimeComponent(env)));
    lonely->setParent(&form);
    lonely->Loaded();
    // Only the id is given; the text is left out.
    TArgumentsDouble args({TArgumentsDouble::Number(1)});
    EXPECT_TRUE(CallScriptMethod(lonely.get(), "send", &args));
    // An unknown name is reported by the return value, not by an exception.
    EXPECT_FALSE(CallScriptMethod(lonely.get(), "receive", &args)) << "no such method";
    lonely.reset();
    EXPECT_EQ(kernel->unregistered, 0);
}

TEST_F(MessageComponent, DestructionUnregistersAndAFormWithoutScriptsDropsMessages) {
    TFormDouble form;
    auto receiver = Runtime(*Design(7, 0, "r()"), &form);
    auto sender = Runtime(*Design(7, 0, ""), &form);
    receiver.reset();
    // A receiver left registered would be called after its destruction. The sender is still alive,
    // so the count is exactly one.
    EXPECT_EQ(kernel->unregistered, 1) << "unregistered when destroyed";
    Send(*sender, {TArgumentsDouble::Number(1)});
    // The message finds no receiver on the channel and is gone without an effect.
    kernel->Deliver();
    EXPECT_TRUE(form.Ran().empty());

    test::TPlainForm plain;
    auto orphan = Runtime(*Design(7, 0, "r()", makPending), nullptr);
    // The host is looked up through the parent when a message comes, so the parent may be set
    // after Loaded.
    orphan->setParent(&plain);
    orphan->ReceiveMessage("потеряно", true, 1);
    EXPECT_TRUE(orphan->Pending().empty()) << "without a script run time the message is dropped";
    // Dropped before the component's own values are touched: the id is still 0, not 1.
    EXPECT_EQ(orphan->ReceiveId(), 0);
    orphan->setParent(nullptr);

    // The host frees its components with the form, also one with messages waiting.
    auto* owner = new TFormDouble;
    owner->active = false;
    // release() leaves the form as the only owner. With the unique_ptr still holding it, the
    // component would be deleted twice.
    TRtMessageComponent* held = Runtime(*Design(7, 0, "h()", makPending), owner).release();
    held->ReceiveMessage("ждёт", true, 1);
    // Makes sure that something really waits when the form is deleted.
    ASSERT_EQ(held->Pending().size(), 1u);
    const int before = kernel->unregistered;
    delete owner;
    // Compared with the count taken just before, as the components above have already added to it.
    EXPECT_EQ(kernel->unregistered, before + 1);
}

// Pending mode: ids 1, 2, 1 while the form is inactive leave two entries in the order 1, 2, the
// first with the third text; the timer's tick at which the form is active runs the script twice.
TEST_F(MessageComponent, PendingMessagesWaitForTheActiveForm) {
    TFormDouble form;
    form.active = false;
    auto component = Runtime(*Design(7, 0, "p()", makPending), &form);
    EXPECT_TRUE(component->IsPending());
    EXPECT_FALSE(component->Timer().isActive());
    EXPECT_EQ(component->Timer().interval(), 1500);
    component->ReceiveMessage("первое", true, 1);
    component->ReceiveMessage("второе", true, 2);
    // A repeated id replaces the waiting text but keeps its place: after the first two the list is
    // 1, 2, and the third message changes entry 1 instead of adding a third.
    component->ReceiveMessage("третье", false, 1);
    EXPECT_TRUE(form.Ran().empty());
    EXPECT_TRUE(component->Timer().isActive());
    ASSERT_EQ(component->Pending().size(), 2u);
    EXPECT_EQ(component->Pending()[0].EventID, 1);
    EXPECT_EQ(component->Pending()[0].Text, "третье");
    EXPECT_EQ(component->Pending()[1].EventID, 2);

    // The tick is called directly, so the test needs neither the event loop nor the 1500 ms.
    component->TimerTick();
    EXPECT_TRUE(form.Ran().empty()) << "still inactive: the timer keeps running";
    EXPECT_TRUE(component->Timer().isActive());
    form.active = true;
    component->TimerTick();
    ASSERT_EQ(form.Ran().size(), 2u);
    EXPECT_EQ(form.Ran()[0].receiveId, 1);
    EXPECT_EQ(form.Ran()[0].receiveText, "третье");
    EXPECT_EQ(form.Ran()[1].receiveId, 2);
    EXPECT_EQ(form.Ran()[1].receiveText, "второе");
    // The flag is not kept with the waiting entries. Message 2 came as local, but message 1 came
    // again after it with false, and that is what both scripts see.
    EXPECT_FALSE(form.Ran()[1].localReceived) << "the flag of the last message received";
    EXPECT_TRUE(component->Pending().empty());
    EXPECT_FALSE(component->Timer().isActive());

    // A message while active runs what waits first, then itself.
    form.active = false;
    component->ReceiveMessage("ждёт", true, 4);
    form.active = true;
    component->ReceiveMessage("сразу", true, 5);
    // Two events from the tick above and two now: the waiting message 4 first, then message 5, so
    // the order of arrival holds.
    ASSERT_EQ(form.Ran().size(), 4u);
    EXPECT_EQ(form.Ran()[2].receiveText, "ждёт");
    EXPECT_EQ(form.Ran()[3].receiveText, "сразу");
    EXPECT_EQ(form.Ran()[3].receiveId, 5);
}

// A pending script that fails: the error reaches the caller and the entries after it wait again.
TEST_F(MessageComponent, AFailingPendingScriptLosesNoLaterMessage) {
    TFormDouble form;
    form.active = false;
    auto component = Runtime(*Design(7, 0, "p()", makPending), &form);
    for (int id = 1; id <= 3; ++id) component->ReceiveMessage("m" + std::to_string(id), true, id);
    form.active = true;
    form.onEvent = [](const test::TRanEvent& ran) {
        // The form notes the event before it calls this, so the failed run of id 2 still appears
        // in Ran().
        if (ran.receiveId == 2) throw std::runtime_error("ошибка сценария");
    };
    EXPECT_THROW(component->TimerTick(), std::runtime_error);
    // Id 1 has run, and id 2 was taken off the list before its script failed, so it is not tried
    // again. Only id 3 is left.
    ASSERT_EQ(component->Pending().size(), 1u);
    EXPECT_EQ(component->Pending()[0].EventID, 3);
    // The timer has to keep running after the exception, or message 3 would wait until some other
    // message arrived.
    EXPECT_TRUE(component->Timer().isActive());
    form.onEvent = nullptr;
    component->TimerTick();
    EXPECT_EQ(form.Ran().back().receiveText, "m3");
}

// Without an activity presenter a pending component runs its script at once.
TEST_F(MessageComponent, PendingWithoutPresenterRunsAtOnce) {
    // Can run scripts but can't tell whether it is active, so there is no later moment to wait for
    // and holding the message back would lose it.
    struct TExecutorOnly : TImplements<TComponentWithInterface, IScriptExecutor> {
        TExecutorOnly() : TImplements(nullptr) {}
        void ExecuteEvent(TScriptEvent& event, const TJavaScriptVars&) override { names.push_back(event.name); }
        std::vector<std::string> names;
    } form;
    // Made without a parent and attached afterwards, then detached again at the end, so that the
    // unique_ptr is its only owner when both are destroyed.
    auto component = Runtime(*Design(7, 0, "p()", makPending), nullptr);
    component->setParent(&form);
    component->ReceiveMessage("at once", true, 1);
    EXPECT_EQ(form.names, std::vector<std::string>{"onReceive"});
    EXPECT_TRUE(component->Pending().empty());
    component->setParent(nullptr);
}

}  // namespace
}  // namespace kiv
