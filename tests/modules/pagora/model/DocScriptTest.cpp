// Script documents through the engine library as it is built: real scripts against the document
// object, its tables and cells, and the parameter merge of its datamodel.
#include "modules/pagora/model/dd_script.h"

#include <gtest/gtest.h>

#include "../../../rtl/KernelDouble.h"
#include "../../../velmora/ScriptHost.h"
#include "ReflectionRecorder.h"
#include "modules/pagora/model/dd_items.h"
#include "modules/pagora/rt/RVTable.h"
#include "platform/text/CodePages.h"
#include "rtl/core/params/param_list.h"
#include "rtl/script/BinaryObject.h"
#include "rtl/standins/Datamodel.h"

namespace pagora::script {
namespace {

// Runs real scripts against a document object and then examines the items, styles and tables they
// leave in the model. The fixture publishes the document as the global `doc`, and Run evaluates
// one source and turns its outcome into a string that a test compares with "" or with an expected
// error. Document and script context last for the whole test, so variables such as `t`, `c` or
// `saved` stay usable in later runs and the order of the scripts matters. The parameter test does
// without scripts: it hands stored parameter lists to the document and checks how they merge into
// its datamodel.
class DocScript : public kiv::test::ScriptTest {
protected:
    void SetUp() override {
        ScriptTest::SetUp();
        ASSERT_EQ(context_->SetGlobalObject("doc", static_cast<kiv::IPropertyResolver*>(doc.Get())), kiv::S_OK);
    }
    // Runs the script; the error message when it fails, "" when it succeeds.
    std::string Run(const std::string& source, kiv::TJavaScriptVar* result = nullptr) {
        if (Eval(kiv::test::Compact(source), result) == kiv::S_OK) return "";
        kiv::ComPtr<kiv::IScriptError> error = LastError();
        // A failed run with no error object answers "no error", so that it is not mistaken for the
        // empty string of a success.
        return error ? kiv::platform::Utf16ToUtf8(error->GetMessage()) : "no error";
    }
    rt::TCustomRVData& Items() { return doc->Data(); }
    // Walks the top-level items only; text inside table cells has to be read through the table.
    std::vector<std::string> Texts() {
        std::vector<std::string> texts;
        for (size_t i = 0; i < Items().ItemCount(); ++i) texts.push_back(Items().Item(i).Text());
        return texts;
    }

