// The read-only document view on the offscreen platform with the test fonts: what it draws
// (compared with reviewed golden images), checkpoints and special characters on request, clicks
// on hyperlinks, anchors, painting only the lines in the window, selection and copying, the marks
// of misspelled words and the right margin.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalSpy>

#include <functional>

#include "../../../rtl/KernelDouble.h"
#include "../../../support/GoldenImage.h"
#include "../../../support/ImageBytes.h"
#include "RtDocuments.h"
#include "modules/pagora/model/dd_items.h"
#include "modules/pagora/rtview/RtView.h"

namespace pagora::rt {
namespace {

using test::TDoc;
using test::TShowcase;

// Puts small documents into an RtView, then either compares grabbed images and single pixels or
// sends mouse and key events and checks the selection, scroll position, cursor and signals.
// Expected positions come from the view's own layout, shifted by RtView::kMargin, so the tests
// follow the font metrics instead of fixed coordinates. The view is given a pointer to the
// document data, and the tests declare the document first so that it is destroyed after the view.
// Tests that read cell boxes or pixels grab the view first, because that lays it out at its window
// size. The fixture loads the test fonts before each test.
class RtViewTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(test::UseDocumentFonts()); }
};

// The frame is part of this picture, so it suits comparison with golden images but not lookups by
// window coordinates.
QImage Shot(RtView& view) { return view.grab().toImage().convertToFormat(QImage::Format_ARGB32); }
// The window alone, without the frame: its pixels in the view's window coordinates.
QImage WindowShot(RtView& view) {
    (void)view.grab();  // lays the view out at its size first
    // In this picture a layout point (x, y) is found at (kMargin + x, kMargin + y) as long as the
    // view is not scrolled; the pixel checks below count on that.
    return view.viewport()->grab().toImage().convertToFormat(QImage::Format_ARGB32);
}

// Counts the pixels that differ. Images of different sizes give -1, which fails both the checks
// for 0 and the checks for more than 0.
int Differing(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) return -1;
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y)) ++n;
    return n;
}

TEST_F(RtViewTest, DrawsTheShowcaseAsItsGoldenImage) {
    TShowcase s;
    RtView view;
    // The window size is part of what the golden image fixes: the line breaks and the image's own
    // dimensions follow from it.
    view.resize(420, 520);
    view.SetDocument(&s.doc.data);
    EXPECT_EQ(kiv::test::GoldenImageDifference(Shot(view), QStringLiteral("pagora/rtview/showcase.png")), 0);
}

TEST_F(RtViewTest, CheckpointsAndSpecialCharactersOnlyWhenAsked) {
    TShowcase s;
    RtView view;
    view.resize(420, 520);
    view.SetDocument(&s.doc.data);
    const QImage plain = Shot(view);
    view.SetShowCheckpoints(true);
    const QImage checkpoints = Shot(view);
    EXPECT_GT(Differing(plain, checkpoints), 0);
    EXPECT_EQ(kiv::test::GoldenImageDifference(checkpoints, QStringLiteral("pagora/rtview/showcase-checkpoints.png")), 0);
    // Switched off before the other option goes on, so that each golden image shows the effect of
    // one option alone.
    view.SetShowCheckpoints(false);
    EXPECT_EQ(Differing(plain, Shot(view)), 0) << "hidden again";
    view.SetShowSpecialCharacters(true);
    const QImage special = Shot(view);
    EXPECT_GT(Differing(plain, special), 0);
    EXPECT_EQ(kiv::test::GoldenImageDifference(special, QStringLiteral("pagora/rtview/showcase-special.png")), 0);
}

