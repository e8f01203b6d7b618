// The field-map editor over a result table of the settings: its text and highlight, the
// juxtaposition it runs and the clearing.
#include "modules/buildup/design/pe_bp_table_map.h"

#include <gtest/gtest.h>

#include "../DesignerDoubles.h"
#include "modules/buildup/design/Bp_parameters_page.h"

namespace buildup {
namespace {

using test::CountingDesigner;

struct MapWorld {
    TBpParameters settings;
    // The view is built over a map that belongs to settings, so settings has to be declared before
    // it.
    TDesignBuildupTableMap view{settings.RepairDetaileMap};
    kiv::ComPtr<CountingDesigner> designer{new CountingDesigner};
    // Fields and map are kept as pointers, so a test can check that the dialog got the very
    // objects of the settings and not copies.
    struct Call {
        kiv::PBpFieldArray fields;
        int32_t count;
        TBpFieldMap* map;
        double table;
    };
    std::vector<Call> calls;
    bool confirm = true;

    kiv::ComPtr<kiv::IPropertyEditor> Editor() {
        kiv::TPropertyEditorEnv env;
        env.objects = {&view};
        env.prop_name = "FieldMap";
        env.designer = kiv::ComPtr<kiv::ICommonDesigner>(designer.Get());
        // This takes the place of the juxtaposition dialog. It writes straight into the map it is
        // given, and its result says whether the user confirmed. It captures the world, which must
        // outlive the editor.
        TJuxtapositionRun dialog = [this](kiv::IKivoraKernel*, kiv::PBpFieldArray fields, int32_t count, TBpFieldMap& map,
                                       double table) {
            calls.push_back({fields, count, &map, table});
            if (confirm) map.Add(9, 0);
            return confirm;
        };
        return TBpFieldMapPropertyEditorFactory(nullptr, dialog).CreatePropertyEditor(env);
    }
};

uint32_t Flags(kiv::IPropertyEditor& editor) {
    kiv::TPropOptions options;
    editor.GetOptions(options);
    return options.flags;
}

// The highlight follows whether every calculated field is mapped, the text whether any is.
TEST(pe_bp_table_map, TextFollowsTheItemsHighlightFollowsSetuped) {
    struct Case {
        int items;  // of the five calculated fields, the first that many mapped
        const char* text;
        uint32_t flags;
    };
    // With two of five fields mapped the text already says "настроено", but the extra 64 stays
    // until all five are there and the flags drop to 260.
    const Case cases[] = {{0, "", 260 + 64}, {2, "настроено", 260 + 64}, {5, "настроено", 260}};
    for (const Case& c : cases) {
        MapWorld w;
        // The second argument is the calculated field: for two items this adds 100 for field 0 and
        // 101 for field 1.
        for (int i = 0; i < c.items; ++i) w.settings.RepairDetaileMap->Add(100 + i, i);
        auto editor = w.Editor();
        EXPECT_EQ(editor->GetValue(), c.text) << c.items;
        EXPECT_EQ(Flags(*editor), c.flags) << c.items;
        EXPECT_FALSE(editor->IsReadOnly());
    }
}

TEST(pe_bp_table_map, TheJuxtapositionGetsTheMapAndAConfirmationTellsTheDesignerOnce) {
    MapWorld w;
    // The table set on the view is the one the dialog must receive, here 70.
    w.view.SetNodeID({70});
    auto editor = w.Editor();
    editor->EditButtonClick();
    ASSERT_EQ(w.calls.size(), 1u);
    EXPECT_EQ(w.calls[0].fields, w.settings.RepairDetaileMap->bp_fields);
    EXPECT_EQ(w.calls[0].count, 5);
    EXPECT_EQ(w.calls[0].map, w.settings.RepairDetaileMap);
    EXPECT_EQ(w.calls[0].table, 70);
    EXPECT_EQ(w.designer->modified, 1);
    // The dialog added one item, which is enough for the text to change.
    EXPECT_EQ(editor->GetValue(), "настроено");

    // The dialog now adds nothing and returns false, so the designer's count must stay at 1.
    w.confirm = false;
    editor->EditButtonClick();
    EXPECT_EQ(w.designer->modified, 1);

    editor->ClearValue();
    EXPECT_EQ(w.settings.RepairDetaileMap->Count(), 0);
    EXPECT_EQ(w.designer->modified, 2);
    EXPECT_EQ(editor->GetValue(), "");
}

TEST(pe_bp_table_map, AnObjectWithoutTheMapIsAnAssertionNamingTheUnit) {
    MapWorld w;
    kiv::TPropertyEditorEnv env;
    env.objects = {&w.view};
    env.prop_name = "NodeID";
    try {
        // The object is the right one and only the property name differs. No dialog is passed,
        // since the creation has to fail before one could run.
        TBpFieldMapPropertyEditorFactory(nullptr).CreatePropertyEditor(env);
        ADD_FAILURE() << "no assertion";
    } catch (const kiv::EAssertionFailed& e) {
        EXPECT_NE(e.Message().find("pe_bp_table_map"), std::string::npos) << e.Message();
    }
}

}  // namespace
}  // namespace buildup
