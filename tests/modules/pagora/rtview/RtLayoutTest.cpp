// The layout of the rich-text model at fixed widths with the test fonts: line breaks, indents,
// line spacing, lists, tabs, pictures, tables with merged and nested cells, page breaks, empty
// paragraphs, hit testing, incremental relayout, outside sizes held in bounds, and the off-screen
// form's line counts and column widths.
#include <gtest/gtest.h>

#include <QFontInfo>
#include <QFontMetricsF>
#include <QStringList>
#include <QTextLayout>
#include <algorithm>
#include <cmath>
#include <map>

#include "RtDocuments.h"
#include "modules/pagora/rtview/RtLayout.h"

namespace pagora::rt {
namespace {

using test::TDoc;

// The letters are Cyrillic, two bytes each in UTF-8, so byte positions in this string are not
// letter positions. At the 300 pixels used below it takes at least three lines, which the
// alignment tests need.
const std::string kLong =
    "Лишь на рассвете мы вышли к реке и долго шли вдоль её берега, пока не нашли брод, по которому "
    "можно было перейти на другую сторону, не замочив ни поклажи, ни ног, и только там отдохнули.";

// A fatal failure in SetUp keeps the test body from running, so no measurement below is made with
// fonts other than the document ones.
class RtLayoutTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(test::UseDocumentFonts()); }
};

// The right end of the line's ink: the last run's text without its blanks.
int32_t InkRight(const TRtLayout& layout, const TRtPara& para, const TRtLine& line) {
    // endRun is one past the line's last run. The line must have a run, and that run must be
    // shaped text, since its shape is dereferenced below.
    const TRtRun& run = para.runs[line.endRun - 1];
    const std::u16string& text = layout.ItemText(run.item);
    // Offsets from and to count UTF-16 units of the whole item, not of the run. Stepping back over
    // blanks matters because the space at a line break would otherwise count as ink and spoil
    // comparisons with the right edge.
    int32_t end = run.to;
    while (end > run.from && text[static_cast<size_t>(end - 1)] == u' ') --end;
    const QTextLine shaped = ShapedText(*run.shape).lineAt(0);
    // The shaped line has its own x axis, on which this run begins at shapeX; the difference moves
    // the position into the paragraph. With run.x 0, shapeX 300 and a cursor at 350, the ink ends
    // at 50.
    return run.x + static_cast<int32_t>(std::lround(shaped.cursorToX(end))) - run.shapeX;
}

// One paragraph of the long text in its own paragraph style, laid out at a width.
struct TOneParagraph {
    TDoc doc;
    // Declared after doc because it is built over doc.data, which is still empty at that moment.
    // The constructor adds the text and only then calls Format.
    TRtLayout layout{doc.data};
    TOneParagraph(const TParaInfo& para, int32_t width) {
        doc.Text(kLong, 0, doc.AddPara(para));
        layout.Format(width);
    }
    // The reference points into this object's layout, so the TOneParagraph has to outlive its use.
    const TRtPara& Para() const { return layout.Paras().front(); }
};

TParaInfo Aligned(int32_t alignment) {
    TParaInfo para;
    para.Alignment = alignment;
    return para;
}

TEST_F(RtLayoutTest, SubstitutesTheWindowsFacesByMetricCompatibleOnes) {
    TFontInfo times = test::Font("Times New Roman", 12);
    // QFontInfo reports the face that was really matched, while QFont::family() would only repeat
    // the name asked for.
    EXPECT_EQ(QFontInfo(RtTextFont(times)).family(), "Liberation Serif");
    EXPECT_EQ(RtTextFont(times).pixelSize(), 16);  // 12 points at 96 dpi
    EXPECT_EQ(QFontInfo(RtTextFont(test::Font("Tahoma", 10))).family(), "DejaVu Sans");
    EXPECT_EQ(QFontInfo(RtTextFont(test::Font("Fixedsys", 10))).family(), "DejaVu Sans Mono");
}

TEST_F(RtLayoutTest, JustifiedLinesReachTheRightEdgeExceptTheLast) {
    // The ink's right ends of the lines for each alignment.
    std::map<int32_t, std::vector<int32_t>> rights;
    for (int32_t alignment : {rvaLeft, rvaJustify, rvaDistribute}) {
        const TOneParagraph one(Aligned(alignment), 300);
        const TRtPara& p = one.Para();
        ASSERT_GE(p.lines.size(), 3u);
        for (const TRtLine& line : p.lines) {
            EXPECT_EQ(p.runs[line.firstRun].x, 0);
            rights[alignment].push_back(InkRight(one.layout, p, line));
        }
    }
    // Line l is compared across the three alignments below, which presumes that they break the
    // text into the same number of lines.
    const std::vector<int32_t>& left = rights[rvaLeft];
    for (size_t l = 0; l < left.size(); ++l) {
        SCOPED_TRACE(l);
        EXPECT_LE(left[l], 300);
        // One pixel of tolerance covers the rounding of the cursor position in InkRight.
        EXPECT_NEAR(rights[rvaDistribute][l], 300, 1) << "distributed: every line";
        if (l + 1 < left.size())
            EXPECT_NEAR(rights[rvaJustify][l], 300, 1);
        else
            EXPECT_EQ(rights[rvaJustify][l], left[l]) << "the last line stays as the left-aligned one";
    }
    EXPECT_LT(*std::min_element(left.begin(), left.end()), 295) << "left-aligned lines are ragged";
}

