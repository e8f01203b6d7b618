// The metabase module as the request inspector's tree service against kva on loopback: "Загрузить
// информацию об узлах" reads the names of the requests' forms and nodes from kva through the
// module, and a form's data-source name from the form's content that kva keeps.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "../../rtl/inspect/InspectorKvaSuite.h"
#include "kiv/tree/TreeModule.h"
#include "rtl/inspect/rq_inspector.h"
#include "rtl/tools/errors/ErrorChecks.h"
#include "rtl/tools/streams/TaggedIO.h"
#include "rtl/tools/text/StringConversions.h"

namespace kiv {
namespace {

constexpr double kProjects = 100;  // the demo's folder "Проекты"
constexpr double kOrders = 101;    // its table "Таблица заказов"
constexpr double kItems = 107;     // its table "Позиции"
constexpr int32_t kReceipts = 13;  // the data source of the test's form

class TreeModuleInspectorKva : public test::InspectorKvaSuite {
protected:
    void SetUp() override {
        InspectorKvaSuite::SetUp();
        if (HasFatalFailure()) return;
        kernel_->admin = true;
        module_->InitModule(kernel_.Get());
        kernel_->components["metabase"] = ComPtr<IUnknown>(static_cast<ITreeManipulator*>(module_.Get()));
    }
    void TearDown() override {
        module_->Done();
        kernel_->components.clear();
        InspectorKvaSuite::TearDown();
    }
    // A request of the node's details, made by an executor with that context.
    void AskNode(double node, const TExecutorContext& context) {
        ComPtr<ISyncExecutor> executor;
        session_->CreateSyncExecutor(executor.Put());
        ASSERT_TRUE(executor);
        executor->SetContext(&context);
        TRequestHeader header;
        header.RequestID = 1;
        header.NodeID = node;
        std::vector<uint8_t> reply;
        ComPtr<IError> error;
        executor->ExecuteBytes(header, {}, reply, error.Put());
        CheckError(error);
    }
    // The grid row of the first shown request that pred picks; -1 when none does.
    static int32_t RowOf(const TRequestInspectorFrame& frame,
                         const std::function<bool(const TRequestInspecting&)>& pred) {
        for (int32_t row = 0; row < frame.grid->RowCount(); ++row)
            if (const TInspecting* item = frame.RowItem(row); item && pred(item->data)) return row;
        return -1;
    }

    ComPtr<TMetatreeModule> module_{new TMetatreeModule};
};

TEST_F(TreeModuleInspectorKva, NodeDetailsNameTheFormsTheNodesAndTheFormsDataSource) {
    // A form whose content lists its data sources after item 152: 12 "Остатки", 13 "Приход".
    const double form = module_->CreateNode(kProjects, 11, "Форма остатков", nullptr);
    ASSERT_NE(form, 0);
    TMemoryTaggedWriter sources, content;
    for (const auto& [id, name] : {std::pair<int32_t, const char*>{12, "Остатки"}, {kReceipts, "Приход"}}) {
        sources.PutInt(1, id);
        sources.PutAnsi(5, StringToAnsi(name));
        sources.PutEmpty(3);
    }
    content.PutInt(1, 5);
    content.PutEmpty(152);
    content.PutBytes(153, sources.ToByteArray());
    const std::vector<uint8_t> bytes = content.ToByteArray();
    ComPtr<INodesStorage> storage;
    session_->GetNodesStorage(storage.Put());
    ASSERT_TRUE(storage);
    int64_t stamp = 0;
    ComPtr<IError> refused;
    ASSERT_TRUE(storage->SetContent(form, stamp, bytes.data(), static_cast<uint32_t>(bytes.size()), refused.Put()));
    ASSERT_FALSE(refused);

    // A read of the orders' details by the form's data source, and one of the items' own.
    session_->ClearRequestInspector();
    TExecutorContext bySource;
    bySource.table = kOrders;
    bySource.owner = form;
    bySource.datasource = kReceipts;
    bySource.uid = kReceipts;
    AskNode(kOrders, bySource);
    AskNode(kItems, {});
    // The module knows none of the nodes yet: the cells show the ids only.
    for (double id : {form, kOrders, kItems}) module_->GetNodeInfoCache()->InvalidateNode(id);

    TRequestInspectorFrame frame(nullptr, ComPtr<IKivoraKernel>(kernel_.Get()));
    frame.UpdateData();
    const int32_t ofForm = RowOf(frame, [&](const TRequestInspecting& r) { return r.owner == form; });
    const int32_t ofItems = RowOf(frame, [](const TRequestInspecting& r) { return r.id == 1 && r.nodeId == kItems; });
    ASSERT_GE(ofForm, 0);
    ASSERT_GE(ofItems, 0);
    const int32_t ownerCol = frame.InspectingToGridCol(TInspectingColumn::icOwner);
    const int32_t nodeCol = frame.InspectingToGridCol(TInspectingColumn::icNode);
    const int32_t uidCol = frame.InspectingToGridCol(TInspectingColumn::icUID);
    const std::string formName = "Форма остатков [" + QString::number(form, 'f', 0).toStdString() + "]";
    EXPECT_NE(frame.CellText(ownerCol, ofForm).toStdString(), formName) << "not known before the command";
    EXPECT_EQ(frame.CellText(uidCol, ofForm).toStdString(), "13");

    ASSERT_TRUE(frame.ShowMetadataButton->isEnabled());
    frame.ShowMetadataButton->trigger();
    EXPECT_EQ(frame.CellText(ownerCol, ofForm).toStdString(), formName);
    EXPECT_EQ(frame.CellText(nodeCol, ofForm).toStdString(), "Таблица заказов [101]") << "the table of the read";
    EXPECT_EQ(frame.CellText(uidCol, ofForm).toStdString(), "13 [Приход]") << "the form's data source by its uid";
    EXPECT_EQ(frame.CellText(nodeCol, ofItems).toStdString(), "Позиции [107]");
}

}  // namespace
}  // namespace kiv
