/*
 * Checks the Qt objects that show an expression item to the property inspector. MakeInspectedItem
 * picks a class by the kind of item, the class publishes that kind's properties through Qt's
 * meta-object, and a write to a property goes through to the item. The wrapped items come from the
 * fixture's control, apart from one argument item that the first test makes and deletes itself.
 */
#include "rtl/core/expr/ExpEditorInspected.h"

#include <gtest/gtest.h>

#include <QMetaProperty>

#include "EditorFakes.h"
#include "rtl/core/objects/CoreObjects.h"
#include "rtl/core/expr/UniFunctionArgs.h"

namespace kiv::test {
namespace {

// Puts the fixture's emptied expression into the control, so the items a test adds are the only
// ones there.
class ExpEditorInspectedTest : public ::testing::Test, public EditorFixture {
protected:
    ExpEditorInspectedTest() {
        expression->Elements().Clear();
        control->SetExpression(expression.get());
    }
    // The published properties of the Qt object, below QObject's, in order.
    static std::string Properties(const QObject& object) {
        std::string out;
        const QMetaObject& meta = *object.metaObject();
        // Starting at QObject's own property count leaves out objectName. Base classes come first
        // in Qt's numbering, so ID, Name and KivTag precede the properties of the particular kind.
        for (int i = QObject::staticMetaObject.propertyCount(); i < meta.propertyCount(); ++i)
            out += std::string(out.empty() ? "" : " ") + meta.property(i).name() + ":" + meta.property(i).typeName();
        return out;
    }
};

TEST_F(ExpEditorInspectedTest, EachKindPublishesItsPropertiesWithTheMarkerTypes) {
    // What a decoration publishes is exactly this; the other kinds add their own properties behind
    // it.
    const std::string base = "ID:int Name:QString KivTag:QString";
    const struct {
        TProxyRVLabelItemInfo* item;
        const char* className;
        std::string properties;
    } cases[] = {
        {control->AddFunctionItem(7), "kiv::TInspectedFunction", base + " FunctionKind:kiv::TFunctionID Args:QObject*"},
        {control->AddOperationItem(opLess), "kiv::TInspectedOperation",
         base + " Operation:kiv::TOperationKind OperationRange:kiv::TInspectedOperation::Range RangeAny:bool"},
        {control->AddSymbolItem(symComma), "kiv::TInspectedSymbol",
         base + " Symbol:kiv::TInspectedSymbol::SymbolKind Description:QString"},
        {control->AddInsertItem(), "kiv::TInspectedInsert", base + " Value:QString"},
        {control->AddDecorationItem("/* */"), "kiv::TInspectedItem", base},
        {control->AddConstantItem(3), "kiv::TInspectedConstant",
         base + " DataType:int IsNull:bool Value:kiv::TConstantValue Color:uint FontStyle:uint BooleanValue:bool"},
        {new TArgumentItem(control.get()), "kiv::TInspectedArgument",
         base + " FieldValue:kiv::TArgumentValue ParamValue:kiv::TArgumentValue ConstValue:kiv::TArgumentValue "
                "PropID:kiv::TFunctionID"},
    };
    // The expected string fixes names, types and order together. The types matter as much as the
    // names, since the marker types are what set one property apart from another of the same basic
    // type.
    for (const auto& c : cases) {
        ASSERT_NE(c.item, nullptr) << c.className;
        std::unique_ptr<TInspectedItem> inspected = MakeInspectedItem(c.item);
        ASSERT_NE(inspected, nullptr);
        EXPECT_STREQ(inspected->metaObject()->className(), c.className);
        EXPECT_EQ(Properties(*inspected), c.properties) << c.className;
        EXPECT_EQ(inspected->Item(), c.item);
        // The inspector asks the item through the Qt object.
        ComPtr<IInspectable> inspectable = QueryObject<IInspectable>(inspected.get());
        ASSERT_NE(inspectable, nullptr);
        EXPECT_EQ(inspectable->GetObjectName(), c.item->GetObjectName());
        TPropOptions options;
        // The options are asked for twice, once through the Qt object and once from the item, and
        // must agree: the wrapper adds no rules of its own.
        inspectable->GetPropOptions("ID", options);
        TPropOptions direct;
        c.item->GetPropOptions("ID", direct);
        EXPECT_EQ(options.flags, direct.flags) << c.className;
        inspectable = nullptr;
    }
    // The argument item was made with new and never handed to the control, so the test has to free
    // it. Its wrapper is gone by then, having ended with its turn of the loop.
    delete cases[6].item;
    // No item means no wrapper: null is passed through without an error.
    EXPECT_EQ(MakeInspectedItem(nullptr), nullptr);
}

TEST_F(ExpEditorInspectedTest, WritingAPropertyChangesTheItem) {
    TOperationItem* operation = control->AddOperationItem(opEqual);
    TSymbolItem* symbol = control->AddSymbolItem(symLBrace);
    TInsertItem* insert = control->AddInsertItem();
    TConstantItem* constant = control->AddConstantItem(3);
    auto inspectedOperation = MakeInspectedItem(operation);
    auto inspectedSymbol = MakeInspectedItem(symbol);
    auto inspectedInsert = MakeInspectedItem(insert);
    auto inspectedConstant = MakeInspectedItem(constant);
    // All writes fall into one edit, and the items are asked only after it has ended.
    control->BeginEdit();
    // The result of setProperty is part of the check. For a name that isn't declared, Qt would
    // create a dynamic property on the object and return false, and the item would never hear of
    // it.
    EXPECT_TRUE(inspectedOperation->setProperty("OperationRange", TInspectedOperation::opStringCaseInsensitive));
    EXPECT_TRUE(inspectedOperation->setProperty("RangeAny", true));
    EXPECT_TRUE(inspectedOperation->setProperty("Name", QString("сравнение")));
    EXPECT_TRUE(inspectedSymbol->setProperty("Symbol", TInspectedSymbol::symComma));
    EXPECT_TRUE(inspectedInsert->setProperty("Value", QString("/*sql*/")));
    EXPECT_TRUE(inspectedConstant->setProperty("IsNull", true));
    control->EndEdit();
    EXPECT_EQ(operation->GetOperationRange(), opStringCaseInsensitive);
    EXPECT_TRUE(operation->GetRangeAny());
    EXPECT_EQ(operation->GetName(), "сравнение");
    EXPECT_EQ(symbol->GetSymbol(), symComma);
    EXPECT_EQ(insert->GetValue(), "/*sql*/");
    EXPECT_TRUE(constant->GetIsNull());
    EXPECT_EQ(inspectedConstant->property("DataType").toInt(), 3);
    // Operation can be read but not written here, in contrast to OperationRange and RangeAny,
    // which took their values above.
    EXPECT_FALSE(inspectedOperation->metaObject()
                     ->property(inspectedOperation->metaObject()->indexOfProperty("Operation"))
                     .isWritable())
        << "marker values are never written";
}

TEST_F(ExpEditorInspectedTest, AFunctionsArgumentObjectIsItsArgsProperty) {
    TUEFunctionInfo round;
    round.ID = 1;
    round.name = "roundTo";
    round.args = [] { return new TUniFunctionArgs; };
    // The function has to be known to the control before an item with its ID is added, because the
    // item gets its argument object from the function's args callback.
    control->AddFunctions({round}, "Функции", 0, false, false, false);
    TFunctionItem* item = control->AddFunctionItem(1);
    ASSERT_NE(item, nullptr);
    ASSERT_NE(item->Args(), nullptr);
    auto inspected = MakeInspectedItem(item);
    ComPtr<IInspectable> inspectable = QueryObject<IInspectable>(inspected.get());
    ASSERT_NE(inspectable, nullptr);
    // Both routes must lead to the very same object, so pointers are compared; a copy would let
    // the inspector edit something the item never sees.
    EXPECT_EQ(inspectable->GetPropObject("Args"), item->Args()) << "the inspector shows the object's own properties";
    EXPECT_EQ(inspected->property("Args").value<QObject*>(), item->Args());
    // A property that holds no object answers null, just as Args does below once the function has
    // none.
    EXPECT_EQ(inspectable->GetPropObject("FunctionKind"), nullptr);
    item->SetFunctionID(7);  // a function without an argument object
    EXPECT_EQ(inspectable->GetPropObject("Args"), nullptr);
    TPropOptions options;
    inspectable->GetPropOptions("Args", options);
    // Only the lowest bit is tested, so further flags may be set beside it.
    EXPECT_TRUE(options.flags & 1) << "hidden without an object";
}

}  // namespace
}  // namespace kiv::test
