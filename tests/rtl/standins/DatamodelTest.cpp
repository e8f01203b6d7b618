#include "rtl/standins/Datamodel.h"

#include <gtest/gtest.h>

#include "../KernelDouble.h"
#include "../TableMetadataDouble.h"
#include "rtl/tools/text/StringConversions.h"
#include "rtl/tools/streams/TaggedIO.h"

namespace kiv {
namespace {

// Passes no kernel, which is enough to load, store and create maps. The test that describes table
// fields builds its own datamodel, because the table component is looked up in a kernel.
ComPtr<IDesignDatamodel> Make() {
    ComPtr<IDesignDatamodel> datamodel;
    CreateStandInDatamodelFactory(nullptr)->CreateDesignDatamodel(datamodel);
    return datamodel;
}

// Runs Store against a fresh tagged writer and returns the raw bytes, so an equality check covers
// tags, order and encoding at once. An empty result means that Store put nothing.
TBytes Stored(IDesignDatamodel* datamodel) {
    return WithTaggedWriter([&](TTaggedWriter& w) { datamodel->Store(w); });
}

TEST(StandInDatamodel, EachIsNewAndEmptyAndKeepsTheStreamItLoaded) {
    const ComPtr<IDesignDatamodel> first = Make();
    const ComPtr<IDesignDatamodel> second = Make();
    ASSERT_TRUE(first);
    EXPECT_NE(first.Get(), second.Get());
    EXPECT_TRUE(Stored(first.Get()).empty());

    // The stream mixes a number, an ANSI text and a nested set of parameters, so equal bytes after
    // Load and Store show that nested content is carried over too.
    const TBytes stream = WithTaggedWriter([](TTaggedWriter& w) {
        w.PutInt(1, 7);
        w.PutAnsi(2, "Заказы");
        TMemoryTaggedWriter nested;
        nested.PutDouble(3, 2.5);
        w.PutInputParameters(nested);
    });
    TMemoryTaggedReader reader(stream.data(), stream.size());
    first->Load(reader);
    EXPECT_EQ(Stored(first.Get()), stream);
    EXPECT_TRUE(Stored(second.Get()).empty());

    // A second load replaces what the first kept.
    const TBytes other = WithTaggedWriter([](TTaggedWriter& w) { w.PutInt(5, 1); });
    TMemoryTaggedReader otherReader(other.data(), other.size());
    first->Load(otherReader);
    EXPECT_EQ(Stored(first.Get()), other);
}

TEST(StandInDatamodel, ATruncatedStreamRaises) {
    TBytes stream = WithTaggedWriter([](TTaggedWriter& w) { w.PutAnsi(2, "Заказы"); });
    stream.pop_back();
    TMemoryTaggedReader reader(stream.data(), stream.size());
    EXPECT_THROW(Make()->Load(reader), TaggedReaderException);
}

// The first data source describes the fields of the table bound to it, through "table_metadata".
TEST(StandInDatamodel, TheFirstDataSourceDescribesTheBoundTablesFields) {
    const ComPtr<test::TKernelDouble> kernel = test::MakeKernelDouble();
    ComPtr<test::FactoryDouble> tables{new test::FactoryDouble};
    auto* orders = new test::MetadataDouble;
    orders->id = 101;
    TFieldDescriptor& currency = orders->Add(6, "Валюта", 6);
    currency.Identifier = "CURRENCY";
    currency.Format = 500;
    currency.DirectoryID = 301;
    currency.ReferenceFieldID = 2;
    orders->Add(1, "Номер", 1, true).Identifier = "NUM";
    tables->tables[101] = orders;
    // The kernel keeps its components by name as IUnknown. Casting to ITableFactory first fixes
    // which interface base that pointer belongs to.
    kernel->components["table_metadata"] = ComPtr<IUnknown>(static_cast<ITableFactory*>(tables.Get()));

    ComPtr<IDesignDatamodel> datamodel;
    CreateStandInDatamodelFactory(kernel.Get())->CreateDesignDatamodel(datamodel);
    ComPtr<IDesignDatasource> first, second;
    datamodel->GetDatasource(1, first);
    datamodel->GetDatasource(2, second);
    ASSERT_TRUE(first);
    EXPECT_FALSE(second) << "the datamodel knows only its first data source";
    TDesignDataSourceFieldInfo info;
    EXPECT_FALSE(first->GetFieldInfo(6, info)) << "before any bind";

    const ComPtr<IDesignParamDatamodel> params = datamodel.As<IDesignParamDatamodel>();
    ASSERT_TRUE(params);
    // The arguments are the data source's number and the table's id. Source 1 must stay unbound
    // here although table 101 is known.
    params->BindTable(2, 101);
    EXPECT_FALSE(first->GetFieldInfo(6, info)) << "another source's bind leaves the first unbound";
    params->BindTable(1, 101);
    ASSERT_TRUE(first->GetFieldInfo(6, info));
    EXPECT_EQ(info.id, 6);
    EXPECT_EQ(info.table_id, 101);
    EXPECT_EQ(info.data_type, 6);
    EXPECT_EQ(info.field_name, "Валюта");
    EXPECT_EQ(info.field_ident, "CURRENCY");
    EXPECT_EQ(info.format, 500);
    EXPECT_EQ(info.ref_table_id, 301);
    EXPECT_EQ(info.ref_field_id, 2);
    EXPECT_FALSE(info.isPrimaryField);
    ASSERT_TRUE(first->GetFieldInfo(1, info));
    EXPECT_TRUE(info.isPrimaryField);
    EXPECT_FALSE(first->GetFieldInfo(99, info)) << "a field the table lacks";
    // The new bind replaces the old one even when the table is unknown: field 6 of table 101 must
    // not be found any more.
    params->BindTable(1, 555);
    EXPECT_FALSE(first->GetFieldInfo(6, info)) << "a table the component does not know";
}

// Two maps come from one datamodel, but just the first is loaded. The second must still store
// nothing, so the loaded bytes have to stay with the map.
TEST(StandInDatamodel, ASearchParameterMapGivesBackTheBytesItLoaded) {
    ComPtr<IDesignDatamodel> datamodel = Make();
    ComPtr<ISearchParamMap> map, other;
    datamodel->CreateSearchParamMap(map);
    datamodel->CreateSearchParamMap(other);
    ASSERT_TRUE(map);
    EXPECT_NE(map.Get(), other.Get());
    const TBytes stored = WithTaggedWriter([](TTaggedWriter& w) {
        w.PutInt(1, 2);
        w.PutInt(2, 7);
        w.PutDouble(11, 45000.5);
        w.PutString(12, "Склад №3");
    });
    TMemoryTaggedReader reader(stored.data(), stored.size());
    map->Load(reader);
    EXPECT_EQ(WithTaggedWriter([&](TTaggedWriter& w) { map->Store(w); }), stored);
    EXPECT_TRUE(WithTaggedWriter([&](TTaggedWriter& w) { other->Store(w); }).empty());
}

// The search's stored form: the table, a parameter per condition holding its value, and kva's
// element 90 of {field, operation, parameter}.
TEST(StandInDatamodel, ASearchBuilderWritesTheTableTheParametersAndTheConditions) {
    ComPtr<ISearchBuilder> builder;
    CreateStandInDatamodelFactory(nullptr)->CreateSearchBuilder(builder);
    ASSERT_TRUE(builder);
    builder->SetTable(205);
    // In the path {1, 3} the 1 stands for the searched table and 3 is the field. Parameters are
    // numbered as the conditions come, so this call gives the terms 3, 1, 1 and the next one, on
    // field 5 with operation 2, gives 5, 2, 2.
    builder->AddCondition({1, 3}, 1, QVariant(3.0));
    builder->AddCondition({1, 5}, 2, QVariant(QStringLiteral("Ремонт")));
    TBytes data;
    builder->GetSearchData(data);

    TMemoryTaggedReader reader(data.data(), data.size());
    double table = 0;
    std::vector<int32_t> terms;
    TBytes descriptors;
    // A tag of 0 ends the stream. Each branch has to consume the item just announced, by reading
    // or skipping it, before the next NextTag.
    for (TBinTag tag = reader.NextTag(); tag != 0; tag = reader.NextTag()) {
        if (tag == 1) {
            // The item under tag 1 goes ahead of the table and is skipped; the table itself
            // follows under tag 151 as a double.
            reader.Skip();
            table = reader.GetDouble(151);
        } else if (tag == 153) {
            reader.Skip();
            descriptors = reader.GetBytes(202);
        } else if (tag == 90) {
            terms = reader.GetIntArray();
        } else {
            reader.Skip();
        }
    }
    EXPECT_EQ(table, 205);
    EXPECT_EQ(terms, (std::vector<int32_t>{3, 1, 1, 5, 2, 2}));
    // Per parameter its id and type, then its value: a double (11), a 1251 text (12).
    std::vector<std::pair<int32_t, int32_t>> heads;
    double number = 0;
    std::string text;
    TMemoryTaggedReader inner(descriptors.data(), descriptors.size());
    for (TBinTag tag = inner.NextTag(); tag != 0; tag = inner.NextTag()) {
        if (tag == 1) {
            const std::vector<int32_t> head = inner.GetIntArray();
            heads.emplace_back(head.at(0), head.at(1));
        } else if (tag == 11) {
            number = inner.GetDouble();
        } else if (tag == 12) {
            text = inner.GetString();
        } else {
            inner.Skip();
        }
    }
    EXPECT_EQ(heads, (std::vector<std::pair<int32_t, int32_t>>{{1, 2}, {2, 3}}));
    EXPECT_EQ(number, 3.0);
    EXPECT_EQ(text, "Ремонт");
    // GetString has already given the text back decoded, so the encoding shows in the raw bytes
    // alone. In 1251 the six letters take one byte each, while UTF-8 would need twelve and the
    // search would find nothing.
    const std::string stored(descriptors.begin(), descriptors.end());
    EXPECT_NE(stored.find("\xD0\xE5\xEC\xEE\xED\xF2"), std::string::npos) << "the text is stored in 1251";

    // A condition on a field of another table is not a search of this table.
    EXPECT_THROW(builder->AddCondition({2, 3}, 1, QVariant(1.0)), Exception);
}

// What the find generator was told, one step per letter: a condition on field n with the
// operation and value given, & and, | or, ( and ) brackets.
struct TFindStep {
    char what;
    int32_t field = 0;
    TFindCondition condition = cndEqual;
    QVariant value = {};
};

// A generator gathers what it is told, so each sequence needs a new one; earlier conditions would
// otherwise end up in the next search.
ComPtr<IFindGenerator> MakeGenerator() {
    ComPtr<IFindGenerator> generator;
    CreateStandInDatamodelFactory(nullptr)->CreateFindGenerator(generator);
    return generator;
}

// Replays the steps as calls in the given order. It returns void because FAIL() needs that, and
// FAIL() leaves just this function: the calling test goes on after an unknown letter.
void Tell(IFindGenerator* generator, const std::vector<TFindStep>& steps) {
    for (const TFindStep& step : steps) {
        switch (step.what) {
            case 'c': generator->AddCondition({{1, step.field}}, step.condition, step.value); break;
            case '&': generator->And(); break;
            case '|': generator->Or(); break;
            case '(': generator->OpenBracket(); break;
            case ')': generator->CloseBracket(); break;
            default: FAIL() << step.what;
        }
    }
}

// The items of a stored search: the table, the parameters' ids with their types, element 90 and
// element 92.
struct TStoredSearch {
    double table = 0;
    std::vector<std::pair<int32_t, int32_t>> params;
    std::vector<int32_t> terms, tree;
};

// Walks the outer stream once and opens the descriptors as a nested one. Of a parameter it keeps
// the head under tag 1 and passes over the value.
TStoredSearch ReadStoredSearch(const TBytes& data) {
    TStoredSearch search;
    TMemoryTaggedReader reader(data.data(), data.size());
    for (TBinTag tag = reader.NextTag(); tag != 0; tag = reader.NextTag()) {
        if (tag == 1) {
            reader.Skip();
            search.table = reader.GetDouble(151);
        } else if (tag == 153) {
            reader.Skip();
            const TBytes descriptors = reader.GetBytes(202);
            TMemoryTaggedReader inner(descriptors.data(), descriptors.size());
            for (TBinTag t = inner.NextTag(); t != 0; t = inner.NextTag()) {
                if (t != 1) {
                    inner.Skip();
                    continue;
                }
                const std::vector<int32_t> head = inner.GetIntArray();
                search.params.emplace_back(head.at(0), head.at(1));
            }
        } else if (tag == 90) {
            search.terms = reader.GetIntArray();
        } else if (tag == 92) {
            search.tree = reader.GetIntArray();
        } else {
            reader.Skip();
        }
    }
    return search;
}

// Written as kva reads its element 92: "and" before "or", brackets grouping, a group of one
// operand standing alone; the values become parameters 1, 2, ... in the order of the conditions.
TEST(StandInFindGenerator, WritesTheConditionWithAlternativesAndBracketsInPrefixForm) {
    // The tree is a flat list of entries of four numbers. T is a condition with its field,
    // operation and parameter; A and O are "and" and "or", followed by L, their operands and R,
    // with zeros in the unused places. So "field 1 or field 2 and field 3" becomes O L T(1) A L
    // T(2) T(3) R R: the "and" group is one operand of the "or".
    constexpr int32_t A = 1, O = 2, L = 3, R = 4, T = 5;
    // An invalid QVariant serves as the value of a condition without one. It still takes a
    // parameter number: the last condition on field 6 is written T, 6, 1, 5. Equal values are not
    // shared either, so the two conditions on field 5 get parameters 2 and 4.
    const QVariant kind(1.0), moment(45000.5), none;
    const struct {
        const char* what;
        std::vector<TFindStep> steps;
        std::vector<int32_t> tree;
    } cases[] = {
        {"one condition", {{'c', 4, cndEqual, kind}}, {T, 4, 1, 1}},
        {"two anded",
         {{'c', 4, cndEqual, kind}, {'&'}, {'c', 5, cndLessOrEqual, moment}},
         {A, 0, 0, 0, L, 0, 0, 0, T, 4, 1, 1, T, 5, 4, 2, R, 0, 0, 0}},
        {"and binds closer than or",
         {{'c', 1, cndEqual, kind}, {'|'}, {'c', 2, cndMore, moment}, {'&'}, {'c', 3, cndLess, moment}},
         {O, 0, 0, 0, L, 0, 0, 0, T, 1, 1, 1, A, 0, 0, 0, L, 0, 0, 0, T, 2, 5, 2, T, 3, 3, 3, R, 0, 0, 0, R, 0, 0, 0}},
        {"the validity at a moment",
         {{'c', 1, cndEqual, kind}, {'&'}, {'('}, {'('}, {'c', 5, cndLessOrEqual, moment}, {'&'},
          {'c', 6, cndMore, moment}, {')'}, {'|'}, {'('}, {'c', 5, cndLessOrEqual, moment}, {'&'},
          {'c', 6, cndEqual, none}, {')'}, {')'}},
         {A, 0, 0, 0, L, 0, 0, 0, T, 1, 1, 1, O, 0, 0, 0, L, 0, 0, 0, A, 0, 0, 0, L, 0, 0, 0, T, 5, 4, 2, T, 6, 5, 3,
          R, 0, 0, 0, A, 0, 0, 0, L, 0, 0, 0, T, 5, 4, 4, T, 6, 1, 5, R, 0, 0, 0, R, 0, 0, 0, R, 0, 0, 0}},
        {"a bracket around one condition",
         {{'('}, {'c', 2, cndNotEqual, kind}, {')'}, {'&'}, {'c', 3, cndMoreOrEqual, kind}},
         {A, 0, 0, 0, L, 0, 0, 0, T, 2, 2, 1, T, 3, 6, 2, R, 0, 0, 0}},
        {"like", {{'c', 7, cndLike, QVariant(QStringLiteral("Дог%"))}}, {T, 7, 7, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ComPtr<IFindGenerator> generator = MakeGenerator();
        ASSERT_TRUE(generator);
        generator->SetTable(19004);
        Tell(generator.Get(), c.steps);
        TBytes data;
        generator->GetSearchData(data);
        const TStoredSearch search = ReadStoredSearch(data);
        EXPECT_EQ(search.table, 19004);
        EXPECT_TRUE(search.terms.empty()) << "every condition is in the tree";
        EXPECT_EQ(search.tree, c.tree);
        size_t conditions = 0;
        for (const TFindStep& step : c.steps) conditions += step.what == 'c';
        ASSERT_EQ(search.params.size(), conditions);
        for (size_t i = 0; i < conditions; ++i) EXPECT_EQ(search.params[i].first, static_cast<int32_t>(i) + 1);
    }
}

TEST(StandInFindGenerator, AParameterTakesTheTypeOfItsValue) {
    const ComPtr<IFindGenerator> generator = MakeGenerator();
    generator->SetTable(7);
    Tell(generator.Get(), {{'c', 1, cndEqual, QVariant(3)}, {'&'}, {'c', 2, cndEqual, QVariant(2.5)}, {'&'},
                           {'c', 3, cndEqual, QVariant(QStringLiteral("Юрист"))}, {'&'},
                           {'c', 4, cndEqual, QVariant(true)}});
    TBytes data;
    generator->GetSearchData(data);
    EXPECT_EQ(ReadStoredSearch(data).params,
              (std::vector<std::pair<int32_t, int32_t>>{{1, 1}, {2, 2}, {3, 3}, {4, 7}}));
}

// A faulty sequence is noticed when the search is asked for, not while it is told: Tell stands
// outside EXPECT_THROW, so the generator has to accept the calls. One closing bracket too many,
// for example, raises first in GetSearchData.
TEST(StandInFindGenerator, ASequenceThatIsNoWholeConditionRaises) {
    const QVariant one(1.0);
    const struct {
        const char* what;
        std::vector<TFindStep> steps;
    } cases[] = {
        {"an and at the end", {{'c', 1, cndEqual, one}, {'&'}}},
        {"an or at the start", {{'|'}, {'c', 1, cndEqual, one}}},
        {"two conditions without an operator", {{'c', 1, cndEqual, one}, {'c', 2, cndEqual, one}}},
        {"a bracket left open", {{'('}, {'c', 1, cndEqual, one}}},
        {"a bracket closed too often", {{'c', 1, cndEqual, one}, {')'}}},
        {"an empty bracket", {{'('}, {')'}}},
        {"two operators", {{'c', 1, cndEqual, one}, {'&'}, {'|'}, {'c', 2, cndEqual, one}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ComPtr<IFindGenerator> generator = MakeGenerator();
        generator->SetTable(7);
        Tell(generator.Get(), c.steps);
        TBytes data;
        EXPECT_THROW(generator->GetSearchData(data), Exception);
    }
}

TEST(StandInFindGenerator, RefusesConditionsKvaCannotRunAndFieldsOfOtherTables) {
    const ComPtr<IFindGenerator> generator = MakeGenerator();
    generator->SetTable(19004);
    // Unlike a wrong sequence, a condition that cannot be run is refused by AddCondition itself.
    for (const TFindCondition condition : {cndNone, cndNotLike, cndLikeEx, cndNotLikeEx, cndExpression}) {
        SCOPED_TRACE(condition);
        EXPECT_THROW(generator->AddCondition({{1, 2}}, condition, QVariant(1.0)), Exception);
    }
    const TTableFieldPath refused[] = {{}, {{1, 0}}, {{1, 2}, {19002, 1}}, {{19005, 2}}};
    for (const TTableFieldPath& path : refused) EXPECT_THROW(generator->AddCondition(path, cndEqual, QVariant(1.0)), Exception);
    // The table itself named in the path is the same field.
    generator->AddCondition({{19004, 2}}, cndEqual, QVariant(1.0));
    TBytes data;
    generator->GetSearchData(data);
    // Tree entry 5 is a condition, here on field 2 with operation 1 and parameter 1. That it is
    // alone and numbered 1 shows that the refused calls left no condition and used up no
    // parameter.
    EXPECT_EQ(ReadStoredSearch(data).tree, (std::vector<int32_t>{5, 2, 1, 1}));
}

// Setting the table and nothing else is legal and means no restriction, whereas an empty pair of
// brackets raises. Neither parameters nor a tree are written then.
TEST(StandInFindGenerator, WithoutConditionsTheSearchIsTheWholeTable) {
    const ComPtr<IFindGenerator> generator = MakeGenerator();
    generator->SetTable(19013);
    TBytes data;
    generator->GetSearchData(data);
    const TStoredSearch search = ReadStoredSearch(data);
    EXPECT_EQ(search.table, 19013);
    EXPECT_TRUE(search.params.empty());
    EXPECT_TRUE(search.tree.empty());
}

}  // namespace
}  // namespace kiv
