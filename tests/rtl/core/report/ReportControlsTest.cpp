/*
 * Checks report controls over their whole life: numbering, inherited colours and fonts, change
 * notices, containment, the stored and web streams, selection, font sharing and border drawing.
 * Most tests start from a small tree of a root, a bag with two cells and a line, or from a single
 * cell. Stream tests store a control to tagged bytes, split these into items and often load them
 * into a second control whose own bytes must match. Drawing tests paint into an image in memory
 * and compare pixels.
 */
#include "rtl/core/report/ReportControls.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QPointer>
#include <cstring>
#include <memory>

#include "../../../QtTestApp.h"
#include "../../../support/TestPaths.h"
#include "ReportDoubles.h"
#include "rtl/core/CommonExceptions.h"
#include "rtl/core/params/acl.h"

namespace kiv {
namespace {

using namespace test;

// The owner of a report's controls, told of their changes.
class TChangeCounter : public TImplements<TComponentWithInterface, IReportChangeNotifier> {
public:
    // Running totals that the test sets back to zero before each step.
    int sizes = 0, contents = 0;
    void SizeChanged() override { ++sizes; }
    void ContentChanged() override { ++contents; }
};

// A cell with its own access rights, read back from tag 154.
class TAclCell : public TTestCell {
    Q_OBJECT
    Q_PROPERTY(kiv::ComPtr<kiv::IAclProperty> AccessRights READ AccessRights)
public:
    explicit TAclCell(QObject* owner) : TTestCell(owner), rights(this) {}
    // The pointer refers to a member of the cell, so it must not be used after the cell is gone.
    ComPtr<IAclProperty> AccessRights() { return ComPtr<IAclProperty>(&rights); }
    // Tag 154 is read here and not handed on; every other tag goes to the base class, which keeps
    // the normal properties loading.
    void LoadTag(uint8_t tag, const TCreatingEnv& env) override {
        if (tag == 154)
            rights.Load(*env.stream);
        else
            TTestCell::LoadTag(tag, env);
    }
    TControlAccessRights rights;
};

// The number that links writing and reading: a stored cell must carry it in its header for
// TAclRoot to create a TAclCell on load.
constexpr int32_t kAclCellType = 5;
class TAclRoot : public TTestRoot {
public:
    TReportControl* CreateControl(QObject* owner, const TCreatingEnv& env) override {
        if (env.header.type_id == kAclCellType) return new TAclCell(owner);
        return TTestRoot::CreateControl(owner, env);
    }
};

// The header filled by the store is dropped, so the result holds the items without the control's
// own number. Controls with different numbers can therefore give equal bytes.
std::vector<uint8_t> Stored(TReportControl& c) {
    TReportControlHeader h;
    return StoreReportControl(c, h);
}

// With out given, the caller also gets the environment, whose header is filled during the store.
// Only the header is of use there, as the stream pointer refers to the local writer.
std::vector<uint8_t> Web(TReportControl& c, TWebStoreEnv* out = nullptr) {
    TMemoryTaggedWriter w;
    TWebStoreEnv env;
    env.stream = &w;
    c.StoreAsWebReport(nullptr, env);
    if (out) *out = env;
    return w.ToByteArray();
}

// The header has type 0 and the id under which the control is to be loaded; the bytes hold the
// items only.
void LoadInto(TReportControl& c, int32_t id, const std::vector<uint8_t>& bytes) {
    TReportControlHeader h{0, id, 0};
    LoadReportControl(c, h, bytes);
}

// A root holding a bag (with two cells) and a line.
struct Tree {
    // Comes first because the members below pass its address as their owner. The owner is the same
    // for all of them; the place in the tree is set by AddItem.
    TTestRoot root;
    TTestBag* bag = new TTestBag(&root);
    TTestCell* a = new TTestCell(&root);
    TTestCell* b = new TTestCell(&root);
    TTestLine* line = new TTestLine(&root);
    Tree() {
        root.AddItem(bag);
        bag->AddItem(a);
        bag->AddItem(b);
        root.AddItem(line);
        bag->setObjectName("bag");
        a->setObjectName("a");
        b->setObjectName("b");
        line->setObjectName("line");
    }
};

// ---------------------------------------------------------------------------------------------

TEST(ReportControls, ConstantsAndTranslations) {
    EXPECT_TRUE(KindIn(LIKE_LINE, rckLine) && KindIn(LIKE_LINE, rckLineSingle));
    EXPECT_FALSE(KindIn(LIKE_LINE, rckSingle) || KindIn(LIKE_LINE, rckContainer));
    EXPECT_TRUE(KindIn(CELL_ACCEPTABLE, rckSingle) && KindIn(CELL_ACCEPTABLE, rckLineSingle));
    EXPECT_FALSE(KindIn(CELL_ACCEPTABLE, rckLine));
    EXPECT_STREQ(OutputAreaTranslations[1].caption, "Тело отчёта");
    EXPECT_STREQ(TitleFirstPageTranslations[3].caption, "Начиная со второй");
    TReportFont f;
    EXPECT_EQ(f.Name(), "Times New Roman");
    EXPECT_EQ(f.Size(), 10);
    TTestRoot root;
    EXPECT_EQ(root.ControlKind(), rckContainer);
    TTestLine line(nullptr);
    EXPECT_EQ(line.ControlKind(), rckLine);
    EXPECT_TRUE(line.FullSize());
    EXPECT_EQ(root.property("UID").toInt(), root.ID());
}

TEST(ReportControls, NumbersRiseAboveLoadedOnesButNotByPaste) {
    TTestRoot root;
    TTestCell cell(nullptr);
    // Lies 40 above the last number given out, so a later control can only exceed it if the load
    // has moved the counter. If the counter gives 10, the load uses 50 and the next cell must get
    // more than 50.
    const int32_t high = CreateNextReportControlID() + 40;
    LoadInto(cell, high, {});
    EXPECT_EQ(cell.ID(), high);
    EXPECT_EQ(cell.GetExprPresentation(), "C" + std::to_string(high));
    TTestCell next(nullptr);
    EXPECT_GT(next.ID(), high);

    TTestCell pasted(nullptr);
    // Turns the next Load into a paste: the stored number goes to OrgID, the counter stays where
    // it was, and the flag is cleared by the load itself.
    pasted.SetAssignLoad(true);
    // Holds no items, since only the header matters for the numbering.
    TMemoryTaggedReader empty;
    TCreatingEnv env;
    env.header = {kCellType, high + 1000, 0};
    env.stream = &empty;
    pasted.Load(env);
    EXPECT_EQ(pasted.OrgID(), high + 1000);
    EXPECT_FALSE(pasted.AssignLoad());
    TTestCell after(nullptr);
    EXPECT_LT(after.ID(), high + 1000) << "a paste does not raise the counter";

    TTestCell seven(nullptr);
    LoadInto(seven, 7, {});
    EXPECT_EQ(seven.GetExprPresentation(), "C7");
}

TEST(ReportControls, ActualColorClimbsToTheRoot) {
    Tree t;
    EXPECT_EQ(t.a->GetActualColor(), clNone);
    t.root.SetFillColor(0x0000FF);
    EXPECT_EQ(t.a->GetActualColor(), 0x0000FFu);
    // The nearest control with a colour wins. Cell a now takes the bag's colour in place of the
    // root's, while the line, which hangs directly under the root, keeps the root's.
    t.bag->SetFillColor(0x00FF00);
    EXPECT_EQ(t.a->GetActualColor(), 0x00FF00u);
    t.a->SetFillColor(0x123456);
    EXPECT_EQ(t.a->GetActualColor(), 0x123456u);
    EXPECT_EQ(t.line->GetActualColor(), 0x0000FFu);
}

TEST(ReportControls, FontsFollowTheParent) {
    Tree t;
    TReportFont big;
    big.SetSize(14);
    t.a->GetOwnedFont();  // an own font object that still follows the parent
    t.b->SetFont(big);
    EXPECT_FALSE(t.b->ParentFont()) << "setting a font clears the follow flag";
    TReportFont arial;
    arial.SetName("Arial");
    // The new font passes down to a, which still follows its parent, and stops at b, which has a
    // font of its own.
    t.bag->SetFont(arial);
    EXPECT_EQ(t.a->GetFont()->Name(), "Arial");
    EXPECT_TRUE(t.a->ParentFont());
    EXPECT_EQ(t.b->GetFont()->Name(), "Times New Roman") << "an own font is not touched";
    EXPECT_EQ(t.b->GetFont()->Size(), 14);
    EXPECT_EQ(t.line->GetFont()->Name(), "Times New Roman");
    // A control that follows its parent gives no print font; one with its own font gives that very
    // object.
    EXPECT_EQ(t.a->GetPrintFont(), nullptr);
    EXPECT_EQ(t.b->GetPrintFont(), t.b->GetFont());

    // Changing the own font through its setters is a change of the control's font.
    t.bag->GetOwnedFont()->SetSize(20);
    EXPECT_EQ(t.a->GetFont()->Size(), 20);

    // Following again takes effect at once: b has the bag's Arial without the bag's font being set
    // anew.
    t.b->SetParentFont(true);
    EXPECT_EQ(t.b->GetFont()->Name(), "Arial");

    TTestCell lone(nullptr);
    lone.CreateFont();
    EXPECT_THROW(lone.CreateFont(), EAssertionFailed);
    // The flag for a paste lifts the ban on creating a font twice.
    lone.SetAssignLoad(true);
    EXPECT_NO_THROW(lone.CreateFont());
}

TEST(ReportControls, SettersNotifyTheOwner) {
    TChangeCounter owner;
    // The cell is in no container, so the notices counted here arrive through its owner.
    TTestCell* c = new TTestCell(&owner);
    struct Case {
        const char* name;
        std::function<void()> act;
        int sizes, contents;
    };
    // The rows run in order on one cell, so a row can build on an earlier one: "border margin
    // unchanged" needs the 2 set just before it. Not every setter compares first: vertical
    // alignment and fill colour report a size change even for the value already held, while
    // horizontal alignment, border style and border margin stay silent.
    const Case cases[] = {
        {"vert align unchanged", [&] { c->SetVertAlign(vaDefault); }, 1, 0},
        {"horz align unchanged", [&] { c->SetHorzAlign(haLeft); }, 0, 0},
        {"horz align", [&] { c->SetHorzAlign(haRight); }, 1, 0},
        {"fill colour unchanged", [&] { c->SetFillColor(clNone); }, 1, 0},
        {"border style unchanged", [&] { c->SetLeftBorderStyle(rbsNone); }, 0, 0},
        {"border style", [&] { c->SetBottomBorderStyle(rbsThick); }, 0, 1},
        {"border colour", [&] { c->SetTopBorderColor(0xFF); }, 0, 1},
        {"borders", [&] { c->SetBorders(BorderLineBit(blTop)); }, 0, 1},
        {"hidden", [&] { c->SetVisible(false); }, 0, 1},
        {"border margin", [&] { c->SetBorderMargin(2); }, 1, 0},
        {"border margin unchanged", [&] { c->SetBorderMargin(2); }, 0, 0},
        {"border pen", [&] { c->SetBorderPen(TPen2D()); }, 0, 1},
        {"description", [&] { c->SetDescription("d"); }, 0, 0},
    };
    for (const Case& k : cases) {
        owner.sizes = owner.contents = 0;
        k.act();
        EXPECT_EQ(owner.sizes, k.sizes) << k.name;
        EXPECT_EQ(owner.contents, k.contents) << k.name;
    }
}

TEST(ReportControls, GeometryControlAtAndFind) {
    Tree t;
    EXPECT_EQ(t.line->ControlAt({1, 1}), t.line) << "an empty container answers itself";
    t.bag->SetBounds({0, 0, 100, 50});
    t.a->SetBounds({0, 0, 60, 50});
    t.b->SetBounds({40, 0, 100, 50});
    // x = 50 lies in both a (0 to 60) and b (40 to 100), so list order decides. x = 80 lies in b
    // alone, and a point that hits no child is answered by the root.
    EXPECT_EQ(t.root.ControlAt({50, 10}), t.a) << "the first child in list order wins";
    EXPECT_EQ(t.root.ControlAt({80, 10}), t.b);
    EXPECT_EQ(t.root.ControlAt({500, 500}), &t.root);
    EXPECT_EQ(t.root.FindControlByID(t.b->ID()), t.b) << "a grandchild";
    EXPECT_EQ(t.root.FindControlByID(t.line->ID()), t.line);
    EXPECT_EQ(t.root.FindControlByID(t.root.ID()), nullptr) << "not the container itself";
    TPoint2D br;
    // The result comes from the children: the bag reaches 100 by 50, and the root's own bounds
    // were never set.
    t.root.CalcBottomRight(br);
    EXPECT_EQ(br, (TPoint2D{100, 50}));
    // The cell still has the default alignment, which is resolved to the middle.
    EXPECT_EQ(t.a->EffectiveVertAlign(), vaMiddle);
}

TEST(ReportControls, ContainmentAndOwnership) {
    Tree t;
    EXPECT_THROW(t.bag->AddItem(t.a), EAssertionFailed) << "already a child";
    t.root.AddItem(t.a);
    EXPECT_EQ(t.a->Parent(), &t.root) << "moved from its old parent";
    EXPECT_EQ(t.bag->Count(), 1);
    // Insertion also takes the control out of its old parent, here the bag, and puts it in front
    // of the existing children.
    t.root.InsertItem(0, t.b);
    EXPECT_EQ(t.root.Item(0), t.b);

    t.root.RemoveItem(t.b);
    EXPECT_EQ(t.b->Parent(), nullptr);
    EXPECT_EQ(t.root.Items().IndexOf(t.b), -1);
    delete t.b;  // not freed by the removal

    // A QPointer becomes null when its object is destroyed, so the deletion can be checked without
    // touching freed memory.
    QPointer<TTestCell> freed = new TTestCell(nullptr);
    {
        TTestBag bag(nullptr);
        bag.AddItem(freed);
    }
    EXPECT_TRUE(freed.isNull()) << "the list frees a child still tied to it";

    // This cell lives on the stack, so it must be out of a list before that list frees its
    // children. It is taken out once by DetachItem and once by RemoveItem.
    TTestCell detached(nullptr);
    t.bag->AddItem(&detached);
    t.bag->DetachItem(&detached);
    EXPECT_EQ(detached.Parent(), nullptr);
    t.line->AddItem(&detached);
    delete t.a;  // leaves its parent's list
    EXPECT_EQ(t.root.Items().IndexOf(t.a), -1);
    t.line->RemoveItem(&detached);
}

TEST(ReportControls, UndoPointsOnlyForSizes) {
    class TUndoRoot : public TTestRoot {
    public:
        int points = 0;
        // A member of the root, not an object on the heap, so its reference counts are fixed and
        // Release frees nothing.
        struct Undo : IReportUndoSupport {
            explicit Undo(TUndoRoot* s) : self(s) {}
            TUndoRoot* self;
            HRESULT QueryInterface(const GUID&, void**) noexcept override { return E_NOINTERFACE; }
            uint32_t AddRef() noexcept override { return 1; }
            uint32_t Release() noexcept override { return 1; }
            void SetUndoPoint() override { ++self->points; }
        } undo{this};
        // Answers a request for the undo interface with the counting member and leaves the others
        // to the base class. No reference is added, as the member ignores counts.
        HRESULT QueryInterface(const GUID& iid, void** out) noexcept override {
            if (iid == IReportUndoSupport::IID) {
                *out = static_cast<IReportUndoSupport*>(&undo);
                return S_OK;
            }
            return TTestRoot::QueryInterface(iid, out);
        }
    } root;
    auto* bag = new TTestBag(&root);
    auto* cell = new TTestCell(&root);
    root.AddItem(bag);
    bag->AddItem(cell);
    EXPECT_TRUE(cell->BeforePropertyChanged("Height", nullptr));
    EXPECT_TRUE(cell->BeforePropertyChanged("Width", nullptr));
    EXPECT_TRUE(cell->BeforePropertyChanged("Caption", nullptr));
    // Three changes but two points: Height and Width each set one, Caption none. All three calls
    // still return true, so the change goes ahead.
    EXPECT_EQ(root.points, 2);
    TTestCell lone(nullptr);
    // Without a root there is nobody to take an undo point, and the change is allowed all the
    // same.
    EXPECT_TRUE(lone.BeforePropertyChanged("Height", nullptr));
}

TEST(ReportControls, ClipboardHooks) {
    Tree t;
    TSelectedList sel;
    EXPECT_FALSE(t.a->CanCopyToClipboard(sel));
    sel.Add(t.a);
    EXPECT_TRUE(t.a->CanCopyToClipboard(sel));
    sel.Add(t.line);
    EXPECT_FALSE(t.a->CanCopyToClipboard(sel)) << "another class under another parent";
    TMemoryTaggedReader r;
    // FAIL leaves the test function at once, so it is reached only if the call did not throw. The
    // text is compared in full, so a changed message breaks this check.
    try {
        t.a->ExtendedPaste(r);
        FAIL();
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "Операция вставки из буфера обмена неприменима для выбранных элементов");
    }
    try {
        t.a->DropControl(t.b, {});
        FAIL();
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "Операция вставки не поддерживается");
    }
    EXPECT_FALSE(t.a->ExtendedCanCopy(sel));
    EXPECT_FALSE(t.a->CanDropControl(t.b, {}));
    EXPECT_TRUE(t.a->CanDelete());
    EXPECT_EQ(t.a->GetInspectedObject(), t.a);
    EXPECT_EQ(t.a->GetPasteAcceptor({}, t.b), t.b);
}

