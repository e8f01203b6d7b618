/*
 * Drives a TBpParametersPageModel without its window, over the factories, storage, tree, picker
 * and configuration of PageWorld. A test usually calls Open, which runs Init to make the
 * inspectors and the data model and then loads one node's settings into BpParams; it then calls
 * the model as the page would and looks at what reached the doubles. Two results recur: the
 * modified state, mirrored in the save action, and the callbacks that ask the page to repaint.
 * Several tests build a second model over the same world or a world per case, so an inspector's
 * index depends on how many models were initialised before it.
 */
#include "modules/buildup/design/Bp_ParametersPageModel.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QWidget>
#include <string>
#include <vector>

#include "../PageWorld.h"
#include "rtl/core/nodes/core_consts.h"

namespace buildup {
namespace {

using test::Bytes;
using test::kEvents;
using test::kFullNode;
using test::kSmallNode;

// A page's model over the page's world of doubles.
class PageModelTest : public ::testing::Test, protected test::PageWorld {
protected:
    // Both are set before Init, because Init reads the stored inspector layouts through Config.
    PageModelTest() {
        model.Config = kiv::ComPtr<kiv::IConfiguration>(config.Get());
        model.action_save = &save;
    }
    // Init and LoadBpParameters of the node, as the window runs them.
    void Open(double node = kFullNode) {
        model.Init(Global(), &inspectorParent, &tablesParent);
        model.LoadBpParameters(Node(node));
    }

