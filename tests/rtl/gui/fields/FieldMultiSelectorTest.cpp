/*
 * Drives the field selection dialog without a user. The fixture replaces the dialog's modal loop
 * with a function that notes the ticks being shown and returns a preset answer. The tests fill the
 * tree either from doubled table metadata or from a tagged byte stream, run a selection and check
 * what comes back in the caller's path or field list. Type filters and options are set before the
 * nodes are built, since they decide what is loaded. The last test covers the dialog's lifetime
 * under reference counting.
 */
#include "rtl/gui/fields/FieldMultiSelector.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <fstream>
#include <iterator>

#include "../../../QtTestApp.h"
#include "../../../support/TestPaths.h"
#include "rtl/gui/trees/TreeGrid.h"
#include "rtl/tools/streams/TaggedIO.h"
#include "../support/FieldDoubles.h"

namespace kiv {
namespace {

using test::FieldKernel;

constexpr double kOrders = 300;
constexpr double kClients = 400;

// Binary mode keeps the bytes unchanged on platforms that translate line ends. A file that cannot
// be opened gives an empty vector, so the fault shows up later as missing captions.
std::vector<uint8_t> Golden() {
    std::ifstream in(kivtest::FixturesDir() + "/fieldsel/field_list.bin", std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<QString> Captions(TGridNode& node) {
    std::vector<QString> captions;
    for (int i = 0; i < node.Count(); ++i) captions.push_back(node.Items(i)->GetCaption());
    return captions;
}

// Being a base class, it is constructed before the members of a fixture. The application therefore
// exists before the dialog member, as Qt demands for widgets.
struct WithApp {
    WithApp() { kiv::testing::App(); }
};

// The dialog over orders that refer to clients; the modal loop answers as the test says and
// notes what the dialog showed.
struct SelectorFixture : ::testing::Test, WithApp {
    // Declared before the dialog so that it is destroyed after it; the dialog is initialised with
    // this kernel.
    FieldKernel k;
    ComPtr<TFormFieldSelectorCh> dialog{new TFormFieldSelectorCh};
    int answer = QDialog::Accepted;
    std::vector<bool> tickedWhenShown;

    SelectorFixture() {
        test::MetadataDouble& orders = k.Table(kOrders, "Заказы");
        orders.Add(1, "Номер", 1);
        orders.Add(2, "Клиент", 6).DirectoryID = kClients;
        orders.Add(3, "Скан", 8);
        k.Table(kClients, "Клиенты").Add(1, "Имя", 3);
        k.tree->readable[kOrders] = "Заказы";
        dialog->Init(k.kernel.Get());
        // The ticks can only be sampled here, between the ticking of the given fields and the
        // collecting of the result. The answer is read at each call, so a test may change it
        // between two selections. The root is checked for null in case no nodes were created.
        dialog->ShowModal = [this](TFormFieldSelectorCh& d) {
            TFieldChGridNode* root = d.FrameFieldSelectCh->Root();
            tickedWhenShown.clear();
            for (int i = 0; root && i < root->Count(); ++i)
                tickedWhenShown.push_back(dynamic_cast<TFieldChGridNode*>(root->Items(i))->Checked());
            return answer;
        };
    }
    TFieldChGridNode* Root() { return dialog->FrameFieldSelectCh->Root(); }
};

TEST_F(SelectorFixture, TheDialogIsTitledAndShowsItsButtons) {
    EXPECT_EQ(dialog->windowTitle(), "Выбор полей");
    EXPECT_EQ(dialog->size(), QSize(442, 383));
    EXPECT_FALSE(dialog->FrameFieldSelectCh->btnOk->isHidden());
    EXPECT_FALSE(dialog->FrameFieldSelectCh->btnCancel->isHidden());
    EXPECT_EQ(dialog->FieldTypeFilter(), AllFieldTypes());
}

TEST_F(SelectorFixture, CreateNodesCaptionsTheRootFromTheTreeAndLoadsItsFields) {
    dialog->SetDataTypeFilter({}, 2);
    dialog->CreateNodes(nullptr, kOrders);
    TFieldChGridNode* root = Root();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->GetCaption(), "Заказы");
    EXPECT_EQ(root->ImageIndex(), 6);
    EXPECT_EQ(root->Options(), 2);
    EXPECT_TRUE(root->Expanded());
    EXPECT_EQ(dialog->FrameFieldSelectCh->RootTableID(), kOrders);
    EXPECT_EQ(Captions(*root), (std::vector<QString>{"Номер", "Клиент", "Скан"}));
    // Loaded with options 0: the reference field still opens.
    EXPECT_TRUE(dynamic_cast<TFieldChGridNode*>(root->Items(1))->HasChildren());
}

// An empty list means "leave the types as they are", not "allow nothing". The options have no such
// special value and are replaced each time, here 4 by 6.
TEST_F(SelectorFixture, AnEmptyFilterKeepsTheOldOneButTakesTheOptions) {
    dialog->SetDataTypeFilter({3, 8}, 4);
    dialog->SetDataTypeFilter({}, 6);
    EXPECT_EQ(dialog->FieldTypeFilter(), (std::vector<int32_t>{3, 8}));
    EXPECT_EQ(dialog->SelectOptions(), 6);
}

TEST_F(SelectorFixture, DoSelectionGivesAnEmptyPathEvenAfterOk) {
    dialog->CreateNodes(nullptr, kOrders);
    // The path starts out filled, so finding it empty proves that the call cleared it. It is
    // filled again before the rejected run for the same reason.
    TTableFieldPath path{{kOrders, 1}};
    EXPECT_TRUE(dialog->DoSelection(path));
    EXPECT_TRUE(path.empty());
    answer = QDialog::Rejected;
    path = {{kOrders, 1}};
    EXPECT_FALSE(dialog->DoSelection(path));
    EXPECT_TRUE(path.empty());
}

TEST_F(SelectorFixture, GroupSelectionTicksTheGivenFieldsAndReturnsTheTickedOnes) {
    dialog->CreateNodes(nullptr, kOrders);
    TFieldFullParam scan;
    scan.field_ID = 3;
    scan.field_path = {{kOrders, 3}};
    // Field 42 does not exist in the orders. It must neither stop the selection nor appear in the
    // result, which is why one of the two entries remains.
    TFieldFullParam stale;
    stale.field_ID = 42;
    stale.field_path = {{kOrders, 42}};
    TTableGroupFieldPath fields{scan, stale};
    ASSERT_TRUE(dialog->DoGroupSelection(false, fields));
    // The scan is the third child, so only the last flag is set. The list was noted while the
    // dialog was shown, before the result was collected.
    EXPECT_EQ(tickedWhenShown, (std::vector<bool>{false, false, true}));
    // The first argument of DoGroupSelection governs this button: false disables it here, and true
    // leaves it enabled in the next test.
    EXPECT_FALSE(dialog->FrameFieldSelectCh->btnAllSelect->isEnabled());
    ASSERT_EQ(fields.size(), 1u);
    EXPECT_EQ(fields[0].field_ID, 3);
    // The caller gave only an identifier and a path, so the name shows that the entry was rebuilt
    // from the ticked node.
    EXPECT_EQ(fields[0].field_name, "Скан");
}

TEST_F(SelectorFixture, StalePathsShowEverythingUntickedAndCancelEmptiesTheFields) {
    dialog->CreateNodes(nullptr, kOrders);
    TFieldFullParam stale;
    // The path starts at the clients while the root is the orders, so it cannot be followed and
    // nothing gets ticked.
    stale.field_path = {{kClients, 1}};
    TTableGroupFieldPath fields{stale};
    answer = QDialog::Rejected;
    EXPECT_FALSE(dialog->DoGroupSelection(true, fields));
    EXPECT_EQ(tickedWhenShown, (std::vector<bool>{false, false, false}));
    EXPECT_TRUE(dialog->FrameFieldSelectCh->btnAllSelect->isEnabled());
    EXPECT_TRUE(fields.empty());
}

TEST_F(SelectorFixture, AStreamGivesTheFieldsOfItsFirstListThatPassTheFilter) {
    struct Case {
        std::vector<int32_t> filter;
        std::vector<QString> captions;
    };
    // The order of the rows matters. An empty filter keeps the previous one, so the first row
    // needs the dialog's initial filter of all types; after {1, 3} it would show only two
    // captions.
    const Case cases[] = {
        {{}, {"Имя", "Фото", "Код"}},
        {{1, 3}, {"Имя", "Код"}},
    };
    for (const Case& c : cases) {
        dialog->SetDataTypeFilter(c.filter, 0);
        dialog->CreateNodesFromStream("Склад", Golden(), 700);
        TFieldChGridNode* root = Root();
        ASSERT_NE(root, nullptr);
        EXPECT_EQ(root->GetCaption(), "Склад");
        EXPECT_TRUE(root->Expanded());
        EXPECT_EQ(Captions(*root), c.captions);
        // The cache is as long as the list of captions, so fields rejected by the filter are not
        // kept as hidden nodes either.
        EXPECT_EQ(root->NodeCache().size(), c.captions.size());
        auto* first = dynamic_cast<TFieldChGridNode*>(root->Items(0));
        EXPECT_EQ(first->Options(), 2);
        EXPECT_EQ(first->TableId(), 700);
        EXPECT_EQ(first->FieldId(), 1);
        EXPECT_EQ(first->FieldType(), 3);
        EXPECT_TRUE(first->Tickable());
    }
}

// Writes one complete field and then a second one whose 12 item is too short. Reading stops at
// that item, so "X" never becomes a node, while the field before it survives.
TEST_F(SelectorFixture, AFaultInTheListKeepsTheFieldsReadBeforeIt) {
    TMemoryTaggedWriter list;
    list.PutInt(10, 1);
    list.PutInt(12, 3);
    list.PutAnsi(13, std::string_view("\xC8\xEC\xFF"));  // "Имя"
    list.PutInt(10, 2);
    const uint16_t shortType = 3;
    list.PutRaw(12, &shortType, sizeof shortType);  // a type of two bytes
    list.PutAnsi(13, std::string_view("X"));
    const std::vector<uint8_t> inner = list.ToByteArray();
    TMemoryTaggedWriter outer;
    outer.PutRaw(14, inner.data(), inner.size());
    dialog->CreateNodesFromStream("Склад", outer.ToByteArray(), 700);
    ASSERT_NE(Root(), nullptr);
    EXPECT_EQ(Captions(*Root()), (std::vector<QString>{"Имя"}));
    // A stream cut inside its list item, or no stream at all, gives no fields.
    std::vector<uint8_t> cut = Golden();
    cut.resize(35);
    for (const std::vector<uint8_t>& bytes : {cut, std::vector<uint8_t>{}}) {
        dialog->CreateNodesFromStream("Пусто", bytes, 701);
        // The root is still created when the bytes give no fields; it merely has no children.
        ASSERT_NE(Root(), nullptr);
        EXPECT_EQ(Root()->Count(), 0);
    }
}

TEST(FormFieldSelectorCh, TheLastReferenceFreesTheDialog) {
    kiv::testing::App();
    FieldKernel k;
    // The raw pointer serves only to read the count while the smart pointers live. The count of 2
    // equals the two ComPtr objects, so a new dialog holds no reference of its own.
    auto* raw = new TFormFieldSelectorCh;
    // A QPointer turns null when its object is destroyed, so the check after the block need not
    // touch the freed dialog.
    QPointer<QDialog> watch(raw);
    {
        ComPtr<ITableFieldSelectorCh> selector(raw);
        selector->SetDataTypeFilter({1}, 0);
        ComPtr<ITableFieldSelectorCh> second = selector;
        EXPECT_EQ(raw->RefCount(), 2);
    }
    EXPECT_TRUE(watch.isNull());
}

}  // namespace
}  // namespace kiv
