/*
 * Checks how the settings objects turn into tagged bytes and back, and how they answer the
 * inspector. The storage tests compare what an object writes with a golden byte string built from
 * Item, Nested and the value helpers, and many then load such a string into a fresh object. The
 * repair span tests swap the data model component, the session and the table reader for doubles
 * that record what the span asked of them. One order runs through the setup code: a table or
 * filter node is set before the fields that hang on it, because changing it clears them.
 */
#include "modules/buildup/settings/Bp_Types.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "../../../rtl/KernelDouble.h"
#include "../../../rtl/SessionDouble.h"
#include "../../../support/NullRowsetMetadataOperations.h"
#include "../../../support/NullSessionOperations.h"
#include "../StoredBytes.h"
#include "rtl/core/nodes/core_consts.h"
#include "rtl/standins/Datamodel.h"

namespace buildup {
namespace {

using test::Bytes;
using test::Cat;
using test::F64;
using test::I32;
using test::Item;
using test::Nested;
using test::NodeRef;

// Lets a test write a path as brace pairs of table and field. The return converts the list to the
// path type, so {{100, 5}, {200, 6}} becomes a path of two steps.
kiv::TTableFieldPath Steps(std::initializer_list<kiv::TFieldPathItem> steps) { return steps; }

// The sizes are compared first because this form of std::equal takes no end for the second range;
// with a longer first path it would read past the end of the second. Steps match on table and
// field only.
bool SamePath(const kiv::TTableFieldPath& a, const kiv::TTableFieldPath& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](const auto& x, const auto& y) {
               return x.table_id == y.table_id && x.field_id == y.field_id;
           });
}

// The path {table 100, field 5} -> {table 200, field 6}, stored as the layout says.
const Bytes kTwoSteps = Cat({Item(1), NodeRef(100), Item(2, I32(5)), Item(1), NodeRef(200), Item(2, I32(6))});
// The path {table 300, field 7}. It is shorter than kTwoSteps and starts at another table, so a
// test using both can tell which path landed where.
const Bytes kOneStep = Cat({Item(1), NodeRef(300), Item(2, I32(7))});

// The reader lives only for this call and runs over the bytes from their start. The object is not
// reset first, so loading into one that already holds data shows whether Load appends, replaces or
// keeps.
template <class T>
void LoadFrom(T& object, const Bytes& bytes) {
    kiv::TMemoryTaggedReader reader(bytes);
    object.Load(reader);
}

// Takes a non-const reference because Store is called on the object itself. The bytes come without
// any enclosing tag; tests that need one call StoreAs instead.
template <class T>
Bytes StoredBy(T& object) {
    return test::Written([&](kiv::TTaggedWriter& w) { object.Store(w); });
}

TEST(Bp_Types, PathsStoreTheirStepsAndOnlyNonEmptyOnesUnderATag) {
    TBpTableFieldPath path;
    path.path = Steps({{100, 5}, {200, 6}});
    EXPECT_EQ(StoredBy(path), kTwoSteps);
    // StoreAs puts the same bytes into a nested item behind the given tag, so the inner form does
    // not depend on where the path is kept.
    EXPECT_EQ(test::Written([&](kiv::TTaggedWriter& w) { path.StoreAs(127, w); }), Cat({Item(127), Nested(kTwoSteps)}));

    TBpTableFieldPath empty;
    EXPECT_TRUE(StoredBy(empty).empty());
    // An empty path leaves out the tag as well. A reader therefore sees no item 127 at all, not an
    // item 127 with empty content.
    EXPECT_TRUE(test::Written([&](kiv::TTaggedWriter& w) { empty.StoreAs(127, w); }).empty());

    TBpTableFieldPath loaded;
    // A step is present before loading so that appending can be told from replacing: 1 old step
    // plus 2 read ones must give 3.
    loaded.path = Steps({{1, 1}});
    LoadFrom(loaded, Cat({Item(9, I32(1)), kTwoSteps}));  // unknown tags are skipped; steps append
    EXPECT_TRUE(SamePath(loaded.path, Steps({{1, 1}, {100, 5}, {200, 6}})));
}

TEST(Bp_Types, PathListsKeepEmptyEntriesAndDeriveTheTable) {
    TBpFieldPathList list;
    // The path is filled through the returned pointer after the entry has joined the list; the
    // list keeps the entry.
    list.AddPath()->fields.path = Steps({{100, 5}, {200, 6}});
    list.AddPath()->node = 55;  // a table set in the inspector, with no path
    // Each entry is a marker, item 1, followed by its nested path. The second entry has no steps
    // but still writes an empty nested item, otherwise the count would shrink from 2 to 1 on
    // loading.
    const Bytes golden = Cat({Item(1), Nested(kTwoSteps), Item(1), Nested({})});
    EXPECT_EQ(StoredBy(list), golden);

    TBpFieldPathList loaded;
    LoadFrom(loaded, golden);
    ASSERT_EQ(loaded.Count(), 2);
    EXPECT_TRUE(SamePath(loaded.GetPath(0)->fields.path, Steps({{100, 5}, {200, 6}})));
    // The table comes from the first step of the path, hence 100 and not the 200 of the last step.
    EXPECT_EQ(loaded.GetPath(0)->Table().value, 100);
    EXPECT_TRUE(loaded.GetPath(1)->fields.IsEmpty());
    EXPECT_EQ(loaded.GetPath(1)->Table().value, 0);  // never stored

    // A marker without its nested path is dropped, and the item after it passed over.
    TBpFieldPathList dropped;
    // The first marker is followed by item 5 where a nested path should be, so neither adds an
    // entry. Reading goes on at the second marker, whose path starts at table 300, and the list
    // ends with one entry.
    LoadFrom(dropped, Cat({Item(1), Item(5, I32(1)), Item(1), Nested(kOneStep)}));
    ASSERT_EQ(dropped.Count(), 1);
    EXPECT_EQ(dropped.GetPath(0)->Table().value, 300);
}

