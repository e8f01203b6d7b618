/*
 * Checks how access lists are inherited, stored and reached through the objects of a form. Fake
 * controls hang in QObject trees, and each test sets a list at one level and reads the effective
 * list at another: rights that inherit walk up the parents to the nearest own list. Further tests
 * cover grid nodes and columns, which start at their grid, the traits of each kind of rights, the
 * dropping of lists below an object and the tagged byte form. Controls own their rights, while
 * interface references are only counted.
 */
#include "rtl/core/params/acl.h"

#include <gtest/gtest.h>

#include <QWidget>
#include <memory>

#include "../../../QtTestApp.h"
#include "rtl/tools/streams/TaggedIO.h"

namespace kiv {

// Has to stand in kiv itself: the comparisons of whole lists find it through the namespace of
// TAclEntry, and argument-dependent lookup would not see it in the unnamed namespace below.
static bool operator==(const TAclEntry& a, const TAclEntry& b) {
    return a.user_id == b.user_id && a.allowed == b.allowed && a.denied == b.denied;
}

namespace {

// A designer control of a fake form: a plain QObject with the published AccessRights property.
class TFakeControl : public QObject {
    Q_OBJECT
    Q_PROPERTY(kiv::ComPtr<kiv::IAclProperty> AccessRights READ AccessRights)
public:
    // The form flag decides where inheritance ends: form rights fall back to the default list,
    // control rights go on to the parent.
    explicit TFakeControl(QObject* parent, bool form = false) : QObject(parent) {
        if (form)
            rights = std::make_unique<TFormAccessRights>(this);
        else
            rights = std::make_unique<TControlAccessRights>(this);
    }
    // Hands out a counted reference to an object that the unique_ptr below still owns, so a
    // reference must not be used after the control is gone.
    ComPtr<IAclProperty> AccessRights() const { return ComPtr<IAclProperty>(rights.get()); }
    std::unique_ptr<TAccessRights> rights;
};

// The two lists share no entry, so a result shows at which level it was found.
const TAclEntryDynArray kOwn = {{7, 0x3, 0x4}, {-1, 0x1, 0}};
const TAclEntryDynArray kFormList = {{12, 0xF0, 0x0F}};

// Starts from an empty list, so rights that contribute nothing show up as empty.
TAclEntryDynArray Effective(TAccessRights& r) {
    TAclEntryDynArray l;
    r.EffectiveAcl(l);
    return l;
}

TEST(Acl, InheritanceFollowsTheParentChain) {
    // form (own list) > panel (plain QObject, no rights) > box (inherits) > edit (inherits)
    QObject root;
    // The root on the stack owns the whole tree through the QObject parents, so nothing here is
    // deleted by hand.
    auto* form = new TFakeControl(&root, true);
    auto* panel = new QObject(form);
    auto* box = new TFakeControl(panel);
    auto* edit = new TFakeControl(box);
    form->rights->SetAcl(kFormList);

    EXPECT_TRUE(edit->rights->IsInherited());
    // The walk from edit passes box, which inherits, and the panel, which has no rights, and ends
    // at the form's own list.
    EXPECT_EQ(Effective(*edit->rights), kFormList) << "an inheriting ancestor continues above itself";
    EXPECT_EQ(Effective(*box->rights), kFormList);

    box->rights->SetAcl(kOwn);
    EXPECT_EQ(Effective(*edit->rights), kOwn) << "the nearest own list wins";
    EXPECT_EQ(Effective(*box->rights), kOwn);

    // An empty own list still ends the walk, so box and the edit below it get nothing instead of
    // the form's list.
    box->rights->SetAcl({});
    EXPECT_FALSE(box->rights->IsInherited()) << "an empty own list is not inheriting";
    EXPECT_TRUE(Effective(*box->rights).empty());
    EXPECT_TRUE(Effective(*edit->rights).empty());

    box->rights->SetInherited(true);
    TAclEntryDynArray own;
    box->rights->GetAcl(own);
    EXPECT_TRUE(own.empty()) << "inheriting again drops the own list";
    EXPECT_EQ(Effective(*edit->rights), kFormList);
}

// Three ends of the walk: parents without rights up to the top give the default list, a control
// with no parent at all gives an empty one, and a form gives the default list even without a
// parent.
TEST(Acl, ChainsWithoutRightsAndWithoutParents) {
    QObject top;
    auto* middle = new QObject(&top);
    auto* control = new TFakeControl(middle);
    EXPECT_EQ(Effective(*control->rights), DefaultAcl()) << "no ancestor with rights: everyone may";
    TFakeControl orphan(nullptr);
    EXPECT_TRUE(Effective(*orphan.rights).empty()) << "no parent: nothing";
    TFakeControl form(nullptr, true);
    EXPECT_EQ(Effective(*form.rights), DefaultAcl()) << "a form always inherits the default list";
    ASSERT_EQ(DefaultAcl().size(), 1u);
    EXPECT_EQ(DefaultAcl()[0], (TAclEntry{-1, 0xFFFFFFFFu, 0}));
}

TEST(Acl, GridNodesAndColumnsStartAtTheirGrid) {
    QObject form;
    auto* grid = new TFakeControl(&form);
    TGridNodeAccessRights node(nullptr, grid);
    // The form serves as the column object here; it is only handed back by Column() and takes no
    // part in the inheritance.
    TGridColumnAccessRights column(&form, grid);
    // The grid has no own list yet and its parent has no rights, so the walk goes through the grid
    // and ends at the default list.
    EXPECT_EQ(Effective(node), DefaultAcl());
    grid->rights->SetAcl(kOwn);
    EXPECT_EQ(Effective(node), kOwn) << "the grid's own rights come first";
    EXPECT_EQ(Effective(column), kOwn);
    EXPECT_EQ(column.Column(), &form);
    EXPECT_EQ(node.Node(), nullptr);
    TGridNodeAccessRights loose(nullptr, nullptr);
    TGridColumnAccessRights looseColumn(nullptr, nullptr);
    EXPECT_TRUE(Effective(loose).empty());
    EXPECT_TRUE(Effective(looseColumn).empty());
}

TEST(Acl, TraitsOfEachKind) {
    // Qt needs the application object before the first QWidget is made.
    testing::App();
    QObject form;
    QWidget panel, emptyPanel;
    // This child, owned by the panel, is the only difference from emptyPanel and adds 4 to the
    // flags: 2 becomes 6.
    new QWidget(&panel);
    struct Case {
        const char* name;
        std::unique_ptr<TAccessRights> rights;
        int32_t flags;
        uint32_t editable;
    };
    // Form rights report 6 even for an object without children. A mask given to control rights
    // replaces the default editable permissions instead of adding to them.
    Case cases[] = {
        {"form", std::make_unique<TFormAccessRights>(&form), 6, 0x8F800000u},
        {"control", std::make_unique<TControlAccessRights>(&form), 2, 0x88000000u},
        {"control with mask", std::make_unique<TControlAccessRights>(&form, 0x12u), 2, 0x12u},
        {"panel with a child", std::make_unique<TControlAccessRights>(&panel), 6, 0x88000000u},
        {"empty panel", std::make_unique<TControlAccessRights>(&emptyPanel), 2, 0x88000000u},
        {"grid node", std::make_unique<TGridNodeAccessRights>(nullptr, nullptr), 2, 0x80000000u},
        {"grid column", std::make_unique<TGridColumnAccessRights>(nullptr, nullptr), 2, 0x83800000u},
    };
    for (Case& c : cases) {
        TAclPropertyTraits t;
        c.rights->GetTraits(t);
        EXPECT_EQ(t.flags, c.flags) << c.name;
        EXPECT_EQ(t.editable_permissions, c.editable) << c.name;
        EXPECT_TRUE(c.rights->IsInherited()) << c.name;
    }
}

// The plain QObject between a and b has no rights, so the drop has to go through it to reach b and
// c.
TEST(Acl, DropChildrenAclReachesEveryDepth) {
    QObject root;
    auto* form = new TFakeControl(&root, true);
    auto* a = new TFakeControl(form);
    auto* b = new TFakeControl(new QObject(a));
    auto* c = new TFakeControl(b);
    for (TFakeControl* x : {a, b, c}) x->rights->SetAcl(kOwn);
    form->rights->SetAcl(kFormList);
    form->rights->DropChildrenAcl();
    for (TFakeControl* x : {a, b, c}) EXPECT_TRUE(x->rights->IsInherited());
    EXPECT_FALSE(form->rights->IsInherited()) << "the form itself keeps its list";

    b->rights->SetAcl(kOwn);
    c->rights->SetAcl(kOwn);
    // Dropping from the middle of the tree works as from the form: c lies two controls below a and
    // inherits again.
    a->rights->DropChildrenAcl();
    EXPECT_TRUE(c->rights->IsInherited());
    TAccessRights base;
    base.SetAcl(kOwn);
    base.DropChildrenAcl();
    // Filled beforehand to show that the base class leaves the caller's list alone instead of
    // clearing it.
    TAclEntryDynArray l{{1, 1, 1}};
    base.GetInheritedAcl(l);
    EXPECT_EQ(l.size(), 1u) << "the base gives nothing and changes nothing";
}

TEST(Acl, StoreAndLoad) {
    TAccessRights r;
    TMemoryTaggedWriter none;
    r.Store(154, none);
    EXPECT_TRUE(none.IsEmpty()) << "inherited rights write nothing";

    r.SetAcl({{7, 0x3, 0x4}, {-1, 0x1, 0}});
    TMemoryTaggedWriter w;
    r.Store(154, w);
    const std::vector<uint8_t> bytes = w.ToByteArray();
    TMemoryTaggedReader reader(bytes);
    ASSERT_EQ(reader.NextTag(), 154);
    // Two entries of 16 bytes each: a double for the user and two 32-bit masks.
    EXPECT_EQ(reader.CurrentTagSize(), 32u);
    TAccessRights back;
    back.Load(reader);
    EXPECT_FALSE(back.IsInherited());
    TAclEntryDynArray l;
    back.GetAcl(l);
    EXPECT_EQ(l, kOwn);
    // Little-endian doubles and masks in list order.
    double user = 0;
    // The first entry begins after the 2 bytes of the item's header.
    std::memcpy(&user, bytes.data() + 2, 8);
    EXPECT_EQ(user, 7.0);

    // A ragged item gives only its whole entries.
    const uint8_t ragged[20] = {};
    // 20 bytes hold one entry of 16; the 4 left over are ignored. Loading also replaces the two
    // entries read before.
    const std::vector<uint8_t> item = MakeTag(154, ragged, sizeof ragged);
    TMemoryTaggedReader rr(item);
    // Load reads the item the reader stands on, so the reader has to be moved to it first.
    rr.NextTag();
    back.Load(rr);
    back.GetAcl(l);
    EXPECT_EQ(l.size(), 1u);
}

// The rights are found through the published AccessRights property, so an object without it gives
// null, as does a null object.
TEST(Acl, GetAccessRightsAndReferences) {
    TFakeControl control(nullptr);
    QObject plain;
    EXPECT_FALSE(GetAccessRights(&plain));
    EXPECT_FALSE(GetAccessRights(nullptr));
    {
        ComPtr<IAclProperty> rights = GetAccessRights(&control);
        ASSERT_TRUE(rights);
        EXPECT_EQ(rights.Get(), static_cast<IAclProperty*>(control.rights.get()));
        EXPECT_GE(control.rights->RefCount(), 1);
    }
    // The inner block has released its reference by now. The count is 0, yet the rights still
    // exist, because the control owns them.
    EXPECT_EQ(control.rights->RefCount(), 0) << "references are counted, never own the object";
}

}  // namespace
}  // namespace kiv

#include "aclTest.moc"
