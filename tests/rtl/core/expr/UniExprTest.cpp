/*
 * Tests expressions made of elements: how they are built, numbered, shown as text, stored and read
 * back. Most tests fill the fixture's expression or a local one with elements from CreateElement,
 * then look at ids, texts or the bytes from ToBinary. The stored form is a flat run of tagged
 * items, two per element: its kind, then a nested stream with its id, two strings and the tags of
 * that kind. The small stream helpers build and take apart such bytes, so a test can feed
 * LoadFromBinary data that no writer would produce. Tags, ids and message texts are compared
 * literally, so a changed number or wording shows up here.
 */
#include "rtl/core/expr/UniExpr.h"

#include <gtest/gtest.h>

#include <QVariant>

#include "../params/ParamsDoubles.h"
#include "FilterFakes.h"
#include "rtl/core/expr/ExprVariants.h"

namespace kiv {
namespace {

using Bytes = std::vector<uint8_t>;
using Items = std::vector<std::pair<int, Bytes>>;

// The items of a stream, tag and body, in order.
Items ItemsOf(const Bytes& bytes) {
    // The loop ends when NextTag gives 0, so 0 can't serve as a tag of an item. The body is taken
    // before the next NextTag moves the reader on.
    Items items;
    TMemoryTaggedReader reader(bytes);
    while (TBinTag tag = reader.NextTag()) items.emplace_back(tag, reader.GetBytes());
    return items;
}
std::vector<int> TagsOf(const Bytes& bytes) {
    std::vector<int> tags;
    for (const auto& item : ItemsOf(bytes)) tags.push_back(item.first);
    return tags;
}
// The stream of the element at index of an expression stream.
Bytes ElementStream(const Bytes& expression, size_t index) { return ItemsOf(expression).at(index * 2 + 1).second; }

// An element stream with the given id and extra items.
Bytes Element(int32_t id, const std::function<void(TTaggedWriter&)>& extra = {}) {
    // Tags 1, 2 and 3 open the stream of each element kind: the id, then two strings, empty here.
    // The items from extra follow them, as the tags of a kind do in a stored element.
    TMemoryTaggedWriter w;
    w.PutInt(1, id);
    w.PutString(2, "");
    w.PutString(3, "");
    if (extra) extra(w);
    return w.ToByteArray();
}
// An element takes two items of the expression stream, the kind and then the body. ElementStream
// relies on this: the body of element 1 is item 1 * 2 + 1 = 3.
void PutElement(TTaggedWriter& w, int32_t kind, const Bytes& stream) {
    w.PutInt(1, kind);
    w.PutStream(stream);
}

// Each test gets a fresh expression, with its id counter at 0 and no data provider. A test that
// needs one case per expression makes a local one instead.
class Expression : public ::testing::Test {
protected:
    TUniversalExpression expr{nullptr, nullptr};

    // The type is set before the values because AddValue converts by it: 2.9 added to a constant
    // of type 1 becomes 2. ClearValues comes between them, so that the constant holds the given
    // values and nothing else.
    TConstantExprElement* Constant(int32_t type, const std::vector<QVariant>& values) {
        auto* c = static_cast<TConstantExprElement*>(CreateElement(eekConst, nullptr, &expr));
        c->SetDataType(type);
        c->ClearValues();
        for (const QVariant& v : values) c->AddValue(v);
        expr.Elements().Add(c);
        return c;
    }
    // The cast is unchecked, so T has to be the class that CreateElement makes for this kind. The
    // element joins the end of the list, which makes the order of the Make calls the order of the
    // text and of the stored stream.
    template <class T>
    T* Make(TExprElementKind kind) {
        auto* e = static_cast<T*>(CreateElement(kind, nullptr, &expr));
        expr.Elements().Add(e);
        return e;
    }
    // The stored expression loaded into a fresh one.
    std::unique_ptr<TUniversalExpression> Reloaded() {
        // The copy shares no elements with expr, so what a test finds in it came through the
        // bytes.
        auto copy = std::make_unique<TUniversalExpression>(nullptr, nullptr);
        copy->LoadFromBinary(expr.ToBinary());
        return copy;
    }
};

TEST_F(Expression, AnEmptyExpressionStoresNothing) {
    EXPECT_EQ(expr.Kind(), ekEmpty);
    EXPECT_EQ(expr.TextPresentation(), "");
    TMemoryTaggedWriter w;
    // Neither form leaves even an empty item behind: the writer stays at 0 bytes with the default
    // tag and with tag 77.
    expr.StoreAs(w);
    expr.StoreAs(77, w);
    EXPECT_EQ(w.MemorySize(), 0u);
    EXPECT_TRUE(expr.ToBinary().empty());
}

TEST_F(Expression, KindIsSimpleOnlyForOneOperand) {
    struct Case {
        std::vector<TExprElementKind> kinds;
        TExprKind expected;
    };
    // A single operand is simple, while a lone function, operation or data source property is
    // already complex. Two constants are complex too, although each alone would be simple.
    const Case cases[] = {
        {{eekField}, ekSimple},
        {{eekConst}, ekSimple},
        {{eekGlobalConst}, ekSimple},
        {{eekParam}, ekSimple},
        {{eekFunc}, ekComplex},
        {{eekOperation}, ekComplex},
        {{eekConst, eekConst}, ekComplex},
        {{eekDatasourceProp}, ekComplex},
    };
    for (const Case& c : cases) {
        TUniversalExpression e(nullptr, nullptr);
        for (TExprElementKind k : c.kinds) e.Elements().Add(CreateElement(k, nullptr, &e));
        EXPECT_EQ(e.Kind(), c.expected) << c.kinds.size() << " " << c.kinds[0];
    }
}

// 0 and -1 lie below the known kinds, 11 and 12 above them. The message carries the number as
// given, the sign included.
TEST_F(Expression, UnknownElementKindsRaiseWithTheKind) {
    for (int32_t kind : {0, 11, 12, -1}) {
        try {
            CreateElement(kind, nullptr, &expr);
            ADD_FAILURE() << kind;
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), "Неизвестный тип элемента выражения [" + std::to_string(kind) + "]");
        }
    }
}

