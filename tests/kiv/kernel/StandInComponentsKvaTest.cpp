// The program's kernel over kva serves the stand-ins of "table_metadata" and "datamodel" while no
// ini file names a module for them, and raises its own error for a component nothing describes.
#include <gtest/gtest.h>

#include "../../QtTestApp.h"
#include "../KvaKernel.h"
#include "../KvaSession.h"
#include "rtl/core/CommonExceptions.h"
#include "rtl/intf/datamodel/datamodel_intf.h"
#include "rtl/intf/kernel/core_types.h"

namespace kiv {
namespace {

class StandInComponentsKva : public test::KvaSuite {
protected:
    void SetUp() override {
        testing::App();
        kernel = test::KernelOver(Login("admin", kva::test::kAdminPassword), "admin", kva::test::kAdminPassword);
    }
    void TearDown() override {
        if (kernel) kernel->FinalizeKernel();
    }
    ComPtr<TKivoraKernel> kernel;
};

TEST_F(StandInComponentsKva, TheKernelServesTableMetadataAndDatamodel) {
    const ComPtr<ITableFactory> tables = GetKernelComponent<ITableFactory>(kernel.Get(), "table_metadata");
    ASSERT_TRUE(tables);
    ComPtr<ITableMetadata> orders;
    tables->GetTableMetadata(orders.Put(), 101);
    ASSERT_TRUE(orders);
    EXPECT_EQ(orders->GetFieldCount(), 17);
    EXPECT_TRUE(tables.As<IMetadataStorage>());

    // The data node's type comes from the program's own tree.
    const ComPtr<IDatamodelFactory> datamodels = GetKernelComponent<IDatamodelFactory>(kernel.Get(), "datamodel");
    ASSERT_TRUE(datamodels);
    int32_t type = 0;
    EXPECT_EQ(datamodels->GetFilterNodeTable(type, kva_->DemoValue("cursor-search")), kva_->DemoValue("cursor-staff"));
    EXPECT_EQ(type, NODE_FIND);
}

TEST_F(StandInComponentsKva, AComponentNoModuleDescribesRaisesTheKernelsError) {
    ComPtr<IUnknown> none;
    try {
        kernel->GetComponent("stock_ledger", IUnknown::IID, reinterpret_cast<void**>(none.Put()));
        ADD_FAILURE() << "no module describes the component";
    } catch (const EKernelError& e) {
        EXPECT_EQ(e.Message(), "Модуль для компонента stock_ledger не описан");
    }
    EXPECT_FALSE(none);
}

}  // namespace
}  // namespace kiv
