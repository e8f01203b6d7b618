/*
 * Tests the frame that shows a table's fields as a tree with check boxes, together with its nodes.
 * The fixture builds orders that refer to clients and goods, loads the first level and shows the
 * frame in a real window, so that clicks and keys travel through Qt events. Ticks live in the
 * nodes; WriteSelectedNodes turns them into field entries with full paths, which most tests
 * compare. Reference fields act as folders: they load their children when expanded, report a tick
 * derived from them and yield no entry themselves.
 */
#include "rtl/gui/fields/fieldmultisel_frame.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>

#include "../../../QtTestApp.h"
#include "rtl/gui/trees/TreeGrid.h"
#include "rtl/tools/errors/Bugs.h"
#include "../support/FieldDoubles.h"

namespace kiv {
namespace {

using test::FieldKernel;

constexpr double kOrders = 300;
constexpr double kClients = 400;
constexpr double kGoods = 500;

// Gives null when the child is of another node class. The index counts shown children, so it
// shifts when unticked fields are hidden.
TFieldChGridNode* Child(TGridNode& node, int i) { return dynamic_cast<TFieldChGridNode*>(node.Items(i)); }

std::vector<QString> Captions(TGridNode& node) {
    std::vector<QString> captions;
    for (int i = 0; i < node.Count(); ++i) captions.push_back(node.Items(i)->GetCaption());
    return captions;
}

// As a base class it starts the application before the fixture's QWidget member is constructed,
// which Qt requires.
struct WithApp {
    WithApp() { kiv::testing::App(); }
};

// Orders with a client and a good; both referenced tables have a field 1 of their own.
struct MultiFixture : ::testing::Test, WithApp {
    FieldKernel k;
    QWidget form;
    // The form is the frame's Qt parent and deletes it. As a later member than the kernel, the
    // form goes first, while the kernel is still alive.
    TFrameFieldSelectCh* frame;
    // Created without an owner and handed to the frame by SetRoot; the fixture never deletes it.
    TFieldChGridNode* root = new TFieldChGridNode;

    MultiFixture() {
        test::MetadataDouble& orders = k.Table(kOrders, "Заказы");
        orders.Add(1, "Номер", 1).Format = 7;
        orders.Add(2, "Клиент", 6).DirectoryID = kClients;
        orders.Add(3, "Товар", 6).DirectoryID = kGoods;
        orders.Add(4, "Скан", 8);
        orders.Add(5, "Любое", 11);
        k.Table(kClients, "Клиенты").Add(1, "Имя", 3);
        k.Table(kGoods, "Товары").Add(1, "Имя", 3);
        frame = new TFrameFieldSelectCh(&form);
        frame->Init(k.kernel.Get());
        root->InitCh(k.kernel.Get(), nullptr, nullptr, nullptr);
        // Field 0 with type 0 makes this node stand for the table itself rather than for one of
        // its fields.
        root->SetField(kOrders, 0, 0, 0);
        frame->SetRoot(root);
        root->SelectChildFields(0, nullptr);
        root->SetExpanded(true);
        form.resize(500, 400);
        frame->resize(451, 304);
        // The form is shown and its events are processed so that the grid has laid out its rows
        // before a test asks for cell positions.
        form.show();
        QApplication::processEvents();
    }
    TTableGroupFieldPath Selected() const {
        TTableGroupFieldPath fields;
        frame->WriteSelectedNodes(fields);
        return fields;
    }
    // Finds the point dx pixels to the right of where the node's images begin, whatever its depth,
    // because the row's indent is added. Pending events are processed first so that the rows match
    // the latest tree. A node without a row fails the test and gives a null point.
    QPoint CellPoint(TGridNode* node, int dx) {
        QApplication::processEvents();
        TTreeGrid* grid = frame->TreeGrid;
        for (int row = 0; row < grid->Model().RowCount(); ++row)
            if (grid->GetTreeNode(row) == node) {
                const QRect cell = grid->Model().CellRect(0, row);
                return {cell.left() + grid->GetNodeOffset(row) + dx, cell.center().y()};
            }
        ADD_FAILURE() << "the node has no row";
        return {};
    }
    void Click(TGridNode* node, int dx) {
        const QPoint at = CellPoint(node, dx);
        QWidget* viewport = frame->TreeGrid->viewport();
        // The events go to the viewport, where a scrolling widget receives its mouse input. The
        // left button counts as held in the press but no longer in the release, as with a real
        // click.
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), viewport->mapToGlobal(QPointF(at)), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(at), viewport->mapToGlobal(QPointF(at)), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &release);
    }
};

