// The document designer against kva's documents demo, as users would work with it: "user" opens
// "Справка" through the module's edit command under the node's lock, a second client is offered it
// read-only, the first edits and saves it with its content stamp and closes it, and a fresh client
// reads what was saved; a save made stale meanwhile fails with kva's text and keeps the work.
#include <gtest/gtest.h>

#include <QLabel>
#include <algorithm>

#include "DesignerWindowFixture.h"
#include "WindowKvaSuite.h"
#include "modules/pagora/HelpModule.h"
#include "modules/pagora/model/dd_items.h"
#include "modules/pagora/model/dd_table.h"
#include "modules/pagora/model/dd_text.h"
#include "rtl/intf/kernel/NodeTypes.h"

namespace pagora::test {
namespace {

using kiv::ComPtr;

constexpr double kHelpNode = 18001, kLogoNode = 18003;

class DesignerKva : public TWindowKvaSuite {
protected:

    // The designer the client's module opens for the node with the edit command; nil when none.
    static TDocumentDesignerForm* Edit(TClient& client, THelpModule& module) {
        return TWindowKvaSuite::Edit<TDocumentDesignerForm>(client, module, kHelpNode, kDocumentNodeType,
                                                            [](TDocumentDesignerForm& f) { return f.Workspace(); });
    }
};

TEST_F(DesignerKva, EditedUnderTheLockSavedAndSeenByAFreshClient) {
    TClient first("user", kva::test::kUserPassword);
    ASSERT_TRUE(first.kernel->session);
    ComPtr<THelpModule> mine{new THelpModule};
    mine->Init(first.kernel.Get());
    TDocumentDesignerForm* form = Edit(first, *mine);
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->Locked());
    EXPECT_EQ(form->GetFullCaption(), "Справка");
    const int64_t loaded = form->Workspace()->ContentStamp();
    EXPECT_NE(loaded, 0);

    {
        TClient second("user", kva::test::kUserPassword);
        ComPtr<THelpModule> theirs{new THelpModule};
        theirs->Init(second.kernel.Get());
        PressInNextTaskDialog("Только чтение");
        TDocumentDesignerForm* readOnly = Edit(second, *theirs);
        ASSERT_NE(readOnly, nullptr);
        EXPECT_FALSE(readOnly->Locked());
        EXPECT_EQ(readOnly->GetFullCaption(), "Справка <только чтение>");
        readOnly->SetModified();
        EXPECT_FALSE(readOnly->ActionSave()->isEnabled());
        EXPECT_FALSE(readOnly->ProcessShortCut('S', kiv::platform::ssCtrl)) << "Ctrl+S does nothing";
        delete readOnly;
        theirs->Done();
    }

    kiv::QuorvelKernel = ComPtr<kiv::IKivoraKernel>(first.kernel.Get());
    TDocumentCoreActioned& e = form->Workspace()->Editor();
    e.SetCaretPos(0);
    ASSERT_TRUE(e.InsertText(QStringLiteral("Правка пользователя. ")));
    ASSERT_TRUE(e.InsertHyperLink("Сайт", "https://example.org", -1));
    ASSERT_TRUE(e.InsertTable(2, 3));
    e.SetCaretPos(0);
    ASSERT_TRUE(e.InsertPicture(kLogoNode)) << "the demo's picture node";
    EXPECT_TRUE(form->ProcessShortCut('S', kiv::platform::ssCtrl));
    EXPECT_FALSE(form->IsModified());
    EXPECT_NE(form->Workspace()->ContentStamp(), loaded);
    delete form;
    mine->Done();

    TClient fresh("admin", kva::test::kAdminPassword);
    const std::vector<std::string> texts = TextsOf(fresh.kernel.Get(), fresh.Content(kHelpNode));
    ASSERT_FALSE(texts.empty());
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Правка пользователя. "), texts.end());
    // The picture, the link and the table are stored with the text.
    TDocumentCoreActioned reader;
    reader.Init(fresh.kernel.Get());
    reader.LoadRawData(fresh.Content(kHelpNode), TDocumentCodePage::CP1251, true);
    const rt::TCustomRVData& items = reader.Document().Items();
    int pictures = 0, links = 0, tables = 0;
    for (size_t i = 0; i < items.ItemCount(); ++i) {
        const rt::TCustomRVItemInfo& item = items.Item(i);
        pictures += dynamic_cast<const TDocumentPictureItem*>(&item) != nullptr;
        auto* text = dynamic_cast<const TDocumentTextItem*>(&item);
        links += text && text->Text() == "Сайт" && dynamic_cast<TDocumentHyperLinkItem*>(text->AttachedItem()) &&
                 static_cast<TDocumentHyperLinkItem*>(text->AttachedItem())->ExtLink() == "https://example.org";
        tables += dynamic_cast<const TDocumentTable*>(&item) != nullptr;
    }
    EXPECT_GE(pictures, 1);
    EXPECT_EQ(links, 1);
    EXPECT_GE(tables, 1);
    // The node's lock went with the window: another client takes it now.
    TClient after("user", kva::test::kUserPassword);
    EXPECT_EQ(after.Tree().TryLockNode(kHelpNode), kiv::nlSucceed);
    after.Tree().UnlockNode(kHelpNode);
}

TEST_F(DesignerKva, AStaleSaveFailsWithKvasTextAndKeepsTheWork) {
    TClient user("user", kva::test::kUserPassword);
    ComPtr<THelpModule> module{new THelpModule};
    module->Init(user.kernel.Get());
    TDocumentDesignerForm* form = Edit(user, *module);
    ASSERT_NE(form, nullptr);
    ASSERT_TRUE(form->Locked());
    TDocumentCoreActioned& e = form->Workspace()->Editor();
    e.SetCaretPos(0);
    ASSERT_TRUE(e.InsertText(QStringLiteral("Моя правка. ")));
    // The content changes on the server after the window read it.
    user.Write(kHelpNode, DocumentOf(user.kernel.Get(), {"Правка с другого места"}));
    try {
        form->Save();
        ADD_FAILURE() << "a stale save was written";
    } catch (const kiv::DetailedException& error) {
        const std::string whole = error.Message() + "\n" + error.ExtraText() + "\n" + error.Detailing();
        EXPECT_NE(whole.find("Содержимое узла изменено другим пользователем"), std::string::npos) << whole;
    }
    EXPECT_TRUE(form->IsModified());
    EXPECT_TRUE(form->CanSave()) << "closing asks";
    EXPECT_EQ(TextsOf(user.kernel.Get(), user.Content(kHelpNode)), (std::vector<std::string>{"Правка с другого места"}));
    form->Workspace()->Editor().SetModified(false);
    delete form;
    module->Done();
}

}  // namespace
}  // namespace pagora::test
