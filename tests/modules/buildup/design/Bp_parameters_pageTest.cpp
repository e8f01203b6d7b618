/*
 * Checks the design-time setup objects without a window: which properties they publish, which
 * captions, flags and interfaces they answer with, and how writes through them reach the settings.
 * Each test builds one Objects bundle, whose five setup objects work on a single TBpParameters, so
 * a value set through an object is checked in the settings' own fields, and a settings value
 * through the objects' getters. Three small helpers turn Qt meta data and the inspector's
 * interface answers into plain vectors and numbers that can be compared whole. The tests share
 * nothing with each other, but inside a test the steps build on earlier writes.
 */
#include "modules/buildup/design/Bp_parameters_page.h"

#include <gtest/gtest.h>

#include <QMetaProperty>
#include <string>
#include <vector>

#include "SetupInspector.h"
#include "rtl/core/objects/CoreObjects.h"

namespace buildup {
namespace {

// Counting starts behind QObject's own properties, so objectName is left out, while properties of
// classes between QObject and the object's class would be listed first. Meta-object indices follow
// declaration order, which lets the result be compared as a sequence.
std::vector<std::string> PropertyNames(const QObject& object) {
    std::vector<std::string> names;
    const QMetaObject& meta = *object.metaObject();
    for (int i = QObject::staticMetaObject.propertyCount(); i < meta.propertyCount(); ++i)
        names.emplace_back(meta.property(i).name());
    return names;
}

// Copies the items into pairs in the order the object delivers them, so one comparison covers
// names, texts, order and any surplus entry.
std::vector<std::pair<std::string, std::string>> Translations(kiv::IInspectable& object) {
    kiv::TTranslationArray items;
    object.GetTranslations(items);
    std::vector<std::pair<std::string, std::string>> pairs;
    for (const kiv::TTranslationItem& item : items) pairs.emplace_back(item.name, item.translation);
    return pairs;
}

// Starts from fresh options, so the result is what the object itself contributes for that
// property; the case of options already filled in is tested separately.
uint32_t Flags(kiv::IInspectable& object, const std::string& prop) {
    kiv::TPropOptions options;
    object.GetPropOptions(prop, options);
    return options.flags;
}

// The order of the members matters: params must be constructed before the objects that receive its
// address or its map, and, being destroyed last, it outlives them.
struct Objects {
    TBpParameters params;
    TDesignBuildupTableMap tableMap{params.RepairDetaileMap};
    TDesignRepairSetup repair{&params};
    TDesignBuildUpSourceSetup source{&params};
    TDesignBuildUpEventDetailingSetup detailing{&params};
    TBpFieldPathSetup paths{&params};
};

TEST(Bp_parameters_page, PropertiesArePublishedInDeclarationOrder) {
    Objects o;
    using Names = std::vector<std::string>;
    // The lists are compared whole, so adding, removing or moving a property in a setup class
    // means changing its list here too.
    EXPECT_EQ(PropertyNames(o.tableMap), (Names{"NodeID", "FieldMap"}));
    EXPECT_EQ(PropertyNames(o.repair),
              (Names{"BpParams", "Table", "ParentTableID", "TableID", "DataLink", "Field", "ItemField",
                     "RepairReplacementWorkState", "BeginRepairField", "EndRepairField", "RepairSpan"}));
    EXPECT_EQ(PropertyNames(o.source),
              (Names{"DateSourceTable", "SourceTable", "RepairSourceTable", "StopCauseSourceTable"}));
    EXPECT_EQ(PropertyNames(o.detailing),
              (Names{"ParentTableID", "Table", "TableID", "ItemField", "EventField", "DataLink"}));
    EXPECT_EQ(PropertyNames(o.paths),
              (Names{"Name", "Tag", "InsertionDate", "CalcCoeff", "LastRepair", "InheritedBan"}));
}

// The repair setup hands its captions with the nine state captions between the state property
// and the repair fields.
TEST(Bp_parameters_page, CaptionsAreHandedInTheirOrder) {
    Objects o;
    using Pairs = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(Translations(o.tableMap), (Pairs{{"NodeID", "Узел"}, {"FieldMap", "Сопоставление полей"}}));
    // BpParams, ParentTableID and TableID have no caption here; they are the same three that the
    // options test expects to be hidden. The ws... entries are enumeration keys rather than
    // properties.
    EXPECT_EQ(Translations(o.repair), (Pairs{{"Table", "Таблица связи"},
                                             {"DataLink", "Связь с включениями/отключениями"},
                                             {"Field", "Поле вид ремонта"},
                                             {"ItemField", "Поле элемент расчета"},
                                             {"RepairReplacementWorkState", "Состояние вне ремонта"},
                                             {"wsUnknown", "отсутствует"},
                                             {"wsWork", "в работе"},
                                             {"wsRepair", "в ремонте"},
                                             {"wsReserv", "в резерве"},
                                             {"wsOutOfReserv", "не используется(вне резерва)"},
                                             {"wsFault", "не используется(в аварийном останове)"},
                                             {"wsNotInterrupted", "непрерывающее"},
                                             {"wsDemounting", "демонтаж"},
                                             {"wsOutOfRepair", "простой вне ремонта"},
                                             {"BeginRepairField", "Поле дата начала ремонта"},
                                             {"EndRepairField", "Поле дата конца ремонта"},
                                             {"RepairSpan", "Перекрытие ремонтов"}}));
    EXPECT_EQ(Translations(o.source), (Pairs{{"DateSourceTable", "Даты"},
                                             {"SourceTable", "Данные"},
                                             {"RepairSourceTable", "Расшифровка по видам ремонта"},
                                             {"StopCauseSourceTable", "Расшифровка по причинам останова"}}));
    EXPECT_EQ(Translations(o.detailing), (Pairs{{"Table", "Таблица"},
                                                {"ItemField", "Поле элемент расчета"},
                                                {"EventField", "Поле вид события"},
                                                {"DataLink", "Связь с включениями/отключениями"}}));
    EXPECT_EQ(Translations(o.paths), (Pairs{{"InsertionDate", "Дата ввода"},
                                            {"CalcCoeff", "Коэффициент расчета"},
                                            {"LastRepair", "Даты последних ремонтов"},
                                            {"InheritedBan", "Не учитывать вышестоящие события"}}));
    // The enumeration keys the captions name are the state property's own.
    const QMetaProperty state =
        o.repair.metaObject()->property(o.repair.metaObject()->indexOfProperty("RepairReplacementWorkState"));
    // Has to hold before enumerator() is asked for keys. A caption entry such as wsOutOfReserv can
    // only be matched to a value if the property's enumeration spells its key the same way.
    ASSERT_TRUE(state.isEnumType());
    EXPECT_STREQ(state.enumerator().valueToKey(wsOutOfReserv), "wsOutOfReserv");
    EXPECT_EQ(WorkStateInspectorCaption(wsDemounting), "демонтаж");
}

TEST(Bp_parameters_page, ObjectNamesAndOptions) {
    Objects o;
    o.repair.setObjectName("kept");
    EXPECT_EQ(o.tableMap.GetObjectName(), "");
    EXPECT_EQ(o.source.GetObjectName(), "Исходные данные");
    EXPECT_EQ(o.paths.GetObjectName(), "Настройка исходных данных");
    struct Case {
        kiv::IInspectable* object;
        const char* prop;
        uint32_t flags;
    };
    // Flags are compared for equality, not tested for a bit, so 0 means that the object sets no
    // option at all for that property. The table map's NodeID is highlighted here because no table
    // has been chosen yet.
    const Case cases[] = {
        {&o.repair, "BpParams", kPropHidden},
        {&o.repair, "ParentTableID", kPropHidden},
        {&o.repair, "TableID", kPropHidden},
        {&o.repair, "Table", 0},
        {&o.repair, "RepairSpan", 0},
        {&o.detailing, "TableID", kPropHidden},
        {&o.detailing, "ParentTableID", kPropHidden},
        {&o.detailing, "Table", 0},
        {&o.detailing, "EventField", 0},
        {&o.source, "SourceTable", 0},
        {&o.paths, "Name", kPropHidden},
        {&o.paths, "Tag", kPropHidden},
        {&o.paths, "CalcCoeff", 0},
        {&o.tableMap, "NodeID", kPropHighlighted},
        {&o.tableMap, "FieldMap", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(Flags(*c.object, c.prop), c.flags) << c.prop;
    // Options the inspector brought stay.
    kiv::TPropOptions options;
    // A bit set beforehand shows that the object adds its flag to the options: 256 goes in and 256
    // | kPropHidden comes out. Plain assignment would lose the 256.
    options.flags = 256;
    o.repair.GetPropOptions("TableID", options);
    EXPECT_EQ(options.flags, 256u | kPropHidden);

    // The table map's highlight follows its table.
    o.tableMap.SetNodeID({44});
    EXPECT_EQ(Flags(o.tableMap, "NodeID"), 0u);
    // Id 0 counts as no table, so going back from 44 to 0 brings the highlight back; the flag is
    // worked out from the current id on each query.
    o.tableMap.SetNodeID({0});
    EXPECT_EQ(Flags(o.tableMap, "NodeID"), kPropHighlighted);
}

TEST(Bp_parameters_page, InterfacesPerClass) {
    Objects o;
    // Asks through a plain QObject pointer, so the answer depends on the object's run-time class.
    // The three booleans stand for inspectable, node property reflection and field filter, in that
    // order.
    const auto answers = [](QObject* object) {
        return std::vector<bool>{kiv::QueryObject<kiv::IInspectable>(object).Get() != nullptr,
                                 kiv::QueryObject<kiv::IMetatreeNodePropertyReflection>(object).Get() != nullptr,
                                 kiv::QueryObject<kiv::IDataSourceFieldFilter>(object).Get() != nullptr};
    };
    using B = std::vector<bool>;
    EXPECT_EQ(answers(&o.tableMap), (B{true, true, false}));
    EXPECT_EQ(answers(&o.repair), (B{true, true, true}));
    EXPECT_EQ(answers(&o.source), (B{true, true, false}));
    EXPECT_EQ(answers(&o.detailing), (B{true, true, true}));
    // The path setup has neither a table nor a field property of its own, only path lists, and
    // answers to the inspectable interface alone. That is why it is absent from the reflections
    // below.
    EXPECT_EQ(answers(&o.paths), (B{true, false, false}));

    kiv::IMetatreeNodePropertyReflection* reflections[] = {&o.tableMap, &o.repair, &o.source, &o.detailing};
    for (kiv::IMetatreeNodePropertyReflection* r : reflections) {
        // The filter starts with a 99 in it to show that the call replaces the content: the result
        // is {12}, not {99, 12}. The property name passed is none of the published ones, and the
        // answer is the same for all four objects.
        std::vector<int32_t> filter{99};
        r->GetNodeTypeFilter("anything", filter);
        EXPECT_EQ(filter, std::vector<int32_t>{12});
    }
    // Null is expected even from the repair setup, which does publish a property called
    // RepairSpan.
    for (kiv::IInspectable* i :
         std::vector<kiv::IInspectable*>{&o.tableMap, &o.repair, &o.source, &o.detailing, &o.paths})
        EXPECT_EQ(i->GetPropObject("RepairSpan"), nullptr);
}

TEST(Bp_parameters_page, FieldTypesTheFieldPropertiesMayEndOn) {
    Objects o;
    // Takes the two setups that answer the field filter interface in the test above.
    test::ExpectFieldTypeAnswers(o.repair, o.detailing);
}

TEST(Bp_parameters_page, PropertiesReadAndWriteTheSettings) {
    Objects o;
    // Both ParentTableID getters further down, the repair setup's and the detailing setup's, are
    // expected to return this events table id.
    o.params.FInOutTableID = 5;
    // Going through QObject makes the writes below use Qt's property system by name, as an
    // inspector would, instead of the typed setters. The variant has to hold the property's own
    // type, and the settings field is read afterwards to prove that the write arrived.
    QObject& repair = o.repair;
    repair.setProperty("Table", QVariant::fromValue(kiv::TDesignMetatreeNodeID{31}));
    EXPECT_EQ(o.params.RepairSetupTableID, 31);
    EXPECT_EQ(repair.property("TableID").value<kiv::TDesignMetatreeNodeID>().value, 31);
    EXPECT_EQ(repair.property("ParentTableID").value<kiv::TDesignMetatreeNodeID>().value, 5);
    repair.setProperty("DataLink", QVariant::fromValue(kiv::TDesignDataLink{3}));
    EXPECT_EQ(o.params.RepairSetupTableLink, 3);
    repair.setProperty("RepairReplacementWorkState", QVariant::fromValue(wsFault));
    EXPECT_EQ(o.params.RepairReplacementWorkState, wsFault);
    // Pointer equality: the getters hand out the settings' own objects, so edits made through them
    // change the settings directly.
    EXPECT_EQ(o.repair.RepairSpan(), o.params.repairSpan);
    EXPECT_EQ(o.repair.BpParams(), &o.params);

    // A path is written by replacing the whole path.
    TBpTableFieldPath path;
    path.path = {{31, 7}, {40, 2}};
    o.repair.SetBeginRepairField(&path);
    // Emptying the source after the call proves that the settings hold a copy; the two steps, the
    // second with field 2, must still be there.
    path.path.clear();
    ASSERT_EQ(o.params.RepairSetupBeginRepairField.path.size(), 2u);
    EXPECT_EQ(o.params.RepairSetupBeginRepairField.path[1].field_id, 2);
    // The getter returns the settings' own path, so source and target are the same object here. A
    // setter that cleared the target before copying would lose both steps.
    o.repair.SetBeginRepairField(o.repair.BeginRepairField());  // itself: kept
    EXPECT_EQ(o.params.RepairSetupBeginRepairField.path.size(), 2u);
    // Null is a valid argument and empties the path.
    o.repair.SetBeginRepairField(nullptr);
    EXPECT_TRUE(o.params.RepairSetupBeginRepairField.IsEmpty());
    EXPECT_EQ(o.repair.EndRepairField(), &o.params.RepairSetupEndRepairField);

    // Four different ids, so a setter wired to the wrong settings field would show up.
    o.source.SetRepairSourceTable({8});
    o.source.SetStopCauseSourceTable({9});
    o.source.SetDateSourceTable({10});
    o.source.SetSourceTable({11});
    EXPECT_EQ(o.params.FRepairTableID, 8);
    EXPECT_EQ(o.params.FStopCauseTableID, 9);
    EXPECT_EQ(o.params.FDateTableID, 10);
    EXPECT_EQ(o.params.FSrcTableID, 11);

    o.detailing.SetTable({12});
    o.detailing.SetItemField({4});
    o.detailing.SetEventField({6});
    o.detailing.SetDataLink({2});
    EXPECT_EQ(o.params.eventDetailingTableID, 12);
    EXPECT_EQ(o.detailing.Table().value, 12);
    EXPECT_EQ(o.params.eventDetailingItemField, 4);
    EXPECT_EQ(o.params.eventDetailingEventField, 6);
    EXPECT_EQ(o.params.eventDetailingLink, 2);
    EXPECT_EQ(o.detailing.ParentTableID().value, 5);

    // The lists are shared with the settings, not copied.
    EXPECT_EQ(o.paths.InsertionDate(), o.params.InsertionDateList);
    EXPECT_EQ(o.paths.CalcCoeff(), o.params.CalcCoeffList);
    EXPECT_EQ(o.paths.LastRepair(), o.params.LastRepairList);
    EXPECT_EQ(o.paths.InheritedBan(), o.params.inheritedBanList);
}

// The correspondences of a field map belong to its table: another table empties it, the same
// table keeps it.
TEST(Bp_parameters_page, AnotherTableEmptiesTheFieldMapTheSameKeepsIt) {
    Objects o;
    // The table must be chosen before the entries are added, because a change of table would empty
    // them. Choosing 70 again below leaves both entries in place, while 71 removes them.
    o.tableMap.SetNodeID({70});
    o.params.RepairDetaileMap->Add(3, 0);
    o.params.RepairDetaileMap->Add(4, 1);
    o.tableMap.SetNodeID({70});
    EXPECT_EQ(o.params.RepairDetaileMap->Count(), 2);
    // The table map was constructed from the field map alone, yet the chosen id is found in the
    // settings.
    EXPECT_EQ(o.params.FRepairDetaileTableID, 70);
    o.tableMap.SetNodeID({71});
    EXPECT_EQ(o.params.RepairDetaileMap->Count(), 0);
    EXPECT_EQ(o.params.FRepairDetaileTableID, 71);
    EXPECT_EQ(o.tableMap.NodeID().value, 71);
    // After the change of table the published map is still the settings' own object, now without
    // entries.
    EXPECT_EQ(o.tableMap.FieldMap(), o.params.RepairDetaileMap);
}

}  // namespace
}  // namespace buildup
