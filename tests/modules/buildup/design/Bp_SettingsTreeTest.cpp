/*
 * Runs the settings tree inside a real page model and compares three things that have to stay in
 * step: the tree's nodes, the entries of the settings' table list, and what the inspector and data
 * model doubles record. Each test calls Open first, which loads a node's settings and lets the
 * model build the tree from them. Additions, removals and property writes then go through the tree
 * or its nodes, and the checks read the settings behind them. The last test saves and loads the
 * result into a second model, so the changes have to survive in stored form.
 */
#include "modules/buildup/design/Bp_SettingsTree.h"

#include <gtest/gtest.h>

#include <QVariant>
#include <algorithm>
#include <QWidget>
#include <string>
#include <utility>
#include <vector>

#include "../PageWorld.h"

namespace buildup {
namespace {

using test::kFullNode;

// The full content's three equipment tables; the tree knows the first two.
constexpr double kEquipment[] = {800, 810, 820};

// The fixture inherits the doubles from PageWorld, so they exist before the model is built and
// outlive it.
class SettingsTreeTest : public ::testing::Test, protected test::PageWorld {
protected:
    // Only 800 and 810 get a name here; 820 is left unknown on purpose, which gives the tests an
    // entry whose node cannot be found. The model receives its save action before any load, so a
    // test can watch it become enabled.
    SettingsTreeTest() {
        world.tree->nodes[800] = {"Станки", "Проекты"};
        world.tree->nodes[810] = {"Прессы", "Проекты"};
        model.action_save = &save;
    }
    // Init has to come before the load, because it hands the model its context and the two parent
    // widgets. Without an argument the full node is loaded, the one with three equipment tables.
    void Open(double node = kFullNode) {
        model.Init(Global(), &inspectorParent, &tablesParent);
        model.LoadBpParameters(Node(node));
    }
    TBpSettingsTree& Tree() { return model.SettingsTree(); }
    // The cast is unchecked: the index must be below the tables node's Count().
    TGridNodeBpTables* TableNode(int i) { return static_cast<TGridNodeBpTables*>(Tree().TablesRoot()->Items(i)); }
    // Reads the ids from the tree's nodes, while EntryIds reads them from the settings' list.
    // Comparing the two shows that both hold the same tables in the same order.
    std::vector<double> NodeIds() {
        std::vector<double> ids;
        for (int i = 0; i < Tree().TablesRoot()->Count(); ++i) ids.push_back(TableNode(i)->FNodeId);
        return ids;
    }
    std::vector<double> EntryIds() {
        std::vector<double> ids;
        TBpTableInfoList& list = model.BpParams->TableInfoList();
        for (int i = 0; i < list.Count(); ++i) ids.push_back(list.GetItem(i)->FNodeID);
        return ids;
    }
    // Usable only once a data model has been made. Casting to a reference makes a wrong type throw
    // std::bad_cast instead of yielding a null pointer.
    test::ParamDatamodelDouble& Datamodel() {
        return dynamic_cast<test::ParamDatamodelDouble&>(*datamodels->made.at(0).Get());
    }
    // Returned by reference, so a test can also plant or clear what the inspector shows before the
    // step it checks.
    std::vector<QObject*>& Shown() { return Inspector(1).objects; }

