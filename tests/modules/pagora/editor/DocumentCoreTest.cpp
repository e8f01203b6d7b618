// The editor core's rules that need no window: the style conversions over the sheet, the style
// getters' index checks, the typing aids, the layout repair with the installed Russian
// dictionary, the configuration record, the next anchor id and what following a link reaches.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>

#include <string>
#include <vector>

#include "../../../QtTestApp.h"
#include "../../../rtl/KernelDouble.h"
#include "../../../rtl/TreeDouble.h"
#include "../../../support/TestPaths.h"
#include "modules/pagora/editor/document_core.h"
#include "modules/pagora/model/dd_items.h"
#include "modules/pagora/model/dd_table.h"
#include "modules/pagora/model/dd_text.h"
#include "modules/pagora/model/dd_utils.h"
#include "rtl/tools/streams/ClipboardStream.h"
#include "modules/pagora/rt/RVTable.h"
#include "modules/pagora/spell/uHunSpellLib.h"
#include "modules/pagora/spell/spell_checker.h"
#include "rtl/tools/errors/Bugs.h"

namespace pagora {
namespace {

using kiv::ComPtr;

rt::TRVStyle TwoTextStyles() {
    rt::TRVStyle sheet;
    sheet.TextStyles.resize(2);
    sheet.TextStyles[1].Style.set(kiv::fsBold);
    sheet.TextStyles[1].StyleName = "Жирный";
    sheet.ParaStyles.resize(1);
    sheet.ListStyles.resize(1);
    return sheet;
}

TEST(EditWrapper, EachConversionChangesItsOnePropertyAndReusesAnEqualStyle) {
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
        rt::TRVStyle sheet = TwoTextStyles();
        TRVEditWrapper wrapper(sheet);
        const int32_t result = wrapper.ConvertTextStyle(0, c.code, c.value);
        EXPECT_EQ(result, c.expected);
        ASSERT_LT(static_cast<size_t>(result), sheet.TextStyles.size());
        EXPECT_TRUE(c.check(sheet.TextStyles[static_cast<size_t>(result)]));
        if (c.expected == 2) {
            EXPECT_EQ(sheet.TextStyles[2].StyleName, "<новый стиль 2>");
            EXPECT_FALSE(sheet.TextStyles[2].Standard);
            // The same conversion again finds the style it added.
            EXPECT_EQ(wrapper.ConvertTextStyle(0, c.code, c.value), 2);
            EXPECT_EQ(sheet.TextStyles.size(), 3u);
        } else {
            EXPECT_EQ(sheet.TextStyles.size(), 2u);
        }
    }
}

TEST(EditWrapper, ClearingABitOfABoldStyleFindsTheStyleBeforeIt) {
    rt::TRVStyle sheet = TwoTextStyles();
    TRVEditWrapper wrapper(sheet);
    EXPECT_EQ(wrapper.ConvertTextStyle(1, tcBold, {0, ""}), 0);
    EXPECT_EQ(sheet.TextStyles.size(), 2u);
}

TEST(EditWrapper, TheParagraphConversionSetsTheAlignment) {
    rt::TRVStyle sheet = TwoTextStyles();
    TRVEditWrapper wrapper(sheet);
    EXPECT_EQ(wrapper.ConvertParaStyle(0, kParaAlignment, {rt::rvaCenter, ""}), 1);
    EXPECT_EQ(sheet.ParaStyles[1].Alignment, rt::rvaCenter);
    EXPECT_EQ(sheet.ParaStyles[1].StyleName, "<новый стиль 1>");
    EXPECT_EQ(wrapper.ConvertParaStyle(1, kParaAlignment, {rt::rvaLeft, ""}), 0);
}

TEST(EditWrapper, TheStyleGettersNameTheIndexOutsideTheSheet) {
    rt::TRVStyle sheet = TwoTextStyles();
    const TRVEditWrapper wrapper(sheet);
    const struct {
        std::function<void()> get;
        const char* text;
    } cases[] = {
        {[&] { wrapper.GetTextStyle(-1); }, "index=-1 < low=0"},
        {[&] { wrapper.GetTextStyle(2); }, "index=2 > high=1"},
        {[&] { wrapper.GetParaStyle(1); }, "index=1 > high=0"},
        {[&] { wrapper.GetListStyle(-3); }, "index=-3 < low=0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            c.get();
            ADD_FAILURE() << "no assertion";
        } catch (const kiv::EAssertionFailed& e) {
            EXPECT_NE(std::string(e.what()).find(c.text), std::string::npos) << e.what();
        }
    }
    EXPECT_TRUE(wrapper.GetTextStyle(1).Style.test(kiv::fsBold));
}

TEST(TypingAids, TheDoubleQuoteAndThePairs) {
    const TTypingAids quotes{true, false, true}, both{true, true, true}, us{true, true, false}, none{};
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
        SCOPED_TRACE(testing::Message() << int(c.key) << " after " << int(c.previous.value_or(0)));
        const TTypedKey typed = TypeKey(c.key, c.previous, c.aids);
        EXPECT_EQ(typed.key, c.typed);
        EXPECT_EQ(typed.closing, c.closing);
    }
}

