/*
 * Checks the security manager against the same session double: request 1 fetches the access
 * entries of a node, request 82 turns entries into a mask. Each test prepares a reply, calls the
 * manager and compares the parsed result, and in places the bytes and context that were sent.
 * Results come back through reference arguments, so their value before a call is part of what is
 * tested.
 */
#include "kiv/kernel/security_manager.h"

#include <gtest/gtest.h>

#include <cstring>

#include "ConstSessionDoubles.h"

namespace kiv::test {
namespace {

// Lays entries out as they travel, 16 bytes each, which relies on TAclEntry having exactly that
// size in memory. Bytes beyond the entries stay 0xEE, so a leftover read as an entry would stand
// out. The empty case skips memcpy because data() may then be null.
std::vector<uint8_t> Records(const TAclEntryDynArray& entries, size_t extra = 0) {
    std::vector<uint8_t> bytes(entries.size() * 16 + extra, 0xEE);
    if (!entries.empty()) std::memcpy(bytes.data(), entries.data(), entries.size() * 16);
    return bytes;
}

bool Same(const TAclEntry& a, const TAclEntry& b) {
    return a.user_id == b.user_id && a.allowed == b.allowed && a.denied == b.denied;
}

class SecurityManager : public ::testing::Test {
protected:
    ComPtr<TSecurityManager> Manager() { return ComPtr<TSecurityManager>(new TSecurityManager(session.Get())); }
    ComPtr<TConstSession> session{new TConstSession};
    // Six different numbers, so a field that lands in the wrong place shows: the datamodel sent
    // must be 4.
    TExecutorContext context{1, 2, 3, 4, 5, 6};
};

TEST_F(SecurityManager, AnOfflineSessionHasFullRightsAndAsksNothing) {
    session->sessionType = 1;
    ComPtr<TSecurityManager> m = Manager();
    uint32_t mask = 0;
    // The mask starts at 0 and the list below starts with one entry, so all bits set and an empty
    // list can only come from the calls.
    m->GetAccessMask(context, {{40, 1, 0}}, mask);
    EXPECT_EQ(mask, 0xFFFFFFFFu);
    TAclEntryDynArray entries{{1, 1, 1}};
    m->GetAclEntries(context, 100, entries);
    EXPECT_TRUE(entries.empty());
    EXPECT_TRUE(session->exec->sent.empty());
}

TEST_F(SecurityManager, EntriesOfANodeComeRawAndTheLastItemWins) {
    const TAclEntryDynArray first{{20, 0x8A000001u, 0}, {40, 0x10000000u, 0x2u}};
    // 40 bytes: two entries and 8 bytes left over.
    session->exec->replies[1].bytes = TItems().Dbl(1, 100).Raw(5, Records(first, 8)).Bytes();
    TAclEntryDynArray entries;
    ComPtr<TSecurityManager> m = Manager();
    m->GetAclEntries(context, 100, entries);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_TRUE(Same(entries[0], first[0]));
    EXPECT_TRUE(Same(entries[1], first[1]));
    ASSERT_EQ(session->exec->sent.size(), 1u);
    EXPECT_EQ(session->exec->sent[0].code, 1u);
    EXPECT_EQ(session->exec->sent[0].nodeId, 100);
    EXPECT_EQ(Describe(session->exec->sent[0].body), "22:08000000");
    EXPECT_EQ(session->exec->contexts[0].datamodel, 4);

    // Two items carry records here. The result holds the single entry of the second, so lists
    // replace each other and are not joined.
    session->exec->replies[1].bytes = TItems().Raw(5, Records(first)).Raw(17, Records({{30, 7, 0}})).Bytes();
    m->GetAclEntries(context, 100, entries);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].user_id, 30);
    session->exec->replies[1].bytes = TItems().Dbl(1, 100).Bytes();
    // The entry left from the previous call must go: a reply without records means an empty list,
    // not an unchanged one.
    m->GetAclEntries(context, 100, entries);
    EXPECT_TRUE(entries.empty());
}

TEST_F(SecurityManager, TheMaskRequestSendsTheEntriesEvenNone) {
    session->exec->replies[82].bytes = TItems().Uint(2, 0x0D).Bytes();
    ComPtr<TSecurityManager> m = Manager();
    uint32_t mask = 0;
    const TAclEntryDynArray entries{{40, 0xF, 0}, {20, 0, 0x2}};
    m->GetAccessMask(context, entries, mask);
    EXPECT_EQ(mask, 0x0Du);
    EXPECT_EQ(session->exec->sent[0].code, 82u);
    EXPECT_EQ(session->exec->sent[0].body, TItems().Raw(1, Records(entries)).Bytes());
    // With no entries the request still goes out and still contains item 1, with a length of zero.
    m->GetAccessMask(context, {}, mask);
    EXPECT_EQ(Describe(session->exec->sent[1].body), "1:");
    // A reply without a mask leaves it as it was.
    session->exec->replies[82].bytes.clear();
    mask = 0x1234;
    // Unlike the entry list, the mask is not reset, so a caller has to give it a sensible value
    // first.
    m->GetAccessMask(context, entries, mask);
    EXPECT_EQ(mask, 0x1234u);
}

TEST_F(SecurityManager, ServerErrorsAreRaised) {
    session->exec->replies[82].error = "Слишком много записей прав доступа (больше 65536)";
    session->exec->replies[1].error = "Узел 5 не найден";
    ComPtr<TSecurityManager> m = Manager();
    uint32_t mask = 0;
    // The empty list does not spare the request, so the server's error is met here as well.
    EXPECT_ANY_THROW(m->GetAccessMask(context, {}, mask));
    TAclEntryDynArray entries;
    EXPECT_ANY_THROW(m->GetAclEntries(context, 5, entries));
}

}  // namespace
}  // namespace kiv::test
