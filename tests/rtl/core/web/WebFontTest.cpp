/*
 * Checks how a control's font takes its values from the fonts above it, and how its size limits
 * behave. The fixture nests a plain control in a panel in a form root, so a value set on the
 * panel's font shows in the child until the child sets its own. The tests read the effective
 * values, the drawing font derived from them, the style captions and the flags given to the
 * inspector.
 */
#include "rtl/core/web/WebFont.h"

#include <gtest/gtest.h>

#include "WebDoubles.h"
#include "rtl/gui/drawing/canvas2d.h"

namespace kiv {
namespace {

using test::TFormRoot;
using test::TPanel;
using test::TPlainControl;

class WebFontTest : public ::testing::Test {
protected:
    // Each member's initialiser uses the ones before it, so the order of declaration has to stay.
    test::TDesignerHost host{nullptr};
    TFormRoot* root = new TFormRoot(&host);
    TPanel* panel = root->Add<TPanel>(root);
    TPlainControl* child = root->Add(panel);
};

TEST_F(WebFontTest, InheritanceCases) {
    TWebFont* p = panel->Font();
    TWebFont* f = child->Font();
    p->SetWebFontSize(12);
    p->SetFontStyle(TFontStyles().set(fsBold));
    EXPECT_EQ(f->GetWebFontSize(), 12);
    EXPECT_TRUE(f->GetFontStyle()[fsBold]);
    // Reading the drawing font here also fills its cache, which the later change of the parent's
    // size must get past.
    EXPECT_EQ(f->Font2d().Size(), 12);
    EXPECT_EQ(f->Font2d().Style(), fs2Bold);

    f->SetWebFontSize(8);
    EXPECT_EQ(f->GetWebFontSize(), 8);
    EXPECT_FALSE(f->IsInheritedSize());
    // Zero is no size but a request to inherit again, so the panel's 12 returns. clNone does the
    // same for the colour.
    f->SetWebFontSize(0);
    EXPECT_EQ(f->GetWebFontSize(), 12);

    // A change of the parent reaches the cached drawing font.
    p->SetWebFontSize(16);
    EXPECT_EQ(f->Font2d().Size(), 16);

    f->SetWebFontColor(0x00FF00);
    EXPECT_EQ(f->GetWebFontColor(), 0x00FF00u);
    f->SetWebFontColor(clNone);
    EXPECT_TRUE(f->IsInheritedColor());

    // The root has no parent font: its own values, inherited flags or not; no colour draws black.
    TWebFont* top = root->Font();
    EXPECT_EQ(top->Parent(), nullptr);
    EXPECT_EQ(top->GetWebFontName(), "Arial");
    EXPECT_EQ(top->GetWebFontSize(), 10);
    EXPECT_EQ(top->Font2d().Color(), clBlack);
    EXPECT_EQ(f->GetWebFontName(), "Arial");
}

TEST_F(WebFontTest, StyleCaptionsAndTheCheckedState) {
    const struct {
        TFontStyles style;
        const char* text;
    } cases[] = {
        {TFontStyles(), ""},
        {TFontStyles().set(fsBold).set(fsUnderline), "Жирный,Подчеркнутый"},
        {TFontStyles().set(), "Жирный,Курсив,Подчеркнутый,Зачеркнутый"},
    };
    for (const auto& c : cases) {
        child->Font()->SetFontStyle(c.style);
        EXPECT_EQ(child->Font()->WebFontStyle()->AsString(), c.text);
    }
    TWebFontStyle* style = child->Font()->WebFontStyle();
    EXPECT_TRUE(style->IsChecked());
    // Unchecked means inherited: the child's own four styles give way to the panel's italic.
    style->SetChecked(false);
    panel->Font()->SetFontStyle(TFontStyles().set(fsItalic));
    EXPECT_EQ(style->AsString(), "Курсив");
    // Checking takes a copy of the inherited style, so italic stays after the panel drops it, and
    // bold is then added to that copy.
    style->SetChecked(true);
    panel->Font()->SetFontStyle(TFontStyles());
    EXPECT_EQ(style->AsString(), "Курсив");
    style->SetBold(true);
    EXPECT_EQ(style->AsString(), "Жирный,Курсив");
}

TEST_F(WebFontTest, EqualityComparesEffectiveValuesWithTheNameCaseInsensitive) {
    TPlainControl* other = root->Add(panel);
    // Set on this font but inherited by the other, and in another case; equality must overlook
    // both differences.
    other->Font()->SetWebFontName("ARIAL");
    EXPECT_TRUE(child->Font()->IsEqual(*other->Font()));
    other->Font()->SetWebFontSize(11);
    EXPECT_FALSE(child->Font()->IsEqual(*other->Font()));
}

TEST_F(WebFontTest, InspectorFlags) {
    TPropOptions o;
    // The flags depend on where the size comes from: 0 while it is inherited, 64 once the font has
    // its own.
    child->Font()->GetPropOptions("Size", o);
    EXPECT_EQ(o.flags, 0u);
    child->Font()->SetWebFontSize(9);
    child->Font()->GetPropOptions("Size", o);
    EXPECT_EQ(o.flags, 64u);

    // An edit reports another size kind than a plain control, and the character and line limits
    // change from 1 to 0 with it; Width gives the same flags for both.
    auto* edit = root->Add<test::TEditControl>(panel);
    const struct {
        TWebControl* control;
        const char* prop;
        uint32_t flags;
    } cases[] = {
        {child, "Width", 4225}, {child, "Height", 4225},   {child, "MaxWidthSymb", 1}, {child, "MinHeightStr", 1},
        {child, "MaxWidth", 0}, {edit, "MaxWidthSymb", 0}, {edit, "MinHeightStr", 0},  {edit, "Width", 4225},
    };
    for (const auto& c : cases) {
        TPropOptions options;
        c.control->Constraints()->GetPropOptions(c.prop, options);
        EXPECT_EQ(options.flags, c.flags) << c.prop;
    }
}

TEST_F(WebFontTest, SizeLimitsNotifyAndWidthWritesTheMinimum) {
    child->SetBounds({0, 0, 30, 12});
    TWebSizes* s = child->Constraints();
    EXPECT_EQ(s->Width(), 30);
    const int before = root->sizeChanged;
    // Width reads the bounds, 30 here, but writing it stores 7 as the minimum width and tells the
    // root once.
    s->SetWidth(7);
    EXPECT_EQ(s->MinWidth(), 7);
    EXPECT_EQ(root->sizeChanged, before + 1);
    s->SetMaxWidthSymb(5);  // the base control keeps no character limits
    EXPECT_EQ(s->MaxWidthSymb(), 0u);
}

}  // namespace
}  // namespace kiv
