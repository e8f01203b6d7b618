// Message components of two clients against kva: each client is the program's own kernel over a
// real session of the network library. The receiving client is the installed kernel, whose server
// poll delivers local and pushed messages; the other client's pushes are read from its session and
// dispatched by the kernel's message code.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QCoreApplication>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../../../QtTestApp.h"
#include "../../KvaSession.h"
#include "FormHostDouble.h"
#include "kiv/kernel/KivoraKernel.h"
#include "kiv/tree/TreeModule.h"
#include "kiv/tree/components/FormComponents.h"
#include "kiv/tree/components/MessageComponent.h"
#include "rtl/tools/streams/TaggedIO.h"

namespace kiv {
namespace {

using test::TArgumentsDouble;
using test::TFormDouble;

// What reached the other client's session, as the kernel's dispatch hands it to a receiver.
class TPushedTexts final : public TImplements<TInterfacedObject, IMessageExchangeReceiver> {
public:
    void ReceiveMessage(const std::string& text, bool local, double id) override {
        texts.push_back(text + "#" + std::to_string(static_cast<int>(id)) + (local ? " local" : ""));
    }
    std::vector<std::string> texts;
};

class MessageComponentKva : public test::KvaSuite {
protected:
    static void SetUpTestSuite() {
        testing::App();
        KvaSuite::SetUpTestSuite();
    }
    void SetUp() override {
        RegisterMetatreeModule();
        // The sending client first: the client initialised last is the program's installed kernel.
        sender = Kernel("user", kva::test::kUserPassword);
        receiver = Kernel("admin", kva::test::kAdminPassword);
        ASSERT_TRUE(sender && receiver);
        SetPollEnabled(true);
    }
    void TearDown() override {
        SetPollEnabled(false);
        components.clear();
        if (receiver) receiver->FinalizeKernel();
        if (sender) sender->FinalizeKernel();
    }
    ComPtr<TKivoraKernel> Kernel(const char* user, const char* password) {
        ComPtr<IKivoraSession> session = Login(user, password);
        if (!session) return nullptr;
        sessions.push_back(session);
        ComPtr<TKivoraKernel> kernel(new TKivoraKernel);
        TLoginData login;
        login.AgentName = "demo";
        login.UserName = user;
        kernel->InitializeKernel(session, login, SessionType_Net);
        return kernel;
    }
    // A run-time component of the form, made by the metabase module's factory of the client from
    // its stored items and told Loaded.
    TRtMessageComponent* Component(TKivoraKernel* kernel, QObject* form, double channel, int scope,
                                   const std::string& script, int kind = makDefault) {
        ComPtr<IDesignComponentProvider> provider = GetKernelComponent<IDesignComponentProvider>(kernel, "metabase");
        EXPECT_TRUE(provider);
        ComPtr<IComponentFactory> factory = provider->GetComponentFactory(kMessageComponentType);
        TCreationEnv env;
        env.header.type_id = kMessageComponentType;
        env.header.id = static_cast<int32_t>(components.size()) + 1;
        std::unique_ptr<TDtMessageComponent> design(
            static_cast<TDtMessageComponent*>(factory->CreateDesignComponent(env)));
        design->SetChannel(channel);
        design->SetScope(scope);
        design->SetOnReceive(QString::fromStdString(script));
        design->SetApplyingKind(kind);
        TMemoryTaggedWriter items;
        design->StoreComponent(env.header, items);
        TMemoryTaggedReader reader(items.ToByteArray());
        env.reader = &reader;
        auto* component = static_cast<TRtMessageComponent*>(factory->LoadRuntimeComponent(env));
        components.emplace_back(component);
        component->setParent(form);
        component->Loaded();
        return component;
    }
    static void Send(TRtMessageComponent* component, double id, const std::string& text) {
        TArgumentsDouble args({TArgumentsDouble::Number(id), TArgumentsDouble::Text(text)});
        ASSERT_TRUE(CallScriptMethod(component, "send", &args));
    }
    // Runs the receiving client's poll and the event loop until done holds; false after 20 s.
    bool PollUntil(const std::function<bool()>& done) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done()) {
            if (std::chrono::steady_clock::now() > until) return false;
            receiver->ServerPollTimerProc();
            QCoreApplication::processEvents();
            usleep(2000);
        }
        return true;
    }
    // The other client's session's pushed messages until one holds the marker; false after 20 s.
    bool SenderPushesUntil(TPushedTexts& seen, const std::string& marker) {
        TKernelMessages dispatch;
        int registrator = 0;
        dispatch.RegisterReceiver(&registrator, &seen, 7);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        bool found = false;
        while (!found && std::chrono::steady_clock::now() < until) {
            std::vector<uint8_t> pushed;
            sender->GetKivoraSession()->PopImMessage(pushed);
            if (pushed.empty()) {
                usleep(2000);
                continue;
            }
            dispatch.DispatchPushedMessage(pushed, false, [](const std::vector<uint8_t>&) {});
            for (const std::string& text : seen.texts) found = found || text.rfind(marker, 0) == 0;
        }
        dispatch.UnregisterReceiver(&registrator);
        return found;
    }

