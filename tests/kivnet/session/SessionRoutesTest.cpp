// Two sessions of one process, the user's and the administrator's, against one kva. The request
// queues are the process's, so each sending thread must take only its own session's requests: a
// request that left on the other connection would run under the other login, and one taken by
// both sending threads would run twice.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "../../agent/KvaProcess.h"
#include "../SessionTestSupport.h"
#include "kivnet/wire/WireItems.h"

namespace {

constexpr uint32_t kRevokeRoles = 130;
constexpr uint32_t kCount = 60009;
constexpr int kThreadsPerSession = 4;
constexpr int kRequestsPerThread = 40;

class SessionRoutesTest : public kivtest::RequestTest {
protected:
    void TearDown() override {
        for (kivnet::Session* s : {user_, admin_})
            if (s) {
                s->Close();
                s->Release();
            }
        kivnet::SetRequestsAccepted(true);
        RequestTest::TearDown();
    }

    kivnet::Session* Open(const char* name, const char* password) {
        kiv::TSessionParams params;
        params.sessionType = kiv::SessionType_Net;
        auto* session = new kivnet::Session(params, kivtest::RoadTimings(), nullptr);
        EXPECT_TRUE(kivtest::OpenAs(*session, kva_.Port(), name, password)) << log->All();
        return session;
    }
    void OpenBoth() {
        user_ = Open("user", kva::test::kUserPassword);
        admin_ = Open("admin", kva::test::kAdminPassword);
    }

    static double LoginId(kivnet::Session& session) {
        double id = 0;
        session.GetLoginInfo(&id, nullptr, 0, nullptr);
        return id;
    }

    // The request through a sync executor of the session: "" when it succeeded, else the error.
    static std::string Run(kivnet::Session& session, uint32_t command, double nodeId, const std::string& body,
                           std::string* reply = nullptr) {
        kiv::ISyncExecutor* executor = nullptr;
        session.CreateSyncExecutor(&executor);
        kiv::TRequestHeader header;
        header.RequestID = command;
        header.NodeID = nodeId;
        std::vector<uint8_t> result;
        kiv::IError* error = nullptr;
        const bool done =
            executor->ExecuteBytes(header, std::vector<uint8_t>(body.begin(), body.end()), result, &error);
        executor->Release();
        std::string text = done ? "" : "failed";
        if (error) {
            text = error->GetMessage();
            error->Release();
        }
        if (reply) reply->assign(result.begin(), result.end());
        return text;
    }

    static uint32_t Counter(kivnet::Session& session, const std::string& token) {
        std::string reply;
        EXPECT_EQ(Run(session, kCount, 0, kivtest::CountBody(token, 0, 0), &reply), "");
        uint32_t value = 0xFFFFFFFF;
        if (reply.size() == 4) std::memcpy(&value, reply.data(), 4);
        return value;
    }

    kva::test::KvaProcess kva_;
    kivnet::Session* user_ = nullptr;
    kivnet::Session* admin_ = nullptr;
};

// kva lets a session give up roles only of its own login user: a request of one session that ran
// on the other's connection is refused. Both sessions run at once, through executors and through
// the session's own operation; every request runs once, which kva's counter shows.
TEST_F(SessionRoutesTest, EachSessionsRequestsRunOnceUnderItsOwnLogin) {
    OpenBoth();
    ASSERT_NE(LoginId(*user_), LoginId(*admin_));
    const uint32_t before = Counter(*admin_, "before");
    std::atomic<int> refused{0};
    std::vector<std::string> firstRefusal(2 * kThreadsPerSession);
    std::vector<std::thread> threads;
    for (int t = 0; t < 2 * kThreadsPerSession; ++t) {
        threads.emplace_back([&, t] {
            kivnet::Session& session = t % 2 ? *admin_ : *user_;
            const double own = LoginId(session);
            for (int i = 0; i < kRequestsPerThread; ++i) {
                std::string error;
                if (i % 4 == 3) {
                    kiv::IError* failure = nullptr;
                    if (!session.RevokeRoles(nullptr, 0, &failure)) error = failure ? failure->GetMessage() : "failed";
                    if (failure) failure->Release();
                } else if (i % 2) {
                    error = Run(session, kRevokeRoles, own, "");
                } else {
                    error =
                        Run(session, kCount, 0, kivtest::CountBody(std::to_string(t) + ":" + std::to_string(i), 1, 0));
                }
                if (!error.empty() && refused++ == 0) firstRefusal[t] = error;
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(refused.load(), 0) << [&] {
        std::string all;
        for (const std::string& s : firstRefusal) all += s + "\n";
        return all;
    }();
    const uint32_t counted = 2 * kThreadsPerSession * (kRequestsPerThread / 2);
    EXPECT_EQ(Counter(*user_, "after"), before + counted);
    EXPECT_EQ(log->All().find("skiped"), std::string::npos) << "an answer came for a request sent twice";
}

// A session that closes ends only its own requests: the other session's request in flight on
// the server at that moment still gets its answer, and the other session goes on working; the
// closed session's new requests fail rather than wait for a connection that will not come.
TEST_F(SessionRoutesTest, ClosingOneSessionLeavesTheOthersRequestsAlone) {
    OpenBoth();
    const uint32_t start = Counter(*admin_, "start");
    std::string slowError = "not run";
    std::string reply;
    std::thread slow([&] { slowError = Run(*admin_, kCount, 0, kivtest::CountBody("slow", 1, 500), &reply); });
    // The slow request is on the server once its change is applied; its answer is held back.
    for (int i = 0; i < 400 && Counter(*admin_, "poll-" + std::to_string(i)) == start; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const double userId = LoginId(*user_);
    user_->Close();
    slow.join();
    EXPECT_EQ(slowError, "");
    EXPECT_EQ(reply.size(), 4u);
    EXPECT_EQ(Run(*admin_, kRevokeRoles, LoginId(*admin_), ""), "");
    // The closed session's requests fail at once: no connection is left that may carry them.
    EXPECT_EQ(Run(*user_, kRevokeRoles, userId, ""), "Подключение к серверу невозможно");
}

}  // namespace
