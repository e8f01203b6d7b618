// The editor core's rules that need no window: the style conversions over the sheet, the style
// getters' index checks, the typing aids, the layout repair with the installed Russian
// dictionary, the configuration record, the next anchor id and what following a link reaches.
#include <gtest/gtest.h>

#include <QAction>
#include <QImage>
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../../../QtTestApp.h"
#include "../../../rtl/KernelDouble.h"
#include "../../../rtl/TreeDouble.h"
#include "../../../support/ImageBytes.h"
#include "../model/DocumentBuilder.h"
#include "EditorDoubles.h"
#include "LinkDoubles.h"
#include "../../../support/TestPaths.h"
#include "modules/pagora/editor/document_core.h"
#include "modules/pagora/model/dd_items.h"
#include "modules/pagora/model/dd_style.h"
#include "modules/pagora/model/dd_table.h"
#include "modules/pagora/model/dd_text.h"
#include "modules/pagora/model/dd_utils.h"
#include "rtl/tools/streams/ClipboardStream.h"
#include "modules/pagora/rt/RVTable.h"
#include "modules/pagora/spell/uHunSpellLib.h"
#include "modules/pagora/spell/spell_checker.h"
#include "modules/pagora/style/dd_doc_style_nodes.h"
#include "rtl/core/objects/CoreObjects.h"
#include "rtl/gui/text/GlobalSpellCheck.h"
#include "rtl/tools/errors/Bugs.h"

namespace pagora {
namespace {

using kiv::ComPtr;
using test::Key;
using test::TCommandsDouble;
using test::TLinkDouble;
using test::TRecordingKernel;
using test::PasteNow;
using test::Saved;
using test::TableOf;
using test::TextStyleOfNode;
using test::TSmallLibrary;
using test::TSuggestingChecker;
using test::Type;

// Returned by value, so a test can Assign a fresh copy whenever an earlier step may have added
// styles. Style 1 differs from the default style 0 in the bold bit and its name, which makes
// "plain plus bold" equal to an existing style. The sizes fix the highest valid indices at 1 for
// text styles and 0 for paragraph and list styles, and several tests below rely on those numbers.
rt::TRVStyle TwoTextStyles() {
    rt::TRVStyle sheet;
    sheet.TextStyles.resize(2);
    sheet.TextStyles[1].Style.set(kiv::fsBold);
    sheet.TextStyles[1].StyleName = "Жирный";
    sheet.ParaStyles.resize(1);
    sheet.ListStyles.resize(1);
    return sheet;
}

// An editor on the kernel double over a document "текст" in a sheet of two text styles (plain and
// bold), one paragraph style and one list style.
class Core : public testing::Test {
protected:
    // The item goes straight into the list, not through the editor's insert calls, so SetDocument
    // then hands the core its own list again before the editor is used. Tests that refill the
    // document by hand repeat the same steps.
    void SetUp() override {
        core.Init(kernel.Get());
        rt::TRVStyle& sheet = core.Document().Style();
        sheet.Assign(TwoTextStyles());
        auto text = std::make_unique<TDocumentTextItem>(&core.Document().Items());
        text->SetText("текст");
        core.Document().Items().AddItem(std::move(text));
        core.SetDocument(&core.Document().Items());
        core.resize(400, 300);
    }
    rt::TRVStyle& Sheet() { return core.Document().Style(); }