// ---------------------------------------------------------------------------------------------
// Stored form

TEST(ReportControlsStored, DefaultSingleControlWritesTheEightStyleItems) {
    // Nothing is set on this cell, so the other properties write no item. The eight style items
    // are written even when they are zero.
    TTestCell cell(nullptr);
    const auto items = Items(Stored(cell));
    ASSERT_EQ(items.size(), 8u);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(items[i].first, 120 + i);
        EXPECT_EQ(items[i].second, Int32(0));
    }
}

TEST(ReportControlsStored, FullControlRoundTrip) {
    TTestCell cell(nullptr);
    cell.setObjectName("Ячейка");
    cell.SetDescription("Описание");
    cell.SetPrintScript("a = 1;");
    cell.SetGetDataScript("b = 2;");
    cell.SetTag(5);
    cell.SetVisible(false);
    cell.SetFillColor(0xABCDEF);
    cell.SetVertAlign(vaBottom);
    cell.SetBorders(BorderLineBit(blLeft) | BorderLineBit(blBottom));
    cell.SetLeftBorderStyle(rbsDouble);
    cell.SetBottomBorderColor(0xFF);
    TReportFont f;
    f.SetName("Arial");
    f.SetStyle(fs2Bold);
    cell.SetFont(f);
    const auto bytes = Stored(cell);
    // The order of the tags is part of the check. Tag 30 comes before the styles from 120 on:
    // loading it clears the style of each line outside its set, so the reverse order would wipe
    // styles already read.
    EXPECT_EQ(Tags(bytes),
              (std::vector<int>{7, 8, 30, 120, 121, 122, 123, 124, 125, 126, 127, 23, 27, 33, 35, 36, 40, 68}));
    TTestCell back(nullptr);
    LoadInto(back, 3, bytes);
    EXPECT_EQ(back.objectName(), "Ячейка");
    EXPECT_EQ(back.Description(), "Описание");
    EXPECT_EQ(back.PrintScript(), "a = 1;");
    EXPECT_EQ(back.GetDataScript(), "b = 2;");
    EXPECT_EQ(back.Tag(), 5);
    EXPECT_FALSE(back.Visible());
    EXPECT_EQ(back.FillColor(), 0xABCDEFu);
    EXPECT_EQ(back.VertAlign(), vaBottom);
    EXPECT_TRUE(back.BordersStyles().IsEquals(cell.BordersStyles()));
    EXPECT_FALSE(back.ParentFont());
    EXPECT_EQ(back.GetFont()->Name(), "Arial");
    EXPECT_EQ(back.GetFont()->Style(), fs2Bold);
    // The second cell was loaded under number 3, yet the bytes match, because a control's own
    // number is not among its items.
    EXPECT_EQ(Stored(back), bytes);

    // With false, tags 35 and 40 are left out; with true, the items are the same as in a full
    // store.
    TMemoryTaggedWriter props;
    cell.StoreProps(props, false);
    EXPECT_EQ(Tags(props.ToByteArray()),
              (std::vector<int>{7, 8, 30, 120, 121, 122, 123, 124, 125, 126, 127, 23, 27, 33, 36, 68}));
    TMemoryTaggedWriter handlers;
    cell.StoreProps(handlers, true);
    EXPECT_EQ(Tags(handlers.ToByteArray()), Tags(bytes));
}