// Ids are settled one element at a time, in stream order. The first 5 is kept and the second, a
// repeat, takes the counter's next value, 6. The third was stored as 6, which is now taken, so it
// becomes 7 although the stream held 6 just once.
TEST_F(Expression, RepeatedIdsOfOneLoadAreRenumbered) {
    TMemoryTaggedWriter w;
    for (int32_t id : {5, 5, 6}) PutElement(w, eekConst, Element(id));
    expr.LoadFromBinary(w.ToByteArray());
    ASSERT_EQ(expr.Elements().Count(), 3);
    EXPECT_EQ(expr.Elements().GetElement(0)->GetID(), 5);
    EXPECT_EQ(expr.Elements().GetElement(1)->GetID(), 6);
    EXPECT_EQ(expr.Elements().GetElement(2)->GetID(), 7);
    EXPECT_EQ(expr.LastID(), 7);
    // The search goes by id and answers with the position in the list: id 7 sits at index 2. An id
    // that no listed element has gives -1.
    EXPECT_EQ(expr.Elements().IndexOfElement(7), 2);
    EXPECT_EQ(expr.Elements().IndexOfElement(8), -1);
}

TEST_F(Expression, LoadingIntoAFilledExpressionKeepsIdsAndRenumbersAboveTheOldCounter) {
    // GetID is what hands out an id, so calling it on each constant takes ids 1 to 9 and brings
    // the counter to 9.
    for (int i = 0; i < 9; ++i) Constant(1, {i})->GetID();
    ASSERT_EQ(expr.LastID(), 9);
    TMemoryTaggedWriter w;
    for (int32_t id : {2, 2}) PutElement(w, eekConst, Element(id));
    expr.LoadFromBinary(w.ToByteArray());
    ASSERT_EQ(expr.Elements().Count(), 2);
    // The first 2 is kept although an element of the old content had that id too, since only ids
    // of the same load clash. The second 2 repeats it and takes 9 + 1 = 10, above the old counter.
    EXPECT_EQ(expr.Elements().GetElement(0)->GetID(), 2);
    EXPECT_EQ(expr.Elements().GetElement(1)->GetID(), 10);
    // The old elements stay alive in the holder until the expression goes.
    EXPECT_EQ(expr.HeldElementCount(), 11u);
    expr.Clear();
    EXPECT_EQ(expr.LastID(), 0);
}

// After 2147483647 the counter can't be raised without overflow, so repeats take the lowest free
// ids instead. 1 is in use, so the third element gets 2 and the fourth gets 3, while the first
// holder of the largest id keeps it.
TEST_F(Expression, IdsAtTheCountersEndStayUnique) {
    TMemoryTaggedWriter w;
    for (int32_t id : {1, 2147483647, 2147483647, 2147483647}) PutElement(w, eekConst, Element(id));
    expr.LoadFromBinary(w.ToByteArray());
    std::vector<int32_t> ids;
    for (TBaseExprElement* e : expr.Elements().Items()) ids.push_back(e->GetID());
    EXPECT_EQ(ids, (std::vector<int32_t>{1, 2147483647, 2, 3}));
}

