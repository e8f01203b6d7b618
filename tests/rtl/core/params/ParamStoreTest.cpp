/*
 * Compares stored parameter lists, single values, maps and table descriptions with bytes built
 * item by item, then reads such bytes back to fix the rules of loading. The small builders below
 * make one tagged item each and are joined in stream order. Most tests store the fixture's list
 * and load the bytes into a second one, so that nothing is carried over in memory. The last part
 * sends values through a configuration double whose folders outlive each configuration; it sets
 * the program's global kernel and resets it after each test.
 */
#include "rtl/core/params/ParamStore.h"

#include <gtest/gtest.h>

#include <QObject>
#include <chrono>
#include <cstring>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "../../SessionDouble.h"
#include "ParamsDoubles.h"
#include "rtl/core/params/metatree_filtr.h"
#include "rtl/tools/settings/ConfNode.h"
#include "rtl/tools/dates/DateFunctions.h"
#include "rtl/tools/errors/ErrorChecks.h"
#include "rtl/tools/text/StringConversions.h"

namespace kiv {
namespace {

using namespace std::chrono;

// Expected bytes, item by item.
TBytes Item(TBinTag tag, const void* data = nullptr, size_t size = 0) { return MakeTag(tag, data, size); }
// The number is copied as it lies in memory, so the expected bytes have the byte order of the
// machine running the test.
TBytes Int(TBinTag tag, int32_t v) { return Item(tag, &v, 4); }
TBytes Dbl(TBinTag tag, double v) { return Item(tag, &v, 8); }
// Takes bytes as they are, without conversion; Cyrillic expectations are therefore written as
// Windows-1251 escapes or passed through ToCompactString.
TBytes Txt(TBinTag tag, std::string_view bytes) { return Item(tag, bytes.data(), bytes.size()); }
TBytes Empty(TBinTag tag) { return Item(tag); }
// In the full form a descriptor begins with item 1 of eight bytes: the id, then the data type. The
// values-only form uses the same tag with the four bytes of the id alone, so the length tells them
// apart.
TBytes RawId(int32_t id, int32_t type) {
    int32_t raw[2] = {id, type};
    return Item(1, raw, 8);
}
TBytes Cat(std::initializer_list<TBytes> items) {
    TBytes out;
    for (const TBytes& i : items) out.insert(out.end(), i.begin(), i.end());
    return out;
}

// Whole days as a double, so adding 0.5 gives noon of that day.
double Day(int y, unsigned m, unsigned d) { return EncodeDate(year{y} / month{m} / day{d}); }

using test::Value;

template <class F>
TBytes Written(F&& f) {
    return WithTaggedWriter([&](TTaggedWriter& w) { f(w); });
}

// ---------------------------------------------------------------------------------------------
// Single values of both sets

struct ValueCase {
    const char* what;
    int32_t dataType;
    int32_t format;
    TSingleValue value;
    // 0 asks for set A and 1 for set B, the two ranges of tags for the same values: an integer is
    // item 10 in the first and item 3 in the second.
    int options;
    TBytes expected;
};

TEST(StoreParamVal, WritesEachTypeAndKindWithItsSetsTags) {
    // Noon and not midnight, so the cases show that a plain date keeps its time while a period is
    // counted from whole days.
    const double march15 = Day(2024, 3, 15) + 0.5;
    // A period is written in set B alone. For 15 March format 401 gives the 15th to the 16th, 402
    // the 1st to the 31st, and 403 the whole year; in set A format 402 still gives the plain date.
    // An empty expectation means that no item is written, which isn't the same as a null, an item
    // without data.
    const std::vector<ValueCase> cases = {
        {"null, set A", 1, 0, Value(svtNull), 0, Empty(14)},
        {"null, set B", 1, 0, Value(svtNull), 1, Empty(2)},
        {"integer", 1, 0, Value(svtInt, 42), 0, Int(10, 42)},
        {"integer, set B", 1, 0, Value(svtInt, 42), 1, Int(3, 42)},
        {"text", 3, 0, Value(svtString, 0, "Ёж"), 0, Txt(12, "\xA8\xE6")},
        {"text, set B", 3, 0, Value(svtString, 0, "a"), 1, Txt(6, "a")},
        {"date", 4, 402, Value(svtDate, march15), 0, Dbl(13, march15)},
        {"date, set B", 4, 0, Value(svtDate, march15), 1, Dbl(5, march15)},
        {"day period", 4, 401, Value(svtDate, march15), 1, Cat({Dbl(8, Day(2024, 3, 15)), Dbl(9, Day(2024, 3, 16))})},
        {"day period 412", 4, 412, Value(svtDate, march15), 1,
         Cat({Dbl(8, Day(2024, 3, 15)), Dbl(9, Day(2024, 3, 16))})},
        {"month period", 4, 402, Value(svtDate, march15), 1, Cat({Dbl(8, Day(2024, 3, 1)), Dbl(9, Day(2024, 3, 31))})},
        {"leap February", 4, 402, Value(svtDate, Day(2024, 2, 10)), 1,
         Cat({Dbl(8, Day(2024, 2, 1)), Dbl(9, Day(2024, 2, 29))})},
        {"year period", 4, 403, Value(svtDate, march15), 1, Cat({Dbl(8, Day(2024, 1, 1)), Dbl(9, Day(2024, 12, 31))})},
        {"boolean type", 7, 0, Value(svtInt, 5), 0, Int(10, 1)},
        {"boolean type false, set B", 7, 0, Value(svtBool, 0), 1, Int(3, 0)},
        {"bytes", 8, 0, Value(svtBinary, 0, {}, {1, 2}), 0, Txt(38, "\x01\x02")},
        {"bytes, set B", 9, 0, Value(svtBinary, 0, {}, {3}), 1, Txt(10, "\x03")},
        {"directory bool", 6, 0, Value(svtBool, 1), 0, Int(10, 1)},
        {"directory int", 6, 0, Value(svtInt, 7), 1, Int(3, 7)},
        {"directory double", 6, 0, Value(svtDouble, 2.5), 0, Dbl(11, 2.5)},
        {"directory double, set B", 6, 0, Value(svtDouble, 2.5), 1, Dbl(4, 2.5)},
        {"directory date", 6, 0, Value(svtDate, march15), 0, Dbl(13, march15)},
        {"directory date period", 6, 403, Value(svtDate, march15), 1,
         Cat({Dbl(8, Day(2024, 1, 1)), Dbl(9, Day(2024, 12, 31))})},
        {"directory text", 6, 0, Value(svtString, 0, "x"), 1, Txt(6, "x")},
        {"directory bytes", 6, 0, Value(svtBinary, 0, {}, {9}), 0, Empty(12)},
        {"directory bytes, set B", 6, 0, Value(svtBinary, 0, {}, {9}), 1, Empty(12)},
        {"fraction", 2, 0, Value(svtDouble, 1.25), 0, Dbl(11, 1.25)},
        {"fraction from an integer", 2, 0, Value(svtInt, 5), 0, Dbl(11, 5.0)},
        {"fraction from an integer, set B", 2, 0, Value(svtInt, 5), 1, Dbl(4, 5.0)},
        {"money from a boolean", 5, 0, Value(svtBool, 1), 0, Dbl(11, 1.0)},
        {"node from a date", 10, 0, Value(svtDate, 3), 0, Dbl(11, 3.0)},
        {"row id", -1, 0, Value(svtDouble, 77), 1, Dbl(4, 77)},
        {"fraction from a text", 2, 0, Value(svtString, 0, "5"), 0, Empty(14)},
        {"fraction from bytes, set B", 2, 0, Value(svtBinary, 0, {}, {1}), 1, Empty(2)},
        {"wide text 13", 13, 0, Value(svtString, 0, "日本"), 0, Txt(44, ToCompactString("日本"))},
        {"wide text 12, set B", 12, 0, Value(svtString, 0, "ab"), 1, Txt(44, "ab")},
        {"wide text from an integer", 13, 0, Value(svtInt, 1), 0, {}},
        {"type 0", 0, 0, Value(svtInt, 1), 0, {}},
        {"type 11", 11, 0, Value(svtInt, 1), 0, {}},
        {"type -2", -2, 0, Value(svtInt, 1), 1, {}},
    };
    for (const ValueCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Written([&](TTaggedWriter& w) { StoreParamVal(w, c.value, c.dataType, c.format, c.options); }),
                  c.expected);
    }
}

// Only a list of exactly one value has something to write here. None and several both become the
// null item of the chosen set, 14 or 2.
TEST(StoreParamValue, NullForNoneOneNullOrSeveralElseBytesOrTheValue) {
    const TSingleValues one = IntToParamVal(3);
    const TSingleValues two = {one[0], one[0]};
    EXPECT_EQ(Written([&](TTaggedWriter& w) { StoreParamValue(w, {}, 1, 0, 0); }), Empty(14));
    EXPECT_EQ(Written([&](TTaggedWriter& w) { StoreParamValue(w, NullToParamVal(), 1, 0, 1); }), Empty(2));
    EXPECT_EQ(Written([&](TTaggedWriter& w) { StoreParamValue(w, two, 1, 0, 0); }), Empty(14));
    EXPECT_EQ(Written([&](TTaggedWriter& w) { StoreParamValue(w, one, 1, 0, 1); }), Int(3, 3));
    // A value of a bytes parameter that is not bytes still writes the bytes item.
    EXPECT_EQ(Written([&](TTaggedWriter& w) { StoreParamValue(w, one, 8, 0, 0); }), Empty(38));
}

// ---------------------------------------------------------------------------------------------
// Descriptors and lists

class ParamStoreTest : public ::testing::Test {
protected:
    TParametersList list{nullptr, nullptr};

