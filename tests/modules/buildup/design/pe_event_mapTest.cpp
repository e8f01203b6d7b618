// The editor of a calculated state's events over an item of the settings' event map.
#include "modules/buildup/design/pe_event_map.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "../EventDoubles.h"

namespace buildup {
namespace {

// The base part is built first, so settings is ready when item is fetched. qobject_cast gives null
// for an object of another type, which the first test checks before using it.
struct MapWorld : test::EventWorld {
    TEventMapItem* item = qobject_cast<TEventMapItem*>(settings.event_map->GetItem(0));
    MapWorld() { selector->texts = {{41, "В ремонт"}, {42, "Плановый ремонт"}}; }
    kiv::ComPtr<kiv::IPropertyEditor> Editor() {
        return TEventMapPropertyEditorFactory(world.kernel.Get()).CreatePropertyEditor(Env(item, "EventMap"));
    }
};

uint32_t Flags(kiv::IPropertyEditor& editor) {
    kiv::TPropOptions options;
    editor.GetOptions(options);
    return options.flags;
}

TEST(pe_event_map, TextAndHighlightByTheMappedEvents) {
    struct Case {
        std::vector<double> events;
        bool silent;
        const char* text;
        uint32_t flags;
    };
    // The flags follow the map and the text follows the selector. An empty map gives 320, that is
    // 256 + 64; a mapped 41 gives 256 even when the silent selector leaves the same placeholder
    // text.
    const Case cases[] = {
        {{}, false, "<не настроено>", 320},
        {{41}, false, "В ремонт", 256},
        {{42, 41}, false, "Плановый ремонт, В ремонт", 256},
        {{41}, true, "<не настроено>", 256},  // the selector has no texts
    };
    for (const Case& c : cases) {
        MapWorld w;
        ASSERT_NE(w.item, nullptr);
        w.item->map = c.events;
        w.selector->silent = c.silent;
        auto editor = w.Editor();
        EXPECT_EQ(editor->GetValue(), c.text);
        EXPECT_EQ(Flags(*editor), c.flags);
    }
}

TEST(pe_event_map, PickAndClearTellTheDesignerOnceEach) {
    MapWorld w;
    auto editor = w.Editor();
    kiv::TAvalResItem a, b;
    a.rec_id = 42;
    b.rec_id = 41;
    w.selector->answer = {a, b};
    editor->EditButtonClick();
    EXPECT_EQ(w.selector->modes, std::vector<int32_t>{2});
    // The picked order is kept, not sorted: 42 comes before 41 in the map and in the joined text.
    EXPECT_EQ(w.item->map, (std::vector<double>{42, 41}));
    EXPECT_EQ(editor->GetValue(), "Плановый ремонт, В ремонт");
    EXPECT_EQ(w.designer->modified, 1);

    // A cancelled pick leaves the two events in place and must not reach the designer's counter.
    w.selector->confirm = false;
    editor->EditButtonClick();
    EXPECT_EQ(w.item->map.size(), 2u);
    EXPECT_EQ(w.designer->modified, 1);

    // A change made elsewhere shows at the next look.
    w.item->map.push_back(43);
    // 43 has no text in the selector, so it joins as an empty string and leaves the trailing
    // separator.
    EXPECT_EQ(editor->GetValue(), "Плановый ремонт, В ремонт, ");

    editor->ClearValue();
    EXPECT_TRUE(w.item->map.empty());
    EXPECT_EQ(editor->GetValue(), "<не настроено>");
    EXPECT_EQ(Flags(*editor), 320u);
    EXPECT_EQ(w.designer->modified, 2);
    // The map is already empty here, so the second clear changes nothing and the count stays at 2.
    editor->ClearValue();
    EXPECT_EQ(w.designer->modified, 2);
}

TEST(pe_event_map, WithoutTheSelectorReadOnlyAndToldOnce) {
    MapWorld w;
    w.world.kernel->components.erase("avaluable_values");
    w.item->map = {41};
    auto editor = w.Editor();
    EXPECT_TRUE(editor->IsReadOnly());
    EXPECT_EQ(editor->GetValue(), "<не настроено>");
    EXPECT_THROW(editor->EditButtonClick(), kiv::Exception);
    // The second click on the same editor must return quietly; the map keeps 41 and the designer
    // hears of no change.
    EXPECT_NO_THROW(editor->EditButtonClick());
    EXPECT_EQ(w.item->map, std::vector<double>{41});
    EXPECT_EQ(w.designer->modified, 0);
}

TEST(pe_event_map, AnObjectWithoutTheItemIsAnAssertionNamingTheUnit) {
    MapWorld w;
    kiv::TPropertyEditorEnv env;
    env.objects = {w.item};
    env.prop_name = "EventCalc";
    try {
        TEventMapPropertyEditorFactory(w.world.kernel.Get()).CreatePropertyEditor(env);
        // ADD_FAILURE records the failure without throwing, so the catch below cannot swallow it.
        ADD_FAILURE() << "no assertion";
    } catch (const kiv::EAssertionFailed& e) {
        EXPECT_NE(e.Message().find("pe_event_map"), std::string::npos) << e.Message();
    }
}

}  // namespace
}  // namespace buildup