// The options belong to the view: set while no document is shown (a document being loaded again),
// they hold for the next one.
TEST_F(RtViewTest, OptionsOutliveTheDocumentShown) {
    TShowcase s;
    RtView view;
    view.resize(420, 520);
    view.SetDocument(&s.doc.data);
    const QImage plain = Shot(view);
    view.SetShowSpecialCharacters(true);
    const QImage special = Shot(view);
    // With no document the view must keep the option itself, as there is no layout left to hold
    // it.
    view.SetDocument(nullptr);
    EXPECT_TRUE(view.ShowSpecialCharacters());
    view.SetDocument(&s.doc.data);
    EXPECT_EQ(Differing(special, Shot(view)), 0) << "still shown after a new document";
    view.SetDocument(nullptr);
    // Both options change while nothing is shown, one off and one on, so a view that merely
    // restored its earlier state would fail.
    view.SetShowSpecialCharacters(false);
    view.SetShowCheckpoints(true);
    view.SetDocument(&s.doc.data);
    EXPECT_FALSE(view.ShowSpecialCharacters());
    EXPECT_TRUE(view.ShowCheckpoints());
    // Now both options are off again, and the picture must equal the very first one.
    view.SetShowCheckpoints(false);
    EXPECT_EQ(Differing(plain, Shot(view)), 0);
}

TEST_F(RtViewTest, AParagraphsBackgroundFillsItsBand) {
    TDoc doc;
    TParaInfo shaded;
    // Colours are stored with red in the lowest byte: 0x00FF00 is green either way, but the
    // 0x0000FF of the next test is red.
    shaded.BackgroundColor = 0x00FF00;  // green
    doc.Text("обычный");
    doc.Text("на фоне", 0, doc.AddPara(shaded));
    RtView view;
    view.resize(300, 100);
    view.SetDocument(&doc.data);
    const QImage shot = WindowShot(view);
    const TRtPara& second = view.Layout()->Paras()[1];
    // Three pixels inside the right edge of the layout lies well past the short text, so the pixel
    // shows the background and not a letter.
    const int x = RtView::kMargin + view.Layout()->Width() - 3;
    EXPECT_EQ(QColor(shot.pixel(x, RtView::kMargin + second.top + 1)), QColor(0, 255, 0));
    // Two pixels above the second paragraph is still the first one's band, which must stay white.
    EXPECT_EQ(QColor(shot.pixel(x, RtView::kMargin + second.top - 2)), QColor(255, 255, 255));
}

TEST_F(RtViewTest, HiddenCellBordersAreNotDrawn) {
    TDoc doc;
    TRVTableItemInfo& table = doc.Table(1, 2);
    // At a width of 1 the border is a single row of pixels, so the exact row is read below.
    table.CellBorderWidth = 1;
    table.CellBorderColor = 0x0000FF;  // red
    table.Cell(0, 1)->VisibleBorders.Top = false;
    RtView view;
    view.resize(300, 100);
    view.SetDocument(&doc.data);
    const QImage shot = WindowShot(view);
    const TRtTableBox& box = *view.Layout()->Paras()[0].table;
    const int top = RtView::kMargin + view.Layout()->Paras()[0].contentTop + box.cells[0].rect.y;
    // The middle of a cell's width keeps clear of the vertical borders, which are red as well and
    // would hide a missing top side.
    const auto x = [&](size_t cell) { return RtView::kMargin + box.x + box.cells[cell].rect.x + box.cells[cell].rect.width / 2; };
    EXPECT_EQ(QColor(shot.pixel(x(0), top)), QColor(255, 0, 0));
    EXPECT_NE(QColor(shot.pixel(x(1), top)), QColor(255, 0, 0));
    // Its other sides still are.
    const int bottom = top + box.cells[1].rect.height - 1;
    // The last pixel row inside the cell is top + height - 1. Both cells stand in the same row, so
    // the top of the first one serves for the second.
    EXPECT_EQ(QColor(shot.pixel(x(1), bottom)), QColor(255, 0, 0));
}

// A picture that keeps its own drawing copy, as the document's pictures and signatures do.
class TCopyingPicture : public TRVGraphicItemInfo {
public:
    // The returned pointer refers to the item's own member, so it holds while the item lives, and
    // the next call overwrites what it points to. The pixels are opaque green, 0xAARRGGBB, a
    // colour that nothing else in the test draws.
    const TRVDrawingCopy* DrawingCopy(int32_t width, int32_t height) override {
        ++asked;
        copy_ = {width, height, std::vector<uint32_t>(static_cast<size_t>(width * height), 0xFF00FF00u)};
        return &copy_;
    }
    int asked = 0;

private:
    TRVDrawingCopy copy_;
};

