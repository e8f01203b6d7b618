// The style-library designer against kva's documents demo: "user" opens "Стили" through the
// module's edit command under the node's lock, adds a paragraph style and a text style under it
// through the tree's menu, sets the font and the alignment in the stand-in inspector, sees them in
// the preview and saves; a fresh client reads the saved library back equal. A second client that
// is offered the library read-only changes nothing: its menu is empty, Ctrl+Del and Ctrl+V do
// nothing, Ctrl+C copies and saving writes nothing.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QMimeData>

#include "WindowKvaSuite.h"
#include "modules/pagora/windows/dd_doc_style.h"
#include "rtl/intf/kernel/NodeTypes.h"
#include "rtl/standins/ObjectInspector.h"

namespace pagora::test {
namespace {

using kiv::ComPtr;
using style::TAbstractNode;
namespace platform = kiv::platform;

// The demo's library (agent/DocumentsDemo.h).
constexpr double kStylesNode = 18004;

class DocumentStyleKva : public TWindowKvaSuite {
protected:
    static void SetUpTestSuite() { StartTreeSuite(kiv::nodetype::kStyleLibrary, "styles", {"--demo-documents"}); }

    // The style designer the client's module opens for the library; nil when none.
    static TDocumentStyleForm* Edit(TClient& client, THelpModule& module) {
        return TWindowKvaSuite::Edit<TDocumentStyleForm>(client, module, kStylesNode, kStyleLibraryNodeType,
                                                         [](TDocumentStyleForm&) { return true; });
    }
    // Runs the popup item of the selected style.
    static void RunMenuItem(TDocumentStylePage& page, const std::string& caption) {
        QMenu popup;
        page.FillPopup(popup);
        for (QAction* a : popup.actions())
            if (a->text().toStdString() == caption) return a->trigger();
        ADD_FAILURE() << "no menu item " << caption;
    }
    // Picks the entry of the inspector's combo box for the property, as the user does.
    static void Pick(kiv::TStandInObjectInspector& inspector, const std::string& path, const QString& entry) {
        auto* combo = qobject_cast<QComboBox*>(inspector.ValueWidget(path));
        ASSERT_NE(combo, nullptr) << path;
        const int index = combo->findText(entry);
        ASSERT_GE(index, 0) << path << ": " << entry.toStdString();
        combo->setCurrentIndex(index);
        emit combo->activated(index);
    }
};

TEST_F(DocumentStyleKva, AUserAddsStylesSetsThemInTheInspectorAndSaves) {
    TClient user("user", kva::test::kUserPassword);
    ASSERT_TRUE(user.kernel->session);
    user.kernel->components["object_inspector"] = kiv::CreateStandInObjectInspectorFactory();
    ComPtr<THelpModule> mine{new THelpModule};
    mine->Init(user.kernel.Get());
    TDocumentStyleForm* form = Edit(user, *mine);
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->Locked());
    EXPECT_EQ(form->GetFullCaption(), "Стили");
    TDocumentStylePage& page = *form->Page();
    const size_t before = page.Root().Count();
    ASSERT_GE(before, 1u);

