/*
 * Checks how a data filter is written to tagged bytes and read back, and how its condition blocks,
 * elements and item lists behave in memory. Small helpers assemble the expected bytes by hand,
 * independently of the writer, so a mistake made alike in writing and reading still shows. The
 * fixture pairs one filter with a builder that fills it; tests comparing exact bytes must call
 * NumberIds after building and before ToBinary. Loading goes into a second expression, whose
 * elements, blocks and bytes are then compared with the first. Malformed streams are made with the
 * same helpers and must raise or load as empty.
 */
#include "rtl/core/expr/data_filter_expr.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "FilterFakes.h"
#include "rtl/tools/streams/ClipboardStream.h"

namespace kiv {
namespace {

using Bytes = std::vector<uint8_t>;
using test::TFilterBuilder;

Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}
// One integer record: tag, length 4, then the value with its lowest byte first. Int(3, 0x1F7)
// gives 3, 4, F7, 01, 00, 00.
Bytes Int(uint8_t tag, int32_t v) { return {tag, 4, uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}; }
// Wraps an element's records as tag 0xCA, a length and the body. The length is a single byte here,
// so a body must stay within 255 bytes; a field's body is 10 + 6 + 6 + 10 = 32.
Bytes Stream(const Bytes& body) { return Cat({{0xCA, uint8_t(body.size())}, body}); }
// The common part of an element stream: id, empty name and tag.
Bytes Common(int32_t id) { return Cat({Int(1, id), {2, 0, 3, 0}}); }
Bytes FieldStream(int32_t id, int32_t column) {
    // data source 1, path [column], sub id = the column
    Bytes subId = {32, 8, 0, 0, 0, 0, 0, 0, 0, 0};
    double d = column;
    // Overwrites the eight zero bytes after tag and length with the double as it lies in memory,
    // so the expected bytes follow the byte order of the machine running the test.
    std::memcpy(&subId[2], &d, 8);
    return Stream(Cat({Common(id), Int(12, 1), Int(14, column), subId}));
}
// Tags mean different things at each level. Inside an element stream 1 is the id and 4 the
// operation; outside it 1 is the kind of the next element, 2 a block's id, 3 its operation and the
// empty record {4, 0} the end of a block.
Bytes OperationStream(int32_t id, int32_t op) { return Stream(Cat({Common(id), Int(4, op)})); }
// Tag 21 holds the data type, 2 for a number, and tag 17 the value as an eight-byte double.
Bytes NumberStream(int32_t id, double value) {
    Bytes number = {17, 8, 0, 0, 0, 0, 0, 0, 0, 0};
    std::memcpy(&number[2], &value, 8);
    return Stream(Cat({Common(id), Int(21, 2), number}));
}

class DataFilter : public ::testing::Test {
protected:
    TDataFilterExpression filter{nullptr, nullptr};
    // Declared after the filter because it is constructed from it, and members are initialized in
    // order of declaration.
    TFilterBuilder build{filter};

