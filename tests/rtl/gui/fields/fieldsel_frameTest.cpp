/*
 * Drives a lazily loaded tree of table fields from two sources, table metadata and a filler, and
 * then the frame that shows such a tree in a grid. Both tree fixtures ready a root with Init,
 * SetField and SetFieldFilter but leave the first load to SelectChildFields, whose option bits and
 * filler differ from test to test. Deeper levels load when a reference node is expanded. The frame
 * fixture builds on the metadata tree, loads it, hands it to the grid and counts the frame's
 * callbacks.
 */
#include "rtl/gui/fields/fieldsel_frame.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QMouseEvent>
#include <QWheelEvent>
#include <memory>

#include "../../../QtTestApp.h"
#include "rtl/gui/mouse/MouseWheel.h"
#include "rtl/gui/trees/TreeGrid.h"
#include "rtl/tools/errors/Bugs.h"
#include "../support/FieldDoubles.h"

namespace kiv {
namespace {

using test::FieldKernel;

// Table ids are doubles, yet comparing them exactly works because small whole numbers have an
// exact representation.
constexpr double kPeople = 100;
constexpr double kTowns = 200;

// Reads the direct children in order, so a comparison with its result checks the order of the
// fields as well as their presence.
std::vector<QString> Captions(TGridNode& node) {
    std::vector<QString> captions;
    for (int i = 0; i < node.Count(); ++i) captions.push_back(node.Items(i)->GetCaption());
    return captions;
}

// The cast gives null for a node of another type, and callers dereference the result at once, so
// the index must be that of a field node.
TFieldGridNode* Child(TGridNode& node, int i) { return dynamic_cast<TFieldGridNode*>(node.Items(i)); }

// A root over the metadata of a table of people, whose "Родитель" field refers to the table itself
// and whose "Город" field refers to a table of towns.
struct MetadataTree : ::testing::Test {
    // Declared before the root so that it is destroyed after it: the root is initialised with a
    // raw kernel pointer taken from here.
    FieldKernel k;
    std::unique_ptr<TFieldGridNode> root{new TFieldGridNode};