    // The application comes before the first widget.
    QApplication& app = kiv::testing::App();
    // Declared before the core because members are destroyed in reverse order. The core got a
    // plain pointer to the kernel in Init, and the kernel outlives it this way.
    ComPtr<kiv::test::TKernelDouble> kernel{new kiv::test::TKernelDouble};
    TDocumentCore core;
};

// Each row converts style 0 of a fresh two-style sheet. Bold on the plain style gives exactly
// style 1, so index 1 comes back and the sheet stays at two. Italic matches neither style, so a
// third is appended and index 2 comes back. The font style row sets the whole set of bits at once
// and still finds style 1.
TEST_F(Core, EachConversionChangesItsOnePropertyAndReusesAnEqualStyle) {
    const struct {
        int32_t code;
        TConversionValue value;
        int32_t expected;  // the index the conversion of style 0 gives; 2 a new style
        bool (*check)(const rt::TFontInfo&);
    } cases[] = {
        {tcBold, {1, ""}, 1, [](const rt::TFontInfo& f) { return f.Style.test(kiv::fsBold); }},
        {tcFontStyle, {1 << kiv::fsBold, ""}, 1, [](const rt::TFontInfo& f) { return f.Style.test(kiv::fsBold); }},
        {tcItalic, {1, ""}, 2, [](const rt::TFontInfo& f) { return f.Style.test(kiv::fsItalic) && !f.Style.test(kiv::fsBold); }},
        {tcUnderline, {1, ""}, 2, [](const rt::TFontInfo& f) { return f.Style.test(kiv::fsUnderline); }},
        {tcFontName, {0, "Times New Roman"}, 2, [](const rt::TFontInfo& f) { return f.FontName == "Times New Roman"; }},
        {tcFontSize, {14, ""}, 2, [](const rt::TFontInfo& f) { return f.Size == 14; }},
        {tcFgColor, {0x0000FF, ""}, 2, [](const rt::TFontInfo& f) { return f.Color == 0x0000FFu; }},
        {tcBgColor, {0x00FF00, ""}, 2, [](const rt::TFontInfo& f) { return f.BackColor == 0x00FF00u; }},
        {tcSubSuperScript, {rt::rvsssSuperScript, ""}, 2,
         [](const rt::TFontInfo& f) { return f.SubSuperScriptType == rt::rvsssSuperScript; }},
        {tcJump, {1, ""}, 2, [](const rt::TFontInfo& f) { return f.Jump; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        // Without this reset the style added by the italic row would stay at index 2, and the
        // underline row would get 3 instead of the expected 2.
        Sheet().Assign(TwoTextStyles());
        const int32_t result = core.ConvertTextStyle(0, c.code, c.value);
        EXPECT_EQ(result, c.expected);
        // The next line indexes the vector without a bounds check, so a bad index has to end the
        // test here.
        ASSERT_LT(static_cast<size_t>(result), Sheet().TextStyles.size());
        EXPECT_TRUE(c.check(Sheet().TextStyles[static_cast<size_t>(result)]));
        // The number in a new style's name is the index it was given, here 2, because the sheet
        // held styles 0 and 1. The name plays no part in the comparison of styles: style 1 is
        // reused although it is called "Жирный".
        if (c.expected == 2) {
            EXPECT_EQ(Sheet().TextStyles[2].StyleName, "<новый стиль 2>");
            EXPECT_FALSE(Sheet().TextStyles[2].Standard);
            // The same conversion again finds the style it added.
            EXPECT_EQ(core.ConvertTextStyle(0, c.code, c.value), 2);
            EXPECT_EQ(Sheet().TextStyles.size(), 3u);
        } else {
            EXPECT_EQ(Sheet().TextStyles.size(), 2u);
        }
    }
    // Clearing the bold bit of the bold style finds the plain style before it.
    Sheet().Assign(TwoTextStyles());
    EXPECT_EQ(core.ConvertTextStyle(1, tcBold, {0, ""}), 0);
    EXPECT_EQ(Sheet().TextStyles.size(), 2u);
}

// Follows one text item through its style numbers: 0 at the start, 1 after bold, 2 after italic on
// top of bold, and 1 again after the undo. The setters work on the selection made just before, the
// getters on the style where the caret stands.
TEST_F(Core, ThePropertiesReadTheCaretsStyleAndWriteThroughConversionsWithUndo) {
    Key(core, Qt::Key_End, Qt::ShiftModifier);
    EXPECT_FALSE(core.FontBold());
    core.SetFontBold(true);
    EXPECT_EQ(core.Document().Items().Item(0).StyleNo, 1);
    // Drops the selection and puts the caret inside "текст", so that the getter answers from the
    // converted item's style.
    core.SetCaretPos(2);
    EXPECT_TRUE(core.FontBold());
    Key(core, Qt::Key_Home);
    Key(core, Qt::Key_End, Qt::ShiftModifier);
    // Bold with italic equals neither plain nor bold, so this conversion has to add style 2. That
    // is why the undo below can be seen twice, in the item's style number and in the size of the
    // sheet.
    core.SetFontItalic(true);
    const int32_t italic = core.Document().Items().Item(0).StyleNo;
    EXPECT_EQ(Sheet().TextStyles[static_cast<size_t>(italic)].StyleName, "<новый стиль 2>");
    core.SetCaretPos(2);
    EXPECT_TRUE(core.FontItalic());
    EXPECT_TRUE(core.FontBold());
    // Undo takes the new style away with the conversion.
    ASSERT_TRUE(core.Undo());
    EXPECT_EQ(Sheet().TextStyles.size(), 2u);
    EXPECT_EQ(core.Document().Items().Item(0).StyleNo, 1);
    // The sheet has one paragraph style, left as it is, so centring adds a second at index 1, and
    // its name carries that 1.
    core.SetParaAlign(rt::rvaCenter);
    EXPECT_EQ(core.ParaAlign(), rt::rvaCenter);
    EXPECT_EQ(Sheet().ParaStyles[1].StyleName, "<новый стиль 1>");
    // A list number of -1 means no list, both in the marker read here and as the argument that
    // takes the paragraph out of its list.
    EXPECT_EQ(core.ListMarker().ListNo, -1);
    ASSERT_TRUE(core.ApplyList(0));
    EXPECT_EQ(core.ListMarker().ListNo, 0);
    ASSERT_TRUE(core.ApplyList(-1));
    EXPECT_EQ(core.ListMarker().ListNo, -1);
}

// The rows step just outside the valid range: with two text styles the first bad indices are -1
// and 2, with one paragraph style it is 1. The text has to name both the index and the limit it
// broke.
TEST_F(Core, TheStyleGettersNameTheIndexOutsideTheSheet) {
    const struct {
        std::function<void()> get;
        const char* text;
    } cases[] = {
        {[&] { core.GetTextStyle(-1); }, "index=-1 < low=0"},
        {[&] { core.GetTextStyle(2); }, "index=2 > high=1"},
        {[&] { core.GetParaStyle(1); }, "index=1 > high=0"},
        {[&] { core.GetListStyle(-3); }, "index=-3 < low=0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The catch is written out because the message itself is checked. ADD_FAILURE is reached
        // when the getter returns normally, and an exception of another type leaves the test and
        // fails it.
        try {
            c.get();
            ADD_FAILURE() << "no assertion";
        } catch (const kiv::EAssertionFailed& e) {
            EXPECT_NE(std::string(e.what()).find(c.text), std::string::npos) << e.what();
        }
    }
    EXPECT_TRUE(core.GetTextStyle(1).Style.test(kiv::fsBold));
}

TEST(TypingAids, TheDoubleQuoteAndThePairs) {
    // The flags are, in order, the replacing of quotes, the adding of the closing character, and
    // whether the Russian layout is on. "us" asks for both aids with the layout flag off, which
    // isolates the layout's effect on the quote.
    const TTypingAids quotes{true, false, true}, both{true, true, true}, us{true, true, false}, none{};
    // A typed double quote opens at a paragraph's start, after a space or after "(", and closes
    // after a letter or after «. With pairs switched on, an opening quote also brings its closing
    // one: at a paragraph's start the key becomes « with » to follow, while after "д" it becomes »
    // and brings nothing. Closing brackets and letters pass through unchanged.
    const struct {
        char16_t key;
        std::optional<char16_t> previous;
        TTypingAids aids;
        char16_t typed;
        std::optional<char16_t> closing;
    } cases[] = {
        {u'"', std::nullopt, quotes, u'«', std::nullopt},  // a paragraph's start
        {u'"', u'«', quotes, u'»', std::nullopt},
        {u'"', u' ', quotes, u'«', std::nullopt},
        {u'"', u'(', quotes, u'«', std::nullopt},
        {u'"', u'д', quotes, u'»', std::nullopt},
        {u'"', std::nullopt, both, u'«', u'»'},
        {u'"', u'д', both, u'»', std::nullopt},
        {u'"', std::nullopt, us, u'"', u'"'},  // the US layout leaves the quote
        {u'"', std::nullopt, none, u'"', std::nullopt},
        {u'(', std::nullopt, both, u'(', u')'},
        {u'[', u'a', both, u'[', u']'},
        {u'{', u'a', both, u'{', u'}'},
        {u'<', u'a', both, u'<', u'>'},
        {u'\'', u'a', both, u'\'', u'\''},
        {u'«', u'a', us, u'«', u'»'},
        {u'(', u'a', quotes, u'(', std::nullopt},
        {u')', u'a', both, u')', std::nullopt},
        {u'x', u'a', both, u'x', std::nullopt},
    };
    for (const auto& c : cases) {
        // The characters are cast to int so that the trace shows code units as numbers, with 0 for
        // a paragraph's start.
        SCOPED_TRACE(testing::Message() << int(c.key) << " after " << int(c.previous.value_or(0)));
        const TTypedKey typed = TypeKey(c.key, c.previous, c.aids);
        EXPECT_EQ(typed.key, c.typed);
        EXPECT_EQ(typed.closing, c.closing);
    }
}

// The word is whatever stands after the last space. Text without a space is one word and comes
// back whole, and text that ends with a space gives an empty word.
TEST(TypingAids, TheWordTypedLastFollowsTheLastSpace) {
    EXPECT_EQ(LastTypedWord(u"один ghbdtn"), u"ghbdtn");
    EXPECT_EQ(LastTypedWord(u"ghbdtn"), u"ghbdtn");
    EXPECT_EQ(LastTypedWord(u"слово "), u"");
}

// The key string lists each key unshifted and then shifted, so "qQ" must give "йЙ". Punctuation
// keys that carry Russian letters are included: ";" gives "ж" and "<" gives "Б". The last pair
// gives signs, "/" a full stop and "?" a comma. Characters outside the table, such as digits,
// spaces and the hyphen, stay as they are.
TEST(KeyboardLayout, TheKeyTableBothWays) {
    EXPECT_EQ(UsToRussianLayout(u"qQwWeErRtTyYuUiIoOpP[{]}aAsSdDfFgGhHjJkKlL;:'\"zZxXcCvVbBnNmM,<.>/?"),
              u"йЙцЦуУкКеЕнНгГшШщЩзЗхХъЪфФыЫвВаАпПрРоОлЛдДжЖэЭяЯчЧсСмМиИтТьЬбБюЮ.,");
    EXPECT_EQ(UsToRussianLayout(u"ghbdtn 123"), u"привет 123");
    // A Russian full stop is the slash's key, a comma the question mark's.
    EXPECT_EQ(RussianToUsLayout(u"руддщ. Ьшк,"), u"hello/ Mir?");
    EXPECT_EQ(RussianToUsLayout(u"1-2"), u"1-2");
}

// The checker on the installed dictionaries the build copies beside the program.
ComPtr<TSpellChecker> InstalledChecker() {
    return ComPtr<TSpellChecker>(new TSpellChecker(kivtest::ProgramDir() + "/dictionaries", HunSpellLib()));
}

// A word is converted when it is wrong as typed and right in the other layout. "привет" and
// "hello" are correct already and stay, "ghbdtn" and "руддщ" are repaired, and "zzqxj" is wrong
// both ways and stays. With no checker to ask, the word also comes back unchanged.
TEST(KeyboardLayout, ConvertLayoutWithTheRussianDictionary) {
    ComPtr<TSpellChecker> checker = InstalledChecker();
    // The dictionaries are checked first. Without them the words below could not be judged, and
    // the failures would say nothing about the conversion.
    ASSERT_TRUE(checker->IsReady(false));
    EXPECT_EQ(ConvertLayout(checker.Get(), "ghbdtn"), "привет");
    EXPECT_EQ(ConvertLayout(checker.Get(), "привет"), "привет");
    EXPECT_EQ(ConvertLayout(checker.Get(), "руддщ"), "hello");
    EXPECT_EQ(ConvertLayout(checker.Get(), "hello"), "hello");
    EXPECT_EQ(ConvertLayout(checker.Get(), "zzqxj"), "zzqxj") << "correct in neither layout";
    EXPECT_EQ(ConvertLayout(nullptr, "ghbdtn"), "ghbdtn");
}

// A flag that is set is written as a tag without data, and a flag that is off is not written at
// all. The default configuration is therefore an empty record, and one with the first and third
// flags set holds tags 1 and 3.
TEST(EditorConfig, EachFlagIsItsTag) {
    const struct {
        TEditorConfig config;
        std::vector<kiv::TBinTag> tags;
    } cases[] = {
        {{}, {}},
        {{true, false, false, false}, {1}},
        {{false, true, false, false}, {2}},
        {{false, false, true, false}, {3}},
        {{false, false, false, true}, {4}},
        {{true, true, true, true}, {1, 2, 3, 4}},
    };
    for (const auto& c : cases) {
        kiv::TMemoryTaggedWriter writer;
        SaveEditorConfig(c.config, writer);
        std::vector<kiv::TBinTag> tags;
        // This reader is used up by walking the tags, so the loading below gets a second reader
        // over the same bytes. NextTag gives 0 at the end, which is why 0 cannot serve as a flag's
        // tag.
        kiv::TMemoryTaggedReader scan(writer.ToByteArray());
        for (kiv::TBinTag tag = scan.NextTag(); tag != 0; tag = scan.NextTag()) {
            EXPECT_EQ(scan.CurrentTagSize(), 0u);
            tags.push_back(tag);
        }
        EXPECT_EQ(tags, c.tags);
        kiv::TMemoryTaggedReader reader(writer.ToByteArray());
        EXPECT_EQ(LoadEditorConfig(reader), c.config);
    }
    // Other tags are passed over.
    kiv::TMemoryTaggedWriter other;
    // Tag 9 carries a value and stands in front of tag 3, so the loader reaches tag 3 only if it
    // passes over the value as well as the tag.
    other.PutInt(9, 1);
    other.PutEmpty(3);
    kiv::TMemoryTaggedReader reader(other.ToByteArray());
    EXPECT_EQ(LoadEditorConfig(reader), (TEditorConfig{false, false, true, false}));
}

// The next id is the largest numeric tag plus one, and 0 for a list without anchors. Tags 3 and 7
// give 8, with the unmarked item and the tag "якорь" leaving the result alone. A 12 inside a table
// cell then raises it to 13.
TEST(Anchors, TheNextIdFollowsTheLargestNumericTagCellsIncluded) {
    rt::TRVStyle sheet = TwoTextStyles();
    rt::TCustomRVData items(&sheet);
    EXPECT_EQ(NextAnchorIdOf(items), 0);
    // A null tag adds a text item without an anchor. Otherwise the anchor is added first and the
    // text item after it.
    auto add = [&](rt::TCustomRVData& list, const char* tag) {
        if (tag) list.AddNamedCheckpointExTag("якорь", false, tag);
        list.AddItem(std::make_unique<rt::TRVTextItemInfo>());
    };
    add(items, "3");
    add(items, nullptr);
    add(items, "7");
    add(items, "якорь");
    EXPECT_EQ(NextAnchorIdOf(items), 8);
    auto table = std::make_unique<rt::TRVTableItemInfo>(1, 1, &sheet);
    // The cell is filled while the pointer still holds the table. After the move on the next line
    // it is null.
    add(*table->Cell(0, 0), "12");
    items.AddItem(std::move(table));
    EXPECT_EQ(NextAnchorIdOf(items), 13);
}

// A tree that knows node 42 and nothing else. Every field it fills has a value of its own, so the
// tests can see which one ends up where in the descriptor: NodeTypeID in NodeType, Text in Name,
// NodePath in Path and accessMask in AccessMask. For another id it returns false, which gives the
// case of a node that does not exist.
class TNodeTree : public kiv::test::TTreeDouble {
public:
    bool GetNodeInfo(double id, kiv::TKivNodeInfo& info, kiv::tmOptions) override {
        if (id != 42) return false;
        info.NodeID = 42;
        info.NodeTypeID = 30;
        info.Text = "Отчёт";
        info.NodePath = "/Корень/Отчёт";
        info.accessMask = 5;
        return true;
    }
};

// The node number decides how a link is read. With node 0 and command 1 it goes to its anchor,
// here 5. With node -1 and command 1 the module text is taken as the address to open. With a real
// node, such as 42, the module text names a kernel module that runs the command. Other
// combinations, such as node -1 with command 7 or node 42 with an empty module, do nothing.
TEST(FollowingLinks, EachTargetByCommandAndNode) {
    const struct {
        double node;
        int32_t command;
        const char* module;
        std::vector<int32_t> anchors;
        std::vector<std::string> addresses;
        // The order counts: the module that runs the command is asked for before the tree that
        // describes the node. An empty list means the kernel was not approached at all, so a
        // module text on a link to node -1 is not taken for a module name.
        std::vector<std::string> asked;  // the modules asked of the kernel
        size_t invoked;
    } cases[] = {
        {0, 1, "", {5}, {}, {}, 0},
        {-1, 1, "https://example.org/", {}, {"https://example.org/"}, {}, 0},
        {-1, 1, "file:///etc/passwd", {}, {"file:///etc/passwd"}, {}, 0},
        {-1, 7, "https://example.org/", {}, {}, {}, 0},
        {-1, 7, "libevil", {}, {}, {}, 0},
        {42, 3, "reports", {}, {}, {"reports", "metabase"}, 1},
        {42, 3, "", {}, {}, {}, 0},
        {42, -1, "reports", {}, {}, {}, 0},
        {0, 3, "", {}, {}, {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.node << " " << c.command << " " << c.module);
        ComPtr<TRecordingKernel> kernel(new TRecordingKernel);
        ComPtr<TCommandsDouble> commands(new TCommandsDouble);
        // The cast goes through INodeAction first, which settles the base that the stored IUnknown
        // pointer is taken from. The tree is stored in the same way through its own interface.
        kernel->modules["reports"] = ComPtr<kiv::IUnknown>(static_cast<kiv::INodeAction*>(commands.Get()));
        kernel->modules["metabase"] = ComPtr<kiv::IUnknown>(static_cast<kiv::ITreeManipulator*>(new TNodeTree));
        std::vector<int32_t> anchors;
        std::vector<std::string> addresses;
        // The callbacks only record what they are given and return true. They hold references to
        // this pass's vectors, so the targets must not be used after it.
        const TJumpTargets targets{[&](int32_t a) { anchors.push_back(a); return true; },
                                   [&](const std::string& a) { addresses.push_back(a); return true; }, kernel.Get()};
        ComPtr<TLinkDouble> link(new TLinkDouble(c.node, c.command, c.module, 5));
        FollowHyperLink(*link, targets);
        EXPECT_EQ(anchors, c.anchors);
        EXPECT_EQ(addresses, c.addresses);
        EXPECT_EQ(kernel->askedModules, c.asked);
        // The first command is read below by index, so a wrong count has to stop the test here.
        ASSERT_EQ(commands->invoked.size(), c.invoked);
        if (c.invoked) {
            EXPECT_EQ(commands->invoked[0].first, c.command);
            const kiv::TNodeDescriptor& node = commands->invoked[0].second;
            EXPECT_EQ(node.NodeID, 42);
            EXPECT_EQ(node.NodeType, 30);
            EXPECT_EQ(node.Name, "Отчёт");
            EXPECT_EQ(node.Path, "/Корень/Отчёт");
            EXPECT_EQ(node.AccessMask, 5u);
        }
    }
}

// The two failures are set apart by the order of the steps. First the tree is there and "reports"
// is not. Then "reports" is added and the link names node 43, which the tree does not know. The
// empty command list at the end shows that an unknown node is reported before any command runs.
TEST(FollowingLinks, AMissingModuleOrNodeIsTold) {
    ComPtr<TRecordingKernel> kernel(new TRecordingKernel);
    kernel->modules["metabase"] = ComPtr<kiv::IUnknown>(static_cast<kiv::ITreeManipulator*>(new TNodeTree));
    // The anchor and address callbacks are empty because links to nodes 42 and 43 have no use for
    // them.
    const TJumpTargets targets{nullptr, nullptr, kernel.Get()};
    ComPtr<TLinkDouble> noModule(new TLinkDouble(42, 3, "reports", -1));
    EXPECT_THROW(FollowHyperLink(*noModule, targets), kiv::Exception);
    ComPtr<TCommandsDouble> commands(new TCommandsDouble);
    kernel->modules["reports"] = ComPtr<kiv::IUnknown>(static_cast<kiv::INodeAction*>(commands.Get()));
    ComPtr<TLinkDouble> noNode(new TLinkDouble(43, 3, "reports", -1));
    EXPECT_THROW(FollowHyperLink(*noNode, targets), kiv::Exception);
    EXPECT_TRUE(commands->invoked.empty());
}

// The fields hold different numbers, so a swapped X and Y or a lost field shows up. The fractions
// 3.5 and 1.5 would reveal a conversion through whole numbers, and they are exact in binary, so
// plain equality is enough. The way back is compared as a whole record.
TEST(SchemeRemarks, TheBrowsersShapeAndBack) {
    const TRemarkObj remark{12, {{1, 2}, {3.5, 4}}, {{10, 20}, 1.5}};
    const kiv::TRemarkObj shown = ToBrowserRemark(remark);
    EXPECT_EQ(shown.SchemeID, 12);
    ASSERT_EQ(shown.Points.size(), 2u);
    EXPECT_EQ(shown.Points[1].X, 3.5);
    EXPECT_EQ(shown.ViewPoint.Org.Y, 20);
    EXPECT_EQ(shown.ViewPoint.Scale, 1.5);
    EXPECT_EQ(FromBrowserRemark(shown), remark);
}

// A document without an editor, for the copy and paste helpers that work on item lists alone. The
// kernel is declared first so that it outlives the document built on it.
class CopiedItems : public testing::Test {
protected:
    ComPtr<kiv::test::TKernelDouble> kernel{new kiv::test::TKernelDouble};
    TDocumentText doc{kernel.Get()};

    // With a link the item is built with it attached, without one it is plain text, and both have
    // the same class. The list owns the item and the caller gets a reference. The cast back is
    // right because the item was created here as that type.
    TDocumentTextItem& AddText(const std::string& text, IDocumentItem* link = nullptr) {
        auto item = link ? std::make_unique<TDocumentTextItem>(&doc.Items(), kernel.Get(), link)
                         : std::make_unique<TDocumentTextItem>(&doc.Items());
        item->SetText(text);
        return static_cast<TDocumentTextItem&>(doc.Items().AddItem(std::move(item)));
    }
    TDocumentTable& AddTable(size_t rows, size_t cols) {
        auto table = std::make_unique<TDocumentTable>(&doc.Items());
        table->InitCustomTable(kernel.Get(), &doc, true);
        table->SetRowCount(rows);
        table->SetColCount(cols);
        return static_cast<TDocumentTable&>(doc.Items().AddItem(std::move(table)));
    }
};

// Copying marks each linked item in the range with its index plus one: items 1 and 2 get the tags
// "2" and "3". The block holds one record per link, whose id repeats that number and whose own tag
// tells the kind, 4 for the hyperlink and 9 for the scheme link. Pasting matches item tags with
// record ids, so the two must stay equal.
TEST_F(CopiedItems, TheLinksOfTheRangeAreTaggedAndComeBackOnPaste) {
    AddText("до");
    ComPtr<TDocumentHyperLinkItem> outside(new TDocumentHyperLinkItem(kernel.Get(), &doc, -1));
    outside->SetExtLink("https://example.org/");
    AddText("сайт", outside.Get());
    ComPtr<TDocumentSchemeHyperLinkItem> scheme(new TDocumentSchemeHyperLinkItem(kernel.Get(), {7, {{1, 2}}, {}}));
    AddText("Схема", scheme.Get());
    ComPtr<TDocumentHyperLinkItem> outsideRange(new TDocumentHyperLinkItem(kernel.Get(), &doc, 0));
    AddText("вне", outsideRange.Get());

    // The range includes both ends: 0 to 0 is the first plain text alone, and 0 to 2 below takes
    // in the scheme link but not item 3.
    EXPECT_TRUE(CopyAdvancedInfo(doc.Items(), 0, 0).empty()) << "no link in the range";
    const std::vector<uint8_t> block = CopyAdvancedInfo(doc.Items(), 0, 2);
    EXPECT_EQ(doc.Items().Item(1).Tag, "2");
    EXPECT_EQ(doc.Items().Item(2).Tag, "3");
    EXPECT_EQ(doc.Items().Item(3).Tag, "") << "outside the range";
    const std::vector<TAdvInfo> info = ReadAdvancedInfo(block);
    ASSERT_EQ(info.size(), 2u);
    EXPECT_EQ(info[0].id, 2);
    EXPECT_EQ(info[0].tag, 4);
    EXPECT_EQ(info[1].id, 3);
    EXPECT_EQ(info[1].tag, 9);

    // Another document gets the texts as the engine pastes them: plain, with their tags.
    TDocumentText pasted(kernel.Get());
    // The copies keep the text and the tag but lose the attached link, so the records are the one
    // source from which the links can be rebuilt.
    for (size_t i = 0; i < 3; ++i) {
        auto plain = std::make_unique<rt::TRVTextItemInfo>();
        plain->SetText(doc.Items().Item(i).Text());
        plain->Tag = doc.Items().Item(i).Tag;
        pasted.Items().AddItem(std::move(plain));
    }
    // Plain engine items are turned into the document's own kind of text item here, so the
    // pointers below are fetched only after this call.
    NormalizeInsertedContent(&pasted, pasted.Items(), kernel.Get(), {info, false, nullptr});
    auto* link = dynamic_cast<TDocumentTextItem*>(&pasted.Items().Item(1));
    ASSERT_NE(link, nullptr);
    auto* hyper = dynamic_cast<TDocumentHyperLinkItem*>(link->AttachedItem());
    ASSERT_NE(hyper, nullptr);
    EXPECT_EQ(hyper->ExtLink(), "https://example.org/");
    EXPECT_EQ(RemarksOf(pasted.Items()), (std::vector<TRemarkObj>{{7, {{1, 2}}, {}}}));
}

// An ordinary text has no cells, and a table with nothing edited or selected counts none. A cell
// being edited counts as one, but copying as cells begins at two, so one cell gives an empty
// result and its contents are left to the ordinary copy.
TEST_F(CopiedItems, TwoSelectedCellsCopyAsCellsAndOneDoesNot) {
    TDocumentTable& table = AddTable(2, 2);
    table.Cell(0, 0)->AddItem(std::make_unique<TDocumentTextItem>(table.Cell(0, 0))).SetText("а");
    rt::TCustomRVItemInfo& text = AddText("текст");
    EXPECT_EQ(SelectedCellCount(&text), 0);
    EXPECT_TRUE(CopySelectedCells(&text).empty());
    EXPECT_FALSE(PasteSelectedCells(&text, {}));
    EXPECT_EQ(SelectedCellCount(&table), 0);
    table.SetEditedCell(0, 0);
    EXPECT_EQ(SelectedCellCount(&table), 1);
    EXPECT_TRUE(CopySelectedCells(&table).empty()) << "one cell";
    // The last two arguments are how far the selection reaches beyond its first cell, not the last
    // cell. Here that is no further row and one further column, so two cells. The later call with
    // 1, 0, 0, 1 takes the two cells of the second row by the same rule.
    table.Select(0, 0, 0, 1);
    EXPECT_EQ(SelectedCellCount(&table), 2);
    const std::vector<uint8_t> cells = CopySelectedCells(&table);
    ASSERT_FALSE(cells.empty());

    // Pasted into the second row, the first cell's text arrives there.
    table.Deselect();
    table.SetEditedCell(1, 0);
    table.Select(1, 0, 0, 1);
    ASSERT_TRUE(PasteSelectedCells(&table, cells));
    ASSERT_GE(table.Cell(1, 0)->ItemCount(), 1u);
    EXPECT_EQ(table.Cell(1, 0)->Item(0).Text(), "а");
}

// The answer turns on what is attached to the item, not on its class: AddText gives the same type
// for "ссылка" and for "текст", and only the former ends its style. Pictures and signatures count
// too, a tab does not. The editor test on text after a link or a picture shows the effect at the
// caret.
TEST_F(CopiedItems, PicturesAndLinksEndTheirStyleOtherTextDoesNot) {
    ComPtr<TDocumentHyperLinkItem> link(new TDocumentHyperLinkItem(kernel.Get(), &doc, 0));
    ComPtr<TDocumentSchemeHyperLinkItem> scheme(new TDocumentSchemeHyperLinkItem(kernel.Get()));
    auto picture = std::make_unique<TDocumentPictureItem>(doc.Items());
    picture->Init(kernel.Get(), &doc);
    auto sign = std::make_unique<TDocumentSignItem>(doc.Items());
    sign->Init(kernel.Get(), &doc);
    EXPECT_TRUE(EndsLinkOrPicture(AddText("ссылка", link.Get())));
    EXPECT_TRUE(EndsLinkOrPicture(AddText("схема", scheme.Get())));
    EXPECT_TRUE(EndsLinkOrPicture(doc.Items().AddItem(std::move(picture))));
    EXPECT_TRUE(EndsLinkOrPicture(doc.Items().AddItem(std::move(sign))));
    EXPECT_FALSE(EndsLinkOrPicture(AddText("текст")));
    rt::TRVTabItemInfo tab;
    EXPECT_FALSE(EndsLinkOrPicture(tab));
}

TEST(ClipboardFormats, TheTwoNamesHaveFormatsOfTheirOwn) {
    EXPECT_NE(DocumentTableFormat(), 0u);
    EXPECT_NE(AdvancedInfoFormat(), 0u);
    EXPECT_NE(DocumentTableFormat(), AdvancedInfoFormat());
    // Registering a name again gives the number it already has, so this ties each function to its
    // exact name. Changing a name would part the editor from clipboard data written under the old
    // one.
    EXPECT_EQ(DocumentTableFormat(), kiv::RegisterClipboardFormat("kiv:DocumentTable"));
    EXPECT_EQ(AdvancedInfoFormat(), kiv::RegisterClipboardFormat("kiv:Document:Item:AdvancedInfo"));
}

// Adds a single entry, enough to show whether the item under the popup was asked for entries and
// where in the menu they land.
class TCustomizerDouble : public kiv::TImplements<kiv::TInterfacedObject, kiv::IMenuCustomizer> {
public:
    void ModifyDesignerMenu(kiv::IDesignMenuModifier* menu) override { menu->AddMenuItem("Перейти", [](QObject*) {}, -1); }
};

// Separators come out as "-", so comparing the lists checks the grouping of the menu along with
// its captions.
QStringList Captions(const QMenu& menu) {
    QStringList captions;
    for (const QAction* action : menu.actions()) captions << (action->isSeparator() ? "-" : action->text());
    return captions;
}

// The menu is built in groups, each closed by a separator, and a group with nothing to offer
// leaves no separator behind. A read-only document disables the suggestions but not the adding of
// a word to the dictionary. Without a user dictionary the submenu is still listed, only disabled.
TEST(EditorPopup, SuggestionsInBoldThenTheDictionaryThenTheItemsEntries) {
    kiv::testing::App();
    ComPtr<TSuggestingChecker> checker(new TSuggestingChecker);
    ComPtr<TCustomizerDouble> customizer(new TCustomizerDouble);
    std::vector<std::string> replaced, added;
    const struct {
        const char* name;
        bool spelling, readOnly, withUser, item;
        QStringList captions;
    } cases[] = {
        {"nothing", false, false, true, false, {}},
        {"a misspelled word", true, false, true, false, {"мама", "рама", "Добавить в словарь", "-"}},
        {"read-only", true, true, true, true, {"мама", "рама", "Добавить в словарь", "-", "Перейти", "-"}},
        {"no user dictionary", true, false, false, false, {"мама", "рама", "Добавить в словарь", "-"}},
        {"an item's entries", false, false, true, true, {"Перейти", "-"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        checker->withUser = c.withUser;
        QMenu menu;
        // An entry from an earlier popup. It is in none of the expected lists, so filling must
        // empty the menu first, even when there is nothing to add.
        menu.addAction("старое");
        TEditorPopup popup{c.spelling ? checker.Get() : nullptr, c.spelling ? "мамa" : "", c.readOnly,
                           [&](const std::string& s) { replaced.push_back(s); },
                           [&](const std::string& w) { added.push_back(w); }, c.item ? customizer.Get() : nullptr};
        FillEditorPopup(menu, popup);
        EXPECT_EQ(Captions(menu), c.captions);
        // Without a misspelled word there are no suggestions and no dictionary submenu, so the
        // fixed positions 0 to 2 used below would not exist.
        if (!c.spelling) continue;
        // The suggestion list is the checker's, each in bold.
        for (int i = 0; i < 2; ++i) {
            QAction* suggestion = menu.actions()[i];
            EXPECT_TRUE(suggestion->font().bold());
            EXPECT_EQ(suggestion->isEnabled(), !c.readOnly);
        }
        QMenu* dictionary = menu.actions()[2]->menu();
        ASSERT_NE(dictionary, nullptr);
        EXPECT_EQ(Captions(*dictionary), QStringList{"Словарь пользователя"});
        EXPECT_EQ(dictionary->isEnabled(), c.withUser);
        EXPECT_EQ(dictionary->actions()[0]->isEnabled(), c.withUser);
        // Only the case "a misspelled word" gets past this line. The two recording vectors are
        // shared by the cases and not cleared, so a second case coming this far would find the
        // first one's entries in them.
        if (c.readOnly || !c.withUser) continue;
        menu.actions()[1]->trigger();
        EXPECT_EQ(replaced, std::vector<std::string>{"рама"});
        // The word has to arrive in two places: in the checker's user dictionary, and in the
        // callback through which the editor learns of it.
        dictionary->actions()[0]->trigger();
        EXPECT_EQ(checker->user->words, std::vector<std::string>{"мамa"});
        EXPECT_EQ(added, std::vector<std::string>{"мамa"});
    }
}

// Writes a list as one string for comparing. The sign ¶ stands before an item that begins a new
// paragraph, except the first, so "а" and "б" in two paragraphs give "а¶б" and in one paragraph
// "аб".
std::string Text(const rt::TCustomRVData& list) {
    std::string out;
    for (size_t i = 0; i < list.ItemCount(); ++i) {
        if (i > 0 && !list.Item(i).SameAsPrev) out += "¶";
        out += list.Item(i).Text();
    }
    return out;
}

// Checks the typing aids through real key events, with the previous character taken from the
// document and the caret's place afterwards. When a pair is inserted, the caret ends one character
// before the end, so the next letter lands inside: "[a" becomes "[a]".
TEST_F(Core, TheQuoteAndBracketsAsTyped) {
    bool russian = true;
    // The editor asks this function for the layout while typing, so a case changes only the
    // variable and does not set the function again.
    core.SetRussianLayout([&] { return russian; });
    const struct {
        const char* name;
        bool quotes, brackets, russianLayout;
        const char* before;  // the paragraph's text, the caret at its end
        QString typed;
        const char* expected;
        int32_t caretFromEnd;
    } cases[] = {
        {"paragraph start", true, false, true, "", "\"", "«", 0},
        {"after «", true, false, true, "«", "\"", "«»", 0},
        {"after «, a word", true, false, true, "«слово", "\"", "«слово»", 0},
        {"after a space", true, false, true, "слово ", "\"", "слово «", 0},
        {"after a letter", true, false, true, "слово", "\"", "слово»", 0},
        {"a pair with the caret between", true, true, true, "", "\"", "«»", 1},
        {"US layout", true, false, false, "слово ", "\"", "слово \"", 0},
        {"brackets", false, true, true, "", "(", "()", 1},
        {"typed between", false, true, true, "", "[a", "[a]", 1},
        {"off", false, false, true, "", "\"(", "\"(", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        core.SetReplaceQuotes(c.quotes);
        core.SetHelpBrackets(c.brackets);
        russian = c.russianLayout;
        // Each case gets a new document holding only its own starting text, so nothing typed
        // earlier can become the previous character of its first key.
        core.Document().Items().Clear();
        auto text = std::make_unique<TDocumentTextItem>(&core.Document().Items());
        text->SetText(c.before);
        core.Document().Items().AddItem(std::move(text));
        core.SetDocument(&core.Document().Items());
        Key(core, Qt::Key_End);
        Type(core, c.typed);
        EXPECT_EQ(Text(core.Document().Items()), c.expected);
        EXPECT_EQ(core.GetTextLength() - core.CaretPos(), c.caretFromEnd) << "the caret stands before the closing one";
    }
    // Ctrl+Tab is swallowed; Ctrl+B makes the selection bold.
    Key(core, Qt::Key_Tab, Qt::ControlModifier, "\t");
    EXPECT_EQ(Text(core.Document().Items()), "\"(");
    Key(core, Qt::Key_A, Qt::ControlModifier);
    Key(core, Qt::Key_B, Qt::ControlModifier);
    core.SetCaretPos(1);
    EXPECT_TRUE(core.FontBold());
}

// The checker on the installed dictionaries the build copies beside the program.
ComPtr<TSpellChecker> InstalledChecker();

// The repair happens when the space ends the word, so the words are typed with their space.
// "ghbdtn" becomes "привет", while "мир" is correct as typed and stays. Once the switch is off,
// the same "ghbdtn" is left alone, and the words before it do not change.
TEST_F(Core, AutoLocaleRepairsTheWordTypedInTheOtherLayout) {
    ComPtr<TSpellChecker> checker = InstalledChecker();
    int fetched = 0;
    core.SetCheckerSource([&] {
        ++fetched;
        return ComPtr<kiv::ISpellChecker>(checker.Get());
    });
    core.SetAutoLocale(true);
    EXPECT_EQ(fetched, 1) << "switching on fetches the checker";
    core.Document().Items().Clear();
    core.SetDocument(&core.Document().Items());
    Type(core, "ghbdtn ");
    EXPECT_EQ(Text(core.Document().Items()), "привет ");
    Type(core, "мир ");
    EXPECT_EQ(Text(core.Document().Items()), "привет мир ");
    core.SetAutoLocale(false);
    Type(core, "ghbdtn ");
    EXPECT_EQ(Text(core.Document().Items()), "привет мир ghbdtn ");
}

// Loading sets the counter from the largest anchor in the document: tags 3 and 7 make the next id
// 8. Each request then uses up a number, so 8 and 9 are given out and the new anchor gets 10,
// stored as its tag "10".
TEST_F(Core, AnchorsNumberFromTheLoadedDocumentAndShowOnlyWhileEditable) {
    TDocumentText source(kernel.Get());
    test::Builder(source).Checkpoint("три", "3").Text("а").Checkpoint("семь", "7").Text("б");
    kiv::TMemoryTaggedWriter saved;
    source.SaveDocument(saved);
    const std::vector<uint8_t> bytes = saved.ToByteArray();
    core.SetModified(true);
    core.LoadRawData(bytes, TDocumentCodePage::UTF8, false);
    EXPECT_FALSE(core.Modified());
    EXPECT_EQ(Text(core.Document().Items()), "а¶б");
    // Without a selection no anchor is set and the result is -1. The refusal uses up no number, as
    // the next id is still 8.
    EXPECT_EQ(core.SetCheckpoint("без выделения"), -1);
    EXPECT_EQ(core.GetNextCheckpointId(), 8);
    EXPECT_EQ(core.GetNextCheckpointId(), 9);
    core.SetCaretPos(0);
    Key(core, Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_EQ(core.SetCheckpoint("новый"), 10);
    ASSERT_TRUE(core.Document().Items().Item(0).Checkpoint);
    EXPECT_EQ(core.Document().Items().Item(0).Checkpoint->Tag, "10");
    EXPECT_EQ(core.Document().Items().Item(0).Checkpoint->Name, "новый");
    EXPECT_TRUE(core.ShowCheckpoints());
    core.SetReadOnly(true);
    EXPECT_FALSE(core.ShowCheckpoints());
    core.SetReadOnly(false);
    EXPECT_TRUE(core.ShowCheckpoints());
    // Saved and loaded again, the document keeps its anchors.
    kiv::TMemoryTaggedWriter again;
    core.SaveDocument(again, true);
    // Loading counts again from the document itself. Had the new anchor not been saved, the next
    // id would be 8 and not 11.
    core.LoadRawData(again.ToByteArray(), TDocumentCodePage::UTF8, false);
    EXPECT_EQ(core.GetNextCheckpointId(), 11);
}

TEST_F(Core, TheConfigurationRecordSetsTheFlags) {
    kiv::TMemoryTaggedWriter record;
    SaveEditorConfig({true, false, true, false}, record);
    kiv::TMemoryTaggedReader reader(record.ToByteArray());
    // Switched on before loading, although the record lacks this flag's tag. An absent tag must
    // switch a flag off, not leave it as it was.
    core.SetReplaceQuotes(true);
    core.LoadConfig(reader);
    EXPECT_TRUE(core.ShowSpecSym());
    EXPECT_FALSE(core.ReplaceQuotes());
    EXPECT_TRUE(core.HelpBrackets());
    EXPECT_FALSE(core.AutoLocale());
    kiv::TMemoryTaggedWriter saved;
    core.SaveConfig(saved);
    // Saving writes the tags in a fixed order, so the bytes themselves can be compared.
    EXPECT_EQ(saved.ToByteArray(), record.ToByteArray());
}

// Two routes share one copy command. With one edited cell the cell format stays off the clipboard,
// and with two selected cells it is there. On pasting into two selected cells that format is used
// alone: the number of items at the top level stays the same and the editor does not signal a
// refusal.
TEST_F(Core, CellsCopyAsCellsFromTwoSelectedAndPasteIntoTwoWithoutTheOrdinaryPaste) {
    ASSERT_TRUE(core.InsertTable(2, 2));
    TDocumentTable* table = TableOf(core);
    ASSERT_NE(table, nullptr);
    ASSERT_TRUE(core.Editor()->EditCell(*table, 0, 0));
    core.InsertText("а");
    ASSERT_TRUE(core.Editor()->EditCell(*table, 0, 1));
    core.InsertText("б");
    // One edited cell copies no cells.
    Key(core, Qt::Key_Left, Qt::ShiftModifier);
    ASSERT_TRUE(core.Copy());
    EXPECT_FALSE(QApplication::clipboard()->mimeData()->hasFormat(kiv::ClipboardMimeType(DocumentTableFormat())));
    ASSERT_TRUE(core.Editor()->SelectCells(*table, 0, 0, 0, 1));
    ASSERT_TRUE(core.Copy());
    EXPECT_TRUE(QApplication::clipboard()->mimeData()->hasFormat(kiv::ClipboardMimeType(DocumentTableFormat())));
    // Pasted into the second row's two cells: the cells arrive, nothing else is pasted.
    ASSERT_TRUE(core.Editor()->SelectCells(*table, 1, 0, 1, 1));
    core.SetModified(false);
    const size_t items = core.Document().Items().ItemCount();
    const std::vector<uint8_t> before = Saved(core);
    int refusals = 0;
    QObject::connect(&core, &rt::RtEditView::refused, [&refusals] { ++refusals; });
    PasteNow(core);
    EXPECT_EQ(refusals, 0);
    EXPECT_EQ(core.Document().Items().ItemCount(), items);
    // The table is looked up again, because the paste may have put another object in the old one's
    // place.
    TDocumentTable* pasted = TableOf(core);
    ASSERT_NE(pasted, nullptr);
    ASSERT_GE(pasted->Cell(1, 0)->ItemCount(), 1u);
    EXPECT_EQ(pasted->Cell(1, 0)->Item(0).Text(), "а");
    EXPECT_EQ(pasted->Cell(1, 1)->Item(0).Text(), "б");
    EXPECT_TRUE(core.Modified());
    // One undo step brings the cells back; the typing before it is still in the history.
    ASSERT_TRUE(core.CanUndo());
    Key(core, Qt::Key_Z, Qt::ControlModifier);
    // The undo brings back the very same table object, so pointers taken before the paste are
    // valid again.
    EXPECT_EQ(TableOf(core), table);
    EXPECT_EQ(Saved(core), before);
    ASSERT_TRUE(core.CanUndo());
    Key(core, Qt::Key_Z, Qt::ControlModifier);
    // The second undo takes back the typing of "б" in the second cell and leaves the "а" typed
    // before it.
    EXPECT_EQ(Text(*TableOf(core)->Cell(0, 1)), "");
    EXPECT_EQ(Text(*TableOf(core)->Cell(0, 0)), "а");
}

// Ctrl+Tab changes neither the document nor the edited cell. Tab in cell 1, 1 of a 2 by 2 table
// adds a third row and moves the editing to its first cell, 2, 0. One undo removes the row again.
TEST_F(Core, TabInTheLastCellAddsARowAsOneStepAndCtrlTabStaysSwallowed) {
    EXPECT_TRUE(core.TableAutoAddRow());
    ASSERT_TRUE(core.InsertTable(2, 2));
    TDocumentTable* table = TableOf(core);
    ASSERT_NE(table, nullptr);
    const std::vector<uint8_t> before = Saved(core);
    ASSERT_TRUE(core.Editor()->EditCell(*table, 1, 1));
    Key(core, Qt::Key_Tab, Qt::ControlModifier, "\t");
    EXPECT_EQ(Saved(core), before);
    ASSERT_FALSE(core.InplaceChain().empty());
    EXPECT_EQ(core.InplaceChain().back().row, 1);
    EXPECT_EQ(core.InplaceChain().back().col, 1);
    Key(core, Qt::Key_Tab, Qt::NoModifier, "\t");
    TDocumentTable* grown = TableOf(core);
    ASSERT_NE(grown, nullptr);
    EXPECT_EQ(grown->RowCount(), 3u);
    ASSERT_FALSE(core.InplaceChain().empty());
    // The innermost entry of the editing chain must point to the table now in the document. An
    // entry still naming the earlier object would send further typing to the wrong table.
    EXPECT_EQ(core.InplaceChain().back().table, grown);
    EXPECT_EQ(core.InplaceChain().back().row, 2);
    EXPECT_EQ(core.InplaceChain().back().col, 0);
    Key(core, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(TableOf(core), table);
    EXPECT_EQ(Saved(core), before);
}

struct TRefusedPaste {
    const char* name;
    bool twoCellsSelected;
    // A function and not a ready object, because a paste takes over the data it is given. Each
    // case therefore builds its own.
    std::function<std::unique_ptr<QMimeData>()> data;
    int refusals;
};

// An image on the clipboard, without any text, is refused with one signal, whether or not cells
// are selected. Plain text is accepted without one.
TEST_F(Core, APasteThatBringsNothingUsableBeeps) {
    auto image = [] {
        auto data = std::make_unique<QMimeData>();
        data->setImageData(QImage(4, 4, QImage::Format_RGB32));
        return data;
    };
    auto text = [] {
        auto data = std::make_unique<QMimeData>();
        data->setText(QStringLiteral("вставка"));
        return data;
    };
    const std::vector<TRefusedPaste> cases = {
        {"an image alone", false, image, 1},
        {"an image into selected cells", true, image, 1},
        {"plain text", false, text, 0},
    };
    for (const TRefusedPaste& c : cases) {
        SCOPED_TRACE(c.name);
        // A new editor for each case keeps the text pasted by one case out of the next, and
        // "before" is then always the state of an untouched table.
        TDocumentCore editor;
        editor.Init(kernel.Get());
        editor.resize(400, 300);
        ASSERT_TRUE(editor.InsertTable(2, 2));
        if (c.twoCellsSelected) {
            ASSERT_TRUE(editor.Editor()->SelectCells(*TableOf(editor), 0, 0, 0, 1));
        }
        const std::vector<uint8_t> before = Saved(editor);
        int refusals = 0;
        QObject::connect(&editor, &rt::RtEditView::refused, [&refusals] { ++refusals; });
        PasteNow(editor, c.data());
        EXPECT_EQ(refusals, c.refusals);
        // Ties the signal to the outcome in both directions: a refused paste leaves the saved
        // bytes as they were, an accepted one must change them.
        EXPECT_EQ(Saved(editor) == before, c.refusals == 1);
    }
}

// Copies plain text, a link, plain text and a parameter from one editor to another. The
// clipboard's document text cannot carry the attached link, so the advanced data beside it has to
// bring it back.
TEST_F(Core, LinksAndParametersSurviveACopyIntoAnotherEditor) {
    core.Document().Items().Clear();
    core.SetDocument(&core.Document().Items());
    core.InsertText("см. ");
    ASSERT_TRUE(core.InsertHyperLink("сайт", "https://example.org/", -1));
    EXPECT_EQ(core.CurTextStyleNo(), 0) << "plain text after the link";
    core.InsertText(" и ");
    ASSERT_TRUE(core.InsertTextParam());
    auto* linked = dynamic_cast<TDocumentTextItem*>(&core.Document().Items().Item(1));
    ASSERT_NE(linked, nullptr);
    const rt::TFontInfo& linkStyle = Sheet().TextStyles[static_cast<size_t>(linked->StyleNo)];
    EXPECT_TRUE(linkStyle.Jump);
    EXPECT_TRUE(linkStyle.Style.test(kiv::fsUnderline));
    EXPECT_EQ(linkStyle.Color, rt::clGreen);
    core.SelectAll();
    ASSERT_TRUE(core.Copy());
    EXPECT_TRUE(QApplication::clipboard()->mimeData()->hasFormat(kiv::ClipboardMimeType(AdvancedInfoFormat())));

    TDocumentCore other;
    other.Init(kernel.Get());
    other.Paste();
    // Pasting puts its last step into the event queue. Until the queued events are sent, the
    // pasted items are still the engine's own, with the link's number in their tags.
    QCoreApplication::sendPostedEvents();
    const rt::TCustomRVData& pasted = other.Document().Items();
    EXPECT_EQ(Text(pasted), "см. сайт и <Параметр>");
    // One letter per item: P for a parameter, L for text with a link and t for the rest. The
    // parameter is tested first, so that it is counted as P whatever else it may be. The tags that
    // carried the link numbers must be empty again once the links are attached.
    std::string kinds;
    for (const auto& item : pasted.Items()) {
        auto* text = dynamic_cast<const TDocumentTextItem*>(item.get());
        kinds += dynamic_cast<const TDocumentTextParamItem*>(item.get()) ? "P"
                 : text && dynamic_cast<TDocumentHyperLinkItem*>(text->AttachedItem()) ? "L"
                                                                                     : "t";
        EXPECT_EQ(item->Tag, "");
    }
    EXPECT_EQ(kinds, "tLtP");
    auto* link = dynamic_cast<TDocumentHyperLinkItem*>(dynamic_cast<const TDocumentTextItem&>(pasted.Item(1)).AttachedItem());
    EXPECT_EQ(link->ExtLink(), "https://example.org/");
    // Another program's plain text with the advanced data beside it gets the link back too.
    auto data = std::make_unique<QMimeData>();
    data->setText("сайт");
    // The advanced data is read from the clipboard before setMimeData below replaces its contents.
    data->setData(kiv::ClipboardMimeType(AdvancedInfoFormat()),
                  QApplication::clipboard()->mimeData()->data(kiv::ClipboardMimeType(AdvancedInfoFormat())));
    QApplication::clipboard()->setMimeData(data.release());
    TDocumentCore third;
    third.Init(kernel.Get());
    third.Paste();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(Text(third.Document().Items()), "сайт");
}

// Pasting works in two stages. The engine first inserts the HTML with its own tables and with the
// spacing of the list items. The queued step then gives the markers a paragraph style without
// margins and turns the table into the document's own kind. Checking between the stages shows that
// the second one does the work.
TEST_F(Core, HtmlFromAnotherProgramGivesItsMarkersTheZeroMarginParagraph) {
    auto data = std::make_unique<QMimeData>();
    data->setHtml("<ul><li style=\"margin-top:12px\">один</li><li style=\"margin-top:12px\">два</li></ul>"
                  "<table><tr><td>я</td></tr></table>");
    QApplication::clipboard()->setMimeData(data.release());
    core.Document().Items().Clear();
    core.SetDocument(&core.Document().Items());
    const rt::TCustomRVData& items = core.Document().Items();
    // The markers' paragraphs and the tables as the engine pasted them, then after the deferred step.
    auto markerSpacing = [&] {
        int32_t spacing = 0;
        for (const auto& item : items.Items())
            if (dynamic_cast<const rt::TRVMarkerItemInfo*>(item.get())) {
                const rt::TParaInfo& para = Sheet().ParaStyles[static_cast<size_t>(item->ParaNo)];
                spacing += para.SpaceBefore + para.SpaceAfter + para.LeftIndent + para.RightIndent;
            }
        return spacing;
    };
    auto documentTables = [&] {
        int tables = 0;
        for (const auto& item : items.Items()) tables += dynamic_cast<const TDocumentTable*>(item.get()) ? 1 : 0;
        return tables;
    };
    core.Paste();
    ASSERT_GT(markerSpacing(), 0) << "the fixture's markers have spacing";
    EXPECT_EQ(documentTables(), 0);
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(markerSpacing(), 0);
    EXPECT_EQ(documentTables(), 1);
    // One undo step takes the whole paste back.
    ASSERT_TRUE(core.Undo());
    EXPECT_EQ(items.ItemCount(), 0u);
    EXPECT_EQ(Text(items), "");
}

TEST_F(Core, FollowingALinkGoesToItsAnchorOrItsAddress) {
    std::vector<std::string> opened;
    core.SetOpenAddress([&](const std::string& a) {
        opened.push_back(a);
        return true;
    });
    ComPtr<TDocumentHyperLinkItem> outside(new TDocumentHyperLinkItem(kernel.Get(), &core.Document(), -1));
    outside->SetExtLink("mailto:a@example.org");
    // The item is never added to the document. The jump needs only the link attached to it.
    TDocumentTextItem item(&core.Document().Items(), kernel.Get(), outside.Get());
    core.DoJump(&item);
    EXPECT_EQ(opened, std::vector<std::string>{"mailto:a@example.org"});
    outside->SetNodeAction(7);
    core.DoJump(&item);
    EXPECT_EQ(opened.size(), 1u) << "another command on an outside address does nothing";
}

// Records what the editor asks of the scheme's browser and marks what a test sets.
class TBrowserDouble : public QObject,
                       public kiv::IObjectUnknownAnchor,
                       public kiv::TImplements<kiv::TInterfacedObject, kiv::ISchemeRemarksBrowser> {
public:
    // The way from the object to the interface the editor works with. The cast names the base from
    // which the IUnknown pointer is taken.
    kiv::IUnknown* ObjectIUnknown() override { return static_cast<kiv::ISchemeRemarksBrowser*>(this); }
    // Keeps the two handlers, so that a test can call them in place of a user's click or drawn
    // rectangle.
    void Attach(QWidget* owner, QObject*, TRemarkEvent onSelectRect, TRemarkEvent onClick) override {
        calls.push_back("Attach");
        this->owner = owner;
        rect = std::move(onSelectRect);
        click = std::move(onClick);
    }
    bool IsActive() override { return true; }
    double GetSchemeID() override { return 77; }
    void ShowRemarks(const std::vector<kiv::TRemarkObj>& remarks, bool show) override {
        calls.push_back("ShowRemarks " + std::to_string(remarks.size()) + (show ? " shown" : " hidden"));
    }
    // An empty set of points means that nothing is marked and gives false. The view is filled in
    // either way, so a caller has to go by the result.
    bool GetMarkedRemark(std::vector<kiv::TDPoint>& points, kiv::TRemarkViewPoint& view) override {
        points = marked;
        view = {{5, 6}, 2};
        return !marked.empty();
    }
    void SetVisible(bool v) override {
        calls.push_back("SetVisible");
        visible = v;
    }
    bool GetVisible() override { return visible; }
    void FocusView() override { calls.push_back("FocusView"); }

    std::vector<std::string> calls;
    std::vector<kiv::TDPoint> marked;
    QWidget* owner = nullptr;
    TRemarkEvent rect, click;
    bool visible = false;
};

// BeginRemark records the caret and starts picking, and the next click or rectangle ends it. A
// click keeps only the first marked point, a rectangle keeps both. The first remark goes to
// position 2 of "текст" and the second to the end, which gives "теСхемакстСхема". Scheme 77 and
// the view come from the browser.
TEST_F(Core, AClickAndARectangleOnTheSchemeBuildRemarksInsertedAtTheRecordedPlace) {
    EXPECT_FALSE(core.SchemeBrowserExists());
    core.ViewScheme();  // no browser: nothing
    ComPtr<TBrowserDouble> browser(new TBrowserDouble);
    core.FCommentSchemeCtrl = browser.Get();
    ASSERT_TRUE(core.SchemeBrowserExists());
    core.ViewScheme();
    // The order matters as well as the calls: the browser is attached before it is told about
    // remarks, and it is shown last.
    EXPECT_EQ(browser->calls, (std::vector<std::string>{"Attach", "ShowRemarks 0 hidden", "SetVisible"}));
    EXPECT_EQ(browser->owner, core.window());
    EXPECT_TRUE(core.SchemeBrowserVisible());

    core.SetCaretPos(2);
    core.BeginRemark();
    browser->marked = {{1, 2}, {3, 4}};
    browser->click(browser.Get());
    EXPECT_FALSE(core.FRemarkEditing);
    core.SetCaretPos(0);
    // The click has ended the picking, so this rectangle must be ignored. Had it counted, a third
    // link would stand at the start of the text, where the caret is now.
    browser->rect(browser.Get());  // not picking: nothing
    core.SetCaretPos(core.GetTextLength());
    core.BeginRemark();
    browser->rect(browser.Get());
    EXPECT_EQ(Text(core.Document().Items()), "теСхемакстСхема");
    const std::vector<TRemarkObj> remarks = core.GetAllRemarks();
    ASSERT_EQ(remarks.size(), 2u);
    EXPECT_EQ(remarks[0], (TRemarkObj{77, {{1, 2}}, {{5, 6}, 2}}));
    EXPECT_EQ(remarks[1], (TRemarkObj{77, {{1, 2}, {3, 4}}, {{5, 6}, 2}}));
    for (const auto& item : core.Document().Items().Items())
        if (item->Text() == "Схема") {
            EXPECT_EQ(item->Tag, "#SchemeLink#");
            EXPECT_EQ(item->StyleNo, 1) << "style 4 limited to the sheet";
        }
    browser->calls.clear();
    core.HideAllSchemeHyperLinks();
    core.SetRemarksViewFocused();
    EXPECT_EQ(browser->calls, (std::vector<std::string>{"ShowRemarks 0 hidden", "FocusView"}));
    // With nothing marked the browser gives no remark. The click then inserts nothing, but it
    // still ends the picking.
    browser->marked.clear();
    core.BeginRemark();
    browser->click(browser.Get());
    EXPECT_EQ(core.GetAllRemarks().size(), 2u) << "nothing marked, nothing built";
    EXPECT_FALSE(core.FRemarkEditing);
    // The browser is a local of this test and the core belongs to the fixture, which lives longer,
    // so the core lets go of it while it still exists.
    core.FCommentSchemeCtrl = nullptr;
}

// Moves on by a fixed step at each reading instead of following real time. The live check's
// slicing of its work then does not depend on the speed of the machine.
struct TStepClock {
    int64_t now = 0;
    int64_t operator()() { return now += 1'000'000; }
};

// Of the 40 paragraphs, those with i % 4 equal to 1 hold the wrong word, that is 1, 5 and so on up
// to 37, ten in all. Adding the word from the popup must clear all ten marks at once, as no events
// are processed between the click and the count.
TEST_F(Core, ThePopupSuggestsTheCheckersWordsAndAddingOneUnmarksItEverywhere) {
    ComPtr<TSuggestingChecker> checker(new TSuggestingChecker);
    checker->wrong = {"малако"};
    core.SetCheckerSource([&] { return ComPtr<kiv::ISpellChecker>(checker.Get()); });
    core.Document().Items().Clear();
    test::Builder builder(core.Document());
    for (int i = 0; i < 40; ++i) builder.Text(i % 4 == 1 ? "кот пьёт малако из миски" : "кот спит на широком окне");
    core.SetDocument(&core.Document().Items());
    core.LiveSpelling().SetClock(TStepClock{});
    core.SetSpellCheck(true);
    ASSERT_TRUE(core.SpellCheck());
    // Switching on first tries the checker on the word "тест", before any word of the document.
    EXPECT_EQ(checker->checked.front(), "тест");
    // The check runs in pieces from the event loop. The limit on the turns makes a check that
    // never ends fail in the next assertion instead of hanging the test.
    for (int turns = 0; turns < 100000 && !core.LiveSpelling().Done(); ++turns) QApplication::processEvents();
    ASSERT_EQ(core.LiveSpelling().MisspellingCount(), 10u);
    // In "кот пьёт малако из миски" the wrong word takes the characters 9 to 14, counted from 0,
    // so offset 10 falls inside it. The popup must find the whole word from there and select it.
    core.SetCaretPos(core.Editor()->ToLinear({&core.Document().Items(), 1, 10}));
    QMenu menu;
    core.DoPopup(menu);
    QStringList suggestions;
    // Only the suggestions are in bold and they come first, so reading stops at the first entry in
    // ordinary type.
    for (int i = 0; i < menu.actions().size() && menu.actions()[i]->font().bold(); ++i)
        suggestions << menu.actions()[i]->text();
    EXPECT_EQ(suggestions, (QStringList{"мама", "рама"}));
    EXPECT_EQ(core.SelectedText(), "малако");
    QMenu* dictionary = menu.actions()[2]->menu();
    ASSERT_NE(dictionary, nullptr);
    dictionary->actions()[0]->trigger();
    EXPECT_EQ(checker->user->words, std::vector<std::string>{"малако"});
    EXPECT_EQ(core.LiveSpelling().MisspellingCount(), 0u);
    core.SetSpellCheck(false);
    EXPECT_FALSE(core.LiveSpelling().Active());
}

// Asking for spell checking is not enough to have it on. It stays off when the checker says it is
// not ready, and also when the source gives no checker at all.
TEST_F(Core, ANotReadyCheckerLeavesSpellCheckingOff) {
    ComPtr<TSuggestingChecker> checker(new TSuggestingChecker);
    checker->ready = false;
    core.SetCheckerSource([&] { return ComPtr<kiv::ISpellChecker>(checker.Get()); });
    core.SetSpellCheck(true);
    EXPECT_FALSE(core.SpellCheck());
    core.SetCheckerSource([] { return ComPtr<kiv::ISpellChecker>(); });
    core.SetSpellCheck(true);
    EXPECT_FALSE(core.SpellCheck());
}

TEST_F(Core, ARaisingCheckerSwitchesSpellCheckingOff) {
    ComPtr<TSuggestingChecker> checker(new TSuggestingChecker);
    core.SetCheckerSource([&] { return ComPtr<kiv::ISpellChecker>(checker.Get()); });
    core.SetSpellCheck(true);
    ASSERT_TRUE(core.SpellCheck());
    // Set only after switching on has succeeded, since switching on already tries the checker with
    // a word. The failure then comes from within the live check, run from the event loop, and must
    // end both the check and the editor's setting.
    checker->raising = true;
    core.LiveSpelling().SetClock(TStepClock{});
    core.LiveSpelling().Start();
    for (int turns = 0; turns < 1000 && core.LiveSpelling().Active(); ++turns) QApplication::processEvents();
    EXPECT_FALSE(core.LiveSpelling().Active());
    EXPECT_FALSE(core.SpellCheck());
}

// The caret at 2 stands inside "текст", so an insertion there has to split the text. One undo must
// therefore remove the new item and join the halves, which the item count and the text confirm
// together.
TEST_F(Core, EachInsertIsOneItemOfItsKindAndOneUndoStep) {
    const struct {
        const char* name;
        std::function<bool()> insert;
        std::function<bool(const rt::TCustomRVItemInfo&)> kind;
    } cases[] = {
        {"picture", [&] { return core.InsertPicture(0); },
         [](const rt::TCustomRVItemInfo& i) { return dynamic_cast<const TDocumentPictureItem*>(&i) != nullptr; }},
        {"signature", [&] { return core.InsertSign(12, kiv::TImageSize{}); },
         [](const rt::TCustomRVItemInfo& i) {
             auto* sign = dynamic_cast<const TDocumentSignItem*>(&i);
             return sign && sign->ImageID() == 12;
         }},
        {"table", [&] { return core.InsertTable(2, 3); },
         [](const rt::TCustomRVItemInfo& i) {
             auto* table = dynamic_cast<const TDocumentTable*>(&i);
             return table && table->RowCount() == 2 && table->ColCount() == 3 && table->EditMode();
         }},
        {"parameter", [&] { return core.InsertTextParam(); },
         [](const rt::TCustomRVItemInfo& i) {
             return dynamic_cast<const TDocumentTextParamItem*>(&i) && i.Text() == "<Параметр>";
         }},
        {"link", [&] { return core.InsertHyperLink("", "", 0); },
         [](const rt::TCustomRVItemInfo& i) {
             auto* text = dynamic_cast<const TDocumentTextItem*>(&i);
             return text && dynamic_cast<TDocumentHyperLinkItem*>(text->AttachedItem()) && i.Text() == "Заголовок";
         }},
    };
    core.SetTitle("Заголовок");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        core.SetCaretPos(2);
        const size_t before = core.Document().Items().ItemCount();
        ASSERT_TRUE(c.insert());
        size_t found = 0;
        for (const auto& item : core.Document().Items().Items()) found += c.kind(*item) ? 1 : 0;
        EXPECT_EQ(found, 1u);
        ASSERT_TRUE(core.Undo());
        EXPECT_EQ(core.Document().Items().ItemCount(), before);
        EXPECT_EQ(Text(core.Document().Items()), "текст");
        EXPECT_EQ(Sheet().TextStyles.size(), 2u) << "the link's style goes with it";
    }
}

// The six letters of "ссылка" stand between positions 2 and 8. At 4 the caret is inside and keeps
// the link's style, at 8 it is at the end and gets style 0.
TEST_F(Core, TheTextAfterALinkOrAPictureIsPlain) {
    core.SetCaretPos(2);
    ASSERT_TRUE(core.InsertHyperLink("ссылка", "https://example.org/", -1));
    const int32_t linkStyle = core.Document().Items().Item(1).StyleNo;
    ASSERT_GT(linkStyle, 1);
    // The caret at the link's end leaves its style; inside it keeps it.
    core.SetCaretPos(4);
    EXPECT_EQ(core.CurTextStyleNo(), linkStyle);
    core.SetCaretPos(2 + 6);
    EXPECT_EQ(core.CurTextStyleNo(), 0);
    // Forces the link's style back at the link's end. The key press after it carries no text, so
    // it types nothing, and yet it must bring back the plain style before a character could be
    // typed.
    core.SetCurTextStyleNo(linkStyle);
    Key(core, Qt::Key_Semicolon, Qt::NoModifier, "");
    EXPECT_EQ(core.CurTextStyleNo(), 0);
}

TEST_F(Core, ALinkToTheDocumentScrollsToItsAnchor) {
    test::Builder builder(core.Document());
    core.Document().Items().Clear();
    // Two hundred lines are far taller than the window's 300 pixels, so the anchor after them
    // cannot be in view and reaching it requires scrolling.
    for (int i = 0; i < 200; ++i) builder.Text("строка " + std::to_string(i));
    builder.Checkpoint("цель", "3").Text("цель");
    core.SetDocument(&core.Document().Items());
    core.Format();
    ComPtr<TDocumentHyperLinkItem> inside(new TDocumentHyperLinkItem(kernel.Get(), &core.Document(), 0));
    inside->SetAnchor(3);
    TDocumentTextItem item(&core.Document().Items(), kernel.Get(), inside.Get());
    EXPECT_EQ(core.VScrollPos(), 0);
    core.DoJump(&item);
    EXPECT_GT(core.VScrollPos(), 0);
}

// Binding drops the styles that no item uses, so the current style 5 would point past the end of
// the sheet. It has to move to the last style left, and the change counts as a modification of the
// document.
TEST_F(Core, BindingAStyleLibraryClampsTheCurrentStylesAndSetsModified) {
    TSmallLibrary library;
    core.Document().Style().SetLibraryLoader(library.Loader(false));
    Sheet().TextStyles.resize(6);  // styles no item uses
    core.SetCurTextStyleNo(5);
    core.SetModified(false);
    core.SetStyleLibraryID(42);
    EXPECT_EQ(core.StyleLibraryID(), 42);
    EXPECT_TRUE(core.Modified());
    EXPECT_GE(TextStyleOfNode(Sheet(), library.para), 0) << "the sheet holds the library's styles";
    ASSERT_LT(core.TextStylesCount(), 6);
    EXPECT_EQ(core.CurTextStyleNo(), core.TextStylesCount() - 1);
    EXPECT_LT(core.ParaStyleNo(), core.ParaStylesCount());
    // With a base library of 42 set, asking for 43 raises an exception, and the library bound
    // before stays bound.
    core.Document().Style().SetBaseLibraryID(42);
    EXPECT_THROW(core.SetStyleLibraryID(43), kiv::Exception);
    EXPECT_EQ(core.StyleLibraryID(), 42);
}

// With a library bound a new link takes the library's hyperlink style of the paragraph (0 when it
// has none) and the sheet gains no converted style.
TEST_F(Core, ANewLinkTakesTheBoundLibrarysHyperlinkStyle) {
    // One library for each pass, so that the style nodes looked up in the sheet belong to the
    // library bound in that pass.
    TSmallLibrary libraries[2];
    for (const bool withLink : {true, false}) {
        SCOPED_TRACE(withLink ? "with a hyperlink style" : "without one");
        TSmallLibrary& library = libraries[withLink ? 0 : 1];
        core.Document().Style().SetLibraryLoader(library.Loader(withLink));
        core.SetStyleLibraryID(42);
        ASSERT_EQ(core.StyleLibraryID(), 42);
        const int32_t expected = withLink ? TextStyleOfNode(Sheet(), library.link) : 0;
        ASSERT_GE(expected, 0);
        const int32_t styles = core.TextStylesCount();
        // The current text takes the library's paragraph style, and the hyperlink style for the
        // new link is looked for from there.
        core.SetCurTextStyleNo(TextStyleOfNode(Sheet(), library.para));
        core.SetCaretPos(core.GetTextLength());
        ASSERT_TRUE(core.InsertHyperLink("ссылка", "https://example.org/", -1));
        const rt::TCustomRVItemInfo* linked = nullptr;
        // The loop runs on to the last match on purpose. In the second pass the link of the first
        // is still in the document, and the new one stands behind it because it was inserted at
        // the end of the text.
        for (const auto& item : core.Document().Items().Items())
            if (item->Text() == "ссылка") linked = item.get();
        ASSERT_NE(linked, nullptr);
        EXPECT_EQ(linked->StyleNo, expected);
        EXPECT_EQ(core.TextStylesCount(), styles);
        // Unbinds the library, so that the next pass binds 42 anew and through the other loader.
        core.SetStyleLibraryID(0);
    }
}

// Enter at the end of the link starts an empty paragraph. Its style must come from the text before
// the link, here 1, and neither from the link nor from the plain style 0. Bold is used so that a
// mere reset to 0 would fail.
TEST_F(Core, AnEmptyTextAfterALinkTakesTheStyleOfThePlainTextBeforeIt) {
    core.SetCaretPos(core.GetTextLength());
    ASSERT_TRUE(core.InsertHyperLink("ссылка", "https://example.org/", -1));
    core.Document().Items().Item(0).StyleNo = 1;  // the plain text before the link is bold
    Key(core, Qt::Key_Return);
    const rt::TCustomRVItemInfo* current = core.CurItem();
    ASSERT_NE(current, nullptr);
    EXPECT_EQ(current->Text(), "");
    EXPECT_EQ(core.CurTextStyleNo(), 1);
}

// The stored image is 8 by 4 and is shown at 4 by 2. Optimizing must bring the stored size down to
// the shown one, for a picture in the text and for one inside a table cell.
TEST_F(Core, OptimizeRescalesThePicturesShownSmallerCellsIncluded) {
    QImage image(8, 4, QImage::Format_RGB32);
    image.fill(Qt::red);
    auto picture = [&](rt::TCustomRVData& list) {
        auto item = std::make_unique<TDocumentPictureItem>(list);
        item->Init(kernel.Get(), &core.Document());
        item->LoadFromBytes(kiv::test::PngBytes(image));
        item->SetIWidth(4);
        item->SetIHeight(2);
        return item;
    };
    core.InsertItem(picture(core.Document().Items()));
    ASSERT_TRUE(core.InsertTable(1, 1));
    TDocumentTable* table = nullptr;
    // The table is searched for by type because its index depends on how the insertions before it
    // divided the text.
    for (const auto& item : core.Document().Items().Items())
        if (auto* found = dynamic_cast<TDocumentTable*>(item.get())) table = found;
    ASSERT_NE(table, nullptr);
    table->Cell(0, 0)->AddItem(picture(*table->Cell(0, 0)));
    core.Optimize();
    size_t rescaled = 0;
    core.Document().Items().EnumItems([&](rt::TCustomRVItemInfo& item, rt::TCustomRVData&, size_t) {
        if (auto* p = dynamic_cast<TDocumentPictureItem*>(&item)) {
            EXPECT_EQ(p->OwnWidth(), 4);
            EXPECT_EQ(p->OwnHeight(), 2);
            ++rescaled;
        }
    });
    // The sizes are checked inside the walk, so this count makes sure that both pictures were
    // visited, the one in the cell included.
    EXPECT_EQ(rescaled, 2u);
}

TEST_F(Core, TheGlobalSwitchHandsItsCheckerAndItsState) {
    // The switch is shared by the whole process. Had another test left it on, the first check
    // below would mean something else.
    ASSERT_FALSE(kiv::GlobalSpellCheck::IsSpellCheckActive());
    ComPtr<TSuggestingChecker> checker(new TSuggestingChecker);
    int fetched = 0;
    // This source gives no checker. If the editor turned to it instead of the checker it was
    // handed, spell checking could not be switched on, and the counter would show the call.
    core.SetCheckerSource([&] {
        ++fetched;
        return ComPtr<kiv::ISpellChecker>();
    });
    core.SpellCheckerSubscriber(checker.Get());
    EXPECT_FALSE(core.SpellCheck()) << "the switch is off";
    // The checker the switch handed is the one spell checking takes.
    core.SetSpellCheck(true);
    EXPECT_TRUE(core.SpellCheck());
    EXPECT_EQ(fetched, 0);
    EXPECT_EQ(checker->checked, std::vector<std::string>{"тест"});
    // Handing over no checker switches spell checking off, although the editor had switched it on
    // itself.
    core.SpellCheckerSubscriber(nullptr);
    EXPECT_FALSE(core.SpellCheck());
}

}  // namespace
}  // namespace pagora
