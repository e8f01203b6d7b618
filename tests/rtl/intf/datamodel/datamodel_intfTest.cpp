#include "rtl/intf/datamodel/datamodel_intf.h"

#include <gtest/gtest.h>

#include "rtl/tools/objects/ZvSystem.h"

namespace kiv {
namespace {

class TPlainDatasource : public TImplements<TInterfacedObject, IDesignDatasource> {
public:
    int32_t GetID() override { return 1; }
    bool GetFieldInfo(int32_t, TDesignDataSourceFieldInfo&) override { return false; }
};

class TDescribedDatasource : public TImplements<TInterfacedObject, IDesignDatasource, IDescribable> {
public:
    int32_t GetID() override { return 2; }
    bool GetFieldInfo(int32_t, TDesignDataSourceFieldInfo&) override { return false; }
    std::string GetDescription() override { return "Договоры за месяц"; }
    void SetDescription(const std::string&) override {}
};

TEST(GetDatasourceDescription, IsTheDescriptionOfADescribableSourceOnly) {
    ComPtr<IDesignDatasource> described(new TDescribedDatasource);
    ComPtr<IDesignDatasource> plain(new TPlainDatasource);
    EXPECT_EQ(GetDatasourceDescription(described.Get()), "Договоры за месяц");
    EXPECT_EQ(GetDatasourceDescription(plain.Get()), "");
    EXPECT_EQ(GetDatasourceDescription(nullptr), "");
}

}  // namespace
}  // namespace kiv
