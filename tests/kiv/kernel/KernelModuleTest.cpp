/*
 * Checks a kernel module from the outside, over a kernel double that hands it the test's own
 * session. The fixture builds both, redirects the log to a folder of its own and calls Init before
 * each test; the tests then call the module or the interfaces it answers. The history window, the
 * messenger core and the folder renewal are reached through hooks set process-wide, so each is
 * tried first without its hook and then with one. TearDown finishes the module and takes the hooks
 * away again, since they would otherwise reach into the next test.
 */
#include "kiv/kernel/KernelModule.h"

#include <gtest/gtest.h>

#include "../../rtl/KernelDouble.h"
#include "../../rtl/tools/TempLog.h"
#include "ConstSessionDoubles.h"
#include "MessengerCoreDouble.h"
#include "kiv/kernel/const_data.h"
#include "rtl/tools/errors/SysLog.h"

namespace kiv::test {
namespace {

class TSessionKernel : public TKernelDouble {
public:
    ComPtr<IKivoraSession> session;
    ComPtr<IKivoraSession> GetKivoraSession() override { return session; }
};

class KernelModule : public ::testing::Test {
protected:
    void SetUp() override {
        SetLogFileName(log_.Dir() + "client.log");
        kernel->session = ComPtr<IKivoraSession>(session.Get());
        module->Init(kernel.Get());
    }
    void TearDown() override {
        // Two tests have already called Done when this runs, so Done must bear a second call. The
        // hooks are cleared because their lambdas refer to locals of the finished test.
        module->Done();
        SetAccessRightsHistoryShower(nullptr);
        SetMessengerCoreMaker(nullptr);
        SetFolderRenewer(nullptr);
        SetLogFileName({});
    }
    std::string Log() const { return TempLog::Read(log_.Dir() + "client.log"); }

    TempLog log_;
    ComPtr<TConstSession> session{new TConstSession};
    ComPtr<TSessionKernel> kernel{new TSessionKernel};
    ComPtr<TGlobalConsts> consts{new TGlobalConsts};
    ComPtr<TKernelModule> module{new TKernelModule(ComPtr<IGlobalConsts>(consts.Get()))};
};

TEST_F(KernelModule, NameVersionAndTheRenewalComponent) {
    EXPECT_EQ(module->InternalName(), "Kivora kernel");
    ComPtr<IUnknown> renewal = module->GetComponent("renewal");
    ASSERT_TRUE(renewal);
    EXPECT_TRUE(renewal.As<IRenewal>());
    // Component names are matched exactly here: the capital letter alone makes the lookup fail.
    EXPECT_FALSE(module->GetComponent("Renewal"));
    EXPECT_FALSE(module->GetComponent("messenger"));
}

TEST_F(KernelModule, RenovateFolderRenewsThroughTheKernelsSession) {
    EXPECT_FALSE(module->RenovateFolder("scripts"));
    EXPECT_NE(Log().find("folder renewal is not available"), std::string::npos);
    IKivoraSession* seen = nullptr;
    std::string folder;
    SetFolderRenewer([&](IKivoraSession* s, const std::string& f) {
        seen = s;
        folder = f;
        return true;
    });
    EXPECT_TRUE(module->GetComponent("renewal").As<IRenewal>()->RenovateFolder("scripts"));
    EXPECT_EQ(seen, static_cast<IKivoraSession*>(session.Get()));
    EXPECT_EQ(folder, "scripts");
}

TEST_F(KernelModule, TheMessengerCoreIsMadeOnceAndFreedByDone) {
    EXPECT_FALSE(module->MessengerCore());
    bool alive = false;
    int made = 0;
    IKivoraKernel* initialisedWith = nullptr;
    SetMessengerCoreMaker([&](IKivoraKernel* k) {
        ++made;
        initialisedWith = k;
        return ComPtr<IMessengerCore>(new TMessengerCoreDouble(&alive));
    });
    ComPtr<IMessengerCore> first = module->MessengerCore();
    ComPtr<IMessengerCore> second = module.As<IMessengerProvider>()->MessengerCore();
    EXPECT_EQ(first.Get(), second.Get());
    EXPECT_EQ(made, 1);
    EXPECT_EQ(initialisedWith, static_cast<IKivoraKernel*>(kernel.Get()));
    first.Reset();
    second.Reset();
    // Both outside references are gone, so only the module's own one can keep the core alive until
    // Done.
    EXPECT_TRUE(alive);
    module->Done();
    EXPECT_FALSE(alive);
}

TEST_F(KernelModule, CommandOneThirtyThreeShowsTheHistoryOfTheNodeOrOfAll) {
    ComPtr<IError> error = module->Invoke(133, TNodeDescriptor{100, 0, "Проекты", "", 0}, "", 0);
    EXPECT_FALSE(error);
    EXPECT_EQ(Count(Log(), "access-rights history window is not available"), 1u);
    std::vector<double> shown;
    SetAccessRightsHistoryShower([&](IKivoraKernel* k, double node) {
        EXPECT_EQ(k, static_cast<IKivoraKernel*>(kernel.Get()));
        shown.push_back(node);
    });
    // Types 3, 4 and 57 pass the node's own id on; types 0 and 12 pass -1, which asks for the
    // history of all nodes. So node 40 of type 3 gives 40, and node 101 of type 12 gives -1.
    const struct {
        int32_t type;
        double id, history;
    } cases[] = {{0, 100, -1}, {3, 40, 40}, {4, 20, 20}, {57, 21, 21}, {12, 101, -1}};
    for (const auto& k : cases) module->Invoke(133, TNodeDescriptor{k.id, k.type, "", "", 0}, "", 0);
    ASSERT_EQ(shown.size(), std::size(cases));
    for (size_t i = 0; i < shown.size(); ++i) EXPECT_EQ(shown[i], cases[i].history) << i;
    // Another command number must not reach the hook, so the count stays at five.
    module->Invoke(134, TNodeDescriptor{40, 3, "", "", 0}, "", 0);
    EXPECT_EQ(shown.size(), std::size(cases));
    // What the hook throws must not leave Invoke as an exception: it comes back as the returned
    // error, with its message unchanged.
    SetAccessRightsHistoryShower([](IKivoraKernel*, double) { throw Exception("окно не открылось"); });
    error = module->Invoke(133, TNodeDescriptor{40, 3, "", "", 0}, "", 0);
    ASSERT_TRUE(error);
    EXPECT_STREQ(error->GetMessage(), "окно не открылось");
}

TEST_F(KernelModule, TheGlobalConstantsAreItsOneScriptLibrary) {
    ComPtr<IScriptLibrary> lib = module->CreateLibrary("GlobalConsts");
    ASSERT_TRUE(lib);
    EXPECT_EQ(lib.Get(), static_cast<IScriptLibrary*>(consts.Get()));
    EXPECT_FALSE(module->CreateLibrary("globalconsts"));
    ComPtr<IReflectionProvider> reflection = module->GetLibraryReflection("GlobalConsts");
    ASSERT_TRUE(reflection);
    std::string name;
    reflection->GetName(name);
    EXPECT_EQ(name, "GlobalConsts");
    EXPECT_FALSE(module->GetLibraryReflection("Other"));
    module->Done();
    EXPECT_FALSE(module->CreateLibrary("GlobalConsts"));
}

}  // namespace
}  // namespace kiv::test