    MetadataTree() {
        test::MetadataDouble& people = k.Table(kPeople, "Люди");
        people.Add(1, "Имя", 3).Identifier = "NAME";
        people.Add(2, "Родитель", 6).DirectoryID = kPeople;
        people.Add(3, "Город", 6).DirectoryID = kTowns;
        people.Add(4, "Фото", 8);
        // Has the same type as the field above and differs only in holding text, which is what
        // option bit 4 tells apart.
        people.Add(5, "Заметки", 8).BlobRawType = brtText;
        people.Add(6, "Любое", 11);
        people.Add(7, "Сумма", 2).Kind = datamodel_intf::Calculated;
        k.Table(kTowns, "Города").Add(1, "Название", 3);
        root->Init(k.kernel.Get(), nullptr, nullptr);
        root->SetField(kPeople, 0, 0, 0);
        root->SetFieldFilter(AllFieldTypes());
    }
};

TEST_F(MetadataTree, RootListsThePrimaryKeyThenTheFieldsWithTheirIdentifiers) {
    root->SelectChildFields(0, nullptr);
    EXPECT_EQ(Captions(*root), (std::vector<QString>{"Первичный ключ", "Имя [NAME]", "Родитель", "Город", "Фото",
                                                     "Заметки", "Любое", "Сумма"}));
    TFieldGridNode* key = Child(*root, 0);
    // The primary key entry is no field of the metadata: the tree adds it with -1 as both id and
    // type.
    EXPECT_EQ(key->FieldId(), -1);
    EXPECT_EQ(key->FieldType(), -1);
    EXPECT_EQ(key->ImageIndex(), 199);
    EXPECT_FALSE(key->HasChildren());
    EXPECT_EQ(Child(*root, 1)->ImageIndex(), 203);
    EXPECT_EQ(Child(*root, 3)->FieldRef(), kTowns);
}

TEST_F(MetadataTree, OptionBitsAndTheTypeFilterLeaveFieldsOut) {
    struct Case {
        int32_t options;
        std::vector<int32_t> filter;
        std::vector<QString> captions;
    };
    // All rounds share one root, so each load has to replace the children of the round before. Bit
    // 8 drops type 11 and the calculated field. The filter {3, 2} keeps one field of each type,
    // and an empty filter lets no field through, while the primary key stays in every case.
    const Case cases[] = {
        // Bit 4 keeps the BLOB that holds text.
        {4, AllFieldTypes(), {"Первичный ключ", "Имя [NAME]", "Родитель", "Город", "Заметки", "Любое", "Сумма"}},
        {8, AllFieldTypes(), {"Первичный ключ", "Имя [NAME]", "Родитель", "Город", "Фото", "Заметки"}},
        // Bits 32 and 64 count for a filler only.
        {32 | 64,
         AllFieldTypes(),
         {"Первичный ключ", "Имя [NAME]", "Родитель", "Город", "Фото", "Заметки", "Любое", "Сумма"}},
        {0, {3, 2}, {"Первичный ключ", "Имя [NAME]", "Сумма"}},
        {0, {}, {"Первичный ключ"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        // The filter must be in place before the load that applies it.
        root->SetFieldFilter(c.filter);
        root->SelectChildFields(c.options, nullptr);
        EXPECT_EQ(Captions(*root), c.captions);
    }
}

TEST_F(MetadataTree, ASelfReferenceExpandsFiveTimesThenStaysACollapsedLeaf) {
    root->SelectChildFields(0, nullptr);
    TFieldGridNode* node = root.get();
    for (int depth = 1; depth <= 5; ++depth) {
        SCOPED_TRACE(depth);
        // Index 2 is the self-reference at each level, after the primary key and the name.
        TFieldGridNode* parent = Child(*node, 2);
        ASSERT_EQ(parent->GetCaption(), "Родитель");
        EXPECT_TRUE(parent->HasChildren());
        parent->SetExpanded(true);
        EXPECT_TRUE(parent->Expanded());
        // Stops the test here if nothing was loaded, since the next round indexes into these
        // children.
        ASSERT_GT(parent->Count(), 0);
        EXPECT_EQ(parent->Items(0)->GetCaption(), "Первичный ключ");
        node = parent;
    }
    // The table now stands six times on the way down, once as the root and once for each of the
    // five expanded references. That is the limit, so expanding this node loads nothing and it
    // falls back to collapsed.
    TFieldGridNode* sixth = Child(*node, 2);
    EXPECT_TRUE(sixth->CheckTableAllreadyExists(kPeople));
    sixth->SetExpanded(true);
    EXPECT_EQ(sixth->Count(), 0);
    EXPECT_FALSE(sixth->Expanded());
    EXPECT_FALSE(sixth->HasChildren());
}

// A path holds one step per level, each with the table a field belongs to and the field's id. The
// primary key under the town gives {100, 3}, {200, -1}; the root itself gives no step.
TEST_F(MetadataTree, PathsRunFromBelowTheRootAndThePrimaryKeyEndsWithMinusOne) {
    root->SelectChildFields(0, nullptr);
    TTableFieldPath path;
    root->GetNodePath(path);
    EXPECT_TRUE(path.empty());
    TFieldGridNode* town = Child(*root, 3);
    // The town has no children to index until it is expanded.
    town->SetExpanded(true);
    Child(*town, 0)->GetNodePath(path);
    ASSERT_EQ(path.size(), 2u);
    EXPECT_EQ(path[0].table_id, kPeople);
    EXPECT_EQ(path[0].field_id, 3);
    EXPECT_EQ(path[1].table_id, kTowns);
    EXPECT_EQ(path[1].field_id, -1);
    Child(*town, 1)->GetNodePath(path);
    EXPECT_EQ(path.back().field_id, 1);
}

TEST_F(MetadataTree, TheRootWithoutItsPrimaryKeyStillGivesOneToEveryReference) {
    root->SetFieldSelectMode(fsNoRootPrim);
    root->SelectChildFields(0, nullptr);
    EXPECT_EQ(Child(*root, 0)->GetCaption(), "Имя [NAME]");
    // Without the primary key in front, each field moves up by one, so the town is at 2 instead of
    // 3.
    TFieldGridNode* town = Child(*root, 2);
    town->SetExpanded(true);
    EXPECT_EQ(Captions(*town), (std::vector<QString>{"Первичный ключ", "Название"}));
}

TEST_F(MetadataTree, BitTwoLeavesReferencesWithoutAnExpandBox) {
    root->SelectChildFields(2, nullptr);
    TFieldGridNode* town = Child(*root, 3);
    EXPECT_FALSE(town->HasChildren());
    town->SetExpanded(true);
    EXPECT_EQ(town->Count(), 0);
}

// The list given is {3, 1}, but the result keeps the metadata's order, and the primary key appears
// without being listed.
TEST_F(MetadataTree, OnlyTheVisibleFieldsAreListed) {
    root->SetVisibleFields({3, 1});
    root->SelectChildFields(0, nullptr);
    EXPECT_EQ(Captions(*root), (std::vector<QString>{"Первичный ключ", "Имя [NAME]", "Город"}));
}

// The flag is set on the parent before the load, and its children then report that they must not
// load any of their own.
TEST_F(MetadataTree, AChildOfANodeThatClearsItsChildrenNeverLoads) {
    root->SetChildClear(true);
    root->SelectChildFields(0, nullptr);
    TFieldGridNode* town = Child(*root, 3);
    EXPECT_TRUE(town->NotSelectChild());
    EXPECT_FALSE(town->HasChildren());
}

TEST(FieldGridNode, WithoutAFactoryOrItsTableNothingChanges) {
    kiv::testing::App();
    FieldKernel k;
    // A component that does not answer ITableFactory.
    k.kernel->components["table_metadata"] = ComPtr<IUnknown>(static_cast<ITreeManipulator*>(k.tree.Get()));
    TFieldGridNode root;
    root.Init(k.kernel.Get(), nullptr, nullptr);
    root.SetField(kPeople, 0, 0, 0);
    root.SetFieldFilter(AllFieldTypes());
    root.SelectChildFields(0, nullptr);
    EXPECT_EQ(root.Count(), 0);
    // A factory without the table keeps the children there are.
    FieldKernel other;
    // This kernel knows the towns only. The first load succeeds with two children; after the
    // switch to the people the lookup fails, and the captions of the towns must still be there.
    other.Table(kTowns, "Города").Add(1, "Название", 3);
    root.Init(other.kernel.Get(), nullptr, nullptr);
    root.SetField(kTowns, 0, 0, 0);
    root.SelectChildFields(0, nullptr);
    ASSERT_EQ(root.Count(), 2);
    root.SetField(kPeople, 0, 0, 0);
    root.SelectChildFields(0, nullptr);
    EXPECT_EQ(Captions(root), (std::vector<QString>{"Первичный ключ", "Название"}));
}

// The fields from a filler: the designer's, or the one given.
struct FillerTree : ::testing::Test {
    FieldKernel k;
    // The root gets this as a raw pointer, so it is declared first and outlives the root.
    ComPtr<test::FillingDesignerDouble> designer{new test::FillingDesignerDouble};
    std::unique_ptr<TFieldGridNode> root{new TFieldGridNode};

    FillerTree() {
        test::FillerDouble& f = *designer->filler;
        f.Add(kPeople, 1, "Имя", 3);
        f.Add(kPeople, 2, "Город", 6, kTowns);
        // Refers to table 999, which is not among the readable tables; only the towns are entered
        // there.
        f.Add(kPeople, 3, "Тайный", 6, 999);
        f.Add(kPeople, 4, "Фото", 8);
        f.Add(kPeople, 5, "Файл", 9);
        f.Add(kPeople, 6, "Любое", 11);
        f.Add(kPeople, 7, "Многие", 3).FieldKind = datamodel_intf::Multilookup;
        f.Add(kTowns, 1, "Название", 3);
        k.tree->readable[kTowns] = "Города";
        root->Init(k.kernel.Get(), designer.Get(), nullptr);
        root->SetField(kPeople, 0, 0, 0);
        root->SetFieldFilter(AllFieldTypes());
    }
};

TEST_F(FillerTree, OptionBitsLeaveFieldsOut) {
    struct Case {
        int32_t options;
        std::vector<QString> captions;
    };
    // Here bits 4 and 32 drop both type 8 and type 9, while 64 drops type 9 alone. Adding 64 to 32
    // brings type 8 back, so 32 | 64 gives the same list as 64.
    const Case cases[] = {
        {0, {"Первичный ключ", "Имя", "Город", "Тайный", "Фото", "Файл", "Любое", "Многие"}},
        {4, {"Первичный ключ", "Имя", "Город", "Тайный", "Любое", "Многие"}},
        {8, {"Первичный ключ", "Имя", "Город", "Тайный", "Фото", "Файл"}},
        {32, {"Первичный ключ", "Имя", "Город", "Тайный", "Любое", "Многие"}},
        {32 | 64, {"Первичный ключ", "Имя", "Город", "Тайный", "Фото", "Любое", "Многие"}},
        {64, {"Первичный ключ", "Имя", "Город", "Тайный", "Фото", "Любое", "Многие"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        root->SelectChildFields(c.options, nullptr);
        EXPECT_EQ(Captions(*root), c.captions);
    }
    // With a filler at hand the metadata factory is not consulted at all.
    EXPECT_EQ(k.factory->asked, 0);
}

TEST_F(FillerTree, AReferenceTheTreeCannotReadNeverLoads) {
    root->SelectChildFields(0, nullptr);
    EXPECT_TRUE(Child(*root, 2)->HasChildren());
    TFieldGridNode* secret = Child(*root, 3);
    EXPECT_TRUE(secret->NotSelectChild());
    EXPECT_FALSE(secret->HasChildren());
    Child(*root, 2)->SetExpanded(true);
    EXPECT_EQ(Captions(*Child(*root, 2)), (std::vector<QString>{"Первичный ключ", "Название"}));
}

TEST_F(FillerTree, TheTypeFilterOfADirectoryRootAsksForDirectories) {
    struct Case {
        bool dirRoot;
        int32_t type;
        std::vector<int32_t> filter;
        std::vector<int32_t> asked;
    };
    // An ordinary root passes its filter on unchanged. For a directory root of type 6 each 6
    // becomes 0, duplicates included, so {3, 6, 6} turns into {3, 0, 0}. With type 0 the filter
    // {3} is replaced by {6}.
    const Case cases[] = {
        {false, 0, {3, 6}, {3, 6}},
        {true, 6, {3, 6, 6}, {3, 0, 0}},
        {true, 0, {3}, {6}},
    };
    for (const Case& c : cases) {
        TFieldGridNode node;
        node.Init(k.kernel.Get(), designer.Get(), nullptr);
        node.SetField(kPeople, 0, c.type, c.type == 6 ? kPeople : 0);
        node.SetDirRoot(c.dirRoot);
        node.SetFieldFilter(c.filter);
        node.SelectChildFields(0, nullptr);
        // The filler is shared by all rounds, so the last recorded filter is the one of this
        // round.
        EXPECT_EQ(designer->filler->filters.back(), c.asked);
    }
}

// The given filler replaces the designer's and is not merged with it, so none of the fixture's
// fields appear.
TEST_F(FillerTree, AFillerGivenWinsOverTheDesigners) {
    ComPtr<test::FillerDouble> given(new test::FillerDouble);
    given->Add(kPeople, 9, "Своё", 3);
    root->SelectChildFields(0, given.Get());
    EXPECT_EQ(Captions(*root), (std::vector<QString>{"Первичный ключ", "Своё"}));
}

// A base class of its own, because bases are built before members: the application must exist
// before the fixture's form, as Qt allows no widget without it.
struct WithApp {
    WithApp() { kiv::testing::App(); }
};

struct FrameFixture : WithApp, MetadataTree {
    QWidget form;
    // Owned by the form as its Qt child, so it is not deleted here.
    TFrameFieldSelect* frame = new TFrameFieldSelect(&form);
    int afterSelect = 0;
    int updates = 0;

    FrameFixture() {
        frame->Init(k.kernel.Get(), [this](QObject*) { ++afterSelect; });
        frame->OnUpdateAction = [this](QObject*) { ++updates; };
        root->SelectChildFields(0, nullptr);
        frame->TreeGrid->SetRootNode(root.get());
        root->SetExpanded(true);
        form.resize(300, 300);
        frame->resize(227, 261);
        form.show();
        // Lets the pending show and resize events run, so that the tests find a settled geometry.
        QApplication::processEvents();
    }
    // The grid only borrows the root, which a unique_ptr in the base owns. Detaching in the
    // destructor's body happens while grid, root and counters are all still alive.
    ~FrameFixture() override { frame->TreeGrid->SetRootNode(nullptr); }
};

TEST_F(FrameFixture, TheGridHasOneColumnOfSixteenPixelRows) {
    // A frame of its own, since the fixture resizes its frame and would hide a wrong initial size.
    EXPECT_EQ(TFrameFieldSelect().size(), QSize(227, 261));
    EXPECT_EQ(frame->TreeGrid->Columns().Count(), 1);
    EXPECT_EQ(frame->TreeGrid->Model().GetColWidths(0), 225);
    EXPECT_EQ(frame->TreeGrid->Model().DefaultRowHeight(), 16);
    EXPECT_EQ(frame->TreeGrid->Model().FixedRows(), 0);
}

TEST_F(FrameFixture, TheSelectedNodeGivesItsPathAndEveryChangeIsAnnounced) {
    // Setting up the fixture may already have raised updates, so only the growth from here counts.
    const int before = updates;
    frame->TreeGrid->SetSelectedNode(Child(*root, 3));
    QApplication::processEvents();
    EXPECT_GT(updates, before);
    TTableFieldPath path;
    frame->WriteSelectedNode(path);
    ASSERT_EQ(path.size(), 1u);
    EXPECT_EQ(path[0].field_id, 3);
    // Equality needs the same table, the same field and the same length; a longer path with an
    // equal beginning does not match.
    TTableFieldPath same{{kPeople, 3}};
    TTableFieldPath otherTable{{kTowns, 3}};
    TTableFieldPath longer{{kPeople, 3}, {kTowns, 1}};
    EXPECT_TRUE(frame->IsEqualSelectedNode(same));
    EXPECT_FALSE(frame->IsEqualSelectedNode(otherTable));
    EXPECT_FALSE(frame->IsEqualSelectedNode(longer));
}

TEST_F(FrameFixture, ADoubleClickRunsTheAfterSelectHandler) {
    const QRect cell = frame->TreeGrid->Model().CellRect(0, 1);
    QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(cell.center()),
                    frame->TreeGrid->viewport()->mapToGlobal(QPointF(cell.center())), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
    QApplication::sendEvent(frame->TreeGrid->viewport(), &dbl);
    EXPECT_EQ(afterSelect, 1);
}

// A control that scrolls by the wheel under the mouse.
class Scroller : public QWidget {
public:
    using QWidget::QWidget;
    int taken = 0;

protected:
    bool event(QEvent* e) override {
        // Other events must still reach QWidget, or showing and painting would stop working.
        if (e->type() != WheelUnderMouseEvent) return QWidget::event(e);
        auto* w = static_cast<TWheelUnderMouseEvent*>(e);
        taken += w->WheelDelta();
        // Marks the wheel as taken by this control.
        w->Result = true;
        return true;
    }
};

TEST_F(FrameFixture, AWheelNoControlTookGoesToTheControlUnderThePointer) {
    auto* scroller = new Scroller(&form);
    // Lies to the right of the frame, which is 227 wide, and inside the form's 300.
    scroller->setGeometry(240, 0, 50, 50);
    scroller->show();
    QApplication::processEvents();
    QCursor::setPos(scroller->mapToGlobal(QPoint(10, 10)));
    // Some platforms do not let a program move the pointer; the test then stops here instead of
    // failing later for an unclear reason.
    ASSERT_EQ(QCursor::pos(), scroller->mapToGlobal(QPoint(10, 10)));
    // Outside both the frame and the scroller, so the wheel can reach the scroller only by the
    // pointer's position, not by the event's own.
    const QPointF at(270, 280);
    QWheelEvent wheel(at, form.mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(&form, &wheel);
    EXPECT_EQ(scroller->taken, -120);
}

}  // namespace
}  // namespace kiv
