// The clipboard between two programs on an X server that the test starts: a clipboard object of
// another process of this program is pasted here, and its formats outlive that process through
// the clipboard manager that this test process stands in for.
#include <gtest/gtest.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QClipboard>
#include <QEventLoop>
#include <QMimeData>
#include <QSocketNotifier>
#include <QTimer>
#include <cstdio>

#include "../../../support/SpawnedProcess.h"
#include "rtl/tools/clipboard/ClipboardObject.h"
#include "rtl/tools/streams/ClipboardStream.h"
#include "rtl/tools/objects/ZvSystem.h"

// The X11 platform of both processes keeps caches of font configuration and of its D-Bus session
// for the life of the process.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig\nleak:libdbus-1\n"; }

namespace kiv {
namespace {

constexpr std::string_view kDelayedName = "Kiv Xvfb Delayed", kThirdName = "Kiv Xvfb Third";
const char* const kText = "Текст для всех";

// Text at once, the second format on demand, the third at once.
class TOwnerObject : public TImplements<TInterfacedObject, IClipboardObject> {
public:
    int renders = 0;
    void GetFormats(TClipboardFormatArray& formats) override {
        formats = {CF_UNICODETEXT, RegisterClipboardFormat(kDelayedName), RegisterClipboardFormat(kThirdName)};
    }
    void GetData(uint32_t format, TSmartClipboardStream& stream) override {
        if (format == CF_UNICODETEXT) {
            const std::u16string text = QString::fromUtf8(kText).toStdU16String() + u'\0';
            stream.Write(text.data(), int32_t(text.size() * 2));
        } else if (format == RegisterClipboardFormat(kThirdName)) {
            stream.Write("third", 5);
        }
    }
    void RenderData(uint32_t, TSmartClipboardStream& stream) override {
        ++renders;
        stream.Write("rendered late", 13);
    }
};

// The other process: puts the object on the clipboard, says "ready", and on "quit" ends its event
// loop; then says how often the object rendered.
int RunOwner() {
    int argc = 1;
    char name[] = "clipboard-owner";
    char* argv[] = {name, nullptr};
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    int renders = 0;
    {
        QApplication app(argc, argv);
        ComPtr<TOwnerObject> obj(new TOwnerObject);
        SetClipboardObject(obj.Get());
        QSocketNotifier input(0, QSocketNotifier::Read);
        QObject::connect(&input, &QSocketNotifier::activated, [&] {
            char line[64] = {};
            if (read(0, line, sizeof line - 1) <= 0 || std::string_view(line).starts_with("quit")) app.quit();
        });
        std::printf("ready\n");
        app.exec();
        renders = obj->renders;
        SetClipboardObject(nullptr);
    }
    std::printf("renders %d\n", renders);
    return 0;
}

// The process runs as the owner when the test starts it so.
[[maybe_unused]] const int kOwnerRole = [] {
    if (qEnvironmentVariableIsSet("KIV_CLIPBOARD_OWNER")) std::exit(RunOwner());
    return 0;
}();

xcb_atom_t Atom(xcb_connection_t* c, const char* name) {
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(reply);
    return atom;
}

// Takes the clipboard over from an owner that ends, as the desktop's clipboard manager does: on
// the owner's request to save its targets, every format is copied and this process becomes the
// owner.
class TClipboardManager : public QAbstractNativeEventFilter {
public:
    TClipboardManager() {
        auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
        c_ = x11->connection();
        manager_ = Atom(c_, "CLIPBOARD_MANAGER");
        saveTargets_ = Atom(c_, "SAVE_TARGETS");
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
        window_ = xcb_generate_id(c_);
        xcb_create_window(c_, XCB_COPY_FROM_PARENT, window_, screen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                          screen->root_visual, 0, nullptr);
        xcb_set_selection_owner(c_, window_, manager_, XCB_CURRENT_TIME);
        xcb_get_selection_owner_reply_t* owner =
            xcb_get_selection_owner_reply(c_, xcb_get_selection_owner(c_, manager_), nullptr);
        owned_ = owner && owner->owner == window_;
        free(owner);
        qApp->installNativeEventFilter(this);
    }
    ~TClipboardManager() override {
        qApp->removeNativeEventFilter(this);
        xcb_destroy_window(c_, window_);
        xcb_flush(c_);
    }
    bool Owned() const { return owned_; }
    int saved = 0;

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type != "xcb_generic_event_t") return false;
        auto* event = static_cast<xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7F) != XCB_SELECTION_REQUEST) return false;
        auto* request = reinterpret_cast<xcb_selection_request_event_t*>(event);
        if (request->owner != window_ || request->selection != manager_) return false;
        const xcb_selection_request_event_t copy = *request;
        // Answered from the event loop: reading the owner's formats waits for its answers.
        QTimer::singleShot(0, qApp, [this, copy] { Save(copy); });
        return true;
    }

