/*
 * Checks the inspector's editors for item properties without an inspector around them. An editor
 * works through an environment that names the property and lists the inspected items. The
 * fixture's Load turns one element into the control's only item and puts it there; its Editor then
 * makes the editor under test. What an editor writes is checked at the item or at the element
 * behind it.
 */
#include "rtl/core/expr/ExpEditorPropEditors.h"

#include <gtest/gtest.h>

#include "EditorFakes.h"
#include "rtl/core/expr/ExpEditorValueEdits.h"

namespace kiv {
namespace {

class ExpEditorPropEditorsTest : public ::testing::Test, public test::EditorFixture {
protected:
    // The control's one item made from the element, as the inspected object.
    template <class I>
    I* Load(TBaseExprElement* element) {
        // Whatever an earlier call left is dropped first, so item 0 is always the one made from
        // the given element.
        expression->Elements().Clear();
        expression->Elements().Add(element);
        control->SetExpression(expression.get());
        // The cast goes sideways, from the item's surface class to its inspector interface, and
        // therefore has to be dynamic.
        env.items = {dynamic_cast<IInspectable*>(control->Item(0))};
        // Gives null if the control made an item of another class than the test asked for.
        return dynamic_cast<I*>(control->Item(0));
    }
    template <class E>
    ComPtr<E> Editor(std::string prop = {}) {
        // The name is set before the editor is made from the environment. The items must be there
        // too, so Load comes before Editor.
        env.prop_name = std::move(prop);
        return ComPtr<E>(new E(kernel.Get(), env));
    }
    TItemPropertyEditorEnv env;
};

TEST_F(ExpEditorPropEditorsTest, ArgumentShowsTunesAndClears) {
    // The field has to be known under the ID used in the path below, so that the argument has a
    // text to show.
    AddField(1, "Товар", 3);
    auto* field = NewElement<TFieldExprElement>();
    field->FDatasourceID = 1;
    field->FFieldPath = {1};
    auto* item = Load<TArgumentItem>(field);
    auto editor = Editor<TArgumentPropertyEditor>("FieldValue");
    TPropOptions options;
    editor->GetOptions(options);
    EXPECT_EQ(options.flags, 256u);
    EXPECT_EQ(editor->GetValue(), field->TextPresentation());
    // The comparison above would also hold if both sides were the "not set" text, so this line
    // shows that a real name was found.
    EXPECT_NE(editor->GetValue(), "Не настроено");
    editor->ClearValue();
    EXPECT_TRUE(item->IsEmpty());
    EXPECT_EQ(editor->GetValue(), "Не настроено");
    EXPECT_FALSE(editor->IsReadOnly());
    // Without a dialog the button does nothing.
    editor->EditButtonClick();
    EXPECT_TRUE(item->IsEmpty());
}

TEST_F(ExpEditorPropEditorsTest, FunctionsAndDataSourcePropertiesPickById) {
    TUEFunctionsInfo funcs(2);
    funcs[0].ID = 10;
    funcs[0].caption = "Сумма";
    funcs[1].ID = 11;
    funcs[1].caption = "Максимум";
    control->AddFunctions(funcs, "Итоги", 0, false, false, false);
    struct Case {
        int32_t id;
        int32_t index;
    } cases[] = {{10, 0}, {11, 1}, {99, 0}};
    // IDs 10 and 11 are found at rows 0 and 1. ID 99 belongs to no function and falls back to row
    // 0, yet picking row 1 still sets 11.
    for (const Case& c : cases) {
        auto* element = NewElement<TFunctionExprElement>();
        element->FFuncID = c.id;
        auto* item = Load<TFunctionItem>(element);
        auto editor = Editor<TFunctionIDPropertyEditor>("FunctionKind");
        EXPECT_EQ(editor->PickListItemIndex(), c.index) << c.id;
        ASSERT_EQ(editor->GetPickListCount(), 2);
        TPickListRow row;
        editor->GetPickListRow(1, row);
        EXPECT_EQ(row.text, "Максимум");
        editor->PickListClick(1);
        EXPECT_EQ(item->GetFunctionID(), 11);
        // The element passed to Load shows the new function, so the item works on that element and
        // not on a copy.
        EXPECT_EQ(editor->GetValue(), element->TextPresentation());
    }

    TUEFunctionsInfo props(1);
    props[0].ID = 3;
    props[0].caption = "Номер";
    control->SetDatasourceProps(props);
    // The new element has been given no property ID; the pick list still starts at row 0, and
    // picking that row writes ID 3.
    auto* prop = NewElement<TDatasourcePropertyExprElement>();
    auto* argument = Load<TArgumentItem>(prop);
    auto editor = Editor<TFunctionIDPropertyEditor>("PropID");
    EXPECT_EQ(editor->PickListItemIndex(), 0);
    EXPECT_EQ(editor->GetPickListCount(), 1);
    editor->PickListClick(0);
    EXPECT_EQ(argument->GetDatasourcePropID(), 3);
}

// The pick list offers operations of the same group only, so an arithmetic operation can't be
// turned into a comparison. In OperationsInfo the five arithmetic entries come first and the
// comparisons start at entry 5. For opLess that makes 5 + 4 = entry 9, and its last row is entry 5
// + 13 - 1 = 17.
TEST_F(ExpEditorPropEditorsTest, OperationsOfTheirOwnKind) {
    struct Case {
        TUEOperation operation;
        int32_t count;
        int32_t index;
        std::string first;
    } cases[] = {
        {opPlus, 5, 0, "Сложение(+)"},
        {opMod, 5, 4, "Сложение(+)"},
        {opLess, 13, 4, "Равно(=)"},
        {opNotStartWith, 13, 12, "Равно(=)"},
    };
    for (const Case& c : cases) {
        auto* element = NewElement<TOperationExprElement>();
        element->FOperationKind = c.operation;
        auto* item = Load<TOperationItem>(element);
        auto editor = Editor<TOperationPropertyEditor>("Operation");
        EXPECT_EQ(editor->PickListItemIndex(), c.index) << c.operation;
        EXPECT_EQ(editor->GetPickListCount(), c.count) << c.operation;
        EXPECT_EQ(editor->GetValue(), OperationsInfo[(c.count == 5 ? 0 : 5) + c.index].translation);
        TPickListRow row;
        editor->GetPickListRow(0, row);
        EXPECT_EQ(row.text, c.first);
        editor->GetPickListRow(c.count - 1, row);
        EXPECT_EQ(row.image_index, OperationsInfo[(c.count == 5 ? 0 : 5) + c.count - 1].image);
        // Row 1 exists in both groups and stands for entry 1 or entry 6 of the table, so the
        // offset is tested on the way back as well.
        editor->PickListClick(1);
        EXPECT_EQ(item->GetOperation(), OperationsInfo[(c.count == 5 ? 0 : 5) + 1].operation);
    }
}

TEST_F(ExpEditorPropEditorsTest, ConstantValuesAsText) {
    // Text that is no number turns the 7 into 0. The date 31.02.2024 doesn't exist, so the 45400
    // set beforehand stays. A date without a time is taken as midnight: 01.02.2024 gives the whole
    // number 45323.
    struct Case {
        int32_t type;
        std::string entered;
        double number;
        std::string mask;
    } cases[] = {
        {2, "abc", 0, ""},
        {2, "2.5", 2.5, ""},
        {4, "31.02.2024 10:00:00", 45400, kDateTimeMask},
        {4, "01.02.2024", 45323, kDateTimeMask},
    };
    for (const Case& c : cases) {
        auto* element = NewElement<TConstantExprElement>();
        element->SetDataType(c.type);
        if (c.type == 4)
            element->SetDateTimeValue(45400);
        else
            element->SetNumberValue(7);
        Load<TConstantItem>(element);
        // Cleared after loading, so the flag seen at the end comes from SetEditText. It is set
        // even for the impossible date, which leaves the value as it was.
        control->SetModified(false);
        auto editor = Editor<TConstantValuePropertyEditor>("Value");
        EXPECT_TRUE(editor->CanEditShow());
        EXPECT_EQ(editor->GetEditText(), element->ToText(nullptr));
        EXPECT_EQ(editor->GetEditMask(), c.mask);
        editor->SetEditText(c.entered);
        EXPECT_DOUBLE_EQ(c.type == 4 ? element->GetDateTimeValue() : element->GetNumberValue(), c.number) << c.entered;
        EXPECT_TRUE(control->IsModified()) << c.entered;
    }
}

TEST_F(ExpEditorPropEditorsTest, ClearingByType) {
    auto* text = NewElement<TConstantExprElement>();
    text->SetDataType(3);
    text->SetTextValue("гвозди");
    Load<TConstantItem>(text);
    auto editor = Editor<TConstantValuePropertyEditor>("Value");
    editor->ClearValue();
    // Clearing a text leaves an empty text, not null; the inspector shows it in quotes, which the
    // check on the first character relies on.
    EXPECT_FALSE(text->GetIsNull());
    EXPECT_EQ(text->GetAsText(nullptr), "");
    EXPECT_EQ(editor->GetValue(), text->ToText(nullptr));
    EXPECT_EQ(editor->GetValue().front(), '\'');

    for (int32_t type : {2, 4}) {
        auto* element = NewElement<TConstantExprElement>();
        element->SetDataType(type);
        // Both values are set, whatever the type, so the one read at the end was 9 before and its
        // 0 comes from ClearValue.
        element->SetNumberValue(9);
        element->SetDateTimeValue(9);
        Load<TConstantItem>(element);
        Editor<TConstantValuePropertyEditor>("Value")->ClearValue();
        EXPECT_EQ(type == 4 ? element->GetDateTimeValue() : element->GetNumberValue(), 0) << type;
    }
}

TEST_F(ExpEditorPropEditorsTest, AnItemOfAnotherClassIsRefused) {
    auto* element = NewElement<TOperationExprElement>();
    Load<TOperationItem>(element);
    // The item is an operation, which has no constant to read. The editor must raise an error here
    // and not return an empty text.
    EXPECT_ANY_THROW(Editor<TConstantValuePropertyEditor>("Value")->GetValue());
    // An environment without items is refused in the same way; the list is emptied by hand because
    // Load always puts one in.
    env.items.clear();
    EXPECT_ANY_THROW(Editor<TArgumentPropertyEditor>("FieldValue")->GetValue());
}

}  // namespace
}  // namespace kiv
