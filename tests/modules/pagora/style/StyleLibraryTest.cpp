// A style library's tree: its stored bytes and their round trip (links before and after their
// targets), the clipboard block and pasting it, menus and actions by node kind and read-only
// state, inherited values and the styles filled from them, deleting and what it selects, and
// outside data that the reader refuses.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QClipboard>
#include <QMetaProperty>
#include <QVariant>
#include <algorithm>
#include <functional>
#include <set>

#include "../../../QtTestApp.h"
#include "../MenuRecorder.h"
#include "modules/pagora/style/dd_doc_style_nodes.h"
#include "rtl/tools/objects/ZvSystem.h"
#include "rtl/tools/streams/ClipboardStream.h"

namespace pagora::style {
namespace {

using test::TMenuRecorder;

// What the tree's view was asked to do.
class TViewRecorder : public IStyleTreeView {
public:
    // Requests are kept in call order, so back() is the latest. A recorded node may since have
    // been deleted, so the pointers are meant for comparing, not for following.
    std::vector<TAbstractNode*> selected;
    std::vector<TAbstractNode*> edited;
    void StructureChanged(TAbstractNode&) override {}
    void Select(TAbstractNode& node) override { selected.push_back(&node); }
    void EditText(TAbstractNode& node) override { edited.push_back(&node); }
    void Repaint(TAbstractNode&) override {}
};

kiv::TFont BaseFont() {
    kiv::TFont font;
    font.Name = "Arial";
    font.Size = 10;
    font.Color = 0x111111;
    return font;
}

// root "Стили" (Arial 10, centred, first indent 20, white background)
//   "Обычный" (left indent 10): "Жирный" (bold), "Ссылка" (hyperlink, red), a link to "Крупный"
//   "Заголовок" (size 16): "Крупный" (size 18), a link to "Жирный"
struct TLibrary {
    // The node pointers below refer into this tree and go stale when their node or one of its
    // ancestors is deleted.
    TRootNode root;
    TParaStyleNode* normal = nullptr;
    TFontStyleNode* bold = nullptr;
    TFontStyleNode* jump = nullptr;
    TSymLinkNode* forward = nullptr;
    TParaStyleNode* heading = nullptr;
    TFontStyleNode* large = nullptr;
    TSymLinkNode* backward = nullptr;

    TLibrary() {
        // Stays true after construction, so tests can edit at once; those on read-only behaviour
        // clear it themselves.
        root.CanModify = true;
        root.SetDescription("Стили");
        root.SetFont(BaseFont());
        root.SetAlign(rt::rvaCenter);
        root.SetFirstMargin("20");
        root.SetBgColor(0xFFFFFF);
        normal = Para("Обычный");
        normal->Margins().SetLeft("10");
        bold = Text(*normal, "Жирный");
        bold->Font().SetBold(TBoolean::bTrue);
        jump = Text(*normal, "Ссылка");
        jump->SetJump(TBoolean::bTrue);
        jump->Font().SetColor(0x0000FF);
        heading = Para("Заголовок");
        heading->Font().SetFontSize("16");
        large = Text(*heading, "Крупный");
        large->Font().SetFontSize("18");
        // Links come last because AddSymLink needs its target to exist. `forward` sits in the
        // first paragraph and points into the second, so a reader meets it before its target;
        // `backward` is the other way round. Together they cover both orders.
        forward = static_cast<TSymLinkNode*>(normal->AddSymLink(*large));
        backward = static_cast<TSymLinkNode*>(heading->AddSymLink(*bold));
    }
    TParaStyleNode* Para(const std::string& name) {
        // The cast matches the type passed to AddNode; changing one without the other would give a
        // wrong pointer.
        auto* p = static_cast<TParaStyleNode*>(root.AddNode(kParaStyleType));
        p->SetDescription(name);
        return p;
    }
    static TFontStyleNode* Text(TParaStyleNode& para, const std::string& name) {
        auto* t = static_cast<TFontStyleNode*>(para.AddNode(kFontStyleType));
        t->SetDescription(name);
        return t;
    }
};

// A node's record as the format spells it out: id (unless a copy), text, children, properties.
struct TRecord {
    using TChildren = std::vector<std::pair<int32_t, std::vector<uint8_t>>>;
    using TProps = std::function<void(kiv::TTaggedWriter&)>;
    // Zero leaves the id tag out altogether, as the clipboard form of a copied node does.
    int32_t id = 0;  // 0: a copy, no id
    std::string text;
    TChildren children;
    TProps props;
    int32_t refer = 0;

    TRecord(int32_t i, std::string t, TChildren c = {}, TProps p = {}, int32_t r = 0)
        : id(i), text(std::move(t)), children(std::move(c)), props(std::move(p)), refer(r) {}

