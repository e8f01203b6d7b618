// The user's rights and interface settings read from replies of request 115, by table.
#include "kiv/kernel/UserUiSettings.h"

#include <gtest/gtest.h>

#include <functional>

#include "rtl/tools/streams/TaggedIO.h"

namespace kiv {
namespace {

// Builds the bytes in one expression, which lets each case of the table hold its reply inside the
// initializer.
std::vector<uint8_t> Reply(const std::function<void(TTaggedWriter&)>& write) {
    TMemoryTaggedWriter w;
    write(w);
    return w.ToByteArray();
}

// A nested block has the same encoding as a whole reply, but its tags are numbered on their own: 1
// inside block 39 is unrelated to a tag 1 outside it.
std::vector<uint8_t> Nested(const std::function<void(TTaggedWriter&)>& write) { return Reply(write); }

// The cases fill this by position, so a field added or moved here shifts the values in every row
// of the table.
struct Expect {
    int32_t role;
    bool adminRole, manageUsers, restrictNodeCreation, simplePopup, writePex, uploadPex, viewDataHistory,
        viewMetadataHistory, editNode;
    double fontScaleFactor;
    std::vector<int32_t> restrictedNodeTypes;
};

TEST(UserUiSettings, RepliesByTable) {
    struct Case {
        const char* what;
        std::vector<uint8_t> reply;
        Expect expect;
    };
    const Case cases[] = {
        {"empty reply: the network defaults",
         {},
         {0, false, true, false, false, false, false, false, false, true, 1.0, {}}},
        {"administrator whatever the reply said",
         Reply([](TTaggedWriter& w) {
             // Role 1 outweighs the three false flags that follow it: manageUsers and both history
             // rights are still expected true, while writePex and uploadPex stay false.
             w.PutInt(38, 1);
             w.PutBool(90, false);
             w.PutBool(102, false);
             w.PutBool(104, false);
         }),
         {1, true, true, false, false, false, false, true, true, true, 1.0, {}}},
        {"role 2 becomes 0",
         Reply([](TTaggedWriter& w) { w.PutInt(38, 2); }),
         {0, false, true, false, false, false, false, false, false, true, 1.0, {}}},
        {"the interface block resets first, then reads its items",
         Reply([](TTaggedWriter& w) {
             // Flag 95 has to come before block 39; written after it, the flag would not be
             // subject to the block's reset and the case would show nothing about it.
             w.PutBool(95, true);
             const std::vector<uint8_t> block = Nested([](TTaggedWriter& b) {
                 b.PutBool(1, true);
                 b.PutBool(2, false);
                 const int32_t types[] = {9, 10};
                 b.PutIntArray(3, types);
                 b.PutEmpty(5);
             });
             w.PutBytes(39, block);
         }),
         {0, false, false, true, true, false, false, false, false, true, 1.0, {9, 10}}},
        {"font block, 99 then 108, 111",
         Reply([](TTaggedWriter& w) {
             // The scale factor sits one level down, as item 7 of block 42.
             w.PutBytes(42, Nested([](TTaggedWriter& b) { b.PutDouble(7, 1.25); }));
             // The three flags together leave writePex on, uploadPex off and editNode off, the
             // last of which is true by default.
             w.PutBool(99, true);
             w.PutBool(108, false);
             w.PutBool(111, false);
             w.PutInt(200, 5);  // unknown: skipped
         }),
         {0, false, true, false, false, true, false, false, false, false, 1.25, {}}},
        {"93 restricts node creation",
         Reply([](TTaggedWriter& w) {
             // The list alone is enough to set restrictNodeCreation as well as
             // restrictedNodeTypes; no separate flag is written for it.
             const int32_t types[] = {4};
             w.PutIntArray(93, types);
             w.PutBool(106, true);
         }),
         {0, false, true, true, false, true, false, false, false, true, 1.0, {4}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // ReadUserUiSettings changes only what the reply mentions, so the defaults must be in
        // place first. That is why an empty reply yields exactly the defaults, and why each case
        // starts from a fresh set.
        TUserUiSettings s = NetworkUiDefaults(30);
        ReadUserUiSettings(c.reply, s);
        const Expect& e = c.expect;
        EXPECT_EQ(s.role, e.role);
        EXPECT_EQ(s.adminRole, e.adminRole);
        EXPECT_EQ(s.manageUsers, e.manageUsers);
        EXPECT_EQ(s.restrictNodeCreation, e.restrictNodeCreation);
        EXPECT_EQ(s.restrictedNodeTypes, e.restrictedNodeTypes);
        EXPECT_EQ(s.simplePopup, e.simplePopup);
        EXPECT_EQ(s.writePex, e.writePex);
        EXPECT_EQ(s.uploadPex, e.uploadPex);
        EXPECT_EQ(s.viewDataHistory, e.viewDataHistory);
        EXPECT_EQ(s.viewMetadataHistory, e.viewMetadataHistory);
        EXPECT_EQ(s.editNode, e.editNode);
        // Exact comparison works here because 1.0 and 1.25 have exact binary representations.
        EXPECT_EQ(s.fontScaleFactor, e.fontScaleFactor);
        // None of the replies changes these last two: the node id stays the 30 given to the
        // defaults.
        EXPECT_FALSE(s.rowBasedSave);
        EXPECT_EQ(s.nodeid, 30);
    }
}

TEST(UserUiSettings, AnOfflineSessionMayDoEverything) {
    // No reply is involved: the rights are filled in directly, with the same role 1 that marks the
    // administrator above.
    const TUserUiSettings s = OfflineUiSettings(7);
    EXPECT_EQ(s.role, 1);
    EXPECT_EQ(s.nodeid, 7);
    EXPECT_TRUE(s.manageUsers && s.writePublicFilters && s.writePex && s.uploadPex && s.viewDataHistory &&
                s.viewMetadataHistory && s.editNode);
}

}  // namespace
}  // namespace kiv