TEST_F(RtLayoutTest, JustifyingKeepsTheLineBreaksOfTheLeftAlignedText) {
    std::vector<std::vector<int32_t>> starts;
    for (int32_t alignment : {rvaLeft, rvaJustify}) {
        const TOneParagraph one(Aligned(alignment), 300);
        std::vector<int32_t> s;
        // The whole text is a single item, so the offset at which a line's first run starts
        // identifies the break before it.
        for (const TRtLine& line : one.Para().lines) s.push_back(one.Para().runs[line.firstRun].from);
        starts.push_back(s);
    }
    EXPECT_EQ(starts[0], starts[1]);
}

TEST_F(RtLayoutTest, FirstLineAndHangingIndents) {
    struct Case {
        int32_t left, first, right;
        int32_t firstX, otherX;
    };
    // The first line starts at left + first and the others at left: 50 and -30 give 20 and 50. The
    // third case leaves both at 20 and takes 100 off the right, so its ink must end by 400 - 100 =
    // 300.
    for (const Case& c : {Case{0, 40, 0, 40, 0}, Case{50, -30, 0, 20, 50}, Case{20, 0, 100, 20, 20}}) {
        SCOPED_TRACE(c.left * 1000 + c.first);
        TParaInfo para;
        para.LeftIndent = c.left;
        para.FirstIndent = c.first;
        para.RightIndent = c.right;
        const TOneParagraph one(para, 400);
        const TRtPara& p = one.Para();
        ASSERT_GE(p.lines.size(), 2u);
        EXPECT_EQ(p.runs[p.lines[0].firstRun].x, c.firstX);
        for (size_t l = 1; l < p.lines.size(); ++l) EXPECT_EQ(p.runs[p.lines[l].firstRun].x, c.otherX);
        for (const TRtLine& line : p.lines) EXPECT_LE(InkRight(one.layout, p, line), 400 - c.right);
    }
}

TEST_F(RtLayoutTest, LineSpacingOfEachType) {
    const QFontMetricsF m(RtTextFont(test::Font("Times New Roman", 12)));
    // Ascent and descent are rounded up separately, which can give a pixel more than rounding
    // their sum: 14.3 and 3.4 become 15 + 4 = 19, not 18. The font's leading is not counted.
    const int32_t natural = static_cast<int32_t>(std::ceil(m.ascent()) + std::ceil(m.descent()));
    struct Case {
        int32_t type, value, height;
    };
    // Percent scales the natural height, and an odd one loses its half at 150: 19 gives 57 / 2 =
    // 28. Space between adds to it, at least takes the larger of the two, and exact replaces it,
    // whether with less or more.
    const Case cases[] = {
        {rvlsPercent, 100, natural},           {rvlsPercent, 200, natural * 2},
        {rvlsPercent, 150, natural * 3 / 2},   {rvlsSpaceBetween, 10, natural + 10},
        {rvlsLineHeightAtLeast, 5, natural},   {rvlsLineHeightAtLeast, 60, 60},
        {rvlsLineHeightExact, 12, 12},         {rvlsLineHeightExact, 40, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + "/" + std::to_string(c.value));
        TParaInfo para;
        para.LineSpacingType = c.type;
        para.LineSpacing = c.value;
        para.SpaceBefore = 3;
        para.SpaceAfter = 7;
        const TOneParagraph one(para, 300);
        const TRtPara& p = one.Para();
        for (const TRtLine& line : p.lines) EXPECT_EQ(line.height, c.height);
        // The spacing before and after is added once for the paragraph, not per line: four lines
        // of exactly 40 give 3 + 7 + 160 = 170. With space between, the last line also carries its
        // extra 10.
        EXPECT_EQ(p.height, 3 + 7 + c.height * static_cast<int32_t>(p.lines.size()));
    }
}