TEST_F(Expression, PastedElementsTakeFreshIds) {
    TMemoryTaggedReader reader(Element(40));
    auto* c = static_cast<TConstantExprElement*>(CreateElement(eekConst, nullptr, &expr));
    // With true as the second argument the stored id 40 is dropped and the element is left without
    // one, which StoredID shows as 0. The next GetID numbers it from the expression's own counter,
    // still at 0, and gives 1.
    c->Load(reader, true);
    EXPECT_EQ(c->StoredID(), 0);
    EXPECT_EQ(c->GetID(), 1);
}

TEST_F(Expression, FreeElementFreesAndClearKeeps) {
    auto* c = Constant(1, {1});
    Constant(1, {2});
    expr.Clear();
    EXPECT_EQ(expr.HeldElementCount(), 2u);
    // Clear only took c off the list. The holder still owns it, so the pointer is valid up to this
    // call, which ends the element's life.
    expr.FreeElement(c);
    EXPECT_EQ(expr.HeldElementCount(), 1u);
    expr.FreeElement(c);  // no longer held: nothing happens
    EXPECT_EQ(expr.HeldElementCount(), 1u);
}

TEST_F(Expression, ConstantsPresentTheirValues) {
    struct Case {
        int32_t type;
        std::vector<QVariant> values;
        const char* text;
    };
    // Strings are trimmed and then padded with one blank inside the quotes, so "  x  " shows as '
    // x '. Dates are day numbers whose fraction is the time: 45366 is 15.03.2024, and .5 plus
    // 1/86400 of a day is 12:00:01. A font style is a sum of bits, so 5 = 1 + 4 is bold and
    // underlined, and 0 has a word of its own. A null among other values is written as NULL,
    // without quotes even for a string.
    const Case cases[] = {
        {1, {1, 2, 3}, "1, 2, 3"},
        {3, {QString("a"), QString("b")}, "' a ', ' b '"},
        {3, {QString("  x  ")}, "' x '"},
        {2, {2.5}, "2.5"},
        {1, {1, NullVariant(), 3}, "1, NULL, 3"},
        {7, {true}, "{TRUE}"},
        {7, {false}, "{FALSE}"},
        {4, {DateTimeVariant(45366.5 + 1.0 / 86400)}, "15.03.2024 12:00:01"},
        {4, {DateTimeVariant(45366)}, "15.03.2024 00:00:00"},
        {kExprFontStyleType, {5}, "Жирный,Подчеркнутый"},
        {kExprFontStyleType, {0}, "Нормальный"},
        {kExprFontStyleType, {15}, "Жирный,Наклонный,Подчеркнутый,Зачеркнутый"},
        {kExprColorType, {0x0000FF}, "Red"},
        {3, {NullVariant()}, "NULL"},
        {8, {1}, ""},
    };
    for (const Case& c : cases) {
        TUniversalExpression e(nullptr, nullptr);
        auto* k = static_cast<TConstantExprElement*>(CreateElement(eekConst, nullptr, &e));
        k->SetDataType(c.type);
        k->ClearValues();
        for (const QVariant& v : c.values) k->AddValue(v);
        EXPECT_EQ(k->TextPresentation(), c.text) << c.type;
    }
}

// An empty value list behaves as one null value: the count is 1, index 0 can be read, and the
// range in the message is [0..0]. Callers can therefore loop up to GetValueCount without a special
// case.
TEST_F(Expression, AConstantWithoutValuesCountsOneNullValue) {
    auto* c = Constant(3, {});
    EXPECT_EQ(c->GetValueCount(), 1);
    EXPECT_TRUE(c->GetIsNull());
    EXPECT_TRUE(VarIsNull(c->GetValueByIndex(0)));
    for (int32_t bad : {1, -1}) {
        try {
            c->GetValueByIndex(bad);
            ADD_FAILURE();
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), "Индекс " + std::to_string(bad) + " выходит за границы диапазона [0..0]");
        }
    }
    // Writing keeps to the same range as reading, so SetValueByIndex can't be used to append a
    // value.
    EXPECT_THROW(c->SetValueByIndex(1, 5), Exception);
}