    std::vector<uint8_t> Bytes() const {
        // The order of the writes is part of the format under test: id under tag 3, text under 4,
        // the children, the properties under 2, and a link's target under 5. Moving one of them
        // changes the expected bytes.
        kiv::TMemoryTaggedWriter w;
        if (id != 0) w.PutInt(3, id);
        w.PutString(4, text);
        for (const auto& [type, record] : children) {
            // A child is its type under tag 1, followed directly by its record as a stream. An
            // empty record leaves the type standing alone, which the tests of refused data rely on
            // to build minimal nodes.
            w.PutInt(1, type);
            if (!record.empty()) w.PutStream(std::span<const uint8_t>(record));
        }
        if (props) {
            // The properties are gathered in a writer of their own and embedded as one block. A
            // node with nothing set has no block at all, not an empty one.
            kiv::TMemoryTaggedWriter p;
            props(p);
            w.PutStream(2, p);
        }
        if (refer != 0) w.PutInt(5, refer);
        return w.ToByteArray();
    }
};

std::vector<uint8_t> NormalRecord(const TLibrary& lib, bool copy) {
    // A copy loses the paragraph's own id, while the children keep theirs inside the block. The
    // numbers in the property writers are property ids: 3 is bold, 6 the colour, 9 the hyperlink
    // flag and 34 the left indent.
    return TRecord{copy ? 0 : lib.normal->ID(),
                   "Обычный",
                   {{1, TRecord{lib.bold->ID(), "Жирный", {}, [](auto& p) { p.PutBool(3, true); }}.Bytes()},
                    {1, TRecord{lib.jump->ID(), "Ссылка", {}, [](auto& p) {
                                    p.PutInt(6, 0x0000FF);
                                    p.PutBool(9, true);
                                }}.Bytes()},
                    {0, TRecord{lib.forward->ID(), "ссылка на Крупный", {}, {}, lib.large->ID()}.Bytes()}},
                   [](auto& p) { p.PutInt(34, 10); }}
        .Bytes();
}

std::vector<uint8_t> LibraryRecord(const TLibrary& lib) {
    // The same shape for the second paragraph: size 16 on the paragraph, 18 on its text style, and
    // a link whose record ends with the id of "Жирный" from the first paragraph.
    const auto heading =
        TRecord{lib.heading->ID(),
                "Заголовок",
                {{1, TRecord{lib.large->ID(), "Крупный", {}, [](auto& p) { p.PutInt(2, 18); }}.Bytes()},
                 {0, TRecord{lib.backward->ID(), "ссылка на Жирный", {}, {}, lib.bold->ID()}.Bytes()}},
                [](auto& p) { p.PutInt(2, 16); }}
            .Bytes();
    // The root's properties are expected in the order 8, 32, 33, 7, which is not ascending.
    // Sorting them would break the byte comparison.
    return TRecord{lib.root.ID(),
                   "Стили",
                   {{2, NormalRecord(lib, false)}, {2, heading}},
                   [](auto& p) {
                       p.PutFont(8, BaseFont());
                       p.PutInt(32, rt::rvaCenter);
                       p.PutInt(33, 20);
                       p.PutColor(7, 0xFFFFFF);
                   }}
        .Bytes();
}

TEST(StyleLibrary, TheStoredBytesSpellOutEveryNodeInTreeOrder) {
    TLibrary lib;
    // The expected bytes are composed tag by tag without the tree, so a changed tag or order shows
    // up here even when writer and reader changed together and a round trip would still pass.
    EXPECT_EQ(lib.root.SaveToBytes(), LibraryRecord(lib));
}

TEST(StyleLibrary, ARoundTripKeepsIdsDescriptionsPropertiesAndBothLinks) {
    TLibrary lib;
    const std::vector<uint8_t> bytes = lib.root.SaveToBytes();
    TRootNode read;
    read.LoadFromBytes(bytes);
    // Equal bytes cover ids, texts, properties and link targets at once; the checks that follow
    // look at the same values through the accessors.
    EXPECT_EQ(read.SaveToBytes(), bytes);
    // Filling the tree from bytes is not an edit, so a freshly read library has nothing to save.
    EXPECT_FALSE(read.Modified());
    EXPECT_EQ(read.Text(), "Стили");
    EXPECT_EQ(read.Align(), rt::rvaCenter);
    EXPECT_EQ(read.FirstMargin(), "20");
    EXPECT_EQ(read.BgColor(), 0xFFFFFFu);
    EXPECT_EQ(read.Font().Name, "Arial");
    auto* bold = dynamic_cast<TFontStyleNode*>(read.FindNode(lib.bold->ID()));
    auto* large = dynamic_cast<TFontStyleNode*>(read.FindNode(lib.large->ID()));
    ASSERT_TRUE(bold && large);
    EXPECT_EQ(bold->Text(), "Жирный");
    EXPECT_EQ(bold->Font().Bold(), TBoolean::bTrue);
    EXPECT_EQ(large->Font().FontSize(), "18");
    // The link read before its target keeps it as well as the one read after.
    auto* forward = dynamic_cast<TSymLinkNode*>(read.FindNode(lib.forward->ID()));
    // Refer must yield the node of the newly read tree, so both links are compared with what
    // FindNode returned from it.
    auto* backward = dynamic_cast<TSymLinkNode*>(read.FindNode(lib.backward->ID()));
    ASSERT_TRUE(forward && backward);
    EXPECT_EQ(forward->Refer(), large);
    EXPECT_EQ(backward->Refer(), bold);
}

TEST(StyleLibrary, ReadIdsMoveTheCounterPastThem) {
    TRootNode read;
    read.CanModify = true;
    // The paragraph arrives with id 900000, far above what a new tree would have handed out.
    // Without moving the counter, a later node could get an id already in use, and FindNode and
    // the links could not tell the two apart.
    read.LoadFromBytes(TRecord{1, "Стили", {{2, TRecord{900000, "Обычный"}.Bytes()}}}.Bytes());
    EXPECT_GT(read.AddNode(kParaStyleType)->ID(), 900000);
}

TEST(StyleLibrary, TheClipboardBlockIsTheTypeAndTheRecordWithoutItsOwnId) {
    // The clipboard is shared by the whole process, so leftovers of an earlier test are removed
    // first.
    kiv::testing::App().clipboard()->clear();
    TLibrary lib;
    // The node type, 2 for a paragraph style, as a four-byte integer with the low byte first. The
    // record follows without a length.
    std::vector<uint8_t> expected{2, 0, 0, 0};
    const std::vector<uint8_t> record = NormalRecord(lib, true);
    expected.insert(expected.end(), record.begin(), record.end());
    EXPECT_EQ(lib.normal->ClipboardBytes(), expected);

    ASSERT_TRUE(lib.normal->CanPerformAction(kActionCopy));
    lib.normal->PerformAction(kActionCopy);
    QBuffer held;
    // Read back under the registered format name, so the test covers the way through the system
    // clipboard as well as the bytes.
    kiv::GetClipboardMemoryStream(kiv::RegisterClipboardFormat(kStyleNodeClipboardFormat), held);
    EXPECT_EQ(std::vector<uint8_t>(held.data().begin(), held.data().end()), expected);
}

// The actions as the designer reaches them.
kiv::ComPtr<kiv::IClipboardAction> Actions(TAbstractNode& node) {
    // QueryInterface adds a reference that the ComPtr gives back. The check is an EXPECT because
    // the fatal ASSERT form cannot be used in a function that returns a value.
    kiv::ComPtr<kiv::IClipboardAction> actions;
    EXPECT_EQ(node.QueryInterface(kiv::IClipboardAction::IID, reinterpret_cast<void**>(actions.Put())), kiv::S_OK);
    return actions;
}

TEST(StyleLibrary, APastedParagraphStyleIsACopyWithNewIdsUnderTheRootOnly) {
    kiv::testing::App().clipboard()->clear();
    TLibrary lib;
    // With an empty clipboard even the root refuses. After the copy below it accepts, while a
    // paragraph and a text style still refuse, since a paragraph style belongs directly under the
    // root.
    EXPECT_FALSE(Actions(lib.root)->CanPerformAction(kActionPaste));
    Actions(*lib.normal)->PerformAction(kActionCopy);
    EXPECT_FALSE(lib.heading->CanPerformAction(kActionPaste));
    EXPECT_FALSE(lib.bold->CanPerformAction(kActionPaste));
    ASSERT_TRUE(Actions(lib.root)->CanPerformAction(kActionPaste));
    // The paste entry is present because the clipboard now holds a fitting block; with an empty
    // clipboard the root's menu ends at the separator.
    kiv::ComPtr<TMenuRecorder> menu(new TMenuRecorder);
    lib.root.ModifyDesignerMenu(menu.Get());
    EXPECT_EQ(menu->shown, (std::vector<std::pair<std::string, int32_t>>{
                                 {"Добавить параграф", -2}, {"-", 0}, {"Вставить\tCtrl+V", kImagePaste}}));
    const size_t before = lib.root.Count();
    Actions(lib.root)->PerformAction(kActionPaste);
    ASSERT_EQ(lib.root.Count(), before + 1);
    // The pasted node is appended, so the old count is its index.
    TAbstractNode& copy = lib.root.Child(before);
    EXPECT_EQ(copy.Text(), "Копия Обычный");
    ASSERT_EQ(copy.Count(), 3u);
    // The prefix goes on the descendants too, not just on the pasted paragraph.
    const std::string texts[] = {"Копия Жирный", "Копия Ссылка", "Копия ссылка на Крупный"};
    // insert reports false for an id the set already holds. Adding the copies to the same set
    // therefore catches a clash with the originals and also two copies sharing one id.
    std::set<int32_t> ids{lib.root.ID(), lib.normal->ID(), lib.bold->ID(), lib.jump->ID(), lib.forward->ID()};
    EXPECT_TRUE(ids.insert(copy.ID()).second);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(copy.Child(i).Text(), texts[i]);
        EXPECT_TRUE(ids.insert(copy.Child(i).ID()).second) << texts[i];
    }
    // The target lies outside the copied paragraph, so the copied link still points at the
    // original node.
    EXPECT_EQ(static_cast<TSymLinkNode&>(copy.Child(2)).Refer(), lib.large);
    EXPECT_TRUE(lib.root.Modified());
}

// The captions and images of each kind's menu, and the actions allowed.
TEST(StyleLibrary, MenusAndActionsFollowTheNodeKindAndReadOnlyState) {
    kiv::testing::App().clipboard()->clear();
    using Menu = std::vector<std::pair<std::string, int32_t>>;
    // The entries shared by paragraph and text styles; a paragraph puts its own add command in
    // front of them.
    const Menu editable = {{"-", 0},
                           {"Переименовать\tF2", -1},
                           {"-", 0},
                           {"Копировать\tCtrl+C", kImageCopy},
                           {"Удалить стиль\tCtrl+Del", kImageDelete}};
    struct Case {
        const char* name;
        bool canModify;
        // A function instead of a pointer, because each case builds a library of its own and the
        // node exists only then.
        std::function<TAbstractNode&(TLibrary&)> node;
        Menu menu;
        bool copy;
    };
    auto with = [](Menu head, const Menu& tail) {
        head.insert(head.end(), tail.begin(), tail.end());
        return head;
    };
    // A link can be renamed and deleted but not copied. Read-only paragraph and text styles have
    // an empty menu, yet copying stays allowed since it changes nothing.
    const Case cases[] = {
        {"root", true, [](TLibrary& l) -> TAbstractNode& { return l.root; }, {{"Добавить параграф", -2}, {"-", 0}}, false},
        {"paragraph", true, [](TLibrary& l) -> TAbstractNode& { return *l.normal; },
         with({{"Добавить шрифт", -1}}, editable), true},
        {"text", true, [](TLibrary& l) -> TAbstractNode& { return *l.bold; }, editable, true},
        {"link", true, [](TLibrary& l) -> TAbstractNode& { return *l.forward; },
         {{"-", 0}, {"Переименовать\tF2", -1}, {"-", 0}, {"Удалить стиль\tCtrl+Del", kImageDelete}}, false},
        {"read-only root", false, [](TLibrary& l) -> TAbstractNode& { return l.root; }, {}, false},
        {"read-only paragraph", false, [](TLibrary& l) -> TAbstractNode& { return *l.normal; }, {}, true},
        {"read-only text", false, [](TLibrary& l) -> TAbstractNode& { return *l.bold; }, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TLibrary lib;
        lib.root.CanModify = c.canModify;
        TAbstractNode& node = c.node(lib);
        kiv::ComPtr<TMenuRecorder> menu(new TMenuRecorder);
        node.ModifyDesignerMenu(menu.Get());
        EXPECT_EQ(menu->shown, c.menu);
        const kiv::ComPtr<kiv::IClipboardAction> actions = Actions(node);
        EXPECT_EQ(actions->CanPerformAction(kActionCopy), c.copy);
        // Renaming and deleting need both a modifiable library and a node other than the root. The
        // menu and the actions are checked separately because shortcuts can reach an action
        // without the menu.
        EXPECT_EQ(actions->CanPerformAction(kActionRename), c.canModify && &node != &lib.root);
        EXPECT_EQ(actions->CanPerformAction(kActionDelete), c.canModify && &node != &lib.root);
        EXPECT_FALSE(actions->CanPerformAction(kActionPaste)) << "nothing on the clipboard";
    }
}

TEST(StyleLibrary, TheAddCommandAddsANodeOfItsTypeAndRenameOpensTheCellEditor) {
    TLibrary lib;
    TViewRecorder view;
    lib.root.SetView(&view);
    kiv::ComPtr<TMenuRecorder> menu(new TMenuRecorder);
    lib.normal->ModifyDesignerMenu(menu.Get());
    ASSERT_EQ(menu->entries.front().caption, "Добавить шрифт");
    menu->entries.front().click(nullptr);
    ASSERT_EQ(lib.normal->Count(), 4u);
    // The paragraph started with three children, two text styles and a link, so the new one stands
    // at index 3.
    TAbstractNode& added = lib.normal->Child(3);
    EXPECT_EQ(added.NodeType(), kFontStyleType);
    // A new node has no description and shows the word for its type with its id, for example
    // "шрифт12" for id 12.
    EXPECT_EQ(added.Text(), "шрифт" + std::to_string(added.ID()));
    EXPECT_EQ(view.selected.back(), &added);
    added.PerformAction(kActionRename);
    EXPECT_EQ(view.edited, std::vector<TAbstractNode*>{&added});
    // `view` is destroyed before `lib`, as locals go in reverse order, so the root must drop its
    // pointer first.
    lib.root.SetView(nullptr);
}

TEST(StyleLibrary, DeletingSelectsThePreviousSiblingElseTheNextElseTheParent) {
    TLibrary lib;
    TViewRecorder view;
    lib.root.SetView(&view);
    std::vector<std::string> asked;
    // Answers in the user's place and records the question, so the wording and the number of
    // questions can be checked.
    lib.root.ConfirmDelete = [&asked](const std::string& text) {
        asked.push_back(text);
        return true;
    };
    // The root now has three children: "Обычный", "Заголовок" and this one. Removing the first
    // leaves no previous sibling, so the next one is selected.
    TAbstractNode* third = lib.root.AddNode(kParaStyleType);
    // The first of three: the new first child.
    lib.normal->PerformAction(kActionDelete);
    EXPECT_EQ(asked, std::vector<std::string>{"Удалить стиль \"Обычный\"?"});
    ASSERT_EQ(lib.root.Count(), 2u);
    EXPECT_EQ(view.selected.back(), lib.heading);
    // The last: its previous sibling.
    lib.root.DelNode(third);
    // Again the heading, this time as the previous sibling of the last child. Both rules lead to
    // the same node, so the two deletions have to stay separate steps.
    EXPECT_EQ(view.selected.back(), lib.heading);
    // The link that pointed into the deleted style lost its target.
    EXPECT_EQ(lib.backward->Refer(), nullptr);
    // The only child: the parent.
    TAbstractNode* only = lib.root.FindNode(lib.large->ID());
    // "Заголовок" holds "Крупный" and the link. The link goes first, which leaves "Крупный" as the
    // only child; removing that leaves no sibling, and the parent is selected.
    lib.heading->DelNode(lib.backward);
    lib.heading->DelNode(only);
    EXPECT_EQ(view.selected.back(), lib.heading);
    EXPECT_EQ(lib.heading->Count(), 0u);
    // Refused: nothing goes.
    lib.root.ConfirmDelete = [](const std::string&) { return false; };
    lib.heading->PerformAction(kActionDelete);
    // The heading is the one child left, and a refused confirmation keeps it.
    EXPECT_EQ(lib.root.Count(), 1u);
    lib.root.SetView(nullptr);
}

TEST(StyleLibrary, AStyleWithNothingSetTakesItsParagraphsValuesThenTheRoots) {
    TRootNode root;
    root.CanModify = true;
    root.SetFont(BaseFont());
    root.SetAlign(rt::rvaRight);
    auto* para = static_cast<TParaStyleNode*>(root.AddNode(kParaStyleType));
    // The paragraph sets size, bold and left indent, the root a font and an alignment, and the
    // text style nothing. Size 14 against the root's 10 shows that the nearer value wins.
    para->Font().SetFontSize("14");
    para->Font().SetBold(TBoolean::bTrue);
    para->Margins().SetLeft("7");
    auto* text = static_cast<TFontStyleNode*>(para->AddNode(kFontStyleType));
    struct Case {
        int32_t id;
        TPropValue value;
    };
    // The name and colour come from the root's font, the alignment from the root, and size, bold
    // and left indent from the paragraph. Italic, background and first indent are set nowhere and
    // come out as false, clNone and 0.
    const Case cases[] = {{prop::FontName, std::string("Arial")},
                          {prop::FontSize, 14},
                          {prop::Bold, true},
                          {prop::Italic, false},
                          {prop::Color, 0x111111},
                          {prop::BgColor, static_cast<int32_t>(rt::clNone)},
                          {prop::Align, rt::rvaRight},
                          {prop::First, 0},
                          {prop::Left, 7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(text->Inherited(c.id), c.value);
        // Inheriting is a lookup and stores nothing: the node's own value stays unset, so a later
        // change in the paragraph would still reach it.
        EXPECT_EQ(text->GetProp(c.id), TPropValue{});
    }
    rt::TFontInfo filled;
    text->FillFontStyle(filled);
    EXPECT_EQ(filled.FontName, "Arial");
    EXPECT_EQ(filled.Size, 14);
    // Style is a set of bits with bold as the lowest, so 1 means bold and nothing else.
    EXPECT_EQ(filled.Style.to_ulong(), 1u);
    EXPECT_EQ(filled.Color, 0x111111u);
    EXPECT_FALSE(filled.Jump);
    rt::TParaInfo paragraph;
    para->FillParaStyle(paragraph);
    EXPECT_EQ(paragraph.Alignment, rt::rvaRight);
    EXPECT_EQ(paragraph.LeftIndent, 7);
    // The nearest paragraph provider of a text style is its paragraph style.
    EXPECT_EQ(text->FindStyleProvider(IParaStyleProvider::IID), para);
    // The search starts at the node itself: a text style answers for fonts on its own, but for
    // paragraph values it has to go up to its parent.
    EXPECT_EQ(text->FindStyleProvider(IFontStyleProvider::IID), text);
}

TEST(StyleLibrary, SettingAPropertyMarksTheLibraryOnlyWhenTheValueChanges) {
    TLibrary lib;
    lib.root.SaveToBytes();
    TRootNode read;
    read.CanModify = true;
    // The library is read from bytes to start from an unmodified state; building it with setters
    // would have marked it already.
    read.LoadFromBytes(lib.root.SaveToBytes());
    auto* bold = static_cast<TFontStyleNode*>(read.FindNode(lib.bold->ID()));
    // Bold was stored as true, so this is no change.
    bold->Font().SetBold(TBoolean::bTrue);
    EXPECT_FALSE(read.Modified());
    // Unset and false are different values: false states "not italic" whatever the paragraph says,
    // so storing it counts as a change. The node then holds two properties, bold and italic.
    bold->Font().SetItalic(TBoolean::bFalse);
    EXPECT_TRUE(read.Modified());
    EXPECT_EQ(bold->Props().size(), 2u);
    // The inner handler checks the message and throws again, so the outer macro still sees the
    // exception and fails if none came.
    EXPECT_THROW(
        {
            try {
                bold->Font().SetFontSize(" 1x ");
            } catch (const kiv::Exception& e) {
                EXPECT_EQ(e.Message(), "Значение должно быть числом");
                throw;
            }
        },
        kiv::Exception);
    // The refused text left the size unset, which reads as an empty string. Surrounding blanks
    // alone are no error: " 12 " is stored and read back as "12".
    EXPECT_EQ(bold->Font().FontSize(), "");
    bold->Font().SetFontSize(" 12 ");
    EXPECT_EQ(bold->Font().FontSize(), "12");
}

TEST(StyleLibrary, AlignmentCodesReadAsTheirAlignments) {
    const std::pair<int32_t, THAlign> cases[] = {
        {0, THAlign::haLeft}, {1, THAlign::haRight}, {2, THAlign::haCenter}, {3, THAlign::haWidth}, {4, THAlign::haLeft}};
    for (const auto& [code, align] : cases) {
        SCOPED_TRACE(code);
        EXPECT_EQ(AlignOfCode(code), align);
        // Code 4 is outside the known range and reads as left. Left converts back to 0, so the way
        // back is checked for 0 to 3 only.
        if (code < 4) {
            EXPECT_EQ(CodeOfAlign(align), code);
        }
    }
}

// Links nested depth levels below the root.
std::vector<uint8_t> LinksNested(int depth) {
    std::vector<uint8_t> inner;
    // Wraps from the inside out. With depth 1 the loop does not run and the root holds one empty
    // link; with depth 3 it runs twice, giving a link in a link in a link. The number of levels
    // below the root is therefore exactly depth.
    for (int i = 1; i < depth; ++i) inner = TRecord{0, "l", {{0, inner}}}.Bytes();
    return TRecord{1, "Стили", {{0, inner}}}.Bytes();
}

std::vector<uint8_t> ManyParagraphs(size_t n) {
    // The content of a root without id or text, whose children are bare types with no records.
    // That is the smallest input per node, so the count limit is reached without large data.
    kiv::TMemoryTaggedWriter w;
    for (size_t i = 0; i < n; ++i) w.PutInt(1, kParaStyleType);
    return w.ToByteArray();
}

TEST(StyleLibrary, OutsideDataTheReaderRefusesLeavesTheLibraryAsItWas) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        // Chooses the expected kind of error as well: with a message the style tree itself
        // refuses, with nullptr the tagged reader does.
        const char* message;  // nullptr: the reader's own error
    };
    const Case cases[] = {
        {"unknown type", TRecord{1, "x", {{7, {}}}}.Bytes(), "Встретился контент узла стиля неизвестного типа \"7\""},
        {"text style under the root", TRecord{1, "x", {{1, {}}}}.Bytes(),
         "Встретился контент узла стиля неизвестного типа \"1\""},
        {"65 levels", LinksNested(65), nullptr},
        {"100,001 nodes", ManyParagraphs(100001), nullptr},
    };
    // A filled library is used in every case, since leaving an empty one unchanged would prove
    // little.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TLibrary lib;
        const std::vector<uint8_t> before = lib.root.SaveToBytes();
        try {
            lib.root.LoadFromBytes(c.bytes);
            ADD_FAILURE() << "read";
        } catch (const kiv::TaggedReaderException&) {
            // This handler stands first so that the reader's error is told apart from a general
            // kiv::Exception, which must carry the message of the case.
            EXPECT_EQ(c.message, nullptr);
        } catch (const kiv::Exception& e) {
            ASSERT_NE(c.message, nullptr) << e.what();
            EXPECT_STREQ(e.what(), c.message);
        }
        // Byte equality shows that a failed load neither cleared the old tree nor left part of the
        // new one in it.
        EXPECT_EQ(lib.root.SaveToBytes(), before);
    }
    // The limits themselves are read.
    TRootNode deep;
    // One step below the refused inputs: 64 levels pass where 65 fail, and 100000 nodes pass where
    // 100001 fail. A changed limit has to be changed on both sides.
    EXPECT_NO_THROW(deep.LoadFromBytes(LinksNested(64)));
    TRootNode wide;
    EXPECT_NO_THROW(wide.LoadFromBytes(ManyParagraphs(100000)));
    EXPECT_EQ(wide.Count(), 100000u);
}

