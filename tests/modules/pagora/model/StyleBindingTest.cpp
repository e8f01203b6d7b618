// Binding a document's sheet to a style library: the styles it takes, how items find their new
// styles (by library node, by equal formatting, or as copies), unbinding, the pairs of a document
// with more paragraph styles than 16 bits number, the owner's fixed library, a library that
// cannot be loaded, and the paragraph and hyperlink styles the library pairs.
#include <gtest/gtest.h>

#include "../../../rtl/tools/TempLog.h"
#include "DocumentBuilder.h"
#include "rtl/gui/forms/AppUi.h"

namespace pagora::test {
namespace {

using style::TBoolean;

// Node 700 is the one at which Libraries() serves the fixture. The tests pass kLibraryNode + 1 to
// get a library with no styles in it.
constexpr double kLibraryNode = 700;

// "Стили": "Группа" (size 14, left indent 5) with "Стиль" (bold) and "Ссылка" (hyperlink);
// "Цитата" (italic, centred). The root's font is Arial 10.
struct TLibraryBytes {
    std::vector<uint8_t> bytes;
    // Node ids as the tree handed them out. The sheet reports them back in BaseStyleNo, so tests
    // compare against these fields instead of fixed numbers.
    int32_t group = 0, text = 0, link = 0, quote = 0;

