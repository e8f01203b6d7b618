#include "rtl/standins/Datamodel.h"

#include <gtest/gtest.h>

#include "../KernelDouble.h"
#include "../TableMetadataDouble.h"
#include "rtl/tools/text/StringConversions.h"
#include "rtl/tools/streams/TaggedIO.h"

namespace kiv {
namespace {

ComPtr<IDesignDatamodel> Make() {
    ComPtr<IDesignDatamodel> datamodel;
    CreateStandInDatamodelFactory(nullptr)->CreateDesignDatamodel(datamodel);
    return datamodel;
}

TBytes Stored(IDesignDatamodel* datamodel) {
    return WithTaggedWriter([&](TTaggedWriter& w) { datamodel->Store(w); });
}

TEST(StandInDatamodel, EachIsNewAndEmptyAndKeepsTheStreamItLoaded) {
    const ComPtr<IDesignDatamodel> first = Make();
    const ComPtr<IDesignDatamodel> second = Make();
    ASSERT_TRUE(first);
    EXPECT_NE(first.Get(), second.Get());
    EXPECT_TRUE(Stored(first.Get()).empty());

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
    params->BindTable(1, 555);
    EXPECT_FALSE(first->GetFieldInfo(6, info)) << "a table the component does not know";
}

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
    builder->AddCondition({1, 3}, 1, QVariant(3.0));
    builder->AddCondition({1, 5}, 2, QVariant(QStringLiteral("Ремонт")));
    TBytes data;
    builder->GetSearchData(data);

    TMemoryTaggedReader reader(data.data(), data.size());
    double table = 0;
    std::vector<int32_t> terms;
    TBytes descriptors;
    for (TBinTag tag = reader.NextTag(); tag != 0; tag = reader.NextTag()) {
        if (tag == 1) {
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
    const std::string stored(descriptors.begin(), descriptors.end());
    EXPECT_NE(stored.find("\xD0\xE5\xEC\xEE\xED\xF2"), std::string::npos) << "the text is stored in 1251";

    // A condition on a field of another table is not a search of this table.
    EXPECT_THROW(builder->AddCondition({2, 3}, 1, QVariant(1.0)), Exception);
}

}  // namespace
}  // namespace kiv