    // Ids fixed in order of the list, then the blocks.
    void NumberIds() {
        // Elements are numbered first, then blocks. The elements of a condition share one block,
        // so the zero test numbers it once, at its first element. A single condition gets 1 to 3
        // for its elements and 4 for its block, and UpdateID tells the filter that 4 is taken.
        int32_t id = 0;
        for (TBaseExprElement* e : filter.Elements().Items()) e->InterenalSetID(++id);
        for (TBaseExprElement* e : filter.Elements().Items())
            if (TDFEConditionBlock* b = ConditionBlockOf(e); b && b->StoredID() == 0) b->InterenalSetID(++id);
        filter.UpdateID(id);
    }
};

TEST_F(DataFilter, OneConditionHasTheseBytes) {
    build.Condition(7, opMore, 2, {100.0});
    NumberIds();
    // After the marker {5, 0} come the block's id and operation, then each element as its kind and
    // its stream: 1 for the field, 6 for the operation, 2 for the value. The last block gets no
    // end record, as the end of the data closes it.
    const Bytes expected = Cat({{5, 0},
                                Int(2, 4),
                                Int(3, opMore),  //
                                Int(1, 1),
                                FieldStream(1, 7),  //
                                Int(1, 6),
                                OperationStream(2, opMore),
                                Int(1, 2),
                                NumberStream(3, 100)});
    EXPECT_EQ(filter.ToBinary(), expected);

    TDataFilterExpression back(nullptr, nullptr);
    back.LoadFromBinary(expected);
    ASSERT_EQ(back.Elements().Count(), 3);
    TDFEConditionBlock* block = ConditionBlockOf(back.Elements().GetElement(0));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->GetID(), 4);
    EXPECT_EQ(block->BlockOperation(), opMore);
    EXPECT_EQ(block->GetCount(), 3);
    EXPECT_EQ(block->GetFieldElement(), back.Elements().GetElement(0));
    EXPECT_EQ(block->GetArgument(), back.Elements().GetElement(2));
    EXPECT_EQ(block->GetSecondArgument(), nullptr);
    EXPECT_EQ(back.ToBinary(), expected);
    // Loading also restores the highest id used, here the block's 4, not the last element's 3.
    EXPECT_EQ(back.LastID(), 4);
}

TEST_F(DataFilter, TwoConditionsEndTheFirstBlockBeforeTheConnector) {
    build.Condition(7, opMore, 2, {100.0});
    build.Connector(opAnd);
    build.Condition(8, opLess, 2, {5.0});
    NumberIds();  // elements 1..7, blocks 8 and 9
    // The connector belongs to no block, so {4, 0} must close the first one before it; otherwise
    // the connector would be read as a fourth item of that condition. The second block opens with
    // its own tags 2 and 3.
    const Bytes expected = Cat({{5, 0},
                                Int(2, 8),
                                Int(3, opMore),
                                Int(1, 1),
                                FieldStream(1, 7),
                                Int(1, 6),
                                OperationStream(2, opMore),
                                Int(1, 2),
                                NumberStream(3, 100),
                                {4, 0},
                                Int(1, 6),
                                OperationStream(4, opAnd),
                                Int(2, 9),
                                Int(3, opLess),
                                Int(1, 1),
                                FieldStream(5, 8),
                                Int(1, 6),
                                OperationStream(6, opLess),
                                Int(1, 2),
                                NumberStream(7, 5)});
    EXPECT_EQ(filter.ToBinary(), expected);
    TDataFilterExpression back(nullptr, nullptr);
    back.LoadFromBinary(expected);
    EXPECT_EQ(back.ToBinary(), expected);
    EXPECT_EQ(ConditionBlockOf(back.Elements().GetElement(3)), nullptr);
}

TEST_F(DataFilter, ARangeBlockStoresItsRange) {
    // A range takes five elements: first argument, operation, field, operation, second argument.
    // With the three of the next condition that makes eight, and the second block starts at index
    // 5.
    build.Between(7, true, 2, 10.0, 20.0);
    build.Condition(3, opLike, 3, {QString("x")}, opStringCaseInsensitive);
    TDataFilterExpression back(nullptr, nullptr);
    back.LoadFromBinary(filter.ToBinary());
    ASSERT_EQ(back.Elements().Count(), 8);
    TDFEConditionBlock* range = ConditionBlockOf(back.Elements().GetElement(0));
    ASSERT_NE(range, nullptr);
    EXPECT_TRUE(range->IsRangeForm());
    EXPECT_EQ(range->GetFieldElement(), back.Elements().GetElement(2));
    EXPECT_EQ(range->GetArgument(), back.Elements().GetElement(0));
    EXPECT_EQ(range->GetSecondArgument(), back.Elements().GetElement(4));
    TDFEConditionBlock* like = ConditionBlockOf(back.Elements().GetElement(5));
    EXPECT_EQ(like->Range(), opStringCaseInsensitive);
    EXPECT_EQ(back.ToBinary(), filter.ToBinary());
}

