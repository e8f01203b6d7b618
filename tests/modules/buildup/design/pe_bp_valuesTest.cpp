// The value-list editor over an object with a data source and a field: the texts of directory rows,
// linked rows and plain values, the pick among the field's values, clearing, and the missing
// components.
#include "modules/buildup/design/pe_bp_values.h"

#include <gtest/gtest.h>

#include <map>

#include "../EventDoubles.h"
#include "rtl/standins/FormatManager.h"

namespace buildup {
namespace {

using namespace test;

// Table 40's fields: 1 a directory, 2 a link to table 70's field 9, 3 an amount, 4 a whole number.
constexpr int32_t kDirectory = 1, kLink = 2, kAmount = 3, kCount = 4;
constexpr double kTable = 40, kRefTable = 70;

// A data source that knows only the fields added to it. Field 99 is never added, so asking for it
// gives false and leaves the caller's info as it was.
class SourceDouble : public kiv::TImplements<kiv::TInterfacedObject, kiv::IDesignDatasource> {
public:
    std::map<int32_t, kiv::TDesignDataSourceFieldInfo> fields;
    int32_t GetID() override { return 1; }
    bool GetFieldInfo(int32_t fieldId, kiv::TDesignDataSourceFieldInfo& info) override {
        const auto it = fields.find(fieldId);
        if (it == fields.end()) return false;
        info = it->second;
        return true;
    }
    void Add(int32_t id, int32_t type, int32_t format = 0) {
        kiv::TDesignDataSourceFieldInfo& info = fields[id];
        info.id = id;
        info.table_id = kTable;
        info.data_type = type;
        info.format = format;
        // Only a link gets a target, field 9 of table 70. For other types the two ref members keep
        // their defaults.
        if (type == 6) {
            info.ref_table_id = kRefTable;
            info.ref_field_id = 9;
        }
    }
};

// What the settings tree inspects for an on/off search: a field of a data source and its values.
class ValuesHolder : public QObject {
    Q_OBJECT
    Q_PROPERTY(kiv::IUnknown* DataSource READ Source)
    Q_PROPERTY(int DataField MEMBER field)
    Q_PROPERTY(buildup::TBpValues* FieldValues READ Values WRITE SetValues)
public:
    kiv::ComPtr<kiv::IDesignDatasource> source;
    int field = 0;
    // The list object exists all the time; this flag decides whether the property shows it or
    // gives null.
    bool hasList = true;
    TBpValues list;

    kiv::IUnknown* Source() const { return source.Get(); }
    TBpValues* Values() { return hasList ? &list : nullptr; }
    // A null takes the list away and empties it, which is how a clear through the property shows
    // up in hasList. Otherwise the values are copied into the holder's own list, and the object
    // passed in is not kept.
    void SetValues(TBpValues* values) {
        hasList = values != nullptr;
        list.values = values ? values->values : QVariantList{};
    }
};

struct ValuesWorld {
    kiv::ComPtr<kiv::test::TKernelDouble> kernel = kiv::test::MakeKernelDouble();
    kiv::ComPtr<SelectorDouble> selector{new SelectorDouble};
    kiv::ComPtr<SourceDouble> source{new SourceDouble};
    kiv::ComPtr<CountingDesigner> designer{new CountingDesigner};
    ValuesHolder holder;

