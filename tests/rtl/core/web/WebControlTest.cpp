/*
 * Exercises the behaviour shared by web form controls: numbering, alignment, borders, parentage,
 * names, hit testing, undo recording, copying and painting. A fixture builds a root form on a
 * designer host for every test, and the tests add controls or panels below it and read back the
 * effects. Those effects show up in the root's notification counters, its selection and undo
 * object, the host's counters and the list of recorded actions. The control number counter
 * outlives a single test, so expected numbers are relative to its current value or follow a load
 * that sets it.
 */
#include "rtl/core/web/WebControl.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <limits>

#include "../../../QtTestApp.h"
#include "WebDoubles.h"

namespace kiv {
namespace {

using test::TFormRoot;
using test::TPanel;
using test::TPlainControl;

// googletest constructs a new fixture for each test, so counters, selection and recorded actions
// start afresh. The host has to be declared before the root, whose initialiser takes its address.
// The tests only read the recorder's list; none of them hands the recorder to a control.
class WebControlTest : public ::testing::Test {
protected:
    test::TDesignerHost host{nullptr};
    TFormRoot* root = new TFormRoot(&host);
    test::TRecordingActions actions;
};

TEST_F(WebControlTest, NumbersFollowTheCounterAndLoadingRaisesItButPastingDoesNot) {
    TPlainControl* a = root->Add(root);
    TPlainControl* b = root->Add(root);
    EXPECT_EQ(b->ID(), a->ID() + 1);

    // Taken relative to the counter so that the stored number is above every number handed out so
    // far, whatever tests ran earlier in the process.
    const int32_t high = CurrentWebControlID() + 500;
    TMemoryTaggedReader empty;
    TWebCreatingEnv env{{test::kPlainType, high, 0}, &empty};
    a->Load(env);
    EXPECT_EQ(a->ID(), high);
    // Loading pushed the counter up to the stored number, so the next control continues from there
    // instead of colliding with it.
    EXPECT_EQ(root->Add(root)->ID(), high + 1);

    TPlainControl* pasted = root->Add(root);
    const int32_t own = pasted->ID();
    // Marks the next load as a paste. The control then keeps the number it got on creation (high +
    // 2) and ignores the stored high + 900, and the load clears the mark, so it covers one load
    // only.
    pasted->SetAssignLoad(true);
    TWebCreatingEnv paste{{test::kPlainType, high + 900, 0}, &empty};
    pasted->Load(paste);
    EXPECT_EQ(pasted->ID(), own);
    EXPECT_FALSE(pasted->AssignLoad());
    // The counter still stands at the pasted control's own number: a paste must not use up the
    // range up to high + 900.
    EXPECT_EQ(CurrentWebControlID(), own);
}

// A stored form may carry the largest number (a fuzzed form did): the controls made after it, and
// the number a control takes before its stored one replaces it, start again from 1.
TEST_F(WebControlTest, NumbersBeginAgainFromOneAfterTheLargest) {
    TPlainControl* stored = root->Add(root);
    TMemoryTaggedReader empty;
    TWebCreatingEnv env{{test::kPlainType, std::numeric_limits<int32_t>::max(), 0}, &empty};
    stored->Load(env);
    EXPECT_EQ(stored->ID(), std::numeric_limits<int32_t>::max());
    EXPECT_EQ(CurrentWebControlID(), std::numeric_limits<int32_t>::max());
    EXPECT_EQ(root->Add(root)->ID(), 1);
    // Asking for a number advances the counter just as creating a control does, so this gives 2
    // after the control that took 1.
    EXPECT_EQ(CreateNextWebControlID(), 2);
}

TEST_F(WebControlTest, ClientRectShrinksByOnePixelOnEverySideWithABorderStyle) {
    TPlainControl* c = root->Add(root, {10, 20, 110, 70});
    EXPECT_EQ(c->GetClientRect(), (TRect2D{10, 20, 110, 70}));
    c->SetBorderStyle(rbsThin);
    const TRect2D r = c->GetClientRect();
    // Left and top move inwards by adding the pixel, right and bottom by subtracting it, so the
    // rectangle loses two pixels in each dimension.
    EXPECT_DOUBLE_EQ(r.left, 10 + 0.264584);
    EXPECT_DOUBLE_EQ(r.top, 20 + 0.264584);
    EXPECT_DOUBLE_EQ(r.right, 110 - 0.264584);
    EXPECT_DOUBLE_EQ(r.bottom, 70 - 0.264584);
}

// Each row places a 40 by 20 control in a space 100 wide and 50 high. Centring leaves (100 - 40) /
// 2 = 30 on either side, hence 40 to 80; the middle leaves (50 - 20) / 2 = 15, hence 25 to 45.
// Default, width, height and baseline fill the space along their axis and ignore the control's own
// size.
TEST_F(WebControlTest, AlignedBoundsTable) {
    const struct {
        TWebHorzAlign ha;
        TWebVertAlign va;
        TRect2D expected;
    } cases[] = {
        {whaDefault, wvaDefault, {10, 10, 110, 60}}, {whaWidth, wvaHeight, {10, 10, 110, 60}},
        {whaCenter, wvaDefault, {40, 10, 80, 60}},   {whaLeft, wvaTop, {10, 10, 50, 30}},
        {whaRight, wvaBottom, {70, 40, 110, 60}},    {whaDefault, wvaMiddle, {10, 25, 110, 45}},
        {whaWidth, wvaBaseline, {10, 10, 110, 60}},
    };
    for (const auto& k : cases) {
        // A new control for each row, so no alignment carries over from the row before.
        TPlainControl* c = root->Add(root);
        c->SetHorzAlign(k.ha);
        c->SetVertAlign(k.va);
        c->SetAlignedBounds({10, 10, 110, 60}, {40, 20});
        EXPECT_EQ(c->Bounds(), k.expected) << k.ha << " " << k.va;
    }
}

TEST_F(WebControlTest, AlignmentAndFlagsNotifyAsTheirRulesSay) {
    TPlainControl* c = root->Add(root);
    // Read after the control is added, so that notifications caused by adding it are not counted.
    const int size0 = root->sizeChanged, content0 = root->contentChanged;
    c->SetHorzAlign(whaLeft);
    c->SetHorzAlign(whaLeft);
    // The second call sets the value already held and is not reported.
    EXPECT_EQ(root->sizeChanged, size0 + 1);
    c->SetVertAlign(wvaTop);
    c->SetVertAlign(wvaTop);
    // The vertical setter, unlike the horizontal one, reports both calls, even the one that
    // changes nothing: 1 + 2 = 3.
    EXPECT_EQ(root->sizeChanged, size0 + 3);
    c->SetEnabled(true);
    c->SetEnabled(true);
    // Enabled also notifies on every call, whereas visible below notifies only on a real change.
    EXPECT_EQ(root->contentChanged, content0 + 2);
    c->SetVisible(true);
    EXPECT_EQ(root->contentChanged, content0 + 2);
    c->SetVisible(false);
    EXPECT_EQ(root->contentChanged, content0 + 3);

    TWebHorzAlign ha;
    TWebVertAlign va;
    // For bounds, stretching counts as left and top, because a stretched control starts at those
    // edges.
    c->SetHorzAlign(whaWidth);
    c->SetVertAlign(wvaHeight);
    c->EffectiveBoundsAligns(ha, va);
    EXPECT_EQ(ha, whaLeft);
    EXPECT_EQ(va, wvaTop);
    // A control whose alignment was never set reports the stretching value as its effective one.
    EXPECT_EQ(root->Add(root)->EffectiveHorzAlign(), whaWidth);
}

TEST_F(WebControlTest, EffectiveEnabledFollowsTheParentChain) {
    TPanel* panel = root->Add<TPanel>(root);
    TPlainControl* c = root->Add(panel);
    EXPECT_TRUE(c->EffectiveEnabled());
    // Only the panel's flag changes; the child's answer comes from walking up its parents.
    panel->SetEnabled(false);
    EXPECT_FALSE(c->EffectiveEnabled());
}

TEST_F(WebControlTest, BorderPositionAlgebra) {
    TWebBorders b;
    b.left.color = 0x123456;
    // A composite position styles its four sides, and reading back gives the composite bit as well
    // as the four single ones once all of them match the style.
    b.SetPositions(wbpSquare, rbsThin, 0xFF);
    EXPECT_EQ(b.GetPositions(rbsThin),
              WebPos(wbpSquare) | WebPos(wbpLeft) | WebPos(wbpRight) | WebPos(wbpTop) | WebPos(wbpBottom));
    EXPECT_EQ(b.vertical.border, rbsNone);
    b.vertical.color = 0x77;
    // Setting positions clears the styles of every line before applying the new ones, so the
    // square from the previous call disappears while its colour 0xFF stays on the left side.
    b.SetPositions(wbpCross, rbsMedium, 1);
    EXPECT_EQ(b.left.border, rbsNone);
    EXPECT_EQ(b.left.color, 0xFFu);  // styles reset, colours kept
    EXPECT_EQ(b.GetPositions(rbsMedium), WebPos(wbpCross) | WebPos(wbpVert) | WebPos(wbpHorz));
    b.SetPositions(wbpAll, rbsThick, 2);
    // The bit for all positions is never reported back, even when every line has the style;
    // callers have to look at the square and cross bits.
    EXPECT_FALSE(b.GetPositions(rbsThick) & WebPos(wbpAll));

    TWebBorders t;
    t.TogglePosition(wbpLeft, rbsThin);
    EXPECT_EQ(t.left.border, rbsThin);
    t.TogglePosition(wbpLeft, rbsThin);
    EXPECT_EQ(t.left.border, rbsNone);
    // Toggling all positions is not a real toggle: the second round leaves the outer sides set
    // instead of clearing them.
    for (int i = 0; i < 2; ++i) {
        t.TogglePosition(wbpAll, rbsThin);
        EXPECT_EQ(t.GetPositions(rbsThin) & ExpandWebBorderPosition(wbpSquare), ExpandWebBorderPosition(wbpSquare));
    }
    // With all four sides set, toggling the square clears them and leaves the inner lines alone.
    t.TogglePosition(wbpSquare, rbsThin);
    EXPECT_EQ(t.top.border, rbsNone);
    EXPECT_EQ(t.horizontal.border, rbsThin);
    // Toggling the none position clears what is left, so the inner lines now answer to the style
    // none.
    t.TogglePosition(wbpNone, rbsThin);
    EXPECT_EQ(t.GetPositions(rbsNone) & ExpandWebBorderPosition(wbpCross), ExpandWebBorderPosition(wbpCross));

    EXPECT_EQ(ExpandWebBorderPositions(WebPos(wbpSquare) | WebPos(wbpVert)),
              ExpandWebBorderPosition(wbpSquare) | WebPos(wbpVert));
    EXPECT_EQ(ExpandWebBorderPositions(WebPos(wbpAll)), 0x3FF);
}

TEST_F(WebControlTest, InsertItemBeyondTheCountAppendsAndZeroMakesFirst) {
    for (int i = 0; i < 3; ++i) root->Add(root);
    auto* late = new TPlainControl(root);
    // Index 10 with three children present is clamped to the end, giving position 3.
    root->InsertItem(10, late);
    EXPECT_EQ(root->Items().IndexOf(late), 3);
    auto* early = new TPlainControl(root);
    root->InsertItem(0, early);
    EXPECT_EQ(root->Items().IndexOf(early), 0);
    EXPECT_EQ(early->Parent(), root);
}

TEST_F(WebControlTest, AddingMovesBetweenContainersAndTheFontFollows) {
    TPanel* a = root->Add<TPanel>(root);
    TPanel* b = root->Add<TPanel>(root);
    b->Font()->SetWebFontSize(14);
    TPlainControl* c = root->Add(a);
    EXPECT_EQ(c->Font()->Parent(), a->Font());
    // Adding to a second container takes the control out of the first and reparents its font too.
    // The control has no font size of its own, so it now reads 14 from the new panel.
    b->AddItem(c);
    EXPECT_EQ(a->Items().IndexOf(c), -1);
    EXPECT_EQ(c->Parent(), b);
    EXPECT_EQ(c->Font()->GetWebFontSize(), 14);
}

TEST_F(WebControlTest, NamesAreUniqueAmongDirectChildrenOnly) {
    TPanel* a = root->Add<TPanel>(root);
    TPanel* b = root->Add<TPanel>(root);
    TPlainControl* first = root->Add(a);
    TPlainControl* second = root->Add(a);
    TPlainControl* other = root->Add(b);
    first->SetName("Поле");
    try {
        second->SetName("Поле");
        FAIL() << "a sibling's name was taken";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Имя \"Поле\" уже используется.");
    }
    // A refused name leaves the earlier one, here empty, untouched.
    EXPECT_EQ(second->Name(), "");
    second->SetName("поле");  // case-sensitive
    other->SetName("Поле");
    EXPECT_EQ(other->Name(), "Поле");
    // The control itself is skipped in the search for duplicates, so setting the same name again
    // does not throw.
    first->SetName("Поле");  // its own name again
    // A name leaves the set with its control: the name is free again.
    a->RemoveItem(first);
    second->SetName("Поле");
    EXPECT_EQ(second->Name(), "Поле");
    // Once removed, the control no longer belongs to a container, so the test frees it.
    delete first;
}

TEST_F(WebControlTest, ANameWindows1251CannotHoldIsRefused) {
    TPlainControl* c = root->Add(root);
    try {
        c->SetName("Имя☃");
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Имя \"Имя☃\" содержит недопустимые символы");
    }
    EXPECT_EQ(c->Name(), "");
}

