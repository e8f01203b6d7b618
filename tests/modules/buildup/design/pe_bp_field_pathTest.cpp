// The field-path editor over a path-list entry: the path's names last first, the last field's
// image, the clearing on another start table, the pick through the picker of "table_metadata".
#include "modules/buildup/design/pe_bp_field_path.h"

#include <gtest/gtest.h>

#include "../../../rtl/KernelDouble.h"
#include "../../../rtl/TableMetadataDouble.h"
#include "../DesignerDoubles.h"
#include "rtl/core/nodes/core_consts.h"

namespace buildup {
namespace {

using test::CountingDesigner;

class PickerDouble : public kiv::TImplements<kiv::TInterfacedObject, kiv::ITableFieldSelectorCh> {
public:
    std::vector<double> tables;  // each CreateNodes' table
    kiv::TTableFieldPath given;  // the path the last selection started from
    bool confirm = true;
    kiv::TTableFieldPath answer;
    void CreateNodes(kiv::ICommonDesigner*, double table) override { tables.push_back(table); }
    void SetDataTypeFilter(const std::vector<int32_t>&, int32_t) override {}
    // The path is both input and output. It is recorded before it can be overwritten, and on a
    // cancel it goes back as it came, with false as the result.
    bool DoSelection(kiv::TTableFieldPath& path) override {
        given = path;
        if (confirm) path = answer;
        return confirm;
    }
    void CreateNodesFromStream(const std::string&, const std::vector<uint8_t>&, double) override {}
    bool DoGroupSelection(bool, kiv::TTableGroupFieldPath&) override { return false; }
};

class PickingFactory : public kiv::test::FactoryDouble {
public:
    // One picker serves all calls, so a test can set answer and confirm before a click and read
    // tables and given after it.
    kiv::ComPtr<PickerDouble> picker{new PickerDouble};
    void CreateFieldSelector(kiv::ITableFieldSelectorCh** selector) noexcept override {
        *selector = picker.Get();
        // The pointer handed out carries its own reference, as COM expects. Without this, the
        // receiver's release would use up the reference the factory holds.
        picker->AddRef();
    }
};

// The pumps 70 link through their field 3 ("Двигатель", a link) to the motors 80, whose field 5 is
// "Мощность" (a number).
struct PathWorld {
    kiv::ComPtr<kiv::test::TKernelDouble> kernel = kiv::test::MakeKernelDouble();
    kiv::ComPtr<PickingFactory> factory{new PickingFactory};
    kiv::ComPtr<CountingDesigner> designer{new CountingDesigner};
    TBpFieldPath entry;