private:
    void Save(const xcb_selection_request_event_t& request) {
        xcb_atom_t property = XCB_ATOM_NONE;
        if (request.target == saveTargets_) {
            const QMimeData* current = QGuiApplication::clipboard()->mimeData();
            auto* kept = new QMimeData;
            for (const QString& format : current ? current->formats() : QStringList{})
                if (format != "TARGETS" && format != "MULTIPLE" && format != "TIMESTAMP")
                    kept->setData(format, current->data(format));
            QGuiApplication::clipboard()->setMimeData(kept);
            property = request.property;
            ++saved;
        }
        xcb_selection_notify_event_t notify{};
        notify.response_type = XCB_SELECTION_NOTIFY;
        notify.time = request.time;
        notify.requestor = request.requestor;
        notify.selection = request.selection;
        notify.target = request.target;
        notify.property = property;
        xcb_send_event(c_, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&notify));
        xcb_flush(c_);
    }

    xcb_connection_t* c_ = nullptr;
    xcb_window_t window_ = 0;
    xcb_atom_t manager_ = XCB_ATOM_NONE, saveTargets_ = XCB_ATOM_NONE;
    bool owned_ = false;
};

// The next line of the process's output, while this process goes on serving its own events.
bool ReadLineServing(kivtest::TSpawnedProcess& process, std::string& line) {
    QEventLoop loop;
    QSocketNotifier ready(process.OutputFd(), QSocketNotifier::Read);
    QObject::connect(&ready, &QSocketNotifier::activated, &loop, &QEventLoop::quit);
    bool expired = false;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, [&] {
        expired = true;
        loop.quit();
    });
    deadline.start(20000);
    while (!process.ReadLine(line, std::chrono::milliseconds(0))) {
        if (process.AtEnd() || expired) return false;
        loop.exec();
    }
    return true;
}

class ClipboardXvfbTest : public ::testing::Test {
protected:
    // Starts an owner and waits until its object is on the clipboard.
    void StartOwner(kivtest::TSpawnedProcess& owner) {
        char self[4096] = {};
        ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
        ASSERT_TRUE(owner.Start({self}, {"KIV_CLIPBOARD_OWNER=1", "QT_QPA_PLATFORM=xcb", "DISPLAY=" + display_,
                                         "XDG_RUNTIME_DIR=" + folder_.Path()}));
        std::string line;
        ASSERT_TRUE(ReadLineServing(owner, line));
        ASSERT_EQ(line, "ready");
    }
    // Ends the owner; the number of renders it reports.
    int QuitOwner(kivtest::TSpawnedProcess& owner) {
        EXPECT_TRUE(owner.WriteLine("quit"));
        std::string line, last;
        while (ReadLineServing(owner, line)) last = line;
        EXPECT_EQ(owner.Reap(), 0);
        int renders = -1;
        std::sscanf(last.c_str(), "renders %d", &renders);
        return renders;
    }
    static QByteArray Format(std::string_view name) {
        QBuffer stream;
        GetClipboardMemoryStream(RegisterClipboardFormat(name), stream);
        return stream.data();
    }

    kivtest::TTempFolder folder_;
    kivtest::TSpawnedProcess xvfb_;
    std::string display_;
};

TEST_F(ClipboardXvfbTest, AnotherProcessPastesTheObjectAndItsFormatsOutliveIt) {
    ASSERT_TRUE(xvfb_.Start({"Xvfb", "-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "640x480x24"}));
    std::string number;
    ASSERT_TRUE(xvfb_.ReadLine(number)) << "Xvfb did not start";
    display_ = ":" + number;
    qputenv("DISPLAY", QByteArray::fromStdString(display_));
    qputenv("QT_QPA_PLATFORM", "xcb");
    qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(folder_.Path()));
    int argc = 1;
    char name[] = "clipboard-reader";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    TClipboardManager manager;
    ASSERT_TRUE(manager.Owned());

    // Pasted while the owner runs, then kept after it ended.
    {
        kivtest::TSpawnedProcess owner;
        StartOwner(owner);
        const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
        ASSERT_TRUE(mime);
        const QStringList formats = mime->formats();
        for (const char* type :
             {"text/plain;charset=utf-8", "application/x-kiv-kiv-xvfb-delayed", "application/x-kiv-kiv-xvfb-third"})
            EXPECT_TRUE(formats.contains(type)) << type << " in " << formats.join(' ').toStdString();
        EXPECT_EQ(mime->data("text/plain"), QByteArray(kText));
        EXPECT_EQ(GetRawClipboardText(), kText);
        EXPECT_EQ(Format(kDelayedName), "rendered late");
        EXPECT_EQ(Format(kDelayedName), "rendered late");
        EXPECT_EQ(Format(kThirdName), "third");
        EXPECT_EQ(QuitOwner(owner), 1);
        EXPECT_EQ(manager.saved, 1);
        EXPECT_EQ(Format(kDelayedName), "rendered late");
        EXPECT_EQ(GetRawClipboardText(), kText);
    }
    // Never pasted: rendered once as the owner ends, and kept.
    {
        kivtest::TSpawnedProcess owner;
        StartOwner(owner);
        EXPECT_EQ(QuitOwner(owner), 1);
        EXPECT_EQ(manager.saved, 2);
        EXPECT_EQ(Format(kDelayedName), "rendered late");
        EXPECT_EQ(Format(kThirdName), "third");
    }
}

}  // namespace
}  // namespace kiv
