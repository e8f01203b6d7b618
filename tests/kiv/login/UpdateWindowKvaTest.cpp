// The self-update's progress window against kva on an installation of the test's own: it installs
// and restarts into the new client with the password on its pipe (a failed start ends with 1), a
// title-bar close during the request ends with Cancel without cancelling it, the cancel button
// cancels it, and an error in the install undoes both lists and ends with Abort.
#include <QPushButton>
#include <QTimer>
#include <algorithm>

#include "UpdateClientKvaFixture.h"

namespace kiv {
namespace {

class UpdateWindowKva : public test::UpdateClientKva {};
using Bytes = std::vector<uint8_t>;

TEST_F(UpdateWindowKva, TheWindowInstallsAndRestartsIntoTheNewClient) {
    const Bytes block = Offer(*direct_);
    int result = 0;
    seams_.showModal = [&](TAutoUpdateFrm& form) { return result = form.exec(); };
    UpdateClient(session_.Get(), block, password_, false, seams_);
    EXPECT_EQ(result, TAutoUpdateFrm::mrOk);
    ExpectNewInstallation();
    ASSERT_EQ(started_.size(), 1u);
    EXPECT_EQ(started_[0].program.rfind(install_, 0), 0u) << started_[0].program;
    const auto& args = started_[0].arguments;
    EXPECT_NE(std::find(args.begin(), args.end(), "--already-updated"), args.end());
    EXPECT_EQ(passwords_, std::vector<std::string>{"секрет"});
    EXPECT_EQ(exits_, std::vector<int>{0});
    EXPECT_NE(LogText().find("update client: restarting"), std::string::npos);
}

TEST_F(UpdateWindowKva, AFailedRestartEndsWithOne) {
    const Bytes block = Offer(*direct_);
    seams_.showModal = [](TAutoUpdateFrm& form) { return form.exec(); };
    seams_.startClient = [](const TClientCommandLine&, std::string&) -> int { throw Exception("no such file"); };
    UpdateClient(session_.Get(), block, password_, false, seams_);
    EXPECT_EQ(exits_, std::vector<int>{1});
    EXPECT_NE(LogText().find("update client CreateProcess error: no such file"), std::string::npos);
}

TEST_F(UpdateWindowKva, ATitleBarCloseDuringTheRequestEndsWithCancel) {
    const Bytes block = Offer(*direct_);
    int result = 0;
    seams_.showModal = [&](TAutoUpdateFrm& form) {
        QTimer::singleShot(0, &form, [&form] { form.close(); });
        return result = form.exec();
    };
    UpdateClient(session_.Get(), block, password_, false, seams_);
    EXPECT_EQ(result, TAutoUpdateFrm::mrCancel);
    ExpectOldInstallation();
    EXPECT_TRUE(started_.empty());
    EXPECT_EQ(LogText().find("update client: cancelling"), std::string::npos);  // the executor was not cancelled
}

TEST_F(UpdateWindowKva, TheCancelButtonDuringTheRequestCancelsIt) {
    const Bytes block = Offer(*direct_);
    int result = 0;
    seams_.showModal = [&](TAutoUpdateFrm& form) {
        QTimer::singleShot(0, &form, [&form] { form.CancelBtn->click(); });
        return result = form.exec();
    };
    UpdateClient(session_.Get(), block, password_, false, seams_);
    EXPECT_EQ(result, TAutoUpdateFrm::mrCancel);
    ExpectOldInstallation();
    EXPECT_NE(LogText().find("update client: cancelling"), std::string::npos);
}

TEST_F(UpdateWindowKva, AnErrorInTheInstallUndoesBothListsAndEndsWithAbort) {
    const Bytes block = Offer(*direct_);
    TUpdateFileSystem failing;
    failing.rename = [this](const std::string& from, const std::string& to) -> int {
        // The new program's move into the installation fails; every other move is made.
        if (from.find("/AutoUpdate/New/") != std::string::npos && to == install_ + "kiv") return EACCES;
        return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
    };
    int64_t now = 0;
    failing.nowMs = [&now] { return now; };
    failing.sleepMs = [&now](int ms) { now += ms; };
    SetUpdateFileSystem(failing);
    int result = 0;
    seams_.showModal = [&](TAutoUpdateFrm& form) { return result = form.exec(); };
    UpdateClient(session_.Get(), block, password_, false, seams_);
    EXPECT_EQ(result, TAutoUpdateFrm::mrAbort);
    ExpectOldInstallation();
    ASSERT_EQ(alerts_.size(), 1u);
    EXPECT_EQ(alerts_[0].rfind("Обновление клиента было прервано в результате ошибки:\r\"", 0), 0u) << alerts_[0];
    const std::string log = LogText();
    EXPECT_NE(log.find("update client: undo install new client"), std::string::npos);
    EXPECT_NE(log.find("update client: undo backup current client"), std::string::npos);
    EXPECT_TRUE(started_.empty());
}

}  // namespace
}  // namespace kiv