    // Nothing in the metadata ties field 3 to table 80: a path's second step names its table
    // itself, as in {{70, 3}, {80, 5}}.
    PathWorld() {
        auto* pumps = new kiv::test::MetadataDouble;
        pumps->id = 70;
        pumps->Add(3, "Двигатель", 6);
        factory->tables[70] = pumps;
        auto* motors = new kiv::test::MetadataDouble;
        motors->id = 80;
        motors->Add(5, "Мощность", 2);
        factory->tables[80] = motors;
        kernel->components["table_metadata"] =
            kiv::ComPtr<kiv::IUnknown>(static_cast<kiv::ITableFactory*>(factory.Get()));
        // This is the start table, which the first step of a path has to match for the path to be
        // shown.
        entry.node = 70;
    }
    // The environment carries the address of entry, so the world must outlive the editor. The
    // tests declare w first, which destroys the editor before it.
    kiv::ComPtr<kiv::IPropertyEditor> Editor() {
        kiv::TPropertyEditorEnv env;
        env.objects = {&entry};
        env.prop_name = "FieldPath";
        env.designer = kiv::ComPtr<kiv::ICommonDesigner>(designer.Get());
        return TBpFieldPathPropertyEditorFactory(kernel.Get()).CreatePropertyEditor(env);
    }
};

int32_t Image(kiv::IPropertyEditor& editor) {
    kiv::TPropOptions options;
    // The -7 is a marker that tells an index left alone from one that was set: an empty path
    // returns -7, while a last step that fails returns -1.
    options.image_index = -7;
    editor.GetOptions(options);
    EXPECT_EQ(options.flags, 256u);
    return options.image_index;
}

TEST(pe_bp_field_path, ThePathShowsLastFieldFirstWithTheLastFieldsImage) {
    struct Case {
        const char* name;
        kiv::TTableFieldPath path;
        std::string text;
        int32_t image;
    };
    const Case cases[] = {
        {"empty", {}, "", -7},
        {"one step", {{70, 3}}, "Двигатель", kiv::getFieldTypeToImage(6)},
        {"two steps", {{70, 3}, {80, 5}}, "Мощность <-- Двигатель", kiv::getFieldTypeToImage(2)},
        {"a step that fails", {{70, 3}, {80, 9}}, "??? <-- Двигатель", -1},
        {"a path of another table", {{80, 5}}, "", -7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PathWorld w;
        w.entry.fields.path = c.path;
        auto editor = w.Editor();
        EXPECT_EQ(editor->GetValue(), c.text);
        EXPECT_EQ(Image(*editor), c.image);
        EXPECT_FALSE(editor->IsReadOnly());
        // Showing a path is no change to tell, even when the path belongs to another table.
        EXPECT_EQ(w.designer->modified, 0);
    }
}

TEST(pe_bp_field_path, AnotherStartTableClearsThePathAtTheNextUpdate) {
    PathWorld w;
    w.entry.fields.path = {{70, 3}, {80, 5}};
    auto editor = w.Editor();
    // An update with the start table still at 70 must keep both steps, so the clearing below is
    // due to the new table and not to the update itself.
    editor->UpdateValue();
    EXPECT_EQ(w.entry.fields.path.size(), 2u);
    // The old path does have a step in table 80, but its first step is in 70, and it is the first
    // that counts. Setting the node does nothing to the editor by itself; the next UpdateValue
    // clears the path and tells the designer.
    w.entry.node = 80;
    editor->UpdateValue();
    EXPECT_TRUE(w.entry.fields.IsEmpty());
    EXPECT_EQ(editor->GetValue(), "");
    EXPECT_EQ(w.designer->modified, 1);
}

TEST(pe_bp_field_path, APickWritesThePathAndTellsTheDesignerOnce) {
    PathWorld w;
    w.entry.fields.path = {{70, 3}};
    auto editor = w.Editor();
    w.factory->picker->answer = {{70, 3}, {80, 5}};
    editor->EditButtonClick();
    EXPECT_EQ(w.factory->picker->tables, std::vector<double>{70});
    // The picker copied the path before writing its answer, so a size of 1 shows that the
    // selection started from the entry's old path {{70, 3}}.
    EXPECT_EQ(w.factory->picker->given.size(), 1u);
    ASSERT_EQ(w.entry.fields.path.size(), 2u);
    EXPECT_EQ(w.entry.fields.path[1].field_id, 5);
    EXPECT_EQ(editor->GetValue(), "Мощность <-- Двигатель");
    EXPECT_EQ(w.designer->modified, 1);

    // The answer is still the two-step path the entry already has, so the designer's count staying
    // at 1 is what shows the cancel.
    w.factory->picker->confirm = false;
    editor->EditButtonClick();
    EXPECT_EQ(w.entry.fields.path.size(), 2u);
    EXPECT_EQ(w.designer->modified, 1);

    editor->ClearValue();
    EXPECT_TRUE(w.entry.fields.IsEmpty());
    EXPECT_EQ(editor->GetValue(), "");
    EXPECT_EQ(w.designer->modified, 2);
}

TEST(pe_bp_field_path, WithoutTheMetadataComponentReadOnlyAndToldOnce) {
    PathWorld w;
    w.kernel->components.erase("table_metadata");
    w.entry.fields.path = {{70, 3}};
    auto editor = w.Editor();
    EXPECT_TRUE(editor->IsReadOnly());
    EXPECT_EQ(editor->GetValue(), "???");
    try {
        editor->EditButtonClick();
        ADD_FAILURE() << "no message";
    } catch (const kiv::Exception& e) {
        EXPECT_EQ(e.Message(), "Компонент \"table_metadata\" недоступен в этой сборке");
    }
    EXPECT_NO_THROW(editor->EditButtonClick());
    // Neither the failed click nor the silent one may cost the user the stored path.
    EXPECT_EQ(w.entry.fields.path.size(), 1u);
    EXPECT_EQ(w.designer->modified, 0);
}

}  // namespace
}  // namespace buildup
