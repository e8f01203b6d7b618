/*
 * Tests the property editor that picks a field of a table for one or more design objects. The list
 * comes either from the table's metadata or, when the designer has a filler, from that filler with
 * a filter of data types. Picking a row writes the field to the objects, with its name and a new
 * path where they have such properties. The list is kept until the table or field changes. The
 * fixture's two objects start on the same table, and the tests alter them as needed.
 */
#include "rtl/gui/designer/pe_tbl_field_id.h"

#include <gtest/gtest.h>

#include <QObject>
#include <QString>
#include <memory>

#include "rtl/tools/objects/ZvTypInfo.h"
#include "../support/FieldDoubles.h"

namespace kiv {
namespace {

using test::FieldKernel;

constexpr double kPeople = 100;
constexpr double kTowns = 200;

// The path an inspected object keeps beside its field.
class FieldPathValue : public QObject {
    Q_OBJECT
public:
    // Q_INVOKABLE lets a new path be made through the meta object, by code that does not know this
    // class.
    Q_INVOKABLE explicit FieldPathValue(QObject* parent = nullptr) : QObject(parent) {}
    int steps = 0;
};

// A design object with a field of a table, and a lookup field with its name and path.
class FieldObject : public QObject {
    Q_OBJECT
    Q_PROPERTY(double Table MEMBER table)
    Q_PROPERTY(int Field MEMBER field)
    Q_PROPERTY(double LookTableID MEMBER lookTable)
    Q_PROPERTY(int LookField MEMBER lookField)
    Q_PROPERTY(QString LookFieldName MEMBER lookFieldName)
    Q_PROPERTY(FieldPathValue* FieldPath MEMBER fieldPath)
public:
    double table = 0;
    int field = 0;
    double lookTable = 0;
    int lookField = 0;
    QString lookFieldName;
    FieldPathValue* fieldPath = nullptr;
};

// A design object whose fields have a data type.
class TypedObject : public QObject {
    Q_OBJECT
    Q_PROPERTY(double Table MEMBER table)
    Q_PROPERTY(int Field MEMBER field)
    Q_PROPERTY(int DataType MEMBER dataType)
public:
    double table = 0;
    int field = 0;
    int dataType = 0;
};

// The value of ownerType becomes the filter: in the filler test 6 gives {6}.
class OwnedTypeObject : public QObject {
    Q_OBJECT
    Q_PROPERTY(double Table MEMBER table)
    Q_PROPERTY(int Field MEMBER field)
    Q_PROPERTY(int OwnerDataType MEMBER ownerType)
public:
    double table = 0;
    int field = 0;
    int ownerType = 0;
};

// An object without the table property its field needs.
class TablelessObject : public QObject {
    Q_OBJECT
    Q_PROPERTY(int Field MEMBER field)
public:
    int field = 0;
};

struct EditorFixture : ::testing::Test {
    FieldKernel k;
    ComPtr<test::DesignerDouble> designer{new test::DesignerDouble};
    FieldObject a, b;