    // Members are destroyed in reverse order, so the model declared below goes before these parent
    // widgets.
    QWidget inspectorParent, tablesParent;
    TBpParametersPageModel model;
};

TEST_F(SettingsTreeTest, TheTreeHoldsTheRootTheTablesAndOneNodePerEntry) {
    Open();
    TBuildupRootNode* root = Tree().Root();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->Text, "Наработка");
    // Pointer equality, not equal content: the root works on the model's own settings, so an edit
    // made through it reaches what is later saved.
    EXPECT_EQ(root->params, model.BpParams.get());
    EXPECT_EQ(root->designer, &model);
    ASSERT_EQ(root->Count(), 1);
    TGridNodeBpTables* tables = Tree().TablesRoot();
    EXPECT_EQ(root->Items(0), tables);
    EXPECT_EQ(tables->Text, "Таблицы с оборудованием");
    EXPECT_EQ(tables->ImageIndex(), 2);
    EXPECT_EQ(tables->NodeId(), 0);
    // A null TableInfo tells this grouping node apart from the nodes below it, each of which
    // points to its entry.
    EXPECT_EQ(tables->TableInfo, nullptr);
    EXPECT_TRUE(root->Expanded());
    EXPECT_TRUE(tables->Expanded());
    // A table the tree no longer has shows an empty name and stays in the list.
    const char* names[] = {"Станки", "Прессы", ""};
    ASSERT_EQ(tables->Count(), 3);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        TGridNodeBpTables* node = TableNode(i);
        TBpTableInfo* entry = model.BpParams->TableInfoList().GetItem(i);
        EXPECT_EQ(node->Text, names[i]);
        // The looked-up name is kept twice, in the node and in its entry, and both copies must
        // agree.
        EXPECT_EQ(entry->FText, names[i]);
        EXPECT_EQ(node->ImageIndex(), 6);
        EXPECT_EQ(node->FNodeId, kEquipment[i]);
        EXPECT_EQ(node->TableInfo, entry);
        // Entries share the model's one data model rather than each holding another.
        EXPECT_EQ(entry->SearchMethodList()->DataModel.Get(), model.FDataModel.Get());
    }
    EXPECT_EQ(EntryIds(), (std::vector<double>{800, 810, 820}));
    // Filling in names and building nodes while loading must not count as a user's change.
    EXPECT_FALSE(model.Modify());
    // The tree asked after each entry's node.
    for (const double id : kEquipment)
        EXPECT_NE(std::find(world.tree->asked.begin(), world.tree->asked.end(), std::pair{id, kiv::tmOptions(1)}),
                  world.tree->asked.end());
}

TEST_F(SettingsTreeTest, TheRootTellsItsCaptionsFormatAndName) {
    Open();
    TBuildupRootNode& root = *Tree().Root();
    EXPECT_EQ(root.GetObjectName(), "Наработка");
    kiv::TTranslationArray captions;
    root.GetTranslations(captions);
    const std::vector<std::pair<std::string, std::string>> expected{
        {"DayBeginning", "Начало суток"},
        {"EvantMap", "Сопоставление событий"},
        {"BuildupDataTable", "Расcчитанные данные по наработке"},
        {"RepairDetaileTable", "Расшифровка данных по видам ремонта"},
        {"StopDetaileTable", "Расшифровка данных по причинам останова"},
        {"NotInterruptedDetailTable", "Расшифровка по непрерывающим событиям"},
        {"NotInterruptedRepairDetailTable", "Расшифровка по непрерывающим событиям по видам ремонта"},
        {"ReservDetaileTable", "Расшифровка по непрерывающим в резерв событиям"},
        {"RepairSetup", "Настройка видов ремонта"},
        {"Movement", "Настройка перемещений"},
        {"SourceSetup", "Исходные данные"},
        {"WriteOff", "Признак списания"},
        {"EventDetailingSetup", "Связанное оборудование"},
    };
    // Stops the test on a wrong count, since the loop indexes both lists by the same i. The order
    // of the captions is therefore part of what is checked.
    ASSERT_EQ(captions.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(captions[i].name, expected[i].first);
        EXPECT_EQ(captions[i].translation, expected[i].second);
        // Every caption names a published property of the node.
        EXPECT_GE(root.metaObject()->indexOfProperty(expected[i].first.c_str()), 0) << expected[i].first;
    }
    kiv::ComPtr<kiv::IFormatPropertyReflection> formats;
    root.QueryInterface(kiv::IFormatPropertyReflection::IID, reinterpret_cast<void**>(formats.Put()));
    ASSERT_TRUE(formats);
    for (const char* name : {"DayBeginning", "EvantMap", "Movement", ""}) {
        SCOPED_TRACE(name);
        // The -1 values show whether the call wrote anything: "EvantMap" returns false and must
        // leave both fields at -1, while "DayBeginning" returns true and sets 404 and 4.
        kiv::TPropertyFormat format{-1, -1};
        const bool has = formats->GetPropertyFormat(name, format);
        EXPECT_EQ(has, std::string(name) == "DayBeginning");
        EXPECT_EQ(format.format_id, has ? 404 : -1);
        EXPECT_EQ(format.data_type, has ? 4 : -1);
    }
}

