// The memory limit of server-side modules read from a kva database through the real network
// library; kva writes down every request it gets, so a node that is not asked for is seen not to be.
#include <gtest/gtest.h>

#include <string>

#include "../../../agent/TreeClient.h"
#include "../../../kiv/KvaSession.h"
#include "../../KernelDouble.h"
#include "rtl/core/modules/ServerSideModules.h"
#include "rtl/intf/kernel/core_types.h"
#include "rtl/tools/streams/TaggedIO.h"

namespace kiv {
namespace {

using namespace kva::test;

constexpr double kProjects = 100;  // "user" may insert and write below it

class KernelOverSession : public test::TKernelDouble {
public:
    ComPtr<IKivoraSession> session;
    ComPtr<IKivoraSession> GetKivoraSession() override { return session; }
};

class MemoryLimitAgainstKva : public test::KvaSuite {
protected:
    static void SetUpTestSuite() {
        log_ = new test::TempLog;
        test::UseKvaTestLibrary(*log_);
        KvaProcess::Settings settings;
        settings.arguments = {"--log-requests"};
        kva_ = new KvaProcess(settings);
    }
    void SetUp() override {
        client = std::make_unique<TreeClient>(*kva_, "user");
        kernel->session = Login("user", kUserPassword);
        ASSERT_TRUE(kernel->session);
        QuorvelKernel = kernel;
    }
    void TearDown() override {
        QuorvelKernel = nullptr;
        if (kernel->session) kernel->session->Close();
    }
    // A new server-side script under the projects whose content holds the limit, then a name.
    double ScriptNode(int32_t limit) {
        const Outcome made = client->Call(
            2, 0, Body({{2, RawOf(int32_t{NODE_SERVERSIDE_SCRIPT})}, {3, D(kProjects)}, {4, Ansi("сценарий")}}));
        EXPECT_EQ(made.kind, Outcome::Data) << made.error;
        const double id = RecordIds(made.data).at(0);
        TMemoryTaggedWriter writer;
        writer.PutInt(12, 7);
        writer.PutInt(13, limit);
        writer.PutAnsi(2, "имя");
        const std::vector<uint8_t> content = writer.ToByteArray();
        const Outcome written = client->Call(11, id, std::string(content.begin(), content.end()));
        EXPECT_EQ(written.kind, Outcome::Data) << written.error;
        return id;
    }
    // kva's log lines of requests about the node, from any client.
    static size_t RequestsAbout(double id) {
        const std::string log = kva_->Log();
        const std::string mark = " node " + std::to_string(static_cast<int64_t>(id)) + "\n";
        size_t count = 0;
        for (size_t at = log.find(mark); at != std::string::npos; at = log.find(mark, at + 1)) ++count;
        return count;
    }

    std::unique_ptr<TreeClient> client;
    ComPtr<KernelOverSession> kernel{new KernelOverSession};
};

TEST_F(MemoryLimitAgainstKva, AServerSideScriptIsAskedForItsContent) {
    const double node = ScriptNode(4096);
    const size_t before = RequestsAbout(node);
    EXPECT_EQ(GetServerSideModuleMemoryLimitFromNode(node, NODE_SERVERSIDE_SCRIPT), 4096);
    EXPECT_GT(RequestsAbout(node), before) << kva_->Log();
}

// The same node told to be of another type is never asked for.
TEST_F(MemoryLimitAgainstKva, ANodeOfAnotherTypeCostsNoRequest) {
    const double node = ScriptNode(2048);
    const size_t before = RequestsAbout(node);
    ASSERT_GT(before, 0u) << "kva writes down no requests: " << kva_->Log();
    EXPECT_EQ(GetServerSideModuleMemoryLimitFromNode(node, 12), 0);
    EXPECT_EQ(RequestsAbout(node), before) << kva_->Log();
}

}  // namespace
}  // namespace kiv