    ValuesWorld() {
        kernel->components["avaluable_values"] =
            kiv::ComPtr<kiv::IUnknown>(static_cast<kiv::IAvaluableValuesSelector*>(selector.Get()));
        kernel->components["format_manager"] = kiv::ComPtr<kiv::IUnknown>(kiv::CreateStandInFormatManager().Get());
        // The types choose how a value becomes text: -1 and 6 treat it as a row id to look up,
        // while 2 and 1 show the number itself, the amount with its thousands format.
        source->Add(kDirectory, -1);
        source->Add(kLink, 6);
        source->Add(kAmount, 2, kiv::kFormatThousands);
        source->Add(kCount, 1);
        // Row 2 is left out and row 4 has an empty text; both must show as "<...>", so that a
        // value without a text still takes its place in the line.
        selector->texts = {{1, "Пуск"}, {3, "Ремонт"}, {4, ""}};
        holder.source = kiv::ComPtr<kiv::IDesignDatasource>(source.Get());
    }
    // The environment points at the holder inside this world, so the editor must not outlive it.
    // Components and field are set up before this call, because the text is read from the editor
    // as soon as it exists.
    kiv::ComPtr<kiv::IPropertyEditor> Editor() {
        kiv::TPropertyEditorEnv env;
        env.objects = {&holder};
        env.prop_name = "FieldValues";
        env.designer = kiv::ComPtr<kiv::ICommonDesigner>(designer.Get());
        return TBpValuesPropertyEditorFactory(kernel.Get()).CreatePropertyEditor(env);
    }
};

TEST(pe_bp_values, EachFieldTypeShowsItsTextsJoinedWithEmptyOnesMarked) {
    const struct {
        const char* what;
        int field;
        QVariantList values;
        const char* text;
    } cases[] = {
        {"link, one row without text", kLink, {1.0, 2.0, 3.0}, "Пуск; <...>; Ремонт"},
        {"link, an empty text and a null value", kLink, {4.0, QVariant(), 1.0}, "<...>; <...>; Пуск"},
        {"directory", kDirectory, {3.0, 1.0}, "Ремонт; Пуск"},
        {"amount through its format", kAmount, {1234567.891, QString(), 2.5}, "1 234 567.89; <...>; 2.5"},
        {"whole numbers", kCount, {7.0}, "7"},
        {"no field", 0, {1.0}, ""},
        {"a field the source lacks", 99, {1.0}, ""},
        {"no values", kLink, {}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ValuesWorld w;
        w.holder.field = c.field;
        w.holder.list.values = c.values;
        auto editor = w.Editor();
        EXPECT_EQ(editor->GetValue(), c.text);
        kiv::TPropOptions options;
        editor->GetOptions(options);
        EXPECT_EQ(options.flags, 256u);
        // Even with no usable field the editor stays open for editing; only an absent list or
        // component makes it read-only.
        EXPECT_FALSE(editor->IsReadOnly());
    }
}

TEST(pe_bp_values, RowsAreNamedByTheirDirectoryOrTheLinkedField) {
    ValuesWorld w;
    w.holder.field = kLink;
    w.holder.list.values = {1.0};
    w.Editor();
    // A link's rows are named through the field it points to, table 70 field 9, and not through
    // its own table 40 field 2. Comparing the whole vector also proves that creating the editor
    // asked just once.
    EXPECT_EQ(w.selector->asked, (std::vector<std::pair<double, double>>{{kRefTable, 9}}));
    w.holder.field = kDirectory;
    // The second editor reads the field anew and takes the directory way, where the selector is
    // given the field itself, table 40 field 1.
    w.Editor();
    ASSERT_EQ(w.selector->directories.size(), 1u);
    ASSERT_EQ(w.selector->directories[0].size(), 1u);
    EXPECT_EQ(w.selector->directories[0][0].table_id, kTable);
    EXPECT_EQ(w.selector->directories[0][0].field_id, kDirectory);
}

TEST(pe_bp_values, APickReplacesTheValuesAsRowIdsOrAsValues) {
    // An answer item holds its value first and its row id third. Links and directories store the
    // row id: {"x", {}, 1} becomes 1.0 and is shown as "Пуск", the selector's text for row 1, so
    // "x" is dropped. Amounts store the value, so 10.0 and 20.5 go in as they are.
    const struct {
        const char* what;
        int field;
        int32_t mode;
        QVariantList before;
        kiv::TAvalRes answer;
        QVariantList after;
        const char* text;
    } cases[] = {
        {"link", kLink, 3, {1.0, 3.0}, {{QString("Ремонт"), {}, 3}, {QString("x"), {}, 1}}, {3.0, 1.0}, "Ремонт; Пуск"},
        {"directory", kDirectory, 2, {1.0}, {{{}, {}, 3}}, {3.0}, "Ремонт"},
        {"amount", kAmount, 3, {2.5}, {{10.0, {}, 0}, {20.5, {}, 0}}, {10.0, 20.5}, "10; 20.5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ValuesWorld w;
        w.holder.field = c.field;
        w.holder.list.values = c.before;
        w.selector->answer = c.answer;
        auto editor = w.Editor();
        editor->EditButtonClick();
        ASSERT_EQ(w.selector->picks.size(), 1u);
        ASSERT_EQ(w.selector->picks[0].size(), 1u);
        // The pick names the inspected field itself, in table 40, even for a link whose texts are
        // asked for through table 70.
        EXPECT_EQ(w.selector->picks[0][0].table_id, kTable);
        EXPECT_EQ(w.selector->picks[0][0].field_id, c.field);
        EXPECT_EQ(w.selector->modes, std::vector<int32_t>{c.mode});
        ASSERT_EQ(w.selector->given[0].size(), c.before.size());
        for (qsizetype i = 0; i < c.before.size(); ++i) {
            EXPECT_EQ(w.selector->given[0][i].value, c.before[i]);
            // The current list goes to the selector as the starting choice. A link value 1.0
            // arrives as value 1.0 with rec_id 1, while the amount 2.5 arrives with rec_id 0,
            // since it is no row.
            EXPECT_EQ(w.selector->given[0][i].rec_id, c.field == kAmount ? 0 : c.before[i].toDouble());
        }
        EXPECT_EQ(w.holder.list.values, c.after);
        EXPECT_EQ(editor->GetValue(), c.text);
        // Replacing a whole list counts as one change, however many values it brings.
        EXPECT_EQ(w.designer->modified, 1);
    }
}

TEST(pe_bp_values, CancelKeepsAndClearRemovesTheList) {
    ValuesWorld w;
    w.holder.field = kLink;
    w.holder.list.values = {1.0};
    auto editor = w.Editor();
    // A cancelled pick must leave both the list and the designer's count alone.
    w.selector->confirm = false;
    editor->EditButtonClick();
    EXPECT_EQ(w.holder.list.values, QVariantList{1.0});
    EXPECT_EQ(w.designer->modified, 0);

    editor->ClearValue();
    // Clearing takes the list itself away by writing null through the property, not just its
    // values. With nothing left to edit, the same editor turns read-only.
    EXPECT_FALSE(w.holder.hasList);
    EXPECT_EQ(editor->GetValue(), "");
    EXPECT_TRUE(editor->IsReadOnly());
    EXPECT_EQ(w.designer->modified, 1);
}

TEST(pe_bp_values, AnObjectWithoutAListIsReadOnly) {
    ValuesWorld w;
    w.holder.field = kLink;
    w.holder.hasList = false;
    auto editor = w.Editor();
    EXPECT_TRUE(editor->IsReadOnly());
    EXPECT_EQ(editor->GetValue(), "");
    // With no list the click ends quietly: no message, no pick and no change, unlike the first
    // click without a component.
    editor->EditButtonClick();
    EXPECT_TRUE(w.selector->picks.empty());
    EXPECT_EQ(w.designer->modified, 0);
}

TEST(pe_bp_values, AnAbsentComponentMakesItReadOnlyAndIsToldOnce) {
    // Either component alone is enough to block editing. The field is a link, whose texts come
    // from the selector, and still the absence of "format_manager" makes the editor read-only.
    for (const char* missing : {"avaluable_values", "format_manager"}) {
        SCOPED_TRACE(missing);
        ValuesWorld w;
        // The component is removed before the editor is created, so the editor starts out without
        // it.
        w.kernel->components.erase(missing);
        w.holder.field = kLink;
        w.holder.list.values = {1.0};
        auto editor = w.Editor();
        EXPECT_TRUE(editor->IsReadOnly());
        try {
            editor->EditButtonClick();
            ADD_FAILURE() << "nothing told";
        } catch (const kiv::Exception& e) {
            EXPECT_EQ(std::string(e.what()), std::string("Компонент \"") + missing + "\" недоступен в этой сборке");
        }
        EXPECT_NO_THROW(editor->EditButtonClick());
        // Neither the click that threw nor the silent one after it may reach the selector, which
        // is still there when only "format_manager" is gone.
        EXPECT_TRUE(w.selector->picks.empty());
        EXPECT_EQ(w.holder.list.values, QVariantList{1.0});
        EXPECT_EQ(w.designer->modified, 0);
    }
}

}  // namespace
}  // namespace buildup

#include "pe_bp_valuesTest.moc"
