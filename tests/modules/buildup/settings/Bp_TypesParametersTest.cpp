// The settings of a build-up node against the content written out by hand: the defaults of an
// empty or unreadable content, a full content read item by item and saved to the very bytes it
// came from (with and without a design data model), the odd contents the reader meets, a second
// load on the same object, the storage's refusal, the tree's answers about the events table, the
// field lookups and the matching of the events table's fields.
#include <gtest/gtest.h>

#include <algorithm>

#include "../../../rtl/tools/TempLog.h"
#include "../NodeContent.h"
#include "platform/text/CodePages.h"
#include "rtl/core/params/VarKinds.h"
#include "rtl/standins/Datamodel.h"
#include "rtl/tools/errors/ErrorChecks.h"

namespace buildup {
namespace {

using namespace test;

// Runs the settings model against storage, tree, tables and kernel kept in memory. gtest builds a
// new fixture for each test, so a content, stamp or failure flag set in one test does not reach
// the next.
class Settings : public ::testing::Test {
protected:
    void SetUp() override {
        AddEventsTable(world);
        world.storage->contents[kFullNode] = FullContent();
        world.storage->contents[kSmallNode] = SmallContent();
        // The empty node is entered with no bytes, so that reading it succeeds. A node left out of
        // the storage, such as 12345 below, is the different case of a read that fails.
        world.storage->contents[kEmptyNode] = {};
    }
    // A model of the node, loaded.
    std::unique_ptr<TBpParameters> Loaded(double node) {
        // Bind comes first because the load needs the kernel and the node id. The model is
        // returned by pointer and not moved, since its field maps keep pointers to its own
        // members.
        auto settings = std::make_unique<TBpParameters>();
        world.Bind(*settings, node);
        settings->LoadParameters();
        return settings;
    }
    // What the client log holds so far.
    std::string LogText() const { return kiv::test::TempLog::Read(log.LogFolder() + "Kiv.log"); }