    EditorFixture() {
        // Of the six types, 6 (Город) and 8 (Фото) are the two the editor leaves out of its
        // metadata list.
        test::MetadataDouble& people = k.Table(kPeople, "Люди");
        people.Add(1, "Имя", 3);
        people.Add(2, "Город", 6).DirectoryID = kTowns;
        people.Add(3, "Рост", 2);
        people.Add(4, "Фото", 8);
        people.Add(5, "Рождён", 4);
        people.Add(6, "Узел", 10);
        a.table = b.table = kPeople;
    }
    // No UpdateValue follows, so the editor must have its list and value as soon as the factory
    // returns it.
    ComPtr<IPropertyEditor> Make(std::vector<QObject*> objects, const char* prop, ICommonDesigner* d = nullptr) {
        TPropertyEditorEnv env;
        env.objects = std::move(objects);
        env.prop_name = prop;
        env.designer = ComPtr<ICommonDesigner>(d ? d : designer.Get());
        return TFieldIDPropertyEditorFactory(k.kernel.Get()).CreatePropertyEditor(env);
    }
    static std::vector<std::string> Rows(IPropertyEditor* editor) {
        ComPtr<IPropertyPicklist> list = ComPtr<IUnknown>(editor).As<IPropertyPicklist>();
        std::vector<std::string> rows;
        for (int i = 0; i < list->GetPickListCount(); ++i) {
            TPickListRow row;
            list->GetPickListRow(i, row);
            rows.push_back(row.text);
        }
        return rows;
    }
};

TEST_F(EditorFixture, TheMetadataOffersItsPlainTypesAndNamesTheCurrentField) {
    a.field = 3;
    ComPtr<IPropertyEditor> editor = Make({&a}, "Field");
    EXPECT_EQ(Rows(editor.Get()), (std::vector<std::string>{"Имя", "Рост", "Рождён", "Узел"}));
    EXPECT_EQ(editor->GetValue(), "Рост");
    ComPtr<IPropertyPicklist> list = ComPtr<IUnknown>(editor).As<IPropertyPicklist>();
    // Рост has identifier 3 but is row 1, as Город is skipped before it.
    EXPECT_EQ(list->PickListItemIndex(), 1);
    TPropOptions options;
    editor->GetOptions(options);
    EXPECT_EQ(options.image_index, 202);
    EXPECT_FALSE(editor->IsReadOnly());
}

TEST_F(EditorFixture, ObjectsOfDifferentTablesGiveAnEmptyList) {
    // Identifier 1 is the same on both objects but belongs to tables 100 and 200, so no one name
    // or list fits both.
    b.table = kTowns;
    a.field = b.field = 1;
    ComPtr<IPropertyEditor> editor = Make({&a, &b}, "Field");
    EXPECT_TRUE(Rows(editor.Get()).empty());
    EXPECT_EQ(editor->GetValue(), "");
    EXPECT_EQ(ComPtr<IUnknown>(editor).As<IPropertyPicklist>()->PickListItemIndex(), -1);
}

TEST_F(EditorFixture, PickingSetsTheFieldItsNameAndANewPathOnEveryObject) {
    FieldPathValue old;
    old.steps = 3;
    a.fieldPath = &old;
    a.lookTable = b.lookTable = kPeople;
    ComPtr<IPropertyEditor> editor = Make({&a, &b}, "LookField");
    ComPtr<IPropertyPicklist> list = ComPtr<IUnknown>(editor).As<IPropertyPicklist>();
    // Row 2 of the filtered list Имя, Рост, Рождён, Узел is Рождён, whose identifier is 5.
    list->PickListClick(2);
    for (FieldObject* o : {&a, &b}) {
        EXPECT_EQ(o->lookField, 5);
        EXPECT_EQ(o->lookFieldName, "Рождён");
        ASSERT_NE(o->fieldPath, nullptr);
        // Steps of 0 and another address show a fresh path rather than the old one emptied.
        EXPECT_NE(o->fieldPath, &old);
        EXPECT_EQ(o->fieldPath->steps, 0);
    }
    // One pick over two objects counts as one change for the designer.
    EXPECT_EQ(designer->modified, 1);
    EXPECT_EQ(editor->GetValue(), "Рождён");
    editor->ClearValue();
    EXPECT_EQ(a.lookField, 0);
    EXPECT_EQ(a.lookFieldName, "");
    EXPECT_EQ(editor->GetValue(), "");
}

TEST_F(EditorFixture, TheListIsBuiltAgainOnlyWhenTheTableOrFieldChanges) {
    ComPtr<IPropertyEditor> editor = Make({&a}, "Field");
    // Taken after creation, so the requests made for the first list are not counted: an update
    // with nothing changed asks for no table, a new field costs one request.
    const int asked = k.factory->asked;
    editor->UpdateValue();
    EXPECT_EQ(k.factory->asked, asked);
    a.field = 1;
    editor->UpdateValue();
    EXPECT_EQ(k.factory->asked, asked + 1);
    EXPECT_EQ(editor->GetValue(), "Имя");
}

TEST_F(EditorFixture, TheDesignersFillerListsWithTheFilterOfTheProperty) {
    ComPtr<test::FillingDesignerDouble> filling(new test::FillingDesignerDouble);
    test::FillerDouble& filler = *filling->filler;
    filler.Add(kPeople, 1, "Имя", 3);
    filler.Add(kPeople, 2, "Город", 6, kTowns);
    TypedObject typed;
    typed.table = kPeople;
    typed.field = 2;
    OwnedTypeObject owned;
    owned.table = kPeople;
    owned.ownerType = 6;
    owned.field = 2;
    struct Case {
        QObject* object;
        const char* prop;
        std::vector<int32_t> filter;
        std::string value;
    };
    // Field 2 has type 6. The filter for typed lacks 6, so the value is empty; the one for owned
    // is {6}, so Город is found. The fields of a stay at 0, which no row carries.
    const Case cases[] = {
        {&a, "LookField", {6}, ""},
        {&typed, "Field", {1, 2, 3, 4, 5, 7, 10, 11, 12, 13, 14, -1}, ""},
        {&owned, "Field", {6}, "Город"},
        {&a, "Field", {}, ""},
    };
    a.lookTable = kPeople;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.prop);
        ComPtr<IPropertyEditor> editor = Make({c.object}, c.prop, filling.Get());
        EXPECT_EQ(filler.filters.back(), c.filter);
        EXPECT_EQ(editor->GetValue(), c.value);
    }
    // The editor forgets a field the filler does not list; the object keeps it.
    EXPECT_EQ(typed.field, 2);
}

TEST_F(EditorFixture, AMissingTablePropertyIsTheAccessError) {
    // The error comes out of the creation of the editor, since the table is read there.
    TablelessObject o;
    EXPECT_THROW(Make({&o}, "Field"), EPropertyError);
}

TEST(TblFieldIDEditor, WithoutAFactoryOrFillerTheListIsEmpty) {
    auto kernel = test::MakeKernelDouble();
    FieldObject o;
    o.table = kPeople;
    TPropertyEditorEnv env;
    env.objects = {&o};
    env.prop_name = "Field";
    ComPtr<IPropertyEditor> editor = TFieldIDPropertyEditorFactory(kernel.Get()).CreatePropertyEditor(env);
    EXPECT_EQ(ComPtr<IUnknown>(editor).As<IPropertyPicklist>()->GetPickListCount(), 0);
    // Nothing supplies a table here, and env.designer stays empty; the list is empty, yet the
    // editor does not turn read-only.
    EXPECT_FALSE(editor->IsReadOnly());
}

}  // namespace
}  // namespace kiv

#include "pe_tbl_field_idTest.moc"