TEST(TypingAids, TheWordTypedLastFollowsTheLastSpace) {
    EXPECT_EQ(LastTypedWord(u"один ghbdtn"), u"ghbdtn");
    EXPECT_EQ(LastTypedWord(u"ghbdtn"), u"ghbdtn");
    EXPECT_EQ(LastTypedWord(u"слово "), u"");
}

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

TEST(KeyboardLayout, ConvertLayoutWithTheRussianDictionary) {
    ComPtr<TSpellChecker> checker = InstalledChecker();
    ASSERT_TRUE(checker->IsReady(false));
    EXPECT_EQ(ConvertLayout(checker.Get(), "ghbdtn"), "привет");
    EXPECT_EQ(ConvertLayout(checker.Get(), "привет"), "привет");
    EXPECT_EQ(ConvertLayout(checker.Get(), "руддщ"), "hello");
    EXPECT_EQ(ConvertLayout(checker.Get(), "hello"), "hello");
    EXPECT_EQ(ConvertLayout(checker.Get(), "zzqxj"), "zzqxj") << "correct in neither layout";
    EXPECT_EQ(ConvertLayout(nullptr, "ghbdtn"), "ghbdtn");
}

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
    other.PutInt(9, 1);
    other.PutEmpty(3);
    kiv::TMemoryTaggedReader reader(other.ToByteArray());
    EXPECT_EQ(LoadEditorConfig(reader), (TEditorConfig{false, false, true, false}));
}

TEST(Anchors, TheNextIdFollowsTheLargestNumericTagCellsIncluded) {
    rt::TRVStyle sheet = TwoTextStyles();
    rt::TCustomRVData items(&sheet);
    EXPECT_EQ(NextAnchorIdOf(items), 0);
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
    add(*table->Cell(0, 0), "12");
    items.AddItem(std::move(table));
    EXPECT_EQ(NextAnchorIdOf(items), 13);
}

// A link whose target a case sets.
class TLinkDouble : public kiv::TImplements<kiv::TInterfacedObject, IDocumentHyperLinkItem> {
public:
    TLinkDouble(double node, int32_t command, std::string module, int32_t anchor)
        : node_(node), action_{command, std::move(module), "Заголовок"}, anchor_(anchor) {}
    double GetHelpNode() noexcept override { return node_; }
    kiv::TKivNodeAction GetNodeAction() noexcept override { return action_; }
    int32_t GetAnchor() noexcept override { return anchor_; }

private:
    double node_;
    kiv::TKivNodeAction action_;
    int32_t anchor_;
};