TEST_F(DataFilter, StreamsWithoutTheMarkerLoadEmpty) {
    build.Condition(7, opMore, 2, {1.0});
    Bytes bytes = filter.ToBinary();
    // Removes just the marker {5, 0}. What remains is well formed, yet the load must leave the
    // filter empty without raising.
    bytes.erase(bytes.begin(), bytes.begin() + 2);
    TDataFilterExpression back(nullptr, nullptr);
    back.LoadFromBinary(bytes);
    EXPECT_EQ(back.Elements().Count(), 0);
    back.LoadFromBinary({});
    EXPECT_EQ(back.Elements().Count(), 0);
    TDataFilterExpression empty(nullptr, nullptr);
    // An empty filter writes no bytes at all, not even the marker, which matches the empty input
    // loaded above.
    EXPECT_TRUE(empty.ToBinary().empty());
}

TEST_F(DataFilter, KindsOutsideFiltersRaise) {
    for (int32_t kind : {3, 4, 5, 8, 9, 10, 11}) {
        // A valid operation comes first so that the test can see what a failed load leaves behind.
        const Bytes bytes = Cat({{5, 0}, Int(1, 6), OperationStream(1, opAnd), Int(1, kind), Stream(Common(2))});
        TDataFilterExpression back(nullptr, nullptr);
        try {
            back.LoadFromBinary(bytes);
            ADD_FAILURE() << kind;
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), "Неизвестный тип элемента выражения [" + std::to_string(kind) + "]");
        }
        // The element read before the error stays in the expression; a failed load doesn't roll
        // back.
        EXPECT_EQ(back.Elements().Count(), 1) << kind;
    }
}

TEST_F(DataFilter, BlockItemsOfTheWrongKindRaise) {
    // A plain block expects field, operation, value in that order, while a range block begins with
    // an argument. Which order applies depends on the block's operation in tag 3, so items are
    // judged against it.
    const Bytes cases[] = {
        // a constant where the field belongs
        Cat({{5, 0}, Int(2, 9), Int(3, opEqual), Int(1, 2), NumberStream(1, 1)}),
        // a fourth item in a plain block
        Cat({{5, 0},
             Int(2, 9),
             Int(3, opEqual),
             Int(1, 1),
             FieldStream(1, 7),
             Int(1, 6),
             OperationStream(2, opEqual),
             Int(1, 2),
             NumberStream(3, 1),
             Int(1, 2),
             NumberStream(4, 1)}),
        // an operation where the first argument of a range belongs
        Cat({{5, 0}, Int(2, 9), Int(3, opBetween), Int(1, 6), OperationStream(1, opMore)}),
        // a range's items, then an operation that makes them the wrong ones
        Cat({{5, 0}, Int(2, 9), Int(3, opBetween), Int(1, 2), NumberStream(1, 1), Int(3, opEqual)}),
    };
    for (const Bytes& bytes : cases) {
        TDataFilterExpression back(nullptr, nullptr);
        EXPECT_THROW(back.LoadFromBinary(bytes), TaggedReaderException);
    }
}

TEST_F(DataFilter, OperationsAboveTheTableAreKeptByTheLowByte) {
    // 0x1F7 is stored as F7 01 00 00 and only F7 is kept, with no error raised for a value that
    // names no known operation.
    const Bytes bytes = Cat({{5, 0}, Int(2, 9), Int(3, 0x1F7), Int(1, 1), FieldStream(1, 7)});
    TDataFilterExpression back(nullptr, nullptr);
    back.LoadFromBinary(bytes);
    EXPECT_EQ(static_cast<int>(ConditionBlockOf(back.Elements().GetElement(0))->BlockOperation()), 0xF7);
}

