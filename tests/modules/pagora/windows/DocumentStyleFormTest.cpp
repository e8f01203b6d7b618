// The style-library designer on doubles: the library of a node in the page's tree grid, read-only
// until the window holds the lock; the menu, keys and drops of the tree through the styles' own
// rules; the preview of the selected style; saving with the content stamp, a refused save keeping
// the change; the window's configuration and the inspector's state stored on closing.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QMimeData>

#include "../../../support/GoldenFonts.h"
#include "../../../support/GoldenImage.h"
#include "DesignerWindowFixture.h"
#include "modules/pagora/windows/dd_doc_style.h"
#include "rtl/gui/trees/CommonClasses.h"
#include "rtl/standins/ObjectInspector.h"

namespace pagora::test {
namespace {

using style::TAbstractNode;
namespace platform = kiv::platform;

// Gives a test a kernel, a tree with one style library and the windows opened on it. The library
// has two paragraph styles under the root, "Обычный" with the text styles "Выделение" and "Код",
// and "Заголовок" with none. The fixture owns the windows, so a reference from Open is good until
// CloseWindows or the end of the test.
class StyleDesigner : public testing::Test {
protected:
    static constexpr double kNode = 601;

    void SetUp() override {
        // The windows reach their services through this global pointer, so it is set before a test
        // can open one.
        kiv::QuorvelKernel = kiv::ComPtr<kiv::IKivoraKernel>(kernel.Get());
        // The tree is found under the name "metabase"; the cast picks the interface through which
        // it is handed over as IUnknown.
        kernel->components["metabase"] = kiv::ComPtr<kiv::IUnknown>(static_cast<kiv::ITreeManipulator*>(tree.Get()));
        tree->AddNode(kNode, '2', "Стили", StyleLibraryBytes());
    }
    void TearDown() override {
        // The windows go first, because closing stores their configuration through the kernel,
        // which the next line takes away.
        windows_.clear();
        kiv::QuorvelKernel = nullptr;
    }
    TDocumentStyleForm& Open(bool locked) {
        auto* form = new TDocumentStyleForm(nullptr, {kNode, 0, 0});
        // Ownership passes to the list at once, so the window is freed even when a later step of
        // the test fails.
        windows_.emplace_back(form);
        if (locked) form->SetNodeLocked();
        // Answers the question before a deletion with yes, so that no test waits for a dialog.
        form->Page()->Root().ConfirmDelete = [](const std::string&) { return true; };
        return *form;
    }
    void CloseWindows() { windows_.clear(); }
    static TAbstractNode& Normal(TDocumentStyleForm& f) { return f.Page()->Root().Child(0); }
    static TAbstractNode& Heading(TDocumentStyleForm& f) { return f.Page()->Root().Child(1); }
    // Looks the node up by position on each call. Once "Выделение" is deleted or moved away, the
    // same call returns "Код".
    static TAbstractNode& Emphasis(TDocumentStyleForm& f) { return Normal(f).Child(0); }
    static std::vector<std::string> Captions(QMenu& menu) {
        std::vector<std::string> out;
        for (QAction* a : menu.actions())
            if (!a->isSeparator()) out.push_back(a->text().toStdString());
        return out;
    }
    // Lists the direct children only; the styles below them need a call of their own.
    static std::vector<std::string> Texts(const TAbstractNode& node) {
        std::vector<std::string> out;
        for (size_t i = 0; i < node.Count(); ++i) out.push_back(node.Child(i).Text());
        return out;
    }
    // A reference into the storage, so a read after a save sees the new bytes.
    std::vector<uint8_t>& Stored() { return kernel->session->storage->nodes[kNode].bytes; }

