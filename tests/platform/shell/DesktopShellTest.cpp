#include "platform/shell/DesktopShell.h"

#include <gtest/gtest.h>

#include <QDesktopServices>
#include <QGuiApplication>
#include <QObject>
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
    void Open(const QUrl& url) { opened.push_back(url.toString().toStdString()); }
};

constexpr const char* kSchemes[] = {"http", "https", "mailto", "file", "ftp", "javascript", "smb", "ssh"};

TEST(DesktopShell, OnlyWebAndMailAddressesReachTheDesktop) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    int argc = 1;
    char name[] = "test";
    char* argv[] = {name, nullptr};
    QGuiApplication app(argc, argv);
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
        EXPECT_EQ(catcher.opened.size(), c.opened ? 1u : 0u) << c.address;
    }
    for (const char* scheme : kSchemes) QDesktopServices::unsetUrlHandler(scheme);
}

}  // namespace
}  // namespace kiv::platform

#include "DesktopShellTest.moc"