TEST(StyleLibrary, LinksInACircleFindNoProvider) {
    // A link to itself, and two links to each other, as outside data may hold them.
    TRootNode read;
    // Link 2 names itself as its target, 3 names 4, and 4 names 3. Each id exists in the data, so
    // the targets resolve and the circles are real once the tree is read.
    read.LoadFromBytes(TRecord{1, "Стили",
                               {{0, TRecord{2, "сама на себя", {}, {}, 2}.Bytes()},
                                {0, TRecord{3, "на вторую", {}, {}, 4}.Bytes()},
                                {0, TRecord{4, "на первую", {}, {}, 3}.Bytes()}}}
                           .Bytes());
    // A search that simply followed Refer would never end here; it has to notice the circle and go
    // on to the parent.
    for (int32_t id : {2, 3, 4}) {
        SCOPED_TRACE(id);
        TAbstractNode* link = read.FindNode(id);
        ASSERT_NE(link, nullptr);
        EXPECT_NE(static_cast<TSymLinkNode*>(link)->Refer(), nullptr);
        // The root answers for the text and paragraph styles; the circle is left.
        EXPECT_EQ(link->FindStyleProvider(IParaStyleProvider::IID), &read);
    }
}

TEST(StyleLibrary, PastedDataOfAnUnknownTypeIsRefusedAndChangesNothing) {
    TLibrary lib;
    // Just a type with no record after it: an unknown type is refused before any content is looked
    // at.
    std::vector<uint8_t> bytes{9, 0, 0, 0};
    EXPECT_THROW(lib.root.PasteBytes(bytes), kiv::Exception);
    // Here the outer type is valid and the fault sits one level down, so the refusal comes after
    // the paragraph has been accepted. The unchanged count shows that no half-read copy stays in
    // the tree.
    bytes = {2, 0, 0, 0};
    const std::vector<uint8_t> bad = TRecord{0, "x", {{5, {}}}}.Bytes();
    bytes.insert(bytes.end(), bad.begin(), bad.end());
    const size_t count = lib.root.Count();
    EXPECT_THROW(lib.root.PasteBytes(bytes), kiv::Exception);
    EXPECT_EQ(lib.root.Count(), count);
}

