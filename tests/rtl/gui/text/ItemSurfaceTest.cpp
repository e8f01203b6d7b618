/*
 * An editable surface that lays out items in lines is exercised with boxes of known size, so
 * positions, line flags and ownership can be checked exactly. Changes go between BeginEdit and
 * EndEdit; InsertItem places an item at the caret, and SameAsPrev says whether it continues the
 * line of the item before it. Reformat turns sizes and flags into rectangles, which hit testing
 * and painting then use. Removed items pass to the undo history, so raw pointers kept by the tests
 * stay valid until that history is cleared.
 */
#include "rtl/gui/text/ItemSurface.h"

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <stdexcept>

#include "../../../QtTestApp.h"

namespace kiv {
namespace {

// An item of a fixed size that counts its paintings and says when it goes.
class BoxItem : public TSurfaceItem {
public:
    // The counter is optional and must outlive the item, which writes to it from its destructor.
    BoxItem(int w, int h, int* gone = nullptr) : size_(w, h), gone_(gone) {}
    // Counts destruction, not removal from the surface; the difference shows that the history
    // still owns a deleted item.
    ~BoxItem() override {
        if (gone_) ++*gone_;
    }
    // Fills the whole rectangle, so a pixel at its centre proves the item was drawn there. The
    // state is overwritten at each painting, so it tells of the last one.
    void Paint(QPainter& painter, const QRect& rect, uint32_t state) override {
        ++painted;
        lastState = state;
        painter.fillRect(rect, Qt::darkGreen);
    }
    QSize Measure() override { return size_; }
    QString Hint() override { return hint; }
    int painted = 0;
    uint32_t lastState = 0;
    QString hint;

private:
    QSize size_;
    int* gone_;
};

class ItemSurfaceTest : public ::testing::Test {
protected:
    // The width decides where lines wrap: after the frame and margins there is room for four boxes
    // of 50 but not for five.
    ItemSurfaceTest() { surface.resize(220, 120); }
    // Wraps one insertion in an edit of its own, so a single Undo takes back exactly one item. The
    // raw pointer is taken before the move, because the unique_ptr is empty afterwards.
    BoxItem* Insert(int w = 30, int h = 16) {
        auto item = std::make_unique<BoxItem>(w, h, &gone);
        BoxItem* raw = item.get();
        surface.BeginEdit();
        surface.InsertItem(std::move(item));
        surface.EndEdit();
        return raw;
    }
    // Runs the given changes as one edit, for the calls that throw outside BeginEdit.
    void Edit(const std::function<void()>& f) {
        surface.BeginEdit();
        f();
        surface.EndEdit();
    }
    // Gives the line structure in a comparable form: {false, true, false} means items 0 and 1
    // share a line and item 2 starts the next.
    std::vector<bool> Flags() const {
        std::vector<bool> out;
        for (int i = 0; i < surface.ItemCount(); ++i) out.push_back(surface.Item(i)->SameAsPrev);
        return out;
    }