    std::vector<ComPtr<IKivoraSession>> sessions;
    TFormDouble senderForm;
    TFormDouble receiverForm;
    ComPtr<TKivoraKernel> sender;
    ComPtr<TKivoraKernel> receiver;
    // Destroyed before the kernels are finalised.
    std::vector<std::unique_ptr<TRtMessageComponent>> components;
};

size_t CountText(const std::vector<test::TRanEvent>& ran, const std::string& text) {
    size_t n = 0;
    for (const test::TRanEvent& event : ran) n += event.receiveText == text;
    return n;
}

// A global send on channel 7 runs the other client's script once with its id and text; a local
// send reaches only this client's other receivers.
TEST_F(MessageComponentKva, GlobalAndLocalMessagesBetweenTwoClients) {
    TRtMessageComponent* globalSender = Component(sender.Get(), &senderForm, 7, mesGlobal, "");
    TRtMessageComponent* listener = Component(receiver.Get(), &receiverForm, 7, mesLocal, "onMessage()");
    Component(receiver.Get(), &receiverForm, 8, mesLocal, "otherChannel()");
    TRtMessageComponent* localSender = Component(receiver.Get(), &receiverForm, 7, mesLocal, "");
    TRtMessageComponent* globalMarker = Component(receiver.Get(), &receiverForm, 7, mesGlobal, "");

    Send(globalSender, 11, "от второго клиента");
    Send(globalSender, 12, "метка");
    ASSERT_TRUE(PollUntil([&] { return CountText(receiverForm.Ran(), "метка") == 1; }));
    ASSERT_EQ(receiverForm.Ran().size(), 2u) << "the other channel's component got nothing";
    const test::TRanEvent& first = receiverForm.Ran()[0];
    EXPECT_EQ(first.sender, listener);
    EXPECT_EQ(first.source, "onMessage()");
    EXPECT_EQ(first.receiveId, 11);
    EXPECT_EQ(first.receiveText, "от второго клиента");
    EXPECT_FALSE(first.localReceived) << "pushed by the server";
    EXPECT_TRUE(senderForm.Ran().empty()) << "the sending client's own form has no receiver";

    // A local send: this client's listener gets it, flagged local; the other client does not.
    Send(localSender, 21, "только здесь");
    ASSERT_TRUE(PollUntil([&] { return CountText(receiverForm.Ran(), "только здесь") == 1; }));
    EXPECT_TRUE(receiverForm.Ran().back().localReceived);
    EXPECT_EQ(receiverForm.Ran().back().receiveId, 21);
    Send(globalMarker, 22, "конец");
    ComPtr<TPushedTexts> seenBySender(new TPushedTexts);
    ASSERT_TRUE(SenderPushesUntil(*seenBySender, "конец"));
    for (const std::string& text : seenBySender->texts)
        EXPECT_EQ(text.find("только здесь"), std::string::npos) << "a local message left the client";
    EXPECT_EQ(seenBySender->texts.back(), "конец#22");
}

// Pending mode: ids 1, 2, 1 arrive while the form is inactive; the component's 1500 ms tick at
// which the form is active runs the script twice, the first with the third text.
TEST_F(MessageComponentKva, PendingMessagesRunOnTheTickAtWhichTheFormIsActive) {
    receiverForm.active = false;
    TRtMessageComponent* globalSender = Component(sender.Get(), &senderForm, 7, mesGlobal, "");
    TRtMessageComponent* pending = Component(receiver.Get(), &receiverForm, 7, mesLocal, "held()", makPending);
    Send(globalSender, 1, "первое");
    Send(globalSender, 2, "второе");
    Send(globalSender, 1, "третье");
    ASSERT_TRUE(PollUntil([&] { return !pending->Pending().empty() && pending->Pending()[0].Text == "третье"; }));
    ASSERT_EQ(pending->Pending().size(), 2u);
    EXPECT_TRUE(receiverForm.Ran().empty());
    EXPECT_TRUE(pending->Timer().isActive());

    receiverForm.active = true;
    ASSERT_TRUE(PollUntil([&] { return receiverForm.Ran().size() == 2; })) << "the next tick runs them";
    EXPECT_EQ(receiverForm.Ran()[0].receiveId, 1);
    EXPECT_EQ(receiverForm.Ran()[0].receiveText, "третье");
    EXPECT_EQ(receiverForm.Ran()[1].receiveId, 2);
    EXPECT_EQ(receiverForm.Ran()[1].receiveText, "второе");
    EXPECT_FALSE(pending->Timer().isActive());
}

}  // namespace
}  // namespace kiv