TEST_F(WebControlTest, MoveControlAtTheEndDoesNothingAndAShiftRecordsOneAction) {
    TPanel* panel = root->Add<TPanel>(root);
    TPlainControl* a = root->Add(panel);
    TPlainControl* b = root->Add(panel);
    // The last child cannot go further down, and nothing may be recorded, or undo would gain an
    // empty step.
    panel->MoveControl(b, maDown);
    EXPECT_TRUE(actions.made.empty());
    EXPECT_EQ(panel->Items().IndexOf(b), 1);
    panel->MoveControl(a, maDown);
    ASSERT_EQ(actions.made.size(), 1u);
    EXPECT_EQ(actions.made[0].first, "shift");
    EXPECT_EQ(actions.made[0].second, a);
    EXPECT_EQ(panel->Items().IndexOf(a), 1);
    EXPECT_TRUE(root->undo->CanUndo());
    // After the shift the order is b, a: going up from a finds b, and going down runs off the end
    // and gives null.
    EXPECT_EQ(panel->FindNextControlForSelect(a, maUp), b);
    EXPECT_EQ(panel->FindNextControlForSelect(a, maDown), nullptr);
}

TEST_F(WebControlTest, ControlAtAnswersTheDeepestHitAndFindByIdSearchesDown) {
    root->SetBounds({0, 0, 200, 200});
    TPanel* panel = root->Add<TPanel>(root, {10, 10, 100, 100});
    TPlainControl* inner = root->Add(panel, {20, 20, 40, 40});
    // This point lies inside the root, the panel and the inner control at once; the innermost
    // wins. A point outside the root gives null.
    EXPECT_EQ(root->ControlAt({25, 25}), inner);
    EXPECT_EQ(root->ControlAt({50, 50}), panel);
    EXPECT_EQ(root->ControlAt({150, 150}), root);
    EXPECT_EQ(root->ControlAt({250, 250}), nullptr);
    EXPECT_EQ(root->FindControlByID(inner->ID()), inner);
    EXPECT_EQ(root->FindControlByID(-5), nullptr);
}