TEST_F(RtLayoutTest, TwelveNumberedItemsWithARestart) {
    TDoc doc;
    const int32_t list = doc.AddDecimalList();
    for (int i = 0; i < 12; ++i) {
        // The marker with index 7 restarts the count at 1, so the eighth item reads "1." and the
        // twelfth "5.".
        doc.Marker(list, 0, 0, i == 7, 1);
        // The final false keeps the text in the paragraph its marker opened; otherwise there would
        // be 24 paragraphs instead of 12.
        doc.Text("пункт " + std::to_string(i), 0, 0, false);
    }
    // Recounting comes after the last marker is added and before Format, which shapes the markers'
    // text.
    doc.data.Markers().Recount(doc.style);
    TRtLayout layout(doc.data);
    layout.Format(400);
    ASSERT_EQ(layout.Paras().size(), 12u);
    const char* expected[] = {"1.", "2.", "3.", "4.", "5.", "6.", "7.", "1.", "2.", "3.", "4.", "5."};
    for (size_t i = 0; i < 12; ++i) {
        const TRtPara& p = layout.Paras()[i];
        const TRtRun& marker = p.runs[0];
        ASSERT_EQ(marker.kind, TRtRunKind::Marker);
        EXPECT_EQ(ShapedText(*marker.shape).text().toStdString(), expected[i]);
        EXPECT_EQ(marker.x, 10);  // the level's marker indent
        EXPECT_EQ(p.runs[1].x, 40) << "the text at the level's left indent";
    }
}

TEST_F(RtLayoutTest, AMarkerIsDrawnInTheFontOfTheFirstTextAfterIt) {
    TDoc doc;
    const int32_t list = doc.AddDecimalList();
    // Family, size and both styles differ from the level's own font, so each check below can tell
    // which font the marker took.
    TFontInfo big = test::Font("DejaVu Serif", 20);
    big.Style.set(kiv::fsBold);
    big.Style.set(kiv::fsUnderline);
    const int32_t bigStyle = doc.AddTextStyle(big);
    doc.Marker(list, 0);
    doc.Text("", 0, 0, false);  // an empty text does not decide
    doc.Text("крупно", bigStyle, 0, false);
    // This marker opens a second paragraph. The text of the first one must not lend it a font.
    doc.Marker(list, 0);  // a marker with no text after it: the level's own font
    doc.data.Markers().Recount(doc.style);
    TRtLayout layout(doc.data);
    layout.Format(400);
    const QFont first = ShapedText(*layout.Paras()[0].runs[0].shape).font();
    EXPECT_EQ(first.family(), "DejaVu Serif");
    EXPECT_EQ(first.pixelSize(), RtTextFont(big).pixelSize());
    EXPECT_TRUE(first.bold());
    EXPECT_FALSE(first.underline()) << "only bold and italic of the text's styles";
    const QFont second = ShapedText(*layout.Paras()[1].runs[0].shape).font();
    EXPECT_EQ(second.family(), "DejaVu Sans");
    // 8 points at 96 dpi are 10.67 pixels, rounded to 11.
    EXPECT_EQ(second.pixelSize(), 11);  // the level's 8 points
}

// The kernel's image lists, one 20 x 14 picture at list 3, index 5.
class TOneImage : public TRtImageLists {
public:
    // A new QImage has undefined pixels, hence the fill; the tests look only at its size.
    TOneImage() : image_(20, 14, QImage::Format_ARGB32) { image_.fill(Qt::blue); }
    // The pointer leads into this object, which therefore has to live as long as a layout that
    // uses it. A pair without a picture gives null.
    const QImage* ListImage(int32_t list, int32_t index) const override { return list == 3 && index == 5 ? &image_ : nullptr; }

private:
    QImage image_;
};

TEST_F(RtLayoutTest, ImageListBulletsTakeTheirPicturesWidth) {
    struct Case {
        int32_t type, list;
        bool image, text;
    };
    // The cases are a picture alone, a picture with the number, a list that has no picture, and a
    // text bullet. The third must come out with no width at all, and the fourth must ignore the
    // picture its level names.
    for (const Case& c : {Case{rvlstImageList, 3, true, false}, Case{rvlstImageListCounter, 3, true, true},
                          Case{rvlstImageList, 4, false, false}, Case{rvlstDecimal, 3, false, true}}) {
        SCOPED_TRACE(c.type * 10 + c.list);
        TDoc doc;
        TRVListInfo list;
        TRVListLevel level;
        level.ListType = c.type;
        level.FormatString = "%s)";
        level.ImageList = c.list;
        level.ImageIndex = 5;
        list.Levels.push_back(level);
        doc.style.ListStyles.push_back(list);
        doc.Marker(0, 0);
        doc.Text("пункт", 0, 0, false);
        doc.data.Markers().Recount(doc.style);
        // Declared before the layout so that it is destroyed after it.
        TOneImage images;
        TRtLayout layout(doc.data, &images);
        layout.Format(400);
        const TRtRun& marker = layout.Paras()[0].runs[0];
        // A bullet without text has no shape, so the pointer is tested before it is read. The
        // expected width is then 20 for the picture, if there is one, plus the text.
        const double text = marker.shape ? ShapedText(*marker.shape).lineAt(0).naturalTextWidth() : 0;
        EXPECT_EQ(marker.shape != nullptr, c.text);
        EXPECT_NEAR(marker.width, (c.image ? 20 : 0) + text, 1);
        if (c.image) {
            // The picture is 14 high and stands on the baseline, so the line has to leave at least
            // that much above it.
            EXPECT_GE(layout.Paras()[0].lines[0].baseline, 14);
        }
    }
}

