// kva's demo style library "Стили" through the metabase module's tree service and the real network
// library: loaded, changed and saved as "user", a save refused after another client's save, and
// the document bound to it taking the changed styles when it is read again.
#include <gtest/gtest.h>

#include "../model/TreeClient.h"
#include "modules/pagora/model/dd_text.h"
#include "modules/pagora/style/dd_doc_style_nodes.h"
#include "rtl/intf/kernel/NodeTypes.h"

namespace pagora::test {
namespace {

// The demo's nodes (agent/DocumentsDemo.h) and the ids of the library's own nodes.
constexpr double kStylesNode = 18004, kHelpStyledNode = 18005;
// Tests find the demo's nodes by these numbers through FindNode, so a renumbered demo library must
// be matched here.
constexpr int32_t kNormal = 2, kEmphasis = 3, kHeading = 5, kLinkToEmphasis = 7;

// The service is started once for the suite, so what one test saves is there for the next. The
// tests therefore change different values: the font size of the normal style, the bottom margin of
// the heading, and the font size of the heading.
class StyleLibraryKva : public TTreeKvaSuite {
protected:
    static void SetUpTestSuite() { StartTreeSuite(kiv::nodetype::kStyleLibrary, "styles", {"--demo-documents"}); }

    // A missing id and a node of another kind both end in the exception, so callers can use the
    // reference without a check.
    static style::TParaStyleNode& Para(style::TRootNode& lib, int32_t id) {
        auto* node = dynamic_cast<style::TParaStyleNode*>(lib.FindNode(id));
        if (!node) throw std::runtime_error("no paragraph style " + std::to_string(id));
        return *node;
    }
};

TEST_F(StyleLibraryKva, TheDemoLibraryLoadsChangesAndSavesWithItsStamp) {
    TClient user("user", kva::test::kUserPassword);
    ASSERT_TRUE(user.kernel->session);
    style::TRootNode lib(user.kernel.Get(), kStylesNode);
    EXPECT_EQ(lib.NodeID(), kStylesNode);
    EXPECT_EQ(lib.NodeInfo().Text, "Стили");
    EXPECT_NE(lib.NodeInfo().NodePath.find("Документы"), std::string::npos) << lib.NodeInfo().NodePath;
    EXPECT_EQ(lib.Text(), "Стили");
    ASSERT_EQ(lib.Count(), 2u);
    EXPECT_EQ(lib.Child(0).Text(), "Обычный");
    auto* link = dynamic_cast<style::TSymLinkNode*>(lib.FindNode(kLinkToEmphasis));
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->Refer(), lib.FindNode(kEmphasis));
    // The stamp identifies the stored version that was read. It is nonzero after loading and must
    // differ after a successful save.
    const int64_t loadedStamp = lib.ContentStamp();
    EXPECT_NE(loadedStamp, 0);
    // Read-only until the designer holds the lock: a save then writes nothing.
    EXPECT_TRUE(lib.ReadOnly());
    // Set by hand, in place of the designer that would hold the lock.
    lib.CanModify = true;
    Para(lib, kNormal).Font().SetFontSize("13");
    EXPECT_TRUE(lib.Modified());
    lib.SaveToNode();
    EXPECT_FALSE(lib.Modified());
    EXPECT_NE(lib.ContentStamp(), loadedStamp);
    TClient admin("admin", kva::test::kAdminPassword);
    // Another client's read proves the bytes reached the service and not just this object.
    EXPECT_EQ(admin.Content(kStylesNode), lib.SaveToBytes());
}

TEST_F(StyleLibraryKva, ASaveAfterAnotherClientsSaveIsRefusedAndKeepsTheChange) {
    TClient first("user", kva::test::kUserPassword);
    TClient second("user", kva::test::kUserPassword);
    // Both libraries are read before either is saved, so they hold the same stamp. The save of
    // `theirs` then makes the stamp in `mine` stale.
    style::TRootNode mine(first.kernel.Get(), kStylesNode);
    style::TRootNode theirs(second.kernel.Get(), kStylesNode);
    mine.CanModify = theirs.CanModify = true;
    Para(theirs, kHeading).Margins().SetBottom("12");
    theirs.SaveToNode();
    Para(mine, kHeading).Margins().SetBottom("4");
    try {
        mine.SaveToNode();
        ADD_FAILURE() << "a stale save was written";
    } catch (const kiv::DetailedException& e) {
        // The refusal comes from the service and may be wrapped on its way, so the text is looked
        // for in the three parts joined.
        const std::string whole = e.Message() + "\n" + e.ExtraText() + "\n" + e.Detailing();
        EXPECT_NE(whole.find("Содержимое узла изменено другим пользователем"), std::string::npos) << whole;
    }
    // The refused change stays in memory and still counts as unsaved, while the stored content
    // remains the other client's.
    EXPECT_TRUE(mine.Modified());
    TClient admin("admin", kva::test::kAdminPassword);
    EXPECT_EQ(admin.Content(kStylesNode), theirs.SaveToBytes());
}

TEST_F(StyleLibraryKva, ABoundDocumentTakesTheChangedStylesWhenReadAgain) {
    // Reads the bound document into a new object and returns the size of its first item's font.
    // The item's StyleNo is an index into TextStyles, and that entry's BaseStyleNo must be the id
    // of the heading in the library, here 5.
    auto headingSize = [](TClient& client) {
        TDocumentText doc(client.kernel.Get());
        doc.SetHasEditor(true);
        doc.LoadRawData(client.Content(kHelpStyledNode), TDocumentCodePage::UTF8, true);
        EXPECT_EQ(doc.Style().LibraryID(), kStylesNode);
        const rt::TCustomRVItemInfo& heading = doc.Items().Item(0);
        const rt::TFontInfo& style = doc.Style().TextStyles.at(static_cast<size_t>(heading.StyleNo));
        EXPECT_EQ(style.StyleName, "Заголовок");
        EXPECT_EQ(style.BaseStyleNo, kHeading);
        return style.Size;
    };
    {
        // This client and its library go out of scope before the second one connects, so the size
        // 20 seen later cannot come from their memory.
        TClient user("user", kva::test::kUserPassword);
        EXPECT_EQ(headingSize(user), 16);
        style::TRootNode lib(user.kernel.Get(), kStylesNode);
        lib.CanModify = true;
        Para(lib, kHeading).Font().SetFontSize("20");
        lib.SaveToNode();
    }
    TClient again("user", kva::test::kUserPassword);
    // Nothing wrote to the document in between. The size went from 16 to 20 because the library's
    // styles are applied while the document is read.
    EXPECT_EQ(headingSize(again), 20);
}

}  // namespace
}  // namespace pagora::test
