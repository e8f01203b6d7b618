// The launcher's stored choice against kva (setting 90, requests 137 and 138): kept per user, read
// back by the next launcher of that user, honoured only while its target is there.
#include <gtest/gtest.h>

#include <fstream>

#include "../../QtTestApp.h"
#include "../../support/ScratchFolders.h"
#include "../KvaSession.h"
#include "kiv/startup/ZnLauncher.h"
#include "rtl/tools/streams/TaggedIO.h"

namespace kiv {
namespace {

// Fixture that runs the launcher against a real kva login. Discovery is fixed by hand: one folder
// with two browser entries, alpha and beta, plus the other edition, so the indexes in the test
// mean 0 alpha, 1 beta and 2 the other edition.
class ZnLauncherKva : public test::KvaSuite {
protected:
    void SetUp() override {
        testing::App();
        const std::string apps = scratch.Folder("applications");
        for (const char* name : {"alpha", "beta"})
            std::ofstream(apps + "/" + name + ".desktop")
                << "[Desktop Entry]\nType=Application\nName=" << name << "\nExec=/opt/" << name
                << " %u\nMimeType=x-scheme-handler/http;\n";
        where.applicationFolders = {apps};
        where.otherEdition = true;
        where.otherEditionPath = "/opt/zn";
    }
    ComPtr<TQuorvelZNLauncher> Make(ComPtr<IKivoraSession> session) {
        // The starter does nothing, so no choice made here can start a program. Discovery is
        // handed over at construction, so a change to it counts from the next launcher made.
        return ComPtr<TQuorvelZNLauncher>(new TQuorvelZNLauncher(
            std::move(session), where, [](const std::string&, const std::vector<std::string>&) {}));
    }
    // The bytes kva keeps as the user's setting 90.
    static std::vector<uint8_t> Stored(IKivoraSession* session) {
        ComPtr<ISyncExecutor> executor;
        session->CreateSyncExecutor(executor.Put());
        TMemoryTaggedWriter params;
        params.PutInt(1, 90);
        TRequestHeader header;
        header.RequestID = 137;
        std::vector<uint8_t> reply;
        ComPtr<IError> error;
        EXPECT_TRUE(executor->ExecuteBytes(header, params.ToByteArray(), reply, error.Put()));
        return reply;
    }

    test::ScratchFolder scratch;
    TZnDiscovery where;
};

TEST_F(ZnLauncherKva, TheChoiceIsStoredAndReadBackPerUser) {
    ComPtr<IKivoraSession> user = Login("user", kva::test::kUserPassword);
    ComPtr<IKivoraSession> admin = Login("admin", kva::test::kAdminPassword);
    EXPECT_EQ(Make(user)->CurrentIndex(), 0) << "nothing stored yet";

    Make(user)->TargetItemClick(nullptr, 1);
    TMemoryTaggedWriter browser;
    // The type goes in before the title because the comparison is byte for byte.
    browser.PutInt(2, 1);
    browser.PutString(1, "beta");
    EXPECT_EQ(Stored(user.Get()), browser.ToByteArray());
    // A fresh login shows that the choice comes from kva and not from the first session's memory.
    EXPECT_EQ(Make(Login("user", kva::test::kUserPassword))->CurrentIndex(), 1) << "a new session reads it";
    EXPECT_EQ(Make(admin)->CurrentIndex(), 0) << "another user keeps his own";

    Make(user)->TargetItemClick(nullptr, 2);
    EXPECT_EQ(Make(user)->CurrentIndex(), 2) << "the other edition";
    where.otherEdition = false;
    // The fallback is not written back: the stored edition must still be there at the end of the
    // test.
    EXPECT_EQ(Make(user)->CurrentIndex(), 0) << "a stored edition that is gone falls back to the first target";
    where.applicationFolders.clear();
    ComPtr<TQuorvelZNLauncher> none = Make(user);
    none->TargetItemClick(nullptr, 0);
    TMemoryTaggedWriter edition;
    // This is what the click on index 2 left behind; the click without targets must not have
    // replaced it.
    edition.PutInt(2, 2);
    EXPECT_EQ(Stored(user.Get()), edition.ToByteArray()) << "without targets nothing is stored";
}

}  // namespace
}  // namespace kiv
