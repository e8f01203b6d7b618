// The program as automation server on a private session bus, against kva: started with the
// automation switch and a class id, it logs in (the password from its own channel, never from the
// command line), publishes the object under the class id's bus name, answers a client's calls, and
// ends by itself when the client lets the last object go.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QThread>
#include <chrono>
#include <fstream>
#include <string>

#include "../QtTestApp.h"
#include "../support/SpawnedProcess.h"
#include "KivProcess.h"

namespace {

using kiv::test::KivProcess;

constexpr char kBusName[] = "com.norvane.Quorvel.Automation.C2F0E1C447D1B4B7E9C510A3E5D6F7A81";

TEST(KivAutomation, AClientCallsTheProgramOverTheSessionBus) {
    kiv::testing::App();
    kivtest::TTempFolder folder;
    std::ofstream(folder.Path() + "/bus.conf")
        << "<busconfig><type>session</type><listen>unix:dir=" << folder.Path()
        << "</listen><auth>EXTERNAL</auth><policy context=\"default\"><allow send_destination=\"*\"/>"
           "<allow receive_sender=\"*\"/><allow own=\"*\"/></policy></busconfig>\n";
    kivtest::TSpawnedProcess bus;
    ASSERT_TRUE(bus.Start({"dbus-daemon", "--config-file=" + folder.Path() + "/bus.conf", "--nofork", "--nopidfile",
                           "--print-address=1"}));
    std::string address;
    ASSERT_TRUE(bus.ReadLine(address));
    QDBusConnection client = QDBusConnection::connectToBus(QString::fromStdString(address), "automation-client");
    ASSERT_TRUE(client.isConnected());

    kva::test::KvaProcess kva(kva::test::KvaProcess::Settings{true, {}, {"--log-requests"}});
    KivProcess kiv;
    setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
    const pid_t pid = kiv.Start({"--login", "--server", "127.0.0.1:" + std::to_string(kva.Port()), "--db", "demo",
                                 "--user", "admin", "--clsid", "{2F0E1C44-7D1B-4B7E-9C51-0A3E5D6F7A81}", "-Embedding"},
                                kva::test::kAdminPassword);
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    ASSERT_GT(pid, 0);
    QElapsedTimer waited;
    waited.start();
    while (!client.interface()->isServiceRegistered(kBusName).value() && waited.elapsed() < 120000) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, WNOHANG), 0) << KivProcess::OwnLog(pid);
        QThread::msleep(20);
    }
    // The objects are served once the kernel is up: the client waits for the interactive stages.
    const std::string up = KivProcess::AwaitOwnLog(pid, "mainStage:210", std::chrono::seconds(120));
    ASSERT_NE(up.find("mainStage:210"), std::string::npos) << up;

    auto call = [&](const QString& path, const QString& member, const QVariantList& args = {}) {
        QDBusMessage m = QDBusMessage::createMethodCall(kBusName, path, "com.norvane.Quorvel.Automation", member);
        m.setArguments(args);
        return client.call(m, QDBus::Block, 20000);
    };
    const QDBusMessage made = call("/", "CreateInstance", {QStringLiteral("{00020400-0000-0000-C000-000000000046}")});
    ASSERT_EQ(made.type(), QDBusMessage::ReplyMessage) << made.errorMessage().toStdString();
    const QString object = made.arguments().value(0).value<QDBusObjectPath>().path();
    const QDBusMessage about = call(object, "about");
    EXPECT_EQ(about.arguments().value(0).value<QDBusVariant>().variant().toString(), "QUORVEL Platform");
    const QDBusMessage missing = call(object, "activate", {99999.0});
    EXPECT_EQ(missing.errorName(), "com.norvane.Quorvel.Automation.Exception");
    EXPECT_EQ(missing.errorMessage(), "Node with ID:99999 not found");
    // A folder is left alone.
    EXPECT_EQ(call(object, "activate", {105.0}).type(), QDBusMessage::ReplyMessage);
    EXPECT_NE(kva.Log().find("request 1 node 99999"), std::string::npos) << kva.Log();

    EXPECT_EQ(call(object, "Release").type(), QDBusMessage::ReplyMessage);
    int status = -1;
    waited.restart();
    while (waitpid(pid, &status, WNOHANG) == 0 && waited.elapsed() < 60000) QThread::msleep(20);
    if (waited.elapsed() >= 60000) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    const std::string own = KivProcess::OwnLog(pid);
    EXPECT_NE(own.find("TAutomationObject.Destroy"), std::string::npos) << own;
    EXPECT_NE(own.find("main exit"), std::string::npos) << own;
    // The password came through its channel: no command line of the run holds it.
    EXPECT_EQ(own.find(kva::test::kAdminPassword), std::string::npos);
    client = QDBusConnection(QString());
    QDBusConnection::disconnectFromBus("automation-client");
}

}  // namespace