    // The node whose content the tests replace with their own bytes; a test that leaves it alone
    // gets the defaults.
    static constexpr double kEmptyNode = 902;
    // Declared ahead of the world, so it is destroyed after it and the log folder is still there
    // while the world is taken down.
    kiv::test::TempLog log;
    SettingsWorld world;
};

// The state each load without a usable content must end in. An ASSERT here leaves only this
// function, so the calling test goes on after a failure.
void ExpectDefaults(TBpParameters& s) {
    ASSERT_EQ(s.FieldLinksList.Count(), 6);
    // The last code is 20 and not 5, so a link's code must not be used as its index in the list.
    const int32_t codes[] = {0, 1, 2, 3, 4, 20};
    const char* captions[] = {
        "Дата", "Время", "Событие", "Вид ремонта", "Причина останова", "Продолжительность события"};
    // The types a field of the events table must have to be linked by SinhronizeEvents, in the
    // order of the codes.
    const int32_t types[] = {4, 4, 6, 6, 6, 5};
    for (int32_t i = 0; i < 6; ++i) {
        const TFieldLinks& l = s.FieldLinksList.GetItem(i);
        EXPECT_EQ(l.IDFieldCalc, codes[i]);
        EXPECT_EQ(LinkNameText(l.NameFieldCalc), captions[i]);
        EXPECT_EQ(l.TypeFieldCalc, types[i]);
        EXPECT_EQ(l.IDFieldTable, 0);
        EXPECT_EQ(LinkNameText(l.NameFieldTable), "");
    }
    ASSERT_EQ(s.EventLinksList.Count(), 8);
    // The states start at 1 because 0 is wsUnknown, which gets no link: entry 0 holds state 1 and
    // entry 7 holds state 8.
    for (int32_t i = 0; i < 8; ++i) {
        EXPECT_EQ(s.EventLinksList.GetItem(i).IDEventCalc, i + 1);
        EXPECT_EQ(LinkNameText(s.EventLinksList.GetItem(i).NameEventCalc), WorkStateCaption(TWorkState(i + 1)));
        EXPECT_EQ(LinkNameText(s.EventLinksList.GetItem(i).NameEventTable), "");
    }
    EXPECT_EQ(s.BpFormList.Count(), 0);
    for (const double id :
         {s.FInOutTableID, s.FDateTableID, s.FSrcTableID, s.FRepairTableID, s.FStopCauseTableID, s.FBuildupDataTableID,
          s.FRepairDetaileTableID, s.FStopDetaileTableID, s.FReservDetaileTableID, s.FNotInterruptedDetailTableID,
          s.FNotInterruptedRepairDetailTableID, s.RepairSetupTableID, s.DataBaseID()})
        EXPECT_EQ(id, 0);
    EXPECT_EQ(s.RepairReplacementWorkState, wsOutOfRepair);
    // The map has its four states from the start, so its count says nothing about what was loaded;
    // only the lists inside show it.
    ASSERT_EQ(s.event_map->Count(), 4);
    const TWorkState states[] = {wsWork, wsRepair, wsReserv, wsNotInterrupted};
    for (int32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(s.event_map->Get(i)->event, states[i]);
        EXPECT_TRUE(s.event_map->Get(i)->map.empty());
    }
    EXPECT_EQ(s.TableInfoList().Count(), 0);
    EXPECT_EQ(s.InsertionDateList->Count() + s.CalcCoeffList->Count() + s.LastRepairList->Count(), 0);
    // Filled even without an events table, because these captions belong to the states.
    // FieldsStringList, in contrast, depends on the table's metadata.
    EXPECT_EQ(s.EventsStringList.size(), 8u);
    // Falling back to the defaults counts as loaded too, also when the storage failed to give the
    // content.
    EXPECT_TRUE(s.ParametersLoaded);
}

TEST_F(Settings, ANewModelHasItsMapsBoundAndNoLinksYet) {
    TBpParameters s;
    EXPECT_FALSE(s.ParametersLoaded);
    // The six field links and the eight event links are made by the load and not by the
    // constructor, so code that indexes them needs a loaded model.
    EXPECT_EQ(s.FieldLinksList.Count(), 0);
    EXPECT_EQ(s.EventLinksList.Count(), 0);
    EXPECT_EQ(s.RepairReplacementWorkState, wsOutOfRepair);
    EXPECT_EQ(s.CalcCoeff, 1);
    EXPECT_EQ(s.event_map->Count(), 4);
    // Each map is paired with its field descriptions, their number and the model's table id it
    // belongs to.
    const struct {
        TBpFieldMap* map;
        const kiv::TFieldDescription* fields;
        int32_t count;
        double* table;
    } bound[] = {
        {s.BuildupDataMap, kiv::BuildupDataFields.data(), 27, &s.FBuildupDataTableID},
        {s.RepairDetaileMap, kiv::RepairDetaileFields.data(), 5, &s.FRepairDetaileTableID},
        {s.StopDetaileMap, kiv::StopDetaileFields.data(), 3, &s.FStopDetaileTableID},
        {s.NotInterruptedDetailMap, kiv::NotInterruptedDetailFields.data(), 7, &s.FNotInterruptedDetailTableID},
        {s.NotInterruptedRepairDetailMap, kiv::NotInterruptedRepairDetailFields.data(), 4,
         &s.FNotInterruptedRepairDetailTableID},
        {s.ReservDetailMap, kiv::ReservDetaileFields.data(), 3, &s.FReservDetaileTableID}};
    for (const auto& b : bound) {
        EXPECT_EQ(b.map->bp_fields, b.fields);
        EXPECT_EQ(b.map->bp_field_count, b.count);
        // The map keeps the address of the model's id and not a copy, so it sees the id that a
        // later load or edit puts there. The model must therefore stay at one address while its
        // maps are in use.
        EXPECT_EQ(b.map->table_id, b.table);
    }
    EXPECT_EQ(s.repairSpan->parent(), &s);
}

TEST_F(Settings, AnEmptyOrUnreadableContentGivesTheDefaults) {
    const Bytes full = FullContent();
    // Each case breaks the read in another place: nothing to read, no content at all, an item that
    // ends too early, and a nested stream that cannot be read.
    const struct {
        const char* what;
        double node;
        Bytes content;
    } cases[] = {
        {"empty content", kEmptyNode, {}},
        {"a node the storage fails on", 12345, {}},
        {"a content cut inside an item", kEmptyNode, Bytes(full.begin(), full.begin() + 30)},
        {"a nested item that is not a stream", kEmptyNode, Cat({Item(119), Item(202, Bytes{1, 200})})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Only the cases on the empty node put their bytes there. The failing node must stay out
        // of the storage, or its read would succeed.
        if (c.node == kEmptyNode) world.storage->contents[kEmptyNode] = c.content;
        auto s = Loaded(c.node);
        ExpectDefaults(*s);
        // A load never writes by itself here, so a content that could not be read is not replaced
        // by the defaults.
        EXPECT_EQ(world.storage->saves, 0);
    }
}

TEST_F(Settings, AFullContentLoadsItemByItem) {
    // A stamp of its own, so that a stamp left at its initial value would be noticed.
    world.storage->stamps[kFullNode] = 77;
    auto s = Loaded(kFullNode);
    EXPECT_EQ(s->contentStamp, 77);
    EXPECT_EQ(s->FInOutTableID, kEvents);
    EXPECT_FALSE(s->InOutTableUnconfirmed);
    // Listed in the same order as the expected ids below. Both arrays need ten entries, because
    // std::equal is given only the start of the second.
    const double ids[] = {s->FDateTableID,
                          s->FSrcTableID,
                          s->FRepairTableID,
                          s->FStopCauseTableID,
                          s->FBuildupDataTableID,
                          s->FRepairDetaileTableID,
                          s->FStopDetaileTableID,
                          s->FReservDetaileTableID,
                          s->FNotInterruptedDetailTableID,
                          s->FNotInterruptedRepairDetailTableID};
    const double expected[] = {501, 502, 503, 504, 510, 511, 512, 513, 514, 515};
    EXPECT_TRUE(std::equal(std::begin(ids), std::end(ids), std::begin(expected)));
    EXPECT_EQ(s->BuildupDataMap->Count(), 2);
    EXPECT_EQ(s->BuildupDataMap->FindSrc(11), 7002);
    EXPECT_EQ(s->NotInterruptedDetailMap->FindSrc(6), 7401);
    EXPECT_EQ(s->RepairSetupTableID, 520);
    EXPECT_EQ(s->RepairSetupTableLink, 3);
    // The four paths hold the field ids 1 to 4 in turn, so two paths exchanged by the reader would
    // show.
    EXPECT_EQ(s->RepairSetupRepairKindField.path.at(0).field_id, 1);
    EXPECT_EQ(s->RepairSetupItemField.path.at(0).field_id, 2);
    EXPECT_EQ(s->RepairSetupBeginRepairField.path.at(0).field_id, 3);
    EXPECT_EQ(s->RepairSetupEndRepairField.path.at(0).field_id, 4);
    EXPECT_EQ(s->RepairReplacementWorkState, wsRepair);

    // The links take the events table's fields from its metadata.
    ASSERT_EQ(s->FieldLinksList.Count(), 6);
    const char* names[] = {"Дата", "Время", "Событие", "Вид ремонта", "Причина останова", "Продолжительность события"};
    for (int32_t i = 0; i < 6; ++i) {
        const TFieldLinks& l = s->FieldLinksList.GetItem(i);
        EXPECT_EQ(l.IDFieldTable, 601 + i);
        EXPECT_EQ(LinkNameText(l.NameFieldTable), names[i]);
    }
    EXPECT_EQ(s->FieldLinksList.GetItem(2).TypeFieldTable, 6);
    // The directory of a link comes from the field's reference in the table metadata. The model's
    // three directory ids below repeat those of the links for the event, the repair kind and the
    // stop cause.
    EXPECT_EQ(s->FieldLinksList.GetItem(3).DirectoryID, kRepairDir);
    EXPECT_EQ(s->FDirEventsID, kEventsDir);
    EXPECT_EQ(s->FFieldDirEventsID, 1);
    EXPECT_EQ(s->FDirRepairID, kRepairDir);
    EXPECT_EQ(s->FDirStopCauseID, kStopDir);
    EXPECT_EQ(s->DataBaseID(), kDatabase);
    for (int32_t i = 0; i < 8; ++i)
        EXPECT_EQ(LinkNameText(s->EventLinksList.GetItem(i).NameEventTable), kEventNames[i]);
    // The search goes from the table's name back to the state: "Осмотр" stands at index 5, and the
    // result is the state's id 6, not the index.
    EXPECT_EQ(s->EventLinksList.GetIDEventByNameEventTable("Осмотр"), 6);

    ASSERT_EQ(s->BpFormList.Count(), 2);
    EXPECT_EQ(FormName(s->BpFormList.GetItem(0)), "Основная");
    ASSERT_EQ(s->BpFormList.GetItem(0).Fields->Count(), 2);
    const TBpFieldForm& column = s->BpFormList.GetItem(0).Fields->GetItem(1);
    EXPECT_EQ(column.FID, -12);
    EXPECT_EQ(column.ColumnWidth, 90);
    EXPECT_EQ(column.FName, "Число часов в работе общее");
    EXPECT_EQ(column.FType, 5);
    EXPECT_EQ(column.FKind, 1);
    EXPECT_EQ(s->BpFormList.GetItem(1).Fields->GetItem(0).FKind, 2);

    EXPECT_EQ(s->InsertionDateList->Count(), 1);
    ASSERT_EQ(s->CalcCoeffList->Count(), 2);
    // A path of two steps, which shows that the reader keeps the steps of one path together and
    // does not start a new path at each.
    EXPECT_EQ(s->CalcCoeffList->GetPath(1)->fields.path.size(), 2u);
    EXPECT_EQ(s->inheritedBanList->Count(), 1);
    ASSERT_EQ(s->LastRepairList->Count(), 1);
    EXPECT_EQ(s->LastRepairList->GetRepair(0)->repair_date.path.at(0).field_id, 16);

    EXPECT_EQ(s->day_beginning, 0.25);
    // Entry 1 is the one for wsRepair, as the order of the states in ExpectDefaults shows.
    EXPECT_EQ(s->event_map->Get(1)->map, (std::vector<double>{32, 33}));
    ASSERT_EQ(s->TableInfoList().Count(), 3);
    TBpTableInfo* first = s->TableInfoList().GetItem(0);
    EXPECT_EQ(first->FNodeID, 800);
    EXPECT_EQ(first->FDetailingEventField, 9);
    ASSERT_EQ(first->SearchMethodList()->Count(), 2);
    EXPECT_EQ(first->SearchMethodList()->GetSearchMethod(0)->FTable, 801);
    // The entries point back to the list and the table that own them. These links are not part of
    // the content, so the load has to set them.
    EXPECT_EQ(first->SearchMethodList()->TableInfoList, &s->TableInfoList());
    EXPECT_EQ(first->SearchMethodOffOn()->FLink, 4);
    const TBpFieldValues* values = first->SearchMethodOffOn()->FieldValues();
    EXPECT_EQ(values->field_id, 15);
    EXPECT_EQ(values->table_info, first);
    // ASSERT is used because the lines below index the list. The five values differ in kind, so
    // each way of storing a value is read at least once.
    ASSERT_EQ(values->values.size(), 5);
    // A null is kept as a value of its own; if it were dropped, the values after it would move up
    // by one.
    EXPECT_EQ(kiv::VarKind(values->values[0]), kiv::TVarKind::Null);
    EXPECT_EQ(values->values[1].toInt(), 7);
    EXPECT_EQ(kiv::VarKind(values->values[2]), kiv::TVarKind::Date);
    // The half is kept, so a date does not lose its time part on the way through the content.
    EXPECT_EQ(kiv::VarNumber(values->values[2]), 45000.5);
    EXPECT_EQ(values->values[3].toDouble(), 2.5);
    EXPECT_EQ(values->values[4].toString(), QStringLiteral("Вкл"));
    EXPECT_EQ(s->TableInfoList().GetItem(2)->SearchMethodList()->Count(), 1);
    ASSERT_EQ(s->writeOff->Count(), 1);
    EXPECT_EQ(s->writeOff->GetWriteOff(0)->mTable, 830);
    EXPECT_TRUE(s->repairSpan->IsChecked());
    EXPECT_EQ(s->repairSpan->FilterNode().value, 840);
    EXPECT_EQ(s->eventDetailingTableID, 850);
    EXPECT_EQ(s->eventDetailingLink, 1);
    EXPECT_EQ(s->eventDetailingItemField, 2);
    EXPECT_EQ(s->eventDetailingEventField, 3);
    EXPECT_EQ(s->movement->m_table, 860);
    EXPECT_EQ(s->movement->Repair()->mTable, 862);

    // The pick lists: the captions of the states and the events table's fields with their types.
    EXPECT_EQ(s->EventsStringList.front(), "Включение");
    EXPECT_EQ(s->EventsStringList.back(), "Простой вне ремонта");
    ASSERT_EQ(s->FieldsStringList.size(), 6u);
    EXPECT_EQ(s->FieldsStringList[2].name, "Событие");
    EXPECT_EQ(s->FieldsStringList[2].dataType, 6);
    // Runs parallel to FieldsStringList: position 2 there is "Событие" and here its id 603, so a
    // choice in the list can be turned into a field id.
    EXPECT_EQ(s->FieldLinksIDList, (std::vector<int32_t>{601, 602, 603, 604, 605, 606}));
}

// The content saves to the bytes it was loaded from, with the stamp it was read with; the
// design data model makes the search maps from their bytes and stores them the same.
TEST_F(Settings, AFullContentSavesToTheBytesItCameFrom) {
    // Both runs must give the same bytes, because whether a data model is present must not change
    // what is stored.
    for (const bool withDataModel : {false, true}) {
        SCOPED_TRACE(withDataModel ? "with a design data model" : "without one");
        // Content, stamp and recorded stamps are set again for each run, since the save of the
        // first run rewrites the content, raises the stamp to 78 and adds to the record.
        world.storage->contents[kFullNode] = FullContent();
        world.storage->stamps[kFullNode] = 77;
        world.storage->stampsGivenOnSave.clear();
        TBpParameters s;
        world.Bind(s, kFullNode);
        kiv::ComPtr<kiv::IDesignDatamodel> datamodel;
        if (withDataModel) {
            kiv::CreateStandInDatamodelFactory(nullptr)->CreateDesignDatamodel(datamodel);
            // Set ahead of the load, because the search maps are made while the content is read.
            s.SetDataModel(datamodel.Get());
        }
        s.LoadParameters();
        if (withDataModel) {
            kiv::ISearchParamMap* map =
                s.TableInfoList().GetItem(0)->SearchMethodList()->GetSearchMethod(0)->GetSearchParams();
            // Proves that the second run really made a map. Without this check it could pass by
            // carrying the bytes through as the first run does.
            ASSERT_NE(map, nullptr);
        }
        s.SaveParameters();
        // The save hands the storage the stamp that came with the content, 77, and then takes over
        // the new one, 78. Another save from the same model would therefore start from 78.
        EXPECT_EQ(world.storage->stampsGivenOnSave, std::vector<int64_t>{77});
        EXPECT_EQ(s.contentStamp, 78);
        EXPECT_EQ(world.storage->contents[kFullNode], FullContent());
    }
}

TEST_F(Settings, TheSmallAndTheEmptyContentsSaveAsTheLayoutSays) {
    auto small = Loaded(kSmallNode);
    // The short content comes back unchanged, so the defaults the load fills in for missing items
    // add nothing to the stored form here.
    EXPECT_EQ(small->StoredContent(), SmallContent());
    // An empty content saves every item written always, with the defaults.
    EXPECT_EQ(Loaded(kEmptyNode)->StoredContent(), DefaultContent());
}

TEST_F(Settings, OddContentsReadAsTheLayoutSays) {
    // Names the events table, so the links that follow it belong to a table the tree and the
    // metadata know.
    const Bytes head = Cat({Item(16, I32(0)), NodeRef(kEvents)});
    Bytes eightLinks;
    // Builds eight links, 601 to 608, for a list that has room for six.
    for (int32_t f = 601; f <= 608; ++f) eightLinks = Cat({eightLinks, Item(32, I32(f))});
    const struct {
        const char* what;
        Bytes content;
        std::function<void(TBpParameters&)> check;
    } cases[] = {
        {"138's own data is ignored", Cat({Item(138, Step(520, 99)), Nested(Step(520, 2))}),
         [](TBpParameters& s) {
             // Item 138 carries a step to field 99 and is followed by a nested step to field 2.
             // Only the nested one may reach the path, so there is one step, and it is field 2.
             ASSERT_EQ(s.RepairSetupItemField.path.size(), 1u);
             EXPECT_EQ(s.RepairSetupItemField.path[0].field_id, 2);
         }},
        {"more 32 items than links", Cat({head, eightLinks}),
         [](TBpParameters& s) {
             // The links are filled in order, so the sixth gets 606, and 607 and 608 find no place
             // and add no entries.
             ASSERT_EQ(s.FieldLinksList.Count(), 6);
             EXPECT_EQ(s.FieldLinksList.GetItem(5).IDFieldTable, 606);
         }},
        {"142 = 9 is ignored", Item(142, I32(9)),
         [](TBpParameters& s) { EXPECT_EQ(s.RepairReplacementWorkState, wsOutOfRepair); }},
        {"142 = 0 is taken", Item(142, I32(0)),
         [](TBpParameters& s) { EXPECT_EQ(s.RepairReplacementWorkState, wsUnknown); }},
        {"an event link of a state beyond the eight is added", Cat({Item(48, I32(12)), Item(48, Ansi("Прочее"))}),
         [](TBpParameters& s) {
             // The defaults cover the states 1 to 8, so state 12 matches none of them and gets a
             // ninth entry at index 8.
             ASSERT_EQ(s.EventLinksList.Count(), 9);
             EXPECT_EQ(s.EventLinksList.GetItem(8).IDEventCalc, 12);
             EXPECT_EQ(LinkNameText(s.EventLinksList.GetItem(8).NameEventTable), "Прочее");
         }},
        {"a column before any form is dropped", Cat({Column(-1, 10, "x", 1, 1), Item(64, I32(3)), Item(64, Ansi("Ф"))}),
         [](TBpParameters& s) {
             // The column comes before item 64 has opened a form. It is not held back for the next
             // form, so form 3 starts without columns.
             ASSERT_EQ(s.BpFormList.Count(), 1);
             EXPECT_EQ(s.BpFormList.GetItem(0).Fields->Count(), 0);
         }},
        {"extra items before the first table are skipped, 14 keeps its time part",
         Cat({Item(144),
              Nested(Cat({Item(21, I32(4)), Item(9, I32(1)), Item(14, F64(3.75)), Item(1, F64(5)), Item(9, I32(2))}))}),
         [](TBpParameters& s) {
             // Only the fraction of the stored 3.75 is taken, which gives 0.75.
             EXPECT_EQ(s.day_beginning, 0.75);
             ASSERT_EQ(s.TableInfoList().Count(), 1);
             // Items 21 and 9 at the start have no table to go to, as item 1 opens the first one
             // later. The detailing field therefore stays 0, and only the second item 9, which
             // follows the table, leaves a value.
             EXPECT_EQ(s.TableInfoList().GetItem(0)->FDetailingEventField, 0);
             EXPECT_EQ(s.TableInfoList().GetItem(0)->SearchMethodOffOn()->FieldValues()->values.size(), 1);
         }},
        {"an on/off date beyond any calendar reads as the zero date",
         Cat({Item(144), Nested(Cat({Item(1, F64(5)), Item(8, I32(3)), Item(11, F64(1e300)), Item(11, F64(-2e14))}))}),
         [](TBpParameters& s) {
             ASSERT_EQ(s.TableInfoList().Count(), 1);
             const QVariantList& values = s.TableInfoList().GetItem(0)->SearchMethodOffOn()->FieldValues()->values;
             // Both dates, 1e300 and -2e14, stay in the list as entries. Leaving them out would
             // change the number of values, so each is read as a date with the number 0.
             ASSERT_EQ(values.size(), 2);
             for (const QVariant& v : values) {
                 EXPECT_EQ(kiv::VarKind(v), kiv::TVarKind::Date);
                 EXPECT_EQ(kiv::VarNumber(v), 0);
             }
         }},
        {"unknown tags are skipped", Cat({Item(99, I32(1)), Item(200), Item(142, I32(3))}),
         [](TBpParameters& s) { EXPECT_EQ(s.RepairReplacementWorkState, wsReserv); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one node, each overwriting the content of the case before it, while
        // Loaded gives each a new model.
        world.storage->contents[kEmptyNode] = c.content;
        // The temporary model lives until the end of this statement, so the reference the check
        // receives stays valid throughout the call.
        c.check(*Loaded(kEmptyNode));
    }
}

// The calculator loads again when it is switched to another node: the second load gives that
// node's model, not the first one's entries with the new ones appended.
TEST_F(Settings, ASecondLoadGivesThatNodesModelOnly) {
    TBpParameters s;
    world.Bind(s, kFullNode);
    s.LoadParameters();
    // Loading the same node twice must equal loading it once: six links and not twelve, and the
    // same stored bytes.
    s.LoadParameters();
    EXPECT_EQ(s.FieldLinksList.Count(), 6);
    EXPECT_EQ(s.StoredContent(), FullContent());

    // Only the node id changes; the kernel set by Bind stays with the model.
    s.BuildUpNodeID = kSmallNode;
    s.LoadParameters();
    EXPECT_EQ(s.FInOutTableID, 0);
    ASSERT_EQ(s.BpFormList.Count(), 1);
    EXPECT_EQ(FormName(s.BpFormList.GetItem(0)), "Краткая");
    ASSERT_EQ(s.TableInfoList().Count(), 1);
    EXPECT_EQ(s.TableInfoList().GetItem(0)->FNodeID, 990);
    // The full content had put 601 and "Дата" here. The small one has no events table, so an entry
    // left from the first load would show at once.
    EXPECT_EQ(s.FieldLinksList.GetItem(0).IDFieldTable, 0);
    EXPECT_EQ(LinkNameText(s.FieldLinksList.GetItem(0).NameFieldTable), "");
    EXPECT_EQ(LinkNameText(s.EventLinksList.GetItem(5).NameEventTable), "");
    EXPECT_EQ(s.InsertionDateList->Count(), 0);
    EXPECT_EQ(s.writeOff->Count(), 0);
    EXPECT_FALSE(s.repairSpan->IsChecked());
    EXPECT_EQ(s.eventDetailingTableID, 0);
    EXPECT_EQ(s.movement->m_table, 0);
    // The lists inside the four fixed entries have to be emptied as well; resetting the number of
    // entries would not do that.
    EXPECT_TRUE(s.event_map->Get(0)->map.empty());
    EXPECT_TRUE(s.FieldsStringList.empty());
    // The database, the directories and the pick list are derived from the events table and are
    // not in the content, so the load has to reset them itself when the new node names no such
    // table.
    EXPECT_EQ(s.DataBaseID(), 0);
    EXPECT_EQ(s.FDirEventsID, 0);
    EXPECT_EQ(s.StoredContent(), SmallContent());
}

TEST_F(Settings, TheStoragesRefusalReachesTheCallerAndTheModelStays) {
    world.storage->stamps[kFullNode] = 5;
    auto s = Loaded(kFullNode);
    // Switched on only after the load, so that the model holds a complete content when the save is
    // refused.
    world.storage->refuseSaves = true;
    const Bytes before = s->StoredContent();
    try {
        s->SaveParameters();
        // Reached only if the save returned normally. It records the failure and goes on, so the
        // checks after the catch still run.
        ADD_FAILURE() << "the refusal was not raised";
    } catch (const kiv::EInterfaceError& e) {
        // The storage's own words must be in the exception, so the user learns the reason and not
        // merely that the save failed.
        EXPECT_NE(std::string(e.what()).find("Нет прав на изменение узла"), std::string::npos) << e.what();
    }
    // The stamp stays the one the content was read with, so the model still matches the content in
    // the storage, which is also unchanged.
    EXPECT_EQ(s->contentStamp, 5);
    EXPECT_EQ(s->StoredContent(), before);
    EXPECT_EQ(world.storage->contents[kFullNode], FullContent());
}

// The tree drops an events table it does not have; a failing node service keeps the id, marked,
// and the content is not rewritten.
TEST_F(Settings, TheTreeDecidesWhetherTheEventsTableStays) {
    const struct {
        const char* what;
        bool known, failing;
        double id;
        bool unconfirmed;
        int32_t linkedField;
    } cases[] = {
        {"known", true, false, kEvents, false, 601},
        {"not in the tree", false, false, 0, false, 0},
        {"the node service fails", true, true, kEvents, true, 601},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Puts back the table that the case before may have removed from the tree.
        AddEventsTable(world);
        if (!c.known) world.tree->nodes.erase(kEvents);
        world.tree->failing = c.failing;
        // The tree records its questions without end, so the list is emptied to make the first
        // entry belong to this load.
        world.tree->asked.clear();
        auto s = Loaded(kFullNode);
        EXPECT_EQ(s->FInOutTableID, c.id);
        EXPECT_EQ(s->InOutTableUnconfirmed, c.unconfirmed);
        ASSERT_FALSE(world.tree->asked.empty());
        // The first node the load asks about is the events table, with the options value 1.
        EXPECT_EQ(world.tree->asked.front(), (std::pair<double, kiv::tmOptions>{kEvents, 1}));
        EXPECT_EQ(s->FieldLinksList.GetItem(0).IDFieldTable, 601);  // the stored link itself stays
        // The name is taken from the table's metadata, so it is empty once the table is dropped,
        // while the link's id comes from the content and remains.
        EXPECT_EQ(LinkNameText(s->FieldLinksList.GetItem(0).NameFieldTable), c.id ? "Дата" : "");
        EXPECT_EQ(world.storage->saves, 0);
    }
    // Read once after the cases, so it shows that the message was written and not during which
    // load.
    EXPECT_NE(LogText().find("could not be checked in the tree"), std::string::npos);
}

TEST_F(Settings, AnAbsentTableMetadataLeavesTheTableWithoutFieldsAndIsToldOnce) {
    // Removed ahead of the load, which already needs the component for the names of the links.
    world.kernel->components.erase("table_metadata");
    auto s = Loaded(kFullNode);
    EXPECT_EQ(s->FInOutTableID, kEvents);
    // The id comes from the content and survives; the name and the pick list would come from the
    // metadata and stay empty.
    EXPECT_EQ(s->FieldLinksList.GetItem(2).IDFieldTable, 603);
    EXPECT_EQ(LinkNameText(s->FieldLinksList.GetItem(2).NameFieldTable), "");
    EXPECT_TRUE(s->FieldsStringList.empty());
    EXPECT_EQ(s->GetFirstFieldID(kEvents), 0);
    EXPECT_EQ(s->GetFieldNameByID(kRepairDir, 1), "");
    EXPECT_EQ(s->UnavailableComponentText(), "Компонент \"table_metadata\" недоступен в этой сборке");
    // The load and the two lookups above all need the component, yet the log holds the line once,
    // so repeated calls do not fill it.
    EXPECT_EQ(kiv::test::Count(LogText(), "[BUILDUP] Компонент \"table_metadata\" недоступен в этой сборке"), 1u);
    EXPECT_EQ(s->StoredContent(), FullContent());  // what was stored stays stored
}

// Adds tables whose fields refer to one another, for the lookups that follow such references.
class Lookups : public Settings {
protected:
    // The base comes first, because it enters the events table whose references lead into the
    // directories built here.
    void SetUp() override {
        Settings::SetUp();
        // Directories: 700 field 1 refers on to 710 field 2, which is plain; 730 and 740 refer
        // to each other; 750 .. 769 each refer to the next.
        kiv::TFieldDescriptor& onward = world.Table(kEventsDir, "Справочник событий").Add(1, "Событие", 6);
        onward.DirectoryID = 710;
        onward.ReferenceFieldID = 2;
        // This field and the one added next share an identifier and a name, so a lookup has to
        // choose between ids 2 and 3.
        world.Table(kRepairDir, "Виды ремонта").Add(2, "Наименование", 3).Identifier = "NAME";
        world.tables->tables[kRepairDir]->Add(3, "Наименование", 3).Identifier = "NAME";
        kiv::TFieldDescriptor& a = world.Table(730, "А").Add(1, "Б", 6);
        a.DirectoryID = 740;
        a.ReferenceFieldID = 1;
        kiv::TFieldDescriptor& b = world.Table(740, "Б").Add(1, "А", 6);
        b.DirectoryID = 730;
        b.ReferenceFieldID = 1;
        // Twenty steps, from 750 to 769, the last referring to 770. That table has a plain field,
        // so the chain does end, and only a bound on the depth can stop the lookup before it.
        for (int i = 0; i < 20; ++i) {
            kiv::TFieldDescriptor& f = world.Table(750 + i, "Цепь").Add(1, "Дальше", 6);
            f.DirectoryID = 751 + i;
            f.ReferenceFieldID = 1;
        }
        world.Table(770, "Конец").Add(1, "Значение", 3);
        // A table without fields, for the lookup of a first field that does not exist.
        world.Table(780, "Пусто");
    }
};

TEST_F(Lookups, GetTableFieldIDFollowsReferencesAndEndsOnRings) {
    auto s = Loaded(kEmptyNode);
    const struct {
        const char* what;
        double table;
        int32_t field;
        double newTable;
        int32_t newField;
    } cases[] = {
        {"a plain field stays", kEvents, 601, kEvents, 601},
        {"a reference is followed to the end", kEvents, 603, kRepairDir, 2},
        {"a field the table lacks leaves both", kEvents, 999, -1, -1},
        {"a reference to a field the directory lacks leaves both", kEvents, 604, -1, -1},
        {"a ring of references ends without a value", 730, 1, -1, -1},
        {"a chain deeper than the bound ends without a value", 750, 1, -1, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Both results start at -1, a value no case yields, so -1 afterwards means the call left
        // them alone. From field 603 the way leads to 700, field 1, and on to 710, field 2, which
        // refers no further and is the answer.
        double newTable = -1;
        int32_t newField = -1;
        s->GetTableFieldID(c.table, c.field, newTable, newField);
        EXPECT_EQ(newTable, c.newTable);
        EXPECT_EQ(newField, c.newField);
    }
    EXPECT_NE(LogText().find("run in a ring"), std::string::npos);
}

TEST_F(Lookups, FieldsAndNodesAreFoundByIdIdentifierAndName) {
    auto s = Loaded(kEmptyNode);
    // No table, a table without fields and an unknown table all give 0, so the caller cannot tell
    // them apart by the result.
    EXPECT_EQ(s->GetFirstFieldID(0), 0);
    EXPECT_EQ(s->GetFirstFieldID(kEvents), 601);
    EXPECT_EQ(s->GetFirstFieldID(780), 0);
    EXPECT_EQ(s->GetFirstFieldID(123456), 0);
    EXPECT_EQ(s->GetFieldIDByIdentifier(kEvents, "EVENT_TIME"), 602);
    EXPECT_EQ(s->GetFieldIDByIdentifier(kRepairDir, "NAME"), 2);  // the first of two
    // Identifiers are compared with their case. A miss is -1 here and not the 0 of
    // GetFirstFieldID, so the two results need different tests.
    EXPECT_EQ(s->GetFieldIDByIdentifier(kRepairDir, "name"), -1);
    EXPECT_EQ(s->GetFieldIDByIdentifier(123456, "NAME"), -1);
    EXPECT_EQ(s->GetFieldNameByID(kEvents, 606), "Продолжительность события");
    EXPECT_EQ(s->GetFieldNameByID(kEvents, 1), "");
    s->GetFields(kEvents);
    ASSERT_TRUE(s->FMetadata);
    // GetFields returns nothing; it leaves the metadata of the table in FMetadata, where the
    // caller picks it up.
    EXPECT_EQ(s->FMetadata->GetTableID(), kEvents);
    s->GetFields(0);  // keeps the table last asked for
    EXPECT_EQ(s->FMetadata->GetTableID(), kEvents);

    world.tree->asked.clear();
    EXPECT_EQ(s->GetNodeNameByID(kEvents), "События");
    EXPECT_EQ(s->GetNodePathByID(kEvents), "Проекты\\События");
    EXPECT_EQ(s->GetNodeNameByID(4242), "");
    EXPECT_EQ(s->GetNodePathByID(4242), "");
    // Found and missing nodes are asked for with the same options value that the load uses.
    for (const auto& [node, options] : world.tree->asked) EXPECT_EQ(options, 1u);
}

TEST_F(Settings, SinhronizeEventsLinksTheFieldsOfTheSameNameAndType) {
    const struct {
        const char* what;
        // Alters the events table before the model loads it, so the load and the matching see the
        // same fields.
        std::function<void(kiv::test::MetadataDouble&)> change;
        int32_t eventField;  // the link of "Событие"
        int32_t linked;      // links made
    } cases[] = {
        {"the events table as it is", [](kiv::test::MetadataDouble&) {}, 603, 6},
        {"\"Событие\" of another type", [](kiv::test::MetadataDouble& t) { t.fields[603].DataType = 3; }, 0, 5},
        {"a later field of the same name and type wins",
         [](kiv::test::MetadataDouble& t) {
             // Field 650 repeats the name and type of 603 but has another directory, so the checks
             // below can tell which of the two was taken.
             kiv::TFieldDescriptor& f = t.Add(650, "Событие", 6);
             f.DirectoryID = 777;
             f.ReferenceFieldID = 4;
         },
         650, 6},
        {"a later field of the same name and another type does not",
         [](kiv::test::MetadataDouble& t) { t.Add(650, "Событие", 3); }, 603, 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Builds the table anew for each case; otherwise a retyped 603 or an added 650 would carry
        // over into the next one.
        AddEventsTable(world);
        c.change(*world.tables->tables[kEvents]);
        // The content names the events table and nothing else, so the links counted below are made
        // by SinhronizeEvents and not read from the content.
        world.storage->contents[kEmptyNode] = Cat({Item(16, I32(0)), NodeRef(kEvents)});
        auto s = Loaded(kEmptyNode);
        s->FieldLinksList.GetItem(2).IDFieldTable = 12345;  // cleared first
        s->SinhronizeEvents();
        int32_t linked = 0;
        // Counts the links with an id. With "Событие" retyped, the 12345 set above has to become
        // 0, which leaves five.
        for (int32_t i = 0; i < 6; ++i) linked += s->FieldLinksList.GetItem(i).IDFieldTable != 0;
        EXPECT_EQ(linked, c.linked);
        const TFieldLinks& event = s->FieldLinksList.GetItem(2);
        EXPECT_EQ(event.IDFieldTable, c.eventField);
        // Choosing field 650 also has to move the directory and its field, in the link and in the
        // model, or the events would still be looked up in the directory of 603.
        if (c.eventField == 650) {
            EXPECT_EQ(event.DirectoryID, 777);
            EXPECT_EQ(s->FDirEventsID, 777);
            EXPECT_EQ(s->FFieldDirEventsID, 4);
        }
        EXPECT_EQ(LinkNameText(event.NameFieldTable), c.eventField ? "Событие" : "");
    }
}

TEST_F(Settings, AnUnreadableEventsTableContentIsRaised) {
    // Only the content of the events table is missing; the build-up node itself can be read. Its
    // own unreadable content leads to the defaults, but this failure is raised to the caller.
    world.storage->contents.erase(kEvents);
    TBpParameters s;
    world.Bind(s, kFullNode);
    EXPECT_THROW(s.LoadParameters(), kiv::EInterfaceError);
}

// Plain lists and names, which need neither a kernel nor the world of the fixture.
TEST(Bp_TypesLinks, ListsFindTheirLinksAndNamesAreCut) {
    TFieldLinksList fields;
    TFieldLinks& a = fields.Add();
    EXPECT_EQ(a.IDFieldCalc, 0);
    EXPECT_EQ(a.DirectoryID, 0);
    a.IDFieldCalc = 20;
    SetLinkName(a.NameFieldCalc, "Продолжительность события");
    // A second link with the same code, so the search below has two candidates and must return the
    // first, index 0.
    fields.Add().IDFieldCalc = 20;
    EXPECT_EQ(fields.GetIndex(20), 0);
    EXPECT_EQ(fields.GetIndex(5), -1);
    EXPECT_EQ(fields.GetName("Продолжительность события"), &fields.GetItem(0));
    // The names differ only in the case of the first letter, which is enough for no match.
    EXPECT_EQ(fields.GetName("продолжительность события"), nullptr);

    TEventLinksList events;
    TEventLinks& e = events.Add();
    e.IDEventCalc = 3;
    SetLinkName(e.NameEventCalc, "В резерв");
    SetLinkName(e.NameEventTable, "Резерв");
    EXPECT_EQ(events.EventByID(3), &events.GetItem(0));
    EXPECT_EQ(events.EventByID(4), nullptr);
    EXPECT_EQ(events.GetName("В резерв"), &events.GetItem(0));
    // GetName searches only the names of the calculation, while GetIDEventByNameEventTable
    // searches only those of the table. Each is given the other's name to show that it does not
    // match.
    EXPECT_EQ(events.GetName("Резерв"), nullptr);
    EXPECT_EQ(events.GetIDEventByNameEventTable("Резерв"), 3);
    EXPECT_EQ(events.GetIDEventByNameEventTable("В резерв"), -1);

    // The length is counted in UTF-16 units, with at most 255 for the text. After 254 letters a
    // character made of two units would end at 256, so it is left out whole and 254 remain. "Ё"
    // takes two bytes in UTF-8 but one unit here.
    const struct {
        std::string text;
        size_t units;
    } cuts[] = {
        {std::string(255, 'x'), 255},
        {std::string(300, 'x'), 255},
        {std::string(254, 'x') + "\xF0\x9F\x98\x80", 254},  // a pair would not fit whole
        {"Ё", 1},
    };
    for (const auto& c : cuts) {
        TBpLinkName name;
        // Filled with a letter first, so a missing end mark shows up instead of being hidden by
        // zeros already there.
        name.fill(u'z');
        SetLinkName(name, c.text);
        EXPECT_EQ(kiv::platform::Utf8ToUtf16(LinkNameText(name)).size(), c.units);
        // The last unit must be zero for a short name as well: after "Ё" this place is far behind
        // the text and would still hold the filler if only the unit after the text were set.
        EXPECT_EQ(name[255], u'\0');
    }
}

TEST_F(Settings, GetFormNameByIDNamesTheLastFormOfThatId) {
    // The ids run 1, 2, 1, so the first and the third form compete for id 1 and the last one is
    // expected.
    world.storage->contents[kEmptyNode] = Cat({Item(64, I32(1)), Item(64, Ansi("Первая")), Item(64, I32(2)),
                                               Item(64, Ansi("Вторая")), Item(64, I32(1)), Item(64, Ansi("Третья"))});
    EXPECT_EQ(GetFormNameByID(world.kernel.Get(), 1, kEmptyNode), "Третья");
    EXPECT_EQ(GetFormNameByID(world.kernel.Get(), 2, kEmptyNode), "Вторая");
    EXPECT_EQ(GetFormNameByID(world.kernel.Get(), 3, kEmptyNode), "");
    // The storage has no node 424242, so the load ends with the defaults, which hold no forms. The
    // result is an empty name, the same as for an unknown form id, and nothing is raised.
    EXPECT_EQ(GetFormNameByID(world.kernel.Get(), 1, 424242), "");
}

}  // namespace
}  // namespace buildup