TEST_F(RtLayoutTest, ATabReachesTheNextTabStop) {
    for (const std::string& before : {std::string("ab"), std::string("абвгдеёжзийклм")}) {
        TDoc doc;
        doc.Text(before);
        doc.Tab();
        doc.Text("после", 0, 0, false);
        TRtLayout layout(doc.data);
        layout.Format(600);
        const TRtPara& p = layout.Paras().front();
        ASSERT_EQ(p.runs.size(), 3u);
        const TRtRun& tab = p.runs[1];
        EXPECT_EQ(tab.kind, TRtRunKind::Tab);
        EXPECT_EQ(tab.x + tab.width, p.runs[2].x);
        // The paragraph has no indent, so stops are whole multiples of the step from x = 0. If the
        // step were 48, a text ending at 50 would put the next one at 96 behind a tab 46 wide.
        EXPECT_EQ(p.runs[2].x % kTabStep, 0) << before;
        EXPECT_GT(p.runs[2].x, p.runs[0].x + p.runs[0].width - 1);
        EXPECT_LE(p.runs[2].x - (p.runs[0].x + p.runs[0].width), kTabStep);
    }
}

TEST_F(RtLayoutTest, APictureBetweenTextsStandsOnTheirBaseline) {
    TDoc doc;
    doc.Text("до ");
    // A picture continues the paragraph unless told otherwise, unlike a text, which needs the
    // explicit false on the next line.
    doc.Picture(120, 80);
    doc.Text(" после", 0, 0, false);
    TRtLayout layout(doc.data);
    layout.Format(600);
    const TRtPara& p = layout.Paras().front();
    ASSERT_EQ(p.lines.size(), 1u);
    ASSERT_EQ(p.runs.size(), 3u);
    const TRtRun& picture = p.runs[1];
    EXPECT_EQ(picture.kind, TRtRunKind::Picture);
    EXPECT_EQ(picture.width, 120);
    EXPECT_EQ(picture.ascent, 80);
    EXPECT_EQ(picture.x, p.runs[0].x + p.runs[0].width);
    EXPECT_EQ(p.runs[2].x, picture.x + 120);
    EXPECT_EQ(p.lines[0].baseline, 80) << "the picture's bottom on the baseline";
    // The picture reaches only above the baseline, so the space below it comes from the text: with
    // a descent of 4 the line is 84 high.
    EXPECT_EQ(p.lines[0].height, 80 + p.runs[0].descent);
}

TEST_F(RtLayoutTest, ShownPictureSidesAndIndentsAreHeldInBounds) {
    TDoc doc;
    TParaInfo wild;
    // Two billion fits an int32_t, but the sum of two such values passes its maximum of
    // 2147483647. Holding each value in bounds before it is added keeps the coordinates from
    // overflowing.
    wild.LeftIndent = -2000000000;
    wild.SpaceBefore = 2000000000;
    const int32_t para = doc.AddPara(wild);
    doc.Picture(100000, 5000, para, true);
    TRtLayout layout(doc.data);
    layout.Format(600);
    const TRtPara& p = layout.Paras().front();
    // Each side is cut on its own: 100000 by 5000 becomes a square, so the proportions are not
    // kept.
    EXPECT_EQ(p.runs[0].width, kMaxPictureSide);
    EXPECT_EQ(p.runs[0].ascent, kMaxPictureSide);
    EXPECT_EQ(p.runs[0].x, -kMaxLength);
    EXPECT_EQ(p.contentTop, kMaxLength);
}

TEST_F(RtLayoutTest, AnEmptyParagraphHasTheLineOfItsFont) {
    TDoc doc;
    doc.Text("первый");
    doc.Text("");
    doc.Text("третий");
    TRtLayout layout(doc.data);
    layout.Format(300);
    ASSERT_EQ(layout.Paras().size(), 3u);
    EXPECT_EQ(layout.Paras()[1].height, layout.Paras()[0].height);
    EXPECT_GT(layout.Paras()[1].height, 0);
    // The middle paragraph takes its full place although it has no characters: each of the three
    // is one line without spacing, so the third starts two lines down.
    EXPECT_EQ(layout.Paras()[2].top, 2 * layout.Paras()[0].height);
}

TEST_F(RtLayoutTest, APageBreakIsKeptOnItsParagraph) {
    TDoc doc;
    doc.Text("до");
    // Text returns the added item, and the flag on this first item of the paragraph is what the
    // layout reports for the paragraph.
    doc.Text("после").PageBreakBefore = true;
    TRtLayout layout(doc.data);
    layout.Format(300);
    EXPECT_FALSE(layout.Paras()[0].pageBreakBefore);
    EXPECT_TRUE(layout.Paras()[1].pageBreakBefore);
}