TEST_F(DataFilter, BlockIdsAreRenumberedLikeElementIds) {
    // Both blocks and both elements claim id 1, so three of the four must get new ids. The end
    // record alone separates the blocks; there is no connector.
    const Bytes bytes = Cat({{5, 0},
                             Int(2, 1),
                             Int(3, opEqual),
                             Int(1, 1),
                             FieldStream(1, 7),
                             {4, 0},
                             Int(2, 1),
                             Int(3, opEqual),
                             Int(1, 1),
                             FieldStream(1, 8)});
    TDataFilterExpression back(nullptr, nullptr);
    back.LoadFromBinary(bytes);
    ASSERT_EQ(back.Elements().Count(), 2);
    // A set drops duplicates, so it equals the four expected numbers only if all ids differ.
    std::set<int32_t> ids;
    for (TBaseExprElement* e : back.Elements().Items()) {
        ids.insert(e->GetID());
        ids.insert(ConditionBlockOf(e)->GetID());
    }
    EXPECT_EQ(ids, (std::set<int32_t>{1, 2, 3, 4}));
}

TEST_F(DataFilter, ReversedOperationsMirror) {
    const std::pair<TUEOperation, TUEOperation> cases[] = {
        {opLess, opMore},           {opMore, opLess},   {opLessEqual, opMoreEqual},
        {opMoreEqual, opLessEqual}, {opEqual, opEqual}, {opLike, opLike},
    };
    for (const auto& [stored, reversed] : cases) {
        TDFEOperation* op = build.Op(stored);
        EXPECT_EQ(op->GetOperationKind(), stored);
        // The flag changes what the getter reports: with the sides swapped, 5 < x reads as x > 5.
        // Equality and likeness have no mirror and stay as they are.
        op->reverseOperation = true;
        EXPECT_EQ(op->GetOperationKind(), reversed);
    }
}

TEST(DataFilterTypes, NormalizeDataType) {
    // 1, 5, 6 and -1 join type 2; 4, 7 and 10 stand for themselves; the others here become 3,
    // among them 0 and the large 1001.
    const std::pair<int32_t, int32_t> cases[] = {{1, 2},   {2, 2}, {5, 2},  {6, 2},  {-1, 2}, {4, 4}, {7, 7},
                                                 {10, 10}, {3, 3}, {12, 3}, {13, 3}, {0, 3},  {8, 3}, {1001, 3}};
    for (const auto& [type, normal] : cases) EXPECT_EQ(NormalizeDataType(type), normal) << type;
}

TEST(DataFilterTypes, FormatIdToOperationRange) {
    // The ids don't form ranges: 410 gives the default although 411 and 412 beside it have date
    // ranges, so each id has to be matched singly.
    const std::pair<int32_t, TUEOperationRange> cases[] = {
        {401, opDateRangeDMY}, {412, opDateRangeDMY}, {402, opDateRangeMY}, {452, opDateRangeMY},  {411, opDateRangeQY},
        {403, opDateRangeY},   {404, opRangeDefault}, {0, opRangeDefault},  {410, opRangeDefault},
    };
    for (const auto& [id, range] : cases) EXPECT_EQ(FormatIdToOperationRange(id), range) << id;
}

TEST_F(DataFilter, BlockRangeDependsOnTheFieldsType) {
    ComPtr<test::TFakeValueProvider> provider(new test::TFakeValueProvider);
    provider->columns[1] = {"Имя", 13};
    provider->columns[2] = {"Дата", 4};
    provider->columns[2].format = 402;
    provider->columns[3] = {"Цена", 2};
    filter.SetDataProvider(ComPtr<IExprDataProvider>(provider.Get()));
    // Block opens a condition and the Field call after it puts the field in. All three blocks
    // store the same case-insensitive range, so any difference below comes from the column.
    TDFEConditionBlock* text = build.Block(opLike, opStringCaseInsensitive);
    build.Field(1);
    TDFEConditionBlock* date = build.Block(opEqual, opStringCaseInsensitive);
    build.Field(2);
    TDFEConditionBlock* number = build.Block(opEqual, opStringCaseInsensitive);
    build.Field(3);
    // Only the text column, whose type 13 normalizes to 3, uses the stored range. The date takes
    // its range from format 402, and the number falls back to the default.
    EXPECT_EQ(text->BlockRange(), opStringCaseInsensitive);
    EXPECT_EQ(date->BlockRange(), opDateRangeMY);
    EXPECT_EQ(number->BlockRange(), opRangeDefault);
    TDFFieldDesc desc;
    ASSERT_TRUE(date->GetField(desc));
    EXPECT_EQ(desc.datasourceID, 1);
    EXPECT_EQ(desc.fieldPath, std::vector<int32_t>{2});
    EXPECT_EQ(desc.columnID, 2);
    EXPECT_EQ(desc.dataType, 4);
    EXPECT_EQ(desc.formatId, 402);
    EXPECT_TRUE(filter.IsLocalFiltering());
    // The answer follows the provider's columns at the time of the call, so it changes without the
    // filter being touched.
    provider->columns[1].local = provider->columns[2].local = provider->columns[3].local = false;
    EXPECT_FALSE(filter.IsLocalFiltering());
}