TEST(StyleLibrary, NodesAnswerTheDesignersInterfaces) {
    TLibrary lib;
    {
        // The inner block ends before the reference count is checked, so the interface pointers
        // have been released by then.
        kiv::ComPtr<kiv::IMenuCustomizer> menu;
        ASSERT_EQ(lib.normal->QueryInterface(kiv::IMenuCustomizer::IID, reinterpret_cast<void**>(menu.Put())), kiv::S_OK);
        kiv::ComPtr<TMenuRecorder> recorder(new TMenuRecorder);
        menu->ModifyDesignerMenu(recorder.Get());
        EXPECT_EQ(recorder->entries.front().caption, "Добавить шрифт");
        kiv::ComPtr<kiv::IClipboardAction> clip;
        EXPECT_EQ(lib.root.QueryInterface(kiv::IClipboardAction::IID, reinterpret_cast<void**>(clip.Put())), kiv::S_OK);
        // Text styles and links describe themselves; paragraph styles as text styles; the root not.
        for (TAbstractNode* node : {static_cast<TAbstractNode*>(lib.bold), static_cast<TAbstractNode*>(lib.forward),
                                    static_cast<TAbstractNode*>(lib.heading)}) {
            kiv::ComPtr<kiv::IDescribable> describable;
            ASSERT_EQ(node->QueryInterface(kiv::IDescribable::IID, reinterpret_cast<void**>(describable.Put())), kiv::S_OK);
            EXPECT_EQ(describable->GetDescription(), node->Text());
        }
        kiv::ComPtr<kiv::IDescribable> none;
        // The root refuses this interface, so `none` receives nothing that would need releasing.
        EXPECT_NE(lib.root.QueryInterface(kiv::IDescribable::IID, reinterpret_cast<void**>(none.Put())), kiv::S_OK);
        kiv::ComPtr<kiv::IDescribable> described;
        lib.bold->QueryInterface(kiv::IDescribable::IID, reinterpret_cast<void**>(described.Put()));
        // The interface writes to the node itself and not to a copy, so the new text is visible
        // through the tree.
        described->SetDescription("Полужирный");
        EXPECT_EQ(lib.bold->Text(), "Полужирный");
    }
    // Zero is the resting state of a node: the tree keeps it alive, and interface references only
    // come and go. A higher number would mean a pointer was not given back.
    EXPECT_EQ(lib.bold->RefCount(), 0);
}