// Item 1 opens an entry, item 2 announces the kind path and item 3 the date path. Unlike a single
// path under a tag, an empty one is written here as an empty nested item.
TEST(Bp_Types, LastRepairListsAlwaysStoreBothPaths) {
    struct Case {
        const char* what;
        kiv::TTableFieldPath kind, date;
        Bytes golden;
        // The table expected after loading: that of the kind path, or of the date path when the
        // kind is empty. With both set, kind starts at 100 and date at 300, and 100 is expected.
        double table;
    };
    const Case cases[] = {
        {"kind only", Steps({{300, 7}}), {}, Cat({Item(1), Item(2), Nested(kOneStep), Item(3), Nested({})}), 300},
        {"date only", {}, Steps({{300, 7}}), Cat({Item(1), Item(2), Nested({}), Item(3), Nested(kOneStep)}), 300},
        {"both", Steps({{100, 5}, {200, 6}}), Steps({{300, 7}}),
         Cat({Item(1), Item(2), Nested(kTwoSteps), Item(3), Nested(kOneStep)}), 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TBpLastRepairFieldPathList list;
        TBpLastRepairFieldPath* entry = list.AddRepair();
        // The paths are assigned directly to the entry the list has just made, so storing the list
        // must pick them up without a further call.
        entry->repair_kind.path = c.kind;
        entry->repair_date.path = c.date;
        EXPECT_EQ(StoredBy(list), c.golden);
        // A fresh list is loaded from the golden bytes, not from what was just stored, so a fault
        // in Store cannot hide one in Load.
        TBpLastRepairFieldPathList loaded;
        LoadFrom(loaded, c.golden);
        ASSERT_EQ(loaded.Count(), 1);
        EXPECT_TRUE(SamePath(loaded.GetRepair(0)->repair_kind.path, c.kind));
        EXPECT_TRUE(SamePath(loaded.GetRepair(0)->repair_date.path, c.date));
        EXPECT_EQ(loaded.GetRepair(0)->Table().value, c.table);
    }
}

// Damaged stored forms: each load raises its reader's error (or, for a path before its entry,
// the unit's assertion) and keeps what it read before.
TEST(Bp_Types, DamagedFormsRaiseAndKeepWhatWasRead) {
    {
        // Item 2 comes without an item 1 before it, so there is no entry to put the path into. The
        // assertion fires before anything is added, and the count stays 0.
        TBpLastRepairFieldPathList list;
        EXPECT_THROW(LoadFrom(list, Cat({Item(2), Nested(kOneStep)})), kiv::EAssertionFailed);
        EXPECT_EQ(list.Count(), 0);
        // The kind path is whole, but item 3 is followed by a plain item 5 instead of a nested
        // one. A plain path list passes over such a marker; here the reader raises, and the entry
        // keeps the kind path it already has.
        const Bytes entryThenBadPath = Cat({Item(1), Item(2), Nested(kOneStep), Item(3), Item(5, I32(1))});
        EXPECT_THROW(LoadFrom(list, entryThenBadPath), kiv::TaggedReaderException);
        ASSERT_EQ(list.Count(), 1);
        EXPECT_EQ(list.GetRepair(0)->Table().value, 300);
    }
    {
        TBpTableFieldPath path;  // a node reference of 4 bytes
        // The first step is read whole. The second item 1 adds a step before its node reference is
        // read, so the failure on the short reference leaves two steps, the last with table 0.
        EXPECT_THROW(LoadFrom(path, Cat({kOneStep, Item(1), Item(151, I32(1)), Item(2, I32(1))})),
                     kiv::TaggedReaderException);
        ASSERT_EQ(path.path.size(), 2u);
        EXPECT_EQ(path.path[0].table_id, 300);
        EXPECT_EQ(path.path[1].table_id, 0);  // the broken step stays as it was given
    }
    {
        // A nested item is read within its own data: the path inside it breaks off there, even
        // though the bytes after the nested item would complete it.
        TMovement movement;
        // The nested repair part holds only the opening item 1 of a node reference, and
        // NodeRef(41) follows outside it. If the inner read ran on past its own data, the repair
        // table would become 41 instead of staying 0.
        const Bytes cut = Cat({Item(1), NodeRef(40), Item(7), Nested(Cat({Item(1)})), NodeRef(41)});
        EXPECT_THROW(LoadFrom(movement, cut), kiv::TaggedReaderException);
        EXPECT_EQ(movement.m_table, 40);
        EXPECT_EQ(movement.Repair()->mTable, 0);
    }
    {
        TRepairSpan span;
        // Item 2 carries two bytes where a parameter is stored as a 32-bit value. The filter node
        // was read before it, and the span already counts as enabled when the error is raised.
        EXPECT_THROW(LoadFrom(span, Cat({Item(1), NodeRef(9), Item(2, Bytes{1, 2})})), kiv::TaggedReaderException);
        EXPECT_EQ(span.FilterNode().value, 9);
        EXPECT_TRUE(span.enabled);
    }
    {
        TEventMap map;
        map.Init(DefaultEventMapStates());
        kiv::TMemoryTaggedReader reader(Cat({Item(15), Item(3, I32(1))}));
        // LoadAs expects the caller to have read the tag already and goes on with the nested item
        // behind it. Here item 3 stands in that place, so it raises.
        reader.NextTag();
        EXPECT_THROW(map.LoadAs(15, reader), kiv::TaggedReaderException);
    }
}

// The parameter map of a search is kept as the bytes it was read with, so a method read without
// a design data model is saved again unchanged.
TEST(Bp_Types, SearchMethodsKeepTheirStoredParameterMap) {
    // These items mean nothing to the method itself. It has no data model here, so it can only
    // carry them along as they are.
    const Bytes params = Cat({Item(1, I32(4)), Item(2, F64(8.5))});
    const Bytes onlySearch = Cat({Item(5, F64(33)), Item(6), Nested(params)});
    TBpSearchMethod method;
    LoadFrom(method, onlySearch);
    // Items 3 and 4 are absent from the stored form, so table and link keep the value 0, and
    // storing leaves both items out again.
    EXPECT_EQ(method.Table().value, 0);
    EXPECT_EQ(method.Link().value, 0);
    EXPECT_EQ(method.Search().value, 33);
    EXPECT_EQ(method.SearchParamsContent(), params);
    EXPECT_EQ(StoredBy(method), onlySearch);

    // An empty stored map is not the same as no map: after loading, item 6 is written again with
    // empty content. The method below, which never read a map, writes no item 6.
    TBpSearchMethod withEmptyMap;
    LoadFrom(withEmptyMap, Cat({Item(3, F64(12)), Item(4, I32(3)), Item(6), Nested({})}));
    EXPECT_EQ(StoredBy(withEmptyMap), Cat({Item(3, F64(12)), Item(4, I32(3)), Item(6), Nested({})}));

    TBpSearchMethod none;
    none.SetTable({12});
    none.SetLink({3});
    EXPECT_EQ(StoredBy(none), Cat({Item(3, F64(12)), Item(4, I32(3))}));

    // The 99 shows what the call does to the list it is given: for Search and Table it is replaced
    // by the node types allowed there, while for Link, which has no filter, it stays.
    std::vector<int32_t> types{99};
    method.GetNodeTypeFilter("Search", types);
    EXPECT_EQ(types, std::vector<int32_t>{19});
    method.GetNodeTypeFilter("Table", types);
    EXPECT_EQ(types, std::vector<int32_t>{12});
    types = {99};
    method.GetNodeTypeFilter("Link", types);
    EXPECT_EQ(types, std::vector<int32_t>{99});
}

kiv::ComPtr<kiv::IDesignDatamodel> NewDesignDatamodel() {
    // The factory hands the data model back through this pointer, which then owns a reference.
    // Callers that pass on Get() must keep the pointer they receive for as long as the model is in
    // use.
    kiv::ComPtr<kiv::IDesignDatamodel> datamodel;
    kiv::CreateStandInDatamodelFactory(nullptr)->CreateDesignDatamodel(datamodel);
    return datamodel;
}

// What a parameter map writes.
Bytes StoredBy(kiv::ISearchParamMap* map) {
    // A map pointer picks this overload over the template above, since a plain function wins
    // between equally good matches. The template would call Store on the pointer itself and not
    // compile.
    return test::Written([&](kiv::TTaggedWriter& w) { map->Store(w); });
}

// With the designer's data model a method always has a parameter map, and stores it.
TEST(Bp_Types, ANewSearchMethodStoresTheMapItsDataModelMakes) {
    TBpSearchMethodList list;
    // The method is never given a data model directly. It reaches one through the list it was
    // added to, which is why item 6 appears below although nobody asked for the map.
    list.DataModel = NewDesignDatamodel();
    ASSERT_EQ(list.Add(-1), 0);
    TBpSearchMethod* method = list.GetSearchMethod(0);
    method->SetSearch({33});
    // A new map has no parameters and writes nothing, but the method still stores item 6 around it
    // with empty content.
    const Bytes onlySearch = Cat({Item(5, F64(33)), Item(6), Nested({})});
    EXPECT_EQ(StoredBy(*method), onlySearch);

    // Adding after entry 0 gives index 1, so the first method stays at 0.
    ASSERT_EQ(list.Add(0), 1);
    TBpSearchMethod* loaded = list.GetSearchMethod(1);
    LoadFrom(*loaded, onlySearch);
    EXPECT_EQ(loaded->Table().value, 0);
    EXPECT_EQ(loaded->Link().value, 0);
    EXPECT_EQ(loaded->Search().value, 33);
    EXPECT_EQ(StoredBy(*loaded), onlySearch);

    TBpSearchMethod withoutDataModel;
    withoutDataModel.SetSearch({33});
    // Storing works without a data model and just leaves out item 6, whereas asking for the map
    // outright raises. Code that only saves a method therefore needs no data model.
    EXPECT_EQ(StoredBy(withoutDataModel), Cat({Item(5, F64(33))}));  // no map can be made
    EXPECT_THROW(withoutDataModel.GetSearchParams(), kiv::EAssertionFailed);
}

// The stored map stays bytes until it is first asked for; then it is made once, from them.
TEST(Bp_Types, ASearchMethodMakesItsMapFromTheStoredBytesAtTheFirstAsk) {
    // Kept in a local declared before the methods, so that the model outlives them; SetDataModel
    // is given a bare pointer.
    const kiv::ComPtr<kiv::IDesignDatamodel> datamodel = NewDesignDatamodel();
    const Bytes params = Cat({Item(1, I32(4)), Item(2, F64(8.5))});
    const Bytes stored = Cat({Item(3, F64(12)), Item(5, F64(33)), Item(6), Nested(params)});
    TBpSearchMethod method;
    method.SetDataModel(datamodel.Get());
    LoadFrom(method, stored);
    kiv::ISearchParamMap* map = method.GetSearchParams();
    ASSERT_NE(map, nullptr);
    // The new map writes the very bytes it was made from, so the change from stored bytes to a
    // live map does not alter the saved form.
    EXPECT_EQ(StoredBy(map), params);
    EXPECT_EQ(method.GetSearchParams(), map);  // the same map afterwards
    // The inspector reaches the map by property name and must get the same object, or edits made
    // there would miss the map that Store writes.
    EXPECT_EQ(kiv::GetInterfaceProp(&method, "SearchParams"), static_cast<kiv::IUnknown*>(map));
    EXPECT_EQ(StoredBy(method), stored);

    // A later item 6 replaces the bytes, not the map made; the map is stored, also once the
    // data model is gone.
    const Bytes other = Cat({Item(7, I32(1))});
    // This load has only item 6, so the table 12 and search 33 read earlier remain. The kept bytes
    // become those of item 7, while the map made before still holds its first parameters.
    LoadFrom(method, Cat({Item(6), Nested(other)}));
    EXPECT_EQ(method.SearchParamsContent(), other);
    EXPECT_EQ(method.GetSearchParams(), map);
    method.SetDataModel(nullptr);
    // The result equals the first stored form, not the bytes loaded last: once a map exists it is
    // what gets written, and it no longer needs the data model that made it.
    EXPECT_EQ(StoredBy(method), stored);

    // Bytes the map refuses load as bytes; the map fails when it is made, and a method that
    // never made one writes them back as they came.
    const Bytes cut = {1, 8, 0, 0};
    const Bytes damaged = Cat({Item(5, F64(33)), Item(6), Nested(cut)});
    TBpSearchMethod refused;
    refused.SetDataModel(datamodel.Get());
    // Loading does not look into the bytes of item 6, so damage in them goes unnoticed until the
    // map is made from them.
    LoadFrom(refused, damaged);
    EXPECT_EQ(refused.SearchParamsContent(), cut);
    EXPECT_THROW(refused.GetSearchParams(), kiv::TaggedReaderException);
    // With a data model at hand, Store makes the map first, and so raises the same error as asking
    // for it.
    EXPECT_THROW(StoredBy(refused), kiv::TaggedReaderException);
    TBpSearchMethod kept;
    // No data model is set on this one, so no map is tried and the damaged bytes pass through
    // unchanged.
    LoadFrom(kept, damaged);
    EXPECT_EQ(StoredBy(kept), damaged);
}

kiv::TTranslationArray TranslationsOf(kiv::IInspectable& object) {
    kiv::TTranslationArray out;
    object.GetTranslations(out);
    return out;
}
// Returns the first entry of that name. The marker text for a missing name keeps it apart from a
// caption that exists but is empty.
std::string Caption(const kiv::TTranslationArray& list, const std::string& name) {
    for (const auto& t : list)
        if (t.name == name) return t.translation;
    return "<none>";
}
uint32_t FlagsOf(kiv::IInspectable& object, const std::string& prop) {
    kiv::TPropOptions options;
    // Starts from 256, so a property the object leaves alone reads as 256. Where the object has an
    // opinion the value is replaced, not added to: DataSource of the on/off values gives 1, not
    // 257.
    options.flags = 256;
    object.GetPropOptions(prop, options);
    return options.flags;
}

TEST(Bp_Types, OnOffValuesFollowTheirField) {
    TBpTableInfoList tables;
    TBpTableInfo* info = tables.Add();
    // The list holds one entry, so index 1 is out of range. The answer is null and not an
    // assertion, unlike Add and DeleteAt on the inspector's collections.
    EXPECT_EQ(tables.GetItem(1), nullptr);
    // Init ties the on/off object to its list and table; the field values it hands out then point
    // back to the same table info.
    info->SearchMethodOffOn()->Init(&tables, info);
    TBpFieldValues* values = info->SearchMethodOffOn()->FieldValues();
    EXPECT_EQ(values->table_info, info);
    // The field is set before the values because changing it empties them; the other way round the
    // values would be lost.
    values->SetDataField({7});
    values->values = {1, 2};
    TBpValues shown;
    shown.values = {true};
    // The values are taken over from the object passed in, here replacing {1, 2} by {true}. A null
    // pointer, further down, empties them.
    values->SetFieldValues(&shown);
    EXPECT_EQ(values->values, QVariantList{true});
    EXPECT_EQ(values->GetFieldValues()->values, QVariantList{true});
    values->SetDataField({8});  // another field: its values mean nothing
    EXPECT_TRUE(values->values.isEmpty());
    EXPECT_EQ(values->DataField().value, 8);
    values->values = {5};
    values->SetFieldValues(nullptr);
    EXPECT_TRUE(values->values.isEmpty());
    EXPECT_EQ(values->GetNestingLevel(), 1);
    // FieldValues and DataSource have flags of their own, whereas DataField stays at the starting
    // 256 of FlagsOf.
    EXPECT_EQ(FlagsOf(*values, "FieldValues"), 16u);
    EXPECT_EQ(FlagsOf(*values, "DataSource"), 1u);
    EXPECT_EQ(FlagsOf(*values, "DataField"), 256u);
    EXPECT_EQ(Caption(TranslationsOf(*values), "FieldValues"), "Значения");
    EXPECT_EQ(Caption(TranslationsOf(*info->SearchMethodOffOn()), "FieldValues"), "Признак включений/отключений");
}

// The on/off values show the fields of the data source that the settings tree binds to the
// table: the first source of the data model its search methods have.
TEST(Bp_Types, OnOffValuesReachTheFirstSourceOfTheTablesDataModel) {
    TBpTableInfoList tables;
    TBpTableInfo* info = tables.Add();
    info->SearchMethodOffOn()->Init(&tables, info);
    TBpFieldValues* values = info->SearchMethodOffOn()->FieldValues();
    // Without a data model the source is empty, and the inspector property is null as well, not an
    // error.
    EXPECT_FALSE(values->DataSource());  // no data model yet
    EXPECT_EQ(kiv::GetInterfaceProp(values, "DataSource"), nullptr);

    const kiv::ComPtr<kiv::IDesignDatamodel> datamodel = NewDesignDatamodel();
    // The data model arrives after Init and after the values object was fetched, yet the source is
    // found below. It is looked up when asked for, not fixed at Init.
    info->SearchMethodList()->DataModel = datamodel;
    kiv::ComPtr<kiv::IDesignDatasource> first;
    datamodel->GetDatasource(1, first);
    // Stops the test here if the model has no source 1, because the lines below dereference it.
    ASSERT_TRUE(first);
    EXPECT_EQ(values->DataSource().Get(), first.Get());
    EXPECT_EQ(values->DataSource()->GetID(), 1);
    EXPECT_EQ(kiv::GetInterfaceProp(values, "DataSource"), static_cast<kiv::IUnknown*>(first.Get()));

    TBpFieldValues unbound;  // not yet given its table
    EXPECT_FALSE(unbound.DataSource());
}

// The collections of the inspector: Add(i) puts the new entry at i + 1, Add(-1) first.
template <class List>
void ExpectCollectionAdds(List& list) {
    // The entries are named 0 to 4 by position. Entries made later by Add have no name, which is
    // how the checks below tell new from old.
    for (int i = 0; i < 5; ++i) list.Append()->setObjectName(QString::number(i));
    EXPECT_EQ(list.GetOptions(), 3);
    // Adding after entry 2 puts the new one at 3 and pushes the entry named 3 to 4.
    EXPECT_EQ(list.Add(2), 3);
    EXPECT_EQ(list.GetCount(), 6);
    EXPECT_TRUE(list.GetItem(3)->objectName().isEmpty());
    EXPECT_EQ(list.GetItem(4)->objectName(), "3");
    EXPECT_EQ(list.Add(-1), 0);
    EXPECT_TRUE(list.GetItem(0)->objectName().isEmpty());
    EXPECT_EQ(list.GetItem(1)->objectName(), "0");
    // Position 0 holds the unnamed entry just added and position 1 the entry named 0. The move
    // makes them change places, so the deletion below removes the named one and leaves 6 of 7.
    list.MoveItem(0, 1);
    EXPECT_EQ(list.GetItem(0)->objectName(), "0");
    list.DeleteAt(0);
    EXPECT_EQ(list.GetCount(), 6);
    // With 6 entries the valid positions are 0 to 5. An index equal to the count is refused by
    // both calls.
    EXPECT_THROW(list.Add(6), kiv::EAssertionFailed);
    EXPECT_THROW(list.DeleteAt(6), kiv::EAssertionFailed);
}

TEST(Bp_Types, CollectionsInsertAfterTheGivenEntry) {
    {
        TBpFieldPathList list;
        ExpectCollectionAdds(list);
    }
    {
        TBpLastRepairFieldPathList list;
        ExpectCollectionAdds(list);
    }
    {
        TBpSearchMethodList list;
        ExpectCollectionAdds(list);
        // After the moves above, position 3 holds the method made by Add(2), so this checks one
        // inserted in the middle, not an appended one.
        EXPECT_EQ(list.GetSearchMethod(3)->SearchMethodList(), &list);  // a new method knows its list
    }
    {
        TWriteOffList list;
        ExpectCollectionAdds(list);
    }
}

TEST(Bp_Types, EventMapAnswersByRowAndByState) {
    TEventMap map;
    map.Init(DefaultEventMapStates());
    ASSERT_EQ(map.Count(), 4);
    EXPECT_EQ(map.Get(0)->event, wsWork);
    EXPECT_EQ(map.Get(3)->event, wsNotInterrupted);
    // Starts at 0 so that the -1 below is known to have been written by the call, even though it
    // returned false.
    int32_t event = 0;
    EXPECT_FALSE(map.GetEventCode(1, event));  // nothing mapped at all
    EXPECT_EQ(event, -1);
    EXPECT_FALSE(map.Setuped());
    EXPECT_TRUE(test::Written([&](kiv::TTaggedWriter& w) { map.StoreAs(15, w); }).empty());

    map.Get(1)->map = {101, 102};  // "В ремонт"
    // Row 102 is put under two states on purpose. The lookup goes by item order, so the repair
    // state at position 1 wins over position 3.
    map.Get(3)->map = {102};
    struct Case {
        double row;
        bool result;
        int32_t event;
    };
    // The return value says whether the map has any rows at all, not whether this row was found:
    // row 103 gives true with event -1. A caller must check the event too.
    const Case cases[] = {{102, true, 2}, {101, true, 2}, {103, true, -1}};
    for (const Case& c : cases) {
        EXPECT_EQ(map.GetEventCode(c.row, event), c.result) << c.row;
        EXPECT_EQ(event, c.event) << c.row;
    }
    // The way back from state to row yields the first row of the state, 101 of {101, 102}. It is 0
    // both for a state without rows and for one the map has no item for.
    EXPECT_EQ(map.GetEventRowID(wsRepair), 101);
    EXPECT_EQ(map.GetEventRowID(wsWork), 0);
    EXPECT_EQ(map.GetEventRowID(wsFault), 0);
    EXPECT_FALSE(map.Setuped());
    // Two of the four states already have rows. The map counts as set up only when these last two
    // have some as well.
    map.Get(0)->map = {1};
    map.Get(2)->map = {2};
    EXPECT_TRUE(map.Setuped());

    // The states are fixed by Init, so the options are 0 where the editable collections give 3,
    // and adding, deleting and moving raise without changing the four items.
    EXPECT_EQ(map.GetOptions(), 0);
    EXPECT_THROW(map.Add(0), kiv::EAssertionFailed);
    EXPECT_THROW(map.DeleteAt(0), kiv::EAssertionFailed);
    EXPECT_THROW(map.MoveItem(0, 1), kiv::EAssertionFailed);
    EXPECT_EQ(map.Count(), 4);
}

TEST(Bp_Types, EventMapStoresStatesWithRowsOnly) {
    TEventMap map;
    map.Init(DefaultEventMapStates());
    map.Get(1)->map = {101, 102};
    // Item 1 names the state and each row follows as its own item 2. States without rows are left
    // out, so the form is shorter than the map.
    const Bytes golden = Cat({Item(15), Nested(Cat({Item(1, I32(2)), Item(2, F64(101)), Item(2, F64(102))}))});
    EXPECT_EQ(test::Written([&](kiv::TTaggedWriter& w) { map.StoreAs(15, w); }), golden);

    TEventMap loaded;
    // Init must come before loading: the stored form names states, and their rows go to items that
    // already exist.
    loaded.Init(DefaultEventMapStates());
    kiv::TMemoryTaggedReader reader(golden);
    ASSERT_EQ(reader.NextTag(), 15);
    loaded.LoadAs(15, reader);
    EXPECT_EQ(loaded.Get(1)->map, (std::vector<double>{101, 102}));
    EXPECT_TRUE(loaded.Get(0)->map.empty());

    // A state the map has no item for loses its rows; the state after it keeps its own.
    TEventMap other;
    other.Init(DefaultEventMapStates());
    // Row 7 belongs to state 5, which the default map lacks, and rows 8 and 9 to state 3, held by
    // the item at position 2. Row 7 must be dropped and not slip into a neighbouring item.
    const Bytes withFault = Cat(
        {Item(15), Nested(Cat({Item(1, I32(5)), Item(2, F64(7)), Item(1, I32(3)), Item(2, F64(8)), Item(2, F64(9))}))});
    kiv::TMemoryTaggedReader faultReader(withFault);
    faultReader.NextTag();
    other.LoadAs(15, faultReader);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(other.Get(i)->map, (i == 2 ? std::vector<double>{8, 9} : std::vector<double>{})) << i;
}

TEST(Bp_Types, EventMapItemsShowTheirState) {
    const std::pair<TWorkState, const char*> captions[] = {
        {wsUnknown, ""},
        {wsWork, "Включение"},
        {wsRepair, "В ремонт"},
        {wsReserv, "В резерв"},
        {wsOutOfReserv, "Вне резерва"},
        {wsFault, "Аварийный останов"},
        {wsNotInterrupted, "События, не прерывающее предыдущее"},
        {wsDemounting, "Демонтаж"},
        {wsOutOfRepair, "Простой вне ремонта"},
    };
    for (const auto& [state, caption] : captions) EXPECT_EQ(WorkStateCaption(state), caption);
    // The item is made without an owning map; its name, caption and flags need only its state and
    // rows.
    TEventMapItem item(wsRepair, nullptr);
    EXPECT_EQ(item.GetObjectName(), "В ремонт");
    EXPECT_EQ(item.GetEventCalc(), "В ремонт");
    EXPECT_EQ(FlagsOf(item, ""), 64u);  // highlighted while empty
    EXPECT_EQ(FlagsOf(item, "EventCalc"), 8u);
    EXPECT_EQ(FlagsOf(item, "BpParams"), 1u);
    EXPECT_EQ(FlagsOf(item, "EventMap"), 256u);
    item.map = {1};
    EXPECT_EQ(FlagsOf(item, ""), 256u);
    // Repeated asks return one and the same object, so the inspector keeps editing a single view,
    // which points back to the item.
    EXPECT_EQ(item.GetEventMap(), item.GetEventMap());
    EXPECT_EQ(item.GetEventMap()->map, &item);
    EXPECT_EQ(Caption(TranslationsOf(item), "EventMap"), "События из справочника");
    double row = 4;
    // The design object has no row of its own: RowID is read and written through the two
    // functions. They capture the local by reference, so it must outlive the object.
    TDesignEventRowID design([&] { return row; }, [&](double v) { row = v; });
    design.setProperty("RowID", 9.0);
    EXPECT_EQ(row, 9);
    EXPECT_EQ(design.property("RowID").toDouble(), 9);
}

// A movement of table 40 with all four fields and the warehouse search 41.
void FillMovement(TMovement& movement) {
    // The table goes first, since setting it to a new value clears the four fields set after it.
    movement.SetTableID({40});
    movement.SetMounting({1});
    movement.SetDemounting({2});
    movement.SetItem({3});
    movement.SetOwner({4});
    movement.SetDemountingFind({41});
}

TEST(Bp_Types, MovementsStoreTheirRepairPartOnlyWhenSet) {
    TMovement movement;
    FillMovement(movement);
    // Without repair settings item 7 is missing altogether, not written empty.
    const Bytes plain = Cat({Item(1), NodeRef(40), Item(2, I32(1)), Item(3, I32(2)), Item(4, I32(3)), Item(5, I32(4)),
                             Item(6), NodeRef(41)});
    EXPECT_EQ(StoredBy(movement), plain);

    // A repair part with just a table already writes that table when stored on its own; the three
    // fields are left out while they are 0.
    movement.Repair()->SetTableID({50});
    const Bytes repairTableOnly = Cat({Item(1), NodeRef(50)});
    EXPECT_EQ(StoredBy(*movement.Repair()), repairTableOnly);
    movement.Repair()->SetRepairID({6});
    movement.Repair()->SetEndDate({7});
    movement.Repair()->SetItem({8});
    const Bytes repair = Cat({repairTableOnly, Item(2, I32(6)), Item(3, I32(7)), Item(4, I32(8))});
    // The repair part is nested because it reuses the item numbers 1 to 4 of the movement; without
    // the nesting its table would be read as the movement's own.
    const Bytes withRepair = Cat({plain, Item(7), Nested(repair)});
    EXPECT_EQ(StoredBy(movement), withRepair);
    EXPECT_FALSE(movement.IsEmpty());
    EXPECT_FALSE(movement.Repair()->IsEmpty());

    TMovement loaded;
    LoadFrom(loaded, withRepair);
    EXPECT_EQ(StoredBy(loaded), withRepair);
    TMovement loadedPlain;
    LoadFrom(loadedPlain, plain);
    EXPECT_EQ(StoredBy(loadedPlain), plain);
    EXPECT_TRUE(loadedPlain.Repair()->IsEmpty());
}

TEST(Bp_Types, ChangingATableClearsItsFields) {
    TMovement movement;
    FillMovement(movement);
    movement.SetTableID({40});  // the same table clears nothing
    EXPECT_FALSE(movement.IsEmpty());
    movement.SetTableID({42});
    // The four fields were 1 + 2 + 3 + 4 = 10 before the change. None of the IDs is negative, so a
    // sum of 0 means that each of them was cleared.
    EXPECT_EQ(movement.Mounting().value + movement.Demounting().value + movement.Item().value + movement.Owner().value,
              0);
    EXPECT_EQ(movement.DemountingFind().value, 41);  // the warehouse search stays
    // Empty is judged by the fields that were cleared: table 42 and the warehouse search 41 are
    // still set here.
    EXPECT_TRUE(movement.IsEmpty());

    TRepairMovement repair;
    repair.SetTableID({50});
    repair.SetRepairID({6});
    repair.SetEndDate({7});
    repair.SetItem({8});
    repair.SetTableID({51});
    EXPECT_EQ(repair.RepairID().value + repair.EndDate().value + repair.Item().value, 0);
    EXPECT_EQ(repair.TableID().value, 51);

    TWriteOff writeOff;
    writeOff.SetTableID({60});
    writeOff.SetFieldID({9});
    // Setting the table it already has must not count as a change, or field 9 would be lost.
    writeOff.SetTableID({60});
    EXPECT_EQ(writeOff.FieldID().value, 9);
    writeOff.SetTableID({61});
    EXPECT_EQ(writeOff.FieldID().value, 0);
    // A write-off with a table but no field counts as empty.
    EXPECT_TRUE(writeOff.IsEmpty());
}

TEST(Bp_Types, WriteOffListsStoreSetEntriesAndStopAtAnotherItem) {
    TWriteOffList list;
    TWriteOff* first = list.Append();
    first->SetTableID({60});
    first->SetFieldID({9});
    list.Append();  // no table: not stored
    TWriteOff* third = list.Append();
    third->SetTableID({62});
    third->SetFieldID({10});
    // Two entries from three: the middle one leaves no marker behind, so the third becomes entry 1
    // on loading.
    const Bytes golden = Cat({Item(1), Nested(Cat({Item(2), NodeRef(60), Item(3, I32(9))})), Item(1),
                              Nested(Cat({Item(2), NodeRef(62), Item(3, I32(10))}))});
    EXPECT_EQ(StoredBy(list), golden);

    TWriteOffList loaded;
    // Item 17 stands for whatever follows the list in an enclosing form. The list stops in front
    // of it, so the caller still gets it from the same reader.
    kiv::TMemoryTaggedReader reader(Cat({golden, Item(17, I32(1))}));
    loaded.Load(reader);
    ASSERT_EQ(loaded.Count(), 2);
    EXPECT_EQ(loaded.GetWriteOff(0)->TableID().value, 60);
    EXPECT_EQ(loaded.GetWriteOff(1)->FieldID().value, 10);
    EXPECT_EQ(reader.NextTag(), 17);  // the item that ended the list is the caller's

    std::vector<int32_t> types;
    loaded.GetWriteOff(0)->GetSupportedDataTypes("FieldID", types);
    EXPECT_EQ(types, std::vector<int32_t>{4});
}

// The "datamodel" component as far as the span asks it.
class TDatamodelFactoryDouble : public kiv::TImplements<kiv::TInterfacedObject, kiv::IDatamodelFactory> {
public:
    // The count of asks lets a test tell a remembered answer from a new one. Table and type are
    // the answer given, and a test may change them between asks.
    int asked = 0;
    double table = 0;
    int32_t type = 0;
    void CreateSearchBuilder(kiv::ComPtr<kiv::ISearchBuilder>&) override {}
    void CreateDesignDatamodel(kiv::ComPtr<kiv::IDesignDatamodel>&) override {}
    void RegisterPropertyEditors(kiv::IPropertyEditorRegistrator*) override {}
    // The node asked for is ignored, so a different answer needs a changed field. The table is
    // returned and the node type goes out through the reference.
    double GetFilterNodeTable(int32_t& nodeType, double) override {
        ++asked;
        nodeType = type;
        return table;
    }
};

TEST(Bp_Types, RepairSpansStoreOnlyWhenEnabledWithANode) {
    TRepairSpan span;
    span.SetFilterNode({70});
    span.SetFilterParam({3});
    span.RepairKind()->path = Steps({{300, 7}});
    span.RepairPriority()->path = Steps({{100, 5}, {200, 6}});
    // Everything is set, yet a new span starts disabled and writes nothing, so its settings are
    // lost if it is saved in that state.
    EXPECT_TRUE(StoredBy(span).empty());  // disabled
    span.SetChecked(true);
    EXPECT_TRUE(span.IsChecked());
    const Bytes golden =
        Cat({Item(1), NodeRef(70), Item(2, I32(3)), Item(3), Nested(kOneStep), Item(4), Nested(kTwoSteps)});
    EXPECT_EQ(StoredBy(span), golden);

    TRepairSpan loaded;
    // The form has no flag for being enabled: reading a filter node switches the span on, and
    // empty data leaves it off.
    LoadFrom(loaded, golden);
    EXPECT_TRUE(loaded.enabled);
    EXPECT_EQ(StoredBy(loaded), golden);

    TRepairSpan disabled;
    LoadFrom(disabled, {});
    EXPECT_FALSE(disabled.enabled);
    EXPECT_EQ(disabled.FilterNode().value, 0);

    TRepairSpan noPaths;
    LoadFrom(noPaths, Cat({Item(1), NodeRef(71)}));
    // Parameter and paths that are not set are left out, so a node alone comes back as the same
    // single item.
    EXPECT_EQ(StoredBy(noPaths), Cat({Item(1), NodeRef(71)}));
}

TEST(Bp_Types, RepairSpanAsksForItsTableOncePerNode) {
    auto kernel = kiv::test::MakeKernelDouble();
    kiv::ComPtr<TDatamodelFactoryDouble> factory(new TDatamodelFactoryDouble);
    factory->table = 500;
    factory->type = 19;
    kernel->components["datamodel"] = kiv::ComPtr<kiv::IUnknown>(static_cast<kiv::IDatamodelFactory*>(factory.Get()));
    TRepairSpan span;
    // The span takes a bare kernel pointer; the kernel is declared earlier and so outlives it.
    span.kernel = kernel.Get();
    EXPECT_EQ(span.GetTable(), 0);  // no filter node: nothing asked
    EXPECT_EQ(factory->asked, 0);
    span.SetFilterNode({70});
    EXPECT_EQ(span.GetTable(), 500);
    EXPECT_EQ(span.Table().value, 500);
    EXPECT_EQ(span.NodeType(), 19);
    // Three questions, for table, table again and node type, cost a single call to the component.
    EXPECT_EQ(factory->asked, 1);  // kept

    span.SetFilterParam({3});
    span.RepairKind()->path = Steps({{300, 7}});
    span.RepairPriority()->path = Steps({{300, 8}});
    span.SetFilterNode({70});  // the same node clears nothing
    EXPECT_EQ(span.FilterParam().value, 3);
    // The double's answer changes before the node does, so a table remembered from node 70 would
    // show up as 500 instead of 600.
    factory->table = 600;
    span.SetFilterNode({71});
    EXPECT_EQ(span.FilterParam().value, 0);
    EXPECT_TRUE(span.RepairKind()->IsEmpty());
    EXPECT_TRUE(span.RepairPriority()->IsEmpty());
    EXPECT_EQ(span.GetTable(), 600);  // asked again
    EXPECT_EQ(factory->asked, 2);

    TRepairSpan withoutComponent;
    withoutComponent.SetFilterNode({70});
    // With no kernel set the table is 0, the same answer as for a span without a node, and nothing
    // is raised.
    EXPECT_EQ(withoutComponent.GetTable(), 0);
}

// The rows of a filter node as a table reader hands them out: kind and priority per row (NaN for
// null), and an error after the last row when failAfter is set.
class TFilterRowsReader : public kiv::TImplements<kiv::TInterfacedObject, kiv::IDbTableReader> {
public:
    std::vector<std::pair<double, double>> rows;
    bool failAfter = false;
    // The starting values differ from what the tests pass in, so a call that was never made is
    // noticed.
    double owner = -1;
    double node = 0, table = 0;
    int32_t kind = 0;
    std::vector<uint8_t> params;
    // Counts the rows handed out, so the current row is next - 1. Values may be read only after
    // Next has returned true: before that the index wraps around, at() throws, and leaving a
    // noexcept function ends the program.
    size_t next = 0;
    void OpenSearch(kiv::ISearchConditions*, kiv::IDatamodel*) noexcept override {}
    void OpenTable(double) noexcept override {}
    bool Next(kiv::IError** error) noexcept override {
        *error = nullptr;
        // A plain false means the end of the rows, a false with an error set means the read
        // failed. The caller has to look at the error to tell them apart.
        if (next < rows.size()) return ++next, true;
        if (failAfter) {
            *error = new kiv::test::ErrorDouble;
            (*error)->AddRef();
        }
        return false;
    }
    void GetMetadata(kiv::IDbRowsetMetadata** metadata) noexcept override {
        *metadata = nullptr;
        // There is no metadata until a filter node has been opened, so the span must open the
        // reader before it looks up its columns.
        if (node == 0) return;
        auto* m = new TSpanColumns;
        *metadata = m;
        m->AddRef();
    }
    int32_t IndexOfField(int32_t) noexcept override { return -2; }
    // The comma first marks the value as null and then returns false. The same form serves the
    // other types, so kind and priority can be had only through GetDouble.
    bool GetInt(int32_t, int32_t&, bool& isNull) noexcept override { return isNull = true, false; }
    bool GetDouble(int32_t column, double& value, bool& isNull) noexcept override {
        // Column 0 is the kind, and any other column gives the priority. NaN in the test rows
        // becomes a null with value 0.
        const double v = column == 0 ? rows.at(next - 1).first : rows.at(next - 1).second;
        isNull = std::isnan(v);
        value = isNull ? 0 : v;
        return true;
    }
    bool GetString(int32_t, std::string&, bool& isNull) noexcept override { return isNull = true, false; }
    bool GetDateTime(int32_t, double&, bool& isNull) noexcept override { return isNull = true, false; }
    bool IsNull(int32_t) noexcept override { return true; }
    bool GetWideString(int32_t, std::u16string&, bool& isNull) noexcept override { return isNull = true, false; }
    bool GetBlobBytes(int32_t, std::vector<uint8_t>&, bool& isNull) noexcept override { return isNull = true, false; }
    void AddSortField(int32_t, bool) noexcept override {}
    // Only records its arguments for the checks; the rows given out do not depend on them.
    void OpenFilterNode(double nodeId, double tableId, int32_t nodeKind, const std::vector<uint8_t>& block,
                        kiv::IDatamodel*) noexcept override {
        node = nodeId;
        table = tableId;
        kind = nodeKind;
        params = block;
    }
    void SetOwner(double ownerId) noexcept override { owner = ownerId; }
    void SetParamsData(const std::vector<uint8_t>&) noexcept override {}
    void WaitData(kiv::IError**) noexcept override {}
    void SetNodeName(const std::string&) noexcept override {}

private:
    // Column 0 the repair kind (field 7), column 1 the priority (field 8).
    class TSpanColumns : public kivtest::NullRowsetMetadataOperations<
                             kiv::TImplements<kiv::TInterfacedObject, kiv::IDbRowsetMetadata>> {
    public:
        void IndexOfFieldID(int32_t fieldId, int32_t& index) noexcept override {
            // Fields other than 7 and 8 get -1, so a span that looked up the wrong step of a path
            // would find no column.
            index = fieldId == 7 ? 0 : fieldId == 8 ? 1 : -1;
        }
    };
};

class TReaderSession
    : public kivtest::NullSessionOperations<kiv::TImplements<kiv::TInterfacedObject, kiv::IKivoraSession>> {
public:
    // The reader exists from the start, so a test can fill its rows before the span asks the
    // session for it.
    kiv::ComPtr<TFilterRowsReader> reader{new TFilterRowsReader};
    // Stays at -1 until a reader is asked for, which shows that a span never touched the session.
    int32_t mode = -1;
    void CreateTableReader(kiv::IDbTableReader** out, int32_t readerMode) noexcept override {
        mode = readerMode;
        *out = reader.Get();
        // The raw pointer handed out carries a reference of its own; the session keeps its reader,
        // which the test inspects after the call.
        reader->AddRef();
    }
};

TEST(Bp_Types, TheRepairSpanSetsThePrioritiesOfTheKindsItsRowsName) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        const char* name;
        std::vector<std::pair<double, double>> rows;
        bool failAfter;
        std::vector<double> priorities;  // of kinds 1 and 2
        // The expected return value: true once at least one priority was set. Row {3, 5} names a
        // kind that is not in the list, so it changes nothing and the result is false.
        bool set;
    } cases[] = {
        {"one row per kind", {{1, 5}, {2, 6}}, false, {5, 6}, true},
        {"a later row of the kind wins", {{1, 5}, {1, 9}}, false, {9, kNoPriority}, true},
        {"a kind not in the list", {{3, 5}}, false, {kNoPriority, kNoPriority}, false},
        {"a null kind or priority", {{nan, 5}, {2, nan}}, false, {kNoPriority, kNoPriority}, false},
        {"no rows", {}, false, {kNoPriority, kNoPriority}, false},
        {"the reader's error after the rows", {{2, 4}}, true, {kNoPriority, 4}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto kernel = kiv::test::MakeKernelDouble();
        kiv::ComPtr<TDatamodelFactoryDouble> factory(new TDatamodelFactoryDouble);
        factory->table = 500;
        factory->type = 19;
        kernel->components["datamodel"] =
            kiv::ComPtr<kiv::IUnknown>(static_cast<kiv::IDatamodelFactory*>(factory.Get()));
        TRepairSpan span;
        span.kernel = kernel.Get();
        span.enabled = true;
        // The node comes before parameter and paths, because setting a new node would clear them.
        span.SetFilterNode({70});
        span.SetFilterParam({3});
        // The kind path has two steps, and the first one, field 7 of table 500, gives the column.
        // Field 1 of the second step has no column in the double.
        span.RepairKind()->path = Steps({{500, 7}, {600, 1}});
        span.RepairPriority()->path = Steps({{500, 8}});
        kiv::ComPtr<TReaderSession> session(new TReaderSession);
        session->reader->rows = c.rows;
        session->reader->failAfter = c.failAfter;
        TDetailsItemList list;
        list.Add().Init(1, "Текущий");
        list.Add().Init(2, "Средний");
        bool set = false;
        if (c.failAfter) {
            // The rows are applied as they are read: kind 2 already has priority 4 when the error
            // comes, and keeps it.
            EXPECT_THROW(span.FillDetails(session.Get(), list, 42, 77), kiv::Exception);
        } else {
            set = span.FillDetails(session.Get(), list, 42, 77);
            EXPECT_EQ(set, c.set);
        }
        EXPECT_EQ(list.Get(0).priority, c.priorities[0]);
        EXPECT_EQ(list.Get(1).priority, c.priorities[1]);
        const TFilterRowsReader& r = *session->reader;
        EXPECT_EQ(session->mode, 0);
        // The last two arguments go separate ways: 77 becomes the owner of the reader, while 42
        // ends up in item 11 of the parameter block, next to the parameter 3 in item 2.
        EXPECT_EQ(r.owner, 77);
        EXPECT_EQ(r.node, 70);
        EXPECT_EQ(r.table, 500);
        EXPECT_EQ(r.kind, 19);
        EXPECT_EQ(r.params, Cat({Item(1, I32(0)), Item(2, I32(3)), Item(11, F64(42))}));
    }
}