TEST_F(DataFilter, ArgumentsAreReplaced) {
    build.Between(7, false, 2, 1.0, 2.0);
    TDFEConditionBlock* block = ConditionBlockOf(filter.Elements().GetElement(0));
    TDFEValue* other = build.Value(2, {3.0});
    block->SetArgument(other);
    EXPECT_EQ(block->GetArgument(), other);
    // Null is ignored: the old second argument stays in place.
    block->SetSecondArgument(nullptr);
    EXPECT_NE(block->GetSecondArgument(), nullptr);
    block->SetSecondArgument(other);
    EXPECT_EQ(block->GetSecondArgument(), other);
    // An index past the items gives null instead of raising.
    EXPECT_EQ(block->GetItem(5), nullptr);
    EXPECT_THROW(block->Store(*std::make_unique<TMemoryTaggedWriter>()), EAssertionFailed);
}

TEST_F(DataFilter, PresentationPutsConnectorsOnTheirOwnLines) {
    build.Condition(7, opMore, 2, {1.0});
    build.Connector(opOr);
    build.Condition(8, opLess, 2, {5.0});
    // Every flag starts as true, so each false in the result was set by the normalization.
    for (TBaseExprElement* e : filter.Elements().Items()) e->SetSameIsPrev(true);
    EXPECT_TRUE(NormalizeDataFilterPresentation(&filter));
    std::vector<bool> same;
    for (TBaseExprElement* e : filter.Elements().Items()) same.push_back(e->SameIsPrev());
    // The connector at index 3 and the field after it at 4 each begin a new line; the first
    // element keeps its flag.
    EXPECT_EQ(same, (std::vector<bool>{true, true, true, false, false, true, true}));
    // The result says whether anything changed, so a second pass over a normalized filter gives
    // false.
    EXPECT_FALSE(NormalizeDataFilterPresentation(&filter));
}

TEST(DataFilterItems, FindIsCaseSensitive) {
    TDataFilterItemList list;
    for (const char* name : {"Мои", "мои", "Все"}) {
        auto item = std::make_unique<TDataFilterItem>();
        item->info.name = name;
        // The list takes ownership, so the pointers from Find and GetFilter are the list's and
        // must not be deleted.
        list.Add(std::move(item));
    }
    EXPECT_TRUE(list.Contain("мои"));
    EXPECT_FALSE(list.Contain("МОИ"));
    EXPECT_EQ(list.Find("Все"), list.GetFilter(2));
    EXPECT_EQ(list.Find("x"), nullptr);
    // Three items make 2 the last index. A bad index raises, while a name that isn't found just
    // gives null.
    EXPECT_THROW(list.GetFilter(3), EAssertionFailed);
}

TEST(DataFilterItems, TheFragmentFormatIsRegisteredByName) {
    const uint32_t format = DataFilterFragmentClipboardFormat();
    EXPECT_NE(format, 0u);
    // Registering a name again gives the id it already has, which lets the test compare without
    // knowing the number.
    EXPECT_EQ(format, RegisterClipboardFormat("KIV_DATAFILTER_FRAGMENT_CLIPBOARD_FORMAT"));
    EXPECT_EQ(DataFilterFragmentClipboardFormat(), format);
}

}  // namespace
}  // namespace kiv
