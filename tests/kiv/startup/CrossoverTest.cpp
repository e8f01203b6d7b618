// Between client processes: the class name of a command line, the endpoint's answers to every kind of message against a
// kernel of doubles, and the senders (a hand-over, the identity query) against this process's endpoint from another
// thread.
#include "kiv/startup/Crossover.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QWidget>
#include <atomic>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "../../QtTestApp.h"
#include "../../rtl/tools/TempLog.h"
#include "../StartDoubles.h"
#include "kiv/startup/KivStandalone.h"
#include "kiv/startup/UrlActivation.h"
#include "kiv/startup/cvar.h"
#include "platform/posix/LocalEndpoint.h"
#include "rtl/tools/errors/SysLog.h"

namespace kiv {
namespace {

std::string Bytes(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

TEST(CrossoverName, DigestOfTheCanonicalCommandLine) {
    EXPECT_EQ(CanonicalCommandLine("/opt/kiv/kiv", {"--server", "S"}), std::string("/opt/kiv/kiv\0--server\0S", 23));
    EXPECT_EQ(CanonicalCommandLine("/opt/kiv/kiv", {}), "/opt/kiv/kiv");
    const struct {
        std::string line;
        const char* digest;
    } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
    };
    for (const auto& c : cases) EXPECT_EQ(CrossoverClassName(c.line), std::string(kCrossoverClassPrefix) + c.digest);
    // Arguments "a b" and "a", "b" are two command lines.
    EXPECT_NE(CrossoverClassName(CanonicalCommandLine("/k", {"a b"})),
              CrossoverClassName(CanonicalCommandLine("/k", {"a", "b"})));
    EXPECT_EQ(CrossoverEndpointName("C", 42), "C.42");
}

class TLocator : public TImplements<TInterfacedObject, IDesignDatasourceLocator> {
public:
    std::vector<std::pair<double, int32_t>> located;
    void LocateNodeDatasource(const TKivNodeInfo& info, int32_t datasourceId) override {
        located.emplace_back(info.NodeID, datasourceId);
    }
    void LocateNodeObject(const TKivNodeInfo&, int32_t) override {}
};

class THandleTree : public test::TKnownTree {
public:
    uintptr_t handle = 0;
    uintptr_t ActivateHandle() override { return handle; }
};

// A running client: this process with a kernel of doubles and the server "srv".
class CrossoverReceiver : public ::testing::Test {
protected:
    void SetUp() override {
        testing::App();
        test::TakeArguments({"--activation-crc", "77"});
        ResetActivation();
        // A client started from a link holds the activation id of its command line.
        TActivationDesc start;
        ASSERT_TRUE(ApplyActivationURL("quorvel://h", TActivationSettings{}, start));
        server.name.strVal = "srv";
        tree->types = {{10, 11}, {15, 15}, {24, 24}, {30, 30}};
        test::FitStartNeighbours(*kernelDouble, tree.Get(), module.Get(),
                                 "[module]\nname = testmod\n[node_type]\nid = 11\n");
        kernelDouble->modules["forms"] = ComPtr<IUnknown>(static_cast<IDesignDatasourceLocator*>(forms.Get()));
        kernel = ComPtr<IKivoraKernel>(kernelDouble.Get());
        SetCrossoverKernel(&kernel);
    }
    void TearDown() override {
        SetCrossoverKernel(nullptr);
        SetExplicitAppUserModelID("");
        server.name.strVal.clear();
        ResetActivation();
        test::TakeArguments({});
    }
    static std::string Message(const std::function<void(TMemoryTaggedWriter&)>& items, bool signature = true) {
        TMemoryTaggedWriter w;
        if (signature) w.PutKivoraMTDSignature();
        items(w);
        return Bytes(w.ToByteArray());
    }
    static std::string Own(double node, int32_t datasource = 0) {
        return Bytes(WriteCrossoverMessage(GetModuleFileName(), "srv", node, datasource));
    }