TEST(StyleLibrary, InspectorNamesAndOptions) {
    TLibrary lib;
    kiv::TTranslationArray names;
    lib.normal->GetTranslations(names);
    // Name and shown text must match within one entry; finding them in two different entries does
    // not count.
    auto has = [&names](const std::string& name, const std::string& shown) {
        return std::any_of(names.begin(), names.end(),
                           [&](const kiv::TTranslationItem& t) { return t.name == name && t.translation == shown; });
    };
    EXPECT_TRUE(has("NodeID", "Узел"));
    EXPECT_TRUE(has("bDefault", "наследуется"));
    EXPECT_TRUE(has("Jump", "Гиперссылка"));
    EXPECT_TRUE(has("haWidth", "по-ширине"));
    EXPECT_TRUE(has("Margins", "Отступы"));
    // The first-line indent is published under this name by the root, so a paragraph must not
    // translate it.
    EXPECT_FALSE(has("FirstMargin", "Красная строка"));
    kiv::TPropOptions jump;
    lib.normal->GetPropOptions("Jump", jump);
    // Compared through a mask, so further flags may be set without failing the test.
    EXPECT_EQ(jump.flags & kOptionHidden, kOptionHidden);
    EXPECT_EQ(jump.image_index, kParaStyleImage);
    kiv::TPropOptions self;
    lib.root.GetPropOptions("", self);
    EXPECT_EQ(self.flags & kOptionReadOnly, kOptionReadOnly);
    kiv::TPropOptions id;
    lib.normal->Font().GetPropOptions("ID", id);
    EXPECT_EQ(id.flags & kOptionHidden, kOptionHidden);
}