TEST_F(SettingsTreeTest, ANewNodeHighlightsTheEventMapAndTheSixMaps) {
    Open(test::kSmallNode);
    TBuildupRootNode& root = *Tree().Root();
    // Every expected value contains 256 because the root must add its bits to those passed in. For
    // "EvantMap" 64 | 256 gives 320; a plain assignment would give 64 and fail. "DayBeginning"
    // gets no bit and stays 256.
    const struct {
        const char* name;
        uint32_t flags;
    } cases[] = {
        {"Name", 1 | 256},
        {"Tag", 1 | 256},
        {"DayBeginning", 256},
        {"EvantMap", 64 | 256},
        {"BuildupDataTable", 64 | 256},
        {"RepairDetaileTable", 64 | 256},
        {"StopDetaileTable", 64 | 256},
        {"ReservDetaileTable", 64 | 256},
        {"NotInterruptedDetailTable", 64 | 256},
        {"NotInterruptedRepairDetailTable", 64 | 256},
        {"RepairSetup", 256},
        {"Movement", 256},
        {"WriteOff", 256},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        kiv::TPropOptions options;
        options.flags = 256;  // what the inspector passed stays
        root.GetPropOptions(c.name, options);
        EXPECT_EQ(options.flags, c.flags);
    }
}

TEST_F(SettingsTreeTest, DesignObjectsAreMadeOnceOverTheirMap) {
    Open();
    TBuildupRootNode& root = *Tree().Root();
    TBpParameters& p = *model.BpParams;
    const std::pair<const char*, TBpFieldMap*> maps[] = {
        {"BuildupDataTable", p.BuildupDataMap},
        {"RepairDetaileTable", p.RepairDetaileMap},
        {"StopDetaileTable", p.StopDetaileMap},
        {"ReservDetaileTable", p.ReservDetailMap},
        {"NotInterruptedDetailTable", p.NotInterruptedDetailMap},
        {"NotInterruptedRepairDetailTable", p.NotInterruptedRepairDetailMap},
    };
    for (const auto& [name, map] : maps) {
        SCOPED_TRACE(name);
        auto* first = root.property(name).value<TDesignBuildupTableMap*>();
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(first->FieldMap(), map);
        // A second read must give the same object, so a pointer taken from the first read still
        // refers to the object in use.
        EXPECT_EQ(root.property(name).value<TDesignBuildupTableMap*>(), first);
    }
    auto* repair = root.property("RepairSetup").value<TDesignRepairSetup*>();
    ASSERT_NE(repair, nullptr);
    EXPECT_EQ(repair->BpParams(), &p);
    EXPECT_EQ(root.property("RepairSetup").value<TDesignRepairSetup*>(), repair);
    EXPECT_NE(root.property("SourceSetup").value<TDesignBuildUpSourceSetup*>(), nullptr);
    EXPECT_NE(root.property("EventDetailingSetup").value<TDesignBuildUpEventDetailingSetup*>(), nullptr);
    // These three properties hand out the settings' own objects directly, with no design object in
    // between.
    EXPECT_EQ(root.property("EvantMap").value<TEventMap*>(), p.event_map);
    EXPECT_EQ(root.property("Movement").value<TMovement*>(), p.movement);
    EXPECT_EQ(root.property("WriteOff").value<TWriteOffList*>(), p.writeOff);
}

TEST_F(SettingsTreeTest, TheBeginningOfTheDayKeepsTheTimeOnly) {
    Open();
    TBuildupRootNode& root = *Tree().Root();
    // The whole days are dropped and the fraction kept: 1.75 is stored as 0.75, and 2.0 as 0.0,
    // which is midnight.
    const std::pair<double, double> cases[] = {{1.75, 0.75}, {0.25, 0.25}, {3.5, 0.5}, {2.0, 0.0}};
    for (const auto& [written, stored] : cases) {
        SCOPED_TRACE(written);
        // setProperty returns true only for a declared property that accepts the value. A misspelt
        // name would create a dynamic property and return false.
        ASSERT_TRUE(root.setProperty("DayBeginning", QVariant::fromValue(kiv::TDesignDateTime{written})));
        EXPECT_DOUBLE_EQ(model.BpParams->day_beginning, stored);
        EXPECT_DOUBLE_EQ(root.property("DayBeginning").value<kiv::TDesignDateTime>().value, stored);
    }
}