TEST_F(WebControlTest, DropPlacement) {
    TRect2D r;
    root->SetBounds({0, 0, 9, 9});
    // A container without children offers its own bounds as the drop target, on the left.
    EXPECT_EQ(root->GetDropPlacement(0, r), wpaLeft);
    EXPECT_EQ(r, root->Bounds());
    root->Add(root, {1, 1, 2, 2});
    root->Add(root, {3, 3, 4, 4});
    root->Add(root, {5, 5, 6, 6});
    // An index past the last child means dropping after it: the rectangle is that of the last
    // child and the side is right. A valid index gives the left side of the child at that index.
    EXPECT_EQ(root->GetDropPlacement(5, r), wpaRight);
    EXPECT_EQ(r, (TRect2D{5, 5, 6, 6}));
    EXPECT_EQ(root->GetDropPlacement(1, r), wpaLeft);
    EXPECT_EQ(r, (TRect2D{3, 3, 4, 4}));
}

TEST_F(WebControlTest, DetachKeepsTheControlAndDeleteRecordsTheActionFirst) {
    TPanel* panel = root->Add<TPanel>(root);
    TPlainControl* c = root->Add(panel);
    root->selection.AddOne(c);
    // Action 4 deletes the control here: it is recorded, detached from its panel, and the
    // selection passes to the panel so that it does not keep a control that has left the form.
    c->PerformAction(4);
    ASSERT_EQ(actions.made.size(), 1u);
    EXPECT_EQ(actions.made[0].first, "delete");
    EXPECT_EQ(c->Parent(), nullptr);
    EXPECT_EQ(panel->Items().Count(), 0);
    EXPECT_EQ(root->selection.GetItems(), TSelectionDynArray{panel});
    EXPECT_EQ(host.afterDelete, 1);
    // Deleting in the designer only detaches the control, so the object is still alive and the
    // test has to free it.
    delete c;
}

