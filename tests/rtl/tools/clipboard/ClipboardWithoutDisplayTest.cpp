// The clipboard units in a program without a display: nothing is placed, the failures that the
// clipboard units report are logged or raised, and every read answers empty.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "../TempLog.h"
#include "rtl/tools/clipboard/ClipboardObject.h"
#include "rtl/tools/streams/ClipboardStream.h"
#include "rtl/tools/objects/ZvSystem.h"

namespace kiv {
namespace {

// Names one format but supplies no bytes for it, which is enough for a test in which the placing
// itself has to fail.
class TNoFormats : public TImplements<TInterfacedObject, IClipboardObject> {
public:
    void GetFormats(TClipboardFormatArray& formats) override { formats = {CF_UNICODETEXT}; }
    void GetData(uint32_t, TSmartClipboardStream&) override {}
    void RenderData(uint32_t, TSmartClipboardStream&) override {}
};

class ClipboardWithoutDisplayTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // QCoreApplication keeps references to argc and argv, so they are static and last as long
        // as the application object does.
        static int argc = 1;
        static char name[] = "no-display";
        static char* argv[] = {name, nullptr};
        // A core application has no GUI part and so no clipboard, which is the condition that
        // these tests need.
        static QCoreApplication* app = new QCoreApplication(argc, argv);
        (void)app;
    }
    test::TempLog log_;
    // Reads the whole log each time, so counts add up within a test; the fixture gives the next
    // test a new folder.
    std::string Log() const { return test::TempLog::Read(log_.LogFolder() + "Kiv.log"); }
};

TEST_F(ClipboardWithoutDisplayTest, TextLogsThatTheClipboardCannotBeOpened) {
    AppendClipboardText("a");
    ReplaceClipboardText("b");
    EXPECT_EQ(test::Count(Log(), "(SetClipboardText()): НЕВОЗМОЖНО ОТКРЫТЬ CLIPBOARD: no clipboard"), 2u);
    AppendClipboardHtml("<b>x</b>");  // the other operations stay silent
    ClearClipboard();
    // Still the two lines from above, so neither the HTML call nor the clearing added one.
    EXPECT_EQ(test::Count(Log(), "НЕВОЗМОЖНО"), 2u);
}

TEST_F(ClipboardWithoutDisplayTest, AnObjectCannotBeTaken) {
    ComPtr<TNoFormats> obj(new TNoFormats);
    try {
        SetClipboardObject(obj.Get());
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Невозможно открыть буффер обмена");
    }
    // Passing null needs no clipboard: an exception here would fail the test.
    SetClipboardObject(nullptr);
    EXPECT_FALSE(IsClipboardObjectActive(obj.Get()));
}

TEST_F(ClipboardWithoutDisplayTest, ReadsAnswerEmpty) {
    EXPECT_EQ(GetRawClipboardText(), "");
    EXPECT_EQ(GetClipboardAnsiText(), "");
    char buffer[1];
    // Even a request for zero bytes answers false when there is nothing to read.
    EXPECT_FALSE(GetClipboardMemoryBuffer(CF_UNICODETEXT, buffer, 0));
    TClipboardTaggedReader reader(CF_UNICODETEXT);
    EXPECT_TRUE(reader.IsEmpty());
    // An empty reader answers tag 0 instead of raising.
    EXPECT_EQ(reader.NextTag(), 0u);
}

}  // namespace
}  // namespace kiv