TEST_F(SettingsTreeTest, ATableNodeTellsItsCaptionsHiddenRowsAndFieldTypes) {
    Open();
    TGridNodeBpTables& node = *TableNode(1);
    EXPECT_EQ(node.GetObjectName(), "Таблицы с оборудованием");
    kiv::TTranslationArray captions;
    node.GetTranslations(captions);
    ASSERT_EQ(captions.size(), 3u);
    const char* names[] = {"SearchMethodList", "SearchMethodOffOn", "DetailingEventField"};
    const char* texts[] = {"Поиск вышестоящих", "Поиск включений/отключений", "Поле признак детализации событий"};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(captions[i].name, names[i]);
        EXPECT_EQ(captions[i].translation, texts[i]);
    }
    // The options start out empty here, so the flags found are exactly those the node itself sets.
    const std::pair<const char*, uint32_t> cases[] = {
        {"Name", 1}, {"Tag", 1}, {"TableID", 1}, {"SearchMethodList", 0}, {"DetailingEventField", 0}};
    for (const auto& [name, flags] : cases) {
        SCOPED_TRACE(name);
        kiv::TPropOptions options;
        node.GetPropOptions(name, options);
        EXPECT_EQ(options.flags, flags);
        std::vector<int32_t> types;
        node.GetSupportedDataTypes(name, types);
        // Only the event field restricts its data types, to 7. For the other names the list must
        // stay empty.
        EXPECT_EQ(types, std::string(name) == "DetailingEventField" ? std::vector<int32_t>{7} : std::vector<int32_t>{});
    }
    EXPECT_EQ(node.property("TableID").value<kiv::TDesignMetatreeNodeID>().value, 810);
    EXPECT_EQ(node.property("SearchMethodList").value<TBpSearchMethodList*>(), node.TableInfo->SearchMethodList());
    EXPECT_EQ(node.property("SearchMethodOffOn").value<TBpSearchMethodOffOn*>(), node.TableInfo->SearchMethodOffOn());
    ASSERT_TRUE(node.setProperty("DetailingEventField", QVariant::fromValue(TBpFieldID{42})));
    // The write lands in the entry, not in the node, so it is part of the settings that get saved.
    EXPECT_EQ(node.TableInfo->FDetailingEventField, 42);
}