TEST(ReportControlsStored, BorderSetResetsTheStylesOfLinesNotInIt) {
    TMemoryTaggedWriter w;
    // Four thin styles come first, then tag 30 with value 1 keeps the left line and resets the
    // other three. The later tag 121 makes the right line thick again but does not add it to the
    // border set, so Borders still holds the left line alone.
    for (int i = 0; i < 4; ++i) w.PutInt(static_cast<TBinTag>(120 + i), rbsThin);
    w.PutInt(30, 1);
    w.PutInt(8, 7);  // out of range: ignored
    w.PutInt(121, rbsThick);
    TTestCell cell(nullptr);
    LoadInto(cell, 9, w.ToByteArray());
    const TBordersStyles s = cell.BordersStyles();
    EXPECT_EQ(s.LeftBorderStyle, rbsThin);
    EXPECT_EQ(s.RightBorderStyle, rbsThick) << "a style after tag 30 sets the line again";
    EXPECT_EQ(s.TopBorderStyle, rbsNone);
    EXPECT_EQ(s.BottomBorderStyle, rbsNone);
    EXPECT_EQ(cell.Borders(), BorderLineBit(blLeft));
    EXPECT_EQ(cell.VertAlign(), vaDefault);
}

TEST(ReportControlsStored, ChildrenRoundTripAndPaste) {
    Tree t;
    t.a->SetFillColor(0xFF);
    const auto bytes = Stored(t.root);
    TTestRoot back;
    // The number 77 applies to the root only; its children take theirs from the stream.
    LoadInto(back, 77, bytes);
    ASSERT_EQ(back.Count(), 2);
    auto* bag = dynamic_cast<TTestBag*>(back.Item(0));
    ASSERT_TRUE(bag);
    ASSERT_EQ(bag->Count(), 2);
    EXPECT_EQ(bag->Item(0)->ID(), t.a->ID()) << "a load keeps the stored numbers";
    EXPECT_EQ(bag->Item(0)->FillColor(), 0xFFu);
    EXPECT_EQ(Stored(back), bytes);

    // A paste of the bag: fresh numbers, the stored ones remembered, its children pasted too.
    TStoreEnv env;
    // The bag is stored directly because the paste also needs the header, which the Stored helper
    // throws away.
    TMemoryTaggedWriter bagStream;
    env.stream = &bagStream;
    t.bag->Store(env);
    const auto bagBytes = bagStream.ToByteArray();
    TMemoryTaggedReader reader(bagBytes);
    TCreatingEnv paste;
    // The header may be copied only now, after Store has filled it with the bag's type and number.
    paste.header = env.header;
    paste.stream = &reader;
    // The pasted bag takes the place of the control passed as second argument: it lands at index
    // 1, where the line was.
    TReportControl* pasted = back.PasteItem(paste, back.Item(1));
    ASSERT_EQ(back.Item(1), pasted);
    EXPECT_NE(pasted->ID(), t.bag->ID());
    EXPECT_EQ(pasted->OrgID(), t.bag->ID());
    auto* pastedBag = dynamic_cast<TTestBag*>(pasted);
    ASSERT_EQ(pastedBag->Count(), 2);
    EXPECT_EQ(pastedBag->Item(1)->OrgID(), t.b->ID());
    EXPECT_NE(pastedBag->Item(1)->ID(), t.b->ID());
}

