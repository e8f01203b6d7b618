// Documents built in code by other modules: paragraphs, styles, tables, pictures and page breaks,
// the stored bytes they give, and objects that outlive the caller's hold on the document.
#include "modules/pagora/model/document_constructor.h"

#include <gtest/gtest.h>

#include <QImage>
#include <functional>

#include "../../../rtl/KernelDouble.h"
#include "../../../support/GoldenBytes.h"
#include "modules/pagora/model/dd_items.h"

namespace pagora::test {
namespace {

// The tests act through the constructor's interfaces and check the result in the model behind
// them. GoogleTest makes a new fixture for each test, so each starts with its own kernel and an
// empty document.
class DocumentConstructor : public ::testing::Test {
protected:
    // Must stay declared before root: members are initialised in order of declaration, and root's
    // initialiser reads this pointer.
    kiv::ComPtr<kiv::test::TKernelDouble> kernel{new kiv::test::TKernelDouble};
    kiv::ComPtr<TDocumentConstructorRoot> root{new TDocumentConstructorRoot(kernel.Get())};

    // Reaches past the interface into the model, which is why root is held by its concrete class
    // and not as IDocumentConstructor.
    rt::TCustomRVData& Items() { return root->Document().Items(); }
    // Takes the constructor as an argument so that it serves the root, a cell's content and a
    // constructor from CreateDocumentConstructor alike. It uses EXPECT because ASSERT needs a
    // function that returns void.
    kiv::ComPtr<kiv::IDocumentTextItem> Text(kiv::IDocumentConstructor& on, const std::string& text) {
        kiv::ComPtr<kiv::IDocumentTextItem> item;
        on.AddText(text, item);
        EXPECT_TRUE(item);
        return item;
    }
    // Inside the fixture this name hides the free Saved that takes a TDocumentText, so the tests
    // here store through the interface.
    static std::vector<uint8_t> Saved(kiv::IDocumentConstructor& document) {
        kiv::TMemoryTaggedWriter writer;
        document.SaveToWriter(writer);
        return writer.ToByteArray();
    }
};

TEST_F(DocumentConstructor, TheEmptyStartingLineIsReplacedNotFollowed) {
    Text(*root, "");
    ASSERT_EQ(Items().ItemCount(), 1u);
    Text(*root, "первый");
    ASSERT_EQ(Items().ItemCount(), 1u) << "the empty line is replaced";
    EXPECT_EQ(Items().Item(0).Text(), "первый");
    // The list now holds one text that is not empty, so this empty line is appended as the second
    // item. The next text finds two items and is appended as the third, although the item before
    // it is empty.
    Text(*root, "");
    Text(*root, "третий");
    EXPECT_EQ(Items().ItemCount(), 3u) << "only a lone empty line is replaced";
}

TEST_F(DocumentConstructor, TextsStayInOneParagraphUntilANewParagraphStyle) {
    Text(*root, "a");
    Text(*root, "b");
    kiv::ComPtr<kiv::IDocumentParaStyle> para;
    root->NewParaStyle(para);
    ASSERT_TRUE(para);
    // Set after the style is made and before the text is added; the text then takes the new style
    // and starts a paragraph.
    para->SetAlignment(1);
    Text(*root, "c");
    ASSERT_EQ(Items().ItemCount(), 3u);
    EXPECT_FALSE(Items().Item(0).SameAsPrev);
    EXPECT_TRUE(Items().Item(1).SameAsPrev) << "two texts, one paragraph";
    EXPECT_FALSE(Items().Item(2).SameAsPrev) << "a new paragraph style starts a paragraph";
    const auto& paras = root->Document().Style().ParaStyles;
    // A new style goes to the end of the sheet, so its number is the size less one.
    ASSERT_EQ(Items().Item(2).ParaNo, static_cast<int32_t>(paras.size()) - 1);
    EXPECT_EQ(paras.back().Alignment, rt::rvaCenter);
    EXPECT_EQ(Items().Item(0).ParaNo, 0);
}

TEST_F(DocumentConstructor, AlignmentCodesAndMillimetres) {
    const struct {
        int32_t code;
        int32_t alignment;
    } codes[] = {{0, rt::rvaLeft}, {1, rt::rvaCenter}, {2, rt::rvaRight}, {3, rt::rvaJustify}, {4, rt::rvaLeft}, {-1, rt::rvaLeft}};
    for (const auto& c : codes) {
        SCOPED_TRACE(c.code);
        kiv::ComPtr<kiv::IDocumentParaStyle> para;
        root->NewParaStyle(para);
        // Starting from justify makes the fallback visible: codes 4 and -1 must bring the style
        // back to left. Without this line, a call that ignored them would pass too, because the
        // style could already be left-aligned.
        para->SetAlignment(3);
        para->SetAlignment(c.code);
        EXPECT_EQ(root->Document().Style().ParaStyles.back().Alignment, c.alignment);
    }
    // A paragraph style object keeps its own style while others are appended after it.
    kiv::ComPtr<kiv::IDocumentParaStyle> first;
    root->NewParaStyle(first);
    // The position is kept rather than a reference, since a vector may move its elements as it
    // grows. The style object has to stand the same growth: after 40 additions it must still
    // change this entry and not the last one.
    const size_t firstNo = root->Document().Style().ParaStyles.size() - 1;
    for (int i = 0; i < 40; ++i) {
        kiv::ComPtr<kiv::IDocumentParaStyle> more;
        root->NewParaStyle(more);
    }
    first->SetBackgroundColor(0x00FF00);
    EXPECT_EQ(root->Document().Style().ParaStyles[firstNo].BackgroundColor, 0x00FF00u);
    EXPECT_EQ(root->Document().Style().ParaStyles.back().BackgroundColor, rt::clNone);

    kiv::ComPtr<kiv::IDocumentTableItem> table;
    root->AddTable(1, 1, table);
    kiv::ComPtr<kiv::IDocumentTableCell> cell;
    table->GetCell(0, 0, cell);
    ASSERT_TRUE(cell);
    cell->SetSize(10, 20);
    // The cast is unchecked and holds because the test added no text, which leaves the table as
    // item 0.
    auto& made = static_cast<rt::TRVTableItemInfo&>(Items().Item(0));
    // The numbers agree with 96 pixels to the inch, rounded to nearest: 10 / 25.4 * 96 = 37.8
    // gives 38, and 20 mm is 75.6, which gives 76. Cutting off the fraction would give 37 and 75.
    EXPECT_EQ(made.Cell(0, 0)->BestWidth, 38) << "10 mm";
    EXPECT_EQ(made.Cell(0, 0)->BestHeight, 76) << "20 mm";
}

TEST_F(DocumentConstructor, TheSameFontTwiceAddsOneStyle) {
    const size_t before = root->Document().Style().TextStyles.size();
    kiv::ComPtr<kiv::IDocumentTextStyle> style;
    root->NewTextStyle(style);
    // The null font comes first, while the count still equals before, so a style added by mistake
    // would show at once.
    style->SetFont(nullptr, rt::clNone, kiv::ssNone);
    EXPECT_EQ(root->Document().Style().TextStyles.size(), before) << "a nil font changes nothing";
    kiv::TFont font;
    font.Name = "Times New Roman";
    font.Size = 14;
    font.Style.set(kiv::fsBold);
    font.Color = 0x0000FF;
    style->SetFont(&font, 0x00FFFF, kiv::ssSuper);
    // Repeats the call with equal values; the sheet must grow by one in total, not by one for each
    // call.
    style->SetFont(&font, 0x00FFFF, kiv::ssSuper);
    ASSERT_EQ(root->Document().Style().TextStyles.size(), before + 1);
    // Style numbers count from zero, so the first style added gets the old size as its number.
    const int32_t made = root->GetStyleNo();
    EXPECT_EQ(made, static_cast<int32_t>(before));
    const rt::TFontInfo& info = root->Document().Style().TextStyles[static_cast<size_t>(made)];
    EXPECT_EQ(info.FontName, "Times New Roman");
    EXPECT_EQ(info.Size, 14);
    EXPECT_EQ(info.BackColor, 0x00FFFFu);
    EXPECT_EQ(info.SubSuperScriptType, rt::rvsssSuperScript);

    // A text item's own style object restyles that item only.
    auto first = Text(*root, "один");
    Text(*root, "два");
    kiv::ComPtr<kiv::IDocumentTextStyle> own;
    first->GetTextStyle(own);
    kiv::TFont plain;
    // This object came from the first text. Its call moves item 0 to another style number, while
    // item 1 and the constructor's current style stay on made.
    own->SetFont(&plain, rt::clNone, kiv::ssNone);
    EXPECT_NE(Items().Item(0).StyleNo, made);
    EXPECT_EQ(Items().Item(1).StyleNo, made);
    EXPECT_EQ(root->GetStyleNo(), made) << "the constructor's style stays";
}

TEST_F(DocumentConstructor, TablesCellsAndPageBreaks) {
    Text(*root, "до таблицы");
    // The break is only remembered here and goes to the next item added, the table, so the text
    // already in place stays unmarked.
    root->AddPageBreak();
    kiv::ComPtr<kiv::IDocumentTableItem> table;
    root->AddTable(2, 3, table);
    ASSERT_TRUE(table);
    Text(*root, "после");
    ASSERT_EQ(Items().ItemCount(), 3u);
    EXPECT_FALSE(Items().Item(0).PageBreakBefore);
    EXPECT_TRUE(Items().Item(1).PageBreakBefore) << "the table starts a new page";
    EXPECT_FALSE(Items().Item(2).PageBreakBefore) << "the break is applied once";
    EXPECT_EQ(table->RowCount(), 2);
    EXPECT_EQ(table->ColCount(), 3);
    // AddRows and AddCols return the new total, not the number added: 2 + 2 rows and 3 + 1 columns
    // both give 4, and adding zero rows returns the unchanged 4.
    EXPECT_EQ(table->AddRows(2), 4);
    EXPECT_EQ(table->AddCols(1), 4);
    EXPECT_EQ(table->AddRows(0), 4);

    kiv::ComPtr<kiv::IDocumentTableCell> cell;
    table->GetCell(0, 0, cell);
    ASSERT_TRUE(cell);
    // The first argument counts columns and the second rows: the cell at row 0, column 0 now
    // covers column 1 of its row, so 0,1 is no longer found while 1,0 still is.
    cell->SetSpan(2, 1);
    const struct {
        int32_t row, col;
        bool found;
    } positions[] = {{0, 0, true}, {0, 1, false}, {0, 2, true}, {1, 0, true}, {3, 3, true},
                     {4, 0, false}, {0, 4, false}, {-1, 0, false}};
    // The table is 4 x 4 by now, so 3,3 is its last cell. A covered cell and a position outside
    // the table, negative ones included, both leave the pointer empty and do not throw.
    for (const auto& p : positions) {
        kiv::ComPtr<kiv::IDocumentTableCell> at;
        table->GetCell(p.row, p.col, at);
        EXPECT_EQ(static_cast<bool>(at), p.found) << p.row << "," << p.col;
    }

    // A page break with nothing after it is never applied.
    root->AddPageBreak();
    // Saved twice while a break is waiting: equal bytes show that storing neither uses up the
    // break nor changes the document.
    const std::vector<uint8_t> once = Saved(*root);
    EXPECT_EQ(Saved(*root), once);
    kiv::ComPtr<kiv::IDocumentConstructor> content;
    cell->GetContent(content);
    ASSERT_TRUE(content);
    // The root's break is still waiting at this point, so a flag shared between the root and the
    // cell would mark this text.
    Text(*content, "в ячейке");
    // Item 0 is the text added before the table, which puts the table at index 1.
    auto& made = static_cast<rt::TRVTableItemInfo&>(Items().Item(1));
    ASSERT_EQ(made.Cell(0, 0)->ItemCount(), 1u);
    EXPECT_EQ(made.Cell(0, 0)->Item(0).Text(), "в ячейке");
    EXPECT_FALSE(made.Cell(0, 0)->Item(0).PageBreakBefore) << "a cell's constructor has its own break";
}

// Each object alone is what the caller keeps: it alone must keep the document alive.
TEST_F(DocumentConstructor, AnObjectKeptAfterTheRootsReleaseStillAnswers) {
    // The font and the graphic live outside the loop because the closures hold them by reference
    // and use them after keep has returned.
    kiv::TFont font;
    font.Size = 20;
    QImage image(2, 2, QImage::Format_ARGB32);
    image.fill(Qt::green);
    kiv::TGraphic graphic(kiv::TGraphicClass::PngImage);
    graphic.image = image;
    const struct {
        const char* what;
        // Makes an object from the root and returns a closure that uses it later. The closure
        // copies only the smart pointer under test, and the other local pointers are released when
        // keep returns, so nothing else made there can hold the document.
        std::function<std::function<void()>(TDocumentConstructorRoot&)> keep;
    } cases[] = {
        {"a text item",
         [](TDocumentConstructorRoot& r) {
             kiv::ComPtr<kiv::IDocumentTextItem> item;
             r.AddText("остаётся", item);
             return [item] { item->SetText("изменён"); };
         }},
        {"a text item's style",
         [&font](TDocumentConstructorRoot& r) {
             kiv::ComPtr<kiv::IDocumentTextItem> item;
             r.AddText("остаётся", item);
             kiv::ComPtr<kiv::IDocumentTextStyle> style;
             item->GetTextStyle(style);
             // Only the style is captured; the text item it came from is released on return, so
             // the style itself must keep the document alive.
             return [style, &font] { style->SetFont(&font, rt::clNone, kiv::ssNone); };
         }},
        {"the constructor's text style",
         [&font](TDocumentConstructorRoot& r) {
             kiv::ComPtr<kiv::IDocumentTextStyle> style;
             r.NewTextStyle(style);
             return [style, &font] { style->SetFont(&font, rt::clNone, kiv::ssNone); };
         }},
        {"a paragraph style",
         [](TDocumentConstructorRoot& r) {
             kiv::ComPtr<kiv::IDocumentParaStyle> para;
             r.NewParaStyle(para);
             return [para] { para->SetAlignment(2); };
         }},
        {"a picture",
         [&graphic](TDocumentConstructorRoot& r) {
             kiv::ComPtr<kiv::IDocumentPictureItem> picture;
             r.AddPicture(&graphic, picture);
             return [picture, &graphic] {
                 picture->SetGraphic(&graphic);
                 picture->SetSize(3, 4);
             };
         }},
        {"a table",
         [](TDocumentConstructorRoot& r) {
             kiv::ComPtr<kiv::IDocumentTableItem> table;
             r.AddTable(1, 2, table);
             return [table] { EXPECT_EQ(table->AddRows(1), 2); };
         }},
        {"a cell and its content",
         [](TDocumentConstructorRoot& r) {
             kiv::ComPtr<kiv::IDocumentTableItem> table;
             r.AddTable(1, 2, table);
             kiv::ComPtr<kiv::IDocumentTableCell> cell;
             table->GetCell(0, 1, cell);
             // The cell is the one object held, and its content constructor is first asked for
             // after the root's release. The ASSERT inside leaves this closure only, not the test.
             return [cell] {
                 kiv::ComPtr<kiv::IDocumentConstructor> content;
                 cell->GetContent(content);
                 ASSERT_TRUE(content);
                 kiv::ComPtr<kiv::IDocumentTextItem> item;
                 content->AddText("ячейка", item);
                 kiv::TMemoryTaggedWriter writer;
                 content->SaveToWriter(writer);
                 EXPECT_FALSE(writer.ToByteArray().empty());
             };
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        kiv::ComPtr<TDocumentConstructorRoot> own(new TDocumentConstructorRoot(kernel.Get()));
        std::function<void()> use = c.keep(*own);
        // Has to come before use(): while own still held the root, the call would succeed whether
        // or not the kept object holds the document.
        own.Reset();
        use();
        use = nullptr;  // the last reference: the document goes with it (the leak check sees it)
    }
}

TEST_F(DocumentConstructor, StoredBytesAreGoldenAndReadBack) {
    kiv::TFont heading;
    heading.Name = "Arial";
    heading.Size = 16;
    heading.Style.set(kiv::fsBold);
    heading.Color = 0;
    kiv::ComPtr<kiv::IDocumentTextStyle> style;
    root->NewTextStyle(style);
    style->SetFont(&heading, rt::clNone, kiv::ssNone);
    Text(*root, "Заголовок");
    kiv::ComPtr<kiv::IDocumentParaStyle> para;
    root->NewParaStyle(para);
    para->SetAlignment(3);
    // Returns to text style 0; otherwise the body text would take the bold heading style made
    // above.
    root->SetStyleNo(0);
    Text(*root, "Текст");
    // No new paragraph style comes between this text and the one before, so it continues that
    // paragraph, which is checked on item 2 after reading back.
    Text(*root, " продолжается");
    root->AddPageBreak();
    kiv::ComPtr<kiv::IDocumentTableItem> table;
    root->AddTable(1, 2, table);
    table->SetBorderWidth(2);
    table->SetBorderColor(0x808080);
    kiv::ComPtr<kiv::IDocumentTableCell> cell;
    table->GetCell(0, 1, cell);
    cell->SetColor(0x00FFFF);
    kiv::ComPtr<kiv::IDocumentConstructor> content;
    cell->GetContent(content);
    Text(*content, "ячейка");
    QImage image(3, 2, QImage::Format_ARGB32);
    image.fill(Qt::red);
    kiv::TGraphic graphic(kiv::TGraphicClass::PngImage);
    graphic.image = image;
    kiv::ComPtr<kiv::IDocumentPictureItem> picture;
    root->AddPicture(&graphic, picture);
    // Repaints the caller's image after the picture is added and before the document is saved. A
    // picture that only pointed at the caller's graphic would be stored blue.
    graphic.image.fill(Qt::blue);
    // The image is 3 x 2 pixels, so a square size shows that proportions are not kept: 5 / 25.4 *
    // 96 = 18.9 gives 19 for both sides.
    picture->SetSize(5, 5);

    const std::vector<uint8_t> bytes = Saved(*root);
    EXPECT_TRUE(kiv::test::MatchesGoldenBytes(bytes, "pagora/constructed.bin"));

    TDocumentText read(kernel.Get());
    read.LoadRawData(bytes, TDocumentCodePage::UTF8, true);
    // The heading, two texts, the table and the picture; the text in the cell belongs to the
    // cell's own list and is not counted.
    ASSERT_EQ(read.Items().ItemCount(), 5u);
    EXPECT_EQ(read.Items().Item(0).Text(), "Заголовок");
    EXPECT_TRUE(read.Items().Item(2).SameAsPrev);
    EXPECT_TRUE(read.Items().Item(3).PageBreakBefore);
    const auto& pic = static_cast<const TDocumentPictureItem&>(read.Items().Item(4));
    ASSERT_NE(pic.Graphic(), nullptr);
    EXPECT_EQ(pic.Graphic()->image.pixelColor(0, 0), QColor(Qt::red)) << "the picture kept its own copy";
    EXPECT_EQ(pic.IWidth(), 19) << "5 mm";
    EXPECT_EQ(pic.IHeight(), 19) << "both sides as given";
    // Looked up through the number the read item holds, so the check does not depend on where the
    // style stands in the stored sheet.
    const rt::TFontInfo& first = read.Style().TextStyles[static_cast<size_t>(read.Items().Item(0).StyleNo)];
    EXPECT_EQ(first.Size, 16);
    EXPECT_TRUE(first.Style.test(kiv::fsBold));
}

TEST_F(DocumentConstructor, EveryCallMakesANewRootAndAKernelIsRequired) {
    kiv::ComPtr<kiv::IDocumentConstructor> first = CreateDocumentConstructor(kernel.Get());
    kiv::ComPtr<kiv::IDocumentConstructor> second = CreateDocumentConstructor(kernel.Get());
    ASSERT_TRUE(first && second);
    EXPECT_NE(first.Get(), second.Get());
    // Text goes into the first document only, so the second must still store zero bytes; different
    // pointers alone would not rule out a shared document.
    Text(*first, "только в первом");
    EXPECT_FALSE(Saved(*first).empty());
    EXPECT_TRUE(Saved(*second).empty()) << "the documents are independent";
    EXPECT_THROW(CreateDocumentConstructor(nullptr), std::exception);
}

TEST_F(DocumentConstructor, NothingToStoreLeavesTheWriterEmpty) {
    EXPECT_TRUE(Saved(*root).empty()) << "a new document";
    kiv::ComPtr<kiv::IDocumentTableItem> table;
    root->AddTable(1, 1, table);
    kiv::ComPtr<kiv::IDocumentTableCell> cell;
    table->GetCell(0, 0, cell);
    kiv::ComPtr<kiv::IDocumentConstructor> content;
    cell->GetContent(content);
    // The cell exists, but its list has no items, and that stores as zero bytes just as a new
    // document does. The root holds the table as an item, so it gives bytes even though the
    // table's only cell is empty.
    EXPECT_TRUE(Saved(*content).empty()) << "an empty cell";
    EXPECT_FALSE(Saved(*root).empty()) << "a table is stored";
}

}  // namespace
}  // namespace pagora::test
