/*
 * Tests the parameter list through its setters and lookups, and through three tagged byte forms:
 * descriptors, the parameter map and the request. The fixture tests start from three parameters
 * and check the values, flags, bindings and change counters that a call leaves behind. The
 * descriptor and map tests build a stream by hand, read it into a list and compare the entries and
 * links. The request tests go the other way and compare written bytes, or the log text made in the
 * same pass. Messages and bytes are compared exactly, so a changed wording or tag number fails
 * here.
 */
#include "kivnet/datasources/datamodel/ParamList.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../../../support/HostManagers.h"
#include "../ParamTestStreams.h"
#include "kivnet/adt/host/LibraryValues.h"
#include "kivnet/adt/core/StringBuilder.h"
#include "kivnet/adt/streams/TaggedStreams.h"
#include "rtl/intf/net/Errors_intf.h"
#include "rtl/intf/net/kivnet_intf.h"

namespace kivnet {
namespace {

using kivtest::Reader;
using kivtest::Stream;
using kivtest::TakeError;

// googletest builds a new fixture object for each test, so ids 10, 20 and 30 start at indexes 0, 1
// and 2 with no values. The names give both a duplicate and a pair that differs only in case. The
// tests rely on these indexes, so an entry added before the three would shift them.
class ParamListTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { kivtest::InstallHostManagers(); }
    // Parameters 10 (integer, "a"), 20 (text, "A"), 30 (date-time, "a"), in this order.
    void SetUp() override {
        Add(10, 1, "a");
        Add(20, 3, "A");
        Add(30, 4, "a");
    }
    ParamEntry& Add(int32_t id, int32_t type, const char* name) {
        ParamEntry& e = list.AddParam();
        e.id = id;
        e.data_type = type;
        e.name = name;
        return e;
    }
    // Writes one entry to memory and returns a copy of the bytes, since the writer ends with this
    // call. Flush comes before Data and Size are read, because WriteRequestParam is not relied on
    // to flush.
    std::vector<uint8_t> Request(const ParamEntry& entry, adt::StringBuilder* log = nullptr) {
        adt::MemoryTaggedWriter writer;
        ParamList::WriteRequestParam(entry, writer, log);
        writer.Flush();
        return std::vector<uint8_t>(writer.Data(), writer.Data() + writer.Size());
    }