TEST(ReportControlsStored, AccessRightsTravelAsTag154) {
    TAclRoot root;
    class TStoredAclCell : public TAclCell {
    public:
        using TAclCell::TAclCell;
        // The base class fills the header first and the type is replaced after it; in the other
        // order the base class would overwrite it. Loading then creates a TAclCell.
        void Store(TStoreEnv& env) override {
            TAclCell::Store(env);
            env.header.type_id = kAclCellType;
        }
    };
    auto* own = new TStoredAclCell(&root);
    auto* inherited = new TStoredAclCell(&root);
    root.AddItem(own);
    root.AddItem(inherited);
    // Only the first cell gets rights of its own. The second must stay inherited through store and
    // load, which shows in the absence of item 154.
    own->rights.SetAcl({{3, 0x10, 0x20}, {-1, 1, 0}});
    const auto bytes = Stored(root);
    // The first child's stream ends with one 32-byte item 154; the second has none.
    const auto items = Items(bytes);
    // Eight style items take indexes 0 to 7. Each child then adds a header and a body, so the
    // bodies are at 9 and 11: 8 + 2 * 2 = 12.
    ASSERT_EQ(items.size(), 12u) << "the root's eight items, then two children";
    EXPECT_EQ(Items(items[9].second).back().first, 154);
    EXPECT_EQ(Items(items[9].second).back().second.size(), 32u);
    EXPECT_NE(Items(items[11].second).back().first, 154);

    TAclRoot back;
    LoadInto(back, 1, bytes);
    auto* cell = dynamic_cast<TAclCell*>(back.Item(0));
    ASSERT_TRUE(cell);
    EXPECT_FALSE(cell->rights.IsInherited());
    TAclEntryDynArray l;
    cell->rights.GetAcl(l);
    ASSERT_EQ(l.size(), 2u);
    EXPECT_EQ(l[0].user_id, 3);
    EXPECT_EQ(l[0].denied, 0x20u);
    EXPECT_TRUE(dynamic_cast<TAclCell*>(back.Item(1))->rights.IsInherited());
}

