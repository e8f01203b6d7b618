// The quick-access favourites without a window: the stored topic by its bytes (the references,
// the folders at the root and inside "Избранное", the bare ids, the older shape and the fallback
// to the tree's configuration), damaged topics, storing at savepoints, the folder operations,
// the reference's record and marks, the clipboard bytes and the place of a drop.
#include "kiv/tree/quickaccess/Favourites.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "../../../QtTestApp.h"
#include "../QuickAccessDoubles.h"
#include "kiv/tree/quickaccess/LastRunned.h"
#include "rtl/tools/streams/TaggedIO.h"

namespace kiv {
namespace {

using Bytes = std::vector<uint8_t>;

// Joins the parts in the given order with nothing between them, so an expected topic reads like
// its layout.
Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}
Bytes Item(TBinTag tag, const Bytes& data) { return MakeTag(tag, data.data(), data.size()); }
// The id is stored as the eight bytes of the double itself, not as text or an integer.
Bytes Id(double id) { return MakeTag(TagNodeRef, &id, 8); }
// A name as the stored form keeps texts (code page 1251 where it can).
Bytes Name(const std::string& text) {
    TMemoryTaggedWriter w;
    w.PutString(10, text);
    return w.ToByteArray();
}
Bytes Command(int32_t c) { return MakeTag(12, &c, 4); }
// An item without data: its presence alone says that the folder is open.
Bytes Expanded() { return MakeTag(11, nullptr, 0); }
// The shortest reference, with neither a name of its own nor a command.
Bytes Ref(double id) { return Item(1, Id(id)); }

// The tree as text: a reference by its name (or #id) and command, a folder by its name with its
// children in brackets, "*" after an expanded folder.
std::string Dump(TGridNode* node) {
    // References and the history node are recognized first and return early; what is left is
    // printed as a folder. The history shows only its title, so its contents cannot affect a
    // comparison. An open folder F with reference 2 and an empty folder G gives "F*[#2,G]".
    std::string s;
    if (auto* ref = dynamic_cast<TFavNodeRef*>(node)) {
        // The cast drops the decimals that to_string would write for a double: #10 instead of
        // #10.000000.
        s = ref->Name().empty() ? "#" + std::to_string(static_cast<long long>(ref->ID())) : ref->Name();
        if (ref->Command() != 0) s += ":" + std::to_string(ref->Command());
        return s;
    }
    if (dynamic_cast<TLastRunnedNode*>(node)) return "История";
    s = node->GetCaption().toStdString() + (node->Expanded() ? "*" : "");
    if (node->Count() == 0) return s;
    s += "[";
    for (int i = 0; i < node->Count(); ++i) s += (i ? "," : "") + Dump(node->GetItem(i));
    return s + "]";
}

// The kernel double holds the store, the node records, the drawn images and the savepoint
// listeners. It outlives the roots made in a test, so one root can be destroyed and a second one
// read what the first had stored.
class Favourites : public ::testing::Test {
protected:
    void SetUp() override { kiv::testing::App(); }
    // Gives a reference into the store, for planting a topic before a root is made as well as for
    // looking at what was stored.
    test::TTopics& Topics(int32_t kind) { return kernel->store.kinds[kind]; }
    // The root reads its topic while it is being made, so whatever a test plants must be in the
    // store before this call. The last argument returns a fixed value, which keeps runs alike.
    std::unique_ptr<TFastAccessNode> NewRoot(bool history = false) {
        return std::make_unique<TFastAccessNode>(&owner, kernel.Get(), history, [] { return 46000.5; });
    }