// A 3 x 3 table whose top-left 2 x 2 cells are merged, with a 2 x 1 table in the last row's middle cell.
struct TMergedTable {
    TDoc doc;
    // Neither pointer owns its table: the document owns the outer one and a cell of that table
    // owns the nested one. Both are good only while doc lives.
    TRVTableItemInfo* table;
    TRVTableItemInfo* nested;
    TMergedTable() {
        doc.Text("перед таблицей");
        table = &doc.Table(3, 3);
        table->CellHSpacing = 2;
        table->CellVSpacing = 2;
        table->BorderHSpacing = 0;
        table->BorderVSpacing = 0;
        table->CellBorderWidth = 1;
        table->CellHPadding = 3;
        table->CellVPadding = 3;
        // EXPECT is used because gtest's fatal assertions cannot stand in a constructor. From here
        // on only the top-left cell of the merged block is filled.
        EXPECT_TRUE(table->MergeCells(0, 0, 2, 2, true));
        test::CellText(*table->Cell(0, 0), "объединённая");
        test::CellText(*table->Cell(0, 2), "справа");
        test::CellText(*table->Cell(1, 2), "справа 2");
        test::CellText(*table->Cell(2, 0), "низ");
        auto inner = std::make_unique<TRVTableItemInfo>(2, 1, &doc.style);
        // The pointer is taken and the cells are filled before the move below, which leaves inner
        // null but does not move the table itself.
        nested = inner.get();
        test::CellText(*inner->Cell(0, 0), "вложенная 1");
        test::CellText(*inner->Cell(1, 0), "вложенная 2");
        table->Cell(2, 1)->AddItem(std::move(inner));
        test::CellText(*table->Cell(2, 2), "угол");
        doc.Text("после таблицы");
    }
};

TEST_F(RtLayoutTest, ATableWithAMergedCellAndANestedTable) {
    TMergedTable t;
    TRtLayout layout(t.doc.data);
    layout.Format(602);
    ASSERT_EQ(layout.Paras().size(), 3u);
    const TRtTableBox& box = *layout.Paras()[1].table;
    ASSERT_EQ(box.cells.size(), 6u);  // nine positions, four of them one cell
    // Columns share the width: 602 less the spacings (2 outside each edge, 2 between columns).
    EXPECT_EQ(box.colWidth, (std::vector<int32_t>{198, 198, 198}));
    EXPECT_EQ(box.colX, (std::vector<int32_t>{2, 202, 402}));
    const TRtCellBox& merged = box.cells[0];
    // A merged cell also covers the spacing between its columns: 198 + 2 + 198 = 398. Its content
    // is therefore laid out at 398 - 8 = 390, against 190 for an ordinary cell.
    EXPECT_EQ(merged.rect.width, 198 * 2 + 2);
    EXPECT_EQ(merged.rect.height, box.rowHeight[0] + 2 + box.rowHeight[1]);
    // Each cell is laid out at its own width: its width less the borders and padding.
    for (const TRtCellBox& cb : box.cells) EXPECT_EQ(cb.content->Width(), cb.rect.width - 2 * (1 + 3));
    // Cells are stored row by row with the merged block counted once: block, (0,2), (1,2), (2,0),
    // (2,1), (2,2). Index 4 is therefore the middle of the last row.
    const TRtCellBox& holder = box.cells[4];
    ASSERT_EQ(holder.row, 2u);
    ASSERT_EQ(holder.col, 1u);
    const TRtTableBox& inner = *holder.content->Paras()[0].table;
    EXPECT_EQ(inner.cells.size(), 2u);
    EXPECT_EQ(box.rowHeight[2], inner.height + 2 * (1 + 3));
    // The table moves the text after it down by its height.
    EXPECT_EQ(layout.Paras()[2].top, layout.Paras()[1].top + box.height);
}