TEST(ReportControlsStored, DamagedStreamsLeaveTheReportAsItWas) {
    Tree t;
    t.a->SetFillColor(0xFF);
    const auto good = Stored(t.root);
    // A child of an unknown kind, a zero id, a truncated item, a short header, nesting too deep.
    auto child = [](int32_t type, int32_t id, const std::vector<uint8_t>& items) {
        TMemoryTaggedWriter w;
        TReportControlHeader h{type, id, 0};
        w.PutRaw(6, &h, sizeof h);
        w.PutBytes(202, items);
        return w.ToByteArray();
    };
    std::vector<uint8_t> deep;
    // Each pass wraps the stream so far in one more bag, giving 300 levels, more than the 256
    // named in the message.
    for (int i = 0; i < 300; ++i) deep = child(kBagType, 1000 + i, deep);
    std::vector<uint8_t> truncated = good;
    truncated.resize(truncated.size() - 3);
    TMemoryTaggedWriter shortHeader;
    // Item 6 normally holds a whole header; here it holds a single integer.
    shortHeader.PutInt(6, 1);
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* message;
    };
    // A null message means that the type of the exception is checked but not its text.
    const Case cases[] = {
        {"unknown type", child(kUnknownType, 5, {}), "Неизвестный тип элемента отчета [99]"},
        {"zero type", child(0, 5, {}), "Неизвестный тип элемента отчета [0]"},
        {"zero id", child(kCellType, 0, {}), "Неизвестный тип элемента отчета [1]"},
        {"truncated", truncated, nullptr},
        {"short header", shortHeader.ToByteArray(), nullptr},
        {"too deep", deep, "глубже 256"},
    };
    for (const Case& c : cases) {
        TTestRoot root;
        // The root starts with real contents and number 50, so a load that fails halfway would
        // show. Both must be unchanged after the error, which means that a failed load may not
        // leave part of the new children or the new number behind.
        LoadInto(root, 50, good);
        const auto before = Stored(root);
        try {
            LoadInto(root, 51, c.bytes);
            ADD_FAILURE() << c.name << " loaded";
        } catch (const EReportFormatError& e) {
            if (c.message) {
                EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.name << e.what();
            }
        }
        EXPECT_EQ(Stored(root), before) << c.name;
        EXPECT_EQ(root.ID(), 50) << c.name;
    }
}

TEST(ReportControlsStored, RepeatedNamesBecomeUnique) {
    Tree t;
    const auto unique = Stored(t.root);
    TTestRoot back;
    LoadInto(back, 1, unique);
    EXPECT_EQ(Stored(back), unique) << "reports without repeats keep their bytes";

    // The names are now a and a in the bag and a_1 on the line. The second a cannot become a_1
    // although the line comes later in the stream, so names still to come count as taken. The
    // first a and the line keep theirs.
    t.b->setObjectName("a");
    t.line->setObjectName("a_1");
    LoadInto(back, 1, Stored(t.root));
    auto* bag = dynamic_cast<TReportControlContainer*>(back.Item(0));
    EXPECT_EQ(bag->Item(0)->objectName(), "a");
    EXPECT_EQ(bag->Item(1)->objectName(), "a_2") << "a_1 is taken";
    EXPECT_EQ(back.Item(1)->objectName(), "a_1");
}