TEST_F(WebControlTest, TheFontUndoHookAnswersOnlyForAFontProperty) {
    TPlainControl* c = root->Add(root);
    EXPECT_TRUE(c->BeforePropertyChanged("Font", root->undo.get()));
    ASSERT_EQ(actions.made.size(), 1u);
    // The action is recorded against the font object, not against the control that owns it.
    EXPECT_EQ(actions.made[0].second, c->Font());
    EXPECT_FALSE(c->BeforePropertyChanged("Constraints", root->undo.get()));
    EXPECT_FALSE(c->BeforePropertyChanged("NoSuchProperty", root->undo.get()));
    EXPECT_EQ(actions.made.size(), 1u);
}

TEST_F(WebControlTest, ReferencesNeverFreeTheControl) {
    TPlainControl* c = root->Add(root);
    {
        // The smart pointer raises the count to 1 and drops it to 0 on leaving the block. Reaching
        // 0 does not destroy the control, whose lifetime is not governed by its references, so it
        // can still be used below.
        ComPtr<IClipboardAction> ref(c);
        EXPECT_EQ(c->GetRefCount(), 1);
    }
    EXPECT_EQ(c->GetRefCount(), 0);
    EXPECT_EQ(c->Parent(), root);
    EXPECT_THROW(c->DropControl(nullptr, {}), Exception);
}