    // The application comes before the surface.
    struct App {
        App() { testing::App(); }
    } app;
    // Declared before the surface and so destroyed after it: the items the surface still holds add
    // to this counter while it is torn down.
    int gone = 0;
    ItemSurface surface;
};

// The refusals are exceptions of type std::logic_error, and an EndEdit without its BeginEdit
// counts among them. The refused insertion leaves the surface empty.
TEST_F(ItemSurfaceTest, EditsOutsideBeginEditAreRefused) {
    EXPECT_THROW(surface.InsertItem(std::make_unique<BoxItem>(1, 1)), std::logic_error);
    EXPECT_THROW(surface.DeleteItem(0), std::logic_error);
    EXPECT_THROW(surface.NewLine(), std::logic_error);
    EXPECT_THROW(surface.EndEdit(), std::logic_error);
    EXPECT_EQ(surface.ItemCount(), 0);
}

TEST_F(ItemSurfaceTest, InsertingContinuesTheLineUnlessANewLineIsPending) {
    Insert();
    Insert();
    // With the caret at the end there is no item to move, so the new line stays pending until the
    // next insertion, whose flag becomes false.
    Edit([&] { surface.NewLine(); });
    Insert();
    EXPECT_EQ(Flags(), (std::vector<bool>{false, true, false}));
    // A new line before an item in the middle moves that item down.
    surface.SetCaret(0, 1);
    Edit([&] { surface.NewLine(); });
    EXPECT_EQ(Flags(), (std::vector<bool>{false, false, false}));
    // Rectangles are brought up to date by the layout, so it runs before they are compared.
    surface.Reformat();
    EXPECT_LT(surface.Item(0)->Rect.top(), surface.Item(1)->Rect.top());
    EXPECT_LT(surface.Item(1)->Rect.top(), surface.Item(2)->Rect.top());
}

TEST_F(ItemSurfaceTest, FlowLayoutWrapsAndCentresInTheLine) {
    for (int i = 0; i < 8; ++i) Insert(50, i == 1 ? 30 : 16);
    surface.Reformat();
    // 220 less the frame and margins: four items of 50 per line.
    const int m = ItemSurface::kMargin;
    EXPECT_EQ(surface.Item(0)->Rect, QRect(m, m + 7, 50, 16));
    EXPECT_EQ(surface.Item(1)->Rect, QRect(m + 50, m, 50, 30));
    EXPECT_EQ(surface.Item(4)->Rect.topLeft(), QPoint(m, m + 30));
    EXPECT_EQ(surface.Item(7)->Rect.left(), m + 150);
}

TEST_F(ItemSurfaceTest, HitTestingAndCaretPlaces) {
    Insert(40);
    Insert(40);
    surface.Reformat();
    const QRect r = surface.ItemViewRect(1);
    // Starts at a value that is no valid offset, so the 0 expected below must have been written by
    // HitTest.
    int offset = -1;
    EXPECT_EQ(surface.HitTest(r.topLeft() + QPoint(2, 2), &offset), 1);
    EXPECT_EQ(offset, 0);
    EXPECT_EQ(surface.HitTest(r.topRight() + QPoint(-2, 2), &offset), 1);
    EXPECT_EQ(offset, 1);
    EXPECT_EQ(surface.HitTest({200, 100}), -1);
    // The linear position is item plus offset, so {0, 1} and {1, 0} are the same gap, 1. An item
    // past the end is limited to the last one: {5, 1} becomes 2 with two items.
    const struct { int item, offset, linear; } places[] = {{0, 0, 0}, {0, 1, 1}, {1, 0, 1}, {1, 1, 2}, {5, 1, 2}};
    for (const auto& p : places) {
        surface.SetCaret(p.item, p.offset);
        EXPECT_EQ(surface.LinearCaret(), p.linear) << p.item << p.offset;
    }
    surface.SetLinearCaret(1);
    // Of the two ways to name the gap between the items, the surface reports the one before the
    // next item; a position past the end gives the place after the last.
    EXPECT_EQ(surface.Caret(), (TSurfacePlace{1, 0}));
    surface.SetLinearCaret(9);
    EXPECT_EQ(surface.Caret(), (TSurfacePlace{1, 1}));
}

// The two ends may come in either order. From {0, 1} to {2, 0} runs from after item 0 to before
// item 2, so item 1 alone is selected; {2, 0} and {1, 1} name the same gap, so nothing is.
TEST_F(ItemSurfaceTest, SelectionBoundsAreNormalised) {
    for (int i = 0; i < 4; ++i) Insert();
    const struct {
        TSurfacePlace a, b;
        int first, last;
    } cases[] = {
        {{3, 1}, {1, 0}, 1, 3},
        {{1, 0}, {3, 1}, 1, 3},
        {{0, 1}, {2, 0}, 1, 1},
        {{2, 0}, {1, 1}, -1, -1},
    };
    for (const auto& c : cases) {
        surface.SetSelection(c.a, c.b);
        TSurfacePlace s, e;
        surface.GetSelectionBounds(s, e);
        EXPECT_LE(s.item + s.offset, e.item + e.offset);
        int first = -1, last = -1;
        const bool any = surface.SelectedItems(first, last);
        EXPECT_EQ(any, c.first >= 0);
        if (any) {
            EXPECT_EQ(first, c.first);
            EXPECT_EQ(last, c.last);
        }
    }
    // Covers items 0 and 1 of four. Item 2 continued their line and becomes the first item, so its
    // flag must turn false.
    surface.SetSelection({0, 0}, {1, 1});
    Edit([&] { EXPECT_TRUE(surface.DeleteSelection()); });
    EXPECT_EQ(surface.ItemCount(), 2);
    EXPECT_FALSE(surface.Item(0)->SameAsPrev);
}

// Deleting hands the item to the history, and Undo puts the same object back, not a copy, with the
// old line flags. After Redo the item lives in the history alone, so ClearUndo destroys it and the
// counter goes to 1.
TEST_F(ItemSurfaceTest, UndoRedoAndTheHistoryOwningDeletedItems) {
    BoxItem* a = Insert();
    Insert();
    std::vector<TSurfaceItem*> deleted;
    QObject::connect(&surface, &ItemSurface::itemDeleted, [&](TSurfaceItem* item) { deleted.push_back(item); });
    Edit([&] { surface.DeleteItem(0); });
    EXPECT_EQ(deleted, std::vector<TSurfaceItem*>{a});
    EXPECT_EQ(gone, 0);  // kept by the history
    EXPECT_EQ(surface.ItemCount(), 1);
    EXPECT_FALSE(surface.Item(0)->SameAsPrev);  // the line goes on with the next item
    surface.Undo();
    EXPECT_EQ(surface.ItemCount(), 2);
    EXPECT_EQ(surface.Item(0), a);
    EXPECT_EQ(Flags(), (std::vector<bool>{false, true}));
    EXPECT_TRUE(surface.CanRedo());
    surface.Redo();
    EXPECT_EQ(surface.ItemCount(), 1);
    surface.ClearUndo();
    EXPECT_EQ(gone, 1);
    EXPECT_FALSE(surface.CanUndo());
    EXPECT_FALSE(surface.CanRedo());
}

TEST_F(ItemSurfaceTest, ReplaceKeepsTheLineFlags) {
    Insert();
    Edit([&] { surface.NewLine(); });
    Insert();
    auto fresh = std::make_unique<BoxItem>(5, 5);
    // Set against the place it goes to, which starts a line, to show that the surface overwrites
    // the flag with that of the replaced item.
    fresh->SameAsPrev = true;
    BoxItem* raw = fresh.get();
    Edit([&] { surface.ReplaceItem(1, std::move(fresh)); });
    EXPECT_EQ(surface.Item(1), raw);
    EXPECT_FALSE(raw->SameAsPrev);
    surface.Undo();
    EXPECT_NE(surface.Item(1), raw);
}

// Exchanges items 1 and 2 across a line break. The flags belong to the places, not to the items: c
// moves up into the first line and b now starts the second.
TEST_F(ItemSurfaceTest, SwappingKeepsEachPlacesLineAndUndoes) {
    BoxItem* a = Insert();
    BoxItem* b = Insert();
    Edit([&] { surface.NewLine(); });
    BoxItem* c = Insert();
    Edit([&] { surface.SwapItems(1); });
    EXPECT_EQ(surface.Item(1), c);
    EXPECT_EQ(surface.Item(2), b);
    EXPECT_EQ(Flags(), (std::vector<bool>{false, true, false}));
    surface.Undo();
    EXPECT_EQ(surface.Item(1), b);
    EXPECT_EQ(surface.Item(2), c);
    EXPECT_EQ(Flags(), (std::vector<bool>{false, true, false}));
    // Out of range: nothing.
    Edit([&] { surface.SwapItems(2); });
    EXPECT_EQ(surface.Item(0), a);
    EXPECT_EQ(surface.Item(2), c);
}

// The new line first makes the moved item start a line. The next insertion goes in front of it at
// the caret and takes over that start, so the moved item continues the line again.
TEST_F(ItemSurfaceTest, AfterANewLineInTheMiddleTheNextItemOpensTheLine) {
    Insert();
    BoxItem* moved = Insert();
    surface.SetCaret(0, 1);
    Edit([&] { surface.NewLine(); });
    BoxItem* opened = Insert();
    EXPECT_EQ(surface.Item(1), opened);
    EXPECT_EQ(surface.Item(2), moved);
    EXPECT_EQ(Flags(), (std::vector<bool>{false, false, true}));
}

// The first item has no line to continue, so the newcomer gets false and the former first item
// becomes true; Undo must restore that flag as well.
TEST_F(ItemSurfaceTest, AnItemPutFirstStartsTheFirstLine) {
    Insert();
    surface.SetCaret(0, 0);
    Insert();
    EXPECT_EQ(Flags(), (std::vector<bool>{false, true}));
    surface.Undo();
    EXPECT_EQ(Flags(), (std::vector<bool>{false}));
}

TEST_F(ItemSurfaceTest, KeysOfTheUser) {
    Insert();
    Insert();
    QString typed;
    QObject::connect(&surface, &ItemSurface::characterInput, [&](const QString& t) { typed += t; });
    // A typed character is passed on through the signal; the surface makes no item from it by
    // itself.
    QKeyEvent plus(QEvent::KeyPress, Qt::Key_Plus, Qt::NoModifier, "+");
    QApplication::sendEvent(&surface, &plus);
    EXPECT_EQ(typed, QString("+"));
    EXPECT_EQ(surface.ItemCount(), 2);  // nothing typed in

    // The same key event is sent twice, so read-only mode is the one difference between the press
    // that does nothing and the press that removes an item.
    surface.SetReadOnly(true);
    QKeyEvent backspace(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
    QApplication::sendEvent(&surface, &backspace);
    EXPECT_EQ(surface.ItemCount(), 2);
    surface.SetReadOnly(false);
    QApplication::sendEvent(&surface, &backspace);
    EXPECT_EQ(surface.ItemCount(), 1);

    bool seen = false;
    // The handler answers through the reference: setting handled keeps the surface from carrying
    // out its own action for the key.
    QObject::connect(&surface, &ItemSurface::keyDown, [&](QKeyEvent*, bool& handled) {
        seen = true;
        handled = true;
    });
    QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    // Puts the caret before the remaining item, so that Delete would have something to remove if
    // the handler did not take the key.
    surface.SetCaret(0, 0);
    QApplication::sendEvent(&surface, &del);
    EXPECT_TRUE(seen);
    EXPECT_EQ(surface.ItemCount(), 1);  // taken by the handler
}

TEST_F(ItemSurfaceTest, PaintingDrawsStatesAndCanBeSuspended) {
    BoxItem* a = Insert(40);
    BoxItem* b = Insert(40);
    surface.Reformat();
    // The selection leaves the caret at its end, {0, 1}, which makes item 0 both selected and
    // current.
    surface.SetSelection({0, 0}, {0, 1});
    QImage image(220, 120, QImage::Format_ARGB32);
    image.fill(Qt::white);
    {
        // The inner scope ends the painter before the image is read or given to another painter.
        QPainter painter(&image);
        surface.PaintDocument(painter, image.rect());
    }
    EXPECT_EQ(a->painted, 1);
    EXPECT_EQ(a->lastState, static_cast<uint32_t>(idsSelected | idsCurrent));  // the caret is after it
    EXPECT_EQ(b->lastState, 0u);
    // Moving the caret also drops the selection, so item 0 falls back to state 0 and item 1
    // becomes current without being selected.
    surface.SetCaret(1, 0);
    {
        QPainter painter(&image);
        surface.PaintDocument(painter, image.rect());
    }
    EXPECT_EQ(a->lastState, 0u);
    EXPECT_EQ(b->lastState, static_cast<uint32_t>(idsCurrent));
    EXPECT_EQ(QColor(image.pixel(surface.ItemViewRect(1).center())), QColor(Qt::darkGreen));

    // Suspensions are counted: after two of them the first resume leaves painting off and the
    // second turns it on.
    surface.SuspendPaint();
    surface.SuspendPaint();
    surface.ResumePaint();
    EXPECT_TRUE(surface.PaintSuspended());
    surface.ResumePaint();
    EXPECT_FALSE(surface.PaintSuspended());
    surface.ResumePaint();  // one too many does no harm
    EXPECT_FALSE(surface.PaintSuspended());
}

TEST_F(ItemSurfaceTest, PopupHookAndChildWidgets) {
    Insert(40);
    surface.Reformat();
    QMenu menu;
    surface.SetPopupMenu(&menu);
    int hooked = 0;
    QObject::connect(&surface, &ItemSurface::popupAboutToShow, [&] { ++hooked; });
    surface.ShowPopupAt({0, 0});
    EXPECT_EQ(hooked, 1);
    // Closes the popup that ShowPopupAt opened before going on to the child widget.
    menu.hide();
    QWidget child;
    surface.PlaceOverItem(&child, 0);
    EXPECT_EQ(child.parentWidget(), surface.viewport());
    EXPECT_EQ(child.geometry(), surface.ItemViewRect(0));
    // A Qt parent deletes its children, and this child lives on the stack, so it is taken away
    // from the viewport again.
    child.setParent(nullptr);
}

TEST_F(ItemSurfaceTest, PlainTextItems) {
    TSurfaceTextStyle blue;
    blue.color = Qt::blue;
    blue.background = Qt::yellow;
    const int style = surface.AddStyle(blue);
    auto text = std::make_unique<TSurfaceTextItem>("текст");
    text->StyleNo = style;
    TSurfaceTextItem* raw = text.get();
    Edit([&] { surface.InsertItem(std::move(text)); });
    const QFontMetrics metrics(blue.Font());
    EXPECT_EQ(raw->Measure(), QSize(metrics.horizontalAdvance("текст"), metrics.height()));
    // A lower bound on the width. It is set back to 0 before the layout so that the rectangle
    // scanned below is that of the text itself.
    raw->MinWidth = 200;
    EXPECT_EQ(raw->Measure().width(), 200);
    raw->MinWidth = 0;
    surface.Reformat();
    QImage image(220, 120, QImage::Format_ARGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        surface.PaintDocument(painter, image.rect());
    }
    int blues = 0, yellows = 0;
    const QRect r = surface.ItemViewRect(0);
    for (int x = r.left(); x <= r.right(); ++x)
        for (int y = r.top(); y <= r.bottom(); ++y) {
            const QColor c(image.pixel(x, y));
            // The distance of 60 admits glyph edges mixed with the background: three parts blue to
            // one part yellow, about (64, 64, 191), counts, while an even mix of about 128 in each
            // channel does not.
            blues += c.blue() > c.red() + 60 && c.blue() > c.green() + 60;  // the glyphs, smoothed
            yellows += c == QColor(Qt::yellow);
        }
    EXPECT_GT(blues, 10);
    EXPECT_GT(yellows, 10);
}

// The first added style gets number 1, because number 0 is taken from the start. A number outside
// the table gives that style 0, the same object and not a copy.
TEST_F(ItemSurfaceTest, StylesTable) {
    TSurfaceTextStyle style;
    style.face = "Verdana";
    style.bold = true;
    style.underline = true;
    style.dashedUnderline = true;
    const int n = surface.AddStyle(style);
    EXPECT_EQ(n, 1);
    EXPECT_EQ(surface.Style(n).face, QString("Verdana"));
    EXPECT_TRUE(surface.Style(n).Font().bold());
    EXPECT_FALSE(surface.Style(n).Font().underline());  // drawn dashed by the item instead
    EXPECT_EQ(&surface.Style(99), &surface.Style(0));
}

}  // namespace
}  // namespace kiv
