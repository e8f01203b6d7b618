// The kernel's autosave against kva: the options byte goes into the user's configuration and the
// next start reads it back; the copies' place follows the real connection; the content time is the
// server's.
#include <gtest/gtest.h>

#include <fstream>

#include "../../QtTestApp.h"
#include "../../support/ScopedEnv.h"
#include "../../support/ScratchFolders.h"
#include "../KvaKernel.h"
#include "../KvaSession.h"
#include "kiv/kernel/AutosaveAssistant.h"

namespace kiv {
namespace {

class AutosaveAssistantKva : public test::KvaSuite {
protected:
    void SetUp() override { testing::App(); }
    // Each call logs in and builds a kernel of its own, so what a later kernel reports cannot come
    // from an earlier one's memory.
    ComPtr<TKivoraKernel> Kernel(const char* user, const char* password) {
        return test::KernelOver(Login(user, password), user, password);
    }
    // Puts the options into a comparable vector in the fixed order Forms, Reports, Other.
    static std::vector<bool> Flags(TAutoSaveOptions o) { return {o.Forms, o.Reports, o.Other}; }

    test::ScratchFolder cache;
    // Declared after cache because it takes that folder's path, and destroyed before it. The
    // copies' path below is expected under this folder.
    kivtest::ScopedEnv env{"XDG_CACHE_HOME", cache.Dir()};
};

TEST_F(AutosaveAssistantKva, TheOptionsByteIsStoredForTheUserAndReadAtTheNextStart) {
    ComPtr<TKivoraKernel> first = Kernel("user", kva::test::kUserPassword);
    EXPECT_EQ(Flags(first->GetAutosaveOptions()), (std::vector<bool>{true, true, true})) << "no topic: all on";
    // The braces clear every flag, so Reports stays off when the other two are set.
    TAutoSaveOptions formsAndOther{};
    formsAndOther.Forms = formsAndOther.Other = true;
    first->SetAutosaveOptions(formsAndOther);
    // 5 is binary 101: two options on and Reports off.
    EXPECT_EQ(first->AppConfig()->GetTopic("use_autosave"), std::vector<uint8_t>{5});
    // The first kernel is finalized before the next one starts, so that one has to read the stored
    // byte.
    first->FinalizeKernel();

    ComPtr<TKivoraKernel> again = Kernel("user", kva::test::kUserPassword);
    EXPECT_EQ(Flags(again->GetAutosaveOptions()), (std::vector<bool>{true, false, true}));
    ComPtr<TKivoraKernel> other = Kernel("admin", kva::test::kAdminPassword);
    EXPECT_EQ(Flags(other->GetAutosaveOptions()), (std::vector<bool>{true, true, true})) << "per user";
    other->FinalizeKernel();
    // Storing all flags off must stay distinct from storing nothing, which reads as all on.
    again->SetAutosaveOptions({});
    again->FinalizeKernel();
    ComPtr<TKivoraKernel> off = Kernel("user", kva::test::kUserPassword);
    EXPECT_EQ(Flags(off->GetAutosaveOptions()), (std::vector<bool>{false, false, false}));
    off->FinalizeKernel();
}

TEST_F(AutosaveAssistantKva, TheCopiesLiveUnderTheConnectionsHostAndAgent) {
    ComPtr<TKivoraKernel> kernel = Kernel("admin", kva::test::kAdminPassword);
    ComPtr<IAutosaveAssistant> assistant = kernel->GetAutosaveAssistant();
    ASSERT_TRUE(assistant);
    ComPtr<IConnection> connection;
    kernel->GetKivoraSession()->GetConnection(connection.Put());
    TConnectionInfo info;
    connection->GetConnectionInfo(info);
    // An empty host would still give a folder name, so the path check below would prove little
    // without this.
    ASSERT_FALSE(info.serverHost.empty());
    std::string folder, name;
    EXPECT_FALSE(assistant->LocalCopyExists(folder, name, 102));
    // Makes the folder as well as naming it; the ofstream below would not create a missing one.
    assistant->CreateAutosaveFilePath(folder, name, 102);
    EXPECT_EQ(folder,
              cache.Dir() + "/kiv/KIV_CACHE/AUTOSAVE/" + SafeFolderName(info.serverHost) + "/" + AgentKey("demo"));
    EXPECT_EQ(name, "102.node");
    std::ofstream(folder + "/" + name) << "copy";
    EXPECT_TRUE(assistant->LocalCopyExists(folder, name, 102));
    assistant->DeleteLocalCopy(102);
    EXPECT_FALSE(assistant->LocalCopyExists(folder, name, 102));

    ComPtr<ITreeManipulator> tree = GetKernelComponent<ITreeManipulator>(kernel.Get(), "metabase");
    // The node is read through the kernel's own tree too, which gives an independent value to
    // compare the assistant's time with.
    TKivNodeInfo node;
    ASSERT_TRUE(tree->GetNodeInfo(102, node, 0));
    double time = 0;
    EXPECT_TRUE(assistant->GetNodeModificationTime(time, 102));
    EXPECT_EQ(time, node.NodeTime.contentModification);
    EXPECT_GT(time, 0);
    EXPECT_FALSE(assistant->GetNodeModificationTime(time, 987654321)) << "no such node";
    std::string version;
    assistant->GetServerVersion(version);
    EXPECT_EQ(version, kernel->GetServerVersion());
    kernel->FinalizeKernel();
}

}  // namespace
}  // namespace kiv