TEST_F(RtLayoutTest, HitTestingAtItemBoundariesAndInsideNestedCells) {
    TMergedTable t;
    TRtLayout layout(t.doc.data);
    layout.Format(602);
    const TRtPara& tablePara = layout.Paras()[1];
    const TRtTableBox& box = *tablePara.table;
    const TRtCellBox& holder = box.cells[4];
    const TRtTableBox& inner = *holder.content->Paras()[0].table;
    int32_t ox = 0, oy = 0;
    const TRtLayout& nestedCell = *inner.cells[1].content;
    // Origin fills in where the nested cell's content starts, in the coordinates of the outermost
    // layout, the same ones HitTest and CellAt are given.
    nestedCell.Origin(ox, oy);
    // The point inside the second nested cell's text.
    const TRtHit hit = layout.HitTest(ox + 2, oy + 2);
    // The hit names the innermost layout, and its item index counts within that layout's own list,
    // not within the document.
    EXPECT_EQ(hit.layout, &nestedCell);
    EXPECT_EQ(hit.item, 0u);
    TRtCellHit cell;
    ASSERT_TRUE(layout.CellAt(ox + 2, oy + 2, cell));
    EXPECT_EQ(cell.table, t.nested);
    EXPECT_EQ(cell.row, 1u);
    // Inside the holding cell but outside the nested table: the outer table's cell.
    const int32_t hx = tablePara.runs[0].x + holder.rect.x + 1, hy = tablePara.top + tablePara.contentTop + holder.rect.y + 1;
    ASSERT_TRUE(layout.CellAt(hx, hy, cell));
    EXPECT_EQ(cell.table, t.table);
    EXPECT_EQ(cell.row, 2u);
    EXPECT_EQ(cell.col, 1u);
    EXPECT_FALSE(layout.CellAt(5, 5, cell)) << "text above the table";

    // Two texts on one line: the boundary belongs to the second, a pixel before it to the first.
    TDoc two;
    two.Text("abc");
    two.Text("def", 0, 0, false);
    TRtLayout line(two.data);
    line.Format(400);
    const TRtRun& second = line.Paras()[0].runs[1];
    TRtHit at = line.HitTest(second.x, 3);
    EXPECT_EQ(at.item, 1u);
    EXPECT_EQ(at.offset, 0);
    at = line.HitTest(second.x - 1, 3);
    // A pixel to the left, the nearest position is the end of "abc", so the offset is 3 in the
    // first item rather than 0 in the second.
    EXPECT_EQ(at.item, 0u);
    EXPECT_EQ(at.offset, 3);
    at = line.HitTest(second.x + second.width + 50, 3);
    EXPECT_EQ(at.item, 1u);
    EXPECT_EQ(at.offset, 3) << "past the line's end: the last character";
    TRtRect rect;
    ASSERT_TRUE(line.CharRect(1, 0, rect));
    EXPECT_EQ(rect.x, second.x);
}

TEST_F(RtLayoutTest, CellWidthsInPercentAreClampedAndBestWidthsHonoured) {
    struct Case {
        // A best width above zero is in pixels, below zero in percent, and zero leaves the column
        // to share what remains.
        int32_t tableBest, c0, c1;
        std::vector<int32_t> widths;
    };
    // 3 columns, no spacings: what the columns get of 300 pixels.
    const Case cases[] = {
        {0, 0, 0, {100, 100, 100}},      {0, 60, 0, {60, 120, 120}},      {0, -50, 0, {150, 75, 75}},
        {0, -250, 0, {300, 0, 0}},       {-50, 0, 0, {50, 50, 50}},       {150, 30, 30, {30, 30, 90}},
        {0, 200, 200, {120, 120, 60}},
    };
    // Worked through: 60 leaves 240, or 120 each; -50 is half of 300; -250 is held to the whole
    // 300 and leaves nothing; a table of -50 is 150 wide, 50 a column. Wishes of 200, 200 and 100
    // add up to 500, so each is scaled by 300 / 500 to 120, 120 and 60.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.tableBest) + "/" + std::to_string(c.c0) + "/" + std::to_string(c.c1));
        TDoc doc;
        TRVTableItemInfo& table = doc.Table(1, 3);
        table.BestWidth = c.tableBest;
        table.CellHSpacing = table.CellVSpacing = 0;
        table.BorderHSpacing = table.BorderVSpacing = 0;
        table.Cell(0, 0)->BestWidth = c.c0;
        table.Cell(0, 1)->BestWidth = c.c1;
        // A case row holds only two cell widths, so the one case that needs a third is recognised
        // by its expected result. Another row expecting the same widths would get it too.
        if (c.widths == std::vector<int32_t>{120, 120, 60}) table.Cell(0, 2)->BestWidth = 100;
        TRtLayout layout(doc.data);
        layout.Format(300);
        EXPECT_EQ(layout.Paras()[0].table->colWidth, c.widths);
    }
}

TEST_F(RtLayoutTest, TablesNestedWithoutEndAreCutAndTheLayoutEnds) {
    TDoc doc;
    TCustomRVData* list = &doc.data;
    for (int depth = 0; depth < 40; ++depth) {
        auto table = std::make_unique<TRVTableItemInfo>(1, 1, &doc.style);
        // The table changes owner but not address, so the reference AddItem returns can be
        // followed down to the new innermost cell.
        TRVTableItemInfo* added = static_cast<TRVTableItemInfo*>(&list->AddItem(std::move(table)));
        list = added->Cell(0, 0);
    }
    test::CellText(*static_cast<TRVTableCellData*>(list), "на дне");
    TRtLayout layout(doc.data);
    layout.Format(600);
    // Walk down: the deepest laid-out list is at most sixteen tables deep, and it is empty.
    const TRtLayout* at = &layout;
    int depth = 0;
    while (!at->Paras().empty() && at->Paras()[0].table) {
        at = at->Paras()[0].table->cells[0].content.get();
        ++depth;
    }
    // The lists at depths 0 to 16 each show their table, and the cell reached by the seventeenth
    // step is left without content. The remaining tables and the text at the bottom are not laid
    // out.
    EXPECT_EQ(depth, 17);
    EXPECT_TRUE(at->Paras().empty());
}

