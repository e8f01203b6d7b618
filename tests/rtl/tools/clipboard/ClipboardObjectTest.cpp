/*
 * Runs an object that offers several clipboard formats against the real Qt clipboard of the shared
 * test application. The fake object hands out ready bytes or leaves a format empty, and an empty
 * format is rendered later, when somebody reads it. The tests place the object with
 * SetClipboardObject, read back through GetClipboardMemoryStream, and compare bytes, render counts
 * and reference counts. The active object is state of the whole process, so the order of the Set,
 * Destroyed and Read calls within a test matters.
 */
#include "rtl/tools/clipboard/ClipboardObject.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QMimeData>
#include <map>

#include "../../../QtTestApp.h"
#include "../../intf/InterfaceTable.h"
#include "rtl/tools/errors/Bugs.h"
#include "rtl/tools/streams/ClipboardStream.h"
#include "rtl/tools/objects/ZvSystem.h"

namespace kiv {
namespace {

// Offers its formats with the bytes it was given; an empty text asks for rendering, which counts.
class TTestClipboardObject : public TImplements<TInterfacedObject, IClipboardObject> {
public:
    std::vector<std::pair<uint32_t, QByteArray>> formats;
    std::map<uint32_t, int> renders;

    void GetFormats(TClipboardFormatArray& out) override {
        for (const auto& f : formats) out.push_back(f.first);
    }
    void GetData(uint32_t format, TSmartClipboardStream& stream) override {
        // An entry with empty bytes writes nothing, and the stream left empty is what marks the
        // format for later rendering.
        for (const auto& f : formats)
            if (f.first == format) stream.Write(f.second.constData(), int32_t(f.second.size()));
    }
    void RenderData(uint32_t format, TSmartClipboardStream& stream) override {
        // Counted per format, so a test can tell a second rendering of one format from a first
        // rendering of another.
        ++renders[format];
        const QByteArray data = "rendered " + QByteArray::number(format);
        stream.Write(data.constData(), int32_t(data.size()));
    }
};

class ClipboardObjectTest : public ::testing::Test {
protected:
    // The clipboard outlives a single test, so contents left by the previous one are removed
    // first.
    void SetUp() override { testing::App().clipboard()->clear(); }
    static QByteArray Read(uint32_t format) {
        QByteArray data(64, '\0');
        QBuffer stream;
        GetClipboardMemoryStream(format, stream);
        return stream.data();
    }
    const uint32_t a = RegisterClipboardFormat("Kiv Object A"), b = RegisterClipboardFormat("Kiv Object B"),
                   c = RegisterClipboardFormat("Kiv Object C");
};

TEST_F(ClipboardObjectTest, ThreeFormatsWithTheSecondRenderedOnceWhenPasted) {
    ComPtr<TTestClipboardObject> obj(new TTestClipboardObject);
    obj->formats = {{a, "first"}, {b, ""}, {c, "third"}};
    ReplaceClipboardText("old");
    SetClipboardObject(obj.Get());
    EXPECT_TRUE(IsClipboardObjectActive(obj.Get()));
    EXPECT_EQ(GetRawClipboardText(), "");  // emptied first
    const QStringList offered = QGuiApplication::clipboard()->mimeData()->formats();
    EXPECT_EQ(offered, (QStringList{"application/x-kiv-kiv-object-a", "application/x-kiv-kiv-object-b",
                                    "application/x-kiv-kiv-object-c"}));
    EXPECT_TRUE(obj->renders.empty());
    EXPECT_EQ(Read(a), "first");
    EXPECT_EQ(Read(b), "rendered " + QByteArray::number(b));
    EXPECT_EQ(Read(b), "rendered " + QByteArray::number(b));
    EXPECT_EQ(Read(c), "third");
    EXPECT_EQ(obj->renders, (std::map<uint32_t, int>{{b, 1}}));
}

TEST_F(ClipboardObjectTest, NilDropsTheReferenceAndLeavesTheClipboard) {
    ComPtr<TTestClipboardObject> obj(new TTestClipboardObject);
    obj->formats = {{a, "kept"}, {b, ""}};
    SetClipboardObject(obj.Get());
    // Taken while the clipboard still holds its reference; after the nil call exactly one less
    // must remain, which is the reference of obj itself.
    const int held = obj->RefCount();
    SetClipboardObject(nullptr);
    EXPECT_FALSE(IsClipboardObjectActive(obj.Get()));
    EXPECT_EQ(obj->RefCount(), held - 1);
    EXPECT_EQ(Read(a), "kept");
    EXPECT_TRUE(Read(b).isEmpty());  // nobody left to render it
    EXPECT_TRUE(obj->renders.empty());
}

TEST_F(ClipboardObjectTest, ActiveIsTheVeryObjectAndDestroyedForgetsOnlyIt) {
    ComPtr<TTestClipboardObject> first(new TTestClipboardObject), second(new TTestClipboardObject);
    first->formats = {{a, "1"}};
    second->formats = {{b, ""}};
    SetClipboardObject(first.Get());
    // The second object was never placed, so reporting its destruction must not disturb the first,
    // which stays active.
    ClipboardObjectDestroyed(second.Get());
    EXPECT_TRUE(IsClipboardObjectActive(first.Get()));
    EXPECT_FALSE(IsClipboardObjectActive(second.Get()));
    EXPECT_FALSE(IsClipboardObjectActive(nullptr));
    // Placing another object replaces the whole offer: format a of the first object is gone, not
    // merged with b.
    SetClipboardObject(second.Get());
    EXPECT_TRUE(Read(a).isEmpty());
    EXPECT_TRUE(IsClipboardObjectActive(second.Get()));
    // The object is still alive here; the call alone makes the clipboard forget it, so the pending
    // format b can no longer be rendered and reads empty.
    ClipboardObjectDestroyed(second.Get());
    EXPECT_FALSE(IsClipboardObjectActive(second.Get()));
    EXPECT_TRUE(Read(b).isEmpty());
}

TEST_F(ClipboardObjectTest, SmartStreamCollectsBytesAndCountsNothing) {
    TSmartClipboardStream stream;
    // Both calls answer the same constant, so a caller that pairs them can never bring this stack
    // object to a count of zero.
    EXPECT_EQ(stream.AddRef(), ~0u);
    EXPECT_EQ(stream.Release(), ~0u);
    // Starts non-null to show that a refused query overwrites the pointer with null.
    void* out = &stream;
    EXPECT_EQ(stream.QueryInterface(IOutputStream::IID, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    EXPECT_TRUE(stream.Write("ab", 2));
    EXPECT_TRUE(stream.Write("c", 1));
    // A negative length is refused and adds nothing: the collected bytes below are still the three
    // of the two good writes.
    EXPECT_FALSE(stream.Write("c", -1));
    EXPECT_TRUE(stream.Close());
    EXPECT_EQ(stream.Bytes(), "abc");
}

// The interfaces keep their identities and their operations.
TEST(ClipboardInterfaces, EveryInterfaceHasItsIdentityAndOperationCount) {
    using test::Row;
    test::ExpectRows({
        Row<ITreeHtmlGetter, IUnknown>("ITreeHtmlGetter", 4, "{1890E3A6-7E9A-4E84-B50E-D2DB1933C952}", 4),
        Row<IClipboardObject, IUnknown>("IClipboardObject", 3, nullptr, 3),
    });
}

}  // namespace
}  // namespace kiv