TEST_F(RtViewTest, APictureIsDrawnFromTheCopyItsItemKeeps) {
    TDoc doc;
    doc.Text("до ");
    auto own = std::make_unique<TCopyingPicture>();
    own->SetExtraIntProperty(rvepImageWidth, 30);
    own->SetExtraIntProperty(rvepImageHeight, 20);
    own->Image = {1, 2, 3};  // no image Qt can read: only the copy can show it
    // Keeps the picture in the paragraph of the text before it, so it is item 1 of the document
    // and run 1 of paragraph 0.
    own->SameAsPrev = true;
    // The document owns the item from here on; the reference is kept to read the counter after
    // painting.
    TCopyingPicture& picture = static_cast<TCopyingPicture&>(doc.data.AddItem(std::move(own)));
    RtView view;
    view.resize(300, 80);
    view.SetDocument(&doc.data);
    const QImage shot = WindowShot(view);
    EXPECT_GT(picture.asked, 0);
    TRtRect rect;
    ASSERT_TRUE(view.Layout()->ItemRect(1, rect));
    const TRtRun& run = view.Layout()->Paras()[0].runs[1];
    // The item's rectangle less the run's descent ends at the baseline, on which the picture
    // stands. Ten pixels up and 15 to the right is the middle of the 30 x 20 picture.
    const int y = RtView::kMargin + rect.y + rect.height - run.descent - 10;
    EXPECT_EQ(QColor(shot.pixel(RtView::kMargin + run.x + 15, y)), QColor(0, 255, 0));
}

// The document's own pictures and signatures are drawn from the copies they keep at their shown
// size: a bitmap, and the placeholders of bytes that are no image and of a signature without an
// icon, which give the view no bytes it could draw itself.
TEST_F(RtViewTest, TheDocumentsPicturesAndSignaturesAreDrawnFromTheirCopies) {
    // Two colours side by side show a wrong stretch: at 40 x 50 the border between red and blue
    // must move from column 50 to column 20.
    QImage halves(100, 50, QImage::Format_RGB32);
    for (int y = 0; y < halves.height(); ++y)
        for (int x = 0; x < halves.width(); ++x) halves.setPixel(x, y, x < 50 ? qRgb(255, 0, 0) : qRgb(0, 0, 255));
    using TMake = std::function<std::unique_ptr<TRVGraphicItemInfo>(TCustomRVData&, kiv::IKivoraKernel*)>;
    struct Case {
        const char* name;
        // A function instead of a ready item, because the item's constructor needs the document
        // data and each case makes its own document later.
        TMake make;
        QImage expected;  // the item's image, stretched to the shown size below
        QSize shown;
    };
    const auto picture = [](std::vector<uint8_t> bytes, int width, int height) -> TMake {
        // The captures are copies, since the function runs after the arguments of picture() are
        // gone.
        return [bytes, width, height](TCustomRVData& data, kiv::IKivoraKernel* kernel) {
            auto item = std::make_unique<TDocumentPictureItem>(data);
            item->Init(kernel, nullptr);
            item->LoadFromBytes(bytes);
            item->SetSaveProp(false);
            // The shown size is given freely, not in the picture's proportions: the 100 x 50
            // bitmap is to appear as 40 x 50.
            item->SetIWidth(width);
            item->SetIHeight(height);
            return item;
        };
    };
    const Case cases[] = {
        {"a bitmap at 40 x 50", picture(kiv::test::BmpBytes(halves), 40, 50), halves, {40, 50}},
        {"the placeholder of bytes that are no image", picture({'x', 'y'}, 60, 50),
         kiv::CreatePlaceholderBitmap(kUnknownImageFormat)->image, {60, 50}},
        {"a signature's placeholder",
         [](TCustomRVData& data, kiv::IKivoraKernel* kernel) {
             auto item = std::make_unique<TDocumentSignItem>(data);
             item->Init(kernel, nullptr);
             item->SetImageID(0);
             return item;
         },
         kiv::CreatePlaceholderBitmap(kMissingImage)->image, {16, 16}},
    };
    // Declared outside the loop so that it outlives the items, which receive it as a plain
    // pointer.
    kiv::ComPtr<kiv::test::TKernelDouble> kernel{new kiv::test::TKernelDouble};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TDoc doc;
        doc.Text("до ");
        auto own = c.make(doc.data, kernel.Get());
        own->SameAsPrev = true;
        doc.data.AddItem(std::move(own));
        RtView view;
        view.resize(300, 120);
        view.SetDocument(&doc.data);
        const QImage shot = WindowShot(view);
        const TRtPara& para = view.Layout()->Paras()[0];
        const TRtRun& run = para.runs[1];
        // A picture has its whole height above the baseline, so the run's ascent is the shown
        // height. The test stops here on a mismatch, because the loop below reads pixels by the
        // expected size.
        ASSERT_EQ(QSize(run.width, run.ascent), c.shown);
        const TRtLine& line = para.lines[0];
        // Top left corner of the picture in the window: down to the line's baseline, then up by
        // the ascent.
        const QPoint origin(RtView::kMargin + run.x, RtView::kMargin + para.top + line.top + line.baseline - run.ascent);
        const QImage expected = c.expected.scaled(c.shown, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        int far = 0;
        for (int y = 0; y < c.shown.height(); ++y)
            for (int x = 0; x < c.shown.width(); ++x) {
                const QRgb a = shot.pixel(origin + QPoint(x, y)), b = expected.pixel(x, y);
                // A difference of up to 3 in a channel is accepted, as the two sides may round
                // differently when they scale. A wrong picture or an offset gives far larger ones.
                if (std::abs(qRed(a) - qRed(b)) > 3 || std::abs(qGreen(a) - qGreen(b)) > 3 ||
                    std::abs(qBlue(a) - qBlue(b)) > 3)
                    ++far;
            }
        EXPECT_EQ(far, 0);
    }
}