// The inspector reaches a node through IInspectable and its groups through GetPropObject.
TEST(StyleLibrary, NodesAnswerTheInspectorWithTheirGroups) {
    TLibrary lib;
    // A null object states that the node has no group of that name: a text style has no margins,
    // and the root and links have no font group.
    struct TCase {
        TAbstractNode* node;
        std::string prop;
        QObject* object;
    };
    const TCase cases[] = {
        {lib.bold, "Font", &lib.bold->Font()},     {lib.bold, "Margins", nullptr},
        {lib.normal, "Font", &lib.normal->Font()}, {lib.normal, "Margins", &lib.normal->Margins()},
        {&lib.root, "Font", nullptr},              {lib.forward, "Font", nullptr},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.node->Text() + " " + c.prop);
        kiv::ComPtr<kiv::IInspectable> inspectable;
        ASSERT_EQ(c.node->QueryInterface(kiv::IInspectable::IID, reinterpret_cast<void**>(inspectable.Put())), kiv::S_OK);
        EXPECT_EQ(inspectable->GetObjectName(), c.node->Text());
        // Compared by address: the inspector must get the same object the accessor returns, or its
        // edits would be lost in a copy.
        EXPECT_EQ(inspectable->GetPropObject(c.prop), c.object);
        // The object the inspector shows under the name publishes it.
        if (c.object) {
            EXPECT_GE(c.node->metaObject()->indexOfProperty(c.prop.c_str()), 0);
        }
    }
    EXPECT_EQ(lib.bold->RefCount(), 0);
}

