// The dump's request file of a real session against kva on loopback: what the session's registry
// holds of the requests made reads back in the request inspector with their kinds, times and
// sizes, and the readme names the session's user.
#include <gtest/gtest.h>

#include <filesystem>

#include "../KvaSession.h"
#include "kiv/kernel/GuiStackLog.h"
#include "rtl/inspect/rq_inspector_core.h"
#include "rtl/tools/text/StringConversions.h"
#include "rtl/zip/ZipIO.h"

namespace kiv {
namespace {

namespace fs = std::filesystem;

class GuiStackLogKva : public test::KvaSuite {};

TEST_F(GuiStackLogKva, TheDumpsRequestFileOpensInTheInspectorWithTheSessionsRequests) {
    ComPtr<IKivoraSession> session = Login("admin", kva::test::kAdminPassword);
    ASSERT_TRUE(session);
    session->ClearRequestInspector();
    ExecuteSyncRequest(session.Get(), 1, 101);
    ExecuteSyncRequest(session.Get(), 10, 102);
    const std::string folder = log_->Dir() + "dump/";
    fs::create_directories(folder);
    DumpRequestsToRql(session.Get(), {2026, 12, 29, 23, 0, 0, 0}, folder);
    const std::string file = folder + "hng-20261229-230000000.rql";
    ASSERT_TRUE(fs::exists(file));

    TRequestInspectorModel model(nullptr);
    model.LoadFromFile(file);
    std::vector<int32_t> codes;
    for (size_t i = 0; i < model.ready.Count(); ++i) {
        const TInspecting& r = *model.ready.GetInspecting(i);
        codes.push_back(r.data.id);
        EXPECT_EQ(r.data.state, 2);
        EXPECT_NE(r.data.createTime, 0u);
        EXPECT_GT(r.data.received, 0);
    }
    EXPECT_EQ(codes, (std::vector<int32_t>{1, 10})) << "the finished requests in the registry's order";
    TZipReader zip(file);
    const int64_t readme = zip.IndexOfEntry(".readme.txt");
    ASSERT_GE(readme, 0);
    const std::vector<uint8_t> bytes = ReadArchiveEntry(zip, readme, 1 << 16, file);
    const std::string text = cp1251ToString(std::string(bytes.begin(), bytes.end()));
    EXPECT_NE(text.find("\r\nПользователь: admin\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Количество запросов: 2"), std::string::npos) << text;
    session->Close();
}

}  // namespace
}  // namespace kiv