TEST_F(Expression, ConstantValueOperations) {
    auto* c = Constant(kExprColorType, {0x0000FF});
    // A second value for a colour replaces the first, unlike the number constant below, whose
    // AddValue appends.
    c->AddValue(0x00FF00);
    ASSERT_EQ(c->Values().size(), 1u);  // a colour keeps one value
    EXPECT_EQ(c->GetNumberValue(), 0x00FF00);

    // A value is converted when it is added: type 1 cuts 2.9 to 2, with no rounding to 3, and
    // keeps it as a 64-bit integer.
    auto* n = Constant(1, {2.9});
    EXPECT_EQ(n->GetValueByIndex(0).typeId(), QMetaType::LongLong);
    EXPECT_EQ(n->GetValueByIndex(0).toLongLong(), 2);
    n->AddValue(QString("7"));
    EXPECT_EQ(n->GetAllValues().toList().size(), 2);
    // A list replaces the content with one value per entry, and a plain value replaces it with a
    // single one. GetAllValues mirrors this: a list for several values, the bare value for one.
    n->SetAllValues(QVariantList{1, 2, 3});
    EXPECT_EQ(n->Values().size(), 3u);
    n->SetAllValues(4);
    EXPECT_EQ(n->Values().size(), 1u);
    EXPECT_EQ(n->GetAllValues().toInt(), 4);
    // An invalid variant put in place of the only value empties the list, which makes the constant
    // null. SetIsNull(false) then has to supply a value, and that value is 0.
    n->SetValueByIndex(0, QVariant());
    EXPECT_TRUE(n->Values().empty());
    n->SetIsNull(false);
    ASSERT_EQ(n->Values().size(), 1u);
    EXPECT_FALSE(n->GetIsNull());
    EXPECT_EQ(n->GetNumberValue(), 0);

    // A text constant is converted on request: "12.5" to a number, "да" to true, a date to its day
    // number, 45323 for 01.02.2024. Text that is no number gives 0 and raises nothing.
    auto* t = Constant(3, {QString("12.5")});
    EXPECT_EQ(t->ToNumber(), 12.5);
    t->SetTextValue("да");
    EXPECT_TRUE(t->ToBoolean());
    t->SetTextValue("abc");
    EXPECT_EQ(t->ToNumber(), 0);
    t->SetTextValue("01.02.2024");
    EXPECT_EQ(t->ToDatetime(), 45323);
    auto* b = Constant(7, {QString("Да")});
    EXPECT_EQ(b->GetValueByIndex(0).toBool(), true);
    EXPECT_EQ(b->ToNumber(), 1);
}

// The result has three forms: 0 when no function lies in the range, the function's id when just
// one does, and -1 for more. {3, 12, 12} gives -1, since elements are counted and not distinct
// ids. {10, 20} gives -1 as well, which shows that both bounds belong to the range.
TEST_F(Expression, ContainsFunctionRangeCountsFunctionsInTheRange) {
    struct Case {
        std::vector<int32_t> ids;
        int32_t expected;
    };
    for (const Case& c : {Case{{3, 12, 12}, -1}, Case{{3, 12}, 12}, Case{{3}, 0}, Case{{10, 20}, -1}}) {
        TUniversalExpression e(nullptr, nullptr);
        for (int32_t id : c.ids) {
            auto* f = static_cast<TFunctionExprElement*>(CreateElement(eekFunc, nullptr, &e));
            f->FFuncID = id;
            e.Elements().Add(f);
        }
        EXPECT_EQ(e.ContainsFunctionRange(10, 20), c.expected);
    }
}

// Data source -1 marks a field of the parameters, and the first id of its path is then the
// parameter. So 4 is used, while 9, a step further down the path, is not. With data source 1 the
// same path has nothing to do with parameters.
TEST_F(Expression, IsParamUsedLooksAtFieldsOfTheParameters) {
    auto* f = Make<TFieldExprElement>(eekField);
    f->FDatasourceID = -1;
    f->FFieldPath = {4, 9};
    EXPECT_TRUE(expr.IsParamUsed(4));
    EXPECT_FALSE(expr.IsParamUsed(9));
    f->FDatasourceID = 1;
    EXPECT_FALSE(expr.IsParamUsed(4));
}