    {
        TClient second("user", kva::test::kUserPassword);
        ComPtr<THelpModule> theirs{new THelpModule};
        theirs->Init(second.kernel.Get());
        PressInNextTaskDialog("Только чтение");
        TDocumentStyleForm* readOnly = Edit(second, *theirs);
        ASSERT_NE(readOnly, nullptr);
        EXPECT_FALSE(readOnly->Locked());
        EXPECT_EQ(readOnly->GetFullCaption(), "Стили <только чтение>");
        TDocumentStylePage& theirPage = *readOnly->Page();
        QGuiApplication::clipboard()->clear();
        TAbstractNode& first = theirPage.Root().Child(0);
        for (TAbstractNode* node : std::vector<TAbstractNode*>{&theirPage.Root(), &first}) {
            theirPage.Select(*node);
            QMenu popup;
            theirPage.FillPopup(popup);
            EXPECT_TRUE(popup.actions().isEmpty()) << node->Text();
            theirPage.ClipboardKey(platform::VK_DELETE, platform::ssCtrl);
            theirPage.ClipboardKey('V', platform::ssCtrl);
        }
        EXPECT_EQ(theirPage.Root().Count(), before);
        theirPage.Select(first);
        theirPage.ClipboardKey('C', platform::ssCtrl);
        ASSERT_NE(QGuiApplication::clipboard()->mimeData(), nullptr);
        EXPECT_FALSE(QGuiApplication::clipboard()->mimeData()->formats().isEmpty()) << "Ctrl+C copies";
        readOnly->PropertyChanged();
        EXPECT_FALSE(readOnly->ActionSave()->isEnabled());
        readOnly->ProcessShortCut('S', platform::ssCtrl);
        EXPECT_FALSE(readOnly->IsModified());
        delete readOnly;
        theirs->Done();
    }

    kiv::QuorvelKernel = ComPtr<kiv::IKivoraKernel>(user.kernel.Get());
    page.Select(page.Root());
    RunMenuItem(page, "Добавить параграф");
    ASSERT_EQ(page.Root().Count(), before + 1);
    auto* para = dynamic_cast<style::TParaStyleNode*>(&page.Root().Child(before));
    ASSERT_NE(para, nullptr);
    EXPECT_EQ(&page.Selected(), para);
    RunMenuItem(page, "Добавить шрифт");
    ASSERT_EQ(para->Count(), 1u);
    auto* text = dynamic_cast<style::TFontStyleNode*>(&para->Child(0));
    ASSERT_NE(text, nullptr);

    auto* inspector = dynamic_cast<kiv::TStandInObjectInspector*>(form->Inspector());
    ASSERT_NE(inspector, nullptr);
    page.Select(*para);
    Pick(*inspector, "Align", QStringLiteral("по-центру"));
    EXPECT_EQ(para->Align(), style::THAlign::haCenter);
    page.Select(*text);
    auto* names = qobject_cast<QComboBox*>(inspector->ValueWidget("Font.FontName"));
    ASSERT_NE(names, nullptr) << "the font-name editor offers its list";
    ASSERT_GT(names->count(), 0);
    const QString font = names->itemText(names->count() - 1);
    Pick(*inspector, "Font.FontName", font);
    EXPECT_EQ(text->Font().FontName(), font.toStdString());
    EXPECT_TRUE(form->IsModified());
    EXPECT_TRUE(form->ActionSave()->isEnabled());
    EXPECT_EQ(form->PreviewStyle().TextStyles[1].FontName, font.toStdString());
    EXPECT_EQ(form->PreviewStyle().ParaStyles[1].Alignment, rt::rvaCenter) << "the paragraph style's alignment";

    const int64_t loaded = page.Root().ContentStamp();
    EXPECT_TRUE(form->ProcessShortCut('S', platform::ssCtrl));
    EXPECT_FALSE(form->IsModified());
    EXPECT_NE(page.Root().ContentStamp(), loaded);
    const std::vector<uint8_t> saved = page.Root().SaveToBytes();
    delete form;
    mine->Done();

    TClient fresh("admin", kva::test::kAdminPassword);
    EXPECT_EQ(fresh.Content(kStylesNode), saved);
    kiv::QuorvelKernel = ComPtr<kiv::IKivoraKernel>(fresh.kernel.Get());
    style::TRootNode again(fresh.kernel.Get(), kStylesNode);
    EXPECT_EQ(again.SaveToBytes(), saved) << "reloads equal";
    // The lock went with the window.
    TClient after("user", kva::test::kUserPassword);
    EXPECT_EQ(after.Tree().TryLockNode(kStylesNode), kiv::nlSucceed);
    after.Tree().UnlockNode(kStylesNode);
}

}  // namespace
}  // namespace pagora::test
