// The server's icon in the main window: kva announces a picture at login, the real network
// library keeps it for the session, and the window draws it on the tree tab.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <string>
#include <vector>

#include "../../../QtTestApp.h"
#include "../../../agent/KvaProcess.h"
#include "../../../rtl/KernelDouble.h"
#include "../../../rtl/tools/TempLog.h"
#include "../../../support/HostManagers.h"
#include "../../../support/ScratchFolders.h"
#include "../../KvaSession.h"
#include "kiv/mainwindow/window/MainMdiForm.h"
#include "kiv/mainwindow/window/MainTabBar.h"

namespace kiv {
namespace {

class TSessionKernel : public test::TKernelDouble {
public:
    ComPtr<IKivoraSession> session;
    ComPtr<IKivoraSession> GetKivoraSession() override { return session; }
};

// A picture no stand-in icon looks like: a magenta square with a cyan quarter.
QImage AgentPicture() {
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(QColor(255, 0, 255));
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) image.setPixelColor(x, y, QColor(0, 255, 255));
    return image;
}

std::vector<uint8_t> PngBytes(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return {bytes.begin(), bytes.end()};
}

TEST(AgentIconKva, TheMainWindowDrawsTheServersIconOnTheTreeTab) {
    testing::App();
    test::TempLog log;
    test::UseKvaTestLibrary(log);
    test::ScratchFolder folder;
    const QImage picture = AgentPicture();
    folder.Write("agent.png", PngBytes(picture));
    kva::test::KvaProcess::Settings settings;
    settings.arguments = {"--agent-icon", folder.Path("agent.png")};
    kva::test::KvaProcess kva(settings);
    kivtest::HostStrings strings;
    THostByteDynArrayManager arrays;
    ComPtr<TSessionKernel> kernel(new TSessionKernel);
    kernel->session =
        ComPtr<IKivoraSession>::Attach(test::OpenKvaSession(kva, strings, arrays, "user", kva::test::kUserPassword));
    ASSERT_TRUE(kernel->session);

    // The session hands the login's icon out as the server sent it.
    std::vector<uint8_t> bytes;
    kernel->session->GetAgentIcon(bytes);
    EXPECT_EQ(bytes, folder.Read("agent.png"));

    QuorvelKernel = ComPtr<IKivoraKernel>(kernel.Get());
    {
        TMainForm window;
        const QImage drawn = window.Tabs()->TreeIcon().toImage().convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(drawn.size(), picture.size());
        EXPECT_EQ(drawn, picture);
    }
    QuorvelKernel = nullptr;
}

}  // namespace
}  // namespace kiv
