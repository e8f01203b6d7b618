// kva served for the process that started it: it stops cleanly when that process ends without
// stopping it (as an aborted test would), at once when the process it is told of is not its
// parent, and not when the thread that started it ends.
#include <gtest/gtest.h>
#include <sys/syscall.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

#include "../support/OrphanedProcess.h"
#include "KvaProcess.h"
#include "RawClient.h"
#include "agent/Options.h"

namespace kva::test {
namespace {

std::string FileText(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(KvaParent, StopsCleanlyWhenItsParentEndsWithoutStoppingIt) {
    kivtest::OrphanedProcess kva([](std::string& text) {
        auto* started = new KvaProcess;  // never stopped: its process ends by _exit
        text = started->Folder() + "\n" + std::to_string(started->Port());
        return started->Pid();
    });
    ASSERT_GT(kva.Pid(), 0) << kva.Text();
    const std::string folder = kva.Text().substr(0, kva.Text().find('\n'));
    const auto port = static_cast<uint16_t>(std::stoul(kva.Text().substr(folder.size() + 1)));
    {
        RawClient client(port);
        EXPECT_EQ(client.Login({"user", kUserPassword}).outcome, LoginResult::Accepted);
    }
    EXPECT_FALSE(kva.EndsWithin(0));

    kva.EndParent();
    EXPECT_TRUE(kva.EndsWithin(20000));
    const std::string log = FileText(folder + "/kva.log");
    EXPECT_NE(log.find("INFO stopping: the parent process " + std::to_string(kva.ParentPid()) + " is gone\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("INFO stopped\n"), std::string::npos) << log;
    std::filesystem::remove_all(folder);
}

TEST(KvaParent, AProcessThatIsNotItsParentStopsItAtOnce) {
    // The last --parent-pid counts: process 1 is there, but it is not kva's parent.
    KvaProcess::Settings settings;
    settings.arguments = {"--parent-pid", "1"};
    KvaProcess kva(settings);
    const int pidFd = static_cast<int>(syscall(SYS_pidfd_open, kva.Pid(), 0));
    EXPECT_TRUE(kivtest::EndsWithin(pidFd, 20000));
    close(pidFd);
    EXPECT_EQ(kva.Stop(), 0);
    EXPECT_NE(kva.Log().find("INFO stopping: the parent process 1 is gone\n"), std::string::npos) << kva.Log();
}

TEST(KvaParent, TheEndOfTheThreadThatStartedItDoesNotStopIt) {
    std::unique_ptr<KvaProcess> kva;
    std::thread([&kva] { kva = std::make_unique<KvaProcess>(); }).join();
    RawClient client(kva->Port());
    EXPECT_EQ(client.Login({"user", kUserPassword}).outcome, LoginResult::Accepted);
    EXPECT_TRUE(kva->Alive());
    EXPECT_EQ(kva->Log().find("stopping"), std::string::npos) << kva->Log();
}

TEST(KvaOptions, TheParentPidIsForServingADatabaseOnly) {
    Options o;
    std::string error;
    ASSERT_TRUE(ParseOptions({"--db", "/d/x.db", "--parent-pid", "42"}, o, error)) << error;
    EXPECT_EQ(o.action, Options::Action::Serve);
    EXPECT_EQ(o.parentPid, 42);
    for (const std::vector<std::string>& wrong : {std::vector<std::string>{"--db", "x", "--parent-pid", "0"},
                                                  {"--db", "x", "--parent-pid", "4x"},
                                                  {"--db", "x", "--parent-pid"},
                                                  {"--parent-pid", "42"},
                                                  {"--init-demo", "x", "--parent-pid", "42"},
                                                  {"--embedded", "--login", "x", "--parent-pid", "42"}}) {
        Options w;
        EXPECT_FALSE(ParseOptions(wrong, w, error)) << wrong[0] << " " << wrong.back();
    }
}

}  // namespace
}  // namespace kva::test