TEST_F(RtLayoutTest, FormatTailLaysOutOnlyTheChangedParagraphAndMovesTheRest) {
    TDoc doc;
    // substr counts bytes: the first 80 end exactly after the blank following the ninth word. A
    // change to the start of kLong could make the cut split a letter.
    for (int i = 0; i < 40; ++i) doc.Text("абзац " + std::to_string(i) + " " + kLong.substr(0, 80));
    TRtLayout layout(doc.data);
    layout.Format(300);
    // Paragraph 20 grows by a few lines.
    doc.data.Item(20).SetText(kLong + " " + kLong);
    // Each text is a paragraph of its own, so item 20 is also paragraph 20. SetText alone does not
    // touch the layout; this call brings it up to date.
    layout.FormatTail(20);
    EXPECT_EQ(layout.LastFormatted(), 1u);
    // A complete layout of the changed document is the standard: the paragraphs that were merely
    // moved must have the same tops as if laid out anew.
    TRtLayout fresh(doc.data);
    fresh.Format(300);
    ASSERT_EQ(layout.Paras().size(), fresh.Paras().size());
    for (size_t i = 0; i < fresh.Paras().size(); ++i) {
        EXPECT_EQ(layout.Paras()[i].top, fresh.Paras()[i].top) << i;
        EXPECT_EQ(layout.Paras()[i].lines.size(), fresh.Paras()[i].lines.size()) << i;
    }
    EXPECT_EQ(layout.Height(), fresh.Height());
}

TEST_F(RtLayoutTest, JumpIdsInDocumentOrderAndCheckpointsByTag) {
    TDoc doc;
    TFontInfo link = test::Font("Times New Roman", 12);
    link.Jump = true;
    const int32_t linkStyle = doc.AddTextStyle(link);
    doc.Text("первая", linkStyle);
    TRVTableItemInfo& table = doc.Table(1, 2);
    // The link is in the second cell and the checkpoint in the first, so the two searches must end
    // in different lists.
    test::CellText(*table.Cell(0, 1), "в ячейке", linkStyle);
    table.Cell(0, 0)->AddNamedCheckpointExTag("якорь", false, "7");
    test::CellText(*table.Cell(0, 0), "текст");
    doc.Text("обычный");
    doc.Text("третья", linkStyle, 0, false);
    TRtLayout layout(doc.data);
    layout.Format(400);
    ASSERT_EQ(layout.Jumps().size(), 3u);
    TRtItemRef ref;
    ASSERT_TRUE(layout.JumpItem(1, ref));
    EXPECT_EQ(&ref.layout->Data(), table.Cell(0, 1));
    ASSERT_TRUE(layout.JumpItem(2, ref));
    // The last text continues the paragraph of the plain one, yet it is item 3 of the document:
    // items are counted singly, not by paragraph.
    EXPECT_EQ(ref.item, 3u);
    // Three jumps have the ids 0 to 2, so the first id past the end is refused, as is a negative
    // one.
    EXPECT_FALSE(layout.JumpItem(3, ref));
    EXPECT_FALSE(layout.JumpItem(-1, ref));
    // The search goes by the tag "7", not by the checkpoint's name, and reaches into table cells.
    ASSERT_TRUE(layout.FindCheckpoint("7", ref));
    EXPECT_EQ(&ref.layout->Data(), table.Cell(0, 0));
    EXPECT_FALSE(layout.FindCheckpoint("8", ref));
}