    // Declared before the model, so they are destroyed after it: a test that never calls Done
    // still has live parent widgets while the model is torn down.
    QWidget inspectorParent, tablesParent;
    TBpParametersPageModel model;
};

// The vector holds exactly one entry, so this also proves that opening hands the description to
// the data model once and not again when the node is loaded.
TEST_F(PageModelTest, TheDescriptionListsTheElevenParametersOfTheTable) {
    EXPECT_EQ(BpParamDescription(), test::InputParameters(11));
    Open();
    auto* paramModel = dynamic_cast<test::ParamDatamodelDouble*>(datamodels->made.at(0).Get());
    ASSERT_NE(paramModel, nullptr);
    EXPECT_EQ(paramModel->descriptions, std::vector<Bytes>{test::InputParameters(11)});
}

// The first inspector made sits on inspectorParent and shows path_setup; the second sits on
// tablesParent and starts without objects. The type names are compared as vectors, so the order of
// registration counts too.
TEST_F(PageModelTest, TheInspectorsGetTheirEditorsObjectsHostAndParents) {
    Open();
    ASSERT_EQ(inspectors->made.size(), 2u);
    EXPECT_EQ(inspectors->parents, (std::vector<QWidget*>{&inspectorParent, &tablesParent}));
    EXPECT_EQ(inspectors->Registered(0), (std::vector<std::string>{test::kStandardEditorType, "TBpTableFieldPath*"}));
    EXPECT_EQ(inspectors->Registered(1),
              (std::vector<std::string>{test::kStandardEditorType, "TTableNodeID", "TDataLink", "TBpValues*", "TDesingEventMapItem*",
                                        "TBpFieldMap*", "TBpFieldID", "TBpTableFieldPath*", "TDesignEventRowID*"}));
    EXPECT_EQ(Inspector(0).objects, std::vector<QObject*>{model.path_setup.get()});
    EXPECT_TRUE(Inspector(1).objects.empty());
    for (size_t n : {0u, 1u}) {
        // The model implements several interfaces, so the cast picks the address of the matching
        // base, which is what the inspector was given.
        EXPECT_EQ(Inspector(n).host, static_cast<kiv::IObjectInspectorHost*>(&model));
        EXPECT_EQ(Inspector(n).designer.Get(), static_cast<kiv::ICommonDesigner*>(&model));
    }
    // The data model's own editors go into the second inspector.
    ASSERT_EQ(datamodels->registrators.size(), 1u);
    // A cross-cast from the inspector to its registrator interface; the pointers are equal only if
    // the data model was handed this very inspector.
    EXPECT_EQ(datamodels->registrators[0], dynamic_cast<kiv::IPropertyEditorRegistrator*>(&Inspector(1)));
    EXPECT_EQ(model.FSelection.size(), 1u);
    EXPECT_EQ(model.BpParams->FKernel.Get(), world.kernel.Get());
}

// Two conditions are checked apart. Without a registrator from the inspector no data model is made
// at all; with one, but without the parameter interface on the data model, it is made and simply
// gets no description.
TEST_F(PageModelTest, WhatTheDatamodelGetsFollowsTheRegistratorAndItsInterface) {
    struct Case {
        bool registrators, paramModels;
        size_t datamodelsMade, descriptions;
    };
    for (const Case c : {Case{true, true, 1, 1}, Case{true, false, 1, 0}, Case{false, true, 0, 0}}) {
        SCOPED_TRACE(::testing::Message() << c.registrators << c.paramModels);
        // New factories for each case, so made[0] and Registered(0) belong to this case's model
        // and the counts start from zero.
        kiv::ComPtr<test::InspectorFactoryDouble> factory(new test::InspectorFactoryDouble);
        kiv::ComPtr<test::DatamodelFactoryDouble> dm(new test::DatamodelFactoryDouble);
        factory->registrators = c.registrators;
        dm->paramModels = c.paramModels;
        Offer("object_inspector", static_cast<kiv::IObjectInspectorFactory*>(factory.Get()));
        Offer("datamodel", static_cast<kiv::IDatamodelFactory*>(dm.Get()));
        TBpParametersPageModel one;
        one.Init(Global(), &inspectorParent, &tablesParent);
        EXPECT_EQ(dm->made.size(), c.datamodelsMade);
        auto* paramModel = dm->made.empty() ? nullptr : dynamic_cast<test::ParamDatamodelDouble*>(dm->made[0].Get());
        // No data model and a data model without the parameter interface both give a null pointer
        // here, and both count as zero descriptions.
        EXPECT_EQ(paramModel ? paramModel->descriptions.size() : 0u, c.descriptions);
        EXPECT_EQ(factory->Registered(0).empty(), !c.registrators);
        // GetDatamodel answers only on this sheet; without the switch the answer would be null in
        // all three cases and the check below would fail for the first two.
        one.SetActiveSheet(psParamsEx);
        kiv::ComPtr<kiv::IUnknown> answered;
        one.GetDatamodel(answered);
        EXPECT_EQ(answered != nullptr, c.datamodelsMade == 1);
    }
}

TEST_F(PageModelTest, TheDesignerAnswersSlotBySlot) {
    Open();
    kiv::ICommonDesigner& designer = model;
    EXPECT_EQ(designer.GetRoot(), model.path_setup.get());
    EXPECT_EQ(designer.GenerateID(), 0);
    EXPECT_FALSE(designer.ShowFunction("f"));
    // Filled beforehand to show that the call leaves the caller's list alone instead of clearing
    // it.
    std::vector<std::string> names{"kept"};
    designer.GetFunctionsName(names);
    EXPECT_EQ(names, std::vector<std::string>{"kept"});
    kiv::ComPtr<kiv::IScriptEditor> editor;
    designer.GetScriptEditor(editor);
    EXPECT_EQ(editor, nullptr);
    double node = 0;
    std::string name, caption;
    designer.GetDesignerInfo(node, name, caption);
    EXPECT_EQ(node, kFullNode);
    EXPECT_EQ(name, "Наработка оборудования");
    EXPECT_EQ(caption, "Модель данных наработки");
    // The data model only while "Дополнительные параметры" is the active sheet.
    for (const auto& [sheet, answers] :
         {std::pair{psInOutTable, false}, std::pair{psParamsEx, true}, std::pair{psForms, false}}) {
        model.SetActiveSheet(sheet);
        kiv::ComPtr<kiv::IUnknown> datamodel;
        designer.GetDatamodel(datamodel);
        EXPECT_EQ(datamodel.Get(), answers ? static_cast<kiv::IUnknown*>(model.FDataModel.Get()) : nullptr) << sheet;
    }
    EXPECT_FALSE(model.FModify);
}

// The steps run on one model, each starting from the state the last one left, so their order
// matters. SetModify(false) on a changed page must leave it modified: only a successful save takes
// the mark away.
TEST_F(PageModelTest, OnlyASaveClearsTheModifiedState) {
    // Comes before Open, because Init is what makes the data model.
    UseStandInDatamodel();
    Open();
    struct Step {
        const char* what;
        std::function<void()> run;
        bool modified;
    };
    const Step steps[] = {
        {"opened", [] {}, false},
        {"false on a clean page", [&] { model.SetModify(false); }, false},
        {"true", [&] { model.SetModify(true); }, true},
        {"false on a changed page", [&] { model.SetModify(false); }, true},
        {"saved", [&] { model.SaveBpParameters(); }, false},
        {"an editor's change", [&] { model.SetModified(); }, true},
        {"saved again", [&] { model.SaveBpParameters(); }, false},
        {"an inspector's change", [&] { model.PropertyChanged(); }, true},
    };
    for (const Step& step : steps) {
        step.run();
        // The save action has to follow the modified state at every step, not just at the end.
        EXPECT_EQ(model.Modify(), step.modified) << step.what;
        EXPECT_EQ(save.isEnabled(), step.modified) << step.what;
    }
}

// Changes only set need_update_inspectors, and the timer does the refresh. Six changes before the
// first tick therefore cost each inspector one refresh, and the second tick, finding the flag
// cleared, adds none.
TEST_F(PageModelTest, ChangesInBetweenGiveOneRefreshAtTheNextTick) {
    Open();
    // Taken after Open, so refreshes made while opening do not count.
    const int before0 = Inspector(0).refreshes, before1 = Inspector(1).refreshes;
    model.UpdateTimerTimer();
    EXPECT_EQ(Inspector(0).refreshes, before0);  // nothing asked for one
    for (int i = 0; i < 5; ++i) model.SetModified();
    model.PropertyChanged();
    model.UpdateTimerTimer();
    model.UpdateTimerTimer();
    EXPECT_EQ(Inspector(0).refreshes, before0 + 1);
    EXPECT_EQ(Inspector(1).refreshes, before1 + 1);
    EXPECT_FALSE(model.need_update_inspectors);
}

// A table the tree does not have is dropped, so both ids become 0. A tree that cannot answer
// proves nothing: the id is kept, the previous id stays 0 and the table is marked unconfirmed, so
// a passing outage does not cost the user a setting. In all three cases loading must not throw,
// must report the table once and must leave the page unmodified.
TEST_F(PageModelTest, TheEventsTableIsShownAsTheTreeTellsIt) {
    struct Case {
        const char* what;
        bool inTree, failing;
        double id, prevId;
        std::string text, hint;
        bool unconfirmed;
    };
    const Case cases[] = {
        {"present", true, false, kEvents, kEvents, "События", "Проекты\\События/События", false},
        {"deleted", false, false, 0, 0, "Таблица не найдена", "Таблица не найдена", false},
        {"a failing node service", true, true, kEvents, 0, "Сервис узлов недоступен", "Сервис узлов недоступен",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A world per case, since the case erases nodes, makes the service fail and saves over the
        // stored content.
        test::SettingsWorld w;
        test::AddEventsTable(w);
        if (!c.inTree) w.tree->nodes.erase(kEvents);
        w.tree->failing = c.failing;
        w.storage->contents[kFullNode] = test::FullContent();
        w.kernel->components["object_inspector"] =
            kiv::ComPtr<kiv::IUnknown>(static_cast<kiv::IObjectInspectorFactory*>(inspectors.Get()));
        TBpParametersPageModel one;
        int shown = 0;
        one.OnInOutTableShown = [&] { ++shown; };
        one.Init({kiv::ComPtr<kiv::IKivoraKernel>(w.kernel.Get())}, &inspectorParent, &tablesParent);
        ASSERT_NO_THROW(one.LoadBpParameters({kFullNode, 17, "Наработка", "Проекты", 0}));
        EXPECT_EQ(one.BpParams->FInOutTableID, c.id);
        EXPECT_EQ(one.BpParams->FPrevInOutTableID, c.prevId);
        EXPECT_EQ(one.InOutTableText(), c.text);
        EXPECT_EQ(one.InOutTableHint(), c.hint);
        EXPECT_EQ(one.BpParams->InOutTableUnconfirmed, c.unconfirmed);
        EXPECT_EQ(shown, 1);
        EXPECT_FALSE(one.Modify());
        // What is saved next keeps the events table the tree could not rule out.
        one.SaveBpParameters();
        TBpParameters reread;
        // The service answers again before the second load, so the id read back reflects what was
        // saved and not the outage: kEvents for the failing case, 0 for the deleted table.
        w.tree->failing = false;
        w.Bind(reread, kFullNode);
        reread.LoadParameters();
        EXPECT_EQ(reread.FInOutTableID, c.inTree ? kEvents : 0);
    }
}

// ShowTableNode changes both arguments in place. A table that is found becomes its own previous
// one (501, 0 turns into 501, 501), a missing one zeroes both, and an empty id or a failing
// service leaves the pair as it was, as with 0, 7 and 501, 3.
TEST_F(PageModelTest, StoredTableIdsAreCheckedAgainstTheTree) {
    struct Case {
        const char* what;
        double id, prevId;
        bool inTree, failing;
        double idAfter, prevAfter;
    };
    const Case cases[] = {
        {"none", 0, 7, true, false, 0, 7},
        {"present", 501, 0, true, false, 501, 501},
        {"deleted", 501, 501, false, false, 0, 0},
        {"a failing node service", 501, 3, true, true, 501, 3},
    };
    Open();
    for (const Case& c : cases) {
        if (!c.inTree) world.tree->nodes.erase(501);
        world.tree->failing = c.failing;
        double id = c.id, prevId = c.prevId;
        ASSERT_NO_THROW(model.ShowTableNode(id, prevId)) << c.what;
        EXPECT_EQ(id, c.idAfter) << c.what;
        EXPECT_EQ(prevId, c.prevAfter) << c.what;
        // Puts the node and the service back, so that no case inherits the deletion or the failure
        // of the one before.
        world.tree->nodes[501] = {"Источник", "Проекты"};
        world.tree->failing = false;
    }
}

// The ids are checked one by one: losing 502 and 511 clears the source and repair tables along
// with the previous source id, while 501 and 512 stay untouched.
TEST_F(PageModelTest, ADeletedSourceTableIsDroppedAtLoad) {
    // Erased before Open, because the check against the tree happens during the load.
    world.tree->nodes.erase(502);
    world.tree->nodes.erase(511);
    Open();
    EXPECT_EQ(model.BpParams->FDateTableID, 501);
    EXPECT_EQ(model.BpParams->FSrcTableID, 0);
    EXPECT_EQ(model.BpParams->FPrevSrcTableID, 0);
    EXPECT_EQ(model.BpParams->FRepairDetaileTableID, 0);
    EXPECT_EQ(model.BpParams->FStopDetaileTableID, 512);
    EXPECT_EQ(model.BpParams->FPrevStopDetaileTableID, 512);
}

// Clearing empties the id and the table side of all six links but keeps the previous id, which is
// where the picker then starts. The repaint count goes 1 after the clear, still 1 after a
// cancelled pick, and 2 after a confirmed one.
TEST_F(PageModelTest, AClearKeepsThePreviousTableForTheNextPick) {
    Open();
    int repaints = 0;
    // Attached after Open, so the repaints of the load are not counted.
    model.OnLinksChanged = [&] { ++repaints; };
    model.ClearInOutTable();
    EXPECT_EQ(model.BpParams->FInOutTableID, 0);
    EXPECT_EQ(model.BpParams->FPrevInOutTableID, kEvents);
    EXPECT_EQ(model.InOutTableText(), "");
    ASSERT_EQ(model.BpParams->FieldLinksList.Count(), 6);
    for (int32_t i = 0; i < 6; ++i) {
        const TFieldLinks& link = model.BpParams->FieldLinksList.GetItem(i);
        EXPECT_EQ(link.IDFieldTable, 0);
        EXPECT_EQ(LinkNameText(link.NameFieldTable), "");
        EXPECT_EQ(link.TypeFieldTable, 0);
    }
    EXPECT_TRUE(model.Modify());
    EXPECT_EQ(repaints, 1);

    picker->confirm = false;
    model.ChooseInOutTable();
    EXPECT_EQ(picker->startedOn, kEvents);
    EXPECT_EQ(picker->filter, std::vector<int32_t>{12});
    EXPECT_EQ(model.BpParams->FInOutTableID, 0);  // cancelled: nothing changes
    EXPECT_EQ(repaints, 1);

    picker->confirm = true;
    picker->chosen = kEvents;
    model.ChooseInOutTable();
    EXPECT_EQ(model.BpParams->FInOutTableID, kEvents);
    EXPECT_EQ(model.InOutTableText(), "События");
    // Choosing the table again fills the links once more: the first one, empty since the clear, is
    // back on its field.
    EXPECT_EQ(LinkNameText(model.BpParams->FieldLinksList.GetItem(0).NameFieldTable), "Дата");
    EXPECT_EQ(repaints, 2);
}

// The row is the grid's, counted from 1 below the header, while the index counts from 0 in the
// field list. Row 3 with index 5 therefore links item 2 to the sixth field, whose 300 characters
// are cut to 255.
TEST_F(PageModelTest, PickingAFieldLinksTheRow) {
    UseStandInDatamodel();
    Open();
    auto& fields = model.BpParams->FieldsStringList;
    ASSERT_EQ(fields.size(), 6u);
    const std::string longName(300, 'x');
    // Changed in the loaded list, so the last case meets a name longer than a link can hold.
    fields[5].name = longName;
    struct Case {
        int32_t row, index;
        std::string name;
        int32_t id, type;
    };
    const Case cases[] = {
        {1, 1, "Время", 602, 4},
        {2, 2, "Событие", 603, 6},
        {3, 5, std::string(255, 'x'), 606, 5},  // cut to what the link holds
    };
    for (const Case& c : cases) {
        // Saving first clears the modified state, so the check at the end of the loop is owed to
        // this pick alone.
        model.SaveBpParameters();
        model.PickField(c.row, c.index);
        const TFieldLinks& link = model.BpParams->FieldLinksList.GetItem(c.row - 1);
        EXPECT_EQ(LinkNameText(link.NameFieldTable), c.name) << c.row;
        EXPECT_EQ(link.IDFieldTable, c.id) << c.row;
        EXPECT_EQ(link.TypeFieldTable, c.type) << c.row;
        EXPECT_TRUE(model.Modify()) << c.row;
    }
    // The index is found again by comparing names, which is why row 3 gives -1 after the cut. Row
    // 7 lies past the six links and gives -1 as well.
    EXPECT_EQ(model.PickListIndex(1), 1);
    EXPECT_EQ(model.PickListIndex(4), 3);  // as loaded
    EXPECT_EQ(model.PickListIndex(3), -1);  // the cut name is none of the list's
    EXPECT_EQ(model.PickListIndex(7), -1);
}

// Six links and the header make 7 rows. An empty list still counts 2, the header and one blank
// row.
TEST_F(PageModelTest, TheGridsHaveAHeaderAndAtLeastOneRow) {
    struct Case {
        double node;
        int32_t links, forms;
    };
    for (const Case c : {Case{kFullNode, 7, 3}, Case{kSmallNode, 7, 2}}) {
        TBpParametersPageModel one;
        one.Init(Global(), &inspectorParent, &tablesParent);
        one.LoadBpParameters(Node(c.node));
        EXPECT_EQ(one.LinkRowCount(), c.links) << c.node;
        EXPECT_EQ(one.FormRowCount(), c.forms) << c.node;
        one.BpParams->FieldLinksList.Clear();
        EXPECT_EQ(one.LinkRowCount(), 2);
    }
}

// Row 0 holds the headings and rows 1 to 6 the links, with the calculated field in column 0 and
// the table's field in column 1. Row 7 is past the last link and must give empty text and image -1
// instead of reading beyond the list.
TEST_F(PageModelTest, LinkCellsShowNamesAndTypeImages) {
    Open();
    struct Case {
        int32_t col, row;
        std::string text;
        int32_t image;
    };
    const Case cases[] = {
        {0, 0, "Расчетное поле", -1},
        {1, 0, "Поле таблицы", -1},
        {1, 1, "Дата", 204},
        {1, 6, "Продолжительность события", 205},
        {0, 7, "", -1},
        {1, 7, "", -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(model.LinkCellText(c.col, c.row), c.text) << c.col << "," << c.row;
        EXPECT_EQ(model.LinkCellImage(c.col, c.row), c.image) << c.col << "," << c.row;
    }
    // Column 0 is compared with the loaded link itself, so the test does not repeat the calculated
    // field's name and type.
    const TFieldLinks& first = model.BpParams->FieldLinksList.GetItem(0);
    EXPECT_EQ(model.LinkCellText(0, 1), LinkNameText(first.NameFieldCalc));
    EXPECT_EQ(model.LinkCellImage(0, 1), kiv::getFieldTypeToImage(first.TypeFieldCalc));
}

TEST_F(PageModelTest, SavingStoresTheSettingsAndClearsTheMarks) {
    UseStandInDatamodel();
    Open();
    // Makes the settings differ from what was loaded, so equal content afterwards shows that the
    // save really wrote.
    model.ClearInOutTable();
    model.Saved = true;
    model.SaveBpParameters();
    EXPECT_EQ(world.storage->contents[kFullNode], model.BpParams->StoredContent());
    EXPECT_FALSE(model.Modify());
    EXPECT_FALSE(save.isEnabled());
    EXPECT_FALSE(model.Saved);

    // A refused save passes its exception on and leaves the page modified with the action enabled,
    // so the user can try again.
    world.storage->refuseSaves = true;
    model.SetModify(true);
    EXPECT_THROW(model.SaveBpParameters(), std::exception);
    EXPECT_TRUE(model.Modify());
    EXPECT_TRUE(save.isEnabled());
}

// With no registrator no data model is made, so nothing can rebuild the searches from objects; the
// stored bytes must come back exactly as they were loaded.
TEST_F(PageModelTest, SettingsLoadedWithoutADatamodelSaveTheirSearchesUnchanged) {
    inspectors->registrators = false;
    Open();
    ASSERT_EQ(model.FDataModel, nullptr);
    model.SetModify(true);
    model.SaveBpParameters();
    EXPECT_EQ(world.storage->contents[kFullNode], test::FullContent());
}

// The wizard writes straight into the settings it is given, and its return value tells the page
// whether to show them again. On false no callback fires and the page stays unmodified; on true
// each callback fires once.
TEST_F(PageModelTest, TheWizardRefreshesThePageOnlyWhenItMadeSomething) {
    Open();
    std::vector<double> nodes;
    bool made = false;
    model.TablesFormsWizard = [&](kiv::IKivoraKernel* kernel, const kiv::TNodeDescriptor& node, TBpParameters* s) {
        EXPECT_EQ(kernel, world.kernel.Get());
        EXPECT_EQ(s, model.BpParams.get());
        nodes.push_back(node.NodeID);
        if (made) s->FInOutTableID = 501;
        return made;
    };
    int shown = 0, rows = 0, repaints = 0;
    model.OnInOutTableShown = [&] { ++shown; };
    model.OnRowCountsChanged = [&] { ++rows; };
    model.OnLinksChanged = [&] { ++repaints; };
    model.action_table_wizardExecute();
    // The counters only go up, so a sum of zero means that none of the three callbacks ran.
    EXPECT_EQ(shown + rows + repaints, 0);
    EXPECT_FALSE(model.Modify());
    made = true;
    model.action_table_wizardExecute();
    EXPECT_EQ(nodes, (std::vector<double>{kFullNode, kFullNode}));
    EXPECT_EQ(model.InOutTableText(), "Источник");
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(rows, 1);
    EXPECT_EQ(repaints, 1);
    EXPECT_TRUE(model.Modify());
}

// The inspectors refer to the model as host and designer while the model holds the inspectors.
// Done has to undo both directions, or the references would keep each other alive.
TEST_F(PageModelTest, DoneLetsTheInspectorsAndTheDatamodelGo) {
    Open();
    model.Done();
    for (size_t n : {0u, 1u}) {
        EXPECT_EQ(Inspector(n).host, nullptr);
        EXPECT_EQ(Inspector(n).designer, nullptr);
        EXPECT_TRUE(Inspector(n).objects.empty());
        EXPECT_EQ(Inspector(n).RefCount(), 1) << "only the factory double holds it";
    }
    EXPECT_EQ(model.FDataModel, nullptr);
    // The model is a member of the fixture and not owned through its count, so zero means that
    // nobody still holds a reference when it is destroyed.
    EXPECT_EQ(model.RefCount(), 0);
}

// Each inspector has its own topic, and the different values 11 and 22 would reveal a swap on
// storing or on reading back.
TEST_F(PageModelTest, TheInspectorsLayoutsGoToTheirTopicsAndComeBack) {
    Open();
    Inspector(0).layout = 11;
    Inspector(1).layout = 22;
    model.StoreConfig();
    EXPECT_EQ(config->topics.at("InspectorConfiguration"), test::Item(1, test::I32(11)));
    EXPECT_EQ(config->topics.at("FTablesInspectorConfiguration"), test::Item(1, test::I32(22)));

    TBpParametersPageModel reopened;
    reopened.Config = kiv::ComPtr<kiv::IConfiguration>(config.Get());
    reopened.Init(Global(), &inspectorParent, &tablesParent);
    // The factory is shared, so the reopened model's inspectors are the third and fourth made, and
    // the unread model's first one below has index 4.
    EXPECT_EQ(Inspector(2).layout, 11);
    EXPECT_EQ(Inspector(3).layout, 22);

    // A configuration that cannot be read leaves the layouts as made, and the page opens.
    config->failing = true;
    TBpParametersPageModel unread;
    unread.Config = kiv::ComPtr<kiv::IConfiguration>(config.Get());
    EXPECT_NO_THROW(unread.Init(Global(), &inspectorParent, &tablesParent));
    EXPECT_EQ(Inspector(4).layout, 0);
}

}  // namespace
}  // namespace buildup