    ParamList list;
};

TEST_F(ParamListTest, LookupsSearchFromTheirEnds) {
    Add(10, 2, "b");  // a second entry of id 10
    // Id 10 now stands at index 0 and at index 3. IndexOf finds the later one and FindEntry the
    // earlier, so with duplicate ids the two cannot stand in for each other.
    EXPECT_EQ(list.IndexOf(10), 3);
    EXPECT_EQ(list.FindEntry(10), &list[0]);
    EXPECT_EQ(list.IndexOf(99), -1);
    EXPECT_EQ(list.FindEntry(99), nullptr);
    EXPECT_EQ(list.FindParam("a"), 30);  // the last of the name
    EXPECT_EQ(list.FindParam("A"), 20);  // case matters
    // 0 is the answer for no match, as for a null name, so an entry whose id is 0 could not be
    // told from a miss.
    EXPECT_EQ(list.FindParam("B"), 0);
    EXPECT_EQ(list.FindParam(nullptr), 0);
}

TEST_F(ParamListTest, SettersTakeTheCommonSteps) {
    ParamEntry& e = list[0];
    e.ignored = true;
    e.bind_kind = 2;
    e.bind_arg = 7;
    const int32_t before = list.changes;
    ASSERT_TRUE(list.SetInteger(10, 5, false, nullptr));
    EXPECT_FALSE(e.ignored);
    EXPECT_EQ(e.bind_kind, 0);
    EXPECT_EQ(e.bind_arg, 0);
    EXPECT_EQ(list.changes, before + 1);
    EXPECT_EQ(e.changes, 1);
    // With true as the third argument the value is appended: {5} becomes {5, 6}, the text "6"
    // being converted to an integer. With false, as in the next setter, the old values are
    // replaced, there by a single null.
    ASSERT_TRUE(list.SetString(10, "6", true, nullptr));
    ASSERT_EQ(e.values.Count(), 2u);
    EXPECT_EQ(e.values[1].as_integer, 6);
    ASSERT_TRUE(list.SetEmptyValue(10, false, nullptr));
    ASSERT_EQ(e.values.Count(), 1u);
    EXPECT_TRUE(e.values[0].is_null);
    ASSERT_TRUE(list.SetNull(10, nullptr));
    EXPECT_TRUE(e.ignored);
    EXPECT_TRUE(e.values.Empty());
    EXPECT_EQ(e.changes, 4);

    kiv::IError* error = nullptr;
    EXPECT_FALSE(list.SetDouble(99, 1, false, &error));
    EXPECT_EQ(TakeError(error), "Параметр не найден");
    EXPECT_FALSE(list.SetHidden(99, &error));
    EXPECT_EQ(TakeError(error), "Параметр не найден");
}

TEST_F(ParamListTest, HiddenSettersDropValuesAndCountOnlyTheList) {
    ParamEntry& e = list[1];
    ASSERT_TRUE(list.SetString(20, "x", false, nullptr));
    e.bind_kind = 1;
    const int32_t entryChanges = e.changes;
    // Both counters are read after SetString, so its change stays out of the comparison. Hiding
    // and showing then add 2 to the list's counter and nothing to the entry's, so code that
    // watches the entry's counter alone does not see them.
    const int32_t before = list.changes;
    ASSERT_TRUE(list.SetHidden(20, nullptr));
    EXPECT_TRUE(e.hidden);
    EXPECT_TRUE(e.values.Empty());
    EXPECT_EQ(e.bind_kind, 1);
    EXPECT_EQ(e.changes, entryChanges);
    ASSERT_TRUE(list.ClearHidden(20, nullptr));
    EXPECT_FALSE(e.hidden);
    EXPECT_EQ(list.changes, before + 2);
    // The false hides. Two entries are named "a" and this call reaches the one with id 10, while
    // FindParam("a") returns 30.
    list.SetShownByName("a", false);
    EXPECT_TRUE(list[0].hidden);  // the first of the name
    EXPECT_FALSE(list[2].hidden);
}

TEST_F(ParamListTest, TypedValueAcceptsOnlyTheKnownPeriods) {
    ParamEntry& e = list[2];
    ASSERT_TRUE(list.SetTypedValue(30, 45427.0, 3, false, nullptr));
    EXPECT_EQ(e.period_kind, 3);
    // -1 leaves the period as it is: the value becomes 45428 while the kind stays 3 from the call
    // before.
    ASSERT_TRUE(list.SetTypedValue(30, 45428.0, -1, false, nullptr));
    EXPECT_EQ(e.period_kind, 3);
    for (int32_t kind : {4, 6, -2}) {
        kiv::IError* error = nullptr;
        // The kind has to be checked before anything changes. A refused call leaves the counter,
        // the stored 45428 and the period 3 as they were. Kind 4 is refused although 3 and 5 are
        // accepted, so a plain range check would not do.
        const int32_t changes = list.changes;
        EXPECT_FALSE(list.SetTypedValue(30, 1.0, kind, false, &error));
        EXPECT_EQ(TakeError(error), "Неверно указано значение параметра типа ДАТА-ВРЕМЯ");
        EXPECT_EQ(list.changes, changes);
        ASSERT_EQ(e.values.Count(), 1u);
        EXPECT_EQ(e.values[0].as_double, 45428.0);
        EXPECT_EQ(e.period_kind, 3);
    }
    for (int32_t kind : {0, 1, 2, 5}) EXPECT_TRUE(list.SetTypedValue(30, 1.0, kind, false, nullptr)) << kind;
}

TEST_F(ParamListTest, ReadsInfoAndValues) {
    ASSERT_TRUE(list.SetInteger(10, 42, false, nullptr));
    kiv::TParamInfo info;
    list.GetParamInfoById(10, info, nullptr);
    EXPECT_STREQ(info.name, "a");
    // EXPECT_EQ on two char pointers compares addresses. The info points into the entry's own name
    // and holds no copy, so it can be used only while that entry and its name stay unchanged.
    EXPECT_EQ(info.name, list[0].name.c_str());
    EXPECT_EQ(info.value_count, 1);
    EXPECT_EQ(info.param_id, 10);

    kiv::TParamValue value;
    kiv::IError* error = nullptr;
    list.GetParamValue(0, 0, value, &error);
    EXPECT_EQ(error, nullptr);
    EXPECT_FALSE(value.is_null);
    EXPECT_EQ(value.as_integer, 42);
    EXPECT_STREQ(value.as_string, "42");

    // Index 0 succeeds even for a parameter without values and gives a null of its type. Index 1
    // then fails, so a caller may ask for the first value without looking at value_count.
    list.GetParamValue(1, 0, value, &error);  // no values
    EXPECT_EQ(error, nullptr);
    EXPECT_TRUE(value.is_null);
    EXPECT_EQ(value.data_type, 3);
    list.GetParamValue(1, 1, value, &error);
    EXPECT_EQ(TakeError(error), "Неверный индекс значения параметра");
    list.GetParamValue(3, 0, value, &error);
    EXPECT_EQ(TakeError(error), "Неверный индекс параметра");
    list.GetParamInfo(-1, info, &error);
    EXPECT_EQ(TakeError(error), "Неверный индекс параметра");

    list[0].ignored = true;  // an ignored parameter reads as null at any index
    list.GetParamValue(0, 3, value, &error);
    EXPECT_EQ(error, nullptr);
    EXPECT_TRUE(value.is_null);
    EXPECT_EQ(value.as_integer, 0);
}

TEST_F(ParamListTest, BinaryValuesTravelThroughTheHostArrays) {
    ParamEntry& bin = Add(40, 8, "b");
    const std::vector<uint8_t> bytes = {1, 2, 3};
    ASSERT_TRUE(list.SetBinary(40, bytes, false, nullptr));
    ASSERT_EQ(bin.values[0].as_binary.Size(), 3u);
    kiv::TParamValue value;
    list.GetParamValueById(40, 0, value, nullptr);
    EXPECT_EQ(value.as_binary, bytes);
    // The same record is filled a second time. Parameter 10 has no binary value, so the read has
    // to empty as_binary, or the three bytes of parameter 40 would still be in it.
    list.GetParamValueById(10, 0, value, nullptr);
    EXPECT_TRUE(value.as_binary.empty());
}

TEST_F(ParamListTest, CopyParamValuesCopiesFlagsBindingAndValues) {
    ParamEntry& source = list[0];
    source.values.Add().SetInteger(3);
    source.ignored = true;
    source.bind_kind = 1;
    source.bind_arg = 9;
    ParamEntry& target = list[1];
    // Added directly, this value does not count as a change, so the 1 expected below comes from
    // the copy alone. The old text has to go, as the copy replaces the values and does not append.
    target.values.Add().SetString("gone");
    ParamList::CopyParamValues(target, source);
    EXPECT_TRUE(target.ignored);
    EXPECT_EQ(target.bind_kind, 1);
    EXPECT_EQ(target.bind_arg, 9);
    EXPECT_EQ(target.changes, 1);
    ASSERT_EQ(target.values.Count(), 1u);
    EXPECT_EQ(target.values[0].as_integer, 3);
}

// --- the descriptor form

TEST(ParamDescriptors, EveryTagFillsItsPart) {
    ParamList list;
    Stream s;
    // Tag 1 opens an entry with its id and data type, and the elements after it belong to that
    // entry until the next tag 1. A text before the first tag 1 has no entry to go to and is
    // dropped, as is the unknown tag 99.
    s.Text(2, "skipped before the first entry")
        .Pair(1, 5, 1)
        .Text(2, "Caption")
        .Int(3, 452)
        .Tag(6)
        .Tag(7)
        .Int(9, 4)
        .Int(10, 77)
        .Double(11, 1.5)  // not a floating type: null
        .Text(12, "t")    // not a text type: null
        .Tag(14)
        .Text(16, "Name")
        .Int(42, 2)
        .Text(99, "unknown")
        .Pair(1, 6, 2)
        .Int(17, 8)
        .Double(11, 2.5)
        .Double(13, 3.5)
        .Int(10, 1)  // not an integer type: null
        .Pair(1, 7, 3)
        .Text(12, "txt")
        .Pair(1, 8, -1)
        .Text(12, "4.25")
        .Pair(1, 9, 4)
        .Text(12, "4.25");
    Reader reader(s);
    list.ReadDescriptors(*reader);
    ASSERT_EQ(list.GetCount(), 5);
    const ParamEntry& a = list[0];
    EXPECT_EQ(a.id, 5);
    EXPECT_STREQ(a.caption.c_str(), "Caption");
    EXPECT_EQ(a.format, 452);
    EXPECT_EQ(a.period_kind, 2);
    EXPECT_TRUE(a.hidden);
    EXPECT_TRUE(a.ignored);
    EXPECT_EQ(a.bind_kind, 1);
    EXPECT_EQ(a.bind_arg, 4);
    EXPECT_STREQ(a.name.c_str(), "Name");
    EXPECT_EQ(a.store_kind, 2);
    // Each value element adds a value even when it does not fit the entry's type. The integer 77
    // is kept, while the double, the text and the empty tag 14 become nulls, so the positions
    // still match the stream.
    ASSERT_EQ(a.values.Count(), 4u);
    EXPECT_EQ(a.values[0].as_integer, 77);
    EXPECT_FALSE(a.values[0].is_null);
    EXPECT_TRUE(a.values[1].is_null);
    EXPECT_TRUE(a.values[2].is_null);
    EXPECT_TRUE(a.values[3].is_null);

    const ParamEntry& b = list[1];
    EXPECT_EQ(b.bind_kind, 2);
    EXPECT_EQ(b.bind_arg, 8);
    ASSERT_EQ(b.values.Count(), 3u);
    EXPECT_EQ(b.values[0].as_double, 2.5);
    EXPECT_EQ(b.values[1].as_double, 3.5);
    EXPECT_TRUE(b.values[2].is_null);
    EXPECT_STREQ(list[2].values[0].as_string.c_str(), "txt");
    EXPECT_EQ(list[3].values[0].as_double, 4.25);
    EXPECT_TRUE(list[4].values[0].is_null);
}

TEST(ParamDescriptors, FormatGivesThePeriod) {
    // The period goes by the exact number and cannot be worked out from a digit: 402 and 412 both
    // end in 2 but give 2 and 5. The other formats tried here give 0.
    const std::pair<int32_t, int32_t> cases[] = {{401, 5}, {412, 5}, {402, 2}, {452, 2}, {403, 1},
                                                 {411, 3}, {404, 0}, {0, 0},   {-1, 0}};
    for (const auto& [format, period] : cases) EXPECT_EQ(PeriodKindOfFormat(format), period) << format;
}

TEST(ParamDescriptors, BadSizesRaiseAndKeepWhatWasRead) {
    for (uint8_t tag : {1, 3, 9, 17, 10, 42}) {
        ParamList list;
        Stream s;
        // A good entry comes first, then the tag under test with two bytes of data, a size that
        // none of these tags accepts. The count of 1 shows that the first entry outlives the
        // exception and that a broken tag 1 adds no second one.
        s.Pair(1, 1, 1).Tag(tag, "\1\2", 2);
        Reader reader(s);
        EXPECT_THROW(list.ReadDescriptors(*reader), adt::TaggedReaderException) << int(tag);
        EXPECT_EQ(list.GetCount(), 1) << int(tag);
    }
}

// --- the parameter-map form

TEST(ParamMap, ValuesAndLinksOfEachKind) {
    ParamList list;
    // The value 99 and the flags are there to be cleared. An item empties its parameter's values
    // before its own elements apply, so the values found afterwards come from the stream.
    for (int32_t id : {1, 2, 3, 4}) {
        ParamEntry& e = list.AddParam();
        e.id = id;
        e.ignored = true;
        e.hidden = true;
        e.bind_kind = 1;
        e.values.Add().SetInteger(99);
    }
    ParamLinkList links;
    Stream s;
    // An item is tag 1 with the kind, then tag 2 with the parameter id, and the elements up to the
    // next tag 1 belong to it. Id 50 is not in the list, and its elements must not spill over onto
    // the parameter of the item before it.
    s.Int(10, 5)  // before any item: skipped
        .Int(1, 0)
        .Int(2, 1)
        .Int(10, 7)
        .Double(11, 1.5)
        .Double(13, 2.5)
        .Text(12, "s")
        .Tag(14)
        .Int(24, 3)
        .Int(28, 0)
        .Int(1, 1)
        .Int(2, 2)
        .Int(10, 8)
        .Tag(4)
        .Int(1, 2)
        .Int(2, 3)
        .Int(21, -1)
        .Int(22, 6)
        .Int(10, 9)
        .Int(1, 0)
        .Int(2, 50)
        .Int(10, 1)
        .Tag(4)  // unknown id: skipped
        .Int(1, 3)
        .Int(2, 4)
        .Int(10, 1);
    Reader reader(s);
    list.ReadParamMap(*reader, links);

    const ParamEntry& a = list[0];
    EXPECT_FALSE(a.ignored);
    EXPECT_FALSE(a.hidden);
    EXPECT_EQ(a.bind_kind, 0);
    ASSERT_EQ(a.values.Count(), 5u);
    EXPECT_EQ(a.values[0].as_integer, 7);
    EXPECT_EQ(a.values[1].as_double, 1.5);
    EXPECT_EQ(a.values[2].as_double, 2.5);
    EXPECT_STREQ(a.values[3].as_string.c_str(), "s");
    EXPECT_TRUE(a.values[4].is_null);
    // Kinds 1 and 3 only reset.
    EXPECT_TRUE(list[1].values.Empty());
    EXPECT_TRUE(list[1].hidden);
    EXPECT_TRUE(list[3].values.Empty());
    EXPECT_TRUE(list[2].values.Empty());

    // There are three link elements but two links. Tag 24 makes the first and the pair 21 and 22
    // the second, while tag 28 with 0 neither adds a link nor turns the first one into kind 2.
    ASSERT_EQ(links.Count(), 2u);
    EXPECT_EQ(links[0].param_id, 1);
    EXPECT_EQ(links[0].bind_kind, 1);
    EXPECT_EQ(links[0].bind_arg, 3);
    EXPECT_EQ(links[1].param_id, 3);
    EXPECT_EQ(links[1].source_uid, -1);
    EXPECT_EQ(links[1].field_id, 6);
    EXPECT_FALSE(links[1].overridden);
}

TEST(ParamMap, TwentySixRemovesTheLinkJustAdded) {
    ParamList list;
    list.AddParam().id = 1;
    list.AddParam().id = 2;
    ParamLinkList links;
    Stream s;
    // Tag 26 takes back the last link only if it belongs to the current item's parameter. The
    // first 26 removes the link of parameter 1; at the second, the last link is that of parameter
    // 2, so it stays.
    s.Int(1, 0).Int(2, 1).Int(24, 5).Tag(26).Int(1, 0).Int(2, 2).Int(28, 6).Int(1, 0).Int(2, 1).Tag(26);
    Reader reader(s);
    list.ReadParamMap(*reader, links);
    EXPECT_TRUE(list[0].ignored);
    ASSERT_EQ(links.Count(), 1u);  // the second 26 is not the last link's parameter
    EXPECT_EQ(links[0].param_id, 2);
    EXPECT_EQ(links[0].bind_kind, 2);
}

TEST(ParamMap, MissingSecondElementsRaise) {
    // The broken pairs are tag 1 followed by 3, tag 1 at the end of the stream, tag 2 with one
    // byte of data, and tag 21 followed by 23 where 22 is needed. The second element must come at
    // once; it is not searched for further on.
    const std::vector<std::vector<uint8_t>> streams = {Stream().Int(1, 0).Int(3, 1).Bytes(), Stream().Int(1, 0).Bytes(),
                                                       Stream().Int(1, 0).Tag(2, "\1", 1).Bytes(),
                                                       Stream().Int(1, 2).Int(2, 1).Int(21, 1).Int(23, 1).Bytes()};
    for (const std::vector<uint8_t>& s : streams) {
        ParamList list;
        list.AddParam().id = 1;
        ParamLinkList links;
        Reader reader(s);
        EXPECT_THROW(list.ReadParamMap(*reader, links), adt::TaggedReaderException);
    }
}

TEST(ParamLinks, MarkOverriddenMarksTheFirstOfTheParameter) {
    ParamLinkList links;
    links.Add().param_id = 1;
    links.Add().param_id = 2;
    links.Add().param_id = 2;
    links.MarkOverridden(2);
    EXPECT_FALSE(links[0].overridden);
    EXPECT_TRUE(links[1].overridden);
    EXPECT_FALSE(links[2].overridden);
}

// --- the request form

TEST_F(ParamListTest, RequestFormOfEveryDataType) {
    struct Case {
        int32_t type;
        std::vector<uint8_t> valueElement;
    };
    const double d = 2.5;
    // An element here is a tag byte, a length byte and the data. Types 1 and 7 write the integer
    // under tag 3, and types 3 and 12 write text under tag 6. Type 4 writes a double under tag 5,
    // where the other floating types use tag 4. Type 13 writes UTF-16 under tag 11 with its length
    // in bytes, 6 for three characters. Types 0, 9 and 11 write no value element after the id.
    const std::vector<Case> cases = {
        {1, {3, 4, 5, 0, 0, 0}},
        {7, {3, 4, 5, 0, 0, 0}},
        {3, {6, 3, '2', '.', '5'}},
        {12, {6, 3, '2', '.', '5'}},
        {4, Stream().Double(5, d).Bytes()},
        {2, Stream().Double(4, d).Bytes()},
        {5, Stream().Double(4, d).Bytes()},
        {6, Stream().Double(4, d).Bytes()},
        {10, Stream().Double(4, d).Bytes()},
        {-1, Stream().Double(4, d).Bytes()},
        {13, {11, 6, '2', 0, '.', 0, '5', 0}},
        {0, {}},
        {9, {}},
        {11, {}},
    };
    for (const Case& c : cases) {
        ParamEntry e;
        e.id = 300;
        e.data_type = c.type;
        ParamValue& v = e.values.Add();
        if (c.type == 1 || c.type == 7)
            v.SetInteger(5);
        else
            v.SetString("2.5");
        // Id 300 is 0x12c, so the bytes are 0x2c, 1, 0, 0 with the lowest first. An id below 256
        // would not show a number cut to one byte.
        std::vector<uint8_t> expected = {1, 4, 0x2c, 1, 0, 0};
        expected.insert(expected.end(), c.valueElement.begin(), c.valueElement.end());
        EXPECT_EQ(Request(e), expected) << c.type;
    }
    ParamEntry bin;
    bin.id = 1;
    bin.data_type = 8;
    const uint8_t bytes[] = {7, 8};
    bin.values.Add().SetBinary(bytes, 2);
    EXPECT_EQ(Request(bin), (std::vector<uint8_t>{1, 4, 1, 0, 0, 0, 10, 2, 7, 8}));
}

TEST_F(ParamListTest, RequestFormOfIgnoredBoundEmptyAndNull) {
    ParamEntry e;
    e.id = 2;
    e.data_type = 1;
    e.values.Add().SetInteger(1);
    e.values.Add().SetEmpty();
    // Tag 3 carries the integer 1, and tag 2 without data stands for the null. The entry is then
    // changed step by step to show what wins: a binding hides the stored values, and the ignored
    // flag hides the binding.
    EXPECT_EQ(Request(e), (std::vector<uint8_t>{1, 4, 2, 0, 0, 0, 3, 4, 1, 0, 0, 0, 2, 0}));
    e.bind_kind = 1;
    e.bind_arg = 6;
    EXPECT_EQ(Request(e), (std::vector<uint8_t>{1, 4, 2, 0, 0, 0, 12, 4, 6, 0, 0, 0}));
    e.bind_kind = 2;
    EXPECT_EQ(Request(e), (std::vector<uint8_t>{1, 4, 2, 0, 0, 0, 13, 4, 6, 0, 0, 0}));
    e.ignored = true;
    EXPECT_EQ(Request(e), (std::vector<uint8_t>{1, 4, 2, 0, 0, 0, 7, 0}));
    ParamEntry none;
    none.id = 2;
    EXPECT_EQ(Request(none), (std::vector<uint8_t>{1, 4, 2, 0, 0, 0, 2, 0}));
}

TEST_F(ParamListTest, RequestFormOfPeriods) {
    struct Case {
        double value;
        int32_t period;
        double start;
        double end;
    };
    // Day 0 is 30 December 1899, and the .6 is a time of day that must be dropped. The start goes
    // out under tag 8 and the end under tag 9. For a month, quarter or year the end is the last
    // day itself, so the quarter ends at 45473, 30 June. For a single day it is the next midnight.
    const Case cases[] = {
        {45427.6, 3, 45383, 45473},  // 15 May 2024, quarter: 1 April to 30 June
        {45427.6, 5, 45427, 45428},  // the day ends at the next midnight
        {45427.6, 1, 45292, 45657},  // the year 2024
        {45427.6, 2, 45413, 45443},  // May 2024
        {45323.0, 2, 45323, 45351},  // February of a leap year
        {44985.0, 2, 44958, 44985},  // February 2023
        {60.0, 2, 33, 60},           // 1900 is not a leap year
        {36585.0, 2, 36557, 36585},  // 2000 is
        {-5.0, 5, -5, -6},           // a day before the epoch: the fraction goes the other way
    };
    for (const Case& c : cases) {
        ParamEntry e;
        e.id = 1;
        e.data_type = 4;
        e.period_kind = c.period;
        e.values.Add().SetTypedValue(c.value);
        EXPECT_EQ(Request(e), (Stream().Int(1, 1).Double(8, c.start).Double(9, c.end).Bytes()))
            << c.value << " " << c.period;
    }
}

TEST_F(ParamListTest, WriteRequestParamsWritesEveryEntryAndFlushes) {
    ASSERT_TRUE(list.SetInteger(10, 1, false, nullptr));
    list[2].ignored = true;
    adt::MemoryBuffer buffer;
    adt::TaggedBufferWriter writer(buffer);
    // No Flush follows here, unlike in Request, and the writer is still alive when the bytes are
    // compared. They are complete because WriteRequestParams flushes by itself.
    list.WriteRequestParams(writer, nullptr);
    EXPECT_EQ(kivtest::BufferBytes(buffer), Stream().Int(1, 10).Int(3, 1).Int(1, 20).Tag(2).Int(1, 30).Tag(7).Bytes());
}

TEST_F(ParamListTest, LogTextOfTheValues) {
    list[0].caption = "Число";
    ASSERT_TRUE(list.SetInteger(10, 5, false, nullptr));
    ASSERT_TRUE(list.SetEmptyValue(10, true, nullptr));
    list[1].name = "";
    ASSERT_TRUE(list.SetString(20, "abc", false, nullptr));
    ASSERT_TRUE(list.SetTypedValue(30, 45427.5, 0, false, nullptr));
    ParamEntry& flag = Add(40, 7, "f");
    flag.values.Add().SetInteger(0);
    ParamEntry& period = Add(50, 4, "");
    period.period_kind = 3;
    period.values.Add().SetTypedValue(45427.0);
    Add(60, 1, "").ignored = true;
    ParamEntry& bound = Add(70, 1, "");
    bound.bind_kind = 1;
    Add(80, 1, "");
    Add(90, 8, "").values.Add();
    Add(91, 13, "").values.Add();
    Add(92, 2, "").values.Add().SetDouble(0.25);
    Add(93, 4, "").values.Add().SetTypedValue(45427.0);
    adt::StringBuilder log;
    adt::MemoryTaggedWriter writer;
    // The log shows what the bytes do not: 45427.5 is logged with its time and 45427.0 as the date
    // alone, and the 0 of type 7 as false. An empty name drops the name part, and a bound
    // parameter leaves nothing after the colon.
    list.WriteRequestParams(writer, &log);
    EXPECT_STREQ(log.c_str(),
                 "\nпараметр Число[id: 10 name: a] значение: 5,<NULL>"
                 "\nпараметр [id: 20] значение: abc"
                 "\nпараметр [id: 30 name: a] значение: 15.05.2024 12:00:00.000"
                 "\nпараметр [id: 40 name: f] значение: false"
                 "\nпараметр [id: 50] значение: [01.04.2024,30.06.2024]"
                 "\nпараметр [id: 60] значение: <IGNORED>"
                 "\nпараметр [id: 70] значение:"
                 "\nпараметр [id: 80] значение: <NULL>"
                 "\nпараметр [id: 90] значение: <BINARY>"
                 "\nпараметр [id: 91] значение: <UNICODE>"
                 "\nпараметр [id: 92] значение: 0.25"
                 "\nпараметр [id: 93] значение: 15.05.2024");
}

}  // namespace
}  // namespace kivnet