// A paragraph laid out again finds its own jumps in place: the ids stay those of a whole layout,
// whether the paragraph gains a link before a table's, after it, or loses one.
TEST_F(RtLayoutTest, FormatTailKeepsTheJumpIdsOfAWholeLayout) {
    TDoc doc;
    TFontInfo link = test::Font("Times New Roman", 12);
    link.Jump = true;
    const int32_t linkStyle = doc.AddTextStyle(link);
    doc.Text("начало");
    doc.Text("первая", linkStyle);
    TRVTableItemInfo& table = doc.Table(1, 1);
    test::CellText(*table.Cell(0, 0), "в ячейке", linkStyle);
    doc.Text("обычный");
    doc.Text("третья", linkStyle);
    struct TCase {
        const char* name;
        size_t item;
        int32_t style;
    };
    // The cases build on one another, since neither the document nor the layout is reset. From
    // three jumps the count goes to 4, 5, 4 and back to 3, with the table's link staying in the
    // list throughout.
    const TCase cases[] = {
        {"a link before every other", 0, linkStyle},
        {"a link after the table's", 3, linkStyle},
        {"a link taken away", 1, 0},
        {"the last link taken away", 4, 0},
    };
    TRtLayout layout(doc.data);
    layout.Format(400);
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        doc.data.Item(c.item).StyleNo = c.style;
        layout.FormatTail(c.item);
        TRtLayout whole(doc.data);
        whole.Format(400);
        ASSERT_EQ(layout.Jumps().size(), whole.Jumps().size());
        for (size_t i = 0; i < whole.Jumps().size(); ++i) {
            // The two layouts have different objects for the same cell, so it is the document data
            // behind them that is compared.
            EXPECT_EQ(&layout.Jumps()[i].layout->Data(), &whole.Jumps()[i].layout->Data()) << i;
            EXPECT_EQ(layout.Jumps()[i].item, whole.Jumps()[i].item) << i;
        }
    }
}

// The off-screen form: a width and no height limit; lines are counted by the fonts' own advances.
TEST_F(RtLayoutTest, OffScreenLineCountsAndColumnWidthsAtThreeWidths) {
    TDoc doc;
    // With a fixed-width font the number of words on a line follows from a single advance.
    const int32_t mono = doc.AddTextStyle(test::Font("Fixedsys", 12));
    const std::string words = "ab cd ef gh ij kl mn op qr st uv wx yz ab cd ef gh ij kl mn op qr st uv wx yz ab cd ef gh";
    doc.Text(words, mono);
    TRVTableItemInfo& table = doc.Table(1, 3);
    table.CellHSpacing = table.CellVSpacing = 0;
    table.BorderHSpacing = table.BorderVSpacing = 0;
    // Without border and padding the cell's content is exactly as wide as its column, so the same
    // line formula applies to both.
    table.CellBorderWidth = 0;
    table.CellHPadding = 0;
    table.Cell(0, 0)->BestWidth = 100;
    test::CellText(*table.Cell(0, 1), words, mono);
    const double advance = QFontMetricsF(RtTextFont(test::Font("Fixedsys", 12))).horizontalAdvance(QLatin1Char('a'));
    // Greedy lines of three-character words ("ab ") in a width.
    auto lines = [&](int32_t width) {
        // The last word of a line needs no blank after it, so n words take 3n - 1 advances; adding
        // one advance to the width makes up for that. With an advance of 10 and a width of 300,
        // 310 / 30 gives 10 words, which take 290.
        const int perLine = static_cast<int>((width + advance) / (3 * advance));
        const int count = static_cast<int>(QString::fromStdString(words).split(' ').size());
        // Division rounded up: the 30 words at 10 to a line make 3 lines, and at 11 to a line also
        // 3.
        return (count + perLine - 1) / perLine;
    };
    for (int32_t width : {300, 600, 1200}) {
        SCOPED_TRACE(width);
        TRtLayout layout(doc.data);
        layout.Format(width);
        EXPECT_EQ(static_cast<int>(layout.Paras()[0].lines.size()), lines(width));
        const TRtTableBox& box = *layout.Paras()[1].table;
        const int32_t rest = width - 100;
        // The first column keeps its 100 pixels at each width, and the other two halve the rest:
        // 100, 250 and 550 each.
        EXPECT_EQ(box.colWidth, (std::vector<int32_t>{100, rest / 2, rest - rest / 2}));
        const TRtLayout& cell = *box.cells[1].content;
        EXPECT_EQ(cell.Width(), rest / 2);
        EXPECT_EQ(static_cast<int>(cell.Paras()[0].lines.size()), lines(rest / 2));
    }
}

TEST_F(RtLayoutTest, ColoursBecomeQtsAtTheEdge) {
    // The lowest byte of the number is red and the third is blue, the reverse of the usual RRGGBB
    // notation.
    EXPECT_EQ(RtColor(0x0000FF), QColor(255, 0, 0));
    EXPECT_EQ(RtColor(0x00FF0000), QColor(0, 0, 255));
    EXPECT_EQ(RtColor(clGreen), QColor(0, 128, 0));
    EXPECT_FALSE(RtColor(clNone).isValid());
    // The high bit marks an index into the system colours instead of a colour value, so it has to
    // be looked up before the bytes are taken apart.
    EXPECT_EQ(RtColor(0x80000005), QColor(255, 255, 255)) << "clWindow";
    EXPECT_EQ(RtVclColor(QColor(1, 2, 3)), 0x030201u);
    // An invalid QColor stands for no colour in both directions, so clNone survives the round
    // trip.
    EXPECT_EQ(RtVclColor(QColor()), clNone);
}

}  // namespace
}  // namespace pagora::rt
