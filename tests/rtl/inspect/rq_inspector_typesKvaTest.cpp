// The query of the server-module statements through the real session against kva on loopback:
// requests of two users, then the query by request number, by session and for everything; each
// record as kva's reply carries it, byte for byte, and its fields as kva logged the requests.
#include <gtest/gtest.h>

#include <set>

#include "../../kiv/KvaSession.h"
#include "rtl/inspect/rq_inspector_types.h"
#include "rtl/tools/network/kivnet.h"

namespace kiv {
namespace {

using test::kAdminNode;
using test::kUserNode;

constexpr double kOrders = 101, kForm = 102;

class SSInspectingKva : public test::KvaSuite {
protected:
    void SetUp() override {
        admin_ = Login("admin", kva::test::kAdminPassword);
        user_ = Login("user", kva::test::kUserPassword);
        ASSERT_TRUE(admin_ && user_);
        for (IKivoraSession* s : {admin_.Get(), user_.Get()}) {
            ExecuteSyncRequest(s, 1, kOrders, {});
            ExecuteSyncRequest(s, 10, kForm, {});
        }
    }
    ComPtr<IKivoraSession> admin_, user_;
};

// The item 8 bytes of a reply, in order.
std::vector<std::vector<uint8_t>> RecordBytes(const std::vector<uint8_t>& reply) {
    std::vector<std::vector<uint8_t>> out;
    TMemoryTaggedReader r(reply.data(), reply.size());
    for (TBinTag tag = r.NextTag(); tag != 0; tag = r.NextTag()) {
        if (tag == 8)
            out.push_back(r.GetBytes());
        else
            r.Skip();
    }
    return out;
}

TEST_F(SSInspectingKva, TheQueryReadsKvasRecordsByScope) {
    TSSRqArgs reads;
    reads.rqType = {1, 10};
    // The user's own statements of the two reads, as kva sent them.
    const std::vector<uint8_t> raw = ExecuteSyncRequest(user_.Get(), 542, 0, SSRequestParams(reads));
    const TSSInpectingList own = QuerySSInspectings(*user_, reads);
    const auto bytes = RecordBytes(raw);
    ASSERT_EQ(own.Count(), bytes.size());
    ASSERT_GT(own.Count(), 0u);
    std::set<double> sessions;
    int32_t formRead = 0;
    for (size_t i = 0; i < own.Count(); ++i) {
        const TSSInspecting& s = *own.GetInspecting(i);
        SCOPED_TRACE(s.sql);
        EXPECT_EQ(s.content, bytes[i]) << "the record's bytes as received";
        if (i > 0) {
            EXPECT_GT(s.itemNo, own.GetInspecting(i - 1)->itemNo) << "the server's order";
        }
        EXPECT_EQ(s.root.contextType, 0);
        EXPECT_EQ(s.root.userId, kUserNode);
        EXPECT_EQ(s.root.nodeId, s.root.requestType == 1 ? kOrders : kForm);
        EXPECT_EQ(s.root.uid, 0);
        EXPECT_GT(s.root.createTime, 40000);
        EXPECT_GE(s.startTime, s.root.createTime);
        EXPECT_FALSE(s.sql.empty());
        EXPECT_TRUE(s.error.empty());
        EXPECT_TRUE(s.finished);
        EXPECT_EQ(s.status, 0);
        EXPECT_GE(s.recordCount, 0);
        EXPECT_LE(s.executeTime, s.closeTime);
        ASSERT_EQ(s.allContexts.size(), 2u);
        EXPECT_EQ(s.allContexts[0].childType, 7);
        EXPECT_EQ(s.allContexts[0].childId, s.root.requestType);
        EXPECT_EQ(s.child, s.allContexts[1]);
        EXPECT_EQ(s.child.childType, 3);
        EXPECT_GT(s.child.childId, 0);
        sessions.insert(s.root.sessionId);
        if (s.root.requestType == 10) formRead = s.root.requestNo;
    }
    ASSERT_EQ(sessions.size(), 1u) << "the user's own session only";
    ASSERT_GT(formRead, 0);
    const double userSession = *sessions.begin();

    // By request number: that request's statements only.
    TSSRqArgs byNumber;
    byNumber.rqNo = {formRead};
    const TSSInpectingList numbered = QuerySSInspectings(*user_, byNumber);
    ASSERT_GT(numbered.Count(), 0u);
    for (size_t i = 0; i < numbered.Count(); ++i) {
        EXPECT_EQ(numbered.GetInspecting(i)->root.requestNo, formRead);
        EXPECT_EQ(numbered.GetInspecting(i)->root.requestType, 10);
    }

    // The administrator by the user's session gets what the user got; for everything, both users.
    TSSRqArgs bySession = reads;
    bySession.sessionId = userSession;
    const TSSInpectingList seen = QuerySSInspectings(*admin_, bySession);
    ASSERT_EQ(seen.Count(), own.Count());
    for (size_t i = 0; i < seen.Count(); ++i) EXPECT_EQ(seen.GetInspecting(i)->content, own.GetInspecting(i)->content);
    const TSSInpectingList all = QuerySSInspectings(*admin_, {});
    std::set<double> users;
    for (size_t i = 0; i < all.Count(); ++i) users.insert(all.GetInspecting(i)->root.userId);
    EXPECT_TRUE(users.count(kAdminNode) && users.count(kUserNode));
    // The user asking for the administrator's session gets nothing.
    TSSRqArgs other;
    for (size_t i = 0; i < all.Count(); ++i) {
        if (all.GetInspecting(i)->root.userId == kAdminNode) other.sessionId = all.GetInspecting(i)->root.sessionId;
    }
    ASSERT_NE(other.sessionId, 0);
    EXPECT_EQ(QuerySSInspectings(*user_, other).Count(), 0u);
}

TEST_F(SSInspectingKva, TheReadmeTellsTheSessionsFacts) {
    const TSrqlReadme readme = SrqlReadmeOf(user_.Get(), 45000.5);
    EXPECT_TRUE(readme.hasKernel);
    EXPECT_EQ(readme.userName, "user");
    EXPECT_EQ(readme.agentName, "demo");
    EXPECT_FALSE(readme.serverVersion.empty());
    EXPECT_FALSE(readme.clientVersion.empty());
    EXPECT_FALSE(SrqlReadmeOf(nullptr, 45000.5).hasKernel);
}

}  // namespace
}  // namespace kiv