// Each published property written through Qt's meta-object lands in the node's own values,
// reads back, and tells the library once; writing the same value again tells it nothing.
TEST(StyleLibrary, PublishedPropertiesWriteTheNodesValues) {
    TLibrary lib;
    int changes = 0;
    // Counts notifications, so a write that is reported twice or not at all shows up as a wrong
    // difference.
    lib.root.OnChanged = [&changes] { ++changes; };
    struct TCase {
        QObject* object;
        const char* prop;
        QVariant value;
        int32_t id;
        TPropValue stored;
    };
    // The written and the stored forms differ: the font name wrapper becomes a plain string, the
    // text "-3" becomes the number -3, and an alignment becomes its code. `id` says under which
    // key the value must land.
    const TCase cases[] = {
        {&lib.bold->Font(), "FontName", QVariant::fromValue(kiv::TDesignFontName{"Courier"}), prop::FontName,
         std::string("Courier")},
        {&lib.bold->Font(), "FontSize", QVariant::fromValue(kiv::TDesignFontSize{12}), prop::FontSize, 12},
        {&lib.bold->Font(), "Italic", QVariant::fromValue(TBoolean::bTrue), prop::Italic, true},
        {&lib.bold->Font(), "Underline", QVariant::fromValue(TBoolean::bFalse), prop::Underline, false},
        {&lib.bold->Font(), "Color", QVariant::fromValue(0x00FF00u), prop::Color, 0x00FF00},
        {lib.jump, "Jump", QVariant::fromValue(TBoolean::bFalse), prop::Jump, false},
        {lib.jump, "BgColor", QVariant::fromValue(0x0000FFu), prop::BgColor, 0x0000FF},
        {lib.normal, "Align", QVariant::fromValue(THAlign::haRight), prop::Align, CodeOfAlign(THAlign::haRight)},
        {&lib.normal->Margins(), "Top", QVariant(QStringLiteral("7")), prop::Top, 7},
        {&lib.normal->Margins(), "Left", QVariant(QStringLiteral("-3")), prop::Left, -3},
        {&lib.root, "FirstMargin", QVariant(QStringLiteral("15")), prop::First, 15},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.prop);
        // The font and margin groups are style nodes as well, so GetProp on the group gives the
        // stored value without going through its owner.
        auto* node = dynamic_cast<TAbstractStyleNode*>(c.object);
        ASSERT_NE(node, nullptr);
        const int before = changes;
        // setProperty returns true only for a declared property. For an unknown name Qt would add
        // a dynamic one and return false, so a misspelt name stops here instead of appearing to
        // work.
        ASSERT_TRUE(c.object->setProperty(c.prop, c.value));
        EXPECT_EQ(node->GetProp(c.id), c.stored);
        EXPECT_EQ(c.object->property(c.prop), c.value);
        EXPECT_EQ(changes, before + 1);
        // The second write still succeeds as far as Qt is concerned, but the value is equal and no
        // notification follows.
        ASSERT_TRUE(c.object->setProperty(c.prop, c.value));
        EXPECT_EQ(changes, before + 1);
    }
    // Empty texts, size 0 and the inherited choices unset the values again.
    lib.bold->Font().setProperty("FontName", QVariant::fromValue(kiv::TDesignFontName{"  "}));
    lib.bold->Font().setProperty("FontSize", QVariant::fromValue(kiv::TDesignFontSize{0}));
    lib.bold->Font().setProperty("Italic", QVariant::fromValue(TBoolean::bDefault));
    lib.normal->Margins().setProperty("Top", QString());
    // Unset is the empty alternative of the value, not false, 0 or an empty string; those would
    // override the inherited value.
    for (const auto& [node, id] : std::initializer_list<std::pair<TAbstractStyleNode*, int32_t>>{
             {&lib.bold->Font(), prop::FontName},
             {&lib.bold->Font(), prop::FontSize},
             {&lib.bold->Font(), prop::Italic},
             {&lib.normal->Margins(), prop::Top}})
        EXPECT_TRUE(std::holds_alternative<std::monostate>(node->GetProp(id))) << id;
}

