// The viewer against kva's documents demo, as a reader works with it: "user" views "Справка"
// through the module's view command, follows its link to "Приложение" and its link to its own
// checkpoint, goes back with Backspace and the back command, forward again, and home.
#include <gtest/gtest.h>

#include <QKeyEvent>

#include "../model/TreeClient.h"
#include "DesignerWindowFixture.h"
#include "modules/pagora/HelpModule.h"
#include "modules/pagora/model/dd_text.h"
#include "modules/pagora/windows/dd_viewer.h"
#include "rtl/intf/kernel/NodeTypes.h"

namespace pagora::test {
namespace {

using kiv::ComPtr;

constexpr double kHelpNode = 18001, kAppendixNode = 18002;

class DocumentViewerKva : public TDocumentsKvaSuite {
protected:

    static TDocumentViewerForm* OpenViewer() {
        for (QWidget* w : QApplication::allWidgets())
            if (auto* form = qobject_cast<TDocumentViewerForm*>(w)) return form;
        return nullptr;
    }
    // The text item of the page's link to that node (0: into the page itself).
    static rt::TCustomRVItemInfo* LinkTo(TBrowserFrame& frame, double node) {
        rt::TCustomRVData& items = frame.Document().Items();
        for (size_t i = 0; i < items.ItemCount(); ++i) {
            auto* text = dynamic_cast<TDocumentTextItem*>(&items.Item(i));
            if (!text) continue;
            ComPtr<IDocumentHyperLinkItem> link;
            if (text->GetItemInterface(IDocumentHyperLinkItem::IID, reinterpret_cast<void**>(link.Put())) && link &&
                link->GetHelpNode() == node)
                return text;
        }
        return nullptr;
    }
    static void Click(TBrowserFrame& frame, rt::TCustomRVItemInfo* link) { emit frame.jump(0, link); }
};

TEST_F(DocumentViewerKva, LinksHistoryAndHome) {
    TClient reader("user", kva::test::kUserPassword);
    ASSERT_TRUE(reader.kernel->session);
    kiv::QuorvelKernel = ComPtr<kiv::IKivoraKernel>(reader.kernel.Get());
    ComPtr<THelpModule> module{new THelpModule};
    module->Init(reader.kernel.Get());
    kiv::TNodeDescriptor d;
    d.NodeID = kHelpNode;
    d.NodeType = kDocumentNodeType;
    ComPtr<kiv::IError> error = module->Invoke(kViewCommand, d, {}, 0);
    ASSERT_EQ(error ? std::string(error->GetMessage()) : std::string(), "");
    TDocumentViewerForm* viewer = OpenViewer();
    ASSERT_NE(viewer, nullptr);
    TBrowserFrame& frame = *viewer->Viewer();
    EXPECT_EQ(frame.Address().nodeId, kHelpNode);
    EXPECT_EQ(viewer->GetFullCaption(), "Справка");
    EXPECT_FALSE(viewer->Locked()) << "a viewer takes no lock";
    frame.SetHome(kHelpNode);
    EXPECT_FALSE(viewer->ActionHome()->isEnabled());

    // The link to the other document opens it here; the future is emptied.
    rt::TCustomRVItemInfo* toAppendix = LinkTo(frame, kAppendixNode);
    ASSERT_NE(toAppendix, nullptr);
    Click(frame, toAppendix);
    EXPECT_EQ(frame.Address().nodeId, kAppendixNode);
    EXPECT_EQ(viewer->GetFullCaption(), "Приложение");
    EXPECT_TRUE(viewer->ActionHome()->isEnabled());
    ASSERT_EQ(frame.History().size(), 1u);
    EXPECT_TRUE(frame.Future().empty());

    // Backspace goes back.
    QKeyEvent backspace(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
    QApplication::sendEvent(&frame, &backspace);
    EXPECT_EQ(frame.Address().nodeId, kHelpNode);
    ASSERT_EQ(frame.Future().size(), 1u);

    // The checkpoint link shows the page again at "Порядок работы" and keeps the future.
    rt::TCustomRVItemInfo* toCheckpoint = LinkTo(frame, 0);
    ASSERT_NE(toCheckpoint, nullptr);
    Click(frame, toCheckpoint);
    EXPECT_EQ(frame.Address().nodeId, 0);
    EXPECT_EQ(frame.Address().anchor, 1);
    EXPECT_EQ(frame.Address().title, "Справка");
    EXPECT_EQ(frame.History().size(), 1u);
    EXPECT_EQ(frame.Future().size(), 1u);

    viewer->ActionPrev()->trigger();
    EXPECT_EQ(frame.Address().nodeId, kHelpNode);
    viewer->ActionNext()->trigger();
    EXPECT_EQ(frame.Address().anchor, 1);
    viewer->ActionNext()->trigger();
    EXPECT_EQ(frame.Address().nodeId, kAppendixNode);
    EXPECT_FALSE(viewer->ActionNext()->isEnabled());

    viewer->ActionHome()->trigger();
    EXPECT_EQ(frame.Address().nodeId, kHelpNode);
    EXPECT_FALSE(viewer->ActionHome()->isEnabled());
    EXPECT_TRUE(frame.Future().empty());
    delete viewer;
    module->Done();
}

}  // namespace
}  // namespace pagora::test