TEST_F(SettingsTreeTest, TheSelectionDecidesWhatTheInspectorShowsAndWhichTableIsBound) {
    Open();
    struct Case {
        const char* what;
        kiv::TGridNode* node;
        std::vector<QObject*> shown;
        std::vector<std::pair<int32_t, double>> binds;
    };
    // The number bound is the id of the selected node: 820 for the third table, and 0 for the
    // tables node, whose NodeId is 0. The root binds nothing at all.
    const Case cases[] = {
        {"root", Tree().Root(), {Tree().Root()}, {}},
        {"tables", Tree().TablesRoot(), {}, {{1, 0}}},
        {"a table", TableNode(2), {TableNode(2)}, {{1, 820}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Without an object planted here, the empty list expected for the tables node would pass
        // even if the selection never cleared the inspector.
        Shown() = {model.path_setup.get()};  // something shown before
        Datamodel().binds.clear();
        Tree().SelectNode(c.node);
        EXPECT_EQ(Shown(), c.shown);
        EXPECT_EQ(Datamodel().binds, c.binds);
    }
    // The sheet becoming active shows the selected node again.
    Shown().clear();
    // The loop ended on the third table, so activating the sheet has to bring that node back into
    // the list just cleared.
    model.SetActiveSheet(psParamsEx);
    EXPECT_EQ(Shown(), std::vector<QObject*>{TableNode(2)});
    EXPECT_FALSE(model.Modify());
}

TEST_F(SettingsTreeTest, AddingATablePicksItOnce) {
    Open();
    picker->chosen = 510;
    Tree().AddTable();
    EXPECT_EQ(picker->filter, std::vector<int32_t>{12});
    // The dialog starts on the table remembered in the settings.
    EXPECT_EQ(picker->startedOn, model.BpParams->FPrevInOutTableID);
    EXPECT_EQ(NodeIds(), (std::vector<double>{800, 810, 820, 510}));
    EXPECT_EQ(EntryIds(), NodeIds());
    TGridNodeBpTables* added = TableNode(3);
    EXPECT_EQ(added->Text, "Результат");
    EXPECT_EQ(added->ImageIndex(), 6);
    TBpTableInfo* entry = model.BpParams->TableInfoList().GetItem(3);
    EXPECT_EQ(added->TableInfo, entry);
    EXPECT_EQ(entry->FText, "Результат");
    // An added entry needs its links at once, without a save and reload: both search objects point
    // to the list that holds the entry, and the field values point to the entry itself.
    EXPECT_EQ(entry->SearchMethodList()->TableInfoList, &model.BpParams->TableInfoList());
    EXPECT_EQ(entry->SearchMethodList()->DataModel.Get(), model.FDataModel.Get());
    EXPECT_EQ(entry->SearchMethodOffOn()->TableInfoList(), &model.BpParams->TableInfoList());
    EXPECT_EQ(entry->SearchMethodOffOn()->FieldValues()->table_info, entry);
    EXPECT_TRUE(model.Modify());
    EXPECT_TRUE(save.isEnabled());

    // The same table again, and a cancelled pick, change nothing.
    Tree().AddTable();
    // 511 is not in the list yet, so only the cancelled dialog can keep it out.
    picker->chosen = 511;
    picker->confirm = false;
    Tree().AddTable();
    EXPECT_EQ(NodeIds(), (std::vector<double>{800, 810, 820, 510}));
    EXPECT_EQ(EntryIds(), NodeIds());
}

TEST_F(SettingsTreeTest, RemovingTakesOnlyASelectedTable) {
    Open();
    // The casts give both pointers one common type, without which the braced list could not be
    // deduced.
    for (kiv::TGridNode* other : {static_cast<kiv::TGridNode*>(Tree().Root()),
                                  static_cast<kiv::TGridNode*>(Tree().TablesRoot())}) {
        Tree().SelectNode(other);
        Tree().RemoveTable();
        EXPECT_EQ(NodeIds(), (std::vector<double>{800, 810, 820}));
        EXPECT_FALSE(model.Modify());
    }
    Tree().SelectNode(TableNode(1));
    ASSERT_EQ(Shown(), std::vector<QObject*>{TableNode(1)});
    Tree().RemoveTable();
    EXPECT_EQ(NodeIds(), (std::vector<double>{800, 820}));
    EXPECT_EQ(EntryIds(), NodeIds());
    // Entry 820 moves from index 2 to 1. Each remaining node must still point to the entry at its
    // own position, not to the removed one.
    for (int i = 0; i < 2; ++i) EXPECT_EQ(TableNode(i)->TableInfo, model.BpParams->TableInfoList().GetItem(i));
    // The inspector must let go of the removed node, and the selection moves up to its parent.
    EXPECT_TRUE(Shown().empty());
    EXPECT_EQ(Tree().Selected(), Tree().TablesRoot());
    EXPECT_TRUE(model.Modify());
}

TEST_F(SettingsTreeTest, AddedAndRemovedTablesComeBackAfterASave) {
    UseStandInDatamodel();
    Open();
    picker->chosen = 510;
    Tree().AddTable();
    Tree().SelectNode(TableNode(0));
    Tree().RemoveTable();
    // Adding 510 gives 800, 810, 820, 510; removing index 0 leaves 810, 820, 510. Index 2 is
    // therefore the added table.
    TableNode(2)->SetDetailingEventField(TBpFieldID{33});
    TBpSearchMethod* up = TableNode(2)->SearchMethodList()->Append();
    up->SetTable(TTableNodeID{501});
    up->SetLink(TDataLink{2});
    model.SaveBpParameters();

    // A second model shares no settings objects with the first, so what it shows has to come from
    // the saved content.
    TBpParametersPageModel again;
    again.Init(Global(), &inspectorParent, &tablesParent);
    again.LoadBpParameters(Node(kFullNode));
    TGridNodeBpTables* tables = again.SettingsTree().TablesRoot();
    ASSERT_EQ(tables->Count(), 3);
    const double ids[] = {810, 820, 510};
    for (int i = 0; i < 3; ++i) EXPECT_EQ(static_cast<TGridNodeBpTables*>(tables->Items(i))->FNodeId, ids[i]);
    EXPECT_EQ(static_cast<TGridNodeBpTables*>(tables->Items(2))->Text, "Результат");
    TBpTableInfo* added = static_cast<TGridNodeBpTables*>(tables->Items(2))->TableInfo;
    EXPECT_EQ(added->FDetailingEventField, 33);
    ASSERT_EQ(added->SearchMethodList()->Count(), 1);
    EXPECT_EQ(added->SearchMethodList()->GetSearchMethod(0)->FTable, 501);
    EXPECT_EQ(added->SearchMethodList()->GetSearchMethod(0)->FLink, 2);
}

}  // namespace
}  // namespace buildup
