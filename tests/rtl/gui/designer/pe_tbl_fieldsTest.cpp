/*
 * Checks the Russian count text, the reference-counted field list and the property editor that
 * shows and edits a set of table fields. The fixture puts a factory double into the kernel as
 * "table_metadata", gives table kOrders seven fields and lets two design objects share one list.
 * The editor reads object and table when it is made, so tests prepare both before calling Make. A
 * click on the edit button runs through the factory to the selector double, which records its
 * input and returns a prepared answer; the tests then look at the list, the objects and the
 * designer's change count.
 */
#include "rtl/gui/designer/pe_tbl_fields.h"

#include <gtest/gtest.h>

#include <QObject>

#include "rtl/gui/fields/fieldsel_frame.h"
#include "rtl/tools/errors/Bugs.h"
#include "rtl/tools/objects/ZvSystem.h"
#include "rtl/tools/objects/ZvTypInfo.h"
#include "../support/FieldDoubles.h"

namespace kiv {
namespace {

// The table id the design objects hold as Root by default and the key under which the fixture
// registers the metadata. Another root, such as 12345, finds no table there.
constexpr double kOrders = 300;

// A field multi-selector that notes how it was set up and answers with the fields it is given.
class SelectorDouble : public TImplements<TInterfacedObject, ITableFieldSelectorCh> {
public:
    std::vector<int32_t> filter;
    // Starts at -1, which is neither of the expected values (2 and 6), so a filter that was never
    // set makes the test fail.
    int32_t options = -1;
    ICommonDesigner* designer = nullptr;
    double table = 0;
    bool showAllSelect = false;
    TTableGroupFieldPath given;
    bool confirm = true;
    TTableGroupFieldPath answer;

    void CreateNodes(ICommonDesigner* d, double t) override {
        designer = d;
        table = t;
    }
    void SetDataTypeFilter(const std::vector<int32_t>& f, int32_t o) override {
        filter = f;
        options = o;
    }
    bool DoSelection(TTableFieldPath& path) override {
        path.clear();
        return false;
    }
    void CreateNodesFromStream(const std::string&, const std::vector<uint8_t>&, double) override {}
    // The list is input and output at once, so it is copied to given before being overwritten. On
    // refusal it comes back empty: the editor has to go by the returned bool, or a cancelled
    // dialog would wipe the stored fields.
    bool DoGroupSelection(bool show_all_select, TTableGroupFieldPath& fields) override {
        showAllSelect = show_all_select;
        given = fields;
        fields = confirm ? answer : TTableGroupFieldPath{};
        return confirm;
    }
};

class SelectingFactory : public test::FactoryDouble {
public:
    ComPtr<SelectorDouble> selector{new SelectorDouble};
    // The caller receives a reference of its own, hence the AddRef; without it the caller's
    // release would take away the one held by selector. The same double is handed out on each
    // call, so a test can prepare it before the click and read it afterwards.
    void CreateFieldSelector(ITableFieldSelectorCh** out) noexcept override {
        *out = selector.Get();
        (*out)->AddRef();
    }
};

// A design object with a set of fields of its root table.
class SetObject : public QObject {
    Q_OBJECT
    Q_PROPERTY(double Root MEMBER root)
    Q_PROPERTY(bool AllFields MEMBER allFields)
    Q_PROPERTY(kiv::IUnknown* Fields READ GetFields)
public:
    double root = kOrders;
    bool allFields = false;
    // Not owned: the list belongs to the test and has to outlive an editor that reads it.
    TTabelFields* value = nullptr;
    kiv::IUnknown* GetFields() const { return value; }
};

// The same kind of object placed as a data locator.
class LocatorObject : public TImplements<TComponentWithInterface, IDesignDataLocator> {
    Q_OBJECT
    Q_PROPERTY(double Root MEMBER root)
    Q_PROPERTY(kiv::IUnknown* Fields READ GetFields)
public:
    using TImplements::TImplements;
    // Unlike SetObject this class has no AllFields property, so the editor must cope with its
    // absence.
    double root = kOrders;
    TTabelFields* value = nullptr;
    kiv::IUnknown* GetFields() const { return value; }
    int32_t GetID() override { return 1; }
    void StoreComponent(TagComponentHeader&, TTaggedWriter&) override {}
};

// The last two digits decide before the last one does: 111 ends in 11 and takes "полей", while 121
// ends in 21 and takes "поле". 104 ends in 04 and takes "поля".
TEST(FieldCountText, ThePluralFollowsTheLastTwoDigits) {
    const std::pair<int, const char*> cases[] = {
        {1, "1 поле"},     {2, "2 поля"},   {5, "5 полей"},   {11, "11 полей"},   {12, "12 полей"},
        {21, "21 поле"},   {22, "22 поля"}, {25, "25 полей"}, {111, "111 полей"}, {112, "112 полей"},
        {121, "121 поле"}, {0, "0 полей"},  {14, "14 полей"}, {104, "104 поля"},  {211, "211 полей"},
    };
    for (const auto& [n, text] : cases) EXPECT_EQ(FieldCountText(n), text) << n;
}

TEST(TabelFields, KeepsDuplicatesAndIsNotFreedAtZero) {
    TTabelFields fields;
    fields.Add(3);
    fields.Add(3);
    fields.Add(7);
    EXPECT_EQ(fields.ToArray(), (std::vector<int32_t>{3, 3, 7}));
    EXPECT_EQ(fields.GetFieldByIndex(2), 7);
    EXPECT_EQ(fields.GetFieldByIndex(3), 0);
    EXPECT_EQ(fields.GetFieldByIndex(-1), 0);
    {
        // The count goes from 0 to 1 and back to 0 at the end of the block. The list is a local
        // variable, so deleting itself at zero would free stack memory.
        ComPtr<ITabelFieldsProperty> held(&fields);
        EXPECT_EQ(fields.RefCount(), 1);
    }
    EXPECT_EQ(fields.RefCount(), 0);
    // Below zero: the failed assertion is logged, the count stays.
    EXPECT_EQ(fields.Release(), 0u);
    EXPECT_EQ(fields.RefCount(), 0);
    fields.Clear();
    EXPECT_EQ(fields.GetFieldCount(), 0);
}

struct FieldsFixture : ::testing::Test {
    ComPtr<test::TKernelDouble> kernel = test::MakeKernelDouble();
    ComPtr<SelectingFactory> factory{new SelectingFactory};
    ComPtr<test::DesignerDouble> designer{new test::DesignerDouble};
    TTabelFields value;
    SetObject a, b;

