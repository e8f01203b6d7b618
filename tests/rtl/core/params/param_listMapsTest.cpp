/*
 * Exercises parameter maps, whose items tie a parameter id either to a field of a data source or
 * to a fixed value. Items are created by direct calls or by bindings, then filled from constants
 * and date functions, applied to a parameter, copied, or renumbered after loading. Doubles stand
 * for the surroundings: an owner and a search host that count reports, and a session that serves
 * table rows for directory constants. The last test fixes the lifetime rule that references are
 * counted but do not free the map.
 */
#include <gtest/gtest.h>

#include <QObject>
#include <vector>

#include "ParamsDoubles.h"
#include "RowLookupDoubles.h"
#include "rtl/core/params/param_list.h"
#include "rtl/tools/errors/ErrorChecks.h"

namespace kiv {
namespace {

// Counts the reports, so a test can tell one report for a whole copy from one for each item.
class SearchHost : public TImplements<TInterfacedObject, ISearchParamMapHost> {
public:
    void SearchParamMapChanged() override { ++changed; }
    int changed = 0;
};

using test::HostOwner;
using test::KernelWithConsts;

using test::UnitorDouble;

class ParametersMapTest : public ::testing::Test {
protected:
    void SetUp() override {
        owner = new HostOwner;
        map = new TParametersMap(owner);
    }
    void TearDown() override { delete owner; }