    // The pointer leads to the descriptor inside the list, so what a test changes through it is
    // what gets stored.
    PParamDescriptor AddParam(int32_t id, int32_t type) {
        PParamDescriptor p = list.Add(false);
        p->ID = id;
        p->DataType = type;
        return p;
    }
    TBytes Stored(int options = 0) {
        return Written([&](TTaggedWriter& w) { list.Store(w, options); });
    }
    TBytes StoredParam(int index, int options = 0) {
        return Written([&](TTaggedWriter& w) { list.StoreParam(index, w, options); });
    }
    // With no controlled set passed, every descriptor of the stream is read into the list.
    static void LoadInto(TParametersList& l, const TBytes& bytes, IControlledParameters* controlled = nullptr) {
        TMemoryTaggedReader r(bytes.data(), bytes.size());
        l.Load(r, controlled);
    }
};

TEST_F(ParamStoreTest, FullFormGoldenBytes) {
    PParamDescriptor p = AddParam(7, 1);
    p->Name = "p";
    p->Caption = "Цена";
    p->Format = 5;
    // Writing stops at the first item whose field id is 0. Only {100, 3} goes out, and the third
    // item is lost although it is complete.
    p->Association = {{100, 3}, {200, 0}, {300, 4}};
    // Written as it is, although just one item of the association is.
    p->associationActualPoint = 2;
    p->SelectedField = {{100, 3}};
    p->displayExpression = {0xAB};
    p->NoAssigned = p->Hidden = p->NotNull = true;
    p->GroupIndex = 4;
    p->ParamVal = IntToParamVal(42);
    // The form's own parameter bytes travel as a nested stream, item 26 followed by 202; the last
    // three numbers follow in items 27 to 29.
    p->AssocForm = {500, {1, 2}, 6, 7, 8};
    p->storeKind = pskUnstorable;
    // Goes out in the compact wide form, unlike the name and caption, which are Windows-1251
    // bytes.
    p->note = "заметка";
    p->ReturnValue = true;  // not a server task's list: not written
    const TBytes expected = Cat({Empty(150),    RawId(7, 1),
                                 Txt(16, "p"),  Txt(2, "\xD6\xE5\xED\xE0"),
                                 Int(3, 5),     Empty(19),
                                 Dbl(151, 100), Int(18, 3),
                                 Dbl(31, 100),  Dbl(151, 100),
                                 Int(30, 3),    Txt(41, "\xAB"),
                                 Int(36, 2),    Empty(20),
                                 Empty(6),      Empty(22),
                                 Int(8, 4),     Int(10, 42),
                                 Dbl(25, 500),  Dbl(151, 500),
                                 Empty(26),     Txt(202, "\x01\x02"),
                                 Int(27, 6),    Int(28, 7),
                                 Int(29, 8),    Empty(39),
                                 Int(42, 1),    Txt(43, ToCompactString("заметка"))});
    EXPECT_EQ(Stored(), expected);
}

TEST_F(ParamStoreTest, ServerTaskFlagFiltersAndStoreKindsByType) {
    // The third argument makes this a server task's list, and that is what lets ReturnValue be
    // written, as the empty item 37.
    TParametersList task(nullptr, nullptr, true);
    PParamDescriptor p = task.Add(false);
    p->ID = 3;
    p->DataType = 10;
    p->ReturnValue = true;
    p->AllValue = true;  // only for type 6
    p->fileDlg = true;   // only for types 3 and 13
    p->storeKind = pskStorable;
    // Each metadata type of the filter becomes an item 34 of its own, in the order given.
    p->MetedataFilter->SetMetedataFilter({12, 15});
    const TBytes bytes = Written([&](TTaggedWriter& w) { task.StoreParam(0, w); });
    EXPECT_EQ(bytes,
              Cat({RawId(3, 10), Empty(16), Empty(2), Empty(37), Empty(14), Int(34, 12), Int(34, 15), Int(42, 2)}));

    // An ordinary list reads the mark back too: the kind of list restricts writing and not
    // reading.
    TParametersList back(nullptr, nullptr);
    LoadInto(back, bytes);
    std::vector<int32_t> types;
    back.GetItem(0)->MetedataFilter->GetMetedataFilter(types);
    EXPECT_EQ(types, (std::vector<int32_t>{12, 15}));
    EXPECT_TRUE(back.GetItem(0)->ReturnValue);
    EXPECT_EQ(back.GetItem(0)->storeKind, pskStorable);
}

struct SourceCase {
    const char* what;
    void (*set)(TParamDescriptor&);
    TBytes sourceItems;  // what follows the flags
};

TEST_F(ParamStoreTest, OnlyTheValueSourceInForceIsWritten) {
    // Sets every source at once, so that the case table can uncover them one after another.
    const auto all = [](TParamDescriptor& d) {
        d.ParamVal = IntToParamVal(5);
        d.Constant = 9;
        d.Func = sfYear;
        d.ParamID = 11;
        d.associate_datasource = 12;
        d.associate_field = 13;
    };
    // The order of precedence is ignore, data-source field, parameter, function, constant, value.
    // Each case from the third on clears one more source than the case before it, so its items
    // show what comes next in force. The first two also write a null value, and the rest write
    // none beside their source.
    const std::vector<SourceCase> cases = {
        {"ignored", [](TParamDescriptor& d) { d.ParamIgnore = true; }, Cat({Empty(7), Empty(14)})},
        {"data-source field", [](TParamDescriptor&) {}, Cat({Empty(14), Int(32, 12), Int(33, 13)})},
        {"parameter", [](TParamDescriptor& d) { d.associate_datasource = 0; }, Int(21, 11)},
        {"function",
         [](TParamDescriptor& d) {
             d.associate_datasource = 0;
             d.ParamID = 0;
         },
         Int(9, sfYear)},
        {"constant",
         [](TParamDescriptor& d) {
             d.associate_datasource = 0;
             d.ParamID = 0;
             d.Func = sfNone;
         },
         Int(17, 9)},
        {"value",
         [](TParamDescriptor& d) {
             d.associate_datasource = 0;
             d.ParamID = 0;
             d.Func = sfNone;
             d.Constant = 0;
         },
         Int(10, 5)},
    };
    for (const SourceCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts afresh, so index 0 is the descriptor of the present case.
        list.Clear();
        PParamDescriptor p = AddParam(2, 1);
        all(*p);
        c.set(*p);
        // Name and caption, items 16 and 2, are written even when empty; a reader can count on
        // both.
        EXPECT_EQ(StoredParam(0), Cat({RawId(2, 1), Empty(16), Empty(2), c.sourceItems}));
    }
}

// Ignoring wins over the constant when writing, so 9 is never in the stream and reads back as 0.
// This is the one setting here that a round trip loses.
TEST_F(ParamStoreTest, IgnoredWithAConstantReadsBackIgnoredWithoutIt) {
    PParamDescriptor p = AddParam(2, 1);
    p->ParamIgnore = true;
    p->Constant = 9;
    TParametersList back(nullptr, nullptr);
    LoadInto(back, Stored());
    ASSERT_EQ(back.Count(), 1);
    EXPECT_TRUE(back.GetItem(0)->ParamIgnore);
    EXPECT_EQ(back.GetItem(0)->Constant, 0);
}

TEST_F(ParamStoreTest, ValueListsCountsOneValueAndTheirReading) {
    PParamDescriptor p = AddParam(2, 1);
    // From two values on, item 15 with the count goes before them; a single value stands alone.
    p->ParamVal = {Value(svtInt, 1), Value(svtInt, 2), Value(svtInt, 3)};
    EXPECT_EQ(StoredParam(0), Cat({RawId(2, 1), Empty(16), Empty(2), Int(15, 3), Int(10, 1), Int(10, 2), Int(10, 3)}));
    TParametersList back(nullptr, nullptr);
    LoadInto(back, Stored());
    EXPECT_EQ(back.GetItem(0)->ParamVal, p->ParamVal);

    // With this mark only the first value is written and the count is left out, although the list
    // in memory still holds three.
    p->OneValue = true;
    EXPECT_EQ(StoredParam(0), Cat({RawId(2, 1), Empty(16), Empty(2), Empty(23), Int(10, 1)}));

    // A count of 2 followed by three values keeps two; a count of 3 with one value pads nulls.
    TParametersList cut(nullptr, nullptr);
    LoadInto(cut, Cat({RawId(4, 1), Int(15, 2), Int(10, 7), Int(10, 8), Int(10, 9)}));
    EXPECT_EQ(cut.GetItem(0)->ParamVal, (TSingleValues{Value(svtInt, 7), Value(svtInt, 8)}));
    // A list of a type whose values write no item keeps its count.
    PParamDescriptor none = AddParam(3, 0);
    // Type 0 writes no items for its values, so the stream holds a count of 3 and nothing after
    // it. The list comes back with three unassigned values, and the 1 set below is lost.
    none->ParamVal = TSingleValues(3);
    none->ParamVal[0].fromInt(1);
    TParametersList counted(nullptr, nullptr);
    LoadInto(counted, StoredParam(1));
    EXPECT_EQ(counted.GetItem(0)->ParamVal, TSingleValues(3));
    TParametersList padded(nullptr, nullptr);
    LoadInto(padded, Cat({RawId(4, 1), Int(15, 3), Int(10, 7), Empty(6), Empty(6)}));
    EXPECT_EQ(padded.GetItem(0)->ParamVal, (TSingleValues{Value(svtInt, 7), Value(svtNull), Value(svtNull)}));
}

// The ids are far above those of the other tests, so the last expectation can tell whether loading
// moved the shared id counter.
TEST_F(ParamStoreTest, RoundTripKeepsEveryField) {
    PParamDescriptor p = AddParam(900001, 6);
    p->Name = "Склад";
    p->Caption = "Склад отгрузки";
    // No field id is 0 here, so unlike a path with a gap this one is written to its end.
    p->Association = {{100, 3}, {200, 5}};
    p->associationActualPoint = 1;
    p->SelectedField = {{200, 5}, {300, 6}};
    p->OneValue = p->AllValue = true;
    p->ParamVal = {Value(svtDouble, 12)};
    p->AssocForm = {77, {5}, 1, 2, 3};
    p->note = "日本";
    PParamDescriptor q = AddParam(900002, 4);
    q->ParamVal = {Value(svtDate, Day(2024, 3, 15))};
    q->Func = sfNone;
    // A negative index shows that the number isn't limited to 0 and above on its way through the
    // stream.
    q->GroupIndex = -3;
    PParamDescriptor b = AddParam(900003, 8);
    b->ParamVal = BinaryToParamVal({1, 2, 3});

    TParametersList back(nullptr, nullptr);
    LoadInto(back, Stored());
    ASSERT_EQ(back.Count(), 3);
    const TParamDescriptor& r = *back.GetItem(0);
    EXPECT_EQ(r.Name, p->Name);
    EXPECT_EQ(r.Caption, p->Caption);
    ASSERT_EQ(r.Association.size(), 2u);
    EXPECT_EQ(r.Association[1].table_id, 200);
    EXPECT_EQ(r.Association[1].field_id, 5);
    EXPECT_EQ(r.associationActualPoint, 1);
    ASSERT_EQ(r.SelectedField.size(), 2u);
    EXPECT_EQ(r.SelectedField[1].table_id, 300);
    EXPECT_TRUE(r.OneValue && r.AllValue);
    EXPECT_EQ(r.ParamVal, p->ParamVal);
    EXPECT_EQ(r.AssocForm.form, 77);
    EXPECT_EQ(r.AssocForm.params, TBytes{5});
    EXPECT_EQ(r.AssocForm.control, 3);
    EXPECT_EQ(r.note, "日本");
    EXPECT_EQ(back.GetItem(1)->ParamVal, q->ParamVal);
    EXPECT_EQ(back.GetItem(1)->GroupIndex, -3);
    EXPECT_EQ(back.GetItem(2)->ParamVal, b->ParamVal);
    // Loading raised the id counter past the ids read.
    EXPECT_GT(TParametersList::GetNewID(), 900003);
}

TEST_F(ParamStoreTest, ReadingRulesOfTheFullForm) {
    TParametersList l(nullptr, nullptr);
    // An association cut at field id 0; 19 not followed by a node reference adds nothing; 31 without
    // a node reference keeps its own double; a selected field of another table than the
    // association's last becomes the two-item path; 9 outside 0..24 is ignored; 38 empty is no value;
    // unknown tags are skipped.
    LoadInto(l,
             Cat({Empty(150), RawId(5, 1), Empty(19), Dbl(151, 10), Int(18, 1), Empty(19), Int(99, 0), Dbl(31, 20),
                  Int(30, 2), Int(9, 25), Int(5, 1), Int(24, 1), Int(45, 3), Int(10, 3), Empty(38), Int(42, 0x102)}));
    ASSERT_EQ(l.Count(), 1);
    const TParamDescriptor& d = *l.GetItem(0);
    ASSERT_EQ(d.Association.size(), 1u);
    EXPECT_EQ(d.Association[0].table_id, 10);
    ASSERT_EQ(d.SelectedField.size(), 2u);
    EXPECT_EQ(d.SelectedField[0].table_id, 10);
    EXPECT_EQ(d.SelectedField[1].table_id, 20);
    EXPECT_EQ(d.SelectedField[1].field_id, 2);
    EXPECT_EQ(d.Func, sfNone);
    EXPECT_TRUE(d.ParamVal.empty());
    EXPECT_EQ(d.storeKind, pskStorable);
}

// Three descriptors, three treatments: one without a source list is written under its source id
// 30, a copy from the given list under 40, and a copy from another list is left out.
TEST_F(ParamStoreTest, StoringWithASourceListWritesItsCopiesUnderTheirSourceIds) {
    TParametersList source(nullptr, nullptr), other(nullptr, nullptr);
    PParamDescriptor own = AddParam(3, 1);
    own->Name = "own";
    own->src_param_id = 30;
    PParamDescriptor copied = AddParam(4, 1);
    copied->Name = "copied";
    copied->src_list = &source;
    copied->src_param_id = 40;
    AddParam(5, 1)->src_list = &other;
    const TBytes bytes = Written([&](TTaggedWriter& w) { list.Store(w, 0, &source); });
    EXPECT_EQ(bytes, Cat({Empty(150), RawId(30, 1), Empty(16), Empty(2), Empty(14), RawId(40, 1), Empty(16), Empty(2),
                          Empty(14)}));
}

TEST_F(ParamStoreTest, ValuesOnlyFormAndLoadValues) {
    PParamDescriptor a = AddParam(2, 4);
    // Format 402 makes the date a month, written as the pair 8 and 9 for 1 and 31 March.
    a->Format = 402;
    a->ParamVal = DateToParamVal(Day(2024, 3, 15));
    PParamDescriptor b = AddParam(3, 1);
    b->ParamIgnore = true;
    PParamDescriptor c = AddParam(4, 3);
    c->NoAssigned = true;
    PParamDescriptor d = AddParam(5, 9);
    d->ParamVal = BinaryToParamVal({7});
    PParamDescriptor e = AddParam(6, 1);
    // This form writes no count; the two values simply follow each other until the next id.
    e->ParamVal = {Value(svtInt, 1), Value(svtInt, 2)};
    const TBytes bytes = Stored(kStoreValuesOnly);
    EXPECT_EQ(bytes, Cat({Empty(150), Int(1, 2), Dbl(8, Day(2024, 3, 1)), Dbl(9, Day(2024, 3, 31)), Int(1, 3), Empty(7),
                          Int(1, 4), Empty(2), Int(1, 5), Txt(10, "\x07"), Int(1, 6), Int(3, 1), Int(3, 2)}));

    // Read into fresh descriptors: the period gives nothing (so ignored), 7 ignores, the null
    // stays, bytes and the list come back.
    TParametersList back(nullptr, nullptr);
    // LoadValues fills descriptors found by their ids and adds none, so they have to exist. No
    // data type is set, as each item's tag says what kind of value it is.
    for (int32_t id : {2, 3, 4, 5, 6}) back.Add(false)->ID = id;
    TMemoryTaggedReader r(bytes.data(), bytes.size());
    back.LoadValues(r);
    EXPECT_TRUE(back.Find(2)->ParamIgnore);
    EXPECT_TRUE(back.Find(3)->ParamIgnore);
    // An ignored parameter doesn't keep an empty list; it holds one Null.
    EXPECT_EQ(back.Find(3)->ParamVal, NullToParamVal());
    EXPECT_FALSE(back.Find(4)->ParamIgnore);
    EXPECT_EQ(back.Find(4)->ParamVal, NullToParamVal());
    EXPECT_EQ(back.Find(5)->ParamVal, d->ParamVal);
    EXPECT_EQ(back.Find(6)->ParamVal, e->ParamVal);
    EXPECT_FALSE(back.Find(6)->ParamIgnore);
}

TEST_F(ParamStoreTest, LoadValuesSevenDropsWhatCameBeforeAndUnknownIdsAreSkipped) {
    AddParam(2, 1);
    // Id 99 is in no descriptor, so its 5 is passed over. For id 2 the first 5 is dropped by item
    // 7, and then 6 and the wide text are gathered.
    const TBytes bytes = Cat({Int(1, 99), Int(3, 5), Int(1, 2), Int(3, 5), Empty(7), Int(3, 6), Txt(44, "x")});
    TMemoryTaggedReader r(bytes.data(), bytes.size());
    list.LoadValues(r);
    EXPECT_EQ(list.Find(2)->ParamVal, (TSingleValues{Value(svtInt, 6), Value(svtString, 0, "x")}));
    // Item 7 marks the parameter ignored, but the values that follow take the mark away again.
    EXPECT_FALSE(list.Find(2)->ParamIgnore);
}

TEST_F(ParamStoreTest, ConfigurationValuesRoundTrip) {
    PParamDescriptor a = AddParam(2, 3);
    // Without this kind the parameter would be left out of strong storing, as the one with id 5
    // is.
    a->storeKind = pskStorable;
    a->ParamVal = StringToParamVal("Москва");
    PParamDescriptor b = AddParam(3, 1);
    b->storeKind = pskStorable;
    b->ParamIgnore = true;
    PParamDescriptor c = AddParam(4, 1);
    c->storeKind = pskStorable;
    c->ParamVal = {Value(svtInt, 1), Value(svtInt, 2)};
    AddParam(5, 1)->ParamVal = IntToParamVal(1);  // default store kind: not strongly stored
    const TBytes bytes = list.StoreConfValues(pcvstStrong);
    EXPECT_EQ(bytes, Cat({RawId(2, 3), Txt(12, "\xCC\xEE\xF1\xEA\xE2\xE0"), RawId(3, 1), Empty(7), RawId(4, 1),
                          Int(15, 2), Int(10, 1), Int(10, 2)}));

    TParametersList again(nullptr, nullptr);
    LoadInto(again, bytes);
    // The store kind isn't among the configuration bytes, so it is set again by hand; otherwise
    // the second storing would give nothing to compare.
    for (int i = 0; i < again.Count(); ++i) again.GetItem(i)->storeKind = pskStorable;
    EXPECT_EQ(again.StoreConfValues(pcvstStrong), bytes);

    TParametersList target(nullptr, nullptr);
    for (int32_t id : {2, 3, 4}) {
        PParamDescriptor p = target.Add(false);
        p->ID = id;
        p->DataType = id == 2 ? 3 : 1;
        p->storeKind = pskStorable;
        // Preset so that the test can see it cleared: a value that is loaded replaces the
        // constant, which would otherwise stay in force over it.
        p->Constant = 8;
    }
    target.LoadConfValues(bytes, pcvstStrong);
    EXPECT_EQ(target.Find(2)->ParamVal, a->ParamVal);
    EXPECT_TRUE(target.Find(3)->ParamIgnore);
    EXPECT_EQ(target.Find(4)->ParamVal, c->ParamVal);
    EXPECT_EQ(target.Find(4)->Constant, 0);
    EXPECT_TRUE(target.Find(4)->isModified);
    // An empty list gives no bytes at all, not even a heading item.
    EXPECT_TRUE(TParametersList(nullptr, nullptr).StoreConfValues(pcvstStrong).empty());
}

TEST_F(ParamStoreTest, ControlledLoadingTouchesOnlyControlledDescriptors) {
    PParamDescriptor a = AddParam(2, 1);
    a->Association = {{1, 1}};
    a->ParamVal = IntToParamVal(1);
    PParamDescriptor b = AddParam(3, 1);
    b->ParamVal = IntToParamVal(1);
    const TBytes bytes = Cat({RawId(2, 1), Int(10, 20), RawId(3, 1), Int(10, 30), RawId(9, 1), Int(10, 90)});
    // A set that controls nothing isn't the same as passing none: with it no descriptor is read.
    ComPtr<TControlledParameters> controlled(new TControlledParameters);
    LoadInto(list, bytes, controlled.Get());  // controls nothing: nothing read
    EXPECT_EQ(list.Count(), 2);
    EXPECT_EQ(a->ParamVal, IntToParamVal(1));
    // 9 is controlled and is in the stream but not in the list; the count of 2 shows that
    // controlled loading doesn't add it.
    controlled->SetControlledParameters({2, 9});
    LoadInto(list, bytes, controlled.Get());
    EXPECT_EQ(list.Count(), 2);
    EXPECT_EQ(a->ParamVal, IntToParamVal(20));
    // The controlled descriptor is replaced as a whole: the stream had no association for it, so
    // the old one is gone.
    EXPECT_TRUE(a->Association.empty());
    EXPECT_EQ(b->ParamVal, IntToParamVal(1));
}

// Loading has to finish reading before it changes anything. Every case fails at some point of the
// stream, and the list and its value must then be as before.
TEST_F(ParamStoreTest, MalformedStreamsRaiseAndLeaveTheListAsItWas) {
    PParamDescriptor kept = AddParam(2, 1);
    kept->ParamVal = IntToParamVal(1);
    TBytes truncated = Cat({RawId(8, 1), Dbl(25, 5), Empty(26), Txt(202, "abcdef")});
    // Cuts into the data of the last item, so its stated length goes beyond the end of the stream.
    truncated.resize(truncated.size() - 3);
    // The count of a thousand million has to be refused by comparison with what is left in the
    // stream, before room for the values is made. The last case has an id item of four bytes where
    // eight are needed.
    const std::vector<std::pair<const char*, TBytes>> cases = {
        {"an item before the first descriptor", Cat({Empty(150), Int(10, 1), RawId(8, 1)})},
        {"a field without its association", Cat({RawId(8, 1), Int(18, 1)})},
        {"a count beyond the stream", Cat({RawId(8, 1), Int(15, 1000000000), Int(10, 1)})},
        {"a truncated nested stream", truncated},
        {"a bad id item", Int(1, 8)},
    };
    for (const auto& [what, bytes] : cases) {
        SCOPED_TRACE(what);
        EXPECT_THROW(LoadInto(list, bytes), TaggedReaderException);
        ASSERT_EQ(list.Count(), 1);
        EXPECT_EQ(kept->ParamVal, IntToParamVal(1));
    }
    ComPtr<TControlledParameters> controlled(new TControlledParameters);
    controlled->SetControlledParameters({2});
    // The value 5 is read well before the stray item 18 raises. The old value 1 afterwards shows
    // that nothing is taken over item by item.
    EXPECT_THROW(LoadInto(list, Cat({RawId(2, 1), Int(10, 5), Int(18, 1)}), controlled.Get()), TaggedReaderException);
    EXPECT_EQ(kept->ParamVal, IntToParamVal(1));
}

TEST_F(ParamStoreTest, TextsCodePage1251CannotHoldAreRefusedBeforeWriting) {
    // A parameter that can be stored stands first, so an empty writer at the end proves that the
    // whole list is examined before the first byte is written.
    AddParam(2, 1)->Caption = "Склад";
    PParamDescriptor p = AddParam(3, 3);
    p->Caption = "Город";
    TMemoryTaggedWriter w;
    p->Name = "名";
    try {
        list.Store(w);
        FAIL() << "stored";
    } catch (const EParamStoreError& e) {
        // The message names the parameter by its caption, though it is the name that can't be
        // stored.
        EXPECT_EQ(e.Message(), "Параметр \"Город\" содержит символы, которые нельзя сохранить");
    }
    EXPECT_TRUE(w.IsEmpty());
    p->Name.clear();
    p->ParamVal = StringToParamVal("東京");
    // The other two forms are tried with the value at fault: they don't carry the name, so it has
    // been cleared and a type 3 text takes its place.
    EXPECT_THROW(list.Store(w, kStoreValuesOnly), EParamStoreError);
    p->storeKind = pskStorable;
    EXPECT_THROW(list.StoreConfValues(pcvstStrong), EParamStoreError);
    EXPECT_TRUE(w.IsEmpty());
    // The same text in a wide text parameter or in the note is stored.
    p->DataType = 13;
    p->note = "東京";
    list.Store(w);
    EXPECT_FALSE(w.IsEmpty());
}

// ---------------------------------------------------------------------------------------------
// Node content

TBytes ListBytes(int32_t id) {
    // A list of a single parameter whose id marks which stream it was read from.
    TParametersList l(nullptr, nullptr);
    PParamDescriptor p = l.Add(false);
    p->ID = id;
    p->DataType = 1;
    return Written([&](TTaggedWriter& w) { l.Store(w); });
}

std::string Str(const TBytes& b) { return {b.begin(), b.end()}; }

TEST(NodeContent, InputParametersWinElseTheLastDatamodelsOwn) {
    // A datamodel's stream with the list nested twice: item 153 opens the input parameters and 202
    // holds their bytes, here with id 31.
    const std::string innerText = Str(Cat({Int(1, 5), Empty(153), Txt(202, Str(ListBytes(31)))}));
    const std::string list32 = Str(ListBytes(32));
    // The length is given because the second byte is zero, where a plain literal would end.
    const std::string emptyItem("\x01\x00", 2);
    struct Case {
        const char* what;
        TBytes content;
        int32_t id;  // 0: none
    };
    // In the first case the earlier datamodel has no parameters and the later one has, so 31 is
    // found. In the second the outer item 153 wins over the datamodel before it, giving 32.
    const std::vector<Case> cases = {
        {"only a datamodel", Cat({Empty(152), Txt(202, emptyItem), Empty(152), Txt(202, innerText)}), 31},
        {"input parameters after a datamodel", Cat({Empty(152), Txt(202, innerText), Empty(153), Txt(202, list32)}),
         32},
        {"nothing", Cat({Int(1, 1)}), 0},
        {"a datamodel without one", Cat({Empty(152), Txt(202, emptyItem)}), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TMemoryTaggedReader r(c.content.data(), c.content.size());
        QObject owner;
        TParametersList* l = TParametersList::CreateFromNodeContent(&owner, r, nullptr);
        if (c.id == 0) {
            // Content without parameters is no error; it gives no list, and the caller has to
            // expect null.
            EXPECT_EQ(l, nullptr);
            continue;
        }
        ASSERT_NE(l, nullptr);
        EXPECT_EQ(l->parent(), &owner);
        ASSERT_EQ(l->Count(), 1);
        EXPECT_EQ(l->GetItem(0)->ID, c.id);
        // The first reader has already gone through the content, so the second way of loading gets
        // its own.
        TMemoryTaggedReader again(c.content.data(), c.content.size());
        TParametersList mine(nullptr, nullptr);
        EXPECT_TRUE(mine.LoadFromNodeContent(again));
        EXPECT_EQ(mine.GetItem(0)->ID, c.id);
    }
    // Item 153 must be followed by a nested stream; an integer there raises instead of being
    // passed over.
    const TBytes broken = Cat({Empty(153), Int(1, 1)});
    TMemoryTaggedReader r(broken.data(), broken.size());
    EXPECT_THROW(TParametersList::CreateFromNodeContent(nullptr, r, nullptr), TaggedReaderException);
}

// Keeps the ids that CacheNodeInfo is asked for, in order; the other calls do nothing.
class CacheDouble : public TImplements<TInterfacedObject, INodeInfoCache> {
public:
    std::vector<double> cached;
    void Invalidate() override {}
    TCacheStatistics GetCacheStatistics() override { return {}; }
    void Prefetch(double, tmOptions) override {}
    TNodeInfoCacheStatistics Statistics() override { return {}; }
    void InvalidateNode(double) override {}
    void CacheNodeInfo(double id) override { cached.push_back(id); }
    void PrefetchCachedNodeInfo() override {}
    void CacheDatamodelStream(TTaggedReader&, bool) override {}
    void CacheDatamodelContent(const std::vector<uint8_t>&, bool) override {}
};

TEST(NodeContent, PrefetchAsksForEveryAssociationTable) {
    // Only a 151 directly after 19 names an association's table, which gives 10 and 20. The 19
    // followed by another 19 asks for nothing, and the 151 after 31 belongs to a selected field,
    // so 30 isn't asked for.
    const TBytes bytes = Cat({RawId(1, 1), Empty(19), Dbl(151, 10), Int(18, 1), Empty(19), Empty(19), Dbl(151, 20),
                              Dbl(31, 30), Dbl(151, 30)});
    TMemoryTaggedReader r(bytes.data(), bytes.size());
    ComPtr<CacheDouble> cache(new CacheDouble);
    TParametersList::PrefrtchMetadata(cache.Get(), r);
    EXPECT_EQ(cache->cached, (std::vector<double>{10, 20}));
}

// ---------------------------------------------------------------------------------------------
// Table descriptions

class TablesInfoTest : public ::testing::Test {
protected:
    void SetUp() override {
        kernel->session->storage = ComPtr<test::NodesStorageDouble>(storage.Get());
        // Item 10 opens a field, so what stands before the first one belongs to the table. The key
        // code "ID" in item 42 is matched with the code in item 11 of each field. In field 2, item
        // 16 followed by 151 gives the directory 500.
        storage->contents[400] = Cat({Int(12, 5), Txt(42, "ID"), Int(1, 3), Int(10, 1), Txt(11, "ID"), Int(12, 1),
                                      Txt(13, ToCompactString("Код")), Int(10, 2), Txt(11, "CITY"), Int(12, 6),
                                      Empty(16), Dbl(151, 500), Int(17, 7), Txt(19, "city"), Int(32, 2), Int(40, 1)});
    }
    ComPtr<test::KernelWithSession> kernel{new test::KernelWithSession};
    ComPtr<test::ContentsStorageDouble> storage{new test::ContentsStorageDouble};
};

TEST_F(TablesInfoTest, ReadsFieldsOnceAndFindsThemById) {
    TParametersList l(nullptr, ComPtr<IKivoraKernel>(kernel.Get()));
    const TTableRec& t = l.LoadTablesInfo(400);
    ASSERT_EQ(t.Fields.size(), 2u);
    const TFieldDescriptor& key = t.Fields[0];
    EXPECT_EQ(key.ID, 1);
    EXPECT_TRUE(key.PrimaryKey);
    EXPECT_EQ(key.Name, "Код");
    // -1 means that the stream said nothing; 0 would look like a value that was read.
    EXPECT_EQ(key.BlobDataType, -1);
    EXPECT_EQ(key.scale, -1);
    const TFieldDescriptor& city = t.Fields[1];
    EXPECT_FALSE(city.PrimaryKey);
    EXPECT_EQ(city.DataType, 6);
    EXPECT_EQ(city.DirectoryID, 500);
    EXPECT_EQ(city.ReferenceFieldID, 7);
    EXPECT_EQ(city.Identifier, "city");
    EXPECT_EQ(city.BlobDataType, 2);
    EXPECT_EQ(city.Kind, 1);
    EXPECT_EQ(l.GetFieldDirectoryID(2, 400), 500);
    // A field the table doesn't have gives 0, just as a field without a directory does, and raises
    // nothing.
    EXPECT_EQ(l.GetFieldDirectoryID(3, 400), 0);
    // All the questions about table 400 cost one read of the node, because the list keeps the
    // description.
    EXPECT_EQ(storage->reads, 1);
    EXPECT_THROW(l.LoadTablesInfo(401), EInterfaceError);
}

TEST_F(TablesInfoTest, AKeyCodeAfterTheFieldsMarksItsFieldAndNoKeyMarksNone) {
    // The key code comes after the fields, so they can be marked only once the whole stream is
    // read.
    storage->contents[402] = Cat({Int(10, 1), Txt(11, ""), Int(10, 2), Txt(11, "CODE"), Txt(42, "CODE")});
    // No key code, and a field whose own code is empty: the two must not be taken for a match.
    storage->contents[403] = Cat({Int(10, 1), Txt(11, "")});
    TParametersList l(nullptr, ComPtr<IKivoraKernel>(kernel.Get()));
    const TTableRec& keyed = l.LoadTablesInfo(402);
    EXPECT_FALSE(keyed.Fields[0].PrimaryKey);
    EXPECT_TRUE(keyed.Fields[1].PrimaryKey);
    EXPECT_FALSE(l.LoadTablesInfo(403).Fields[0].PrimaryKey);
}

TEST_F(TablesInfoTest, OlderAssociationOfADirectoryParameterTakesTheDirectory) {
    TParametersList l(nullptr, ComPtr<IKivoraKernel>(kernel.Get()));
    // Item 4 carries the field id and the 151 after it the table, giving {400, 2}. As the type is
    // 6, the field's directory is looked up in the description of table 400 and added as {500, 0},
    // which is why this list needs a kernel.
    const TBytes bytes = Cat({RawId(5, 6), Int(4, 2), Dbl(151, 400)});
    TMemoryTaggedReader r(bytes.data(), bytes.size());
    l.Load(r);
    const TTableFieldPath& a = l.GetItem(0)->Association;
    ASSERT_EQ(a.size(), 2u);
    EXPECT_EQ(a[0].table_id, 400);
    EXPECT_EQ(a[0].field_id, 2);
    EXPECT_EQ(a[1].table_id, 500);
    EXPECT_EQ(a[1].field_id, 0);
}

TEST(TablesInfo, NodeStorageWithoutAKernelIsAnAssertion) {
    TParametersList l(nullptr, nullptr);
    // A list made without a kernel can be stored and loaded, but asking it for node storage is a
    // programming error.
    EXPECT_THROW(l.NodeStorage(), EAssertionFailed);
}

// ---------------------------------------------------------------------------------------------
// Maps

TEST(MapStore, GoldenBytesAndRoundTrip) {
    TParametersMap map(nullptr);
    TParametersMapItem* v = map.Add(1, 1);
    v->hidden = v->one_value = v->not_null = true;
    // The accessor picks the kind of mapping as well as giving access to its part, so the item is
    // written with kind 0. Its two values get a count, as in parameter lists.
    v->MapOnUpdatedValue() = {3, sfYear, true, {Value(svtInt, 4), Value(svtInt, 5)}};
    map.Add(2, 3)->MapOnParameters().sou_param_id = 7;
    map.Add(3, 2)->MapOnSouField() = {8, 9};
    map.Add(4, 4)->MapOnSouControl().sou_control_id = 10;
    // With nothing but a value set, items 28 and 24 are still written as 0, while 26 and the count
    // are left out.
    map.Add(5, 3)->MapOnUpdatedValue().paramVal = StringToParamVal("Да");
    const TBytes expected = Cat(
        {Int(1, 0),   Int(2, 1),  Int(3, 1),  Empty(4),   Empty(6),   Empty(5),   Int(28, 3),         Int(24, sfYear),
         Empty(26),   Int(15, 2), Int(10, 4), Int(10, 5), Int(1, 1),  Int(2, 2),  Int(3, 3),          Int(23, 7),
         Int(1, 2),   Int(2, 3),  Int(3, 2),  Int(21, 8), Int(22, 9), Int(1, 3),  Int(2, 4),          Int(3, 4),
         Int(27, 10), Int(1, 0),  Int(2, 5),  Int(3, 3),  Int(28, 0), Int(24, 0), Txt(12, "\xC4\xE0")});
    EXPECT_EQ(map.GetContent(), expected);

    TParametersMap back(nullptr);
    back.SetContent(expected);
    ASSERT_EQ(back.Count(), 5);
    // Storing again what was read compares every item at once, including those that the lines
    // below don't look at.
    EXPECT_EQ(back.GetContent(), expected);
    EXPECT_EQ(back.GetItem(0)->map_on_value.paramVal, v->map_on_value.paramVal);
    EXPECT_EQ(back.GetItem(2)->map_kind, mvkSouField);
}

TEST(MapStore, ReadingRulesAndMalformedStreams) {
    TParametersMap map(nullptr);
    // Items before the first 1 are skipped, 25 hides, bytes are skipped, 44 is a wide text.
    map.SetContent(
        Cat({Int(10, 1), Int(1, 1), Int(2, 6), Int(3, 13), Empty(25), Txt(38, "x"), Txt(44, ToCompactString("т"))}));
    // The 10 before the first item 1 would have needed a mapping to belong to; it is dropped and
    // makes none.
    ASSERT_EQ(map.Count(), 1);
    EXPECT_TRUE(map.GetItem(0)->hidden);
    EXPECT_EQ(map.GetItem(0)->map_kind, mvkUpdatedValue);
    EXPECT_EQ(map.GetItem(0)->map_on_value.paramVal, StringToParamVal("т"));
    // The first stream lacks item 2 between 1 and 3, and the second promises 99,999 values without
    // holding one.
    const std::vector<TBytes> bad = {Cat({Int(1, 0), Int(3, 1)}),
                                     Cat({Int(1, 0), Int(2, 1), Int(3, 1), Int(15, 99999)})};
    for (const TBytes& b : bad) {
        EXPECT_THROW(map.SetContent(b), TaggedReaderException);
        // The mapping read earlier is still there, so a stream that fails doesn't empty the map.
        EXPECT_EQ(map.Count(), 1);
    }
    // A text 1251 cannot hold is refused.
    map.GetItem(0)->data_type = 3;
    map.GetItem(0)->map_on_value.paramVal = StringToParamVal("東");
    EXPECT_THROW(map.GetContent(), EParamStoreError);
}

}  // namespace
}  // namespace kiv

