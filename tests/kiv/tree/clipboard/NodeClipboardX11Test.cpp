// Two processes of this program on one X display (an Xvfb of the test's own): the first copies a
// node's formats, offering the whole-node block only on request; the second reads the header,
// the text and the block the first renders when asked. The helpers are this test program run
// again with a role in its environment; without one they do nothing.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QProcess>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "../../../QtTestApp.h"
#include "../XvfbDisplay.h"
#include "kiv/tree/clipboard/NodeClipboard.h"
#include "platform/clip/Clipboard.h"

namespace kiv {
namespace {

constexpr char kRole[] = "KIV_CLIP_ROLE";
const QByteArray kWhole = "whole-node block rendered on request";

bool Role(const char* role) {
    const char* value = std::getenv(kRole);
    return value && std::string(value) == role;
}

QApplication* XApp() {
    static int argc = 1;
    static char name[] = "clip";
    static char* argv[] = {name, nullptr};
    return new QApplication(argc, argv);
}

TEST(NodeClipboardX11Helper, Copy) {
    if (!Role("copy")) GTEST_SKIP() << "a helper of ASecondProcessPastesWhatTheFirstCopied";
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
    if (!test::TXvfbDisplay::Available()) GTEST_SKIP() << "no Xvfb";
    kiv::testing::App();
    test::TXvfbDisplay x;
    ASSERT_TRUE(x.Start()) << "Xvfb named no display";
    QProcess copier;
    x.RunHelper(copier, "NodeClipboardX11Helper.Copy", {{kRole, "copy"}});
    const QByteArray copied = test::TXvfbDisplay::WaitFor(copier, "ready", 30000);
    EXPECT_TRUE(copied.contains("ready")) << copied.constData() << copier.readAllStandardError().constData();

    QProcess paster;
    x.RunHelper(paster, "NodeClipboardX11Helper.Paste", {{kRole, "paste"}});
    ASSERT_TRUE(paster.waitForFinished(30000));
    const QString pasted = QString::fromUtf8(paster.readAllStandardOutput());
    EXPECT_TRUE(pasted.contains("node=4321 mode=2 flags=1 source=\\\\host\\db")) << pasted.toStdString();
    EXPECT_TRUE(pasted.contains(QStringLiteral("text=[4321] \"Узел\""))) << pasted.toStdString();
    EXPECT_TRUE(pasted.contains("whole=" + QString::fromLatin1(kWhole))) << pasted.toStdString();

    copier.kill();
    copier.waitForFinished(10000);
}

}  // namespace
}  // namespace kiv