    HostOwner* owner = nullptr;
    TParametersMap* map = nullptr;
};

// Types 1 and 7 go together, as do 4 and 6, while 1 and 2 do not, which agrees with
// FieldTypeNotation giving 1, 1, 2, 2 and 1, 2. The last case has equal types and is stopped by
// its kind alone.
TEST(MappedValue, ActsOnlyForValueItemsOfTheSameNotation) {
    const struct {
        const char* name;
        TParamMapValueKind kind;
        int32_t itemType, paramType;
        bool acts;
    } cases[] = {
        {"integer to boolean", mvkUpdatedValue, 1, 7, true},
        {"date to directory", mvkUpdatedValue, 4, 6, true},
        {"integer to fraction", mvkUpdatedValue, 1, 2, false},
        {"a field item", mvkSouField, 1, 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TParametersMapItem item;
        item.data_type = c.itemType;
        item.hidden = true;
        item.one_value = true;
        item.not_null = false;
        // In order these are the constant, the function, the ignore flag and the value.
        item.map_on_value = {5, sfDate, true, IntToParamVal(9)};
        item.map_kind = c.kind;
        TParamDescriptor p;
        p.DataType = c.paramType;
        p.NotNull = true;
        item.AssignMappedValueToParam(p);
        // Value, flags and constant are taken together or not at all, so a refused item leaves the
        // parameter as it was.
        EXPECT_EQ(p.ParamVal == IntToParamVal(9), c.acts);
        EXPECT_EQ(p.applyToDatamodel, c.acts);
        EXPECT_EQ(p.Hidden, c.acts);
        EXPECT_EQ(p.Constant, c.acts ? 5 : 0);
        EXPECT_TRUE(p.NotNull);  // never cleared by a map
    }
}

TEST_F(ParametersMapTest, GetAndDeleteReportTheChange) {
    TParametersMapItem* a = map->Get(1, 3);
    // An id already in the map gives back its item, and the type asked for is not applied: 3 stays
    // although 7 was passed.
    EXPECT_EQ(map->Get(1, 7), a);
    EXPECT_EQ(a->data_type, 3);
    EXPECT_EQ(owner->modified, 2);
    // Add does not look for an existing item, so id 1 now stands twice in the map, and Delete
    // removes by id, not by index.
    map->Add(1, 3);
    map->Add(2, 3);
    map->Delete(1);  // both items of id 1
    EXPECT_EQ(owner->modified, 4);
    ASSERT_EQ(map->Count(), 1);
    EXPECT_EQ(map->GetItem(0)->param_id, 2);
    EXPECT_THROW(map->GetItem(1), EAssertionFailed);
    // No item has this id, so nothing is removed and nothing is reported.
    map->Delete(5);
    EXPECT_EQ(owner->modified, 4);
}

TEST_F(ParametersMapTest, BindingsByKind) {
    map->BindParam2DmElement(4, -1, 9, 1);
    // The question is about the bound element, not the parameter: 9 is the third argument of the
    // binding, while 4 is the parameter's own id. The data source has to be -1 for a match.
    EXPECT_TRUE(map->IsParamBind(9));
    EXPECT_FALSE(map->IsParamBind(4));
    map->BindParam2DmElement(5, 3, 10, 1);
    EXPECT_FALSE(map->IsParamBind(10));  // another data source's field
    EXPECT_EQ(map->Find(4)->map_kind, mvkSouField);
    EXPECT_TRUE(map->Find(4)->one_value);

    // A single value must be a real scalar. Null, empty, array and binary input are refused before
    // an item is created, so no half-filled item stays behind.
    for (const QVariant& refused : {VarNull(), QVariant(), QVariant(QVariantList{1, 2}), QVariant(QByteArray("a"))}) {
        map->BindParam2Value(6, 1, refused);
        EXPECT_EQ(map->Find(6), nullptr);
    }
    map->BindParam2Value(6, 1, QVariant(8));
    TParametersMapItem* six = map->Find(6);
    ASSERT_NE(six, nullptr);
    EXPECT_EQ(six->map_kind, mvkUpdatedValue);
    EXPECT_EQ(six->map_on_value.paramVal, IntToParamVal(8));
    six->map_on_value.constant = 4;
    // Binding an id again reuses its item, so the pointer taken above stays valid.
    map->BindParam2Value(6, 1, QVariant(9));
    EXPECT_EQ(six->map_on_value.constant, 4);  // only the value changes

    map->BindParam2Values(7, 1, QVariant(QVariantList{1, 2}));
    EXPECT_FALSE(map->Find(7)->one_value);
    EXPECT_EQ(map->Find(7)->map_on_value.paramVal.size(), 2u);
    // The counterpart for several values accepts an array only, so the scalar 3 creates no item.
    map->BindParam2Values(8, 1, QVariant(3));
    EXPECT_EQ(map->Find(8), nullptr);

    // The key is kept under the reserved id -1 with type -1, and its value is held as a double.
    map->BindParamAsPrimaryKey(1234);
    EXPECT_EQ(map->Find(-1)->data_type, -1);
    EXPECT_EQ(map->Find(-1)->map_on_value.paramVal, DoubleToParamVal(1234));

    TParamDescriptor p;
    p.ID = 11;
    p.DataType = 4;
    p.Func = sfDate;
    p.NotNull = true;
    p.OneValue = true;
    p.ParamVal = DateToParamVal(3);
    map->BindParamAsValue(p);
    const TParametersMapItem* eleven = map->Find(11);
    EXPECT_EQ(eleven->map_on_value.datetime_func, sfDate);
    EXPECT_TRUE(eleven->not_null);
    EXPECT_EQ(eleven->map_on_value.paramVal, DateToParamVal(3));
}

TEST_F(ParametersMapTest, InterfacesAnswerTheMapItself) {
    ComPtr<IUnknown> unknown(static_cast<ISearchParamBind*>(map));
    const auto object = unknown.As<IParametersMapObject>();
    ASSERT_TRUE(object);
    EXPECT_EQ(object->GetObject(), map);
    const auto design = unknown.As<IDesignParametersMap>();
    ASSERT_TRUE(design);
    // The binding is made through one interface and seen through another, which shows that both
    // reach the same map rather than a copy.
    design->BindParam2DmElement(1, -1, 2, 1);
    EXPECT_TRUE(unknown.As<ISearchParamBind>()->IsParamBind(2));
}

TEST_F(ParametersMapTest, AssignCopiesEveryItemAndTellsTheSearchHost) {
    map->BindParam2DmElement(1, 5, 6, 1);
    map->BindParam2Value(2, 3, QVariant(QString("x")));
    map->GetItem(1)->hidden = true;
    TParametersMap copy(nullptr);
    ComPtr<SearchHost> search(new SearchHost);
    copy.SetSearchParamMapHost(ComPtr<ISearchParamMapHost>(static_cast<ISearchParamMapHost*>(search.Get())));
    // An item that the source lacks, to show that Assign replaces the content instead of adding to
    // it: two items remain, not three.
    copy.Add(9, 9);
    copy.Assign(*map);
    ASSERT_EQ(copy.Count(), 2);
    EXPECT_EQ(copy.GetItem(0)->map_on_field.sou_uid, 5);
    EXPECT_TRUE(copy.GetItem(1)->hidden);
    EXPECT_EQ(copy.GetItem(1)->map_on_value.paramVal, StringToParamVal("x"));
    // The items are new objects, so later changes to the copy do not reach the source.
    EXPECT_NE(copy.GetItem(1), map->GetItem(1));
    EXPECT_EQ(search->changed, 1);
    copy.Cleanup();
}

TEST_F(ParametersMapTest, ConstantsAndFunctionsOfValueItems) {
    ComPtr<KernelWithConsts> kernel(new KernelWithConsts);
    kernel->consts->constants[1] = {3, QVariant(QString("v")), {.isIgnore = true}};
    kernel->consts->constants[2] = {6, QVariant(5.0), {}};
    map->Get(10, 3)->map_on_value.constant = 1;
    map->Get(11, 6)->map_on_value.constant = 2;
    TParametersMapItem* func = map->Get(12, 4);
    func->map_on_value.datetime_func = sfFirstDayInYear;
    map->CalcConstants(kernel.Get());
    EXPECT_EQ(map->Find(10)->map_on_value.paramVal, StringToParamVal("v"));
    EXPECT_TRUE(map->Find(10)->map_on_value.ignored);
    // The constant is reset once resolved, so a second run leaves the value alone.
    EXPECT_EQ(map->Find(10)->map_on_value.constant, 0);
    EXPECT_EQ(map->Find(11)->map_on_value.constant, 0) << "a directory constant without a table";
    EXPECT_TRUE(map->Find(11)->map_on_value.paramVal.empty());
    map->CalcDateTimeFunctions();
    EXPECT_EQ(func->map_on_value.paramVal, DateToParamVal(GetFuncValue(sfFirstDayInYear)));
    // A function, unlike a constant, stays in the item and can be calculated again on a later day.
    EXPECT_EQ(func->map_on_value.datetime_func, sfFirstDayInYear);
}

TEST_F(ParametersMapTest, DirectoryConstantsTakeTheirRowsFieldByItsType) {
    ComPtr<KernelWithConsts> kernel(new KernelWithConsts);
    ComPtr<test::LookupSessionDouble> session(new test::LookupSessionDouble);
    kernel->session = ComPtr<IKivoraSession>(session.Get());
    test::TTableRows& rows = session->tables[50];
    // Each pair is a field id and its type. Fields 1 to 7 have the type of the same number, and
    // field 8 has type 12.
    rows.fields = {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}, {7, 7}, {8, 12}};
    rows.rows[9] = {{1, QVariant(4)},     {2, QVariant(2.5)},           {3, QVariant(QString::fromUtf8("Юань"))},
                    {4, QVariant(46004)}, {5, QVariant(0.5)},           {6, QVariant(3)},
                    {7, QVariant(1)},     {8, QVariant(QString("1.5"))}};
    // Filling the item with a known text first makes an untouched value distinguishable from one
    // that was emptied.
    const TSingleValues kept = StringToParamVal("прежнее");
    const struct {
        int32_t field;
        TSingleValues expected;
    } cases[] = {
        {1, IntToParamVal(4)},
        {2, DoubleToParamVal(2.5)},
        {3, StringToParamVal("Юань")},
        {4, DateToParamVal(46004)},
        {5, DoubleToParamVal(0.5)},
        {6, kept} /* another type */,
        {7, IntToParamVal(1)},
        {8, kept},
        {99, kept} /* a field the table lacks */,
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        // The value 9 is the row id, 50 the table and the last number the field. For field 1 the
        // path is table 50, row 9, value 4, which ends as a whole number in the item.
        kernel->consts->constants[1] = {6, QVariant(9.0), {.isIgnore = true}, 50, c.field};
        TParametersMapItem* item = map->Get(10, 6);
        // Get returns the same item in each round, so the constant that the previous round reset
        // has to be set again.
        item->map_on_value = {1, sfNone, false, kept};
        map->CalcConstants(kernel.Get());
        EXPECT_EQ(item->map_on_value.paramVal, c.expected);
        // The ignore flag and the reset of the constant do not depend on the field: they happen
        // even where the old value is kept.
        EXPECT_TRUE(item->map_on_value.ignored);
        EXPECT_EQ(item->map_on_value.constant, 0);
    }
    rows.rows[9][1] = QVariant();
    kernel->consts->constants[1] = {6, QVariant(9.0), {}, 50, 1};
    TParametersMapItem* item = map->Get(10, 6);
    item->map_on_value = {1, sfNone, false, kept};
    map->CalcConstants(kernel.Get());
    EXPECT_EQ(item->map_on_value.paramVal, kept) << "a NULL field";

    // No row id or a null state: nothing is looked up, yet the constant is replaced.
    session->fetched.clear();
    for (const TConstState state : {TConstState{}, TConstState{.isNull = true}}) {
        kernel->consts->constants[1] = {6, QVariant(state.isNull ? 9.0 : 0.0), state, 50, 1};
        item->map_on_value = {1, sfNone, false, kept};
        map->CalcConstants(kernel.Get());
        EXPECT_EQ(item->map_on_value.paramVal, kept);
        EXPECT_EQ(item->map_on_value.constant, 0);
    }
    EXPECT_TRUE(session->fetched.empty());

    // A row the table lacks, or a lookup that fails, raises and keeps the constant.
    for (const bool fail : {false, true}) {
        session->fail = fail;
        // Row 77 does not exist in the table, while row 9 does, so in the second round only the
        // failing session can be the cause.
        kernel->consts->constants[1] = {6, QVariant(fail ? 9.0 : 77.0), {}, 50, 1};
        item->map_on_value = {1, sfNone, false, kept};
        EXPECT_THROW(map->CalcConstants(kernel.Get()), EInterfaceError);
        // Keeping the constant leaves the item unresolved, so the calculation can be repeated
        // after the error.
        EXPECT_EQ(item->map_on_value.constant, 1);
    }
}

TEST_F(ParametersMapTest, LoadedMapsRenumberTheirDataSources) {
    map->BindParam2DmElement(1, 5, 6, 1);
    map->BindParam2Value(2, 1, QVariant(1));
    map->BindParam2DmElement(3, 7, 6, 1);
    ComPtr<UnitorDouble> unitor(new UnitorDouble);
    // Loading takes two passes. The first announces the data sources of all field items, here 5
    // and 7, and skips the value item. The second replaces each with the number the double gives,
    // which is 100 higher.
    map->MapLoaded(unitor.Get(), true);
    EXPECT_EQ(unitor->announced, (std::vector<int32_t>{5, 7}));
    map->MapLoaded(unitor.Get(), false);
    EXPECT_EQ(map->Find(1)->map_on_field.sou_uid, 105);
    EXPECT_EQ(map->Find(3)->map_on_field.sou_uid, 107);
}

TEST_F(ParametersMapTest, ReferencesNeverFreeTheMapAndFreeingOneStillReferencedRaises) {
    // Created without an owner, so the test has to end its life with Free.
    TParametersMap* lone = new TParametersMap(nullptr);
    {
        ComPtr<ISearchParamBind> reference(static_cast<ISearchParamBind*>(lone));
        EXPECT_EQ(lone->RefCount(), 1);
        // Freeing is refused while a reference exists. The map stays usable, and the end of the
        // block then brings the count to 0 without deleting it.
        EXPECT_THROW(lone->Free(), AssertNoRefsException);
    }
    EXPECT_EQ(lone->RefCount(), 0);
    // A release without a reference cannot raise through the interface: it is refused and the
    // count stays at 0.
    static_cast<ISearchParamBind*>(lone)->Release();
    EXPECT_EQ(lone->RefCount(), 0);
    lone->Free();
}

}  // namespace
}  // namespace kiv