// Clicks the window point.
void Click(RtView& view, QPoint at) {
    // Mouse events go to the viewport, since their points are in its coordinates. The press lists
    // the left button among those held; the release no longer does, as Qt reports it.
    QMouseEvent press(QEvent::MouseButtonPress, at, view.viewport()->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(view.viewport(), &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, view.viewport()->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    // sendEvent returns only after the event is handled, so a caller can check signals and
    // selection at once.
    QApplication::sendEvent(view.viewport(), &release);
}

TEST_F(RtViewTest, ClickingTheSecondHyperlinkEmitsItsJump) {
    TDoc doc;
    TFontInfo link = test::Font("Times New Roman", 12);
    link.Jump = true;
    const int32_t l = doc.AddTextStyle(link);
    doc.Text("первая", l);
    // The last argument, false, continues the paragraph, so all four texts share one line as items
    // 0 to 3.
    doc.Text(" и ", 0, 0, false);
    TRVTextItemInfo& second = doc.Text("вторая", l, 0, false);
    doc.Text(" ссылки", 0, 0, false);
    RtView view;
    view.resize(400, 200);
    view.SetDocument(&doc.data);
    QSignalSpy spy(&view, &RtView::jump);
    TRtRect rect;
    ASSERT_TRUE(view.Layout()->ItemRect(2, rect));
    Click(view, QPoint(RtView::kMargin + rect.x + rect.width / 2, RtView::kMargin + rect.y + rect.height / 2));
    ASSERT_EQ(spy.count(), 1);
    // Jumps are numbered among the links alone: the second link is jump 1 although it is item 2.
    EXPECT_EQ(spy[0][0].toInt(), 1);
    // The hand stands over a link only.
    const auto hover = [&](QPoint at) {
        // No button is held, so this is a plain hover and not a drag that would select text.
        QMouseEvent move(QEvent::MouseMove, at, view.viewport()->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(view.viewport(), &move);
        return view.viewport()->cursor().shape();
    };
    EXPECT_EQ(hover(QPoint(RtView::kMargin + rect.x + 2, RtView::kMargin + rect.y + 3)), Qt::PointingHandCursor);
    EXPECT_EQ(hover(QPoint(390, RtView::kMargin + rect.y + 3)), Qt::IBeamCursor);
    // The signal carries the item itself too, and it must be the document's object, not a copy.
    EXPECT_EQ(spy[0][1].value<TCustomRVItemInfo*>(), &second);
    // Plain text and the space past the line's end raise nothing.
    ASSERT_TRUE(view.Layout()->ItemRect(1, rect));
    Click(view, QPoint(RtView::kMargin + rect.x + rect.width / 2, RtView::kMargin + rect.y + 3));
    Click(view, QPoint(390, RtView::kMargin + rect.y + 3));
    EXPECT_EQ(spy.count(), 1);
}

TEST_F(RtViewTest, GotoAnchorScrollsToItsCheckpointAndAMissingTagDoesNot) {
    TDoc doc;
    for (int i = 0; i < 200; ++i) {
        if (i == 150) doc.data.AddNamedCheckpointExTag("", false, "42");
        doc.Text("строка " + std::to_string(i));
    }
    RtView view;
    view.resize(300, 200);
    view.SetDocument(&doc.data);
    view.SetVScrollPos(100);
    // No checkpoint has the tag 41: the call reports failure and the earlier scroll position of
    // 100 stays.
    EXPECT_FALSE(view.GotoAnchor(41));
    EXPECT_EQ(view.VScrollPos(), 100);
    ASSERT_TRUE(view.GotoAnchor(42));
    TRtRect rect;
    ASSERT_TRUE(view.Layout()->ItemRect(150, rect));
    // With the scroll position at the item's top, the line appears kMargin below the window's
    // upper edge.
    EXPECT_EQ(view.VScrollPos(), rect.y);
    // Shows that the position was not simply limited by the end of the document, where the check
    // above would prove little.
    EXPECT_GT(view.VScrollMax(), rect.y);
    EXPECT_EQ(view.VScrollMax(), view.Layout()->Height() + 2 * RtView::kMargin - view.viewport()->height());
}

TEST_F(RtViewTest, PaintsOnlyTheLinesInItsWindow) {
    TDoc doc;
    for (int i = 0; i < 2000; ++i) doc.Text("строка " + std::to_string(i));
    RtView view;
    view.resize(300, 200);
    view.SetDocument(&doc.data);
    const int32_t line = view.Layout()->Paras()[0].height;
    view.SetVScrollPos(50000);
    (void)view.grab();
    // The counter is read after a grab, which paints at once. The lower bound makes sure that
    // something was painted.
    EXPECT_GT(view.LinesPainted(), 0u);
    // Whole lines plus one cut off at each end: with a window of 200 and lines of 19 that is 10 +
    // 2 = 12, against 2000 in the document.
    EXPECT_LE(view.LinesPainted(), static_cast<size_t>(view.viewport()->height() / line + 2));
}

TEST_F(RtViewTest, KeysScrollAndSelectAndTheSelectionIsCopiedAsText) {
    TDoc doc;
    doc.Text("Первая строка");
    doc.Text("вторая");
    doc.Tab();
    doc.Text("строка", 0, 0, false);
    TRVTableItemInfo& table = doc.Table(2, 2);
    test::CellText(*table.Cell(0, 0), "а");
    test::CellText(*table.Cell(0, 1), "б");
    test::CellText(*table.Cell(1, 0), "в");
    test::CellText(*table.Cell(1, 1), "г");
    for (int i = 0; i < 60; ++i) doc.Text("хвост");
    RtView view;
    view.resize(300, 200);
    view.SetDocument(&doc.data);
    // Keys go to the view itself, unlike the mouse events, which go to its viewport.
    QKeyEvent down(QEvent::KeyPress, Qt::Key_PageDown, Qt::NoModifier);
    QApplication::sendEvent(&view, &down);
    EXPECT_EQ(view.VScrollPos(), view.viewport()->height());
    QKeyEvent end(QEvent::KeyPress, Qt::Key_End, Qt::ControlModifier);
    QApplication::sendEvent(&view, &end);
    EXPECT_EQ(view.VScrollPos(), view.VScrollMax());

    // A drag over the first word selects it.
    TRtRect first;
    // Character 6 is the space after the six letters of the first word, so its left edge is where
    // the drag has to end.
    ASSERT_TRUE(view.Layout()->CharRect(0, 6, first));
    // The keys above left the view at its end. Back at 0, window points are again layout points
    // plus the margin.
    view.SetVScrollPos(0);
    const QPoint from(RtView::kMargin + 1, RtView::kMargin + 5), to(RtView::kMargin + first.x, RtView::kMargin + 5);
    QMouseEvent press(QEvent::MouseButtonPress, from, view.viewport()->mapToGlobal(from), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(view.viewport(), &press);
    // During a drag Qt reports no button as the cause of the move and the left one as held;
    // without the held button it would be a mere hover.
    QMouseEvent move(QEvent::MouseMove, to, view.viewport()->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view.viewport(), &move);
    QMouseEvent release(QEvent::MouseButtonRelease, to, view.viewport()->mapToGlobal(to), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(view.viewport(), &release);
    EXPECT_EQ(view.SelectedText(), "Первая");
    // Shift and the right arrow take one character more.
    QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::ShiftModifier);
    QApplication::sendEvent(&view, &right);
    // The extra character is the space, so the selection end moved by one from where the mouse
    // left it.
    EXPECT_EQ(view.SelectedText(), "Первая ");
    ASSERT_TRUE(view.CopySelection());
    EXPECT_EQ(QApplication::clipboard()->text(), "Первая ");

    view.SelectAll();
    const QString all = view.SelectedText();
    // Paragraphs and table rows end with a line feed; a tab item and the gap between two cells
    // both come out as a tab.
    EXPECT_TRUE(all.startsWith("Первая строка\nвторая\tстрока\nа\tб\nв\tг\nхвост\n")) << all.toStdString();
    view.Deselect();
    EXPECT_FALSE(view.CopySelection());
}

TEST_F(RtViewTest, ASelectionBegunInAnEmptyCellStaysEmpty) {
    TDoc doc;
    TRVTableItemInfo& table = doc.Table(1, 2);
    test::CellText(*table.Cell(0, 1), "текст");
    RtView view;
    view.resize(300, 100);
    view.SetDocument(&doc.data);
    (void)view.grab();
    // Read only after the grab, because laying the view out at its size can replace the table's
    // boxes and the cell layouts they own.
    const TRtTableBox& box = *view.Layout()->Paras()[0].table;
    const QPoint inside(RtView::kMargin + box.x + box.cells[0].rect.x + 5, RtView::kMargin + box.cells[0].rect.y + 5);
    QMouseEvent press(QEvent::MouseButtonPress, inside, view.viewport()->mapToGlobal(inside), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view.viewport(), &press);
    // Each cell has a layout of its own, and a selection belongs to the layout in which it began,
    // here that of the empty cell.
    EXPECT_EQ(view.Selection().layout, box.cells[0].content.get());
    // The cell has no character to step over, so extending the selection must neither fail nor
    // move on into the neighbour's text.
    QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::ShiftModifier);
    QApplication::sendEvent(&view, &right);
    EXPECT_TRUE(view.SelectedText().isEmpty());
}

TEST_F(RtViewTest, RelayingATableDropsRangesInItsOldCells) {
    TDoc doc;
    doc.Text("перед");
    TRVTableItemInfo& table = doc.Table(1, 1);
    test::CellText(*table.Cell(0, 0), "в ячейке");
    RtView view;
    view.resize(300, 100);
    view.SetDocument(&doc.data);
    (void)view.grab();  // laid out at the window's width
    // A plain pointer to a layout owned by the table's box. It is not to be used after FormatTail
    // below, which lays the table out anew.
    const TRtLayout* cell = view.Layout()->Paras()[1].table->cells[0].content.get();
    // One range lies in the document's layout and one in the cell's. The ends are exclusive: 2 to
    // 8 covers the six letters of the cell's second word.
    view.SetMisspellings({{view.Layout(), 0, 0, 0, 5}, {cell, 0, 2, 0, 8}});
    view.SelectAll();
    view.FormatTail(0);
    EXPECT_EQ(view.SelectedText(), "перед\nв ячейке\n") << "the document's own selection stays";
    // A selection in the cell, then the table laid out again: nothing of the old cell is read.
    const TRtTableBox& box = *view.Layout()->Paras()[1].table;
    const QPoint inside(RtView::kMargin + box.x + box.cells[0].rect.x + 4,
                        RtView::kMargin + view.Layout()->Paras()[1].top + box.cells[0].rect.y + 8);
    QMouseEvent press(QEvent::MouseButtonPress, inside, view.viewport()->mapToGlobal(inside), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view.viewport(), &press);
    const QPoint further = inside + QPoint(40, 0);
    QMouseEvent move(QEvent::MouseMove, further, view.viewport()->mapToGlobal(further), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(view.viewport(), &move);
    // This and the next check make sure that the selection really lies in the cell and holds text;
    // otherwise its being empty afterwards would prove nothing.
    ASSERT_NE(view.Selection().layout, view.Layout());
    ASSERT_FALSE(view.SelectedText().isEmpty());
    // Paragraph 1 is the table, so its cell layouts are replaced while the selection still names
    // one of them. The view has to drop the selection, and the last grab then paints without it.
    view.FormatTail(1);
    EXPECT_TRUE(view.Selection().Empty());
    EXPECT_TRUE(view.SelectedText().isEmpty());
    (void)view.grab();
}

TEST_F(RtViewTest, MisspelledWordsAreUnderlinedInRedAndTheRightMarginIsDrawn) {
    TDoc doc;
    doc.Text("слово ошибко слово");
    RtView view;
    view.resize(300, 80);
    view.SetDocument(&doc.data);
    const QImage before = WindowShot(view);
    // Counts only pure red, the colour of the marks. The text alone gives 0, so whatever is
    // counted later comes from the marks.
    const auto reds = [](const QImage& image) {
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (QColor(image.pixel(x, y)) == QColor(255, 0, 0)) ++n;
        return n;
    };
    EXPECT_EQ(reds(before), 0);
    // The first word has 5 letters and a space follows, so the second word runs from character 6
    // up to, but not including, 12.
    view.SetMisspellings({{view.Layout(), 0, 6, 0, 12}});
    const QImage marked = WindowShot(view);
    EXPECT_GT(reds(marked), 5);
    // Only under the misspelled word.
    TRtRect a, b;
    ASSERT_TRUE(view.Layout()->CharRect(0, 6, a));
    ASSERT_TRUE(view.Layout()->CharRect(0, 12, b));
    for (int y = 0; y < marked.height(); ++y)
        for (int x = 0; x < marked.width(); ++x)
            if (QColor(marked.pixel(x, y)) == QColor(255, 0, 0)) {
                EXPECT_GE(x, RtView::kMargin + a.x);
                // The left edge of character 12, the space, is where the word ends; the line may
                // run two pixels beyond it.
                EXPECT_LE(x, RtView::kMargin + b.x + 2);
            }
    // Without a callback there is no margin, which the view reports as -1.
    EXPECT_EQ(view.RightMargin(), -1);
    // The position is asked for through a function and counts from the layout's left edge, so the
    // line appears at kMargin + 200 in the window.
    view.SetRightMarginCallback([] { return 200; });
    EXPECT_EQ(view.RightMargin(), 200);
    const QImage margin = WindowShot(view);
    int changed = 0;
    // Both pictures show the same text and marks, so a difference in this column can only come
    // from the margin line.
    for (int y = 0; y < margin.height(); ++y)
        if (margin.pixel(RtView::kMargin + 200, y) != marked.pixel(RtView::kMargin + 200, y)) ++changed;
    EXPECT_GT(changed, 10);
}

}  // namespace
}  // namespace pagora::rt
