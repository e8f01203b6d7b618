// The update's progress window over a scripted request: its rows, markers and range; the progress
// while the request runs; the cancel button (the request cancelled with its reason); a cancel
// during the unpack (nothing moved); a failed request (Abort and the error box); no close once
// the moves began.
#include "kiv/login/AutoUpdateForm.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <fstream>

#include "../../QtTestApp.h"
#include "../NodeDoubles.h"
#include "../update/UpdateArchives.h"
#include "LoginSettingsFixture.h"
#include "UpdateSigning.h"
#include "rtl/gui/forms/AppUi.h"
#include "rtl/tools/text/StringConversions.h"
#include "rtl/tools/streams/TaggedIO.h"

namespace kiv {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// Runs for its polls, then is done with result (or failed with error).
class TScriptedAsync : public TImplements<TInterfacedObject, IAsyncExecutor> {
public:
    // How many GetState calls still answer "running". The default 0 makes the request finished at
    // the first poll.
    int polls = 0;
    uint32_t received = 0;
    Bytes result;
    std::string error;
    std::vector<std::string> cancelled;

    void Start(const TRequestHeader&, const void*, int32_t) noexcept override {}
    // Ends the request as a cancel would: no polls are left, so the next GetState answers 2, and
    // the result is an error. The reason is kept for the test to compare.
    void Cancel(const char* reason) noexcept override {
        cancelled.emplace_back(reason);
        polls = 0;
        error = "Запрос прерван";
    }
    // The old value is compared, then lowered: with polls at 1 the first call gives 1 and the
    // second gives 2. Later calls go on giving 2, as the counter is then below zero.
    int32_t GetState() noexcept override { return polls-- > 0 ? 1 : 2; }
    void GetProgress(char*, int32_t, int32_t&) noexcept override {}
    void GetResult(IUnknown**, IError**) noexcept override {}
    void GetServerRequestState(std::vector<uint8_t>&, int32_t) noexcept override {}
    void MarkSynchronous() noexcept override {}
    void GetResultInfo(std::vector<uint8_t>&) noexcept override {}
    void SetOptions(int32_t) noexcept override {}
    bool SendChunk(const void*, int32_t) noexcept override { return false; }
    bool NeedsChunk() noexcept override { return false; }
    void WaitChunkRequest(IInputStream** chunk) noexcept override { *chunk = nullptr; }
    void SetChunkContainer(IChunkContainer*) noexcept override {}
    int32_t Wait(int32_t) noexcept override { return 258; }
    void SetContext(const TExecutorContext*) noexcept override {}
    void SetNote(const std::string&) noexcept override {}
    // The received bytes are the only field filled in; they feed the progress bar while the
    // request runs.
    bool GetStateInfo(TRequestStateInfo& info) noexcept override {
        info.received_bytes = received;
        return true;
    }
    // An error takes precedence over the result bytes. Both outcomes return true, so a caller must
    // look at the error to tell them apart.
    bool GetResultBytes(std::vector<uint8_t>& bytes, IError** out) noexcept override {
        if (!error.empty()) {
            test::HandOut(new test::TTestError(error), out);
            return true;
        }
        bytes = result;
        return true;
    }
};

// A window whose unpack is cancelled once it has reached the given position.
class TCancellingForm : public TAutoUpdateFrm {
public:
    // A negative value means that the window does not cancel itself.
    int cancelAt = -1;
    // The base class takes the position first, then the flag is raised at the threshold or past
    // it. Comparing with "at least" matters because positions may jump over the exact value.
    void SetPosition(int position) override {
        TAutoUpdateFrm::SetPosition(position);
        if (cancelAt >= 0 && position >= cancelAt) canceled = true;
    }
};

class AutoUpdateForm : public test::LoginSettingsFixture {
protected:
    // The application must exist before a widget is made, and the base SetUp comes before the
    // first use of its directory.
    void SetUp() override {
        testing::App();
        LoginSettingsFixture::SetUp();
        install_ = log_.Dir() + "bin/";
        // The old program is 11 bytes long, a size that the redirect test compares with.
        std::ofstream(install_ + "kiv") << "old program";
        fs::create_directories(install_ + "Modules");
        fs::create_directories(install_ + "AutoUpdate/Backup");
        fs::create_directories(install_ + "AutoUpdate/New/5-2-1300");
        // The public half of the key with which Init signs the archives, placed in the
        // installation directory that the form is given.
        key_.WritePublicKey(install_ + "update-key.pem");
        executor_ = ComPtr<TScriptedAsync>(new TScriptedAsync);
        AppUi::SetAlertHook([this](const std::string& text, const std::string&) { alerts_.push_back(text); });
    }
    void TearDown() override {
        // The hook points at this fixture, so it is removed before the rest is taken down.
        AppUi::SetAlertHook({});
        LoginSettingsFixture::TearDown();
    }
    // Signs the archive and makes it the request's result. A test that wants another result or an
    // error must set it after this call: the result is overwritten here, while the signature stays
    // that of the given archive.
    void Init(TAutoUpdateFrm& form, const Bytes& archive, int size = 100) {
        TVersionRec offer;
        offer.signature = key_.Sign(archive);
        executor_->result = archive;
        form.Init(executor_.Get(), size, install_, install_ + "AutoUpdate/Backup/",
                  install_ + "AutoUpdate/New/5-2-1300/", offer);
    }
    std::string Old() const { return test::TempLog::Read(install_ + "kiv"); }

