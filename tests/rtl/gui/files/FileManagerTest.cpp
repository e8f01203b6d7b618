// Showing a file in the file manager: through the desktop's file-manager service on a private
// session bus that the test starts, and the folder opened when no such service answers.
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDesktopServices>
#include <QSemaphore>
#include <QThread>
#include <QUrl>
#include <fstream>

#include "../../../QtTestApp.h"
#include "../../../support/SpawnedProcess.h"
#include "rtl/gui/files/PathDialogs.h"

namespace kiv {

// The file manager's service as the desktop offers it; it notes what it was asked to show.
class TFileManagerService : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    QStringList shown;
    QString startupId;
public slots:
    void ShowItems(const QStringList& uris, const QString& id) {
        shown = uris;
        startupId = id;
    }
};

// Folders opened through the desktop's URL handler.
class TFolderOpener : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void Open(const QUrl& url) { urls << url; }
};

namespace {

// Serves the file manager on its own connection and thread, so that the blocking call of the
// code under test is answered while the GUI thread waits.
class TServiceThread : public QThread {
public:
    explicit TServiceThread(QString address) : address_(std::move(address)) { service.moveToThread(this); }
    TFileManagerService service;
    bool registered = false;

protected:
    void run() override {
        QDBusConnection bus = QDBusConnection::connectToBus(address_, "file-manager");
        registered = bus.registerObject("/org/freedesktop/FileManager1", &service, QDBusConnection::ExportAllSlots) &&
                     bus.registerService("org.freedesktop.FileManager1");
        ready_.release();
        exec();
        bus.unregisterService("org.freedesktop.FileManager1");
        QDBusConnection::disconnectFromBus("file-manager");
    }

public:
    void WaitReady() { ready_.acquire(); }

private:
    QString address_;
    QSemaphore ready_;
};

class FileManagerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The bus must be known before the program's first use of the session bus.
        std::ofstream(folder_.Path() + "/bus.conf")
            << "<busconfig><type>session</type><listen>unix:dir=" << folder_.Path()
            << "</listen><auth>EXTERNAL</auth><policy context=\"default\"><allow send_destination=\"*\"/><allow "
               "receive_sender=\"*\"/>"
               "<allow own=\"*\"/></policy></busconfig>\n";
        ASSERT_TRUE(bus_.Start({"dbus-daemon", "--config-file=" + folder_.Path() + "/bus.conf", "--nofork",
                                "--nopidfile", "--print-address=1"}));
        std::string address;
        ASSERT_TRUE(bus_.ReadLine(address));
        qputenv("DBUS_SESSION_BUS_ADDRESS", QByteArray::fromStdString(address));
        address_ = QString::fromStdString(address);
        testing::App();
    }
    static void TearDownTestSuite() { bus_.Stop(); }
    void SetUp() override {
        ASSERT_TRUE(QDBusConnection::sessionBus().isConnected());
        QDesktopServices::setUrlHandler("file", &opener, "Open");
    }
    void TearDown() override { QDesktopServices::unsetUrlHandler("file"); }

    TFolderOpener opener;
    static inline kivtest::TTempFolder folder_;
    static inline kivtest::TSpawnedProcess bus_;
    static inline QString address_;
};

TEST_F(FileManagerTest, TheServiceSelectsTheFile) {
    TServiceThread thread(address_);
    thread.start();
    thread.WaitReady();
    ASSERT_TRUE(thread.registered);
    EXPECT_TRUE(OpenFolderAndSelectFile("/tmp/отчёт за год.txt"));
    thread.quit();
    thread.wait();
    EXPECT_EQ(thread.service.shown,
              QStringList{"file:///tmp/%D0%BE%D1%82%D1%87%D1%91%D1%82%20%D0%B7%D0%B0%20%D0%B3%D0%BE%D0%B4.txt"});
    EXPECT_EQ(thread.service.startupId, "");
    EXPECT_TRUE(opener.urls.isEmpty());
}

TEST_F(FileManagerTest, WithoutTheServiceTheFolderIsOpened) {
    EXPECT_TRUE(OpenFolderAndSelectFile("/tmp/a b/c.txt"));
    EXPECT_EQ(opener.urls, QList<QUrl>{QUrl::fromLocalFile("/tmp/a b")});
}

}  // namespace
}  // namespace kiv

#include "FileManagerTest.moc"