    QApplication& app = kiv::testing::App();
    // Declared before the tree, whose construction uses this kernel's storage; members are built
    // in the order they are written.
    kiv::ComPtr<TWindowKernel> kernel{new TWindowKernel};
    kiv::ComPtr<TDocumentTree> tree{new TDocumentTree(*kernel->session->storage)};

private:
    // Declared last, so it is destroyed first, while the application, the kernel and the tree
    // still exist.
    std::vector<std::unique_ptr<TDocumentStyleForm>> windows_;
};

TEST_F(StyleDesigner, OpensTheLibraryReadOnlyUntilItHoldsTheLock) {
    TDocumentStyleForm& form = Open(false);
    EXPECT_EQ(kernel->config->loaded, std::vector<int32_t>{kDocumentStyleConfiguration});
    EXPECT_EQ(kernel->config->placesApplied, 1);
    EXPECT_EQ(Texts(form.Page()->Root()), (std::vector<std::string>{"Обычный", "Заголовок"}));
    // Two rows for four styles: the grid counts the paragraph styles and not the two text styles
    // below "Обычный".
    EXPECT_EQ(form.Page()->Rows().Count(), 2);
    EXPECT_TRUE(form.Page()->Root().ReadOnly());
    EXPECT_TRUE(form.GetFullCaption().endsWith(" <только чтение>")) << form.GetFullCaption().toStdString();
    EXPECT_TRUE(form.InspectorPanel()->isHidden());
    EXPECT_EQ(form.MainMenu()->windowTitle(), "Меню");

    // The lock arrives while the window is open. The same window must become editable and lose the
    // caption's suffix without being opened again.
    form.SetNodeLocked();
    EXPECT_TRUE(form.Locked());
    EXPECT_FALSE(form.Page()->Root().ReadOnly());
    EXPECT_FALSE(form.GetFullCaption().contains("только чтение"));

    // Starts at -1 so that the 0 checked below must come from the call.
    double node = -1;
    std::string name, caption;
    form.GetDesignerInfo(node, name, caption);
    EXPECT_EQ(node, 0);
    EXPECT_EQ(name, "Настройка стиля документа");
    EXPECT_EQ(caption, "Настройка стиля документа");
    kiv::ComPtr<kiv::ICommonDesigner> designer;
    ASSERT_EQ(form.QueryInterface(kiv::ICommonDesigner::IID, reinterpret_cast<void**>(designer.Put())),
              kiv::S_OK);
    kiv::ComPtr<kiv::IObjectInspectorHost> host;
    EXPECT_EQ(form.QueryInterface(kiv::IObjectInspectorHost::IID, reinterpret_cast<void**>(host.Put())),
              kiv::S_OK);
}

TEST_F(StyleDesigner, AReadOnlyLibraryChangesByNoMenuKeyOrSaveButCopies) {
    TDocumentStyleForm& form = Open(false);
    TDocumentStylePage& page = *form.Page();
    // Emptied first, so that whatever is found after Ctrl+C was put there by this test.
    QGuiApplication::clipboard()->clear();
    // Covers the three kinds of node: the root, a paragraph style and a text style.
    for (TAbstractNode* node : std::vector<TAbstractNode*>{&page.Root(), &Normal(form), &Emphasis(form)}) {
        page.Select(*node);
        QMenu popup;
        page.FillPopup(popup);
        EXPECT_TRUE(popup.actions().isEmpty()) << node->Text();
        // The keys are reported as handled although they change nothing; the tree checks after the
        // loop show that nothing was deleted or pasted.
        for (platform::TVirtualKey key : {platform::VK_DELETE, platform::TVirtualKey('V')})
            EXPECT_TRUE(page.ClipboardKey(key, platform::ssCtrl));
    }
    EXPECT_EQ(Texts(page.Root()), (std::vector<std::string>{"Обычный", "Заголовок"}));
    EXPECT_EQ(Normal(form).Count(), 2u);
    page.Select(Normal(form));
    EXPECT_TRUE(page.ClipboardKey('C', platform::ssCtrl));
    const QMimeData* held = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(held, nullptr);
    EXPECT_FALSE(held->formats().isEmpty()) << "Ctrl+C copies from a read-only library";
    page.Select(page.Root());
    // The clipboard now holds a paragraph style, which the root accepts in a locked window, so the
    // unchanged count is due to the read-only state and not to an unsuitable clipboard.
    EXPECT_TRUE(page.ClipboardKey('V', platform::ssCtrl));
    EXPECT_EQ(page.Root().Count(), 2u);

    // In a read-only library even a report from the inspector does not set the modified flag, so
    // saving stays off.
    form.PropertyChanged();
    EXPECT_FALSE(form.IsModified());
    EXPECT_FALSE(form.ActionSave()->isEnabled());
    EXPECT_FALSE(form.CanSave());
    // The action and then the shortcut are tried in turn; neither may leave an entry among the
    // writes.
    form.ActionSave()->trigger();
    EXPECT_TRUE(kernel->session->storage->writeStamps.empty());
    form.ProcessShortCut('S', platform::ssCtrl);
    EXPECT_TRUE(kernel->session->storage->writeStamps.empty());
}

TEST_F(StyleDesigner, KeysOfTheTreeActOnlyWithExactlyCtrl) {
    TDocumentStyleForm& form = Open(true);
    TDocumentStylePage& page = *form.Page();
    struct Case {
        platform::TVirtualKey key;
        platform::TShiftState shift;
        bool handled;
    };
    // Ctrl must be the sole modifier: adding Shift or Alt, or leaving Ctrl out, passes the key on,
    // and so does a letter that the tree has no use for.
    const Case cases[] = {
        {platform::VK_DELETE, platform::ssCtrl, true},
        {'C', platform::ssCtrl, true},
        {'V', platform::ssCtrl, true},
        {platform::VK_DELETE, platform::ssCtrl | platform::ssShift, false},
        {'C', platform::ssCtrl | platform::ssAlt, false},
        {'V', 0, false},
        {platform::VK_DELETE, 0, false},
        {'X', platform::ssCtrl, false},
    };
    for (const Case& c : cases) EXPECT_EQ(page.ClipboardKey(c.key, c.shift), c.handled) << c.key << "/" << int(c.shift);
}

TEST_F(StyleDesigner, CopyPasteAndDeleteThroughTheKeys) {
    TDocumentStyleForm& form = Open(true);
    TDocumentStylePage& page = *form.Page();
    page.Select(Normal(form));
    page.ClipboardKey('C', platform::ssCtrl);
    page.Select(Heading(form));
    page.ClipboardKey('V', platform::ssCtrl);
    // The paste is refused because a paragraph style may stand only under the root; its target
    // stays without children.
    EXPECT_EQ(Heading(form).Count(), 0u) << "a paragraph style takes no paragraph style";
    page.Select(page.Root());
    page.ClipboardKey('V', platform::ssCtrl);
    // On the root the same clipboard is accepted, and the copy goes to the end with "Копия "
    // before its name.
    EXPECT_EQ(Texts(page.Root()), (std::vector<std::string>{"Обычный", "Заголовок", "Копия Обычный"}));
    // The styles inside the copied one come along and get the prefix too.
    EXPECT_EQ(Texts(page.Root().Child(2)), (std::vector<std::string>{"Копия Выделение", "Копия Код"}));
    page.Select(Emphasis(form));
    page.ClipboardKey(platform::VK_DELETE, platform::ssCtrl);
    EXPECT_EQ(Texts(Normal(form)), std::vector<std::string>{"Код"});
    // "Код" has moved up to position 0, and the selection goes to it, so the page does not keep
    // pointing at the deleted node.
    EXPECT_EQ(&page.Selected(), &Normal(form).Child(0));
    EXPECT_TRUE(form.IsModified());
    EXPECT_TRUE(form.ActionSave()->isEnabled());
}

TEST_F(StyleDesigner, ThePopupAddsStylesThroughTheNodesMenu) {
    TDocumentStyleForm& form = Open(true);
    TDocumentStylePage& page = *form.Page();
    // Keeps clipboard contents left by another test from influencing the menu.
    QGuiApplication::clipboard()->clear();
    QMenu popup;
    page.Select(page.Root());
    page.FillPopup(popup);
    EXPECT_EQ(Captions(popup), std::vector<std::string>{"Добавить параграф"});
    popup.actions().front()->trigger();
    ASSERT_EQ(page.Root().Count(), 3u);
    TAbstractNode& added = page.Root().Child(2);
    EXPECT_EQ(added.NodeType(), style::kParaStyleType);
    // The new style becomes the selected one, so the next menu belongs to it and not to the root.
    EXPECT_EQ(&page.Selected(), &added);
    // Filling the same menu again has to replace its entries. If they were appended, the first one
    // would still be "Добавить параграф" and the check below would fail.
    page.FillPopup(popup);
    const std::vector<std::string> menu = Captions(popup);
    ASSERT_FALSE(menu.empty());
    EXPECT_EQ(menu.front(), "Добавить шрифт");
    popup.actions().front()->trigger();
    ASSERT_EQ(added.Count(), 1u);
    EXPECT_EQ(added.Child(0).NodeType(), style::kFontStyleType);
    EXPECT_TRUE(form.ActionSave()->isEnabled());
}

TEST_F(StyleDesigner, DropsOfferTheMenuOnlyWhereTheTargetTakesTheStyle) {
    TDocumentStyleForm& form = Open(true);
    TDocumentStylePage& page = *form.Page();
    struct Case {
        const char* name;
        // Functions, so the nodes are looked up when a case runs; the lambdas spell out the
        // reference type because they would otherwise return a copy.
        std::function<TAbstractNode&()> dragged, target;
        bool offered;
    };
    // A text style may go onto another paragraph style, but not onto a text style or the root, and
    // a paragraph style goes onto no paragraph style, itself included.
    const Case cases[] = {
        {"text style on a paragraph style", [&]() -> TAbstractNode& { return Emphasis(form); },
         [&]() -> TAbstractNode& { return Heading(form); }, true},
        {"text style on another text style", [&]() -> TAbstractNode& { return Emphasis(form); },
         [&]() -> TAbstractNode& { return Normal(form).Child(1); }, false},
        {"text style on the root", [&]() -> TAbstractNode& { return Emphasis(form); },
         [&]() -> TAbstractNode& { return page.Root(); }, false},
        {"paragraph style on a paragraph style", [&]() -> TAbstractNode& { return Heading(form); },
         [&]() -> TAbstractNode& { return Normal(form); }, false},
        {"a style on itself", [&]() -> TAbstractNode& { return Heading(form); },
         [&]() -> TAbstractNode& { return Heading(form); }, false},
    };
    for (const Case& c : cases) {
        // The dragged style is the selected one, so it has to be selected before a target is
        // tried.
        page.Select(c.dragged());
        // Asks for the verdict alone; PrepareDrop on the next line must agree with it and also
        // fills the menu and remembers the target.
        EXPECT_EQ(page.DropAccepted(&c.target()), c.offered) << c.name;
        EXPECT_EQ(page.PrepareDrop(&c.target()), c.offered) << c.name;
        if (!c.offered) {
            // The accepted case runs first and leaves a filled menu, so these checks also prove
            // that a refusal empties it and forgets the target.
            EXPECT_TRUE(page.DropMenu().actions().isEmpty()) << c.name;
            EXPECT_EQ(page.DropTarget(), nullptr) << c.name;
            continue;
        }
        EXPECT_EQ(Captions(page.DropMenu()), (std::vector<std::string>{"перенести", "копировать", "создать ярлык"}));
        std::vector<int> images;
        for (QAction* a : page.DropMenu().actions())
            images.push_back(a->property(kiv::TMenuModifier::kImageIndexProperty).toInt());
        // The icons are kept as a property on the actions, and their order must match the
        // captions: move, copy, link.
        EXPECT_EQ(images, (std::vector<int>{kDropMoveImage, kDropCopyImage, kDropLinkImage}));
    }
    // A drop that hits no node arrives as null and must be refused.
    EXPECT_FALSE(page.PrepareDrop(nullptr));
}

TEST_F(StyleDesigner, TheDropMenuMovesCopiesAndLinks) {
    struct Case {
        TStyleDrop what;
        std::vector<std::string> normal, heading;
    };
    // Moving takes "Выделение" away from its old parent; copying and linking leave it there and
    // add a child with a prefixed name under "Заголовок".
    const Case cases[] = {
        {TStyleDrop::Move, {"Код"}, {"Выделение"}},
        {TStyleDrop::Copy, {"Выделение", "Код"}, {"Копия Выделение"}},
        {TStyleDrop::Link, {"Выделение", "Код"}, {"ссылка на Выделение"}},
    };
    for (const Case& c : cases) {
        // A new window for each case. Nothing is saved in between, so each one loads the same
        // library.
        TDocumentStyleForm& form = Open(true);
        TDocumentStylePage& page = *form.Page();
        page.Select(Emphasis(form));
        ASSERT_TRUE(page.PrepareDrop(&Heading(form)));
        // The enum value serves as the position in the menu, so the order of TStyleDrop and that
        // of the entries have to stay the same.
        page.DropMenu().actions()[static_cast<int>(c.what)]->trigger();
        EXPECT_EQ(Texts(Normal(form)), c.normal) << static_cast<int>(c.what);
        EXPECT_EQ(Texts(Heading(form)), c.heading) << static_cast<int>(c.what);
        EXPECT_EQ(page.DropTarget(), nullptr);
        EXPECT_TRUE(form.IsModified());
        if (c.what == TStyleDrop::Link) {
            auto* link = dynamic_cast<style::TSymLinkNode*>(&Heading(form).Child(0));
            ASSERT_NE(link, nullptr);
            // The link points at the original style itself, which is still the first child of
            // "Обычный".
            EXPECT_EQ(link->Refer(), &Emphasis(form));
        }
        CloseWindows();
    }
}

TEST_F(StyleDesigner, ThePreviewShowsTheSelectedStyleWithItsParagraph) {
    TDocumentStyleForm& form = Open(true);
    TDocumentStylePage& page = *form.Page();
    auto& normal = dynamic_cast<style::TParaStyleNode&>(Normal(form));
    // Alignment, size and left margin are set on the paragraph style, and the text style below
    // sets only its font name, so the preview has to merge the two.
    normal.SetAlign(style::THAlign::haCenter);
    normal.Font().SetFontSize("14");
    normal.Margins().SetLeft("20");
    auto& emphasis = dynamic_cast<style::TFontStyleNode&>(Emphasis(form));
    emphasis.Font().SetFontName("Liberation Serif");
    page.Select(emphasis);

    const rt::TRVStyle& sheet = form.PreviewStyle();
    // Stops the test if the sheet is too short, as entries 0 and 1 are read below. Entry 0 is a
    // fixed standard style and entry 1 is built from the selection.
    ASSERT_GE(sheet.TextStyles.size(), 2u);
    ASSERT_GE(sheet.ParaStyles.size(), 2u);
    ASSERT_GE(sheet.ListStyles.size(), 2u);
    EXPECT_EQ(sheet.TextStyles[0].StyleName, "Normal text");
    EXPECT_EQ(sheet.TextStyles[0].Size, 8);
    EXPECT_EQ(sheet.TextStyles[0].Color, 0x00FFFFu);
    EXPECT_EQ(sheet.TextStyles[0].BackColor, rt::clBlack);
    EXPECT_EQ(sheet.ParaStyles[0].StyleName, "Paragraph Style");
    // The name is the text style's own; the size of 14 comes from its paragraph style because the
    // text style sets none.
    EXPECT_EQ(sheet.TextStyles[1].FontName, "Liberation Serif");
    EXPECT_EQ(sheet.TextStyles[1].Size, 14) << "the paragraph style's size";
    EXPECT_EQ(sheet.ParaStyles[1].Alignment, rt::rvaCenter);
    EXPECT_EQ(sheet.ParaStyles[1].LeftIndent, 20);
    const rt::TCustomRVData& text = form.PreviewText();
    ASSERT_EQ(text.ItemCount(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(text.Item(i).Text(), kStylePreviewSentence);
        EXPECT_EQ(text.Item(i).StyleNo, 1);
        EXPECT_EQ(text.Item(i).ParaNo, 1);
        // Both sentences begin a paragraph of their own, so the preview can show paragraph
        // settings and not just the font.
        EXPECT_FALSE(text.Item(i).SameAsPrev);
    }

    // A changed property reaches the preview through the inspector's host.
    emphasis.Font().SetFontSize("9");
    form.PropertyChanged();
    // The text style now has its own size, 9, which takes precedence over the paragraph's 14.
    EXPECT_EQ(form.PreviewStyle().TextStyles[1].Size, 9);
    page.Select(Heading(form));
    EXPECT_EQ(form.PreviewStyle().TextStyles[1].FontName, page.Root().Font().Name) << "the root's font";
    // "Заголовок" sets no alignment, so left is expected; finding centre here would mean that the
    // previous selection's values had stayed behind.
    EXPECT_EQ(form.PreviewStyle().ParaStyles[1].Alignment, rt::rvaLeft);
    EXPECT_EQ(form.PreviewText().ItemCount(), 2u);
}

TEST_F(StyleDesigner, SavingStoresTheLibraryWithItsStampAndReloadsEqual) {
    TDocumentStyleForm& form = Open(true);
    dynamic_cast<style::TParaStyleNode&>(Heading(form)).SetAlign(style::THAlign::haRight);
    // Changing the node directly does not go through the inspector, so the test makes the
    // inspector's report itself.
    form.PropertyChanged();
    EXPECT_TRUE(form.IsModified());
    EXPECT_TRUE(form.CanSave());
    ASSERT_TRUE(form.ActionSave()->isEnabled());
    form.ActionSave()->trigger();
    EXPECT_FALSE(form.IsModified());
    EXPECT_FALSE(form.ActionSave()->isEnabled());
    // The write carries the stamp the library was loaded with, which the storage compares with its
    // own.
    EXPECT_EQ(kernel->session->storage->writeStamps, std::vector<int64_t>{1000});
    const std::vector<uint8_t> saved = form.Page()->Root().SaveToBytes();
    EXPECT_EQ(Stored(), saved);
    // The bytes were copied before this point, because the form they came from no longer exists
    // afterwards.
    CloseWindows();
    TDocumentStyleForm& again = Open(false);
    // Loading the stored library and writing it out again must give the same bytes, so nothing is
    // lost or reordered on the way.
    EXPECT_EQ(again.Page()->Root().SaveToBytes(), saved);
    EXPECT_EQ(dynamic_cast<style::TParaStyleNode&>(Heading(again)).Align(), style::THAlign::haRight);
}

TEST_F(StyleDesigner, ARefusedSaveRaisesTheServersTextAndKeepsTheChange) {
    TDocumentStyleForm& form = Open(true);
    Heading(form).SetDescription("Заголовок 1");
    kernel->session->storage->nodes[kNode].stamp = 5000;  // another client saved meanwhile
    try {
        form.Save();
        // ADD_FAILURE records the error and goes on, so the state after the save is still checked.
        ADD_FAILURE() << "the save was not refused";
    } catch (const std::exception& e) {
        // Looks for the part that matters, so that text around the server's message does not break
        // the test.
        EXPECT_NE(std::string(e.what()).find("изменено другим пользователем"), std::string::npos) << e.what();
    }
    // The edit must survive the refusal, and saving must remain possible for another attempt.
    EXPECT_TRUE(form.IsModified());
    EXPECT_TRUE(form.CanSave());
    EXPECT_TRUE(form.ActionSave()->isEnabled());
}

TEST_F(StyleDesigner, WithoutAnInspectorTheWindowWorksAndItsOperationsDoNothing) {
    TDocumentStyleForm& form = Open(true);
    EXPECT_EQ(form.Inspector(), nullptr);
    // Asking for the inspector when there is none must neither fail nor open an empty panel.
    form.ShowObjectInspectorWithProp("Align", true);
    EXPECT_TRUE(form.InspectorPanel()->isHidden());
    form.Page()->Select(Heading(form));
    form.PropertyChanged();
    // The modified flag belongs to the window and does not depend on having an inspector.
    EXPECT_TRUE(form.IsModified());
}

TEST_F(StyleDesigner, TheInspectorShowsTheSelectedStyleAndItsStateIsStoredOnClosing) {
    kernel->components["object_inspector"] = kiv::CreateStandInObjectInspectorFactory();
    {
        TDocumentStyleForm& form = Open(true);
        ASSERT_NE(form.Inspector(), nullptr);
        EXPECT_EQ(form.InspectorPanel()->layout()->count(), 2) << "the caption and the inspector";
        form.Page()->Select(Heading(form));
        std::vector<QObject*> shown;
        form.Inspector()->GetInspectedObjects(shown);
        EXPECT_EQ(shown, std::vector<QObject*>{&Heading(form)});
        // The font's name and size are picked from the editor's lists.
        auto* grid = dynamic_cast<kiv::TStandInObjectInspector*>(form.Inspector());
        ASSERT_NE(grid, nullptr);
        for (const char* path : {"Font.FontName", "Font.FontSize"})
            EXPECT_NE(qobject_cast<QComboBox*>(grid->ValueWidget(path)), nullptr) << path;
        form.ShowObjectInspectorWithProp("Align", false);
        EXPECT_FALSE(form.InspectorPanel()->isHidden());
        form.ActionObjectInspector()->trigger();
        form.Inspector()->GetInspectedObjects(shown);
        // The action turns the inspector from the selected "Заголовок" to the root. The vector is
        // reused, so the call must also replace the earlier entry and not add to it.
        EXPECT_EQ(shown, std::vector<QObject*>{&form.Page()->Root()});
        // Closing is what stores the inspector's state and takes the window's place; the checks
        // after the scope read them from the configuration.
        CloseWindows();
    }
    EXPECT_FALSE(kernel->config->topics["ObjectInspector"].empty());
    EXPECT_GE(kernel->config->stores, 1);
    EXPECT_EQ(kernel->config->placesTaken, 1);
}

TEST_F(StyleDesigner, WindowWithItsPanelsAsItsGoldenImage) {
    // Has to come before the window is created, so that its layout is computed with these fonts.
    ASSERT_TRUE(kiv::test::UseGoldenFonts());
    kernel->components["object_inspector"] = kiv::CreateStandInObjectInspectorFactory();
    TDocumentStyleForm& form = Open(true);
    form.resize(760, 520);
    auto& normal = dynamic_cast<style::TParaStyleNode&>(Normal(form));
    normal.SetAlign(style::THAlign::haCenter);
    // Bold on the text style and centring on its paragraph style make both levels visible in the
    // preview of the image.
    dynamic_cast<style::TFontStyleNode&>(Emphasis(form)).Font().SetBold(style::TBoolean::bTrue);
    form.Page()->Select(Emphasis(form));
    form.ShowObjectInspectorWithProp("Font", false);
    const QImage shot = form.grab().toImage();
    EXPECT_EQ(kiv::test::GoldenImageDifference(shot, QStringLiteral("pagora/windows/style_designer.png")), 0);
    // A second drawing must match as well, so nothing in the window may change with time or with
    // being drawn.
    EXPECT_EQ(kiv::test::GoldenImageDifference(form.grab().toImage(), QStringLiteral("pagora/windows/style_designer.png")),
              0)
        << "drawn alike twice";
}

}  // namespace
}  // namespace pagora::test