TEST(Bp_Types, AnIncompleteOrDisabledRepairSpanReadsNothing) {
    auto kernel = kiv::test::MakeKernelDouble();
    kiv::ComPtr<TDatamodelFactoryDouble> factory(new TDatamodelFactoryDouble);
    factory->table = 500;
    kernel->components["datamodel"] = kiv::ComPtr<kiv::IUnknown>(static_cast<kiv::IDatamodelFactory*>(factory.Get()));
    const struct {
        const char* name;
        bool enabled, kindPath, priorityPath;
        double table;
        int32_t param;
        bool reads;
    } cases[] = {
        {"complete without a parameter", true, true, true, 500, 0, true},
        {"disabled", false, true, true, 500, 0, false},
        {"no kind path", true, false, true, 500, 0, false},
        {"no priority path", true, true, false, 500, 0, false},
        {"a node without a table", true, true, true, 0, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Set before the span is made; each round has a new span, so no table is remembered from
        // the round before.
        factory->table = c.table;
        TRepairSpan span;
        span.kernel = kernel.Get();
        span.enabled = c.enabled;
        span.SetFilterNode({70});
        if (c.kindPath) span.RepairKind()->path = Steps({{500, 7}});
        if (c.priorityPath) span.RepairPriority()->path = Steps({{500, 8}});
        kiv::ComPtr<TReaderSession> session(new TReaderSession);
        // The row fits the kind in the list, so a span that does read returns true, and a false
        // can only come from not reading.
        session->reader->rows = {{1, 5}};
        TDetailsItemList list;
        list.Add().Init(1, "Текущий");
        EXPECT_EQ(span.FillDetails(session.Get(), list, 42, 0), c.reads);
        // An incomplete span does not even ask for a reader, so the mode stays at -1.
        EXPECT_EQ(session->mode, c.reads ? 0 : -1);
        if (c.reads) {
            EXPECT_TRUE(session->reader->params.empty()) << "no parameter, no block";
        }
    }
}

TEST(Bp_Types, InspectorAnswersOfMovementsAndSpan) {
    TMovement movement;
    EXPECT_EQ(movement.GetObjectName(), "Настройка перемещений");
    EXPECT_EQ(Caption(TranslationsOf(movement), "Repair"), "Настройка перемещений в ремонт");
    EXPECT_EQ(Caption(TranslationsOf(movement), "DemountingFind"), "Поиск складов");
    EXPECT_EQ(FlagsOf(movement, "TableID"), 64u);
    EXPECT_EQ(FlagsOf(movement, "Item"), 256u);
    EXPECT_EQ(Caption(TranslationsOf(*movement.Repair()), "EndDate"), "Дата выбытия");
    std::vector<int32_t> types;
    movement.GetNodeTypeFilter("DemountingFind", types);
    EXPECT_EQ(types, std::vector<int32_t>{19});
    movement.GetNodeTypeFilter("TableID", types);
    EXPECT_EQ(types, std::vector<int32_t>{12});

    TRepairSpan span;
    span.GetNodeTypeFilter("FilterNode", types);
    EXPECT_EQ(types, (std::vector<int32_t>{12, 19, 48, 49}));
    span.GetSupportedDataTypes("RepairPriority", types);
    EXPECT_EQ(types, (std::vector<int32_t>{2, 6, -1}));
    EXPECT_EQ(FlagsOf(span, "Table"), 1u);
    // One options object serves both asks, so the second must overwrite the image left by the
    // first.
    kiv::TPropOptions options;
    span.GetPropOptions("RepairKind", options);
    // The image follows the type of field expected: type 6 for the repair kind, type 2 for the
    // priority.
    EXPECT_EQ(options.image_index, kiv::getFieldTypeToImage(6));
    span.GetPropOptions("RepairPriority", options);
    EXPECT_EQ(options.image_index, kiv::getFieldTypeToImage(2));
    EXPECT_EQ(Caption(TranslationsOf(span), "FilterParam"), "Параметр элемент расчета");
    void* checked = nullptr;
    EXPECT_EQ(span.QueryInterface(kiv::ICheckedProperty::IID, &checked), kiv::S_OK);
    // A successful QueryInterface adds a reference, which is given back here because the pointer
    // is not used any further.
    span.Release();

    TBpFieldPath path;
    EXPECT_EQ(FlagsOf(path, "Name"), 1u);
    EXPECT_EQ(FlagsOf(path, "Tag"), 1u);
    EXPECT_EQ(FlagsOf(path, "Table"), 256u);
    EXPECT_EQ(Caption(TranslationsOf(path), "Table"), "Источник данных");
}

// The properties the inspector edits are published under the module's own types.
TEST(Bp_Types, PublishedPropertiesCarryTheModulesTypes) {
    TMovement movement;
    const QMetaObject* meta = movement.metaObject();
    // An unknown property name gives index -1 and an invalid property whose type name is null, so
    // a renamed property fails the comparison instead of crashing. The names are compared with
    // their namespace, as the inspector would see them.
    EXPECT_STREQ(meta->property(meta->indexOfProperty("Mounting")).typeName(), "buildup::TBpFieldID");
    EXPECT_STREQ(meta->property(meta->indexOfProperty("TableID")).typeName(), "kiv::TDesignMetatreeNodeID");
    TBpSearchMethod method;
    const QMetaObject* m = method.metaObject();
    EXPECT_STREQ(m->property(m->indexOfProperty("Table")).typeName(), "buildup::TTableNodeID");
    EXPECT_STREQ(m->property(m->indexOfProperty("Link")).typeName(), "buildup::TDataLink");
}

}  // namespace
}  // namespace buildup