class TRecordingKernel : public kiv::test::TKernelDouble {
public:
    std::vector<std::string> askedModules;
    void GetModule(const std::string& name, const kiv::GUID& iid, void** module) override {
        askedModules.push_back(name);
        TKernelDouble::GetModule(name, iid, module);
    }
};

class TCommandsDouble : public kiv::TImplements<kiv::TInterfacedObject, kiv::INodeAction> {
public:
    std::vector<std::pair<int32_t, kiv::TNodeDescriptor>> invoked;
    kiv::ComPtr<kiv::IError> Invoke(int32_t command, const kiv::TNodeDescriptor& node, const std::string&,
                                    int32_t) noexcept override {
        invoked.emplace_back(command, node);
        return nullptr;
    }
};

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

TEST(FollowingLinks, EachTargetByCommandAndNode) {
    const struct {
        double node;
        int32_t command;
        const char* module;
        std::vector<int32_t> anchors;
        std::vector<std::string> addresses;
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
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.node << " " << c.command << " " << c.module);
        ComPtr<TRecordingKernel> kernel(new TRecordingKernel);
        ComPtr<TCommandsDouble> commands(new TCommandsDouble);
        kernel->modules["reports"] = ComPtr<kiv::IUnknown>(static_cast<kiv::INodeAction*>(commands.Get()));
        kernel->modules["metabase"] = ComPtr<kiv::IUnknown>(static_cast<kiv::ITreeManipulator*>(new TNodeTree));
        std::vector<int32_t> anchors;
        std::vector<std::string> addresses;
        const TJumpTargets targets{[&](int32_t a) { anchors.push_back(a); return true; },
                                   [&](const std::string& a) { addresses.push_back(a); return true; }, kernel.Get()};
        ComPtr<TLinkDouble> link(new TLinkDouble(c.node, c.command, c.module, 5));
        FollowHyperLink(*link, targets);
        EXPECT_EQ(anchors, c.anchors);
        EXPECT_EQ(addresses, c.addresses);
        EXPECT_EQ(kernel->askedModules, c.asked);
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

TEST(FollowingLinks, AMissingModuleOrNodeIsTold) {
    ComPtr<TRecordingKernel> kernel(new TRecordingKernel);
    kernel->modules["metabase"] = ComPtr<kiv::IUnknown>(static_cast<kiv::ITreeManipulator*>(new TNodeTree));
    const TJumpTargets targets{nullptr, nullptr, kernel.Get()};
    ComPtr<TLinkDouble> noModule(new TLinkDouble(42, 3, "reports", -1));
    EXPECT_THROW(FollowHyperLink(*noModule, targets), kiv::Exception);
    ComPtr<TCommandsDouble> commands(new TCommandsDouble);
    kernel->modules["reports"] = ComPtr<kiv::IUnknown>(static_cast<kiv::INodeAction*>(commands.Get()));
    ComPtr<TLinkDouble> noNode(new TLinkDouble(43, 3, "reports", -1));
    EXPECT_THROW(FollowHyperLink(*noNode, targets), kiv::Exception);
    EXPECT_TRUE(commands->invoked.empty());
}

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

class CopiedItems : public testing::Test {
protected:
    ComPtr<kiv::test::TKernelDouble> kernel{new kiv::test::TKernelDouble};
    TDocumentText doc{kernel.Get()};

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

TEST_F(CopiedItems, TheLinksOfTheRangeAreTaggedAndComeBackOnPaste) {
    AddText("до");
    ComPtr<TDocumentHyperLinkItem> outside(new TDocumentHyperLinkItem(kernel.Get(), &doc, -1));
    outside->SetExtLink("https://example.org/");
    AddText("сайт", outside.Get());
    ComPtr<TDocumentSchemeHyperLinkItem> scheme(new TDocumentSchemeHyperLinkItem(kernel.Get(), {7, {{1, 2}}, {}}));
    AddText("Схема", scheme.Get());
    ComPtr<TDocumentHyperLinkItem> outsideRange(new TDocumentHyperLinkItem(kernel.Get(), &doc, 0));
    AddText("вне", outsideRange.Get());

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
    for (size_t i = 0; i < 3; ++i) {
        auto plain = std::make_unique<rt::TRVTextItemInfo>();
        plain->SetText(doc.Items().Item(i).Text());
        plain->Tag = doc.Items().Item(i).Tag;
        pasted.Items().AddItem(std::move(plain));
    }
    NormalizeInsertedContent(&pasted, pasted.Items(), kernel.Get(), {info, false, nullptr});
    auto* link = dynamic_cast<TDocumentTextItem*>(&pasted.Items().Item(1));
    ASSERT_NE(link, nullptr);
    auto* hyper = dynamic_cast<TDocumentHyperLinkItem*>(link->AttachedItem());
    ASSERT_NE(hyper, nullptr);
    EXPECT_EQ(hyper->ExtLink(), "https://example.org/");
    EXPECT_EQ(RemarksOf(pasted.Items()), (std::vector<TRemarkObj>{{7, {{1, 2}}, {}}}));
}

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
    EXPECT_EQ(DocumentTableFormat(), kiv::RegisterClipboardFormat("kiv:DocumentTable"));
    EXPECT_EQ(AdvancedInfoFormat(), kiv::RegisterClipboardFormat("kiv:Document:Item:AdvancedInfo"));
}

// Suggests its words for any word and keeps what is added to its user dictionary.
class TSuggestingChecker : public kiv::TImplements<kiv::TInterfacedObject, kiv::ISpellChecker> {
public:
    class TUserWords : public kiv::TImplements<kiv::TInterfacedObject, kiv::ISpellUserDictionary> {
    public:
        std::vector<std::string> words;
        void AddWord(const std::string& word) override { words.push_back(word); }
        void GetWords(std::vector<std::string>& list) override { list = words; }
        void SetWords(const std::vector<std::string>& list) override { words = list; }
    };
    std::vector<std::string> suggestions{"мама", "рама"};
    ComPtr<TUserWords> user{new TUserWords};
    bool withUser = true;
    bool CheckWord(const std::string&) override { return false; }
    std::vector<std::string> GetSuggestions(const std::string&) override { return suggestions; }
    ComPtr<kiv::ISpellUserDictionary> GetUserDictionary() override {
        return withUser ? ComPtr<kiv::ISpellUserDictionary>(user.Get()) : nullptr;
    }
    bool IsReady(bool) override { return true; }
};

class TCustomizerDouble : public kiv::TImplements<kiv::TInterfacedObject, kiv::IMenuCustomizer> {
public:
    void ModifyDesignerMenu(kiv::IDesignMenuModifier* menu) override { menu->AddMenuItem("Перейти", [](QObject*) {}, -1); }
};

QStringList Captions(const QMenu& menu) {
    QStringList captions;
    for (const QAction* action : menu.actions()) captions << (action->isSeparator() ? "-" : action->text());
    return captions;
}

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
        menu.addAction("старое");
        TEditorPopup popup{c.spelling ? checker.Get() : nullptr, c.spelling ? "мамa" : "", c.readOnly,
                           [&](const std::string& s) { replaced.push_back(s); },
                           [&](const std::string& w) { added.push_back(w); }, c.item ? customizer.Get() : nullptr};
        FillEditorPopup(menu, popup);
        EXPECT_EQ(Captions(menu), c.captions);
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
        if (c.readOnly || !c.withUser) continue;
        menu.actions()[1]->trigger();
        EXPECT_EQ(replaced, std::vector<std::string>{"рама"});
        dictionary->actions()[0]->trigger();
        EXPECT_EQ(checker->user->words, std::vector<std::string>{"мамa"});
        EXPECT_EQ(added, std::vector<std::string>{"мамa"});
    }
}

}  // namespace
}  // namespace pagora
