// The editor of one events-directory row: its text through the value selector, the pick, the
// clear, and what it does without the selector or the settings.
#include "modules/buildup/pe_bp_event_row.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "DesignerDoubles.h"
#include "SettingsDoubles.h"

namespace buildup {
namespace {

using test::CountingDesigner;

// The texts of the events directory's rows, and the answer of the next pick.
class SelectorDouble : public kiv::TImplements<kiv::TInterfacedObject, kiv::IAvaluableValuesSelector> {
public:
    std::map<double, std::string> texts;
    bool confirm = true;
    kiv::TAvalRes answer;
    std::vector<kiv::TTableFieldPath> picks;
    std::vector<int32_t> modes;

    // Each call is logged before the answer is decided, so cancelled picks are recorded too. On a
    // cancel, values is left exactly as the caller passed it.
    bool SelectValues(const kiv::TTableFieldPath& association, const std::vector<kiv::TAvalFilterItem>&, int32_t mode,
                      double, kiv::TAvalRes& values) override {
        picks.push_back(association);
        modes.push_back(mode);
        if (confirm) values = answer;
        return confirm;
    }
    void GetDirectoryTexts(const kiv::TTableFieldPath&, const std::vector<double>&, std::vector<std::string>&) override {}
    // Gives one text per id in the order asked, with an empty string for an unknown id, so out
    // keeps the length of ids. The count check comes first because operator[] would insert the
    // missing key into texts.
    void GetReferenceTexts(double tableId, int32_t fieldId, const std::vector<double>& ids,
                           std::vector<std::string>& out) override {
        asked.push_back({tableId, static_cast<double>(fieldId)});
        out.clear();
        for (double id : ids) out.push_back(texts.count(id) ? texts[id] : std::string());
    }
    void SetParentWindow(QWidget*) override {}
    bool SelectFromValues(const QVariantList&, kiv::TAvalRes&, bool, double, int32_t) override { return false; }
    // The table and field of each GetReferenceTexts call, oldest first; the field id is widened to
    // double to fit the pair.
    std::vector<std::pair<double, double>> asked;
};

// An object of the designer's sheets that carries an event row.
class TRowHolder : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject* BpParams READ BpParams)
    Q_PROPERTY(buildup::TDesignEventRowID* EventRow READ EventRow)
public:
    // settings may be null: the last test builds such a holder to get an object with the row but
    // no settings.
    explicit TRowHolder(QObject* settings) : settings_(settings) {}
    QObject* BpParams() const { return settings_; }
    TDesignEventRowID* EventRow() { return &row_; }
    double id = 0;

private:
    QObject* settings_;
    // Reads and writes of the row go through these callbacks to the public id, so a test can set
    // the row or see its change there. They capture this, which stays valid because a QObject
    // cannot be copied or moved.
    TDesignEventRowID row_{[this] { return id; }, [this](double v) { id = v; }};
};

// The events table 5, whose field 3 is the event (a link to the directory 9's field 1).
struct RowWorld {
    test::SettingsWorld world;
    TBpParameters settings;
    TRowHolder holder{&settings};
    kiv::ComPtr<SelectorDouble> selector{new SelectorDouble};
    kiv::ComPtr<CountingDesigner> designer{new CountingDesigner};

    RowWorld() {
        world.Table(5, "События").Add(3, "Событие", 4);
        world.Bind(settings, 100);
        settings.FInOutTableID = 5;
        while (settings.FieldLinksList.Count() < 3) settings.FieldLinksList.Add();
        // The event field comes from the third link, index 2, so the loop above first makes sure
        // that three links exist. Together with FInOutTableID 5 this leads the editor to table 5,
        // field 3.
        settings.FieldLinksList.GetItem(2).IDFieldTable = 3;
        world.kernel->components["avaluable_values"] =
            kiv::ComPtr<kiv::IUnknown>(static_cast<kiv::IAvaluableValuesSelector*>(selector.Get()));
        // 42 is known with an empty text and 43 is not known at all; the double returns an empty
        // string for both.
        selector->texts = {{41, "В ремонт"}, {42, ""}};
    }
    kiv::ComPtr<kiv::IPropertyEditor> Editor() {
        kiv::TPropertyEditorEnv env;
        env.objects = {&holder};
        env.prop_name = "EventRow";
        env.designer = kiv::ComPtr<kiv::ICommonDesigner>(designer.Get());
        return TEventRowIDPropertyEditorFactory(world.kernel.Get()).CreatePropertyEditor(env);
    }
};

uint32_t Flags(kiv::IPropertyEditor& editor) {
    kiv::TPropOptions options;
    editor.GetOptions(options);
    return options.flags;
}

TEST(pe_bp_event_row, TextAndHighlightByTheRow) {
    struct Case {
        double row;
        const char* text;
        uint32_t flags;
    };
    // The extra 64 goes with id 0 only. Rows 42 and 43 show the same placeholder but keep 256,
    // since a row is chosen and merely has no text.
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
        // The shown text is also left in the row's cache, placeholder included.
        EXPECT_EQ(w.holder.EventRow()->cache, c.text) << c.row;
        EXPECT_FALSE(editor->IsReadOnly());
    }
    RowWorld w;
    w.holder.id = 41;
    // The editor is dropped at once without a call to GetValue, so the lookup checked below does
    // not depend on one.
    w.Editor();
    ASSERT_FALSE(w.selector->asked.empty());
    EXPECT_EQ(w.selector->asked.back(), (std::pair<double, double>{5, 3}));
}

TEST(pe_bp_event_row, PickAndClearTellTheDesignerOnceEach) {
    RowWorld w;
    auto editor = w.Editor();
    kiv::TAvalResItem item;
    item.rec_id = 41;
    w.selector->answer = {item};
    editor->EditButtonClick();
    ASSERT_EQ(w.selector->picks.size(), 1u);
    // The path given to the selector has a single step, the event field itself, and not the
    // directory it links to.
    ASSERT_EQ(w.selector->picks[0].size(), 1u);
    EXPECT_EQ(w.selector->picks[0][0].table_id, 5);
    EXPECT_EQ(w.selector->picks[0][0].field_id, 3);
    EXPECT_EQ(w.selector->modes, std::vector<int32_t>{0});
    EXPECT_EQ(w.holder.id, 41);
    EXPECT_EQ(editor->GetValue(), "В ремонт");
    EXPECT_EQ(w.designer->modified, 1);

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
    // A confirmed empty answer is not a cancel: it takes the id from 41 to 0 and counts as the
    // third change.
    w.selector->confirm = true;
    w.selector->answer.clear();
    editor->EditButtonClick();
    EXPECT_EQ(w.holder.id, 0);
    EXPECT_EQ(w.designer->modified, 3);
}

TEST(pe_bp_event_row, WithoutTheSelectorReadOnlyAndToldOnce) {
    RowWorld w;
    w.world.kernel->components.erase("avaluable_values");
    w.holder.id = 41;
    auto editor = w.Editor();
    EXPECT_TRUE(editor->IsReadOnly());
    // 41 has a text in the double, but without the component the editor cannot reach it.
    EXPECT_EQ(editor->GetValue(), "<не настроено>");
    try {
        editor->EditButtonClick();
        ADD_FAILURE() << "no message";
    } catch (const kiv::Exception& e) {
        EXPECT_EQ(e.Message(), "Компонент \"avaluable_values\" недоступен в этой сборке");
    }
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
    // Three separate gaps: plain has neither property, orphan has EventRow but null settings, and
    // the good holder is asked for a name it lacks. Each must fail at creation, before an editor
    // exists.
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
