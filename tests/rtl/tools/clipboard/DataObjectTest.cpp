/*
 * Drives a drag-and-drop data object that collects file paths and prepares the files only when
 * their list is first asked for. A scripted subclass decides what each preparation answers, and
 * the tests follow the object from collecting to ready or failed and back through Clear. Asking
 * data() for the URI list is what triggers the preparation, so the state checks stand after such a
 * call. Failures come out as an empty answer and a line in the temporary log, while calls made in
 * the wrong state raise an assertion.
 */
#include "rtl/tools/clipboard/DataObject.h"

#include <gtest/gtest.h>

#include <QDrag>
#include <QUrl>
#include <QWidget>
#include <functional>

#include "../../../QtTestApp.h"
#include "../TempLog.h"
#include "rtl/tools/errors/Bugs.h"

namespace kiv {
namespace {

// The preparation answers from a script: false as often as asked, then true; or it raises.
class TScriptedDataObject : public TDataObject {
public:
    // Ready at the first call unless a test replaces it; it may also throw or change the object
    // while it runs.
    std::function<bool()> prepare = [] { return true; };
    int calls = 0;

protected:
    bool PrepareFiles() override {
        ++calls;
        return prepare();
    }
};

class DataObjectTest : public ::testing::Test {
protected:
    // The call is made for its effect: widgets and drags need an application object.
    void SetUp() override { testing::App(); }
    test::TempLog log_;
    std::string Log() const { return test::TempLog::Read(log_.LogFolder() + "Kiv.log"); }
    // Passes only if f raises EAssertionFailed with a message that starts with the given word;
    // rfind with position 0 tests just the beginning. An exception of another type leaves the
    // helper and fails the test.
    static void ExpectIllegalState(const std::function<void()>& f) {
        try {
            f();
            ADD_FAILURE() << "no assertion";
        } catch (const EAssertionFailed& e) {
            EXPECT_EQ(e.Message().rfind("IllegalStateException", 0), 0u) << e.Message();
        }
    }
};

TEST_F(DataObjectTest, FileListOfTwoPathsByteForByte) {
    TScriptedDataObject obj;
    obj.AddFile("/a");
    obj.AddFile("/bc");
    obj.AddFile("/d e/ё");
    // Each path becomes a file URL ended by CR LF, the last one included. The space turns into %20
    // and the letter ё into its two UTF-8 bytes, %D1%91.
    EXPECT_EQ(obj.data("text/uri-list"), QByteArray("file:///a\r\nfile:///bc\r\nfile:///d%20e/%D1%91\r\n"));
    EXPECT_EQ(obj.State(), TDataObject::dsReady);
    EXPECT_EQ(obj.calls, 1);
    obj.data("text/uri-list");
    EXPECT_EQ(obj.calls, 1);  // ready: not prepared again
}

TEST_F(DataObjectTest, PreparationIsAskedAgainUntilTheFilesAreReady) {
    TScriptedDataObject obj;
    obj.AddFile("/a");
    int answers = 0;
    // The first call answers false, the second adds /b and answers false, the third answers true:
    // three calls, and the path added on the way is in the list.
    obj.prepare = [&] {
        ++answers;
        if (answers == 2) obj.AddFile("/b");  // still collecting while preparing
        return answers > 2;
    };
    EXPECT_EQ(obj.data("text/uri-list"), QByteArray("file:///a\r\nfile:///b\r\n"));
    EXPECT_EQ(obj.calls, 3);
    EXPECT_EQ(obj.State(), TDataObject::dsReady);
}

TEST_F(DataObjectTest, StatesAndTheirAssertions) {
    TScriptedDataObject obj;
    EXPECT_EQ(obj.State(), TDataObject::dsCollecting);
    // Clear is refused while still collecting; it is the way back from the ready and failed states
    // only.
    ExpectIllegalState([&] { obj.Clear(); });
    obj.AddFile("/a");
    obj.data("text/uri-list");
    ASSERT_EQ(obj.State(), TDataObject::dsReady);
    ExpectIllegalState([&] { obj.AddFile("/b"); });
    // Drops the collected names too, so the next round starts from an empty list.
    obj.Clear();
    EXPECT_EQ(obj.State(), TDataObject::dsCollecting);
    EXPECT_TRUE(obj.FileNames().empty());
    // No paths: ready, but nothing to offer.
    EXPECT_TRUE(obj.data("text/uri-list").isEmpty());
    EXPECT_EQ(obj.State(), TDataObject::dsReady);
}

TEST_F(DataObjectTest, FailedPreparationRefusesUntilClear) {
    TScriptedDataObject obj;
    obj.AddFile("/a");
    obj.prepare = []() -> bool { throw Exception("нет связи"); };
    // The exception doesn't reach the caller, which may be a drop target: it gets empty data, and
    // the message goes to the log.
    EXPECT_TRUE(obj.data("text/uri-list").isEmpty());
    EXPECT_EQ(obj.State(), TDataObject::dsFailed);
    EXPECT_EQ(test::Count(Log(), "IDataObject.GetData exception: нет связи"), 1u);
    // The script would succeed now, yet the count stays at 1: a failed object doesn't prepare
    // again before Clear.
    obj.prepare = [] { return true; };
    EXPECT_TRUE(obj.data("text/uri-list").isEmpty());
    EXPECT_EQ(obj.calls, 1);
    ExpectIllegalState([&] { obj.AddFile("/b"); });
    obj.Clear();
    obj.AddFile("/b");
    EXPECT_EQ(obj.data("text/uri-list"), QByteArray("file:///b\r\n"));
}

TEST_F(DataObjectTest, PreparationThatNeverEndsIsGivenUp) {
    TScriptedDataObject obj;
    obj.AddFile("/a");
    obj.prepare = [] { return false; };
    // With a limit of zero the object gives up without making the test wait; the limit also
    // appears in the logged message.
    obj.SetPreparationLimit(std::chrono::milliseconds(0));
    EXPECT_TRUE(obj.data("text/uri-list").isEmpty());
    EXPECT_EQ(obj.State(), TDataObject::dsFailed);
    EXPECT_EQ(test::Count(Log(), "IDataObject.GetData: the files were not ready in 0 ms"), 1u);
}

TEST_F(DataObjectTest, OnlyTheFileListIsOffered) {
    TScriptedDataObject obj;
    obj.AddFile("/a");
    EXPECT_EQ(obj.formats(), QStringList{"text/uri-list"});
    // (Qt itself answers text/plain from the file list, after asking for it.)
    EXPECT_FALSE(obj.hasFormat("text/plain"));
    for (const char* other : {"text/html", "application/octet-stream", "application/x-kiv-html-format"}) {
        EXPECT_FALSE(obj.hasFormat(other));
        EXPECT_TRUE(obj.data(other).isEmpty());
    }
    EXPECT_EQ(obj.calls, 0);  // refused before any preparation
}

// There is a single entry, so a request for two fails and leaves it in place. Skip only answers
// whether that many entries are left and doesn't use them up: after Skip(1) the entry can still be
// fetched with Next(1). Once fetched, both calls fail until Reset.
TEST_F(DataObjectTest, EnumeratorHandsOutItsEntryOncePerReset) {
    TDataObject::TFormatEnumerator e;
    QString format;
    EXPECT_FALSE(e.Next(2, format));
    EXPECT_TRUE(e.Skip(1));
    EXPECT_FALSE(e.Skip(2));
    ASSERT_TRUE(e.Next(1, format));
    EXPECT_EQ(format, "text/uri-list");
    EXPECT_FALSE(e.Next(1, format));
    EXPECT_FALSE(e.Skip(1));
    e.Reset();
    EXPECT_TRUE(e.Next(1, format));
}

TEST_F(DataObjectTest, DragCarriesTheObjectToItsTarget) {
    QWidget source;
    // On the heap because QDrag takes ownership of its MIME data and deletes it.
    auto* obj = new TScriptedDataObject;
    obj->AddFile("/tmp/x");
    QDrag drag(&source);
    drag.setMimeData(obj);  // the drag owns it
    // What a drop target asks of the drag's data.
    const QMimeData* carried = drag.mimeData();
    EXPECT_EQ(carried->formats(), QStringList{"text/uri-list"});
    ASSERT_TRUE(carried->hasUrls());
    // Reading the URLs fetches the list and so runs the preparation; the object is ready before
    // the drag itself begins.
    EXPECT_EQ(carried->urls(), QList<QUrl>{QUrl("file:///tmp/x")});
    EXPECT_EQ(obj->State(), TDataObject::dsReady);
    drag.exec(Qt::CopyAction);  // the offscreen platform ends the drag at once
}

}  // namespace
}  // namespace kiv