// A parameter is named by the expression's parameter list, a global constant by the kernel's
// constants; an unknown one, or none to ask, is "???".
TEST_F(Expression, ParametersAndConstantsAreNamedByTheirOwners) {
    ComPtr<test::KernelWithConsts> kernel(new test::KernelWithConsts);
    kernel->consts->constants[7] = {3, QVariant(QString("x")), {}};
    kernel->consts->titles[7] = "Курс валюты";
    TParametersList parameters(nullptr, nullptr);
    PParamDescriptor date = parameters.Add(true);
    date->Caption = "Дата отчёта";
    ComPtr<test::TFakeValueProvider> provider(new test::TFakeValueProvider);
    struct Row {
        const char* what;
        int32_t param, constant;
        bool withList;
        bool withKernel;
        std::string text;
    };
    const Row rows[] = {
        {"both known", date->ID, 7, true, true, "Дата отчёта/Параметры Курс валюты"},
        {"an unknown parameter and constant", date->ID + 100, 8, true, true, "?\?\?/Параметры ?\?\?"},
        {"no list and no kernel", date->ID, 7, false, false, "?\?\?/Параметры ?\?\?"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        TUniversalExpression e(nullptr, nullptr);
        // One provider serves all rows, so its list has to be set or taken away anew for each of
        // them.
        provider->parameters = row.withList ? &parameters : nullptr;
        e.SetDataProvider(ComPtr<IExprDataProvider>(provider.Get()));
        auto* p = static_cast<TParamExprElement*>(CreateElement(eekParam, nullptr, &e));
        p->FParamID = row.param;
        e.Elements().Add(p);
        // The two elements get their names by different routes: the parameter through the provider
        // set on the expression, the constant through the kernel handed to CreateElement. That is
        // why a row switches the two separately.
        auto* c = static_cast<TGlobalConstantExprElement*>(
            CreateElement(eekGlobalConst, row.withKernel ? ComPtr<IKivoraKernel>(kernel.Get()) : nullptr, &e));
        c->FGlobalConstID = row.constant;
        e.Elements().Add(c);
        EXPECT_EQ(e.TextPresentation(), row.text);
    }
}

TEST_F(Expression, TextsComeFromTheProviderOrFallBack) {
    auto* f = Make<TFieldExprElement>(eekField);
    f->FDatasourceID = 1;
    f->FFieldPath = {2, 3};
    auto* op = Make<TOperationExprElement>(eekOperation);
    op->FOperationKind = opMore;
    auto* fn = Make<TFunctionExprElement>(eekFunc);
    fn->FFuncID = 3;
    auto* user = Make<TFunctionExprElement>(eekFunc);
    user->FFuncID = 50;
    auto* p = Make<TParamExprElement>(eekParam);
    p->FParamID = 1;
    auto* s = Make<TSymbolExprElement>(eekSymbol);
    s->FValue = symComma;
    auto* dp = Make<TDatasourcePropertyExprElement>(eekDatasourceProp);
    dp->_datasourceId = 1;
    dp->_propId = 50;
    // Elements are joined with one blank, and an operation's caption brings blanks of its own, so
    // " > " ends up with two on each side.
    auto joined = [](std::vector<std::string> parts) {
        std::string text;
        for (size_t i = 0; i < parts.size(); ++i) text += (i ? " " : "") + parts[i];
        return text;
    };
    // Without a provider a field, a parameter, a data source property and function 50 fall back to
    // question marks. Function 3 is still "trim", so its name doesn't depend on the provider.
    EXPECT_EQ(expr.TextPresentation(),
              joined({"?\?\?", " > ", "trim", "?\?\?", "?\?\?/Параметры", ", ", "?\?\?(?\?\?)"}));

    ComPtr<test::TFakeValueProvider> provider(new test::TFakeValueProvider);
    provider->columns[2] = {"Поставщик", 6};
    provider->columns[3] = {"Город", 3};
    // Id 50 is used twice here: as the function and as the property of the data source. Both
    // therefore show "count" once the provider knows it.
    provider->functions[50] = "count";
    expr.SetDataProvider(ComPtr<IExprDataProvider>(provider.Get()));
    expr.Changed();
    EXPECT_EQ(expr.TextPresentation(),
              joined({"Поставщик->Город", " > ", "trim", "count", "?\?\?/Параметры", ", ", "count(Товары)"}));
    TUEExprDatasourceField info;
    // The description is that of the last step of the path {2, 3}, hence the caption of column 3,
    // while the text above names both steps.
    ASSERT_TRUE(f->GetFieldInfo(info));
    EXPECT_EQ(info.Caption, "Город");
    EXPECT_TRUE(f->IsValidField());
    // The provider has no column 99, so the path leads nowhere and the field stops being valid.
    f->FFieldPath = {99};
    EXPECT_FALSE(f->IsValidField());
}

TEST_F(Expression, OperationPriorities) {
    struct Case {
        int32_t op;
        TUniPriority priority;
        const char* caption;
    };
    // Captions are compared with their blanks. The two range operations have a caption but no
    // priority, and 200, which is no known operation, gives upNone and an empty text instead of
    // raising.
    const Case cases[] = {
        {opPlus, upAdd, " + "},
        {opMod, upMul, " % "},
        {opLike, upCompare, " СОД. "},
        {opNotStartWith, upCompare, " НЕ НАЧ.С  "},
        {opAnd, upAnd, "И"},
        {opOr, upOr, "ИЛИ"},
        {opNo, upNot, "НЕ"},
        {opBetween, upNone, ">,<"},
        {opBetweenInclusive, upNone, ">=,<="},
        {200, upNone, ""},
    };
    for (const Case& c : cases) {
        auto* op = Make<TOperationExprElement>(eekOperation);
        op->FOperationKind = static_cast<TUEOperation>(c.op);
        EXPECT_EQ(op->GetPriority(), c.priority) << c.op;
        EXPECT_EQ(op->TextPresentation(), c.caption) << c.op;
    }
}

// ---------------------------------------------------------------------------------------------
// Stored form

TEST_F(Expression, ConstantsStoreOneTagPerValue) {
    struct Case {
        int32_t type;
        std::vector<QVariant> values;
        std::vector<int> tags;  // after 1, 2, 3
    };
    // Tag 21 holds the type and comes first, then each value adds one tag: 17 for a number, 7 for
    // text, 18 for a date, 19 for a boolean, 28 for a colour, 29 for a font style, 20 for null.
    // {1, null, 3} thus gives 21, 17, 20, 17. An empty string is stored as 7 and stays distinct
    // from null.
    const Case cases[] = {
        {3, {}, {21, 20}},
        {1, {1, NullVariant(), 3}, {21, 17, 20, 17}},
        {3, {QString("")}, {21, 7}},
        {4, {DateTimeVariant(45000)}, {21, 18}},
        {7, {true, false}, {21, 19, 19}},
        {10, {5}, {21, 17}},
        {kExprColorType, {255}, {21, 28}},
        {kExprFontStyleType, {3}, {21, 29}},
        {12, {QString("123456789012345678901234567890")}, {21, 7}},
        {13, {QString("Ёж")}, {21, 7}},
        {5, {1.25}, {21, 17}},
        {6, {17}, {21, 17}},
    };
    for (const Case& c : cases) {
        TUniversalExpression e(nullptr, nullptr);
        auto* k = static_cast<TConstantExprElement*>(CreateElement(eekConst, nullptr, &e));
        k->SetDataType(c.type);
        k->ClearValues();
        for (const QVariant& v : c.values) k->AddValue(v);
        e.Elements().Add(k);
        const Bytes stored = e.ToBinary();
        std::vector<int> expected{1, 2, 3};
        expected.insert(expected.end(), c.tags.begin(), c.tags.end());
        EXPECT_EQ(TagsOf(ElementStream(stored, 0)), expected) << c.type;

        TUniversalExpression back(nullptr, nullptr);
        back.LoadFromBinary(stored);
        auto* r = static_cast<TConstantExprElement*>(back.Elements().GetElement(0));
        EXPECT_EQ(r->DataType(), c.type);
        // A constant without values reads back with one null value.
        ASSERT_EQ(r->Values().size(), std::max<size_t>(c.values.size(), 1)) << c.type;
        EXPECT_EQ(r->GetIsNull(), k->GetIsNull()) << c.type;
        // The loop runs over the given values, so the constant without values compares nothing
        // here. Its null is covered by the GetIsNull check above.
        for (size_t i = 0; i < c.values.size(); ++i) {
            EXPECT_EQ(r->Values()[i].isNull, k->Values()[i].isNull) << c.type;
            EXPECT_EQ(r->Values()[i].text, k->Values()[i].text) << c.type;
            EXPECT_EQ(r->Values()[i].number, k->Values()[i].number) << c.type;
            EXPECT_EQ(r->Values()[i].dateTime, k->Values()[i].dateTime) << c.type;
        }
        // Storing what was read gives the same bytes, so loading and storing an expression again
        // doesn't alter it.
        EXPECT_EQ(back.ToBinary(), stored) << c.type;
    }
}

TEST_F(Expression, ANullStringConstantHasTheseBytes) {
    auto* c = Constant(3, {});
    // Fixes the id that the expected bytes contain.
    c->InterenalSetID(1);
    // Each item is a tag byte, a length byte and the body, with integers as four bytes, lowest
    // first. 0xCA is 202, the tag of a nested stream, and 0x12 is its length: 6 for the id, 2 + 2
    // for the empty strings, 6 for the type and 2 for the null make 18.
    const Bytes expected = {0x01, 0x04, 0x02, 0x00, 0x00, 0x00,  // kind 2
                            0xCA, 0x12,                          // its stream
                            0x01, 0x04, 0x01, 0x00, 0x00, 0x00,  // id 1
                            0x02, 0x00, 0x03, 0x00,              // name, tag
                            0x15, 0x04, 0x03, 0x00, 0x00, 0x00,  // type 3
                            0x14, 0x00};                         // null
    EXPECT_EQ(expr.ToBinary(), expected);
    auto back = Reloaded();
    auto* r = static_cast<TConstantExprElement*>(back->Elements().GetElement(0));
    EXPECT_EQ(r->DataType(), 3);
    EXPECT_EQ(r->Values().size(), 1u);
    EXPECT_TRUE(r->GetIsNull());
}

TEST_F(Expression, EveryKindStoresItsTags) {
    auto* field = Make<TFieldExprElement>(eekField);
    field->FDatasourceID = 3;
    auto* fn = Make<TFunctionExprElement>(eekFunc);
    fn->FFuncID = 2;
    auto* fnArgs = Make<TFunctionExprElement>(eekFunc);
    fnArgs->_args = {1, 2, 3};
    auto* op = Make<TOperationExprElement>(eekOperation);
    op->FOperationKind = opLike;
    op->mOperationRange = opStringCaseInsensitive;
    op->mRangeAny = true;
    auto* sym = Make<TSymbolExprElement>(eekSymbol);
    sym->FIsCollapsed = true;
    sym->SetSameIsPrev(true);
    Make<TDecorationExprElement>(eelDecor)->FText = "note";
    Make<TInsertExprElement>(eelInsert)->FValue = "x+1";
    Make<TDatasourcePropertyExprElement>(eekDatasourceProp);
    Make<TGlobalConstantExprElement>(eekGlobalConst)->FGlobalConstID = 4;
    Make<TParamExprElement>(eekParam)->FParamID = 8;
    const Bytes stored = expr.ToBinary();
    // One row per element, in the order they were made above. Tag 33 appears only for the function
    // that has arguments, and the property left at its defaults adds nothing to 1, 2, 3. The
    // symbol's 16 has to come after its 15, because a 15 read later would reset the collapsed
    // state.
    const std::vector<std::vector<int>> expected = {
        {1, 2, 3, 12, 14}, {1, 2, 3, 6},  {1, 2, 3, 6, 33}, {1, 2, 3, 4, 26, 27}, {1, 2, 3, 22, 5, 15, 16},
        {1, 2, 3, 24},     {1, 2, 3, 25}, {1, 2, 3},        {1, 2, 3, 10},        {1, 2, 3, 11},
    };
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(TagsOf(ElementStream(stored, i)), expected[i]) << i;
    EXPECT_TRUE(ItemsOf(ElementStream(stored, 0)).at(4).second.empty());  // an empty path

    auto back = Reloaded();
    EXPECT_EQ(back->ToBinary(), stored);
    auto* s = static_cast<TSymbolExprElement*>(back->Elements().GetElement(4));
    EXPECT_TRUE(s->FIsCollapsed);
    EXPECT_TRUE(s->SameIsPrev());
    auto* o = static_cast<TOperationExprElement*>(back->Elements().GetElement(3));
    EXPECT_EQ(o->mOperationRange, opStringCaseInsensitive);
    EXPECT_TRUE(o->mRangeAny);
}

// Unknown items stand in each place a reader could trip over them: before the first kind, between
// two elements and inside an element. The known items after them must still be read.
TEST_F(Expression, UnknownTagsAreSkippedAtBothLevels) {
    TMemoryTaggedWriter w;
    w.PutInt(99, 1);
    PutElement(w, eekConst, Element(3, [](TTaggedWriter& e) {
                   e.PutString(120, "unknown");
                   e.PutInt(21, 1);
                   e.PutDouble(17, 4);
               }));
    w.PutString(77, "between");
    PutElement(w, eekSymbol, Element(4, [](TTaggedWriter& e) {
                   e.PutEmpty(16);
                   e.PutString(15, "");  // a later tag of the symbol resets collapsed
               }));
    expr.LoadFromBinary(w.ToByteArray());
    ASSERT_EQ(expr.Elements().Count(), 2);
    auto* c = static_cast<TConstantExprElement*>(expr.Elements().GetElement(0));
    EXPECT_EQ(c->GetNumberValue(), 4);
    EXPECT_FALSE(static_cast<TSymbolExprElement*>(expr.Elements().GetElement(1))->FIsCollapsed);
}

// Only the low byte counts: 0x109 is read as 9, opEqual, and 0x205 as 5, opStringCaseInsensitive.
// 250 matches no operation but is kept as it is, and the element then acts as one without text,
// priority or range.
TEST_F(Expression, OperationsAreReadByTheLowByte) {
    TMemoryTaggedWriter w;
    PutElement(w, eekOperation, Element(1, [](TTaggedWriter& e) {
                   e.PutInt(4, 0x109);
                   e.PutInt(26, 0x205);
               }));
    PutElement(w, eekOperation, Element(2, [](TTaggedWriter& e) { e.PutInt(4, 250); }));
    expr.LoadFromBinary(w.ToByteArray());
    auto* a = static_cast<TOperationExprElement*>(expr.Elements().GetElement(0));
    EXPECT_EQ(a->FOperationKind, opEqual);
    EXPECT_EQ(a->mOperationRange, opStringCaseInsensitive);
    auto* b = static_cast<TOperationExprElement*>(expr.Elements().GetElement(1));
    EXPECT_EQ(static_cast<int>(b->FOperationKind), 250);
    EXPECT_EQ(b->GetPriority(), upNone);
    EXPECT_EQ(b->TextPresentation(), "");
    EXPECT_FALSE(b->IsRangable());
}

TEST_F(Expression, DamagedStreamsRaiseAndKeepTheElementsBefore) {
    auto stream = [](const std::function<void(TTaggedWriter&)>& put) {
        TMemoryTaggedWriter w;
        put(w);
        return w.ToByteArray();
    };
    struct Case {
        const char* what;
        Bytes tail;
        const char* message;  // nullptr: the reader's own
    };
    // Each tail breaks the stream at another depth. The short kind has two bytes where an integer
    // needs four, the short id has one, and three bytes can't hold whole path ids. The cut item
    // announces 0x20 = 32 bytes and brings one.
    const Case cases[] = {
        {"short kind", stream([](TTaggedWriter& w) { w.PutRaw(1, "\x02\x00", 2); }), nullptr},
        {"no stream after the kind", stream([](TTaggedWriter& w) { w.PutInt(1, eekConst); }), nullptr},
        {"unknown kind", stream([](TTaggedWriter& w) { PutElement(w, 42, Element(9)); }),
         "Неизвестный тип элемента выражения [42]"},
        {"short id", stream([](TTaggedWriter& w) {
             PutElement(w, eekConst, Bytes{1, 1, 7});
         }),
         nullptr},
        {"bad path", stream([](TTaggedWriter& w) {
             PutElement(w, eekField, Element(9, [](TTaggedWriter& e) { e.PutRaw(14, "\x01\x02\x03", 3); }));
         }),
         nullptr},
        {"cut item", Bytes{0x05, 0x20, 0x01}, nullptr},
    };
    for (const Case& c : cases) {
        // A sound element with id 1 comes before each tail. It must survive the failure, while the
        // broken element after it must leave neither a list entry nor a used id.
        Bytes bytes = stream([](TTaggedWriter& w) { PutElement(w, eekConst, Element(1)); });
        bytes.insert(bytes.end(), c.tail.begin(), c.tail.end());
        TUniversalExpression e(nullptr, nullptr);
        try {
            e.LoadFromBinary(bytes);
            ADD_FAILURE() << c.what;
        } catch (const TaggedReaderException&) {
            // Rows without a message have to end up in this handler, and a row with one in the
            // handler below.
            EXPECT_EQ(c.message, nullptr) << c.what;
        } catch (const Exception& ex) {
            ASSERT_NE(c.message, nullptr) << c.what << ": " << ex.Message();
            EXPECT_EQ(ex.Message(), c.message);
        }
        EXPECT_EQ(e.Elements().Count(), 1) << c.what;
        EXPECT_EQ(e.LastID(), 1) << c.what;
    }
}

TEST_F(Expression, AssignCopiesThroughTheStoredForm) {
    Constant(1, {1, 2});
    Make<TOperationExprElement>(eekOperation)->FOperationKind = opMinus;
    TUniversalExpression copy(nullptr, nullptr);
    copy.Assign(&expr);
    EXPECT_EQ(copy.ToBinary(), expr.ToBinary());
    EXPECT_NE(copy.Elements().GetElement(0), expr.Elements().GetElement(0));
    // Assigning null is ignored and doesn't clear the target: the two elements copied before are
    // still there.
    copy.Assign(nullptr);
    EXPECT_EQ(copy.Elements().Count(), 2);
}

TEST_F(Expression, StoreAsNestsTheStream) {
    Constant(1, {1});
    TMemoryTaggedWriter w;
    expr.StoreAs(w);
    expr.StoreAs(40, w);
    const Items items = ItemsOf(w.ToByteArray());
    ASSERT_EQ(items.size(), 2u);
    // Without a tag of its own the expression is stored under 202, the tag that also marks an
    // element's stream. The body is the same as ToBinary under either tag.
    EXPECT_EQ(items[0].first, 202);
    EXPECT_EQ(items[1].first, 40);
    EXPECT_EQ(items[0].second, expr.ToBinary());
}

// Without handlers the expression keeps the value itself. Once they are set, a write goes to one
// and a read is answered by the other, so the last read gives {9} and not the {3} just written.
TEST_F(Expression, LastSelectedArgumentGoesThroughTheEvents) {
    expr.SetLastSelectedArgument({1, 2});
    EXPECT_EQ(expr.GetLastSelectedArgument(), (std::vector<int32_t>{1, 2}));
    std::vector<int32_t> seen;
    expr.SetOnSetLastSelectedArgument([&](const std::vector<int32_t>& v) { seen = v; });
    expr.SetOnGetLastSelectedArgument([] { return std::vector<int32_t>{9}; });
    expr.SetLastSelectedArgument({3});
    EXPECT_EQ(seen, (std::vector<int32_t>{3}));
    EXPECT_EQ(expr.GetLastSelectedArgument(), (std::vector<int32_t>{9}));
}

}  // namespace
}  // namespace kiv