    std::string install_;
    test::TUpdateSigningKey key_;
    ComPtr<TScriptedAsync> executor_;
    std::vector<std::string> alerts_;
};

TEST_F(AutoUpdateForm, RowsMarkersAndRange) {
    TAutoUpdateFrm form;
    // The size passed here becomes the bar's maximum, so 1000 received bytes are shown as 1000 of
    // 4096.
    Init(form, {}, 4096);
    EXPECT_EQ(form.windowTitle().toStdString(), "Запуск ПО");
    EXPECT_EQ(form.Label4->text().toStdString(), "Получение данных с сервера");
    EXPECT_EQ(form.Label5->text().toStdString(), "Распаковка файлов");
    EXPECT_EQ(form.Label6->text().toStdString(), "Настройка");
    EXPECT_EQ(form.CancelBtn->text().toStdString(), "Отмена");
    EXPECT_EQ(form.Timer->interval(), 100);
    EXPECT_EQ(form.lb_1->text().toStdString(), TAutoUpdateFrm::kCurrentMarker);
    EXPECT_TRUE(form.lb_2->text().isEmpty());
    EXPECT_TRUE(form.lb_3->text().isEmpty());
    EXPECT_EQ(form.Progress->maximum(), 4096);
    // While the request runs the bar shows the bytes received.
    executor_->polls = 5;
    executor_->received = 1000;
    // The handler is called directly, so the test takes exactly one poll and need not wait for the
    // timer. One of the five polls is used up and the request still counts as running.
    form.TimerTimer();
    EXPECT_EQ(form.Progress->value(), 1000);
    EXPECT_TRUE(form.Timer->isActive());
}

TEST_F(AutoUpdateForm, TheCancelButtonCancelsTheRequestWithItsReason) {
    TAutoUpdateFrm form;
    Init(form, {});
    // Enough polls to keep the request running until the button is clicked; the click is queued
    // first, since exec blocks.
    executor_->polls = 1000000;
    QTimer::singleShot(0, &form, [&form] { form.CancelBtn->click(); });
    EXPECT_EQ(form.exec(), TAutoUpdateFrm::mrCancel);
    EXPECT_EQ(executor_->cancelled, std::vector<std::string>{StringToAnsi("прервано пользователем")});
    // The double ends a cancelled request with an error text, yet the user's own cancel must not
    // bring up the error box.
    EXPECT_TRUE(alerts_.empty());
    EXPECT_EQ(Old(), "old program");
}

TEST_F(AutoUpdateForm, ACancelDuringTheUnpackMovesNothing) {
    std::vector<test::TArchiveEntry> entries;
    // Twenty small entries come before the program, so a cancel at position 3 falls well ahead of
    // it. The program's absence from the New directory then shows that the unpack really stopped.
    for (int i = 0; i < 20; ++i) entries.push_back({"file" + std::to_string(i), "x"});
    entries.push_back({"kiv", "new program"});
    TCancellingForm form;
    Init(form, test::MakeArchive(entries));
    form.cancelAt = 3;
    EXPECT_EQ(form.exec(), TAutoUpdateFrm::mrCancel);
    EXPECT_EQ(Old(), "old program");
    EXPECT_FALSE(fs::exists(install_ + "AutoUpdate/Backup/kiv"));
    EXPECT_FALSE(fs::exists(install_ + "AutoUpdate/New/5-2-1300/kiv"));  // stopped before the last entry
    EXPECT_TRUE(alerts_.empty());
}

TEST_F(AutoUpdateForm, ARedirectIsReadFromItsMirrorAndACancelThereMovesNothing) {
    const std::string mirror = log_.Dir() + "mirror";
    fs::create_directories(mirror);
    // Stored without compression on purpose: 20000 equal bytes would otherwise shrink to far less
    // than 4096, and the cancel at that position would not be reached.
    const Bytes archive =
        test::MakeArchive({{"kiv", std::string(20000, 'n')}, {"Modules/", ""}}, TCompressionLevel::CompressionNone);
    std::ofstream(mirror + "/kiv.zip", std::ios::binary)
        .write(reinterpret_cast<const char*>(archive.data()), static_cast<std::streamsize>(archive.size()));
    // The request answers with this small block in place of the archive: item 5 names the file and
    // item 8 the directory where it lies.
    TMemoryTaggedWriter redirect;
    redirect.PutSignature();
    redirect.PutAnsi(5, "kiv.zip");
    redirect.PutAnsi(8, mirror);
    // The cancelled run goes first, as the completed one replaces the program: 11 bytes are still
    // there after the first, 20000 after the second.
    for (const bool cancel : {true, false}) {
        TCancellingForm form;
        Init(form, archive, static_cast<int>(archive.size()));
        // Replaces the result that Init has set. The offer keeps the signature of the archive
        // itself, so that is what the file read from the mirror is checked against.
        executor_->result = redirect.ToByteArray();
        form.cancelAt = cancel ? 4096 : -1;
        EXPECT_EQ(form.exec(), cancel ? TAutoUpdateFrm::mrCancel : TAutoUpdateFrm::mrOk) << cancel;
        EXPECT_EQ(Old().size(), cancel ? 11u : 20000u) << cancel;
        EXPECT_TRUE(alerts_.empty()) << alerts_.front();
    }
}

TEST_F(AutoUpdateForm, AFailedRequestEndsWithAbortAndTheErrorBox) {
    TAutoUpdateFrm form;
    Init(form, {});
    // Set after Init and with no polls left, so the first poll already finds the request ended
    // with this error.
    executor_->error = "Обновление клиента: файл kiv.zip не найден";
    EXPECT_EQ(form.exec(), TAutoUpdateFrm::mrAbort);
    EXPECT_TRUE(form.end_update);
    EXPECT_EQ(alerts_, std::vector<std::string>{"Обновление клиента было прервано в результате ошибки:\r\""
                                                "Обновление клиента: файл kiv.zip не найден\"."});
    EXPECT_EQ(Old(), "old program");
    EXPECT_NE(LogText().find("update client error: "), std::string::npos);
}

TEST_F(AutoUpdateForm, AnUnsignedArchiveIsNeverUnpacked) {
    TAutoUpdateFrm form;
    Init(form, test::MakeArchive({{"kiv", "new program"}}));
    // The replacement is a well-formed archive too, so only its mismatch with the signature can
    // stop it. Nothing may reach the New directory, because the check has to come before the
    // unpack.
    executor_->result = test::MakeArchive({{"kiv", "other program"}});  // not what was signed
    EXPECT_EQ(form.exec(), TAutoUpdateFrm::mrAbort);
    EXPECT_EQ(Old(), "old program");
    EXPECT_FALSE(fs::exists(install_ + "AutoUpdate/New/5-2-1300/kiv"));
    EXPECT_NE(LogText().find("update client: signature check failed"), std::string::npos);
}

TEST_F(AutoUpdateForm, NoCloseOnceTheMovesBegan) {
    TAutoUpdateFrm form;
    Init(form, {});
    EXPECT_TRUE(form.FormCloseQuery());
    // Called directly, without a request, to reach the state in which files are being moved and a
    // stop would leave the installation half replaced.
    form.BeginMoves();
    EXPECT_FALSE(form.CancelBtn->isEnabled());
    EXPECT_EQ(form.lb_3->text().toStdString(), TAutoUpdateFrm::kFinishedMarker);
    EXPECT_FALSE(form.FormCloseQuery());
    form.show();
    EXPECT_FALSE(form.close());
    // Escape in a dialog ends in reject and not in close, so both ways out have to be refused.
    form.reject();
    EXPECT_TRUE(form.isVisible());
    // The end of the update lifts the refusal, otherwise the window could not be closed at all.
    form.end_update = true;
    EXPECT_TRUE(form.FormCloseQuery());
    EXPECT_TRUE(form.close());
}

}  // namespace
}  // namespace kiv