    kiv::ComPtr<kiv::test::TKernelDouble> kernel{new kiv::test::TKernelDouble};
    kiv::ComPtr<TDocumentConstructor> doc{new TDocumentConstructor(kernel.Get())};
};

TEST_F(DocScript, LinesBecomeParagraphsAndTabsTabItems) {
    ASSERT_EQ(Run("doc.addText('a\\r\\nb')"), "");
    const size_t paras = doc->Document().Style().ParaStyles.size();
    // Two lines give three items: "a", an empty item that opens the second paragraph, and "b"
    // continuing it.
    ASSERT_EQ(Items().ItemCount(), 3u);
    EXPECT_EQ(Texts(), (std::vector<std::string>{"a", "", "b"}));
    EXPECT_FALSE(Items().Item(1).SameAsPrev) << "the second line starts a paragraph";
    EXPECT_TRUE(Items().Item(2).SameAsPrev);
    EXPECT_EQ(Items().Item(1).ParaNo, static_cast<int32_t>(paras) - 1) << "in a new paragraph style";
    EXPECT_NE(Items().Item(0).ParaNo, Items().Item(1).ParaNo);

    // A second document under a global of its own keeps the tab items apart from the paragraphs
    // made above.
    kiv::ComPtr<TDocumentConstructor> tabs(new TDocumentConstructor(kernel.Get()));
    ASSERT_EQ(context_->SetGlobalObject("tabs", static_cast<kiv::IPropertyResolver*>(tabs.Get())), kiv::S_OK);
    ASSERT_EQ(Run("tabs.addText('a\\tb')"), "");
    ASSERT_EQ(tabs->Data().ItemCount(), 3u);
    EXPECT_EQ(tabs->Data().Item(1).StyleNo, rt::rvsTab);
    EXPECT_TRUE(tabs->Data().Item(1).SameAsPrev && tabs->Data().Item(2).SameAsPrev) << "one paragraph";
    EXPECT_EQ(tabs->PlainText(), "a\tb");
}

TEST_F(DocScript, AddNewTextStartsAParagraphInTheCurrentStyle) {
    ASSERT_EQ(Run("doc.addText('один'); doc.addNewText('два', 'три')"), "");
    // Counted after the first two paragraphs exist; the later addNewText must leave the number as
    // it is.
    const size_t paras = doc->Document().Style().ParaStyles.size();
    ASSERT_EQ(Texts(), (std::vector<std::string>{"один", "два", "три"}));
    EXPECT_FALSE(Items().Item(1).SameAsPrev);
    EXPECT_EQ(Items().Item(1).ParaNo, Items().Item(0).ParaNo) << "no new paragraph style";
    EXPECT_TRUE(Items().Item(2).SameAsPrev) << "later arguments continue the paragraph";
    ASSERT_EQ(Run("doc.addNewText('четыре')"), "");
    EXPECT_EQ(doc->Document().Style().ParaStyles.size(), paras);
    // Each paragraph start contributes one line break, while "два" and "три" share a paragraph and
    // run together.
    EXPECT_EQ(doc->PlainText(), "один\r\nдватри\r\nчетыре");
}

TEST_F(DocScript, NewParagraphAlignmentAndLineSpacing) {
    // The cases share one document and build on each other. The alignment -1 keeps the centring of
    // the case before it, and 9 is out of range and keeps the right alignment set by 1. Line
    // spacing does not carry over: a third argument of 1 gives 150 and 2 gives 200, while 7 or a
    // missing one gives 100 even straight after the 200.
    const struct {
        const char* call;
        int32_t alignment;
        int32_t spacing;
    } cases[] = {{"doc.newParagraph()", rt::rvaLeft, 100},          {"doc.newParagraph(2)", rt::rvaCenter, 100},
                 {"doc.newParagraph(-1, 0, 1)", rt::rvaCenter, 150}, {"doc.newParagraph(3, 0, 2)", rt::rvaJustify, 200},
                 {"doc.newParagraph(1, 0, 7)", rt::rvaRight, 100},    {"doc.newParagraph(9)", rt::rvaRight, 100}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.call);
        const size_t before = doc->Document().Style().ParaStyles.size();
        ASSERT_EQ(Run(c.call), "");
        const auto& paras = doc->Document().Style().ParaStyles;
        ASSERT_EQ(paras.size(), before + 1) << "a new style every time";
        EXPECT_EQ(paras.back().Alignment, c.alignment);
        EXPECT_EQ(paras.back().LineSpacing, c.spacing);
        EXPECT_EQ(doc->ParaNo(), static_cast<int32_t>(paras.size()) - 1);
    }
    // paragraphAlign restyles the whole last paragraph.
    ASSERT_EQ(Run("doc.addText('x'); doc.addText('y'); doc.paragraphAlign = 3"), "");
    // The last paragraph consists of three items: the empty one left by newParagraph, then 'x' and
    // 'y'. Its first item is therefore at the count minus 3.
    const int32_t last = Items().Item(Items().ItemCount() - 1).ParaNo;
    EXPECT_EQ(doc->Document().Style().ParaStyles[static_cast<size_t>(last)].Alignment, rt::rvaJustify);
    EXPECT_EQ(Items().Item(Items().ItemCount() - 3).ParaNo, last) << "the paragraph's empty first item too";
    kiv::TJavaScriptVar align;
    ASSERT_EQ(Run("doc.paragraphAlign", &align), "");
    EXPECT_EQ(align.int_value, rt::rvaJustify);
}

TEST_F(DocScript, FontPropertiesAddOneStyleForOneValue) {
    const size_t before = doc->Document().Style().TextStyles.size();
    ASSERT_EQ(Run("doc.fontSize = 17; doc.fontSize = 17"), "");
    // A reference to the live list, so the sizes and positions read further down include the
    // styles that later scripts add.
    const auto& styles = doc->Document().Style().TextStyles;
    // The second assignment of 17 finds the style made by the first and adds none.
    ASSERT_EQ(styles.size(), before + 1);
    EXPECT_EQ(styles.back().Size, 17);
    // The number in the name is the count before the addition, which is also the position of the
    // new style.
    EXPECT_EQ(styles.back().StyleName, "<новый стиль " + std::to_string(before) + ">");
    EXPECT_FALSE(styles.back().Standard);
    kiv::TJavaScriptVar name;
    ASSERT_EQ(Run("doc.fontName = 'Courier New'; doc.addText('z'); doc.fontName", &name), "");
    EXPECT_EQ(name.string_value, "Courier New");
    EXPECT_EQ(styles[static_cast<size_t>(Items().Item(0).StyleNo)].FontName, "Courier New");
    EXPECT_EQ(styles[static_cast<size_t>(Items().Item(0).StyleNo)].Size, 17) << "the copy keeps the other properties";
    // styleNo is taken as it is: no style is made for it; one the sheet lacks is refused.
    const size_t count = styles.size();
    // The number 9999 is refused silently: the script succeeds and the style number stays at the 2
    // set before it.
    ASSERT_EQ(Run("doc.styleNo = 2; doc.addText('w'); doc.styleNo = 9999"), "");
    EXPECT_EQ(styles.size(), count);
    EXPECT_EQ(Items().Item(Items().ItemCount() - 1).StyleNo, 2);
    EXPECT_EQ(doc->StyleNo(), 2);
}

TEST_F(DocScript, TablesAndCellsAndTheirArguments) {
    // Scripts name the column first and the row second, while the model's Cell takes the row
    // first. So cells(2, 1) in the script is Cell(1, 2) below, and addTable(3, 2) makes three
    // columns and two rows.
    ASSERT_EQ(Run("var t = doc.addTable(3, 2); t.cells(2, 1).addText('угол'); t.backColor = 255;"), "");
    ASSERT_EQ(Items().ItemCount(), 1u);
    auto& table = dynamic_cast<TDocumentTable&>(Items().Item(0));
    EXPECT_EQ(table.ColCount(), 3u);
    EXPECT_EQ(table.RowCount(), 2u);
    ASSERT_EQ(table.Cell(1, 2)->ItemCount(), 1u) << "the third column of the second row";
    EXPECT_EQ(table.Cell(1, 2)->Item(0).Text(), "угол");
    EXPECT_EQ(table.Color, 255u);
    // A missing second argument is reported as a bad row. The larger numbers probe the size
    // limits: 1001 columns are refused, and so are 100001 rows. With 1000 columns even 1001 rows
    // are too many, which would be 1,001,000 cells.
    const struct {
        const char* script;
        const char* error;
    } cases[] = {
        {"t.cells(3, 0)", "№ столбца выходит за диапазон"}, {"t.cells(0, 2)", "№ строки выходит за диапазон"},
        {"t.cells(-1, 0)", "№ столбца выходит за диапазон"}, {"t.cells(0)", "№ строки выходит за диапазон"},
        {"doc.addTable(0, 2)", "№ столбца выходит за диапазон"}, {"doc.addTable(2, 0)", "№ строки выходит за диапазон"},
        {"doc.addTable(-3, 2)", "№ столбца выходит за диапазон"}, {"doc.addTable(2)", "№ строки выходит за диапазон"},
        {"doc.addTable(1001, 1)", "№ столбца выходит за диапазон"},
        {"doc.addTable(1000, 100001)", "№ строки выходит за диапазон"},
        {"doc.addTable(1000, 1001)", "№ строки выходит за диапазон"},
        {"t.cells(0, 0).addTable(0, 1)", "№ столбца выходит за диапазон"},
        {"t.cells(0, 0).append(null)", "argument:0 is null"},
    };
    // The scripts use the `t` declared by the first run, which is still known to the context.
    for (const auto& c : cases) EXPECT_EQ(Run(c.script), c.error) << c.script;
    EXPECT_EQ(Items().ItemCount(), 1u) << "no table was added by a refused call";
    kiv::TJavaScriptVar member;
    ASSERT_EQ(Run("typeof t.cells(0, 0).replaceTexts + ' ' + typeof doc.replaceTexts", &member), "");
    EXPECT_EQ(member.string_value, "undefined function") << "a cell replaces no texts of its own";
    // Two separate cells(1, 0) calls must reach the same content, here Cell(0, 1) in the model's
    // order.
    ASSERT_EQ(Run("t.cells(1, 0).addText('a'); t.cells(1, 0).addText('b')"), "");
    EXPECT_EQ(table.Cell(0, 1)->ItemCount(), 2u) << "one cell object, one content";
}

TEST_F(DocScript, CellSizesAndBorders) {
    ASSERT_EQ(Run("var c = doc.addTable(1, 1).cells(0, 0);"), "");
    auto& table = dynamic_cast<TDocumentTable&>(Items().Item(0));
    rt::TRVTableCellData& cell = *table.Cell(0, 0);
    // A negative width is a percentage: -50 reads as "50%", and a positive one reads as the plain
    // number.
    cell.BestWidth = -50;
    kiv::TJavaScriptVar width;
    ASSERT_EQ(Run("c.width", &width), "");
    EXPECT_EQ(width.string_value, "50%");
    // The writes run in this order on one cell, so a refused value shows as the previous width.
    // The empty string keeps the 120, and 'x' keeps the -30 that '30%' stored. Neither raises an
    // error.
    const struct {
        const char* value;
        int32_t width;
    } writes[] = {{"'120'", 120}, {"''", 120}, {"'30%'", -30}, {"'x'", -30}, {"15", 15}};
    for (const auto& w : writes) {
        ASSERT_EQ(Run(std::string("c.width = ") + w.value), "") << w.value;
        EXPECT_EQ(cell.BestWidth, w.width) << w.value;
    }
    // Zero falls on the percentage side of the text form, although it has no sign to show it.
    EXPECT_EQ(CellSizeText(0), "0%");
    EXPECT_EQ(CellSizeText(7), "7");
    // One side is switched off and another is checked as well, to show that the four flags are
    // separate.
    ASSERT_EQ(Run("c.visibleTopBorder = false; c.borderColor = 65280"), "");
    EXPECT_FALSE(cell.VisibleBorders.Top);
    EXPECT_TRUE(cell.VisibleBorders.Left);
    EXPECT_EQ(cell.BorderColor, 65280u);
}

TEST_F(DocScript, AppendTakesDocumentsAndBinariesAndNamesTheBadArgument) {
    // Arguments are counted from 0, and a leading number takes part in the count, so append(1,
    // null) complains about argument 1. A plain object is told that its type is wrong, whereas a
    // string is reported as null.
    const struct {
        const char* script;
        const char* error;
    } cases[] = {{"doc.append(null)", "argument:0 is null"},
                 {"doc.append(1, null)", "argument:1 is null"},
                 {"doc.append({})", "argument:0 is not a DocumentConstructor or a BinaryObject"},
                 {"doc.append(src, 'x')", "argument:1 is null"}};
    kiv::ComPtr<TDocumentConstructor> src(new TDocumentConstructor(kernel.Get()));
    ASSERT_EQ(context_->SetGlobalObject("src", static_cast<kiv::IPropertyResolver*>(src.Get())), kiv::S_OK);
    // The size 31 gives the source a style of its own, by which the appended item can be
    // recognised below.
    ASSERT_EQ(Run("src.fontSize = 31; src.addText('из источника')"), "");
    for (const auto& c : cases) EXPECT_EQ(Run(c.script), c.error) << c.script;
    // The last case appends `src` before it meets 'x'. Arguments are handled one after another and
    // an error does not undo the earlier ones.
    ASSERT_EQ(Texts(), std::vector<std::string>{"из источника"}) << "the document before the bad argument stays appended";
    const auto& styles = doc->Document().Style().TextStyles;
    EXPECT_EQ(styles[static_cast<size_t>(Items().Item(0).StyleNo)].Size, 31) << "its style came along";

    // The leading 1 suppresses the styles of the source, so the appended text takes the current
    // style of `doc`. The binary form is accepted in the same way as the document object.
    ASSERT_EQ(Run("doc.append(1, src.asBinary)"), "");
    ASSERT_EQ(Items().ItemCount(), 2u);
    EXPECT_EQ(Items().Item(1).Text(), "из источника");
    EXPECT_EQ(Items().Item(1).StyleNo, doc->StyleNo()) << "suppressed styles: the current one";
    ASSERT_EQ(Run("doc.append(doc)"), "") << "a document appended to itself";
    // The two items become four. A walk that followed its own additions would not stop at the
    // original content.
    EXPECT_EQ(Items().ItemCount(), 4u);
}

TEST_F(DocScript, BinaryAndTextForms) {
    kiv::TJavaScriptVar empty;
    ASSERT_EQ(Run("doc.asBinary", &empty), "");
    ASSERT_EQ(empty.var_type, kiv::jvkObject);
    auto binary = kiv::ComPtr<kiv::IUnknown>(empty.object_value).As<kiv::IScriptBinaryObject>();
    ASSERT_TRUE(binary);
    // The binary object exists even for an empty document; it is its data that is empty. A script
    // can thus read asBinary without checking for null first.
    EXPECT_TRUE(binary->GetRawData().empty()) << "an empty document stores nothing";

    // Assigning null to asBinary empties the document. The `saved` object was taken before that
    // and must hold bytes of its own, since the next script restores both lines from it.
    ASSERT_EQ(Run("doc.asText = 'первая\\r\\nвторая'; var saved = doc.asBinary; doc.asBinary = null;"), "");
    EXPECT_EQ(Items().ItemCount(), 0u);
    ASSERT_EQ(Run("doc.asBinary = saved"), "");
    EXPECT_EQ(doc->PlainText(), "первая\r\nвторая");
    EXPECT_TRUE(doc->Modified());
    kiv::TJavaScriptVar text;
    ASSERT_EQ(Run("doc.asText", &text), "");
    EXPECT_EQ(text.string_value, "первая\r\nвторая");
    EXPECT_EQ(Run("doc.styleLibraryID = 0; doc.styleLibraryID"), "");
}

// Works for text and paragraph styles alike, as both have a StyleName. The names come in sheet
// order, so a position in the result is a style number.
template <class Styles>
std::vector<std::string> Names(const Styles& styles) {
    std::vector<std::string> names;
    for (const auto& s : styles) names.push_back(s.StyleName);
    return names;
}

TEST_F(DocScript, AStyleLibraryIdBindsTheDocumentsOwnItems) {
    // The library is built in memory with a single paragraph style, whatever id is asked for. Its
    // "Обычный" is the name expected in the lists after binding.
    doc->Document().Style().SetLibraryLoader([](double id) {
        auto library = std::make_unique<style::TRootNode>(id);
        library->CanModify = true;
        library->AddNode(style::kParaStyleType)->SetDescription("Обычный");
        return library;
    });
    ASSERT_EQ(Run("doc.addText('a')"), "");
    // Text is added before the library is bound, so the binding has an existing item to carry over
    // to the new sheet.
    ASSERT_EQ(Run("doc.styleLibraryID = 50"), "");
    const TDocumentStyle& sheet = doc->Document().Style();
    EXPECT_EQ(sheet.LibraryID(), 50);
    // The library's styles; the item's plain paragraph equals the library's, its text style is kept
    // as a copy.
    EXPECT_EQ(Names(sheet.ParaStyles), std::vector<std::string>{"Обычный"});
    EXPECT_EQ(Names(sheet.TextStyles), (std::vector<std::string>{"Обычный", "Текст"}));
    // The item's numbers now refer to the rebuilt lists: text style 1 is the kept copy "Текст",
    // and paragraph style 0 is the library's "Обычный".
    EXPECT_EQ(Items().Item(0).StyleNo, 1);
    EXPECT_EQ(Items().Item(0).ParaNo, 0);
    ASSERT_EQ(Run("doc.styleLibraryID = 0"), "");
    // The id 0 releases the library; it is not looked up as a node.
    EXPECT_EQ(doc->Document().Style().Library(), nullptr);
}

TEST_F(DocScript, AnObjectOfATableThatLeftTheDocumentRefusesInsteadOfTouchingIt) {
    // The script variables outlive the table: `t` and `c` are still objects after the document has
    // been emptied, and each later use has to notice that their table is gone.
    ASSERT_EQ(Run("var t = doc.addTable(2, 2); var c = t.cells(0, 0); doc.asBinary = null;"), "");
    for (const char* script : {"t.cells(0, 0)", "c.addText('x')", "c.newParagraph()"})
        EXPECT_EQ(Run(script), "Таблица больше не принадлежит документу") << script;
    // A property read cannot raise: it answers nothing instead of reading the freed table.
    kiv::TJavaScriptVar value;
    EXPECT_EQ(Run("c.width", &value), "");
    EXPECT_EQ(value.var_type, kiv::jvkEmpty);
    // Writing a property of the lost table is ignored without an error, and reading it back still
    // gives an empty value.
    EXPECT_EQ(Run("t.borderColor = 5; t.borderColor", &value), "");
    EXPECT_EQ(value.var_type, kiv::jvkEmpty);
}

TEST_F(DocScript, ReplaceTextsWalksEveryTextOnce) {
    // The text in the cell lies between two top-level texts, so the order of the calls shows
    // whether the walk enters the table at its place.
    ASSERT_EQ(Run("doc.addText('раз'); doc.addTable(1, 1).cells(0, 0).addText('в ячейке'); doc.addText('два');"), "");
    EXPECT_EQ(Run("doc.replaceTexts(5)"), "ожидается аргумент типа Function");
    EXPECT_EQ(Run("doc.replaceTexts()"), "ожидается аргумент типа Function");
    // Each text is wrapped in angle brackets, which also sets up the lengths used further down.
    ASSERT_EQ(Run("var seen = []; doc.replaceTexts(function(s) { seen.push(s); return '<' + s + '>'; }); seen.join('|')"), "");
    kiv::TJavaScriptVar seen;
    ASSERT_EQ(Run("seen.join('|')", &seen), "");
    EXPECT_EQ(seen.string_value, "раз|в ячейке|два") << "cells included, in document order";
    auto& table = dynamic_cast<TDocumentTable&>(Items().Item(1));
    EXPECT_EQ(table.Cell(0, 0)->Item(0).Text(), "<в ячейке>");
    EXPECT_EQ(Items().Item(0).Text(), "<раз>");

    // The lengths are those of the wrapped texts: "<раз>" has 5 characters and "<в ячейке>" has
    // 10.
    ASSERT_EQ(Run("doc.replaceTexts(function(s) { return s.length; })"), "");
    EXPECT_EQ(Items().Item(0).Text(), "5") << "a number's text form";
    ASSERT_EQ(Run("doc.replaceTexts(function(s) { })"), "");
    EXPECT_EQ(Items().Item(0).Text(), "5") << "nothing given back keeps the text";
    // The function raises on its second call, which is for the text in the cell. By then the first
    // text is already "x", while the cell still holds the "10" from the length run.
    EXPECT_EQ(Run("var n = 0; doc.replaceTexts(function(s) { if (++n == 2) throw new Error('стоп'); return 'x'; })"),
              "стоп");
    EXPECT_EQ(Items().Item(0).Text(), "x") << "what was replaced before the error stays";
    EXPECT_EQ(table.Cell(0, 0)->Item(0).Text(), "10") << "the text the function raised on stays";
    // A function that clears the document while the walk goes on.
    ASSERT_EQ(Run("doc.replaceTexts(function(s) { doc.asBinary = null; return 'y'; })"), "");
    // The 'y' returned after the document was emptied has no item left to go to and must not bring
    // one back.
    EXPECT_EQ(Items().ItemCount(), 0u);
}

TEST_F(DocScript, HyperlinksAndPictures) {
    // The link below is expected in text style 4, so the sheet must have at least five text styles
    // for that number to mean anything.
    ASSERT_GT(doc->Document().Style().TextStyles.size(), 4u);
    // Four of the six calls add an item: the text, the link with a caption, the link without one
    // and the picture.
    ASSERT_EQ(Run("doc.addText('до'); doc.addHyperlink(-1, 'адрес'); doc.addHyperlink(-1); doc.addImage(0); "
                  "doc.addHyperlink(); doc.addImage()"),
              "");
    ASSERT_EQ(Items().ItemCount(), 4u) << "without arguments nothing is added";
    const auto& link = dynamic_cast<const TDocumentTextItem&>(Items().Item(1));
    EXPECT_EQ(link.Text(), "адрес");
    EXPECT_EQ(link.StyleNo, 4) << "the hyperlink style";
    ASSERT_NE(link.AttachedItem(), nullptr);
    EXPECT_TRUE(link.SameAsPrev);
    // A link without a caption is still added, with an empty text.
    EXPECT_EQ(Items().Item(2).Text(), "");
    const auto& picture = dynamic_cast<const TDocumentPictureItem&>(Items().Item(3));
    EXPECT_TRUE(picture.ShowsPlaceholder()) << "node 0 is no picture node";
    EXPECT_TRUE(picture.SameAsPrev);
}

TEST_F(DocScript, AnchorsAndCompletion) {
    // The first anchor has no name, so its description comes from the text after it. The empty
    // addText is passed over, "после метки" is taken, and "ещё" is not joined to it. The second
    // anchor has a name, which wins over the text that follows.
    doc->Data().AddNamedCheckpointExTag("", false, "7");
    ASSERT_EQ(Run("doc.addText(''); doc.addText('после метки'); doc.addText('ещё')"), "");
    doc->Data().AddNamedCheckpointExTag("имя", false, "9");
    ASSERT_EQ(Run("doc.addText('второй')"), "");
    std::vector<std::pair<int32_t, std::string>> anchors;
    // The visitor returns true to go on to the next anchor and false to stop.
    doc->EnumAnchors([&anchors](const kiv::TAnchor& a) {
        anchors.emplace_back(a.id, a.description);
        return true;
    });
    EXPECT_EQ(anchors, (std::vector<std::pair<int32_t, std::string>>{{7, "после метки"}, {9, "имя"}}));
    anchors.clear();
    doc->EnumAnchors([&anchors](const kiv::TAnchor& a) {
        anchors.emplace_back(a.id, a.description);
        return false;
    });
    // The visitor records an anchor before it answers false, hence one entry and not none.
    EXPECT_EQ(anchors.size(), 1u) << "the visitor stops the walk";

    kiv::ComPtr<test::TReflectionRecorder> consumer(new test::TReflectionRecorder);
    doc->GetFields(consumer.Get());
    std::string name;
    doc->GetName(name);
    EXPECT_EQ(name, "DocumentConstructor");
    // The recorder's signatures are compared as a whole and in order, so adding, renaming or
    // moving a reported member means changing this list too.
    EXPECT_EQ(consumer->members,
              (std::vector<std::string>{
                  "addText(text: String)void",
                  "newParagraph([align: Alignment, affectCurrentItem: Boolean, lineSpacing: LineSpacing])void",
                  "fontName:String", "fontSize:Integer", "fontStyle:FontStyles", "fontColor:Color",
                  "asBinary:BinaryObject",
                  "append([supressStyles: Boolean]{doc: DocumentConstructor|obj: BinaryObject})void",
                  "styleNo:TextStyle", "addTable(rows, cols: Number)DocumentTable", "styleLibraryID:NodeID"}));
}

// A datamodel with a parameter list of its own.
class TParamDatamodel final : public kiv::TImplements<kiv::TInterfacedObject, kiv::IDesignDatamodel> {
public:
    // The list is a member and is handed out by address, so the pointer from GetParamsList is
    // valid for as long as this object lives. The other methods do nothing or answer null.
    explicit TParamDatamodel(kiv::IKivoraKernel* kernel) : list(nullptr, kiv::ComPtr<kiv::IKivoraKernel>(kernel)) {}
    void Load(kiv::TTaggedReader&) override {}
    void Store(kiv::TTaggedWriter&) override {}
    void GetDatasource(int32_t, kiv::ComPtr<kiv::IDesignDatasource>& d) override { d = nullptr; }
    void CreateSearchParamMap(kiv::ComPtr<kiv::ISearchParamMap>& m) override { m = nullptr; }
    kiv::TParametersList* GetParamsList() override { return &list; }
    kiv::TParametersList list;
};

// Writes the fields as given, without looking at what the list already holds. That lets the tests
// use the id 0.
void Put(kiv::TParametersList& list, int32_t id, const std::string& name, const std::string& caption) {
    kiv::TParamDescriptor& p = *list.Add(false);
    p.ID = id;
    p.DataType = 1;
    p.Name = name;
    p.Caption = caption;
}

// A parameter as a list holds it once read from its stored form, as a datamodel's list does.
void Seed(kiv::TParametersList& list, int32_t id, const std::string& name, const std::string& caption) {
    // The parameter goes through its stored form, and Load adds it to what `list` already has: two
    // calls leave two parameters, even under the same id.
    kiv::TParametersList made(nullptr, kiv::ComPtr<kiv::IKivoraKernel>(list.Kernel()));
    Put(made, id, name, caption);
    kiv::TMemoryTaggedWriter writer;
    made.Store(writer);
    // The reader is given a pointer and a size, so the bytes are kept in a named variable that
    // outlives it.
    const std::vector<uint8_t> bytes = writer.ToByteArray();
    kiv::TMemoryTaggedReader reader(bytes.data(), bytes.size());
    list.Load(reader);
}

TEST_F(DocScript, PastedParametersMergeIntoTheDatamodelsList) {
    struct Case {
        const char* what;
        int32_t id;
        std::string name, caption;
        int32_t oldId;
        bool added;
        bool renumbered;
        std::string nameAfter;
    };
    // The target list holds one parameter: id 5, "Цена", "Цена за единицу". The first case differs
    // from it in letter case alone and counts as equal. The third has a free id and another
    // caption, so it is added under 8 but loses its name. In the last, the pasted id 5 is taken
    // and renumbered, but the caller asked about 3 and gets 3 back.
    const Case cases[] = {
        {"an equal parameter is skipped", 5, "цена", "ЦЕНА ЗА ЕДИНИЦУ", 5, false, false, "цена"},
        {"a taken id is renumbered and answered", 5, "количество", "Количество", 5, true, true, "количество"},
        {"a name already used is cleared", 8, "Цена", "Другая цена", 8, true, false, ""},
        {"another item's id is not the answer", 5, "итог", "Итог", 3, true, true, "итог"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Target and datamodel are made anew for each case, so an added parameter cannot affect
        // the next one.
        kiv::ComPtr<TDocumentConstructor> target(new TDocumentConstructor(kernel.Get()));
        kiv::ComPtr<TParamDatamodel> datamodel(new TParamDatamodel(kernel.Get()));
        Seed(datamodel->list, 5, "Цена", "Цена за единицу");
        target->LoadDatamodel(datamodel.Get());
        kiv::TParametersList pasted(nullptr, kiv::ComPtr<kiv::IKivoraKernel>(kernel.Get()));
        Put(pasted, c.id, c.name, c.caption);
        kiv::TMemoryTaggedWriter writer;
        pasted.Store(writer);
        // The answer is the id that stands for oldId after the merge: the new one if that very
        // parameter was renumbered, otherwise oldId itself.
        const int32_t answer = target->LoadDatamodelTextParam(c.oldId, writer.ToByteArray());
        auto& list = datamodel->list;
        ASSERT_EQ(list.Count(), c.added ? 2 : 1);
        if (!c.added) {
            EXPECT_EQ(answer, c.oldId);
            continue;
        }
        // An added parameter goes to the end, after the seeded one at position 0.
        const kiv::TParamDescriptor& made = *list.GetItem(1);
        EXPECT_EQ(made.Name, c.nameAfter);
        EXPECT_EQ(made.ID != c.id, c.renumbered);
        EXPECT_NE(made.ID, list.GetItem(0)->ID);
        EXPECT_EQ(answer, c.oldId == c.id ? made.ID : c.oldId);
        EXPECT_EQ(made.Caption, c.caption);
    }

    // Ids of 0 and repeated ids get new ones, "Параметр N" and no name, once anything was added.
    kiv::ComPtr<TDocumentConstructor> target(new TDocumentConstructor(kernel.Get()));
    kiv::ComPtr<TParamDatamodel> datamodel(new TParamDatamodel(kernel.Get()));
    Seed(datamodel->list, 5, "a", "A");
    // Loading leaves the repeated id 5 in place; it is the merge below that resolves it.
    Seed(datamodel->list, 5, "b", "B");
    target->LoadDatamodel(datamodel.Get());
    kiv::TParametersList pasted(nullptr, kiv::ComPtr<kiv::IKivoraKernel>(kernel.Get()));
    Put(pasted, 0, "ноль", "Ноль");
    kiv::TMemoryTaggedWriter writer;
    pasted.Store(writer);
    const int32_t answer = target->LoadDatamodelTextParam(0, writer.ToByteArray());
    ASSERT_EQ(datamodel->list.Count(), 3);
    // The first holder of an id keeps it. The second parameter with 5 and the pasted one with 0
    // are those that get new ids.
    EXPECT_EQ(datamodel->list.GetItem(0)->ID, 5);
    for (int i = 1; i < 3; ++i) {
        const kiv::TParamDescriptor& p = *datamodel->list.GetItem(i);
        EXPECT_NE(p.ID, 0);
        EXPECT_NE(p.ID, 5);
        EXPECT_EQ(p.Caption, "Параметр " + std::to_string(p.ID));
        EXPECT_EQ(p.Name, "");
    }
    EXPECT_EQ(answer, datamodel->list.GetItem(2)->ID) << "the item's id 0 was renumbered";
    // A known id gives the stored form of its parameter, and an unknown one gives empty bytes.
    EXPECT_EQ(target->StoreDatamodelParam(5).empty(), false);
    EXPECT_TRUE(target->StoreDatamodelParam(12345).empty());

    // Without a parameter list (the stand-in datamodel) and without a datamodel: nothing.
    kiv::ComPtr<kiv::IDesignDatamodel> standIn;
    kiv::CreateStandInDatamodelFactory(kernel.Get())->CreateDesignDatamodel(standIn);
    kiv::ComPtr<TDocumentConstructor> plain(new TDocumentConstructor(kernel.Get()));
    // Here 0 stands for no result, even though a parameter with id 5 is in the bytes: first no
    // datamodel is loaded, then one without a parameter list.
    EXPECT_EQ(plain->LoadDatamodelTextParam(5, writer.ToByteArray()), 0);
    plain->LoadDatamodel(standIn.Get());
    EXPECT_EQ(plain->LoadDatamodelTextParam(5, writer.ToByteArray()), 0);
    EXPECT_TRUE(plain->StoreDatamodelParam(5).empty());
}

}  // namespace
}  // namespace pagora::script
