/*
 * Tests the property editor that offers the fields of an object's table as a pick list. The editor
 * reads the object's table and current field through Qt properties, asks the kernel's
 * table_metadata component for the table, and walks its fields by index; the test doubles note
 * what was asked. The types the object allows narrow the list and decide whether an extra
 * descriptor is offered. The fixture updates a new editor once before it is read, and later
 * changes to the object need another UpdateValue.
 */
#include "rtl/gui/designer/pe_bp_field_id.h"

#include <gtest/gtest.h>

#include <QObject>
#include <optional>

#include "rtl/tools/objects/ZvSystem.h"
#include "../support/FieldDoubles.h"

namespace kiv {
namespace {

constexpr double kPlans = 600;

// A table described by a list of fields and, when it keeps one, an extra descriptor after them;
// it notes every index it was asked for.
class ExtraMetadata final : public TImplements<TInterfacedObject, ITableMetadata> {
public:
    std::vector<TFieldDescriptor> fields;
    std::optional<TFieldDescriptor> extra;
    std::vector<int32_t> asked;

    double GetTableID() noexcept override { return kPlans; }
    void GetTableName(std::string& name) noexcept override { name = "Планы"; }
    TTableType GetTableType() noexcept override { return ttInternal; }
    int32_t GetFieldCount() noexcept override { return static_cast<int32_t>(fields.size()); }
    // The extra descriptor sits one past the last field: with three fields, indexes 0 to 2 are
    // fields and 3 is the extra one. Reading 3 without an extra, or an index outside that range,
    // is a test failure.
    void GetFieldByIndex(int32_t index, TFieldDescriptor& field) noexcept override {
        asked.push_back(index);
        if (index >= 0 && index < GetFieldCount())
            field = fields[static_cast<size_t>(index)];
        else if (extra && index == GetFieldCount())
            field = *extra;
        else
            ADD_FAILURE() << "a descriptor past the end: " << index;
    }
    // A lookup by identifier finds nothing here, so the names the tests see must come from
    // GetFieldByIndex.
    bool GetFieldByID(int32_t, TFieldDescriptor&) noexcept override { return false; }
    bool OmitsExtraField() noexcept override { return !extra; }

    void Add(int32_t id, const char* name, int32_t type) {
        TFieldDescriptor d;
        d.ID = id;
        d.Name = name;
        d.DataType = type;
        fields.push_back(d);
    }
};

class PlansFactory : public TImplements<TInterfacedObject, ITableFactory> {
public:
    ComPtr<ExtraMetadata> table{new ExtraMetadata};
    int asked = 0;
    void GetTableMetadata(ITableMetadata** out, double id) noexcept override {
        ++asked;
        *out = nullptr;
        // An unknown table leaves the null set above, which is how the tests get a table without
        // metadata.
        if (id != kPlans) return;
        *out = table.Get();
        // The caller receives its own reference and releases it; without this the release would
        // use up the one the factory holds.
        table->AddRef();
    }
};

// A build-up object: its table, the edited field and the data types it allows.
class BpObject : public TImplements<TComponentWithInterface, ISupportedDataTypes> {
    Q_OBJECT
    Q_PROPERTY(double TableID MEMBER tableId)
    Q_PROPERTY(int FieldId MEMBER fieldId)
public:
    using TImplements::TImplements;
    double tableId = kPlans;
    int fieldId = 0;
    std::vector<int32_t> allowed;
    std::vector<std::string> askedFor;
    // An empty list means no restriction, as the first case of the rows test shows.
    void GetSupportedDataTypes(const std::string& propName, std::vector<int32_t>& types) override {
        askedFor.push_back(propName);
        types = allowed;
    }
};

// An object without a table.
class PlainObject : public QObject {
    Q_OBJECT
    Q_PROPERTY(int FieldId MEMBER fieldId)
public:
    int fieldId = 0;
};

struct BpFixture : ::testing::Test {
    ComPtr<test::TKernelDouble> kernel = test::MakeKernelDouble();
    ComPtr<PlansFactory> factory{new PlansFactory};
    BpObject object;

