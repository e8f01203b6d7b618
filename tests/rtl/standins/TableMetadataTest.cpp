// The stand-ins reach the kernel without keeping it: a component the kernel holds would otherwise
// keep the kernel alive in a cycle.
#include "rtl/standins/TableMetadata.h"

#include <gtest/gtest.h>

#include "../KernelDouble.h"
#include "rtl/standins/AvaluableValues.h"
#include "rtl/standins/Datamodel.h"

namespace kiv {
namespace {

TEST(StandInKernelReferences, NoStandInKeepsTheKernel) {
    const ComPtr<test::TKernelDouble> kernel = test::MakeKernelDouble();
    const int before = kernel->RefCount();
    {
        const ComPtr<ITableFactory> tables = CreateStandInTableFactory(kernel.Get());
        const ComPtr<IDatamodelFactory> datamodels = CreateStandInDatamodelFactory(kernel.Get());
        const ComPtr<IAvaluableValuesSelector> values = CreateStandInValuesSelector(kernel.Get());
        ComPtr<IDesignDatamodel> datamodel;
        datamodels->CreateDesignDatamodel(datamodel);
        ComPtr<IDesignDatasource> first;
        datamodel->GetDatasource(1, first);
        ASSERT_TRUE(first);
        EXPECT_EQ(kernel->RefCount(), before);

        // Without a session there is no table to describe, and nothing to drop.
        ComPtr<ITableMetadata> metadata;
        tables->GetTableMetadata(metadata.Put(), 101);
        EXPECT_FALSE(metadata);
        tables.As<IMetadataStorage>()->TableMetadataStored(101);
        EXPECT_EQ(kernel->RefCount(), before);
    }
    EXPECT_EQ(kernel->RefCount(), before);
}

}  // namespace
}  // namespace kiv
