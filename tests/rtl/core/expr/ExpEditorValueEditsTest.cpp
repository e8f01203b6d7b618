/*
 * Checks how the in-place editors of constants read an element, take input and write it back. Some
 * tests build a TValueEdit or TValueBoolEdit directly and call SetValue or look at its state;
 * others open the editor through the item's Focusing and send it keys or clicks. Constant replaces
 * the content of the fixture's expression on each call, so a loop can go through several types on
 * one control. An editor left by a key closes from a queued call, so Settle has to run before a
 * test expects it gone.
 */
#include "rtl/core/expr/ExpEditorValueEdits.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QToolButton>

#include "EditorFakes.h"
#include "MultiPrmFakes.h"
#include "rtl/core/expr/MultiPrm.h"
#include "rtl/gui/dropdowns/DateInputModel.h"
#include "rtl/gui/grids/EventGrid.h"
#include "rtl/standins/FormatManager.h"

namespace kiv {
namespace {

class ExpEditorValueEditsTest : public ::testing::Test, public test::EditorFixture {
protected:
    // A constant of the type as the control's one item, with the program's editors.
    TConstantItem* Constant(int32_t type) {
        // Clearing first leaves the new constant as the only element, so Item(0) below is its
        // item.
        expression->Elements().Clear();
        element = NewElement<TConstantExprElement>();
        element->SetDataType(type);
        expression->Elements().Add(element);
        control->SetExpression(expression.get());
        control->SetConstantEditorFactory(CreateConstantValueEditor);
        auto* item = static_cast<TConstantItem*>(control->Item(0));
        item->SetCanFocusing(true);
        return item;
    }
    // The edit opened by the item, shown.
    template <class E>
    E* Open(TConstantItem* item) {
        control->show();
        item->Focusing();
        // The cast gives null both when no editor opened and when it is of another class. The
        // EXPECT only records that, so callers assert on the result before using it.
        auto* edit = dynamic_cast<E*>(item->EditorWidget());
        EXPECT_NE(edit, nullptr);
        return edit;
    }
    void Settle() {
        // Several passes, because an event handled in one pass may queue another.
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    }
    // Null until Constant runs, then the constant of its latest call.
    TConstantExprElement* element = nullptr;
};

class THostDouble : public IExprEditorHost {
public:
    // The same path, field 5 of table 101, whatever item asks.
    TTableFieldPath GetItemFieldPath(IExpEditorItem*) override { return {{101, 5}}; }
};

TEST_F(ExpEditorValueEditsTest, CommitsByTheConstantsType) {
    // What the date-time mask leaves when nothing is typed: the separators, with blanks for the
    // digits. The seven blanks in the middle are the year, the gap and the hour.
    const std::string noDigits = "  .  .       :  :  ";
    struct Case {
        int32_t type;
        bool null;
        double number;
        std::string text;
        // Without this flag SetValue leaves the element alone: "7" over 5 stays 5.
        bool modified;
        // The expected result of SetValue. It tells whether the element changed, not whether the
        // edit was touched: a modified "5" over 5 gives false.
        bool changed;
        bool nullAfter;
        // Compared only when nullAfter is false. Date-times count days, so 45323 is 1 February
        // 2024 and 10:00 adds 10.0 / 24. An unreadable date over a null element ends as a non-null
        // 0, although 45400 was set before the null flag.
        double numberAfter;
    } cases[] = {
        {2, false, 5, "", true, true, true, 0},
        {2, true, 0, "", true, false, true, 0},
        {2, false, 5, "7", true, true, false, 7},
        {2, false, 5, "5", true, false, false, 5},
        {2, false, 5, "7", false, false, false, 5},
        {2, true, 0, "3", true, true, false, 3},
        {4, false, 45400, noDigits, true, true, true, 45400},
        {4, true, 0, noDigits, true, false, true, 0},
        {4, false, 45400, "01.02.2024 10:00:00", true, true, false, 45323 + 10.0 / 24},
        // An unreadable date keeps the value.
        {4, false, 45400, "99.99.9999 99:99:99", true, false, false, 45400},
        {4, true, 45400, "99.99.9999 99:99:99", true, true, false, 0},
        {10, false, 5, "7", true, false, false, 5},
    };
    for (const Case& c : cases) {
        TConstantItem* item = Constant(c.type);
        if (c.type == 4)
            element->SetDateTimeValue(c.number);
        else
            element->SetNumberValue(c.number);
        // Set after the number, so that the row's flag stands whatever setting the number did to
        // it.
        element->SetIsNull(c.null);
        TValueEdit edit;
        edit.Init(item, nullptr, element);
        edit.setText(QString::fromStdString(c.text));
        // Qt's setText resets the modified flag, so the flag has to follow the text.
        edit.setModified(c.modified);
        const std::string what = std::to_string(c.type) + " '" + c.text + "'";
        EXPECT_EQ(edit.SetValue(), c.changed) << what;
        EXPECT_EQ(element->GetIsNull(), c.nullAfter) << what;
        if (!c.nullAfter) {
            EXPECT_DOUBLE_EQ(c.type == 4 ? element->GetDateTimeValue() : element->GetNumberValue(), c.numberAfter)
                << what;
        }
    }
}

TEST_F(ExpEditorValueEditsTest, TextsAndSeveralValues) {
    TConstantItem* item = Constant(3);
    element->SetTextValue("гвозди");
    {
        TValueEdit edit;
        edit.Init(item, nullptr, element);
        EXPECT_FALSE(edit.isReadOnly());
        EXPECT_EQ(edit.text(), QString::fromStdString(element->GetAsText(nullptr)));
        edit.setText("шурупы");
        edit.setModified(true);
        EXPECT_TRUE(edit.SetValue());
        EXPECT_EQ(element->GetAsText(nullptr), "шурупы");
        // The text now equals the element's, so a second commit reports no change even with the
        // flag raised again.
        edit.setModified(true);
        EXPECT_FALSE(edit.SetValue());
    }
    element->AddValue(QString("болты"));
    // The rest holds only for an element with several values: its edit is read-only and SetValue
    // refuses even when marked modified.
    ASSERT_GT(element->GetValueCount(), 1);
    TValueEdit edit;
    edit.Init(item, nullptr, element);
    EXPECT_TRUE(edit.isReadOnly());
    edit.setModified(true);
    EXPECT_FALSE(edit.SetValue());
}

TEST_F(ExpEditorValueEditsTest, MasksAndTheDateButton) {
    struct Case {
        int32_t type;
        QString mask;
        bool button;
    } cases[] = {
        {1, "$-0", false},
        {2, "$-0", false},
        {4, QtInputMask(kDateTimeMask), true},
        {3, "", false},
    };
    for (const Case& c : cases) {
        TConstantItem* item = Constant(c.type);
        element->SetIsNull(true);
        TValueEdit edit;
        edit.Init(item, nullptr, element);
        EXPECT_EQ(edit.EditMask(), c.mask) << c.type;
        EXPECT_EQ(edit.DateButton() != nullptr, c.button) << c.type;
        // A null value shows an empty edit (a date-time only the mask's literals).
        EXPECT_EQ(edit.text().contains(QRegularExpression("[0-9]")), false) << c.type;
        // Filling the edit in Init must not count as typing, or leaving an untouched edit could
        // commit.
        EXPECT_FALSE(edit.isModified());
    }
    // Guards the type 4 row above: with an empty mask here, that row would also pass for an edit
    // that has no mask.
    EXPECT_FALSE(QtInputMask(kDateTimeMask).isEmpty());
}

TEST_F(ExpEditorValueEditsTest, TheDateDialogsValueAsText) {
    TConstantItem* item = Constant(4);
    element->SetDateTimeValue(45400);
    struct Case {
        // In days. The text is rounded to whole seconds and drops a midnight time: 3e-6 is about
        // 0.26 s and vanishes, 45401 - 3e-6 rounds up into the next day, and 1.2e-5 is about 1.04
        // s and shows as 00:00:01.
        double value;
        std::string text;
    } cases[] = {
        {45400.0, "18.04.2024"},      {45400.5, "18.04.2024 12:00:00"},        {45400 + 3e-6, "18.04.2024"},
        {45401 - 3e-6, "19.04.2024"}, {45400 + 1.2e-5, "18.04.2024 00:00:01"},
    };
    TValueEdit probe;
    probe.Init(item, nullptr, element);
    for (const Case& c : cases) EXPECT_EQ(probe.DateText(c.value), c.text) << c.value;

    TValueEdit* edit = Open<TValueEdit>(item);
    ASSERT_NE(edit, nullptr);
    double offered = 0;
    // Takes the place of the date dialog: it receives the element's value by reference, replaces
    // it, and accepts by returning true.
    edit->SetDateInput([&](double& value, const QRect&) {
        offered = value;
        value = 45401.5;
        return true;
    });
    edit->DateButton()->click();
    EXPECT_EQ(offered, 45400);
    // The button commits and closes within the click, without Settle, so edit must not be used
    // from here on.
    EXPECT_EQ(item->EditorWidget(), nullptr);
    EXPECT_DOUBLE_EQ(element->GetDateTimeValue(), 45401.5);
    EXPECT_TRUE(control->IsModified());
}

TEST_F(ExpEditorValueEditsTest, EnterCommitsAndEscRestores) {
    struct Case {
        Qt::Key key;
        // The typed 7 lands after the shown 5. Return commits 57, while Escape and F5 leave the
        // element at 5.
        double after;
    } cases[] = {{Qt::Key_Return, 57}, {Qt::Key_Escape, 5}, {Qt::Key_F5, 5}};
    for (const Case& c : cases) {
        TConstantItem* item = Constant(2);
        element->SetNumberValue(5);
        auto* edit = Open<TValueEdit>(item);
        ASSERT_NE(edit, nullptr);
        edit->setFocus();
        QTest::keyClicks(edit, "7");
        EXPECT_EQ(edit->text(), QString("57"));
        QTest::keyClick(edit, c.key);
        // The closing waits for the queued call.
        EXPECT_EQ(item->EditorWidget(), edit);
        Settle();
        EXPECT_EQ(item->EditorWidget(), nullptr) << c.key;
        EXPECT_DOUBLE_EQ(element->GetNumberValue(), c.after) << c.key;
    }
}

TEST_F(ExpEditorValueEditsTest, TheListOfValuesNeedsAHost) {
    TConstantItem* item = Constant(2);
    auto* edit = Open<TValueEdit>(item);
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->MultiValuePopup(), nullptr);
    QTest::keyClick(edit, Qt::Key_F4);  // nothing without a host
    Settle();
    EXPECT_EQ(item->EditorWidget(), edit);