    QObject owner;
    ComPtr<test::TQuickAccessKernel> kernel{new test::TQuickAccessKernel};
};

// The layout is the references of the favourites, the root's folders, the mark of open favourites,
// and then the favourites' ids once more as bare items. Reference 12 lies in folder B and so is
// missing from the bare ids.
TEST_F(Favourites, StoresTheTopicInItsLayout) {
    struct Case {
        const char* what;
        bool favExpanded, folderExpanded;
        Bytes expected;
    };
    // The folder as stored while collapsed. When open it carries its own mark after its children,
    // inside the folder's item, apart from the mark of the favourites.
    const Bytes folderB = Item(2, Cat({Name("B"), Ref(12)}));
    const Case cases[] = {
        {"all collapsed", false, false, Cat({Ref(10), Ref(11), folderB, Id(10), Id(11)})},
        {"favourites expanded", true, false, Cat({Ref(10), Ref(11), folderB, Expanded(), Id(10), Id(11)})},
        {"folder expanded", false, true,
         Cat({Ref(10), Ref(11), Item(2, Cat({Name("B"), Ref(12), Expanded()})), Id(10), Id(11)})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto root = NewRoot();
        root->Favourites()->AddNode(10, -1);
        root->Favourites()->AddNode(11, -1);
        TFavFolder* b = root->NewFolder();
        b->SetName("B");
        b->AddNode(12, -1);
        root->Favourites()->SetExpanded(c.favExpanded);
        b->SetExpanded(c.folderExpanded);
        EXPECT_EQ(root->StoredBytes(), c.expected);
    }
}

// Each case plants the bytes, makes a root and compares the tree as text.
TEST_F(Favourites, ReadsTopicsOfEveryShape) {
    struct Case {
        const char* what;
        Bytes topic;
        std::string tree;
    };
    // Bare ids matter only where no full reference came before: 17 is not added twice, and 3, 4, 3
    // gives two references. Item 2 is a folder below the root and item 3 one inside the
    // favourites. Damage discards the whole topic, even the good Ref(1) in front of it; {1, 9, 0}
    // is such a case, announcing nine bytes with one following.
    const Case cases[] = {
        {"a named reference with a command and its bare id",
         Cat({Item(1, Cat({Name("A"), Id(17), Command(5)})), Id(17)}), "Все*[Избранное[A:5]]"},
        {"bare ids only", Cat({Id(3), Id(4), Id(3)}), "Все*[Избранное[#3,#4]]"},
        {"folders of the older shape come back under the root",
         Cat({Ref(1), Item(2, Cat({Name("F"), Ref(2), Item(2, Cat({Name("G"), Ref(3)}))})), Expanded()}),
         "Все*[Избранное*[#1],F[#2,G[#3]]]"},
        {"a folder of the favourites keeps its place among the references",
         Cat({Ref(1), Item(3, Cat({Name("F"), Ref(2)})), Ref(4), Item(2, Cat({Name("R"), Ref(5)}))}),
         "Все*[Избранное[#1,F[#2],#4],R[#5]]"},
        {"unknown tags are skipped at every level",
         Cat({MakeTag(77, "x", 1),
              Item(2, Cat({MakeTag(99, "yy", 2), Name("F"), Item(1, Cat({Id(8), MakeTag(55, "z", 1)}))}))}),
         "Все*[Избранное,F[#8]]"},
        {"a damaged topic gives empty favourites", Cat({Ref(1), Bytes{1, 9, 0}}), "Все*[Избранное]"},
        {"an item too short for its value", Cat({Ref(1), MakeTag(TagNodeRef, "abc", 3)}), "Все*[Избранное]"},
        {"no topic", {}, "Все*[Избранное]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Topics(configMetatreeFavNodes)[kFavouritesTopic] = c.topic;
        auto root = NewRoot();
        EXPECT_EQ(Dump(root.get()), c.tree);
        // Reading never counts as a change, not even after damage, so merely opening the tree
        // gives the next savepoint nothing to write.
        EXPECT_FALSE(root->Modified());
    }
}

TEST_F(Favourites, DeepNestingIsTakenAsDamage) {
    Bytes folder = Ref(1);
    // Each pass wraps what is there, so the result is 40 folders inside one another. The intact
    // Ref(9) in front is lost with them, as with other damage.
    for (int i = 0; i < 40; ++i) folder = Item(2, folder);
    Topics(configMetatreeFavNodes)[kFavouritesTopic] = Cat({Ref(9), folder});
    EXPECT_EQ(Dump(NewRoot().get()), "Все*[Избранное]");
}

TEST_F(Favourites, NestedFoldersRoundTripThroughTheStore) {
    auto root = NewRoot();
    TFavouritesNode* fav = root->Favourites();
    fav->AddNode(10, -1)->SetName("Десять");
    TFavFolder* inFav = fav->NewFolder();
    inFav->SetName("Внутри");
    inFav->AddNode(20, -1)->SetCommand(7);
    fav->AddNode(11, -1);
    TFavFolder* top = root->NewFolder();
    // This folder and the one inside it keep the name given to new folders; equal names are
    // allowed and must survive the round trip.
    top->AddNode(30, -1);
    TFavFolder* sub = top->NewFolder();
    sub->AddNode(31, -1);
    sub->SetExpanded(true);
    fav->SetExpanded(true);
    ASSERT_TRUE(root->Modified());
    const std::string tree = Dump(root.get());
    EXPECT_EQ(tree, "Все*[Избранное*[Десять,Внутри[#20:7],#11],Новая папка[#30,Новая папка*[#31]]]");

    // The root listens for savepoints and stores by itself when something has changed; the test
    // does not call the store directly.
    kernel->MakeSavepoint();
    EXPECT_FALSE(root->Modified());
    EXPECT_EQ(kernel->store.stores, 1);
    const Bytes stored = Topics(configMetatreeFavNodes)[kFavouritesTopic];
    EXPECT_EQ(stored, root->StoredBytes());
    kernel->MakeSavepoint();
    EXPECT_EQ(kernel->store.stores, 1) << "nothing changed, nothing stored";
    // A destroyed root must leave the list of listeners, or the next savepoint would call into
    // freed memory.
    root.reset();
    EXPECT_TRUE(kernel->listeners.empty());

    auto again = NewRoot();
    EXPECT_EQ(Dump(again.get()), tree);
    // Reading and writing again gives the same bytes, so nothing is lost or reordered on the way.
    EXPECT_EQ(again->StoredBytes(), stored);
}

TEST_F(Favourites, FallsBackToTheTreeConfigurationAndCopiesIntoIt) {
    // Only the tree's own configuration has the topic here, so the favourites have to be taken
    // from there.
    Topics(configMetatree)[kFavouritesTopic] = Cat({Ref(5), Id(5)});
    auto root = NewRoot();
    EXPECT_EQ(Dump(root.get()), "Все*[Избранное[#5]]");
    // A configuration loaded separately from the store: changing its topic leaves the stored bytes
    // alone until it is stored itself. The last two checks rely on this difference.
    auto metatree = kernel->CreateConfiguration();
    metatree->Load(configMetatree);
    root->MetatreeConfiguration = [metatree] { return metatree; };
    // The added reference marks the root as changed; without a change the call below would have
    // nothing to store.
    root->Favourites()->AddNode(6, -1);
    root->StoreIfModified();
    EXPECT_EQ(Topics(configMetatreeFavNodes)[kFavouritesTopic], Cat({Ref(5), Ref(6), Id(5), Id(6)}));
    EXPECT_EQ(metatree->GetTopic(kFavouritesTopic), Topics(configMetatreeFavNodes)[kFavouritesTopic]);
    EXPECT_EQ(Topics(configMetatree)[kFavouritesTopic], Cat({Ref(5), Id(5)})) << "its owner stores the tree's";
}

TEST_F(Favourites, AFailedStoreIsTriedAgainAtTheNextSavepoint) {
    auto root = NewRoot();
    root->Favourites()->AddNode(1, -1);
    kernel->store.failStores = true;
    // A direct call passes the failure on to its caller, while the savepoint below keeps it to
    // itself. Either way the root stays marked as changed, and that mark is what brings about the
    // next attempt.
    EXPECT_THROW(root->StoreIfModified(), Exception);
    EXPECT_TRUE(root->Modified());
    kernel->MakeSavepoint();
    EXPECT_TRUE(root->Modified());
    ASSERT_EQ(kernel->listeners.size(), 1u) << "still listening";
    kernel->store.failStores = false;
    kernel->MakeSavepoint();
    EXPECT_FALSE(root->Modified());
    EXPECT_EQ(Topics(configMetatreeFavNodes)[kFavouritesTopic], Cat({Ref(1), Id(1)}));
}

TEST_F(Favourites, FolderOperations) {
    auto root = NewRoot();
    TFavouritesNode* fav = root->Favourites();
    for (double id : {1, 2, 3}) fav->AddNode(id, -1);
    // With -1 as the place, adding an id that is already there returns the existing node and moves
    // nothing.
    EXPECT_EQ(fav->AddNode(2, -1), fav->FindNode(2));
    EXPECT_EQ(Dump(fav), "Избранное[#1,#2,#3]") << "an id already there keeps its place";
    // With a place given, the existing reference moves instead: 3 goes from the end to the front.
    fav->AddNode(3, 0);
    EXPECT_EQ(Dump(fav), "Избранное[#3,#1,#2]");
    fav->DelNode(1.0);
    // An id that is not in the folder is ignored.
    fav->DelNode(99.0);
    EXPECT_EQ(Dump(fav), "Избранное[#3,#2]");
    TFavFolder* other = root->NewFolder();
    fav->DelNode(other);  // not a child: nothing
    EXPECT_EQ(root->Count(), 2);
    other->AddNode(7, -1);
    TFavFolder* sub = other->NewFolder();
    sub->AddNode(8, -1);
    other->AddNode(9, -1);
    // The ids come in the order shown, going into subfolders on the way: 8 lies in the inner
    // folder between 7 and 9.
    EXPECT_EQ(other->Leafs(), (TNodeIDDynArray{7, 8, 9}));
    EXPECT_EQ(other->TypedName(), QStringLiteral("папку \"Новая папка\""));
    // Built from the reference's own name, which is empty here, and not from the caption or the
    // id.
    EXPECT_EQ(fav->FindNode(2)->TypedName(), QStringLiteral("ссылку на \"\""));
    root->DelNode(other);
    EXPECT_EQ(Dump(root.get()), "Все*[Избранное[#3,#2]]");
    EXPECT_TRUE(root->Fixed());
    EXPECT_TRUE(fav->Fixed());
    EXPECT_FALSE(fav->CanEditShow(0, 0));
    EXPECT_TRUE(fav->FindNode(2)->CanEditShow(0, 0));
}

TEST_F(Favourites, ExpandingOnlyMarksARealChange) {
    auto root = NewRoot();
    TFavFolder* f = root->NewFolder();
    f->AddNode(1, -1);
    // Clears the mark left by making the folder and its reference, so the checks below see only
    // the effect of expanding.
    root->StoreIfModified();
    f->SetExpanded(false);
    EXPECT_FALSE(root->Modified());
    f->SetExpanded(true);
    EXPECT_TRUE(root->Modified());
}

// Compares the marks derived from the node's record and counts how often that record is asked for.
TEST_F(Favourites, AReferenceReadsItsNodeOnceAndMarksIt) {
    struct Case {
        const char* what;
        bool known;
        uint32_t mask;
        double parent;
        bool inactive;
        bool intrash, denied, exportable;
    };
    // The first mask, 0x88000000, has both bits; each of the next two rows lacks one. Either
    // missing bit denies access, but only 0x80000000 decides about export. A parent of 1 or an
    // inactive record counts as being in the recycle bin, whatever the mask. A missing record
    // counts as in the bin too, yet not as denied.
    const Case cases[] = {
        {"usable", true, 0x88000000u, 100, false, false, false, true},
        {"no export bit", true, 0x08000000u, 100, false, false, true, false},
        {"no run bit", true, 0x80000000u, 100, false, false, true, true},
        {"in the recycle bin", true, 0xFFFFFFFFu, 1, false, true, false, true},
        {"inactive", true, 0xFFFFFFFFu, 100, true, true, false, true},
        {"gone", false, 0, 0, false, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // All cases use node 17, so the record and the count of requests must start afresh for
        // each.
        kernel->nodes->nodes.clear();
        kernel->nodes->asked.clear();
        if (c.known) {
            kernel->nodes->Put(17, "Узел", 40, c.mask, c.parent);
            kernel->nodes->nodes[17].isInactive = c.inactive;
        }
        auto root = NewRoot();
        TFavNodeRef* ref = root->Favourites()->AddNode(17, -1);
        EXPECT_EQ(ref->InTrash(), c.intrash);
        EXPECT_EQ(ref->AccessDenied(), c.denied);
        EXPECT_EQ(ref->IsAllowExport(), c.exportable);
        EXPECT_EQ(ref->GetCaption(), c.known ? QStringLiteral("Узел") : QString());
        ref->SetName("Своё имя");
        EXPECT_EQ(ref->GetCaption(), QStringLiteral("Своё имя"));
        // Several properties were read above, yet the record was asked for once. This holds for
        // the missing node too: finding nothing is also remembered.
        EXPECT_EQ(kernel->nodes->asked[17], 1);
    }
}

TEST_F(Favourites, EveryNodeDrawsItsImagesOneOverTheOther) {
    kernel->nodes->Put(1, "Годный", 40);
    kernel->nodes->Put(2, "Без прав", 41, 0x08000000u);
    kernel->nodes->Put(3, "В корзине", 42, 0xFFFFFFFFu, 1);
    auto root = NewRoot();
    TFavFolder* folder = root->NewFolder();
    // Node 4 has no record in the double and so shows how a missing node is drawn.
    for (double id : {1, 2, 3, 4}) root->Favourites()->AddNode(id, -1);
    QImage image(40, 20, QImage::Format_ARGB32);
    QPainter p(&image);
    auto drawn = [&](TGridNode* node) {
        // Emptied before each node, so the returned list holds the images of this node alone, in
        // drawing order with the topmost last.
        kernel->images.drawn.clear();
        node->DrawImage(p, QRect(0, 0, 20, 20), 0);
        return kernel->images.drawn;
    };
    using V = std::vector<int>;
    EXPECT_EQ(drawn(root.get()), V{3490});
    EXPECT_EQ(drawn(root->Favourites()), V{3490});
    EXPECT_EQ(drawn(folder), (V{2, 3498}));
    // A reference draws the image of its node first and 5 over it. One more image follows when a
    // mark applies: 428 when access is denied, 29 when the node is in the bin or gone. A missing
    // node has no image of its own and starts with 0.
    EXPECT_EQ(drawn(root->Favourites()->GetItem(0)), (V{40, 5}));
    EXPECT_EQ(drawn(root->Favourites()->GetItem(1)), (V{41, 5, 428}));
    EXPECT_EQ(drawn(root->Favourites()->GetItem(2)), (V{42, 5, 29}));
    EXPECT_EQ(drawn(root->Favourites()->GetItem(3)), (V{0, 5, 29})) << "a node that is gone";
    EXPECT_EQ(root->GetImageSize(p, 0), 16);
}

TEST_F(Favourites, ClipboardBytesCarryOneItem) {
    auto root = NewRoot();
    TFavNodeRef* ref = root->Favourites()->AddNode(17, -1);
    ref->SetName("A");
    ref->SetCommand(5);
    // One item in the stored layout, without the bare ids that follow in a whole topic.
    EXPECT_EQ(ref->CopyToClipboard(), Item(1, Cat({Name("A"), Id(17), Command(5)})));
    TFavFolder* f = root->NewFolder();
    f->AddNode(3, -1);
    EXPECT_EQ(f->CopyToClipboard(), Item(2, Cat({Name("Новая папка"), Ref(3)})));
    // The favourites node itself cannot be copied and gives no bytes.
    EXPECT_TRUE(root->Favourites()->CopyToClipboard().empty());

    EXPECT_TRUE(f->PasteFromClipboard(ref->CopyToClipboard()));
    // Unlike AddNode, pasting does not look for an equal id, so reference 3 now stands in the
    // folder twice.
    EXPECT_TRUE(f->PasteFromClipboard(Ref(3)));
    EXPECT_EQ(Dump(f), "Новая папка[#3,A:5,#3]") << "a pasted reference is added even when one is there";
    EXPECT_TRUE(root->Favourites()->PasteFromClipboard(f->CopyToClipboard()));
    // Announces more data than there is: the paste reports failure and leaves the folder as it
    // was, which the next check confirms.
    EXPECT_FALSE(root->Favourites()->PasteFromClipboard(Bytes{1, 200}));
    EXPECT_EQ(Dump(root->Favourites()), "Избранное[A:5,Новая папка[#3,A:5,#3]]");
}

TEST_F(Favourites, ADropLandsByTheRowUnderIt) {
    // Rows as the frame shows them: Все, История (collapsed), Избранное, X, Y, F, Z.
    auto root = NewRoot(true);
    TFavouritesNode* fav = root->Favourites();
    fav->AddNode(1, -1)->SetName("X");
    fav->AddNode(2, -1)->SetName("Y");
    TFavFolder* folder = root->NewFolder();
    folder->SetName("F");
    folder->AddNode(3, -1)->SetName("Z");
    // Listed by hand in display order, since there is no frame here; the row numbers in the cases
    // are indexes into this list, 0 to 6.
    std::vector<TGridNode*> rows{root.get(), root->LastRunned(), fav, fav->GetItem(0), fav->GetItem(1),
                                 folder,     folder->GetItem(0)};
    // Takes rows by reference and reads its size at each call, so the shorter list assigned at the
    // end is used as well.
    auto Place = [&](int row) {
        return FavDropPlace([&](int r) { return rows[r]; }, static_cast<int>(rows.size()), row, root.get());
    };
    enum TWhere { toFav, toFolder, toRoot };
    struct Case {
        const char* what;
        int row;
        TWhere where;
        int index;
    };
    // An index of -1 means the end of the folder. On row 4, reference Y, the drop goes in front of
    // Y at index 1; on row 6 it goes in front of Z in folder F. Row 7 is one past the last, so the
    // search runs upwards and finds F.
    const Case cases[] = {
        {"on a reference: in front of it", 4, toFav, 1},
        {"on a folder: at its end", 5, toFolder, -1},
        {"on the favourites", 2, toFav, -1},
        {"on the history: the nearest folder below (the root row is not searched)", 1, toFav, -1},
        {"below the rows: the nearest folder above", 7, toFolder, -1},
        {"on a reference of another folder", 6, toFolder, 0},
        {"on the root", 0, toRoot, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TFavDropPlace place = Place(c.row);
        // In the order of TWhere, whose values serve as indexes here.
        TFavFolder* const expected[] = {fav, folder, root.get()};
        EXPECT_EQ(place.folder, expected[c.where]);
        EXPECT_EQ(place.index, c.index);
    }
    // With no folder anywhere but the root, the root takes it.
    rows = {root.get(), root->LastRunned()};
    EXPECT_EQ(Place(1).folder, root.get());
}

TEST_F(Favourites, DraggingWithinAFolder) {
    struct Case {
        const char* what;
        double dragged;
        int onto;  // index of the target reference
        std::string after;
    };
    // A node already there is taken out first and then put at the index its target had before.
    // Dragging 1 onto index 2 of 1, 2, 3 leaves 2, 3 and appends 1; dragging 2 onto itself
    // restores the old order. A new node takes nothing out and pushes its target back.
    const Case cases[] = {
        {"A onto C", 1, 2, "Избранное[#2,#3,#1]"},
        {"C onto A", 3, 0, "Избранное[#3,#1,#2]"},
        {"B onto itself", 2, 1, "Избранное[#1,#2,#3]"},
        {"a new node onto B", 7, 1, "Избранное[#1,#7,#2,#3]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto root = NewRoot();
        for (double id : {1, 2, 3}) root->Favourites()->AddNode(id, -1);
        root->Favourites()->AddNode(c.dragged, c.onto);
        EXPECT_EQ(Dump(root->Favourites()), c.after);
    }
}

}  // namespace
}  // namespace kiv
