/*
 * Checks the list of report forms and the field list each form carries: new ids, separate field
 * lists, lookup by field id and the limits of a form name. Forms are reached through references
 * from Add, which must stay valid as the list grows. Names go in through SetFormName, which either
 * stores the text, cut if too long, or throws.
 */
#include "modules/buildup/settings/Bp_Forms.h"

#include <gtest/gtest.h>

#include "rtl/core/CommonExceptions.h"

namespace buildup {
namespace {

TEST(Bp_Forms, UniqueIdIsOneAboveTheLargest) {
    struct Case {
        std::vector<int32_t> ids;
        int32_t expected;
    };
    // The search for the largest starts from 0, so an empty list or one with only negative ids
    // gives 1, and {-4, 2} gives 2 + 1 = 3.
    const Case cases[] = {{{3, 7, 5}, 8}, {{}, 1}, {{-4}, 1}, {{-4, 2}, 3}, {{0}, 1}};
    for (const Case& c : cases) {
        TBpFormList forms;
        for (int32_t id : c.ids) forms.Add().IDForm = id;
        EXPECT_EQ(forms.GetIniqueID(), c.expected) << c.ids.size();
    }
}

TEST(Bp_Forms, EachFormHasAFieldListOfItsOwn) {
    TBpFormList forms;
    TBpForm& first = forms.Add();
    TBpForm& second = forms.Add();
    ASSERT_NE(first.Fields, nullptr);
    ASSERT_NE(second.Fields, nullptr);
    EXPECT_NE(first.Fields, second.Fields);
    first.Fields->Add().FID = -12;
    EXPECT_EQ(first.Fields->Count(), 1);
    EXPECT_EQ(second.Fields->Count(), 0);
    EXPECT_EQ(forms.GetItem(0).Fields, first.Fields);  // added forms stay where they were
    EXPECT_EQ(first.IDForm, 0);
    EXPECT_EQ(FormName(first), "");
}

TEST(Bp_Forms, FieldListFindsTheFirstItemOfAnId) {
    TBpFieldFormList fields;
    TBpFieldForm a;
    a.FID = -12;
    a.FName = "first";
    fields.AddItem(a);
    a.FName = "second";
    fields.AddItem(a);
    TBpFieldForm b;
    b.FID = -4;
    fields.Insert(0, b);
    TBpFieldForm& added = fields.Add();
    EXPECT_EQ(added.FID, 0);
    EXPECT_EQ(added.ColumnWidth, 0);
    EXPECT_EQ(fields.GetItemForID(-12), 1);
    EXPECT_EQ(fields.GetItemForID(-4), 0);
    EXPECT_EQ(fields.GetItemForID(-1), -1);
    ASSERT_NE(fields.FindByFieldID(-12), nullptr);
    EXPECT_EQ(fields.FindByFieldID(-12)->FName, "first");
    EXPECT_EQ(fields.FindByFieldID(-1), nullptr);
}

// The name is stored in Windows-1251: what it cannot hold is refused where the user types it.
TEST(Bp_Forms, FormNamesHoldWhat1251HoldsUpTo256Units) {
    TBpForm form;
    SetFormName(form, "Наработка за год");
    EXPECT_EQ(FormName(form), "Наработка за год");
    // A refused name must leave the earlier one untouched, as the next check shows.
    EXPECT_THROW(SetFormName(form, "Форма ✓"), kiv::EConvertError);
    EXPECT_EQ(FormName(form), "Наработка за год");
    const std::string full(256, 'x');
    SetFormName(form, full);
    EXPECT_EQ(FormName(form), full);  // whole, with no room for a terminator
    EXPECT_EQ(form.NameForm.back(), u'x');
    SetFormName(form, full + "yz");
    EXPECT_EQ(FormName(form), full);
    // A short name after a full one must leave no trailing x behind.
    SetFormName(form, "Я");
    EXPECT_EQ(FormName(form), "Я");
    EXPECT_NO_THROW(RequireAnsiText("Заголовок колонки №1"));
    // Windows-1251 has the euro sign, as it has the numero sign above; the two Japanese characters
    // cause the refusal.
    EXPECT_THROW(RequireAnsiText("€ and 日本"), kiv::EConvertError);
}

}  // namespace
}  // namespace buildup
