// The editor of one events-directory row: its text through the value selector, the pick, the
// clear, and what it does without the selector or the settings.
#include "modules/buildup/design/pe_bp_event_row.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "../EventDoubles.h"

namespace buildup {
namespace {

// An object of the designer's sheets that carries an event row.
class TRowHolder : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject* BpParams READ BpParams)
    Q_PROPERTY(buildup::TDesignEventRowID* EventRow READ EventRow)
public:
    // The settings pointer is handed out unchanged as BpParams, so a null one gives an object that
    // has the property but nothing behind it.
    explicit TRowHolder(QObject* settings) : settings_(settings) {}
    QObject* BpParams() const { return settings_; }
    TDesignEventRowID* EventRow() { return &row_; }
    double id = 0;

private:
    QObject* settings_;
    // The row has no number of its own here: both lambdas go through this to id. A test can
    // therefore set holder.id directly and the row sees it at once, and a write by the editor
    // shows up in holder.id.
    TDesignEventRowID row_{[this] { return id; }, [this](double v) { id = v; }};
};

struct RowWorld : test::EventWorld {
    TRowHolder holder{&settings};
    // Row 41 has a text, row 42 has an empty one and row 43 is left out, which gives the text test
    // three different answers to look up.
    RowWorld() { selector->texts = {{41, "В ремонт"}, {42, ""}}; }
    kiv::ComPtr<kiv::IPropertyEditor> Editor() {
        return TEventRowIDPropertyEditorFactory(world.kernel.Get()).CreatePropertyEditor(Env(&holder, "EventRow"));
    }
};

uint32_t Flags(kiv::IPropertyEditor& editor) {
    kiv::TPropOptions options;
    editor.GetOptions(options);
    return options.flags;
}

// The extra 64 in the flags depends on the id being 0, not on the text. Rows 42 and 43 show the
// same "<не настроено>" as row 0, yet their flags stay at 256.
TEST(pe_bp_event_row, TextAndHighlightByTheRow) {
    struct Case {
        double row;
        const char* text;
        uint32_t flags;
    };
    const Case cases[] = {
        {0, "<не настроено>", 256 + 64},
        {41, "В ремонт", 256},
        {42, "<не настроено>", 256},  // a row without text
        {43, "<не настроено>", 256},  // a row the selector cannot have
    };
    for (const Case& c : cases) {
        RowWorld w;
        w.holder.id = c.row;
        auto editor = w.Editor();
        EXPECT_EQ(editor->GetValue(), c.text) << c.row;
        EXPECT_EQ(Flags(*editor), c.flags) << c.row;
        // The text must also end up in the row object's cache, not only in the editor.
        EXPECT_EQ(w.holder.EventRow()->cache, c.text) << c.row;
        EXPECT_FALSE(editor->IsReadOnly());
    }
    RowWorld w;
    w.holder.id = 41;
    // The editor is dropped at once, since creating it is enough to make it ask the selector. The
    // pair is table 5, field 3, the same two numbers the pick test finds as table_id and field_id.
    w.Editor();
    ASSERT_FALSE(w.selector->asked.empty());
    EXPECT_EQ(w.selector->asked.back(), (std::pair<double, double>{5, 3}));
}

TEST(pe_bp_event_row, PickAndClearTellTheDesignerOnceEach) {
    RowWorld w;
    auto editor = w.Editor();
    kiv::TAvalResItem item;
    // Only rec_id is filled in, so the text shown after the pick has to come from the selector's
    // texts for row 41 and not from the picked item.
    item.rec_id = 41;
    w.selector->answer = {item};
    editor->EditButtonClick();
    ASSERT_EQ(w.selector->picks.size(), 1u);
    ASSERT_EQ(w.selector->picks[0].size(), 1u);
    EXPECT_EQ(w.selector->picks[0][0].table_id, 5);
    EXPECT_EQ(w.selector->picks[0][0].field_id, 3);
    EXPECT_EQ(w.selector->modes, std::vector<int32_t>{0});
    EXPECT_EQ(w.holder.id, 41);
    EXPECT_EQ(editor->GetValue(), "В ремонт");
    EXPECT_EQ(w.designer->modified, 1);

    // The answer still holds row 41, which is also the current id, so it is the unchanged count of
    // 1 that proves the cancel.
    w.selector->confirm = false;  // cancelled: nothing changes
    editor->EditButtonClick();
    EXPECT_EQ(w.holder.id, 41);
    EXPECT_EQ(w.designer->modified, 1);

    editor->ClearValue();
    EXPECT_EQ(w.holder.id, 0);
    EXPECT_EQ(editor->GetValue(), "<не настроено>");
    EXPECT_EQ(w.designer->modified, 2);
    editor->ClearValue();  // already clear: no change to tell
    EXPECT_EQ(w.designer->modified, 2);

    // An empty pick clears.
    w.holder.id = 41;
    // The id was just set to 41 behind the editor's back without telling the designer, so the step
    // from 2 to 3 belongs to this pick alone.
    w.selector->confirm = true;
    w.selector->answer.clear();
    editor->EditButtonClick();
    EXPECT_EQ(w.holder.id, 0);
    EXPECT_EQ(w.designer->modified, 3);
}

TEST(pe_bp_event_row, WithoutTheSelectorReadOnlyAndToldOnce) {
    RowWorld w;
    // The component has to go before Editor() runs, because the read-only state is checked right
    // after creation. Row 41 would have a text, so the unset text below comes from the absent
    // selector.
    w.world.kernel->components.erase("avaluable_values");
    w.holder.id = 41;
    auto editor = w.Editor();
    EXPECT_TRUE(editor->IsReadOnly());
    EXPECT_EQ(editor->GetValue(), "<не настроено>");
    try {
        editor->EditButtonClick();
        ADD_FAILURE() << "no message";
    } catch (const kiv::Exception& e) {
        EXPECT_EQ(e.Message(), "Компонент \"avaluable_values\" недоступен в этой сборке");
    }
    // The same editor is clicked again: the message was given at the first click, and the second
    // one passes silently without touching the row.
    EXPECT_NO_THROW(editor->EditButtonClick());
    EXPECT_EQ(w.holder.id, 41);
    EXPECT_EQ(w.designer->modified, 0);
}

TEST(pe_bp_event_row, AnObjectWithoutThePropertyOrTheSettingsIsAnAssertionNamingTheUnit) {
    RowWorld w;
    QObject plain;
    TRowHolder orphan(nullptr);
    struct Case {
        QObject* object;
        const char* prop;
    };
    // The three causes are an object with no such property, a holder whose BpParams is null, and a
    // complete holder asked for an unknown name. The environment is filled by hand so that object
    // and name can vary separately.
    for (const Case& c : {Case{&plain, "EventRow"}, Case{&orphan, "EventRow"}, Case{&w.holder, "Missing"}}) {
        kiv::TPropertyEditorEnv env;
        env.objects = {c.object};
        env.prop_name = c.prop;
        try {
            TEventRowIDPropertyEditorFactory(w.world.kernel.Get()).CreatePropertyEditor(env);
            ADD_FAILURE() << c.prop;
        } catch (const kiv::EAssertionFailed& e) {
            EXPECT_NE(e.Message().find("pe_bp_event_row"), std::string::npos) << e.Message();
        }
    }
}

}  // namespace
}  // namespace buildup

#include "pe_bp_event_rowTest.moc"
