// The request inspector's model over the real session against kva on loopback: requests made
// through the session appear in the registry's lists with their times, sizes, parameters and
// error texts, a slow request is listed while it runs, and a save asks kva for the statements of
// the slow requests only; a save whose server data cannot be had leaves no file.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "../../kiv/KvaSession.h"
#include "../../support/ScratchFolders.h"
#include "../KernelDouble.h"
#include "rtl/inspect/rq_inspector_core.h"
#include "rtl/tools/collections/Caches.h"
#include "rtl/tools/network/kivnet.h"
#include "rtl/zip/ZipIO.h"

namespace kiv {
namespace {

using namespace std::chrono_literals;
constexpr double kOrders = 101, kForm = 102;
constexpr int32_t kSlowReply = 60005;

class SessionKernel : public test::TKernelDouble {
public:
    ComPtr<IKivoraSession> session;
    ComPtr<IKivoraSession> GetKivoraSession() override { return session; }
};

class InspectorKva : public test::KvaSuite {
protected:
    void SetUp() override {
        session_ = Login("admin", kva::test::kAdminPassword);
        ASSERT_TRUE(session_);
        kernel_->session = session_;
        // Every request with its parameters, from an empty registry.
        session_->SetRequestInspectorSettings({-1, true, true, 0});
        session_->ClearRequestInspector();
    }
    void TearDown() override {
        kernel_->session.Reset();
        if (session_) session_->Close();
    }
    // The first request of that code in a list.
    static const TInspecting* Find(const TInpectingList& list, int32_t code) {
        for (size_t i = 0; i < list.Count(); ++i)
            if (list.GetInspecting(i)->data.id == code) return list.GetInspecting(i);
        return nullptr;
    }

    ComPtr<IKivoraSession> session_;
    ComPtr<SessionKernel> kernel_{new SessionKernel};
    TRequestInspectorModel model_{ComPtr<IKivoraKernel>(kernel_.Get())};
};

TEST_F(InspectorKva, RequestsOfTheSessionAppearWithTheirTimesSizesParametersAndErrors) {
    ExecuteSyncRequest(session_.Get(), 1, kOrders);
    ExecuteSyncRequest(session_.Get(), 5, 0);
    ExecuteSyncRequest(session_.Get(), 10, kForm);
    TMemoryTaggedWriter body;
    body.PutInt(23, 5);
    const std::vector<uint8_t> records = body.ToByteArray();
    EXPECT_ANY_THROW(ExecuteSyncRequest(session_.Get(), 31, 987654, records)) << "no such table: an error reply";
    ComPtr<IRequestLog> log;
    session_->GetRequestLog(log.Put());
    ASSERT_TRUE(log);
    log->AddTraceLabel("метка теста");

    TUpdateInfo info;
    model_.UpdateData(&info);
    EXPECT_EQ(info.count, static_cast<int32_t>(model_.all.Count()));
    for (int32_t code : {1, 5, 10}) {
        SCOPED_TRACE(code);
        const TInspecting* r = Find(model_.ready, code);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->data.state, 2);
        EXPECT_NE(r->data.createTime, 0u);
        EXPECT_NE(r->data.endReceive, 0u);
        EXPECT_LT(r->Duration(), 600000u) << "end after creation on one clock";
        EXPECT_GT(r->data.received, 0);
        EXPECT_EQ(r->data.flags & rqflag::kError, 0);
        EXPECT_TRUE(r->error.empty());
    }
    EXPECT_EQ(model_.InspectingToText(TInspectingColumn::icNode, *Find(model_.ready, 5)), "<root>");
    EXPECT_EQ(model_.InspectingToText(TInspectingColumn::icNode, *Find(model_.ready, 1)), "101");
    const TInspecting* failed = Find(model_.ready, 31);
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->params, records) << "the parameter bytes as sent";
    EXPECT_GT(failed->data.sended, 0);
    EXPECT_NE(failed->data.flags & rqflag::kError, 0);
    EXPECT_FALSE(failed->error.empty()) << "kva's error text";
    EXPECT_EQ(QString::fromStdString(failed->error).toStdString(), failed->error) << "read back as UTF-8";
    EXPECT_EQ(model_.InspectingToText(TInspectingColumn::icError, *failed), failed->error);
    const TInspecting* label = Find(model_.ready, 9001);
    ASSERT_TRUE(label);
    EXPECT_EQ(label->note, "метка теста");
    EXPECT_EQ(model_.InspectingToText(TInspectingColumn::icRqType, *label), "Метка");
}