    // The raw node pointers are good just while the local root lives, so the ids and the
    // serialised bytes are what leaves the constructor. Each static_cast must match the type
    // constant given to AddNode on the same line.
    TLibraryBytes() {
        style::TRootNode root(kLibraryNode);
        root.CanModify = true;
        root.SetDescription("Стили");
        kiv::TFont font;
        font.Name = "Arial";
        font.Size = 10;
        font.Color = 0;
        root.SetFont(font);
        auto* g = static_cast<style::TParaStyleNode*>(root.AddNode(style::kParaStyleType));
        g->SetDescription("Группа");
        // Set on the group and not on "Стиль" below it, so a size of 14 seen on "Стиль" can come
        // only through inheritance.
        g->Font().SetFontSize("14");
        g->Margins().SetLeft("5");
        auto* t = static_cast<style::TFontStyleNode*>(g->AddNode(style::kFontStyleType));
        t->SetDescription("Стиль");
        t->Font().SetBold(TBoolean::bTrue);
        auto* l = static_cast<style::TFontStyleNode*>(g->AddNode(style::kFontStyleType));
        l->SetDescription("Ссылка");
        l->SetJump(TBoolean::bTrue);
        auto* q = static_cast<style::TParaStyleNode*>(root.AddNode(style::kParaStyleType));
        q->SetDescription("Цитата");
        q->Font().SetItalic(TBoolean::bTrue);
        q->SetAlign(style::THAlign::haCenter);
        group = g->ID(), text = t->ID(), link = l->ID(), quote = q->ID();
        bytes = root.SaveToBytes();
    }
};

// Built at the first call and shared from then on, so the ids a test reads belong to the same
// bytes the loader hands out.
const TLibraryBytes& Library() {
    static const TLibraryBytes library;
    return library;
}

// The libraries a sheet loads: the fixture at its node, an empty one at any other.
TDocumentStyle::TLibraryLoader Libraries(int* loads = nullptr) {
    // The lambda copies the pointer, so the caller's counter must outlive any load. It counts
    // before building the tree, and each call gives a new root that the receiver owns.
    return [loads](double id) {
        if (loads) ++*loads;
        auto root = std::make_unique<style::TRootNode>(id);
        if (id == kLibraryNode) root->LoadFromBytes(Library().bytes);
        return root;
    };
}

std::vector<std::string> Names(const std::vector<rt::TFontInfo>& styles) {
    std::vector<std::string> names;
    for (const auto& s : styles) names.push_back(s.StyleName);
    return names;
}
std::vector<std::string> Names(const std::vector<rt::TParaInfo>& styles) {
    std::vector<std::string> names;
    for (const auto& s : styles) names.push_back(s.StyleName);
    return names;
}

// sheet refers into doc, so doc must stay declared before it. SetUp installs the loader alone; a
// test chooses its library with SetLibraryID.
struct TBound : ::testing::Test {
    TDocumentText doc;
    TDocumentStyle& sheet = doc.Style();
    void SetUp() override { sheet.SetLibraryLoader(Libraries()); }
    const rt::TFontInfo& TextOf(size_t item) {
        // at() makes a stale number throw instead of reading past the end; a negative one turns
        // into a huge index and throws too. The reference points into the vector, so take it again
        // after a call that changes the styles.
        return sheet.TextStyles.at(static_cast<size_t>(doc.Items().Item(item).StyleNo));
    }
    const rt::TParaInfo& ParaOf(size_t item) {
        return sheet.ParaStyles.at(static_cast<size_t>(doc.Items().Item(item).ParaNo));
    }
};

TEST_F(TBound, TheLibrarysStylesComeDepthFirstIndentedByLevelWithTheirNodes) {
    sheet.SetLibraryID(kLibraryNode);
    ASSERT_NE(sheet.Library(), nullptr);
    EXPECT_EQ(sheet.LibraryID(), kLibraryNode);
    EXPECT_EQ(Names(sheet.ParaStyles), (std::vector<std::string>{"Группа", "Цитата"}));
    EXPECT_EQ(Names(sheet.TextStyles), (std::vector<std::string>{"Группа", "   Стиль", "   Ссылка", "Цитата"}));
    const auto& lib = Library();
    // Paragraph nodes yield a text style as well: four nodes give four text styles but two
    // paragraph styles. "Цитата" is therefore text style 3 and paragraph style 1.
    const int32_t textNodes[] = {lib.group, lib.text, lib.link, lib.quote};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(sheet.TextStyles[i].BaseStyleNo, textNodes[i]);
        EXPECT_TRUE(sheet.TextStyles[i].Standard);
    }
    EXPECT_EQ(sheet.ParaStyles[1].BaseStyleNo, lib.quote);
    // Filled from inherited values: the text style takes its paragraph's size and the root's font.
    EXPECT_EQ(sheet.TextStyles[1].FontName, "Arial");
    EXPECT_EQ(sheet.TextStyles[1].Size, 14);
    EXPECT_EQ(sheet.TextStyles[1].Style.to_ulong(), 1u);
    EXPECT_TRUE(sheet.TextStyles[2].Jump);
    EXPECT_EQ(sheet.ParaStyles[0].LeftIndent, 5);
    EXPECT_EQ(sheet.ParaStyles[1].Alignment, rt::rvaCenter);
}

TEST_F(TBound, ItemsFindTheirStylesByLibraryNodeThenByEqualFormattingElseAsCopies) {
    const auto& lib = Library();
    // Style 5 came from "Стиль", paragraph 1 from "Цитата"; style 6 equals nothing of the library.
    sheet.TextStyles.resize(7);
    // Nothing but the node id ties this style to "Стиль"; its name and font are left at their
    // defaults, so a match by formatting or name cannot explain the result.
    sheet.TextStyles[5].BaseStyleNo = lib.text;
    sheet.TextStyles[6].FontName = "Courier New";
    sheet.TextStyles[6].StyleName = "Моноширинный";
    sheet.ParaStyles.resize(2);
    sheet.ParaStyles[1].BaseStyleNo = lib.quote;
    Builder(doc).Text("a", 5, 1).Text("b", 6, 0);
    sheet.SetLibraryID(kLibraryNode);
    EXPECT_EQ(TextOf(0).StyleName, "   Стиль");
    EXPECT_EQ(ParaOf(0).StyleName, "Цитата");
    EXPECT_EQ(TextOf(1).StyleName, "Моноширинный");
    EXPECT_EQ(TextOf(1).FontName, "Courier New");
    // Four library styles plus one copy, of style 6. Style 5 was matched to its node and needs no
    // copy, and the sheet's unused styles 0 to 4 are dropped.
    EXPECT_EQ(sheet.TextStyles.size(), 5u);
    // Paragraph 0 (the plain one) equals nothing either: a copy.
    EXPECT_EQ(sheet.ParaStyles.size(), 3u);
    // The library's two paragraph styles take 0 and 1, so the copy lands at 2.
    EXPECT_EQ(doc.Items().Item(1).ParaNo, 2);
}

TEST_F(TBound, ALibraryWithoutTextStylesLeavesTextPlusCopiesOfTheOthers) {
    Builder(doc).Text("a", 0).Text("b", 3).Text("c", 0);
    sheet.SetLibraryID(kLibraryNode + 1);
    EXPECT_EQ(Names(sheet.TextStyles), (std::vector<std::string>{"Текст", "Ключевое слово"}));
    EXPECT_EQ(doc.Items().Item(0).StyleNo, 0);
    // Style 3 is the first that needs a copy, and "Текст" holds 0, so the item is renumbered from
    // 3 to 1.
    EXPECT_EQ(doc.Items().Item(1).StyleNo, 1);
    EXPECT_EQ(doc.Items().Item(2).StyleNo, 0);
}

TEST_F(TBound, TwoPairsOfOneTextStyleKeepOneTextStyleAndTwoParagraphStyles) {
    sheet.ParaStyles.resize(2);
    sheet.ParaStyles[1].Alignment = rt::rvaRight;
    // The pairs (1, 0) and (1, 1) differ in the paragraph alone. A text copy made per pair would
    // leave three text styles instead of two.
    Builder(doc).Text("a", 1, 0).Text("b", 1, 1);
    sheet.SetLibraryID(kLibraryNode + 1);
    EXPECT_EQ(sheet.TextStyles.size(), 2u);  // "Текст" and the copy of "Заголовок"
    EXPECT_EQ(doc.Items().Item(0).StyleNo, doc.Items().Item(1).StyleNo);
    EXPECT_EQ(TextOf(0).StyleName, "Заголовок");
    EXPECT_EQ(sheet.ParaStyles.size(), 2u);
    EXPECT_NE(doc.Items().Item(0).ParaNo, doc.Items().Item(1).ParaNo);
    EXPECT_EQ(ParaOf(1).Alignment, rt::rvaRight);
}

TEST_F(TBound, UnbindingKeepsUsedLibraryStylesAsCopiesNamedByTheirPath) {
    Builder(doc).Text("a", 0).Text("b", 0);
    sheet.SetLibraryID(kLibraryNode);
    // The first item in "Стиль" of "Группа", the second in plain "Группа".
    for (size_t i = 0; i < 2; ++i) {
        // These numbers index the library's lists, so they must be set after binding, which
        // replaces the sheet's styles and renumbers the items.
        doc.Items().Item(i).StyleNo = i == 0 ? 1 : 0;
        doc.Items().Item(i).ParaNo = 0;
    }
    sheet.SetLibraryID(0);
    EXPECT_EQ(sheet.Library(), nullptr);
    EXPECT_EQ(sheet.LibraryID(), 0);
    // The five built-in styles return as 0 to 4, then the copies follow in the order the items use
    // them: "Стиль" for item 0 at 5, "Группа" for item 1 at 6, the reverse of the library's order.
    // "Ссылка" and "Цитата" have no item and vanish.
    EXPECT_EQ(Names(sheet.TextStyles), (std::vector<std::string>{"Текст", "Заголовок", "Подзаголовок", "Ключевое слово",
                                                                 "Гиперссылка", "[Стили]/Группа/Стиль",
                                                                 "[Стили]/Группа"}));
    EXPECT_EQ(TextOf(0).StyleName, "[Стили]/Группа/Стиль");
    EXPECT_EQ(TextOf(0).Size, 14);
    EXPECT_EQ(Names(sheet.ParaStyles), std::vector<std::string>{"[Стили]/Группа"});
    EXPECT_EQ(ParaOf(1).LeftIndent, 5);
}

TEST_F(TBound, EveryItemOfSeventyThousandParagraphStylesKeepsItsOwnPair) {
    // Above 65536, the count of values 16 bits hold. A number cut to 16 bits would send item 65536
    // to paragraph 0, whose indent is 0 and not 65536.
    constexpr int32_t kParas = 70000;
    sheet.ParaStyles.resize(kParas);
    for (int32_t i = 0; i < kParas; ++i) sheet.ParaStyles[static_cast<size_t>(i)].LeftIndent = i;
    // As a plain-text import makes them: a paragraph style of its own for every line, one text style.
    for (int32_t i = 0; i < kParas; ++i) Builder(doc).Text("x", 0, i);
    sheet.SetLibraryID(kLibraryNode + 1);
    ASSERT_EQ(sheet.ParaStyles.size(), static_cast<size_t>(kParas));
    // Mismatches are counted and checked once, so a broken mapping gives one failure and not tens
    // of thousands.
    int wrong = 0;
    for (int32_t i = 0; i < kParas; ++i) {
        const size_t item = static_cast<size_t>(i);
        if (ParaOf(item).LeftIndent != i || TextOf(item).StyleName != "Текст") ++wrong;
    }
    EXPECT_EQ(wrong, 0);
}

TEST(StyleBinding, TheOwnersFixedLibraryRefusesAnotherWithItsText) {
    TDocumentStyle sheet;
    int loads = 0;
    sheet.SetLibraryLoader(Libraries(&loads));
    sheet.SetBaseLibraryID(kLibraryNode);
    EXPECT_EQ(sheet.LibraryID(), kLibraryNode);
    try {
        sheet.SetLibraryID(kLibraryNode + 1);
        ADD_FAILURE() << "changed";
    } catch (const kiv::Exception& e) {
        EXPECT_STREQ(e.what(), "Невозможно сменить библиотеку стилей");
    }
    sheet.SetLibraryID(kLibraryNode);
    EXPECT_EQ(sheet.LibraryID(), kLibraryNode);
    // The one load is SetBaseLibraryID's. The loader counts every call, so the refusal came before
    // any load, and setting the library already bound does not load it again.
    EXPECT_EQ(loads, 1);
}

TEST(StyleBinding, ALibraryThatFailsToLoadIsLoggedAndAlertedAndChangesNothing) {
    kiv::test::TempLog log;
    std::vector<std::pair<std::string, std::string>> alerts;
    kiv::AppUi::SetAlertHook([&alerts](const std::string& text, const std::string& details) {
        alerts.emplace_back(text, details);
    });
    TDocumentText doc;
    Builder(doc).Text("a", 3);
    // The return type is spelled out because a body that only throws would be deduced as void,
    // which does not fit the loader.
    doc.Style().SetLibraryLoader([](double) -> std::unique_ptr<style::TRootNode> {
        throw kiv::Exception("нет такого узла");
    });
    const std::vector<std::string> before = Names(doc.Style().TextStyles);
    doc.Style().SetLibraryID(kLibraryNode);
    // The hook is static and holds a reference to the local alerts, so it is removed before that
    // vector goes out of scope.
    kiv::AppUi::SetAlertHook({});
    EXPECT_EQ(doc.Style().LibraryID(), 0);
    EXPECT_EQ(Names(doc.Style().TextStyles), before);
    // Still the old number: the load fails before any item is renumbered, and the exception stays
    // inside SetLibraryID, its message becoming the alert's details.
    EXPECT_EQ(doc.Items().Item(0).StyleNo, 3);
    EXPECT_EQ(alerts, (std::vector<std::pair<std::string, std::string>>{
                          {"Ошибка при загрузке библиотеки стилей", "нет такого узла"}}));
    const std::string text = kiv::test::TempLog::Read(log.LogFolder() + "Kiv.log");
    EXPECT_NE(text.find("Ошибка при загрузке библиотеки стилей: нет такого узла"), std::string::npos) << text;
}

TEST_F(TBound, ParagraphAndHyperlinkStylesTheLibraryPairs) {
    sheet.SetLibraryID(kLibraryNode);
    // Text styles: 0 "Группа", 1 "Стиль", 2 "Ссылка", 3 "Цитата"; paragraphs: 0 "Группа", 1 "Цитата".
    const std::pair<int32_t, int32_t> paraOfText[] = {{0, 0}, {1, 0}, {2, 0}, {3, 1}, {9, 0}};
    for (const auto& [text, para] : paraOfText) EXPECT_EQ(sheet.GetParaStyleIdx(text), para) << text;
    EXPECT_EQ(sheet.GetHyperStyleIdx(0), 2);
    // 0 is the answer when no hyperlink style is found, though it is also the number of a real
    // style, so a caller cannot tell the two apart by the value.
    EXPECT_EQ(sheet.GetHyperStyleIdx(1), 0);
    sheet.SetLibraryID(0);
    EXPECT_EQ(sheet.GetHyperStyleIdx(0), 0);
}

TEST_F(TBound, AStoredDocumentBindsOnLoadAndAppliesWhenItHasAnEditor) {
    Builder(doc).Text("a", 0);
    sheet.SetLibraryID(kLibraryNode);
    doc.Items().Item(0).StyleNo = 1;
    const std::vector<uint8_t> bytes = Saved(doc);
    TDocumentText read;
    read.SetHasEditor(true);
    int loads = 0;
    // The loader must be in place before LoadRawData, since reading the stored library id is what
    // triggers the load. This document is not the fixture's, so SetUp gave it none.
    read.Style().SetLibraryLoader(Libraries(&loads));
    read.LoadRawData(bytes, TDocumentCodePage::UTF8, true);
    EXPECT_EQ(loads, 1);
    EXPECT_EQ(read.Style().LibraryID(), kLibraryNode);
    EXPECT_EQ(Names(read.Style().TextStyles), (std::vector<std::string>{"Группа", "   Стиль", "   Ссылка", "Цитата"}));
    // The item was stored with number 1 and still resolves to "Стиль" among exactly the library's
    // four styles, so no copy was added on load.
    EXPECT_EQ(read.Style().TextStyles.at(static_cast<size_t>(read.Items().Item(0).StyleNo)).StyleName, "   Стиль");
}

}  // namespace
}  // namespace pagora::test
