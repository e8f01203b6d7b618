#include "rtl/core/web/WebSelection.h"

#include <gtest/gtest.h>

#include "WebDoubles.h"

namespace kiv {
namespace {

using test::TFormRoot;
using test::TPanel;
using test::TPlainControl;

// Answers the design-component interface; the selection only asks whether it is there, so the
// answer is any interface of the control (all start with the same three operations).
class TDesignComponentDouble : public TPlainControl {
public:
    using TPlainControl::TPlainControl;
    HRESULT QueryInterface(const GUID& iid, void** out) noexcept override {
        if (!(iid == IDesignComponent::IID)) return TPlainControl::QueryInterface(iid, out);
        *out = static_cast<IClipboardAction*>(this);
        AddRef();
        return S_OK;
    }
};

class WebSelectionTest : public ::testing::Test {
protected:
    test::TDesignerHost host{nullptr};
    TFormRoot* root = new TFormRoot(&host);
    TWebSelection s;
};

TEST_F(WebSelectionTest, ListAndBucketsStayTogether) {
    std::vector<TPlainControl*> controls;
    for (int i = 0; i < 120; ++i) controls.push_back(root->Add(root));
    for (auto* c : controls) s.Add(c);
    s.Add(controls[3]);
    EXPECT_EQ(s.Count(), 120);
    s.Remove(controls[3]);
    s.Remove(controls[3]);
    EXPECT_EQ(s.Count(), 119);
    EXPECT_FALSE(s.Contains(controls[3]));
    EXPECT_TRUE(s.Contains(controls[4]));
    const int32_t change = s.ChangeNo();
    s.AddOne(controls[5]);
    EXPECT_EQ(s.GetItems(), TSelectionDynArray{controls[5]});
    s.AddOne(controls[5]);
    EXPECT_EQ(s.ChangeNo(), change + 1 + 1);  // the clear and the add, nothing for the repeat
    s.Clear();
    EXPECT_FALSE(s.Contains(controls[5]));
    EXPECT_EQ(s.LastItem(), nullptr);
}

TEST_F(WebSelectionTest, ControlsAmongOtherObjects) {
    QObject plain;
    TPlainControl* a = root->Add(root);
    TPlainControl* b = root->Add(root);
    s.SetItems({&plain, a, &plain, b});
    EXPECT_EQ(s.Count(), 3);
    EXPECT_EQ(s.FirstControl(), a);
    EXPECT_EQ(s.ControlCount(), 2);
    EXPECT_EQ(s.NextControl(1), 2);
    EXPECT_EQ(s.NextControl(2), 2);
    EXPECT_EQ(s.SingleControl(), nullptr);
    EXPECT_FALSE(s.CheckSameParent(a));
}

TEST_F(WebSelectionTest, SingleControlOfADesignComponentIsNone) {
    auto* design = new TDesignComponentDouble(root);
    root->AddItem(design);
    s.AddOne(design);
    EXPECT_EQ(s.SingleControl(), nullptr);
    TPlainControl* c = root->Add(root);
    s.AddOne(c);
    EXPECT_EQ(s.SingleControl(), c);
}

TEST_F(WebSelectionTest, SortByTopThenLeft) {
    TPlainControl* c1 = root->Add(root, {50, 10, 60, 20});
    TPlainControl* c2 = root->Add(root, {10, 10, 20, 20});
    TPlainControl* c3 = root->Add(root, {0, 30, 5, 40});
    s.SetItems({c3, c1, c2});
    s.SortByTopLeft();
    EXPECT_EQ(s.GetItems(), (TSelectionDynArray{c2, c1, c3}));
}

class TBandItem : public TPlainControl {
    Q_OBJECT
public:
    using TPlainControl::TPlainControl;
    bool SameParent() const override { return false; }
};

TEST_F(WebSelectionTest, CheckSameParentCases) {
    TPanel* p1 = root->Add<TPanel>(root);
    TPanel* p2 = root->Add<TPanel>(root);
    TPlainControl* a = root->Add(p1);
    TPlainControl* b = root->Add(p2);
    auto* edit = root->Add<test::TEditControl>(p1);
    auto* otherEdit = root->Add<test::TEditControl>(p2);
    auto* band = root->Add<TBandItem>(p2);
    const struct {
        TSelectionDynArray items;
        TWebControl* against;
        bool same;
    } cases[] = {
        {{a, b}, a, true},                 // the same class always passes
        {{a, edit}, a, true},              // another class under the same parent
        {{a, otherEdit}, a, false},        // another class under another parent
        {{a, band}, a, false},             // another parent rule
        {{band, otherEdit}, band, false},  // another parent rule
    };
    for (const auto& c : cases) {
        s.SetItems(c.items);
        EXPECT_EQ(s.CheckSameParent(c.against), c.same) << s.Count();
    }
}

}  // namespace
}  // namespace kiv

#include "WebSelectionTest.moc"
