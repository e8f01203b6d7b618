/*
 * Checks which addresses and local files are handed to the desktop, without starting any real
 * program. Each test registers a catcher object as Qt's URL handler for the schemes it uses, so an
 * opened URL ends in the object's slot and can be compared with the returned bool. An application
 * has to exist first, so both tests begin with App(). The handlers are process-wide and refer to a
 * catcher on the test's stack, so each test unregisters them before it ends.
 */
#include "platform/shell/DesktopShell.h"

#include <gtest/gtest.h>

#include <QDesktopServices>
#include <QGuiApplication>
#include <QFile>
#include <QObject>
#include <QTemporaryDir>
#include <QUrl>
#include <string>
#include <vector>

namespace kiv::platform {
namespace {

// Catches what the desktop is asked to open.
class TAddressCatcher : public QObject {
    Q_OBJECT
public:
    std::vector<std::string> opened;
public slots:
    // Qt looks this slot up by name, so it must stay a slot taking one QUrl, and its name must
    // match the string passed to setUrlHandler.
    void Open(const QUrl& url) { opened.push_back(url.toString().toStdString()); }
};

// The desktop services want an application; one for the process, on the offscreen platform unless
// one is set.
void App() {
    // QGuiApplication keeps a reference to argc and the argv pointer for its whole life, so these
    // are static and not locals.
    static int argc = 1;
    static char name[] = "test";
    static char* argv[] = {name, nullptr};
    if (QGuiApplication::instance()) return;
    // The platform plugin is chosen while the application is constructed, so the variable must be
    // set before that.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    new QGuiApplication(argc, argv);
}

// Schemes that must be refused are caught as well: an address let through by mistake is then
// recorded here instead of reaching a real program.
constexpr const char* kSchemes[] = {"http", "https", "mailto", "file", "ftp", "javascript", "smb", "ssh"};

TEST(DesktopShell, OnlyWebAndMailAddressesReachTheDesktop) {
    App();
    TAddressCatcher catcher;
    for (const char* scheme : kSchemes) QDesktopServices::setUrlHandler(scheme, &catcher, "Open");
    const struct {
        const char* address;
        bool opened;
    } cases[] = {
        {"https://example.org/path?q=1", true},
        {"HTTP://example.org", true},
        {"mailto:desk@example.org", true},
        {"http://", false},
        {"mailto:", false},
        {"file:///etc/passwd", false},
        {"ftp://example.org/x", false},
        {"javascript:alert(1)", false},
        {"smb://server/share", false},
        {"/usr/bin/xterm", false},
        {"xterm -e sh", false},
        {"C:\\Windows\\system32\\cmd.exe", false},
        {"", false},
        {"https://exa mple.org", false},
    };
    for (const auto& c : cases) {
        catcher.opened.clear();
        EXPECT_EQ(IsDesktopAddress(c.address), c.opened) << c.address;
        EXPECT_EQ(OpenAddress(c.address), c.opened) << c.address;
        // The return value and the effect are checked apart: a refused address must give false and
        // also leave the catcher empty.
        EXPECT_EQ(catcher.opened.size(), c.opened ? 1u : 0u) << c.address;
    }
    for (const char* scheme : kSchemes) QDesktopServices::unsetUrlHandler(scheme);
}

TEST(DesktopShell, ALocalFileOpensAsAFileUrlWithItsFragment) {
    App();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The Cyrillic name takes the path through UTF-8 in a std::string, so a wrong decoding would
    // show in the caught URL.
    const QString page = dir.filePath("страница.html");
    QFile file(page);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    TAddressCatcher catcher;
    QDesktopServices::setUrlHandler("file", &catcher, "Open");
    const QUrl bare = QUrl::fromLocalFile(page);
    QUrl anchored = bare;
    anchored.setFragment("31");
    const struct {
        std::string path, fragment;
        bool opened;
        std::string url;
    } cases[] = {
        {page.toStdString(), "31", true, anchored.toString().toStdString()},
        {page.toStdString(), "", true, bare.toString().toStdString()},
        {dir.filePath("missing.html").toStdString(), "31", false, ""},
        {dir.path().toStdString(), "", false, ""},  // a folder is no page
    };
    for (const auto& c : cases) {
        catcher.opened.clear();
        EXPECT_EQ(OpenLocalFile(c.path, c.fragment), c.opened) << c.path;
        // Comparing the whole vector also proves that the file was opened exactly once.
        EXPECT_EQ(catcher.opened, c.opened ? std::vector<std::string>{c.url} : std::vector<std::string>{}) << c.path;
    }
    QDesktopServices::unsetUrlHandler("file");
}

}  // namespace
}  // namespace kiv::platform

#include "DesktopShellTest.moc"
