/*
 * Checks how the memory limit of a server-side module is found, first in raw tagged content and
 * then through a node that the kernel reads. The fixture puts one stream into the storage of a
 * session double and publishes its kernel in the global QuorvelKernel, which the lookup by node
 * depends on. The storage's read counter then shows whether a lookup cost a request.
 */
#include "rtl/core/modules/ServerSideModules.h"

#include <gtest/gtest.h>

#include "../../SessionDouble.h"
#include "rtl/tools/streams/TaggedIO.h"

namespace kiv {
namespace {

std::vector<uint8_t> Content(std::initializer_list<std::pair<TBinTag, int32_t>> items) {
    TMemoryTaggedWriter writer;
    writer.PutAnsi(2, "name");
    for (const auto& [tag, value] : items) writer.PutInt(tag, value);
    return writer.ToByteArray();
}

TEST(ServerSideModules, TheLimitIsTheFirstItemOfTag13) {
    EXPECT_EQ(GetServerSideModuleMemoryLimitFromContent(Content({{12, 5}, {13, 256}, {13, 512}})), 256);
    EXPECT_EQ(GetServerSideModuleMemoryLimitFromContent(Content({{12, 5}})), 0);
    EXPECT_EQ(GetServerSideModuleMemoryLimitFromContent({}), 0);
}

class FromNode : public ::testing::Test {
protected:
    void SetUp() override {
        kernel->session->storage->content = Content({{13, 64}});
        QuorvelKernel = kernel;
    }
    void TearDown() override { QuorvelKernel = nullptr; }
    int Reads() const { return kernel->session->storage->reads; }
    ComPtr<test::KernelWithSession> kernel{new test::KernelWithSession};
};

// Only server-side scripts and tables are asked for; any other node costs no request.
TEST_F(FromNode, OnlyServerSideNodesAreRead) {
    const double node = kServerSettingsNode;
    // The last number is the running total of reads, not the reads of one call: types 47 and 48
    // add one apiece, so 12 and 0 must leave it at 2.
    const std::tuple<int32_t, int32_t, int> cases[] = {{47, 64, 1}, {48, 64, 2}, {12, 0, 2}, {0, 0, 2}};
    for (const auto& [type, limit, reads] : cases) {
        EXPECT_EQ(GetServerSideModuleMemoryLimitFromNode(node, type), limit) << type;
        EXPECT_EQ(Reads(), reads) << type;
    }
}

TEST_F(FromNode, AFailedReadOrNoKernelGivesNothing) {
    kernel->session->storage->fail = true;
    EXPECT_EQ(GetServerSideModuleMemoryLimitFromNode(kServerSettingsNode, 47), 0);
    QuorvelKernel = nullptr;
    EXPECT_EQ(GetServerSideModuleMemoryLimitFromNode(kServerSettingsNode, 47), 0);
    // The failed read was still counted; the call without a kernel never reached the storage.
    EXPECT_EQ(Reads(), 1);
}

}  // namespace
}  // namespace kiv