    // With a host the edit opens the list over the host's field under itself.
    ComPtr<test::TTreeBrowserDouble> tree{new test::TTreeBrowserDouble};
    // Registered before the reopening below, as the list window asks the kernel for its
    // components.
    kernel->components["metabase"] = ComPtr<IUnknown>(static_cast<ITreeBrowser*>(tree.Get()));
    kernel->components["format_manager"] = ComPtr<IUnknown>(CreateStandInFormatManager().Get());
    THostDouble host;
    control->SetHost(&host);
    // Drops the edit opened without a host, so that the next Open makes one that sees the host and
    // both values.
    item->ClearFocus();
    element->SetAllValues(QVariant(QVariantList{1.0, 2.0}));
    edit = Open<TValueEdit>(item);
    ASSERT_NE(edit, nullptr);
    EXPECT_TRUE(edit->isReadOnly()) << "several values";
    TMultiParamEditor* popup = edit->MultiValuePopup();
    ASSERT_NE(popup, nullptr);
    edit->setGeometry(10, 12, 40, 20);
    QRect shownAt;
    std::vector<double> rows;
    // Scheduled before the key press, because F4 shows the list modally and keyClick returns only
    // after the list has closed. The rows are copied before row 0, the value 1, is deleted, so
    // they still hold both values while the element ends with 2 alone.
    test::WhenShown(popup, [&] {
        shownAt = popup->geometry();
        for (const TOptionalVariant& r : popup->Rows()) rows.push_back(r.value.toDouble());
        popup->Grid()->SetRow(0);
        popup->action_delete->trigger();
        popup->btnOk->click();
    });
    QTest::keyClick(edit, Qt::Key_F4);
    EXPECT_EQ(rows, (std::vector<double>{1, 2}));
    // The edit starts at (10, 12) and is 20 high, so its lower left corner is (10, 32) in the
    // viewport.
    EXPECT_EQ(shownAt.topLeft(), control->viewport()->mapToGlobal(QPoint(10, 32))) << "under the edit";
    EXPECT_EQ(popup->Grid()->GetColWidths(0), 0) << "over the host's field";
    Settle();
    EXPECT_EQ(item->EditorWidget(), nullptr) << "closed after the list";
    EXPECT_EQ(element->GetValueCount(), 1);
    EXPECT_DOUBLE_EQ(element->GetNumberValue(), 2);
    // The host is a local and the control belongs to the fixture, so the pointer is taken back
    // before the host goes out of scope.
    control->SetHost(nullptr);
}

TEST_F(ExpEditorValueEditsTest, TheBooleanPictureCycles) {
    TConstantItem* item = Constant(7);
    element->SetBooleanValue(false);
    auto* edit = Open<TBoolValueEdit>(item);
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->Index(), 0);
    std::vector<int> seen;
    for (int i = 0; i < 3; ++i) {
        QTest::mouseClick(edit, Qt::LeftButton);
        seen.push_back(edit->Index());
    }
    // Index 0 is false, 1 is true and 2 is null; a third click wraps round to false.
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 0}));
    QTest::mouseClick(edit, Qt::RightButton);
    EXPECT_EQ(edit->Index(), 0);
    QTest::mouseClick(edit, Qt::LeftButton);
    QTest::mouseClick(edit, Qt::LeftButton);
    QTest::keyClick(edit, Qt::Key_Escape);
    // Escape puts the picture back from 2 to 0 at once; only the closing waits for Settle.
    EXPECT_EQ(edit->Index(), 0);
    Settle();
    EXPECT_EQ(item->EditorWidget(), nullptr);
    EXPECT_FALSE(element->GetIsNull());

    // Committed: true, then null.
    for (auto [clicks, null, value] : std::vector<std::tuple<int, bool, bool>>{{1, false, true}, {1, true, false}}) {
        // Each pass starts from what the previous one committed, so the order matters: one click
        // takes false to true, and one more takes true to null.
        auto* again = Open<TBoolValueEdit>(item);
        ASSERT_NE(again, nullptr);
        for (int i = 0; i < clicks; ++i) QTest::mouseClick(again, Qt::LeftButton);
        QTest::keyClick(again, Qt::Key_Return);
        Settle();
        EXPECT_EQ(element->GetIsNull(), null);
        if (!null) {
            EXPECT_EQ(element->GetBooleanValue(), value);
        }
    }
}

TEST_F(ExpEditorValueEditsTest, TheCheckBoxShowsAndRestoresTheElement) {
    TConstantItem* item = Constant(7);
    for (auto [null, value, state] : std::vector<std::tuple<bool, bool, Qt::CheckState>>{
             {true, false, Qt::PartiallyChecked}, {false, true, Qt::Checked}, {false, false, Qt::Unchecked}}) {
        // The first row leaves the element null, and the later rows count on SetBooleanValue alone
        // to lift that.
        if (null)
            element->SetIsNull(true);
        else
            element->SetBooleanValue(value);
        TValueBoolEdit box;
        box.Init(item, element);
        EXPECT_EQ(box.checkState(), state);
        // Picks a state other than the one shown, so that Escape has something to restore.
        box.setCheckState(state == Qt::Checked ? Qt::Unchecked : Qt::Checked);
        QTest::keyClick(&box, Qt::Key_Escape);
        EXPECT_EQ(box.checkState(), state);
    }
}

}  // namespace
}  // namespace kiv