    BpFixture() {
        kernel->components["table_metadata"] = ComPtr<IUnknown>(static_cast<ITableFactory*>(factory.Get()));
        factory->table->Add(1, "Сумма", 2);
        factory->table->Add(2, "Дата", 4);
        factory->table->Add(3, "Код", 1);
    }
    ComPtr<IPropertyEditor> Make(QObject* o) {
        TPropertyEditorEnv env;
        env.objects = {o};
        env.prop_name = "FieldId";
        // The factory is a temporary gone after this statement, so the editor may not depend on
        // it.
        ComPtr<IPropertyEditor> editor = TBpFieldIDPropertyEditorFactory(kernel.Get()).CreatePropertyEditor(env);
        editor->UpdateValue();
        return editor;
    }
    static std::vector<std::string> Rows(IPropertyEditor* editor) {
        std::vector<std::string> rows;
        ComPtr<IPropertyPicklist> list = ComPtr<IUnknown>(editor).As<IPropertyPicklist>();
        for (int i = 0; i < list->GetPickListCount(); ++i) {
            TPickListRow row;
            list->GetPickListRow(i, row);
            rows.push_back(row.text);
        }
        return rows;
    }
};

TEST_F(BpFixture, TheFieldsOfTheAllowedTypesAndTheExtraDescriptorFirst) {
    struct Case {
        std::vector<int32_t> allowed;
        bool extra;
        std::vector<std::string> rows;
        bool readsPastTheFields;
    };
    // With {2, 1} Сумма (type 2) and Код (type 1) pass and Дата (type 4) does not. With {4} the
    // extra descriptor is read but, being of type 1, is left out.
    const Case cases[] = {
        {{}, false, {"Сумма", "Дата", "Код"}, false},
        // Without allowed types the extra descriptor is not offered, so it is not read.
        {{}, true, {"Сумма", "Дата", "Код"}, false},
        {{2, 1}, false, {"Сумма", "Код"}, false},
        {{2, 1}, true, {"Все", "Сумма", "Код"}, true},
        {{4}, true, {"Дата"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rows.size());
        object.allowed = c.allowed;
        // The fixture's table is shared by the cases, so the extra descriptor of the last one and
        // the noted indexes are dropped before the next editor is made.
        factory->table->extra.reset();
        if (c.extra) {
            TFieldDescriptor all;
            all.ID = -5;
            all.Name = "Все";
            all.DataType = 1;
            factory->table->extra = all;
        }
        factory->table->asked.clear();
        ComPtr<IPropertyEditor> editor = Make(&object);
        EXPECT_EQ(Rows(editor.Get()), c.rows);
        const bool pastEnd =
            std::find(factory->table->asked.begin(), factory->table->asked.end(), 3) != factory->table->asked.end();
        EXPECT_EQ(pastEnd, c.readsPastTheFields);
    }
    EXPECT_EQ(object.askedFor.back(), "FieldId");
}

TEST_F(BpFixture, PickingWritesTheIdentifierAndTheCurrentFieldIsShown) {
    object.fieldId = 2;
    ComPtr<IPropertyEditor> editor = Make(&object);
    ComPtr<IPropertyPicklist> list = ComPtr<IUnknown>(editor).As<IPropertyPicklist>();
    // Rows count from 0 while identifiers here start at 1: field 2 is row 1, and the click on row
    // 2 writes identifier 3.
    EXPECT_EQ(list->PickListItemIndex(), 1);
    EXPECT_EQ(editor->GetValue(), "Дата");
    TPropOptions options;
    editor->GetOptions(options);
    EXPECT_EQ(options.image_index, 204);
    list->PickListClick(2);
    EXPECT_EQ(object.fieldId, 3);
    EXPECT_EQ(editor->GetValue(), "Код");
    editor->ClearValue();
    EXPECT_EQ(object.fieldId, 0);
}

TEST_F(BpFixture, NoTableNoFactoryOrNoMetadataLeaveItEmptyAndReadOnly) {
    ComPtr<IPropertyEditor> editor = Make(&object);
    EXPECT_FALSE(editor->IsReadOnly());
    object.tableId = 1;
    editor->UpdateValue();
    EXPECT_TRUE(editor->IsReadOnly());
    EXPECT_EQ(editor->GetValue(), "");
    PlainObject plain;
    EXPECT_TRUE(Make(&plain)->IsReadOnly());
    // The valid table is put back so that the missing component is the only reason left for
    // read-only.
    object.tableId = kPlans;
    kernel->components.erase("table_metadata");
    editor->UpdateValue();
    EXPECT_TRUE(editor->IsReadOnly());
}

TEST_F(BpFixture, TheComponentIsAskedAtEveryUpdate) {
    ComPtr<IPropertyEditor> editor = Make(&object);
    // Counted after Make, which already updated once; two more updates add exactly two requests,
    // so the editor does not reuse the table it got before.
    const int asked = factory->asked;
    editor->UpdateValue();
    editor->UpdateValue();
    EXPECT_EQ(factory->asked, asked + 2);
}

}  // namespace
}  // namespace kiv

#include "pe_bp_field_idTest.moc"