TEST_F(WebControlTest, SizesAndCopyability) {
    TPlainControl* c = root->Add(root);
    // Default and stretching alignments let a dimension grow up to 900000; any other alignment in
    // the table pins the maximum to the control's own 5 along that axis only.
    const struct {
        TWebHorzAlign ha;
        TWebVertAlign va;
        TPoint2D max;
    } cases[] = {
        {whaDefault, wvaDefault, {900000, 900000}},
        {whaWidth, wvaHeight, {900000, 900000}},
        {whaCenter, wvaDefault, {5, 900000}},
        {whaDefault, wvaTop, {900000, 5}},
    };
    for (const auto& k : cases) {
        c->SetHorzAlign(k.ha);
        c->SetVertAlign(k.va);
        TWebControlSizes sizes;
        c->CalcAlignedSizes(sizes, nullptr);
        EXPECT_EQ(sizes.min, (TPoint2D{5, 5}));
        EXPECT_EQ(sizes.max, k.max) << k.ha << " " << k.va;
    }
    TControlSize size;
    c->CalcSize(size, nullptr);
    EXPECT_EQ(size.width, 5);
    EXPECT_EQ(size.height, 5);

    QObject other;
    TWebSelection s;
    // Copying requires the control itself to be in the selection: an empty selection or one
    // holding only another object is refused, while further objects beside the control do no harm.
    EXPECT_FALSE(c->CanCopyToClipboard(s));
    s.AddOne(&other);
    EXPECT_FALSE(c->CanCopyToClipboard(s));
    s.AddOne(c);
    EXPECT_TRUE(c->CanCopyToClipboard(s));
    // The designer's selection without the control itself: the control alone is copied.
    root->selection.AddOne(&other);
    EXPECT_TRUE(c->CanCopy());
    EXPECT_EQ(c->ScratchSelection().GetItems(), TSelectionDynArray{c});
}

