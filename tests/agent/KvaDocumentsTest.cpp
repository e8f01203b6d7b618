// The documents demo of kva (--demo-documents) on loopback: its folder, nodes and rights, and the
// contents stored as the files kva is built with; with the build-up demo given first, the same
// nodes under the same ids beside that demo's.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../support/TestPaths.h"
#include "KvaSuite.h"
#include "TreeClient.h"
#include "agent/DocumentsDemo.h"
#include "agent/TreeStore.h"

namespace kva::test {
namespace {

using namespace documents;

// Reads the whole file as raw bytes, path being relative to the source folder. A file that cannot
// be opened gives an empty string rather than an error, so the caller has to rule that out.
std::string SourceFile(const std::string& path) {
    std::ifstream in(kivtest::SourceDir() + "/" + path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct DemoNode {
    double id;
    int32_t type;
    const char* name;
    const char* contentFile;
};

// The expected ids are listed a second time, in order, in ExpectTheDocumentsDemo; a node added
// here has to be added there too.
const DemoNode kNodes[] = {
    {kHelp, nodetype::kDocument, "Справка", "agent/documents/help.bin"},
    {kAppendix, nodetype::kDocument, "Приложение", "agent/documents/appendix.bin"},
    {kLogo, nodetype::kPicture, "Логотип", "agent/documents/logo.png"},
    {kStyles, nodetype::kStyleLibrary, "Стили", "agent/documents/styles.bin"},
    {kHelpStyled, nodetype::kDocument, "Справка (стили)", "agent/documents/help-styles.bin"},
};

// A failed ASSERT leaves only this function, so a test that calls it still runs its own later
// checks.
void ExpectTheDocumentsDemo(const KvaProcess& kva) {
    EXPECT_EQ(kva.DemoValue("demo-documents"), kFolder);
    TreeClient user(kva, "user");
    const Outcome folder = user.Call(1, kFolder);
    ASSERT_EQ(folder.kind, Outcome::Data) << folder.error;
    EXPECT_EQ(As<int32_t>(*Item(folder.data, 2)), nodetype::kFolder);
    EXPECT_EQ(As<double>(*Item(folder.data, 3)), 0.0) << "under the root";
    EXPECT_EQ(*Item(folder.data, 4), Ansi("Документы"));
    // The user works there: the working rights beside what the root gives everyone.
    const uint32_t mask = As<uint32_t>(*Item(folder.data, 18));
    // Masking first means each bit of kWorking has to be set, while further bits that come from
    // the root do not matter.
    EXPECT_EQ(mask & right::kWorking, right::kWorking);

    const Outcome children = user.Call(5, kFolder);
    ASSERT_EQ(children.kind, Outcome::Data) << children.error;
    // Vectors compare element by element, so this checks the order of the children as well as that
    // there are no others.
    EXPECT_EQ(RecordIds(children.data), (std::vector<double>{kHelp, kAppendix, kLogo, kStyles, kHelpStyled}));
    for (const DemoNode& node : kNodes) {
        SCOPED_TRACE(node.name);
        EXPECT_EQ(As<int32_t>(*RecordItem(children.data, node.id, 2)), node.type);
        EXPECT_EQ(*RecordItem(children.data, node.id, 4), Ansi(node.name));
        const Outcome content = user.Call(10, node.id);
        ASSERT_EQ(content.kind, Outcome::Data) << content.error;
        const std::string expected = SourceFile(node.contentFile);
        // Without this a missing source file would read as empty and match a node whose content is
        // empty too.
        ASSERT_FALSE(expected.empty()) << node.contentFile;
        EXPECT_EQ(content.data, expected) << "stored as given";
    }
}

class KvaDocuments : public KvaSuite {
protected:
    // Hides the base suite's set-up, so the process is started with this suite's own arguments.
    static void SetUpTestSuite() { Start({"--demo-documents"}); }
};

TEST_F(KvaDocuments, TheFolderItsNodesTheirContentsAndTheUsersRights) { ExpectTheDocumentsDemo(*kva_); }

class KvaDocumentsAfterBuildup : public KvaSuite {
protected:
    static void SetUpTestSuite() { Start({"--demo-buildup", "--demo-documents"}); }
};

TEST_F(KvaDocumentsAfterBuildup, BothDemosKeepTheirIds) {
    ExpectTheDocumentsDemo(*kva_);
    TreeClient admin(*kva_, "admin");
    // Node 17000 belongs to the build-up demo; its name shows that the documents demo did not
    // displace it.
    const Outcome buildup = admin.Call(1, 17000);
    ASSERT_EQ(buildup.kind, Outcome::Data) << buildup.error;
    EXPECT_EQ(*Item(buildup.data, 4), Ansi("Наработка"));
}

}  // namespace
}  // namespace kva::test
