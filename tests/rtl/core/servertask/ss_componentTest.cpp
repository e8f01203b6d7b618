/*
 * Tests server-task components, the block that carries one over the clipboard, and undo by
 * snapshots. Components are owned by a root object but named within a container, so naming and
 * lifetime are checked apart. The block tests write a component, compare the exact bytes, read
 * them back, and then feed in damaged variants. In the undo tests the object announces each change
 * before making it, and the buffer must bring back whole states in both directions.
 */
#include "rtl/core/servertask/ss_component.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QClipboard>

#include "../../../QtTestApp.h"
#include "ServerTaskDoubles.h"
#include "rtl/core/objects/CoreObjects.h"
#include "rtl/tools/streams/ClipboardStream.h"

namespace kiv {
namespace {

using test::TTaskComponent;

// Two containers in one task root; a and b placed in the first, c in the second.
class ServerTaskComponentTest : public ::testing::Test {
protected:
    // Declared before the containers and components because their initializers use it. It owns the
    // components, so the tests never delete them.
    QObject root;
    QObject first{&root}, second{&root};
    TTaskComponent* a = Place("a", &first);
    TTaskComponent* b = Place("b", &first);
    TTaskComponent* c = Place("c", &second);

    // The container is set before the name, since a name is checked against that container; the
    // other way round the first name would go unchecked.
    TTaskComponent* Place(const std::string& name, QObject* container) {
        auto* t = new TTaskComponent(&root);
        t->SetComponentParent(container);
        t->SetName(name);
        return t;
    }
};

TEST_F(ServerTaskComponentTest, NamesAreUniqueAmongTheChildrenOfTheContainer) {
    const struct {
        const char* name;
        bool raises;
    } cases[] = {
        {"b", true},   // another child of the same container
        {"a", false},  // its own name
        {"c", false},  // a child of another container
        {"B", false},  // compared case-sensitively
        {"", false},   // an empty name is never checked
        {"new", false},
    };
    for (const auto& k : cases) {
        // Each row starts again from "a", so the rename accepted in one row does not affect the
        // next.
        a->SetName("a");
        if (k.raises) {
            try {
                a->SetName(k.name);
                ADD_FAILURE() << k.name << " was accepted";
            } catch (const Exception& e) {
                EXPECT_EQ(e.Message(), std::string("Имя ") + k.name + " уже используется");
            }
            EXPECT_EQ(a->Name(), "a") << "the old name stays";
        } else {
            EXPECT_NO_THROW(a->SetName(k.name)) << k.name;
            EXPECT_EQ(a->Name(), k.name);
        }
    }
}

TEST_F(ServerTaskComponentTest, AChildOfTheContainerItselfCountsAndNamesAreNotIdentifiers) {
    // Not a component, just a QObject child of the container, yet its object name is taken too.
    QObject plain(&first);
    plain.setObjectName("own");
    EXPECT_THROW(a->SetName("own"), Exception);
    // No identifier check: any text is a name.
    EXPECT_NO_THROW(a->SetName("имя с пробелом"));
    // Without a container nothing is checked.
    a->SetComponentParent(nullptr);
    // Component b still has this name in the first container, but a no longer belongs there.
    EXPECT_NO_THROW(a->SetName("b"));
}

TEST_F(ServerTaskComponentTest, EqualizeIDTakesTheNumberOnlyFromADesignerOwner) {
    // The owner here is a plain QObject, which cannot hand out numbers, so 5 stays and the
    // component does not count as equalized.
    a->Init(nullptr, 5);
    a->EqualizeID();
    EXPECT_EQ(a->GetID(), 5);
    EXPECT_FALSE(a->IsEqualized());

    test::TNumberingDesigner designer;
    auto* owned = new TTaskComponent(&designer);
    owned->Init(nullptr, 5);
    owned->EqualizeID();
    EXPECT_EQ(owned->GetID(), 100);
    EXPECT_TRUE(owned->IsEqualized());
    // Being equalized already does not stop a second call: it takes the designer's next number,
    // 101 after 100.
    owned->EqualizeID();
    EXPECT_EQ(owned->GetID(), 101);
}

TEST_F(ServerTaskComponentTest, SetDefaultsClearsTheNameAndReferencesOnlyCount) {
    a->SetDefaults();
    EXPECT_EQ(a->Name(), "");
    ComPtr<ISSComponent> ref = QueryObject<ISSComponent>(a);
    ASSERT_TRUE(ref);
    EXPECT_EQ(a->GetRefCount(), 1);
    ref.Reset();
    EXPECT_EQ(a->GetRefCount(), 0);  // still alive: the root frees it
    // SetDefaults cleared the name but left the container as it was.
    EXPECT_EQ(a->GetComponentParent(), &first);
}

// The block of a component of type 7, number 9, named "a".
const std::vector<uint8_t> kBlock = {1, 28, 7, 0, 0, 0, 9, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0,  0,
                                     3, 0,  0, 0, 4, 0, 0, 0, 5, 0, 0, 0, 2, 3, 1, 1, 'a'};

TEST_F(ServerTaskComponentTest, TheClipboardBlockHoldsTheHeaderAndTheComponentStream) {
    a->Init(nullptr, 9);
    // The layout is tag, length, data. Tag 1 has 28 bytes, seven little-endian 32-bit values: type
    // 7, number 9, bounds 1 to 4, options 5. Tag 2 has 3 bytes, the component's own stream: tag 1,
    // length 1, 'a'.
    EXPECT_EQ(StoreSSComponentBlock(*a), kBlock);
    const TSSComponentBlock back = ReadSSComponentBlock(kBlock);
    EXPECT_EQ(back.header.type_id, 7);
    EXPECT_EQ(back.header.id, 9);
    EXPECT_EQ(back.header.bounds.Bottom, 4);
    EXPECT_EQ(back.header.options, 5u);
    EXPECT_EQ(back.content, (std::vector<uint8_t>{1, 1, 'a'}));

    // Cleared first so that the empty result below shows that a null component places nothing.
    testing::App().clipboard()->clear();
    CopySSComponentToClipboard(nullptr);
    EXPECT_EQ(CF_ServerTaskComponents(), RegisterClipboardFormat("ServerTaskComponents"));
    QBuffer none;
    GetClipboardMemoryStream(CF_ServerTaskComponents(), none);
    EXPECT_TRUE(none.data().isEmpty());
    CopySSComponentToClipboard(a);
    QBuffer placed;
    GetClipboardMemoryStream(CF_ServerTaskComponents(), placed);
    EXPECT_EQ(std::vector<uint8_t>(placed.data().begin(), placed.data().end()), kBlock);
}

TEST(ServerTaskComponentBlock, ABlockFromElsewhereIsCheckedBeforeItIsRead) {
    // Makes item 1 alone: the tag, the given length, and that many zero bytes.
    auto header = [](uint8_t size) {
        std::vector<uint8_t> b{1, size};
        b.resize(2 + size);
        return b;
    };
    std::vector<uint8_t> shortHeader = header(27), longHeader = header(29), noContent = header(28);
    // Adds an empty item 2, which leaves the header length as the one thing wrong. noContent keeps
    // the right length and goes without item 2.
    for (auto* b : {&shortHeader, &longHeader}) b->insert(b->end(), {2, 0});
    std::vector<uint8_t> wrongFirst = kBlock;
    wrongFirst[0] = 3;
    std::vector<uint8_t> wrongSecond = kBlock;
    // Item 1 takes 2 + 28 bytes, so index 30 is the tag of item 2.
    wrongSecond[30] = 4;
    // Item 2 still claims 3 bytes, but 2 are left.
    std::vector<uint8_t> cut(kBlock.begin(), kBlock.end() - 1);
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {{"empty", {}},
                 {"27-byte header", shortHeader},
                 {"29-byte header", longHeader},
                 {"no item 2", noContent},
                 {"first item not 1", wrongFirst},
                 {"second item not 2", wrongSecond},
                 {"cut short", cut}};
    for (const auto& k : cases) EXPECT_THROW(ReadSSComponentBlock(k.bytes), TaggedReaderException) << k.what;
}

class SnapshotUndoTest : public ::testing::Test {
protected:
    TUndoBuffer buffer;
    test::TBufferHolder holder;
    // Declared after the holder, whose address it takes. The holder's buffer is null until a test
    // sets it.
    test::TSnapObject object{&holder};
    struct State {
        std::string text;
        int32_t number;
        int32_t child;
        bool operator==(const State&) const = default;
    };
    State Now() const { return {object.text, object.number, object.childValue}; }
};

TEST_F(SnapshotUndoTest, UndoAndRedoRestoreWholeStates) {
    object.SetText("one", &buffer);
    object.SetNumber(2, &buffer);
    const State afterFirst{"one", 0, 0}, afterSecond{"one", 2, 0};
    ASSERT_EQ(Now(), afterSecond);
    // Takes back the number and keeps the text, since the state recorded before SetNumber already
    // had "one".
    buffer.Undo();
    EXPECT_EQ(Now(), afterFirst);
    buffer.Undo();
    EXPECT_EQ(Now(), (State{"", 0, 0}));
    buffer.Redo();
    EXPECT_EQ(Now(), afterFirst);
    // No announcement followed the number change, yet the state with 2 must come back.
    buffer.Redo();
    EXPECT_EQ(Now(), afterSecond);
}

TEST_F(SnapshotUndoTest, TheHolderNamesTheBufferAndAChildRecordsTheWholeObject) {
    // Without a buffer given and none from the holder: changes are made without undo.
    object.SetText("x", nullptr);
    EXPECT_FALSE(buffer.CanUndo());
    holder.buffer = &buffer;
    // Again no buffer is passed, but now the holder supplies one, so the change from "x" to "y" is
    // recorded.
    object.SetText("y", nullptr);
    EXPECT_TRUE(buffer.CanUndo());

    test::TSnapObject alone{nullptr};
    EXPECT_TRUE(alone.BeforePropertyChanged("Text", nullptr));  // no holder: nothing recorded

    // The child announces for its parent object, so undo covers the object's whole state:
    // childValue goes from 4 back to 0, and "y" from the earlier change stays.
    TInspectableSnapshortChild child(&object);
    EXPECT_TRUE(child.BeforePropertyChanged("Value", nullptr));
    object.childValue = 4;
    buffer.Undo();
    EXPECT_EQ(Now(), (State{"y", 0, 0}));
    buffer.Redo();
    EXPECT_EQ(Now(), (State{"y", 0, 4}));
}

TEST_F(SnapshotUndoTest, StoreAsWritesANonEmptyFormUnderItsTag) {
    TMemoryTaggedWriter empty;
    object.StoreAs(5, empty);
    // With all values at their defaults Store writes no items, and then the tag 5 is left out as
    // well.
    EXPECT_TRUE(empty.ToByteArray().empty());
    object.number = 1;
    TMemoryTaggedWriter w;
    object.StoreAs(5, w);
    // The last six bytes are the stored form: tag 2, length 4, and 1 as a little-endian number.
    // The text is empty, so there is no item 1.
    EXPECT_EQ(w.ToByteArray(), (std::vector<uint8_t>{5, 0, 202, 6, 2, 4, 1, 0, 0, 0}));
}

}  // namespace
}  // namespace kiv