TEST_F(MultiFixture, ChildrenHaveNoPrimaryKeyAndTakeTheirParentsTick) {
    EXPECT_EQ(Captions(*root), (std::vector<QString>{"Номер", "Клиент", "Товар", "Скан", "Любое"}));
    EXPECT_EQ(Child(*root, 0)->FieldFormat(), 7);
    TFieldChGridNode* client = Child(*root, 1);
    // The tick is set before the children are loaded, so the child can only have it from its
    // parent at expansion.
    client->SetAllCheck(true);
    client->SetExpanded(true);
    ASSERT_EQ(client->Count(), 1);
    EXPECT_TRUE(Child(*client, 0)->Checked());
}

TEST_F(MultiFixture, OnlyBitsFourAndEightLeaveFieldsOut) {
    struct Case {
        int32_t options;
        std::vector<QString> captions;
    };
    // Bit 4 drops the scan, of type 8, and bit 8 drops the field of type 11. The bits 32 and 64
    // remove nothing. Each pass reloads the same root, so the children are replaced rather than
    // added.
    const Case cases[] = {
        {4, {"Номер", "Клиент", "Товар", "Любое"}},
        {8, {"Номер", "Клиент", "Товар", "Скан"}},
        {32 | 64, {"Номер", "Клиент", "Товар", "Скан", "Любое"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        root->SelectChildFields(c.options, nullptr);
        EXPECT_EQ(Captions(*root), c.captions);
    }
}

TEST_F(MultiFixture, TickableNodesDrawTheirCheckBoxBesideTheTypeImage) {
    struct Case {
        int32_t type;
        int32_t options;
        bool tickable;
    };
    // Type 0 cannot be ticked, and type 6, the reference, only with option 2. An unknown type such
    // as -1 can.
    const Case cases[] = {{0, 0, false}, {3, 0, true}, {6, 0, false}, {6, 2, true}, {-1, 0, true}};
    QImage image(1, 1, QImage::Format_ARGB32);
    QPainter p(&image);
    for (const Case& c : cases) {
        TFieldChGridNode node;
        node.SetField(kOrders, 1, c.type, 0);
        node.SetOptions(c.options);
        EXPECT_EQ(node.Tickable(), c.tickable) << c.type;
        // A tickable node is 32 pixels wide, made of a 16 pixel check box and a 16 pixel type
        // image; the others have the type image alone.
        EXPECT_EQ(node.GetImageSize(p, 0), c.tickable ? 32 : 16) << c.type;
    }
}

TEST_F(MultiFixture, AFolderCountsAsTickedWhenAnyCachedNodeIs) {
    TFieldChGridNode* client = Child(*root, 1);
    client->SetExpanded(true);
    EXPECT_FALSE(client->Checked());
    // Only the grandchild is ticked. The client reports it, and so does the root two levels up, so
    // the derived state passes through nested folders.
    Child(*client, 0)->SetAllCheck(true);
    EXPECT_TRUE(client->Checked());
    EXPECT_TRUE(root->Checked());
}

TEST_F(MultiFixture, SetAllCheckStopsAtAnUntypedFieldWithAnIdentifier) {
    auto* broken = new TFieldChGridNode;
    // An identifier together with type 0 is what triggers the assertion. The root also has type 0,
    // but its field identifier is 0, so it is accepted.
    broken->SetField(kOrders, 77, 0, 0);
    broken->Text = "Сломанное";
    root->AddToCache(broken);
    try {
        root->SetAllCheck(true);
        ADD_FAILURE() << "no assertion";
    } catch (const Exception& e) {
        // Searches for a part of the message, leaving room for other text around it.
        EXPECT_NE(std::string(e.what()).find("Тип поля 77 (Сломанное) равен FT_NONE, m_table_id = 300"),
                  std::string::npos)
            << e.what();
    }
}

TEST_F(MultiFixture, SelectAllRecordsTheShownTickedFieldsAndDeselectEmpties) {
    frame->ChBoxSelectAll(true);
    TTableGroupFieldPath fields = Selected();
    // Only one level is loaded here, so the names inside the clients and goods are missing as
    // well. Expanding a reference first would change the count.
    ASSERT_EQ(fields.size(), 3u);  // the number, the BLOB and the variant; references are folders
    EXPECT_EQ(fields[0].field_name, "Номер");
    EXPECT_EQ(fields[0].field_format, 7);
    ASSERT_EQ(fields[0].field_path.size(), 1u);
    EXPECT_EQ(fields[0].field_path[0].table_id, kOrders);
    frame->ChBoxSelectAll(false);
    EXPECT_TRUE(Selected().empty());
    EXPECT_FALSE(root->Checked());
}

TEST_F(MultiFixture, OneIdFromTwoTablesGivesTwoEntriesAndUntickingOneLeavesTheOther) {
    TFieldChGridNode* client = Child(*root, 1);
    TFieldChGridNode* good = Child(*root, 2);
    client->SetExpanded(true);
    good->SetExpanded(true);
    // Both children have field identifier 1, so they can be told apart only by path. The last path
    // element names the table the field belongs to.
    frame->ToggleNode(Child(*client, 0));
    frame->ToggleNode(Child(*good, 0));
    TTableGroupFieldPath fields = Selected();
    ASSERT_EQ(fields.size(), 2u);
    EXPECT_EQ(fields[0].field_path.back().table_id, kClients);
    EXPECT_EQ(fields[1].field_path.back().table_id, kGoods);
    frame->ToggleNode(Child(*client, 0));
    fields = Selected();
    ASSERT_EQ(fields.size(), 1u);
    EXPECT_EQ(fields[0].field_path.back().table_id, kGoods);
}

TEST_F(MultiFixture, TogglingAPartlyTickedFolderUnticksIt) {
    TFieldChGridNode* client = Child(*root, 1);
    client->SetExpanded(true);
    frame->ToggleNode(Child(*client, 0));
    ASSERT_EQ(Selected().size(), 1u);
    // A folder with one ticked child already counts as ticked, so a toggle goes to unticked and
    // clears the child too.
    frame->ToggleNode(client);
    EXPECT_FALSE(client->Checked());
    EXPECT_TRUE(Selected().empty());
    // With nothing ticked any more, toggling the root is expected to leave it unticked instead of
    // ticking the whole table.
    frame->ToggleNode(root);
    EXPECT_FALSE(root->Checked());
}

TEST_F(MultiFixture, WithOnlyTickedFieldsShownUntickingHidesAtOnce) {
    // The nodes are fetched before anything is hidden, since hiding renumbers the children. The
    // nodes themselves survive being hidden, so the pointers stay usable.
    TFieldChGridNode* number = Child(*root, 0);
    TFieldChGridNode* scan = Child(*root, 3);
    frame->ToggleNode(number);
    frame->ToggleNode(scan);
    frame->btnHideUnselected->click();
    // The button and the menu item share one state. This checks the way from button to menu, and
    // the trigger further down checks the way back.
    EXPECT_TRUE(frame->miHideUnselected->isChecked());
    EXPECT_EQ(Captions(*root), (std::vector<QString>{"Номер", "Скан"}));
    frame->ToggleNode(number);
    EXPECT_EQ(Captions(*root), (std::vector<QString>{"Скан"}));
    // The grid's lines follow: the root and the one field left.
    QApplication::processEvents();
    EXPECT_EQ(frame->TreeGrid->TreeLinesCount(), 2);
    EXPECT_EQ(frame->TreeGrid->GetTreeNode(frame->TreeGrid->Model().RowCount() - 1), scan);
    frame->miHideUnselected->trigger();
    EXPECT_FALSE(frame->btnHideUnselected->isChecked());
    EXPECT_EQ(root->Count(), 5);
}

TEST_F(MultiFixture, SelectAllWhileOnlyTickedAreShownTicksTheHiddenOnesToo) {
    frame->ToggleNode(Child(*root, 0));
    frame->SetHideUnselected(true);
    ASSERT_EQ(root->Count(), 1);
    frame->ChBoxSelectAll(true);
    EXPECT_EQ(Selected().size(), 3u);
    // All five fields return, as the references are ticked too, although only three fields are
    // recorded. The hiding is still on, which is why deselecting then leaves no child at all.
    EXPECT_EQ(root->Count(), 5);
    frame->ChBoxSelectAll(false);
    EXPECT_EQ(root->Count(), 0);
}

TEST_F(MultiFixture, AClickOnTheCheckImageTicksAndOneOnTheCaptionDoesNot) {
    TFieldChGridNode* number = Child(*root, 0);
    // The check box takes the first 16 pixels and the type image the next 16. So 20 misses the box
    // and 4 hits it. The miss comes first, when a wrong toggle would show as a tick.
    Click(number, 20);
    EXPECT_FALSE(number->Checked());
    Click(number, 4);
    EXPECT_TRUE(number->Checked());
    EXPECT_EQ(Selected().size(), 1u);
}

TEST_F(MultiFixture, SpaceTogglesTheSelectedNode) {
    TFieldChGridNode* scan = Child(*root, 3);
    frame->TreeGrid->SetSelectedNode(scan);
    QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " ");
    // Keys go to the grid itself, not to its viewport, and act on the selected node, which must
    // therefore be set beforehand.
    QApplication::sendEvent(frame->TreeGrid, &space);
    EXPECT_TRUE(scan->Checked());
    ASSERT_EQ(Selected().size(), 1u);
    EXPECT_EQ(Selected()[0].field_ID, 4);
}

TEST_F(MultiFixture, SelectFieldsFollowsPathsIntoReferencesAndIgnoresStaleOnes) {
    TFieldFullParam deep;
    // The client has not been expanded, so following this path makes SelectFields load the
    // children of the reference before it can tick the name.
    deep.field_path = {{kOrders, 2}, {kClients, 1}};
    TFieldFullParam stale;
    // Two ways for a path to fail: field 99 is not in the orders, and the other path starts at a
    // table that is not the root. Both are skipped without affecting the valid one.
    stale.field_path = {{kOrders, 99}};
    TFieldFullParam wrongTable;
    wrongTable.field_path = {{kClients, 1}};
    frame->SelectFields({deep, stale, wrongTable});
    TTableGroupFieldPath fields = Selected();
    ASSERT_EQ(fields.size(), 1u);
    EXPECT_EQ(fields[0].field_name, "Имя");
    EXPECT_TRUE(Child(*root, 1)->Checked());
}

TEST_F(MultiFixture, TheFrameHasItsHintsAndMenu) {
    EXPECT_EQ(frame->btnAllDeselect->toolTip(), "Снять выделение");
    EXPECT_EQ(frame->btnAllSelect->toolTip(), "Выбрать все");
    EXPECT_EQ(frame->btnHideUnselected->toolTip(), "Показывать только отмеченные");
    EXPECT_FALSE(frame->btnOk->isVisible());
    std::vector<QString> items;
    for (QAction* a : frame->mnuPopup->actions()) items.push_back(a->isSeparator() ? "-" : a->text());
    EXPECT_EQ(items, (std::vector<QString>{"Выбрать все", "Снять выделение", "-", "Скрывать не отмеченные"}));
    // A new frame is measured because the fixture resizes its own one to these same numbers.
    EXPECT_EQ(TFrameFieldSelectCh().size(), QSize(451, 304));
}

}  // namespace
}  // namespace kiv