TEST_F(InspectorKva, TheSessionStampsRequestsOnTheInspectorsClock) {
    // Both are the monotonic clock in milliseconds, cut to 32 bits: a stamp taken between two
    // readings of the inspector's clock lies between them, a wrap of 2^32 between them allowed.
    const uint32_t before = GetTickCount();
    ExecuteSyncRequest(session_.Get(), 1, kOrders);
    const uint32_t after = GetTickCount();
    model_.UpdateData(nullptr);
    const TInspecting* r = Find(model_.ready, 1);
    ASSERT_TRUE(r);
    EXPECT_LE(r->data.createTime - before, after - before) << before << " " << r->data.createTime << " " << after;
    EXPECT_LE(r->data.endReceive - before, after - before);
    EXPECT_LE(r->data.createTime - before, r->data.endReceive - before);
}

TEST_F(InspectorKva, ASlowRequestIsListedAsExecutingWhileItRuns) {
    const uint32_t ms = 3000;
    TMemoryTaggedWriter body;
    body.PutUint(1, ms);
    std::thread slow([&] { ExecuteSyncRequest(session_.Get(), kSlowReply, 0, body.ToByteArray()); });
    const TInspecting* running = nullptr;
    for (int i = 0; i < 250 && !running; ++i) {
        model_.UpdateData(nullptr);
        running = Find(model_.executed, kSlowReply);
        if (!running) std::this_thread::sleep_for(10ms);
    }
    ASSERT_TRUE(running) << "listed while kva holds its reply";
    EXPECT_EQ(running->data.state, 1);
    // The session stamps its last step so far (the sending), not the reply kva still holds back.
    EXPECT_LT(running->Duration(), ms);
    EXPECT_EQ(model_.InspectingToText(TInspectingColumn::icRqNo, *running), std::to_string(running->data.requestNo) + " !");
    slow.join();
    model_.UpdateData(nullptr);
    const TInspecting* done = Find(model_.ready, kSlowReply);
    ASSERT_TRUE(done);
    EXPECT_GE(done->Duration(), ms) << "the reply came after the pause";
}

TEST_F(InspectorKva, TheSaveAsksKvaForTheStatementsOfSlowRequestsOnly) {
    ExecuteSyncRequest(session_.Get(), 1, kOrders);
    ExecuteSyncRequest(session_.Get(), 10, kForm);
    model_.UpdateData(nullptr);
    // The two requests made to last 4999 and 5000 ms.
    TInspecting* read = nullptr;
    TInspecting* content = nullptr;
    for (size_t i = 0; i < model_.ready.Count(); ++i) {
        TInspecting* r = model_.ready.GetInspecting(i);
        if (r->data.id == 1) read = r;
        if (r->data.id == 10) content = r;
    }
    ASSERT_TRUE(read && content);
    read->data.endReceive = read->data.createTime + 4999;
    content->data.endReceive = content->data.createTime + 5000;
    test::ScratchFolder dir;
    TSaveRequestInspectorToFileArgs args;
    args.fileName = dir.Path("slow.rql");
    args.srql = true;
    args.rqlTime = 5000;
    model_.SaveToFile(args);
    TZipReader zip(args.fileName);
    const int64_t index = zip.IndexOfEntry(".srql");
    ASSERT_GE(index, 0) << "kva answered 542";
    const TSSInpectingList statements = ReadSSInspectings(ReadArchiveEntry(zip, index, 1 << 24, args.fileName));
    ASSERT_GT(statements.Count(), 0u);
    for (size_t i = 0; i < statements.Count(); ++i)
        EXPECT_EQ(statements.GetInspecting(i)->root.requestNo, content->data.requestNo) << "only the slow one";
}

TEST_F(InspectorKva, ASaveWithoutItsServerDataLeavesNoFile) {
    // A kva of its own, stopped before the save.
    auto kva = std::make_unique<kva::test::KvaProcess>();
    ComPtr<SessionKernel> kernel(new SessionKernel);
    kernel->session =
        ComPtr<IKivoraSession>::Attach(test::OpenKvaSession(*kva, strings_, arrays_, "admin", kva::test::kAdminPassword));
    ASSERT_TRUE(kernel->session);
    ExecuteSyncRequest(kernel->session.Get(), 1, kOrders);
    TRequestInspectorModel model{ComPtr<IKivoraKernel>(kernel.Get())};
    model.UpdateData(nullptr);
    ASSERT_GT(model.all.Count(), 0u);
    kva->Kill();
    test::ScratchFolder dir;
    TSaveRequestInspectorToFileArgs args;
    args.fileName = dir.Path("lost.rql");
    args.allSrql = true;
    // Without a wait window nobody ends the session's wait for the lost server: the user's
    // cancel is played once the request waits.
    std::atomic<bool> saved{false};
    std::thread cancel([&] {
        for (int i = 0; i < 500 && !saved; ++i) {
            std::this_thread::sleep_for(10ms);
            if (i == 20) kernel->session->CancelAllRequests();
        }
    });
    EXPECT_ANY_THROW(model.SaveToFile(args));
    saved = true;
    cancel.join();
    EXPECT_TRUE(std::filesystem::is_empty(dir.Dir())) << "neither the file nor a temporary one";
    kernel->session->Close();
    kernel->session.Reset();
}

}  // namespace
}  // namespace kiv