    test::TempLog log;
    ComPtr<test::TKernelDouble> kernelDouble = test::MakeKernelDouble();
    ComPtr<THandleTree> tree{new THandleTree};
    ComPtr<test::TRecordingModule> module{new test::TRecordingModule};
    ComPtr<TLocator> forms{new TLocator};
    ComPtr<IKivoraKernel> kernel;
};

std::string Upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

TEST_F(CrossoverReceiver, SameProgramAndServerOnly) {
    const std::string program = GetModuleFileName();
    const struct {
        const char* what;
        uintptr_t dwData;
        std::string data;
        intptr_t reply;
        std::vector<double> shown;
    } cases[] = {
        {"own message", kCrossoverData, Own(10), kCrossoverAccepted, {10}},
        {"path in other case",
         kCrossoverData,
         Bytes(WriteCrossoverMessage(Upper(program), "srv", 10, 0)),
         kCrossoverAccepted,
         {10}},
        {"server in other case", kCrossoverData, Bytes(WriteCrossoverMessage(program, "SRV", 10, 0)), 0, {}},
        {"other program", kCrossoverData, Bytes(WriteCrossoverMessage(program + "x", "srv", 10, 0)), 0, {}},
        {"dwData 2", 2, Own(10), 0, {}},
        {"node 0", kCrossoverData, Own(0), kCrossoverAccepted, {}},
        {"no signature",
         kCrossoverData,
         Message(
             [&](auto& w) {
                 w.PutString(1, program);
                 w.PutString(2, "srv");
             },
             false),
         0,
         {}},
        {"no item 1",
         kCrossoverData,
         Message([](auto& w) {
             w.PutString(2, "srv");
             w.PutDouble(3, 10);
         }),
         0,
         {}},
        {"no item 2",
         kCrossoverData,
         Message([&](auto& w) {
             w.PutString(1, program);
             w.PutDouble(3, 10);
         }),
         0,
         {}},
    };
    for (const auto& c : cases) {
        tree->shownNodes.clear();
        EXPECT_EQ(CrossoverWindowProc(WM_COPYDATA, c.dwData, c.data), c.reply) << c.what;
        std::vector<double> shown;
        for (const auto& [id, dontUpdate] : tree->shownNodes) {
            shown.push_back(id);
            EXPECT_TRUE(dontUpdate);
        }
        EXPECT_EQ(shown, c.shown) << c.what;
    }
}

TEST_F(CrossoverReceiver, DatasourcesOpenInTheDesignerOfTheNodesModule) {
    const struct {
        double node;
        int32_t datasource;
        std::vector<std::pair<double, int32_t>> located;  // by "forms"
        std::vector<double> shown;
    } cases[] = {
        {10, 5, {{10, 5}}, {}}, {24, 6, {{24, 6}}, {}}, {15, 7, {}, {15}},  // no "reports" module here
        {30, 8, {}, {30}},                                                  // a type without designer
        {99, 9, {}, {99}},                                                  // an unknown node
    };
    tree->handle = 4242;
    for (const auto& c : cases) {
        forms->located.clear();
        tree->shownNodes.clear();
        EXPECT_EQ(CrossoverWindowProc(WM_COPYDATA, kCrossoverData, Own(c.node, c.datasource)), 4242) << c.node;
        EXPECT_EQ(forms->located, c.located) << c.node;
        EXPECT_EQ(tree->shownNodes.size(), c.shown.size()) << c.node;
    }
}

TEST_F(CrossoverReceiver, HandedOverLinksNeedThisProcesssActivationId) {
    const std::string id = ActivationId();
    ASSERT_FALSE(id.empty());
    const struct {
        std::string id;
        bool withId;
        intptr_t reply;
        std::vector<double> activated;
    } cases[] = {
        {id, true, kCrossoverAccepted, {10}},
        {id + "0", true, 0, {}},
        {"", false, 0, {}},  // no item 52: the id is empty
    };
    for (const auto& c : cases) {
        module->activated.clear();
        const std::string data = Message([&](auto& w) {
            if (c.withId) w.PutString(52, c.id);
            w.PutString(53, "quorvel://h/x/10");
            w.PutString(1, "not read any more");
        });
        EXPECT_EQ(CrossoverWindowProc(WM_COPYDATA, kCrossoverData, data), c.reply) << c.id;
        EXPECT_EQ(module->activated, c.activated) << c.id;
    }
}

TEST_F(CrossoverReceiver, WithoutKernelTheMessageFailsLogged) {
    SetCrossoverKernel(nullptr);
    EXPECT_EQ(CrossoverWindowProc(WM_COPYDATA, kCrossoverData, Own(10)), 0);
    EXPECT_TRUE(tree->shownNodes.empty());
    EXPECT_EQ(CrossoverWindowProc(WM_COPYDATA, kCrossoverData, Own(0)), kCrossoverAccepted);
}

TEST_F(CrossoverReceiver, IdentityQueryAndOtherMessages) {
    EXPECT_EQ(CrossoverWindowProc(WM_IDENTITY_QUERY, 0, {}), 1);
    SetExplicitAppUserModelID("Norvane.Quorvel.Client.Uniq0000002A");
    EXPECT_EQ(CrossoverWindowProc(WM_IDENTITY_QUERY, 0, {}), 0);
    EXPECT_EQ(QGuiApplication::desktopFileName(), "Norvane.Quorvel.Client.Uniq0000002A");
    EXPECT_EQ(CrossoverWindowProc(0x0010, 0, {}), 0);
    EXPECT_EQ(CrossoverWindowProc(WM_RAISE_WINDOW, 12345, {}), 0);  // no such window
}

// ---------------------------------------------------------------------------------------------
// Over the endpoint: this process's endpoint answers a sender on another thread.

class CrossoverEndpoint : public CrossoverReceiver {
protected:
    void SetUp() override {
        run_ = log.Dir() + "run";
        std::filesystem::create_directories(run_);
        setenv("XDG_RUNTIME_DIR", run_.c_str(), 1);
        CrossoverReceiver::SetUp();
    }
    void TearDown() override {
        DestroyCrossoverWindow();
        CrossoverReceiver::TearDown();
        SetCrossoverRaiseHandler(nullptr);
        unsetenv("XDG_RUNTIME_DIR");
    }
    // Runs body on a thread while this one serves its events.
    void OnThread(const std::function<void()>& body) {
        std::atomic<bool> done{false};
        std::thread sender([&] {
            body();
            done = true;
        });
        QElapsedTimer timer;
        timer.start();
        while (!done && timer.elapsed() < 20000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        sender.join();
    }
    std::string run_;
};

TEST_F(CrossoverEndpoint, AHandOverShowsTheNodeAndRaisesTheWindow) {
    QWidget window;
    window.show();
    tree->handle = static_cast<uintptr_t>(window.winId());
    std::vector<QWidget*> raised;
    SetCrossoverRaiseHandler([&](QWidget* w) {
        raised.push_back(w);
        return true;
    });
    CreateCrossoverWindow();
    ASSERT_EQ(platform::ListLocalEndpoints(RuntimeFolder(), kCrossoverClassPrefix).size(), 1u);
    test::TakeArguments({"--crossover", "--server", "srv", "--crossnode", "10"});
    bool accepted = false;
    OnThread([&] { accepted = SendCrossover(); });
    EXPECT_TRUE(accepted);
    ASSERT_EQ(tree->shownNodes.size(), 1u);
    EXPECT_EQ(tree->shownNodes[0].first, 10);
    EXPECT_EQ(raised, std::vector<QWidget*>{&window});
    EXPECT_NE(test::TempLog::Read(log.LogFolder() + "Kiv.log").find("crossover handle " + std::to_string(tree->handle)),
              std::string::npos);

    // Another server: no client takes it, the start goes on.
    test::TakeArguments({"--crossover", "--server", "SRV", "--crossnode", "10"});
    OnThread([&] { accepted = SendCrossover(); });
    EXPECT_FALSE(accepted);
    EXPECT_EQ(tree->shownNodes.size(), 1u);
}

TEST_F(CrossoverEndpoint, IdentityOfTheSecondOfTwoEqualCommandLines) {
    // The first client: no other, it keeps the default identity.
    SetupApplicationIdentity();
    EXPECT_EQ(GetExplicitAppUserModelID(), "");
    const std::string first = CrossoverEndpointName(OwnCrossoverClassName(), getpid());
    ASSERT_EQ(platform::ListLocalEndpoints(RuntimeFolder(), kCrossoverClassPrefix), std::vector<std::string>{first});
    // A second one asks the first, which answers that it has the default identity.
    intptr_t reply = -1;
    bool delivered = false, stale = true;
    OnThread([&] { delivered = SendToCrossoverWindow(first, WM_IDENTITY_QUERY, 0, {}, 1000, reply, stale); });
    EXPECT_TRUE(delivered);
    EXPECT_FALSE(stale);
    EXPECT_EQ(reply, 1);
    // A client of the same command line that the endpoint stands for: this process again, as the
    // second, finds the first and takes the unique identity.
    DestroyCrossoverWindow();
    platform::UniqueFd peer =
        platform::ListenLocal(RuntimeFolder() + "/" + CrossoverEndpointName(OwnCrossoverClassName(), 1));
    ASSERT_TRUE(peer);
    std::thread answering([&] {
        platform::TLocalPeer c;
        for (int i = 0; i < 2000 && platform::AcceptLocal(peer.Get(), geteuid(), c) == platform::TAcceptResult::None;
             ++i)
            usleep(1000);
        std::string request;
        if (c.fd && platform::ReceiveLocalMessage(c.fd.Get(), request, 2000))
            platform::SendLocalMessage(c.fd.Get(), std::string("\x01\0\0\0\0\0\0\0", 8), 2000);
    });
    SetupApplicationIdentity();
    answering.join();
    char expected[40];
    std::snprintf(expected, sizeof expected, "Norvane.Quorvel.Client.Uniq%08X", static_cast<unsigned>(getpid()));
    EXPECT_EQ(GetExplicitAppUserModelID(), expected);
    const std::string text = test::TempLog::Read(log.LogFolder() + "Kiv.log");
    EXPECT_NE(text.find("there is other process(es) with same commandline and default AppUserModelID"),
              std::string::npos);
    EXPECT_NE(text.find(std::string("SetCurrentProcessExplicitAppUserModelID = ") + expected), std::string::npos);
}

TEST_F(CrossoverEndpoint, StaleEndpointsAreRemovedAndAnotherCommandLineIsNotCounted) {
    const std::string folder = RuntimeFolder();
    // A client that ended without removing its socket.
    {
        platform::UniqueFd gone =
            platform::ListenLocal(folder + "/" + CrossoverEndpointName(OwnCrossoverClassName(), 1));
    }
    // A client of another command line.
    platform::UniqueFd other = platform::ListenLocal(folder + "/" + CrossoverEndpointName(CrossoverClassName("x"), 2));
    SetupApplicationIdentity();
    EXPECT_EQ(GetExplicitAppUserModelID(), "");
    EXPECT_EQ(platform::ListLocalEndpoints(folder, OwnCrossoverClassName()),
              std::vector<std::string>{CrossoverEndpointName(OwnCrossoverClassName(), getpid())});
}

}  // namespace
}  // namespace kiv
