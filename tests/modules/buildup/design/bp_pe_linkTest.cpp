// The search settings' pick-list editors: the table of a search method among the equipment tables,
// and the data link among the general links and those of the table concerned.
#include "modules/buildup/design/bp_pe_link.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../../../rtl/KernelDouble.h"
#include "../../../rtl/TableMetadataDouble.h"
#include "../DesignerDoubles.h"
#include "modules/buildup/design/bp_pe_table.h"

namespace buildup {
namespace {

using test::CountingDesigner;

// Two equipment tables (70 "Насосы", 80 "Двигатели") over the events table 5; the first has a
// search method.
struct SearchWorld {
    // The entries built below are handed the address of this member, so a SearchWorld has to stay
    // where it was constructed; a copy's entries would still refer to the list of the object it
    // was copied from.
    TBpTableInfoList tables;
    TBpTableInfo* pumps;
    TBpTableInfo* motors;
    TBpSearchMethod* method;
    // Counts the notifications in its modified member. Every Env of one world hands out this same
    // designer, so the count runs on across all editors a test creates.
    kiv::ComPtr<CountingDesigner> designer{new CountingDesigner};
    kiv::ComPtr<kiv::test::TKernelDouble> kernel = kiv::test::MakeKernelDouble();
    kiv::ComPtr<kiv::test::FactoryDouble> factory{new kiv::test::FactoryDouble};