    FieldsFixture() {
        kernel->components["table_metadata"] = ComPtr<IUnknown>(static_cast<ITableFactory*>(factory.Get()));
        auto* orders = new test::MetadataDouble;
        // Field 4 gets type 8, which the filter expected for data locators leaves out; the other
        // six get type 3.
        for (int id = 1; id <= 7; ++id) orders->Add(id, ("Поле " + std::to_string(id)).c_str(), id == 4 ? 8 : 3);
        factory->tables[kOrders] = orders;
        // Both objects point to one list, so a selection of the two has a common value.
        a.value = b.value = &value;
    }
    ComPtr<IPropertyEditor> Make(std::vector<QObject*> objects) {
        TPropertyEditorEnv env;
        env.objects = std::move(objects);
        env.prop_name = "Fields";
        env.designer = ComPtr<ICommonDesigner>(designer.Get());
        return TTableFieldsPropertyEditorFactory(kernel.Get()).CreatePropertyEditor(env);
    }
};

TEST_F(FieldsFixture, TheValueCountsTheStoredFieldsOfTheTable) {
    struct Case {
        std::vector<int32_t> stored;
        bool allFields;
        std::string text;
    };
    // Stored ids that the table lacks are not counted: {2, 5, 99} gives 2, since the table has
    // fields 1 to 7. All seven stored read as "все поля" even without the flag, and the flag wins
    // over a list of one.
    const Case cases[] = {
        {{}, false, "0 полей"},        {{2}, false, "1 поле"},
        {{2, 5, 99}, false, "2 поля"}, {{1, 2, 3, 4, 5, 6, 7}, false, "все поля"},
        {{1}, true, "все поля"},
    };
    for (const Case& c : cases) {
        value.Clear();
        for (int32_t id : c.stored) value.Add(id);
        a.allFields = c.allFields;
        ComPtr<IPropertyEditor> editor = Make({&a, &b});
        EXPECT_EQ(editor->GetValue(), c.text);
        TPropOptions options;
        editor->GetOptions(options);
        EXPECT_EQ(options.flags, 256u);
    }
}

TEST_F(FieldsFixture, ATableWithoutFieldsShowsAllFields) {
    // No metadata is registered for this root, so the table offers no fields, and an empty list
    // then reads as all of them, not as "0 полей".
    a.root = b.root = 12345;
    EXPECT_EQ(Make({&a})->GetValue(), "все поля");
}

TEST_F(FieldsFixture, ObjectsWithDifferentValuesSelectNothingStored) {
    TTabelFields other;
    other.Add(1);
    value.Add(1);
    // Both lists hold field 1 but are separate objects. Equal contents do not make them a common
    // value, so the text shows 0 and not 1.
    b.value = &other;
    EXPECT_EQ(Make({&a, &b})->GetValue(), "0 полей");
}

TEST_F(FieldsFixture, TheListIsReadAgainOnlyForAnotherRoot) {
    value.Add(1);
    ComPtr<IPropertyEditor> editor = Make({&a});
    // Taken after creation, when the first reading is done. With the root unchanged, UpdateValue
    // neither asks the factory again nor notices field 2, so the text stays at one field.
    const int asked = factory->asked;
    value.Add(2);
    editor->UpdateValue();
    EXPECT_EQ(factory->asked, asked);
    EXPECT_EQ(editor->GetValue(), "1 поле");
}

TEST_F(FieldsFixture, TheSelectorStartsFromTheSelectionAndItsAnswerIsWritten) {
    value.Add(2);
    value.Add(5);
    SelectorDouble& s = *factory->selector;
    for (int32_t id : {5, 6}) {
        TFieldFullParam p;
        p.field_ID = id;
        s.answer.push_back(p);
    }
    ComPtr<IPropertyEditor> editor = Make({&a, &b});
    // The answer replaces the list and is not merged into it: {2, 5} answered with {5, 6} leaves
    // {5, 6}. Two objects are edited, yet the designer is told of one change.
    editor->EditButtonClick();
    EXPECT_EQ(s.options, 2);
    EXPECT_EQ(s.filter, AllFieldTypes());
    EXPECT_EQ(s.designer, designer.Get());
    EXPECT_EQ(s.table, kOrders);
    EXPECT_TRUE(s.showAllSelect);
    ASSERT_EQ(s.given.size(), 2u);
    EXPECT_EQ(s.given[1].field_ID, 5);
    ASSERT_EQ(s.given[1].field_path.size(), 1u);
    EXPECT_EQ(s.given[1].field_path[0].table_id, kOrders);
    EXPECT_EQ(s.given[1].field_path[0].field_id, 5);
    EXPECT_EQ(value.ToArray(), (std::vector<int32_t>{5, 6}));
    EXPECT_FALSE(a.allFields);
    EXPECT_EQ(designer->modified, 1);
    EXPECT_EQ(editor->GetValue(), "2 поля");
    // Cancelled: nothing changes.
    s.confirm = false;
    editor->EditButtonClick();
    EXPECT_EQ(value.ToArray(), (std::vector<int32_t>{5, 6}));
    EXPECT_EQ(designer->modified, 1);
}

TEST_F(FieldsFixture, EveryFieldChosenSetsAllFields) {
    SelectorDouble& s = *factory->selector;
    for (int32_t id = 1; id <= 7; ++id) {
        TFieldFullParam p;
        p.field_ID = id;
        s.answer.push_back(p);
    }
    // Seven fields chosen out of seven set the flag on both objects, and the list is still written
    // in full.
    Make({&a, &b})->EditButtonClick();
    EXPECT_TRUE(a.allFields);
    EXPECT_TRUE(b.allFields);
    EXPECT_EQ(value.GetFieldCount(), 7);
}

TEST_F(FieldsFixture, DataLocatorsGetNoBlobsNoDesignerAndNoSelectAll) {
    LocatorObject locator;
    locator.value = &value;
    Make({&locator})->EditButtonClick();
    SelectorDouble& s = *factory->selector;
    EXPECT_EQ(s.options, 6);
    EXPECT_EQ(s.filter, (std::vector<int32_t>{1, 2, 3, 4, 5, 6, 7, 10, 11, 12, 13, 14, -1}));
    EXPECT_EQ(s.designer, nullptr);
    EXPECT_FALSE(s.showAllSelect);
}

}  // namespace
}  // namespace kiv

#include "pe_tbl_fieldsTest.moc"