TEST(ReportControlsStored, TextsOutside1251AreRefusedWithTheControlName) {
    TTestCell cell(nullptr);
    cell.setObjectName("Итог");
    // These characters have no code in 1251, so the store throws instead of writing replacements.
    // The control's name is in the message so that the user can find the control.
    cell.SetDescription("漢字");
    try {
        Stored(cell);
        FAIL();
    } catch (const EConvertError& e) {
        EXPECT_NE(std::string(e.what()).find("Итог"), std::string::npos) << e.what();
    }
    cell.SetDescription("€ и №");  // 1251 holds both
    EXPECT_NO_THROW(Stored(cell));
}

TEST(ReportControlsStored, LineMargins) {
    TTestLine line(nullptr);
    double top = 0, bottom = 0;
    line.GetDefaultMargins(top, bottom);
    EXPECT_EQ(top, 1);
    EXPECT_EQ(bottom, 1);
    line.SetBounds({0, 10, 100, 30});
    EXPECT_EQ(line.GetClientRect(), (TRect2D{0, 11, 100, 29}));
    auto tags = Tags(Stored(line));
    // A line ends with its alignment in tag 18. Margins equal to the default of 1 write no item,
    // so nothing follows it.
    EXPECT_EQ(std::vector<int>(tags.end() - 1, tags.end()), (std::vector<int>{18}));
    // Zero differs from the default of 1 and must be stored as item 19; otherwise the loaded line
    // would get its margin of 1 back.
    line.SetTopMargin(0);
    line.SetHorzAlign(haWidth);
    const auto bytes = Stored(line);
    const auto items = Items(bytes);
    EXPECT_EQ(items[items.size() - 2].first, 18);
    EXPECT_EQ(items[items.size() - 2].second, Int32(haWidth));
    EXPECT_EQ(items.back().first, 19);
    // Starts at -1 so that the zero checked below can only come from the stored eight bytes.
    double zero = -1;
    std::memcpy(&zero, items.back().second.data(), 8);
    EXPECT_EQ(zero, 0);
    TTestLine back(nullptr);
    LoadInto(back, 4, bytes);
    EXPECT_EQ(back.TopMargin(), 0);
    EXPECT_EQ(back.BottomMargin(), 1);
    EXPECT_EQ(back.HorzAlign(), haWidth);
}

// ---------------------------------------------------------------------------------------------
// Web form

TEST(ReportControlsWeb, ChildrenBordersAndLines) {
    TTestBag bag(nullptr);
    TWebStoreEnv env;
    auto items = Items(Web(bag, &env));
    EXPECT_EQ(env.header.id, bag.ID());
    ASSERT_EQ(items.size(), 2u) << "an empty container writes its borders item";
    EXPECT_EQ(items[0].first, 11);
    EXPECT_TRUE(items[0].second.empty());
    EXPECT_EQ(items[1].first, 202);
    EXPECT_TRUE(items[1].second.empty());

    auto* silent = new TTestCell(nullptr);
    // A web type of 0 keeps the child out of the web form, though it stays a child of the bag.
    silent->web_type = 0;
    auto* shown = new TTestCell(nullptr);
    shown->SetBorders(BorderLineBit(blRight) | BorderLineBit(blTop));
    // The right line is in the border set but has no style. It still gets an entry, and its colour
    // is not written.
    shown->SetRightBorderStyle(rbsNone);
    shown->SetRightBorderColor(0xFF);
    shown->SetTopBorderStyle(rbsThin);
    shown->SetTopBorderColor(0xFF);
    shown->setObjectName("Имя");
    shown->SetFont(TReportFont());
    bag.AddItem(silent);
    bag.AddItem(shown);
    items = Items(Web(bag));
    std::vector<int> tags;
    for (auto& i : items) tags.push_back(i.first);
    // Tag 202 has two uses, told apart by position: the first is the bag's own borders item, the
    // last holds the body of the child announced by tags 1, 2 and 3.
    EXPECT_EQ(tags, (std::vector<int>{11, 202, 1, 2, 3, 202})) << "a child without a web type is left out";
    EXPECT_EQ(items[2].second, Int32(shown->ID()));
    EXPECT_EQ(items[3].second, Int32(kCellType + 10));
    const auto child = Items(items[5].second);
    std::vector<int> childTags;
    for (auto& i : child) childTags.push_back(i.first);
    EXPECT_EQ(childTags, (std::vector<int>{6, 20, 11, 202}));
    const auto font = Items(child[0].second);
    ASSERT_EQ(font.size(), 4u);
    EXPECT_EQ(font[0].first, 1);
    EXPECT_EQ(std::string(font[0].second.begin(), font[0].second.end()), "Times New Roman");
    EXPECT_EQ(font[2].second, Int32(10));
    const auto lines = Items(child[3].second);
    // Each line in the border set takes two items, its number and then its properties, so two
    // lines give four.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].first, 2);  // right
    EXPECT_EQ(Tags(lines[1].second), (std::vector<int>{1})) << "rbsNone writes its style only";
    EXPECT_EQ(lines[2].first, 3);  // top
    EXPECT_EQ(Tags(lines[3].second), (std::vector<int>{1, 2}));

    TTestLine line(nullptr);
    line.SetHorzAlign(haCenter);
    const auto lineItems = Items(Web(line));
    ASSERT_EQ(lineItems.size(), 5u);
    EXPECT_EQ(lineItems[2].first, 4);
    EXPECT_EQ(lineItems[2].second, Int32(2));
    EXPECT_EQ(lineItems[3].first, 9);
    EXPECT_EQ(lineItems[4].first, 10);
}

// ---------------------------------------------------------------------------------------------
// Selection list and font cache