    SearchWorld() {
        tables.InOutTableID = 5;
        pumps = tables.Add();
        pumps->FNodeID = 70;
        pumps->FText = "Насосы";
        motors = tables.Add();
        motors->FNodeID = 80;
        motors->FText = "Двигатели";
        for (TBpTableInfo* entry : {pumps, motors}) {
            // Both entries need the whole list: the editors offer the equipment tables from it and
            // take the events table from its InOutTableID. The on/off search is given its own
            // entry as well, since its links start from that entry's table.
            entry->SearchMethodList()->TableInfoList = &tables;
            entry->SearchMethodOffOn()->Init(&tables, entry);
        }
        method = pumps->SearchMethodList()->Append();
        // The metadata is found by this component name in the kernel. A test that erases the key
        // afterwards sees the editor work without the component.
        kernel->components["table_metadata"] =
            kiv::ComPtr<kiv::IUnknown>(static_cast<kiv::ITableFactory*>(factory.Get()));
    }
    // Table id's metadata with links to other.
    void Metadata(double id, double other, const std::vector<kiv::TLinkDescriptor>& links) {
        // Links are filed by direction: Metadata(90, 70, ...) gives table 90 links to table 70 and
        // nothing the other way round. A second call for the same id replaces the earlier
        // metadata, so one call has to carry all the links a case needs.
        auto* metadata = new kiv::test::MetadataDouble;
        metadata->id = id;
        metadata->links[other] = links;
        factory->tables[id] = metadata;
    }
    // Gives the editor its edited objects in the order passed, which matters to the link editor
    // because it writes to the first one.
    kiv::TPropertyEditorEnv Env(std::vector<QObject*> objects, const char* prop) {
        kiv::TPropertyEditorEnv env;
        env.objects = std::move(objects);
        env.prop_name = prop;
        env.designer = kiv::ComPtr<kiv::ICommonDesigner>(designer.Get());
        return env;
    }
};

// The two vectors run in parallel: texts[i] and images[i] come from the same row.
struct Rows {
    std::vector<std::string> texts;
    std::vector<int32_t> images;
};

Rows RowsOf(kiv::IPropertyPicklist& list) {
    Rows rows;
    for (int32_t i = 0; i < list.GetPickListCount(); ++i) {
        kiv::TPickListRow row;
        list.GetPickListRow(i, row);
        rows.texts.push_back(row.text);
        rows.images.push_back(row.image_index);
    }
    return rows;
}

// A result of -7 means the editor left the image alone, which a default of 0 could not show, since
// 0 is an image the general link rows really use.
int32_t ImageOf(kiv::IPropertyEditor& editor) {
    kiv::TPropOptions options;
    options.image_index = -7;  // left as passed unless the editor sets it
    editor.GetOptions(options);
    return options.image_index;
}

kiv::TLinkDescriptor Link(int32_t id, const char* name) {
    kiv::TLinkDescriptor link;
    link.id = id;
    link.name = name;
    return link;
}

// ---------------------------------------------------------------------------------------------

TEST(bp_pe_table, AMethodWithoutTableShowsNothingAndListsEveryEquipmentTable) {
    SearchWorld w;
    auto editor = TTableNodeIDPropertyEditorFactory(w.kernel.Get()).CreatePropertyEditor(w.Env({w.method}, "Table"));
    auto list = editor.As<kiv::IPropertyPicklist>();
    ASSERT_TRUE(list);
    EXPECT_EQ(editor->GetValue(), "");
    EXPECT_EQ(ImageOf(*editor), -7);
    const Rows rows = RowsOf(*list);
    EXPECT_EQ(rows.texts, (std::vector<std::string>{"Насосы", "Двигатели"}));
    EXPECT_EQ(rows.images, (std::vector<int32_t>{6, 6}));
    // The index is 0 although nothing is chosen, the same as for a pick of the first row. The
    // empty value and the untouched image are what tell the two states apart.
    EXPECT_EQ(list->PickListItemIndex(), 0);
    EXPECT_FALSE(editor->IsReadOnly());
    // Creating the editor and reading its rows must not mark the design as changed.
    EXPECT_EQ(w.designer->modified, 0);
}

TEST(bp_pe_table, APickWritesEveryMethodAndTellsTheDesignerOnce) {
    SearchWorld w;
    TBpSearchMethod* second = w.pumps->SearchMethodList()->Append();
    auto editor =
        TTableNodeIDPropertyEditorFactory(w.kernel.Get()).CreatePropertyEditor(w.Env({w.method, second}, "Table"));
    auto list = editor.As<kiv::IPropertyPicklist>();
    // Rows follow the order of the table list, so row 1 is the second entry, with node id 80.
    list->PickListClick(1);
    EXPECT_EQ(w.method->FTable, 80);
    EXPECT_EQ(second->FTable, 80);
    // Two methods were written but the designer hears of it once: the notification belongs to the
    // pick, not to the object.
    EXPECT_EQ(w.designer->modified, 1);
    EXPECT_EQ(editor->GetValue(), "Двигатели");
    EXPECT_EQ(ImageOf(*editor), 6);
    EXPECT_EQ(list->PickListItemIndex(), 1);

    // Clearing is an edit like a pick: it writes 0 to both methods and adds one more notification,
    // taking the count from 1 to 2.
    editor->ClearValue();
    EXPECT_EQ(w.method->FTable, 0);
    EXPECT_EQ(second->FTable, 0);
    EXPECT_EQ(w.designer->modified, 2);
}

TEST(bp_pe_table, ATableNoLongerListedIsDroppedSilently) {
    SearchWorld w;
    w.method->FTable = 99;
    auto editor = TTableNodeIDPropertyEditorFactory(w.kernel.Get()).CreatePropertyEditor(w.Env({w.method}, "Table"));
    // The id 99 is neither 70 nor 80, so it is already reset when the factory returns the editor,
    // before the test calls UpdateValue. The designer is not told, because the user changed
    // nothing.
    EXPECT_EQ(w.method->FTable, 0);
    EXPECT_EQ(w.designer->modified, 0);
    w.method->FTable = 70;
    editor->UpdateValue();
    // The counterpart of the drop: 70 is in the list, so the refresh keeps it and the value
    // becomes that table's name.
    EXPECT_EQ(w.method->FTable, 70);
    EXPECT_EQ(editor->GetValue(), "Насосы");
}

// ---------------------------------------------------------------------------------------------

TEST(bp_pe_link, ChoicesByTheTablesConcerned) {
    const kiv::TLinkDescriptor toPumps = Link(31, "Насос");
    const kiv::TLinkDescriptor toPumps2 = Link(32, "Резервный насос");
    const kiv::TLinkDescriptor toEvents = Link(41, "Событие");
    // One row of the table below. stored is the link id placed in the object beforehand; index,
    // value and image are what the editor should then report, with an image of -7 where it sets
    // none. When offOn is set, methodTable is not used.
    struct Case {
        const char* name;
        double methodTable;  // the search method's table, the metadata table of its links
        int32_t stored;
        bool offOn;  // the on/off search of the pumps instead
        std::vector<std::string> texts;
        std::vector<int32_t> images;
        int32_t index;
        std::string value;
        int32_t image;
    };
    // The two general rows come first, so the links of a table start at row 2. With links 31 and
    // 32 listed, a stored 32 gives index 3, while a stored 77 matches no row and falls back to row
    // 0. The general rows carry image 0 in the list, yet the editor itself sets no image for them.
    const Case cases[] = {
        {"a method without table: the general links",
         0,
         0,
         false,
         {"нет связи", "Элементы"},
         {0, 0},
         0,
         "нет связи",
         -7},
        {"a method over table 90 linked to the pumps",
         90,
         32,
         false,
         {"нет связи", "Элементы", "Насос", "Резервный насос"},
         {0, 0, 2131, 2131},
         3,
         "Резервный насос",
         2131},
        {"a stored link no longer there shows no link",
         90,
         77,
         false,
         {"нет связи", "Элементы", "Насос", "Резервный насос"},
         {0, 0, 2131, 2131},
         0,
         "нет связи",
         -7},
        {"the elements link",
         90,
         1,
         false,
         {"нет связи", "Элементы", "Насос", "Резервный насос"},
         {0, 0, 2131, 2131},
         1,
         "Элементы",
         -7},
        {"the on/off search: the pumps' links to the events",
         0,
         41,
         true,
         {"нет связи", "Элементы", "Событие"},
         {0, 0, 2131},
         2,
         "Событие",
         2131},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new world for each case keeps stored links and the notification count from carrying
        // over to the next one.
        SearchWorld w;
        // Both tables' metadata is registered in every case, so the links offered depend on the
        // edited object alone: table 90 to the pumps for a method, the pumps to the events table 5
        // for the on/off search.
        w.Metadata(90, 70, {toPumps, toPumps2});
        w.Metadata(70, 5, {toEvents});
        QObject* object = w.method;
        if (c.offOn) {
            object = w.pumps->SearchMethodOffOn();
            w.pumps->SearchMethodOffOn()->FLink = c.stored;
        } else {
            w.method->FTable = c.methodTable;
            w.method->FLink = c.stored;
        }
        auto editor = TLinkPropertyEditorFactory(w.kernel.Get()).CreatePropertyEditor(w.Env({object}, "Link"));
        editor->UpdateValue();
        auto list = editor.As<kiv::IPropertyPicklist>();
        ASSERT_TRUE(list);
        const Rows rows = RowsOf(*list);
        EXPECT_EQ(rows.texts, c.texts);
        EXPECT_EQ(rows.images, c.images);
        EXPECT_EQ(list->PickListItemIndex(), c.index);
        EXPECT_EQ(editor->GetValue(), c.value);
        EXPECT_EQ(ImageOf(*editor), c.image);
        EXPECT_EQ(w.designer->modified, 0);
    }
}

TEST(bp_pe_link, PickingWritesTheLinkIdToTheFirstObjectAndTellsTheDesigner) {
    SearchWorld w;
    w.Metadata(90, 70, {Link(31, "Насос")});
    w.method->FTable = 90;
    // Both methods start from link 1, so the second still holding 1 after the pick shows that it
    // was not written. This differs from the table editor, which writes all the edited objects.
    w.method->FLink = 1;
    TBpSearchMethod* second = w.pumps->SearchMethodList()->Append();
    second->FLink = 1;
    auto editor = TLinkPropertyEditorFactory(w.kernel.Get()).CreatePropertyEditor(w.Env({w.method, second}, "Link"));
    editor->UpdateValue();
    auto list = editor.As<kiv::IPropertyPicklist>();
    // Row 2 is the first link after the two general rows, here id 31.
    list->PickListClick(2);
    EXPECT_EQ(w.method->FLink, 31);
    EXPECT_EQ(second->FLink, 1);
    EXPECT_EQ(w.designer->modified, 1);
    EXPECT_EQ(ImageOf(*editor), 2131);
    list->PickListClick(0);
    EXPECT_EQ(w.method->FLink, 0);
    EXPECT_EQ(w.designer->modified, 2);
    // Written straight to the method, past the editor, so that ClearValue has a link to remove;
    // the designer's count therefore rises by one only for the clearing.
    w.method->FLink = 31;
    editor->ClearValue();
    EXPECT_EQ(w.method->FLink, 0);
    EXPECT_EQ(w.designer->modified, 3);
}

TEST(bp_pe_link, ATableWithoutMetadataRaisesAndKeepsTheGeneralChoices) {
    SearchWorld w;
    w.method->FTable = 91;
    w.method->FLink = 1;
    const kiv::TPropertyEditorEnv env = w.Env({w.method}, "Link");
    // Constructed directly instead of through the factory, so the test can call LinkList() on the
    // class itself. The constructor does not raise for the missing metadata; UpdateValue does.
    TLinkPropertyEditor editor(w.kernel.Get(), env);
    try {
        editor.UpdateValue();
        ADD_FAILURE() << "no error";
    } catch (const kiv::Exception& e) {
        EXPECT_EQ(e.Message(), "Отсутствуют метаданные таблицы 91");
    }
    // The failure is not remembered: asking for the index raises again, while GetValue below still
    // answers from the general choices.
    EXPECT_THROW(editor.PickListItemIndex(), kiv::Exception);
    ASSERT_EQ(editor.LinkList().size(), 2u);
    EXPECT_EQ(editor.LinkList()[1].caption, "Элементы");
    EXPECT_EQ(editor.GetValue(), "нет связи");
    // The failed refresh leaves the stored link as it was, even though the editor shows no link.
    EXPECT_EQ(w.method->FLink, 1);
}

// Without the metadata component the general choices serve, and the user hears of it once.
TEST(bp_pe_link, AnAbsentMetadataComponentIsToldOnce) {
    SearchWorld w;
    w.kernel->components.erase("table_metadata");
    w.method->FTable = 90;
    TLinkPropertyEditor editor(w.kernel.Get(), w.Env({w.method}, "Link"));
    try {
        editor.UpdateValue();
        ADD_FAILURE() << "no error";
    } catch (const kiv::Exception& e) {
        EXPECT_EQ(e.Message(), "Компонент \"table_metadata\" недоступен в этой сборке");
    }
    // The second refresh passes quietly, unlike the missing metadata of a single table, which
    // raises again when asked again.
    EXPECT_NO_THROW(editor.UpdateValue());
    EXPECT_EQ(editor.GetPickListCount(), 2);
}

}  // namespace
}  // namespace buildup
