// The field selectors and editors over kva's demo tables, described by the program's own
// "table_metadata" stand-in over the real network library's table metadata.
#include <gtest/gtest.h>

#include <QObject>
#include <QString>
#include <memory>

#include "../../../kiv/KvaSession.h"
#include "../../core/params/ParamsDoubles.h"
#include "../support/FieldDoubles.h"
#include "rtl/gui/designer/pe_tbl_field_id.h"
#include "rtl/gui/fields/fieldmultisel_frame.h"
#include "rtl/gui/fields/fieldsel_frame.h"
#include "rtl/standins/TableMetadata.h"

namespace kiv {
namespace {

constexpr double kOrders = 101;
constexpr double kOrderLines = 107;
constexpr double kCurrencies = 301;

// An object with a field of the orders.
class OrderObject : public QObject {
    Q_OBJECT
    Q_PROPERTY(double Table MEMBER table)
    Q_PROPERTY(int Field MEMBER field)
public:
    // The editor reaches these members by property name. Field 2 is the starting value that the
    // pick list has to find and later overwrite.
    double table = kOrders;
    int field = 2;
};

// Logs in afresh for each test and hands the session to a kernel double, which then serves the
// table metadata and the tree under their component names.
class FieldsOverKva : public test::KvaSuite {
protected:
    void SetUp() override {
        session = Login("admin", kva::test::kAdminPassword);
        ASSERT_TRUE(session);
        kernel->session = session;
        kernel->components["table_metadata"] =
            ComPtr<IUnknown>(static_cast<ITableFactory*>(CreateStandInTableFactory(kernel.Get()).Get()));
        kernel->components["metabase"] = ComPtr<IUnknown>(static_cast<ITreeManipulator*>(tree.Get()));
    }
    void TearDown() override {
        // The components go first, so the table factory is released while its session is still
        // open. The session may be null because TearDown also runs after a failed login in SetUp.
        kernel->components.clear();
        if (session) session->Close();
    }
    // Matches the end of the caption, where the bracketed field name stands, so the readable part
    // may change freely. It returns null after recording a failure, so callers assert before using
    // the result.
    TFieldGridNode* Find(TGridNode& node, const QString& suffix) {
        for (int i = 0; i < node.Count(); ++i)
            if (node.Items(i)->GetCaption().endsWith(suffix)) return dynamic_cast<TFieldGridNode*>(node.Items(i));
        ADD_FAILURE() << "no field " << suffix.toStdString();
        return nullptr;
    }

    ComPtr<IKivoraSession> session;
    ComPtr<test::KernelOverSession> kernel{new test::KernelOverSession};
    ComPtr<test::ReadingTreeDouble> tree{new test::ReadingTreeDouble};
};

TEST_F(FieldsOverKva, TheTreeFollowsReferencesFromTableToTable) {
    TFieldGridNode root;
    root.Init(kernel.Get(), nullptr, nullptr);
    root.SetField(kOrderLines, 0, 0, 0);
    root.SetFieldFilter(AllFieldTypes());
    root.SelectChildFields(fsoNoBlobs, nullptr);
    ASSERT_EQ(root.Count(), 4);  // the primary key and the three fields
    TFieldGridNode* order = Find(root, " [ORDER_REF]");
    ASSERT_TRUE(order);
    EXPECT_EQ(order->FieldRef(), kOrders);
    // Expanding loads the referenced table with the options of the first level: the count below
    // lacks the two BLOB fields although fsoNoBlobs was given only at the root.
    order->SetExpanded(true);
    // The orders' seventeen fields but the scan and the file, after the primary key.
    EXPECT_EQ(order->Count(), 1 + 17 - 2);
    EXPECT_EQ(order->Items(0)->GetCaption(), "Первичный ключ");
    TFieldGridNode* currency = Find(*order, " [CURRENCY]");
    ASSERT_TRUE(currency);
    currency->SetExpanded(true);
    TFieldGridNode* rate = Find(*currency, " [RATE]");
    ASSERT_TRUE(rate);
    // The path runs from the root table down to the leaf, one element per level. Each element
    // pairs a field with its own table: field 1 of the order lines, field 6 of the orders, field 3
    // of the currencies.
    TTableFieldPath path;
    rate->GetNodePath(path);
    ASSERT_EQ(path.size(), 3u);
    EXPECT_EQ(path[0].table_id, kOrderLines);
    EXPECT_EQ(path[0].field_id, 1);
    EXPECT_EQ(path[1].table_id, kOrders);
    EXPECT_EQ(path[1].field_id, 6);
    EXPECT_EQ(path[2].table_id, kCurrencies);
    EXPECT_EQ(path[2].field_id, 3);
}

TEST_F(FieldsOverKva, TickingAllOfATableGivesEveryFieldButTheReferenceFolders) {
    TFieldChGridNode root;
    root.InitCh(kernel.Get(), nullptr, nullptr, nullptr);
    root.SetField(kOrders, 0, 0, 0);
    root.SelectChildFields(0, nullptr);
    // Unlike the single selection tree, this one has no primary key node, and options 0 keep the
    // BLOB fields, so the count is exactly 17.
    ASSERT_EQ(root.Count(), 17);
    root.SetAllCheck(true);
    TTableGroupFieldPath ticked;
    root.GetPathGroup(ticked);
    EXPECT_EQ(ticked.size(), 16u);  // CURRENCY is a folder
}

TEST_F(FieldsOverKva, TheSingleFieldEditorOffersThePlainTypesOfTheTable) {
    // Declared before the environment and the editor, so it outlives both; they work on a pointer
    // to it.
    OrderObject order;
    TPropertyEditorEnv env;
    env.objects = {&order};
    env.prop_name = "Field";
    ComPtr<IPropertyEditor> editor = TFieldIDPropertyEditorFactory(kernel.Get()).CreatePropertyEditor(env);
    ComPtr<IPropertyPicklist> list = ComPtr<IUnknown>(editor).As<IPropertyPicklist>();
    // Types 1 to 5, 7 and 10: NUM, AMOUNT, NOTE, CREATED, DURATION, PAID, FOLDER, AMOUNT_CHANGED,
    // ROW_STAMP and AUTHOR.
    EXPECT_EQ(list->GetPickListCount(), 10);
    // The index counts from zero, so field 2 of the object is the second entry, AMOUNT. Clicking
    // entry 0 then writes the identifier of NUM, which is 1, into the object.
    EXPECT_EQ(list->PickListItemIndex(), 1);
    EXPECT_FALSE(editor->GetValue().empty());
    list->PickListClick(0);
    EXPECT_EQ(order.field, 1);
}

}  // namespace
}  // namespace kiv

#include "fieldsel_frameKvaTest.moc"