TEST(SelectedList, AddRemoveClear) {
    for (int n : {17, 18}) {
        std::vector<std::unique_ptr<TTestCell>> cells;
        // The list keeps plain pointers, while the cells belong to the vector, which outlives it.
        TSelectedList sel;
        for (int i = 0; i < n; ++i) {
            cells.push_back(std::make_unique<TTestCell>(nullptr));
            sel.Add(cells.back().get());
        }
        EXPECT_EQ(sel.ChangeNo(), n);
        sel.Add(cells[0].get());
        EXPECT_EQ(sel.Count(), n) << "added twice, kept once";
        EXPECT_EQ(sel.ChangeNo(), n);
        const int before = sel.ChangeNo();
        sel.Clear();
        EXPECT_EQ(sel.Count(), 0);
        // Clear raises the change number by two however many entries it drops: with 17 cells it
        // goes from 17 to 19.
        EXPECT_EQ(sel.ChangeNo(), before + 2);
        for (auto& c : cells) EXPECT_FALSE(sel.Contains(c.get())) << n;
    }
    TTestCell a(nullptr), b(nullptr);
    QObject plain;
    TSelectedList sel;
    // An object that is no report control can be selected too. It counts in Count and takes index
    // 0, but ControlCount and FirstControl pass over it.
    sel.Add(&plain);
    sel.Add(&a);
    sel.Add(&b);
    EXPECT_EQ(sel.ControlCount(), 2);
    EXPECT_EQ(sel.FirstControl(), &a);
    EXPECT_EQ(sel.NextControl(1), 2);
    // Index 2 is the last control, so the search stays where it is instead of running past the
    // end.
    EXPECT_EQ(sel.NextControl(2), 2);
    const int before = sel.ChangeNo();
    sel.Remove(&a);
    EXPECT_EQ(sel.ChangeNo(), before + 1);
    // Removing something that is not in the list is no change, so the number stays.
    sel.Remove(&a);
    EXPECT_EQ(sel.ChangeNo(), before + 1);
    EXPECT_EQ(sel.GetItem(1), &b);
    EXPECT_THROW(sel.GetItem(2), EAssertionFailed);
    EXPECT_THROW(sel.Add(nullptr), EAssertionFailed);
    // Replaces the whole selection with one object. Doing it again with the same object changes
    // nothing, which the number below confirms.
    sel.AddOne(&b);
    EXPECT_EQ(sel.GetItems(), (std::vector<QObject*>{&b}));
    const int one = sel.ChangeNo();
    sel.AddOne(&b);
    EXPECT_EQ(sel.ChangeNo(), one);
    // The bucket is the address divided by 16, modulo 53. Address 4096 gives 256, and 256 mod 53 =
    // 44.
    EXPECT_EQ(TSelectedList::BucketOf(&b), static_cast<int>((reinterpret_cast<uintptr_t>(&b) / 16) % 53));
}

TEST(SelectedList, SameParentAndOrder) {
    Tree t;
    TTestCell other(nullptr);
    t.root.AddItem(&other);
    TSelectedList sel;
    sel.Add(t.a);
    sel.Add(&other);
    EXPECT_TRUE(sel.CheckSameParent(t.b)) << "controls of one class pass under any parent";
    sel.Add(t.line);
    EXPECT_FALSE(sel.CheckSameParent(t.a)) << "another class under another parent";
    t.line->SetClipboardSameParent(false);
    EXPECT_FALSE(sel.CheckSameParent(t.a)) << "the flags differ";
    t.a->SetClipboardSameParent(false);
    EXPECT_TRUE(sel.CheckSameParent(t.a));
    // Such an object fails the check both ways: first as the candidate, then as a member of the
    // selection.
    QObject plain;
    EXPECT_FALSE(sel.CheckSameParent(&plain));
    sel.Add(&plain);
    EXPECT_FALSE(sel.CheckSameParent(t.a));
    // The cell is a local variable, so it leaves the root's list here instead of being left for
    // the list to free.
    t.root.RemoveItem(&other);

    TSelectedList order;
    // The line is highest with top 0. Both cells have top 10, so their left edges decide: b at 10
    // comes before a at 50.
    t.a->SetBounds({50, 10, 60, 20});
    t.b->SetBounds({10, 10, 20, 20});
    t.line->SetBounds({0, 0, 100, 5});
    order.Add(t.a);
    order.Add(t.b);
    order.Add(t.line);
    order.SortByTopLeft();
    EXPECT_EQ(order.GetItems(), (std::vector<QObject*>{t.line, t.b, t.a}));
}

TEST(FontCache, EqualFontsShareOneCopy) {
    TFontCache cache;
    EXPECT_EQ(cache.GetFont(nullptr), nullptr);
    EXPECT_EQ(cache.GetBWFont(nullptr), nullptr);
    TReportFont none;
    none.SetColor(clNone);
    TReportFont* black = cache.GetFont(&none);
    EXPECT_EQ(black->Color(), 0u);
    TReportFont plain;
    EXPECT_EQ(cache.GetFont(&plain), black) << "clNone is read as black";
    TReportFont fixed;
    fixed.SetPitch(fpFixed);
    EXPECT_NE(cache.GetFont(&fixed), black) << "a font that differs in pitch only";
    // Two copies so far, the plain black font and the fixed-pitch one. Asking with clNone and with
    // the default colour gave the same copy.
    EXPECT_EQ(cache.Count(), 2);
    TReportFont red;
    red.SetColor(0x0000FF);
    // The colour is turned to black before the lookup, so the red font finds the existing black
    // copy and adds none.
    EXPECT_EQ(cache.GetBWFont(&red), black);
    EXPECT_EQ(cache.Count(), 2) << "no red copy";
    EXPECT_EQ(cache.GetFont(&red)->Color(), 0x0000FFu);
    EXPECT_EQ(cache.Count(), 3);
    TReportFont bold;
    bold.SetStyle(fs2Bold);
    EXPECT_NE(cache.GetFont(&bold), black);
}

// ---------------------------------------------------------------------------------------------
// Border drawing

