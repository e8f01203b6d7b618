#include "rtl/intf/datamodel/datamodel_intf.h"

#include <gtest/gtest.h>

#include "../InterfaceTable.h"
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

// The operations whose slots the callers of other deliverables reach by position.
TEST(DatamodelDeclarations, NamedOperationsStandInTheirSlots) {
    using test::SlotOf;
    const struct {
        const char* what;
        int slot, expected;
    } rows[] = {
        {"IDatamodelFactory.CreateSearchBuilder", SlotOf<IDatamodelFactory>(&IDatamodelFactory::CreateSearchBuilder),
         1},
        {"IDatamodelFactory.CreateDesignDatamodel",
         SlotOf<IDatamodelFactory>(&IDatamodelFactory::CreateDesignDatamodel), 2},
        {"IDatamodelFactory.GetFilterNodeTable", SlotOf<IDatamodelFactory>(&IDatamodelFactory::GetFilterNodeTable), 3},
        {"IDatamodelFactory.CreateFindGenerator",
         SlotOf<IDatamodelFactory>(&IDatamodelFactory::CreateFindGenerator), 5},
        {"IFindGenerator.OpenBracket", SlotOf<IFindGenerator>(&IFindGenerator::OpenBracket), 2},
        {"IFindGenerator.Or", SlotOf<IFindGenerator>(&IFindGenerator::Or), 5},
        {"IFindGenerator.AddCondition", SlotOf<IFindGenerator>(&IFindGenerator::AddCondition), 6},
        {"IFindGenerator.GetSearchData", SlotOf<IFindGenerator>(&IFindGenerator::GetSearchData), 7},
        {"ISearchBuilder.AddCondition", SlotOf<ISearchBuilder>(&ISearchBuilder::AddCondition), 2},
        {"ISearchBuilder.GetSearchData", SlotOf<ISearchBuilder>(&ISearchBuilder::GetSearchData), 3},
        {"IDesignDatamodel.GetDatasource", SlotOf<IDesignDatamodel>(&IDesignDatamodel::GetDatasource), 3},
        {"IDesignDatamodel.CreateSearchParamMap", SlotOf<IDesignDatamodel>(&IDesignDatamodel::CreateSearchParamMap), 4},
        {"IDesignDatamodel.GetParamsList", SlotOf<IDesignDatamodel>(&IDesignDatamodel::GetParamsList), 5},
        {"IDesignParamDatamodel.SetParamDescription",
         SlotOf<IDesignParamDatamodel>(&IDesignParamDatamodel::SetParamDescription), 2},
        {"IDesignDatasource.GetID", SlotOf<IDesignDatasource>(&IDesignDatasource::GetID), 1},
        {"IDesignDatasource.GetFieldInfo", SlotOf<IDesignDatasource>(&IDesignDatasource::GetFieldInfo), 4},
        {"ISearchParamMap.Store", SlotOf<ISearchParamMap>(&ISearchParamMap::Store), 2},
        {"ITableMetadata.GetLinksTo", SlotOf<ITableMetadata>(&ITableMetadata::GetLinksTo), 9},
        {"ITableMetadata.GetDatabaseID", SlotOf<ITableMetadata>(&ITableMetadata::GetDatabaseID), 10},
        {"IMetadataStorage.TableMetadataStored", SlotOf<IMetadataStorage>(&IMetadataStorage::TableMetadataStored), 1},
        {"IAvaluableValuesSelector.GetDirectoryTexts",
         SlotOf<IAvaluableValuesSelector>(&IAvaluableValuesSelector::GetDirectoryTexts), 2},
        {"IAvaluableValuesSelector.GetReferenceTexts",
         SlotOf<IAvaluableValuesSelector>(&IAvaluableValuesSelector::GetReferenceTexts), 3},
        {"IAvaluableValuesSelector.SetParentWindow",
         SlotOf<IAvaluableValuesSelector>(&IAvaluableValuesSelector::SetParentWindow), 4},
        {"IAvaluableValuesSelector.SelectFromValues",
         SlotOf<IAvaluableValuesSelector>(&IAvaluableValuesSelector::SelectFromValues), 5},
    };
    for (const auto& row : rows) EXPECT_EQ(row.slot, row.expected) << row.what;
}

}  // namespace
}  // namespace kiv