// The font editors choose themselves by the types' names; the three-state flags and the
// alignment show their names.
TEST(StyleLibrary, PublishedPropertiesCarryTheEditorsTypes) {
    TLibrary lib;
    const QMetaObject* font = lib.bold->Font().metaObject();
    // These strings are compared by the editor lookup, so renaming or moving the types would
    // silently bring back a plain editor.
    EXPECT_STREQ(font->property(font->indexOfProperty("FontName")).typeName(), "kiv::TDesignFontName");
    EXPECT_STREQ(font->property(font->indexOfProperty("FontSize")).typeName(), "kiv::TDesignFontSize");
    const QMetaProperty bold = font->property(font->indexOfProperty("Bold"));
    ASSERT_TRUE(bold.isEnumType());
    // A name comes back only when the enum is known to Qt's meta-object system; otherwise the
    // inspector would have just a number to show.
    EXPECT_STREQ(bold.enumerator().valueToKey(static_cast<int>(TBoolean::bDefault)), "bDefault");
    const QMetaObject* para = lib.normal->metaObject();
    const QMetaProperty align = para->property(para->indexOfProperty("Align"));
    ASSERT_TRUE(align.isEnumType());
    EXPECT_STREQ(align.enumerator().valueToKey(static_cast<int>(THAlign::haWidth)), "haWidth");
    // Every name a node translates that is a property of its own is published.
    for (QObject* object : {static_cast<QObject*>(&lib.bold->Font()), static_cast<QObject*>(&lib.normal->Margins()),
                            static_cast<QObject*>(lib.jump), static_cast<QObject*>(&lib.root)}) {
        kiv::TTranslationArray names;
        dynamic_cast<TAbstractNode*>(object)->GetTranslations(names);
        // One list serves four different objects. A name the object does not translate is skipped,
        // so the check applies just to the names it shows.
        for (const char* name : {"FontName", "FontSize", "Bold", "Italic", "Underline", "Color", "First", "Left",
                                 "Right", "Top", "Bottom", "Jump", "BgColor", "FirstMargin"})
            if (std::any_of(names.begin(), names.end(), [name](const kiv::TTranslationItem& t) { return t.name == name; })) {
                EXPECT_GE(object->metaObject()->indexOfProperty(name), 0) << name;
            }
    }
}

// A size or indent that is not a number is refused and keeps the value and the library unchanged.
TEST(StyleLibrary, PublishedNumbersRefuseOtherText) {
    TLibrary lib;
    int changes = 0;
    lib.root.OnChanged = [&changes] { ++changes; };
    struct TCase {
        QObject* object;
        const char* prop;
        int32_t id;
    };
    const TCase cases[] = {
        {&lib.normal->Margins(), "Left", prop::Left},
        {&lib.normal->Margins(), "Right", prop::Right},
        {&lib.root, "FirstMargin", prop::First},
    };
    for (const TCase& c : cases) {
        // "1.5" and "12px" begin with valid digits, so they also show that the whole text must be
        // a number and not just its start.
        for (const char* text : {"abc", "1.5", "12px"}) {
            SCOPED_TRACE(std::string(c.prop) + " " + text);
            auto* node = dynamic_cast<TAbstractStyleNode*>(c.object);
            // Taken from the node instead of written down, because the cases start differently:
            // "Left" has 10, "Right" is unset and the root's first indent is 20.
            const TPropValue before = node->GetProp(c.id);
            try {
                // The setter's exception passes through setProperty to the caller, so the test can
                // catch it here.
                c.object->setProperty(c.prop, QString::fromUtf8(text));
                ADD_FAILURE() << "accepted";
            } catch (const kiv::Exception& e) {
                EXPECT_EQ(e.Message(), "Значение должно быть числом");
            }
            EXPECT_EQ(node->GetProp(c.id), before);
        }
    }
    // A size is a number by its type: text does not even reach the node.
    EXPECT_FALSE(lib.heading->Font().setProperty("FontSize", QStringLiteral("abc")));
    // The size set by the library's constructor is still there, since the text could not be
    // converted to the property's type and the setter was never called.
    EXPECT_EQ(lib.heading->Font().FontSize(), "16");
    // Covers all refusals above together: ten attempts and not one notification.
    EXPECT_EQ(changes, 0);
}

}  // namespace
}  // namespace pagora::style