// The pixels of a 40×40 white image after painting: '#' for a dark pixel, '.' for white.
std::vector<std::string> Paint(TReportControl& c) {
    QImage image(40, 40, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        // The inner block ends the painter before the pixels are read, so that all drawing has
        // reached the image.
        QPainter painter(&image);
        TCanvas2D canvas(&painter);
        c.DrawBorders(canvas, c.BordersStyles());
    }
    std::vector<std::string> rows;
    for (int y = 0; y < 40; ++y) {
        std::string row;
        for (int x = 0; x < 40; ++x) row += qGray(image.pixel(x, y)) < 128 ? '#' : '.';
        rows.push_back(row);
    }
    return rows;
}

TEST(ReportControlsDrawing, BorderPensByStyle) {
    testing::App();
    struct Case {
        TBorderStyle2D style;
        int width;  // dark columns across the left line at mid-height
        bool gaps;  // dotted: some pixels of the line are white
    };
    const Case cases[] = {{rbsThin, 1, false}, {rbsMedium, 2, false}, {rbsThick, 3, false}, {rbsDotted, 1, true}};
    for (const Case& k : cases) {
        TTestCell cell(nullptr);
        cell.SetBounds({10, 10, 30, 30});
        cell.SetLeftBorderStyle(k.style);
        const auto rows = Paint(cell);
        int dark = 0;
        // Only the left border is set, so the dark pixels of a row give its width. Rows 12 to 28
        // stay clear of the line's ends, and the maximum over them ignores the gaps of a dotted
        // line.
        for (int y = 12; y <= 28; ++y) dark = std::max<int>(dark, std::count(rows[y].begin(), rows[y].end(), '#'));
        EXPECT_EQ(dark, k.width) << k.style;
        int along = 0;
        // Rows 10 to 30 are 21 rows, so a solid line counts 21 and a dotted one fewer. Columns 9
        // to 11 are accepted because a wide line spreads to the sides of x = 10.
        for (int y = 10; y <= 30; ++y) along += rows[y][10] == '#' || rows[y][9] == '#' || rows[y][11] == '#';
        EXPECT_EQ(along < 21, k.gaps) << k.style;
        // Square caps reach past the end points by half the width.
        if (k.style == rbsThick) {
            EXPECT_EQ(rows[9][10], '#');
        }
    }
}

TEST(ReportControlsDrawing, DoubleLineIsTwoThinLinesClosedAtTheEnds) {
    testing::App();
    TTestCell cell(nullptr);
    cell.SetBounds({10, 10, 30, 30});
    cell.SetTopBorderStyle(rbsDouble);
    const auto rows = Paint(cell);
    // Lines at y 9 and 11 from x 9 to 31, closed by short lines at x 9 and x 31.
    const std::vector<std::string> expected = {
        std::string(9, '.') + std::string(23, '#') + std::string(8, '.'),
        std::string(9, '.') + "#" + std::string(21, '.') + "#" + std::string(8, '.'),
        std::string(9, '.') + std::string(23, '#') + std::string(8, '.'),
    };
    EXPECT_EQ(std::vector<std::string>(rows.begin() + 9, rows.begin() + 12), expected);
    // The rows next to the pair must be blank, which rules out a line wider than one pixel.
    EXPECT_EQ(rows[8], std::string(40, '.'));
    EXPECT_EQ(rows[12], std::string(40, '.'));
}

// A small layout painted at 2 pixels per unit: the root's fill, a bag with two bordered cells of
// each style and a line with a double bottom border, compared pixel by pixel with the stored one.
TEST(ReportControlsDrawing, SmallLayoutMatchesTheStoredPicture) {
    testing::App();
    TTestRoot root;
    root.SetBounds({0, 0, 60, 40});
    root.SetFillColor(0xF0F0F0);
    auto* bag = new TTestBag(&root);
    root.AddItem(bag);
    bag->SetBounds({4, 4, 56, 20});
    bag->SetFillColor(0xC0FFFF);
    const TBorderStyle2D styles[] = {rbsDotted, rbsThin, rbsMedium, rbsThick};
    // The indexes spread the four styles over two cells. The first gets dotted left, thin top and
    // thick bottom; the second medium left, thick top and thin bottom. Their x ranges are 6 to 29
    // and 31 to 54, inside the bag's 4 to 56.
    for (int i = 0; i < 2; ++i) {
        auto* cell = new TTestCell(&root);
        bag->AddItem(cell);
        cell->SetBounds({6.0 + 25 * i, 6, 29.0 + 25 * i, 18});
        cell->SetLeftBorderStyle(styles[2 * i]);
        cell->SetTopBorderStyle(styles[2 * i + 1]);
        cell->SetRightBorderStyle(rbsDouble);
        cell->SetBottomBorderStyle(styles[3 - 2 * i]);
        cell->SetLeftBorderColor(0x0000FF);
        cell->SetTopBorderColor(0x008000);
        cell->SetBottomBorderColor(0x800000);
    }
    auto* line = new TTestLine(&root);
    root.AddItem(line);
    line->SetBounds({4, 24, 56, 34});
    line->SetFillColor(0xFFFFC0);
    line->SetBottomBorderStyle(rbsDouble);
    // Twice the root's 60 by 40, to match the scale of 2 set on the canvas.
    QImage image(120, 80, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        TCanvas2D canvas(&painter);
        canvas.Transform().Scale(2);
        root.Paint(canvas, false);
    }
    QImage stored(QString::fromStdString(kivtest::FixturesDir() + "/report/layout.png"));
    // A missing picture loads as a null image and counts as a difference. The stored one is
    // converted because image comparison also takes the pixel format into account, and a PNG can
    // load in another one.
    const bool same = !stored.isNull() && stored.convertToFormat(QImage::Format_RGB32) == image;
    // On a difference the painted picture is kept in the build directory, so it can be compared by
    // eye with the stored one.
    if (!same) image.save(QString::fromStdString(kivtest::BuildDir() + "/report-layout-actual.png"));
    EXPECT_TRUE(same) << "see " << (kivtest::BuildDir() + "/report-layout-actual.png");
}

}  // namespace
}  // namespace kiv

#include "ReportControlsTest.moc"
