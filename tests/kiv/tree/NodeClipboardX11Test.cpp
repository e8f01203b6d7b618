// Two processes of this program on one X display (an Xvfb of the test's own): the first copies a
// node's formats, offering the whole-node block only on request; the second reads the header,
// the text and the block the first renders when asked. The helpers are this test program run
// again with a role in its environment; without one they do nothing.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "../../QtTestApp.h"
#include "kiv/tree/NodeClipboard.h"
#include "platform/clip/Clipboard.h"

namespace kiv {
namespace {

// Drives a clipboard transfer between real processes and judges it by what they print.
// ASecondProcessPastesWhatTheFirstCopied starts a private X server, then runs this binary twice
// with kRole set and a filter naming one helper. The copy helper puts its formats on the
// clipboard, prints "ready" and stays in its event loop; the paste helper reads them and prints
// what it got. The order matters: an X selection is served by its living owner, so the paster
// starts after "ready" and the copier is killed after the paster has finished.
constexpr char kRole[] = "KIV_CLIP_ROLE";
const QByteArray kWhole = "whole-node block rendered on request";

bool Role(const char* role) {
    const char* value = std::getenv(kRole);
    return value && std::string(value) == role;
}

QApplication* XApp() {
    // QApplication keeps references to argc and argv, so they are static and outlive this call.
    static int argc = 1;
    static char name[] = "clip";
    static char* argv[] = {name, nullptr};
    return new QApplication(argc, argv);
}

TEST(NodeClipboardX11Helper, Copy) {
    if (!Role("copy")) GTEST_SKIP() << "a helper of ASecondProcessPastesWhatTheFirstCopied";
    // Made after the role check, since a process can hold one application object and an ordinary
    // run of the tests has its own.
    QApplication* app = XApp();
    TNodeClipboardHeader h;
    h.mode = kClipCopy;
    h.nodeID = 4321;
    h.flags = kClipHasChildren;
    h.source = SourceDatabaseName("host", "db");
    platform::clip::TClipSession session;
    std::string error;
    ASSERT_TRUE(session.Open(false, error)) << error;
    QString text = NodeClipboardText(4321, "Узел");
    // QString::size counts UTF-16 units, so [4321] "Узел" is 13 units and 26 bytes; the two zero
    // bytes added next are the terminator that CF_UNICODETEXT requires.
    QByteArray unicode(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    unicode.append(2, '\0');
    session.Put(platform::clip::CF_UNICODETEXT, unicode);
    session.Put(NodeDataFormat(), EncodeNodeClipboardHeader(h));
    session.PutDelayed(WholeNodeFormat(), [](uint32_t, QByteArray& data) {
        data = kWhole;
        return true;
    });
    ASSERT_TRUE(session.Close(error)) << error;
    std::printf("ready\n");
    // Stdout is a pipe here and so block-buffered; without the flush "ready" would stay in the
    // buffer while exec runs.
    std::fflush(stdout);
    // Serves the clipboard until the test ends it (or 30 s pass).
    QTimer::singleShot(30000, app, &QCoreApplication::quit);
    app->exec();
}

TEST(NodeClipboardX11Helper, Paste) {
    if (!Role("paste")) GTEST_SKIP() << "a helper of ASecondProcessPastesWhatTheFirstCopied";
    XApp();
    const TNodeClipboardOffer offer = ReadNodeClipboardOffer();
    QByteArray whole;
    platform::clip::ReadFormat(WholeNodeFormat(), whole);
    std::printf("node=%.0f mode=%d flags=%u source=%s\ntext=%s\nwhole=%s\n", offer.header.nodeID, offer.header.mode,
                offer.header.flags, offer.header.source.c_str(),
                QGuiApplication::clipboard()->text().toUtf8().constData(), whole.constData());
    std::fflush(stdout);
}

TEST(NodeClipboardX11, ASecondProcessPastesWhatTheFirstCopied) {
    if (Role("copy") || Role("paste")) GTEST_SKIP();
    if (!QFile::exists("/usr/bin/Xvfb")) GTEST_SKIP() << "no Xvfb";
    kiv::testing::App();
    QProcess xvfb;
    // With -displayfd 1 the server picks a free display itself and writes its number and a newline
    // to stdout, so parallel runs do not collide.
    xvfb.start("/usr/bin/Xvfb", {"-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "640x480x24"});
    ASSERT_TRUE(xvfb.waitForStarted(10000));
    QByteArray display;
    QElapsedTimer clock;
    clock.start();
    while (!display.contains('\n') && clock.elapsed() < 20000) {
        xvfb.waitForReadyRead(500);
        display += xvfb.readAllStandardOutput();
    }
    display = display.trimmed();
    ASSERT_FALSE(display.isEmpty()) << "Xvfb named no display";

    auto helper = [&](QProcess& p, const char* role) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", ":" + QString::fromLatin1(display));
        // Replaces a platform inherited from the environment, such as offscreen, with which the
        // helpers would not reach the X server.
        env.insert("QT_QPA_PLATFORM", "xcb");
        env.insert(kRole, role);
        env.insert("ASAN_OPTIONS", "detect_leaks=0");
        p.setProcessEnvironment(env);
        p.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=NodeClipboardX11Helper.") + (role == std::string("copy") ? "Copy" : "Paste")});
    };
    QProcess copier;
    helper(copier, "copy");
    ASSERT_TRUE(copier.waitForStarted(10000));
    QByteArray copied;
    clock.restart();
    // Ends early when the copier exits, for example after a failed assertion, instead of waiting
    // out the 30 seconds.
    while (!copied.contains("ready") && clock.elapsed() < 30000 && copier.state() == QProcess::Running) {
        copier.waitForReadyRead(500);
        copied += copier.readAllStandardOutput();
    }
    EXPECT_TRUE(copied.contains("ready")) << copied.constData() << copier.readAllStandardError().constData();

    QProcess paster;
    helper(paster, "paste");
    ASSERT_TRUE(paster.waitForFinished(30000));
    const QString pasted = QString::fromUtf8(paster.readAllStandardOutput());
    EXPECT_TRUE(pasted.contains("node=4321 mode=2 flags=1 source=\\\\host\\db")) << pasted.toStdString();
    EXPECT_TRUE(pasted.contains(QStringLiteral("text=[4321] \"Узел\""))) << pasted.toStdString();
    EXPECT_TRUE(pasted.contains("whole=" + QString::fromLatin1(kWhole))) << pasted.toStdString();

    copier.kill();
    copier.waitForFinished(10000);
    // SIGTERM lets Xvfb remove its lock file and socket; kill is the fallback after ten seconds.
    xvfb.terminate();
    if (!xvfb.waitForFinished(10000)) {
        xvfb.kill();
        xvfb.waitForFinished(10000);
    }
}

}  // namespace
}  // namespace kiv