// Counts the pixels of exactly one colour. ColorToRGB first resolves system colours such as the
// highlight, and the result holds red in its low byte, so 0x0000FF becomes qRgb(255, 0, 0). Both
// qRgb and a pixel read from an RGB32 image carry full alpha, so they compare directly.
int CountPixels(const QImage& image, TColor color) {
    const TColor rgb = ColorToRGB(color);
    const QRgb want = qRgb(rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF);
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) n += image.pixel(x, y) == want;
    return n;
}

TEST_F(WebControlTest, TheDesignFrameIsHighlightedWhileTheDesignerSelectionHoldsTheControl) {
    testing::App();
    TPlainControl* c = root->Add(root, {10, 10, 50, 50});
    // Without a border style no frame is expected, an unselected control with one gets the design
    // frame colour, and a selected one gets the highlight colour in its place.
    const struct {
        TBorderStyle2D style;
        bool selected;
        int highlight, silver;
    } cases[] = {{rbsNone, false, 0, 0}, {rbsThin, false, 0, 1}, {rbsThin, true, 1, 0}};
    for (const auto& k : cases) {
        QImage image(80, 80, QImage::Format_RGB32);
        // A new QImage holds uninitialised memory, so stray pixels could be counted without this
        // fill.
        image.fill(Qt::white);
        {
            // The inner block ends the painter before the image is read, and destroys the canvas
            // ahead of the painter it draws on.
            QPainter painter(&image);
            TCanvas2D canvas(&painter);
            canvas.SetScaleOffset(1, 0, 0);
            c->SetBorderStyle(k.style);
            // The selection belongs to the root and outlives a row, so it is emptied before each
            // one.
            root->selection.Clear();
            if (k.selected) root->selection.Add(c);
            c->Paint(canvas, false);
        }
        EXPECT_EQ(CountPixels(image, clHighlight) > 0, k.highlight == 1) << k.style << k.selected;
        EXPECT_EQ(CountPixels(image, kWebDesignFrameColor) > 0, k.silver == 1) << k.style << k.selected;
    }
}

TEST_F(WebControlTest, DefaultsAndTheParentsArrangement) {
    TPlainControl* c = root->Add(root, {1, 2, 3, 4});
    c->SetName("x");
    c->SetFillColor(5);
    c->SetDescription("d");
    c->Borders()->left.border = rbsThin;
    c->Font()->SetWebFontSize(20);
    c->SetDefaults();
    EXPECT_EQ(c->Name(), "");
    EXPECT_EQ(c->Color(), clNone);
    EXPECT_EQ(c->Bounds(), TRect2D{});
    EXPECT_EQ(*c->Borders(), TWebBorders{});
    EXPECT_EQ(c->Description(), "");
    // The size 20 set above is dropped altogether, so the font follows its parent again and does
    // not keep a fixed default.
    EXPECT_TRUE(c->Font()->IsInheritedSize());
    EXPECT_EQ(c->GetParentArrangeDirections(), 0);
}

}  // namespace
}  // namespace kiv

// The Q_OBJECT classes of the doubles are compiled by moc once, here.
#include "moc_WebDoubles.cpp"