namespace kiv {
namespace {

// The server's side of user configurations: the stored bytes of each folder, and what was asked.
struct ConfStore {
    // The key is the folder's name with its node id, so equal names under different nodes are
    // separate folders.
    std::map<std::pair<std::string, double>, TBytes> folders;
    std::vector<int32_t> loadedKinds;
    int stores = 0;
};

// A configuration over the store: a folder is read from the store when first taken and written
// back at Store.
class ConfigurationDouble : public TImplements<TInterfacedObject, IConfiguration> {
public:
    // Holds a reference, so the store has to outlive the configuration.
    explicit ConfigurationDouble(ConfStore& store) : store(store) {}
    void Load(int32_t kind) override { store.loadedKinds.push_back(kind); }
    void LoadGlobal(int32_t) override {}
    bool IsEmpty() override { return false; }
    void Store() override {
        ++store.stores;
        // Writes back every folder that was taken, changed or not. Folders nobody asked for keep
        // their stored bytes.
        for (auto& [key, folder] : open) store.folders[key] = folder->GetContent();
    }
    void GetUIMetrics(std::string_view, QWidget*, const std::vector<QAction*>*, uint32_t, double) override {}
    void SetUIMetrics(QWidget*, uint32_t, double) override {}
    std::vector<uint8_t> GetTopic(std::string_view) override { return {}; }
    void SetTopic(std::string_view, std::vector<uint8_t>) override {}
    std::string GetTopicAsString(std::string_view) override { return {}; }
    void SetTopicAsString(std::string_view, std::string_view) override {}
    ComPtr<IToolbarManager> GetToolbarManager(QWidget*) override { return nullptr; }
    std::vector<uint8_t> GetNodeTopic(std::string_view, double) override { return {}; }
    void SetNodeTopic(std::string_view, std::vector<uint8_t>, double) override {}
    std::vector<uint8_t> GetLocalNodeTopic(std::string_view, double) override { return {}; }
    void SetLocalNodeTopic(std::string_view, std::vector<uint8_t>, double) override {}
    bool IsToolbarMetrixEmpty() override { return true; }
    TConfFolder& GetConfFolder(std::string_view name, double nodeID) override {
        const std::pair<std::string, double> key{std::string(name), nodeID};
        // The first request puts an empty pointer into the map and fills it below. Later ones get
        // the same folder, and the reference handed out stays good because the map holds the
        // folder through a pointer.
        auto& folder = open[key];
        if (!folder) {
            folder = std::make_unique<TConfFolder>();
            // A folder that was never stored is given out empty, not as an error.
            if (const auto it = store.folders.find(key); it != store.folders.end()) {
                TMemoryTaggedReader r(it->second.data(), it->second.size());
                folder->Load(r);
            }
        }
        return *folder;
    }
    // Does nothing, so the count of stores grows only through an explicit Store.
    void StoreIfModified() override {}

private:
    ConfStore& store;
    // Belongs to one configuration: changes reach the next one only by way of Store.
    std::map<std::pair<std::string, double>, std::unique_ptr<TConfFolder>> open;
};

class KernelWithConfiguration : public test::TKernelDouble {
public:
    explicit KernelWithConfiguration(ConfStore& store) : store(store) {}
    // A new configuration each time over the same store. Values that turn up in a second one must
    // therefore have been written and read as bytes.
    ComPtr<IConfiguration> CreateConfiguration() override {
        return ComPtr<IConfiguration>(new ConfigurationDouble(store));
    }
    ConfStore& store;
};

class ConfValuesTest : public ::testing::Test {
protected:
    // The kernel is global and would otherwise keep pointing to a store that dies with the
    // fixture, leaving it to the next test.
    void TearDown() override { QuorvelKernel = nullptr; }
    static void Fill(TParametersList& l, bool withValues) {
        PParamDescriptor a = l.Add(false);
        a->ID = 2;
        a->DataType = 3;
        a->storeKind = pskStorable;
        PParamDescriptor b = l.Add(false);
        b->ID = 3;
        b->DataType = 1;
        b->storeKind = pskStorable;
        // Without values the descriptors are still made, because loading fills parameters it finds
        // by id and doesn't create them.
        if (!withValues) return;
        a->ParamVal = StringToParamVal("Тверь");
        b->ParamIgnore = true;
    }
    // Declared before the kernel, which takes a reference to it: members are built in this order
    // and destroyed in the reverse one.
    ConfStore store;
    ComPtr<IKivoraKernel> kernel{new KernelWithConfiguration(store)};
};

TEST_F(ConfValuesTest, StoredValuesComeBackInAnotherConfiguration) {
    // Both this global and the list's own kernel have to be set; with either one missing nothing
    // is stored.
    QuorvelKernel = kernel;
    TParametersList stored(nullptr, kernel);
    Fill(stored, true);
    stored.StoreParamsValuesToConf("Параметры", 7, 900);
    EXPECT_EQ(store.stores, 1);
    // One storing loads the configuration once, of kind 25, before the folder is written.
    EXPECT_EQ(store.loadedKinds, std::vector<int32_t>{25});

    TParametersList loaded(nullptr, kernel);
    Fill(loaded, false);
    loaded.LoadParamValuesFromConf("Параметры", 7, 900);
    EXPECT_EQ(loaded.Find(2)->ParamVal, StringToParamVal("Тверь"));
    EXPECT_TRUE(loaded.Find(3)->ParamIgnore);
    EXPECT_TRUE(loaded.Find(2)->isModified);

    TParametersList elsewhere(nullptr, kernel);
    Fill(elsewhere, false);
    // Stored under 7 and asked for under 8: nothing is found, the values stay empty and no
    // exception is raised.
    elsewhere.LoadParamValuesFromConf("Параметры", 8, 900);
    EXPECT_TRUE(elsewhere.Find(2)->ParamVal.empty());
}

TEST_F(ConfValuesTest, NothingWithoutTheProgramsKernelOrTheLists) {
    TParametersList stored(nullptr, kernel);
    Fill(stored, true);
    // The list has its kernel here, but the global one is still null, as the fixture leaves it.
    stored.StoreParamsValuesToConf("Параметры", 7, 900);
    QuorvelKernel = kernel;
    // Now the other way round: the global kernel is set and the list has none.
    TParametersList noKernel(nullptr, nullptr);
    Fill(noKernel, true);
    noKernel.StoreParamsValuesToConf("Параметры", 7, 900);
    EXPECT_EQ(store.stores, 0);
    // Not even a load was made, so both calls gave up before touching a configuration.
    EXPECT_TRUE(store.loadedKinds.empty());
}

}  // namespace
}  // namespace kiv
