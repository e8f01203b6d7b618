/*
 * Runs the node requests against scripted doubles and compares the bytes sent, the records parsed
 * back and the cache invalidations with literal expectations. A fixture wires a request executor
 * to a recording synchronous channel, a scripted asynchronous one and a cache spy; a test scripts
 * a reply or an error, makes a call, then reads back what the doubles recorded. Bodies and replies
 * are streams of numbered tags, written out as "tag:hex" with the bytes of integers in
 * little-endian order. The later tests feed such streams straight into the record and folder
 * readers, and drive the asynchronous node request through its running, finished and failed
 * states.
 */
#include "kiv/tree/nodes/RqExecutor.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "../../../support/RecordingImageManager.h"
#include "../../NodeDoubles.h"
#include "kiv/tree/nodes/TreeFolder.h"
#include "rtl/tools/errors/ErrorChecks.h"
#include "rtl/tools/network/StreamAdapters.h"

namespace kiv {
namespace {

using test::Describe;
using test::TItems;

// Records which nodes the executor says changed.
class TCacheSpy : public TImplements<TInterfacedObject, INodeInfoCache> {
public:
    // Calls in order: a node id as text for a single node, "all" for the whole cache. Keeping both
    // in one list lets a test tell a targeted invalidation from a full one, and an empty list
    // proves that the cache was not told at all.
    std::vector<std::string> told;
    void Invalidate() override { told.push_back("all"); }
    TCacheStatistics GetCacheStatistics() override { return {}; }
    void Prefetch(double, tmOptions) override {}
    TNodeInfoCacheStatistics Statistics() override { return {}; }
    void InvalidateNode(double id) override { told.push_back(test::TRecordingStorage::Id(id)); }
    void CacheNodeInfo(double) override {}
    void PrefetchCachedNodeInfo() override {}
    void CacheDatamodelStream(TTaggedReader&, bool) override {}
    void CacheDatamodelContent(const std::vector<uint8_t>&, bool) override {}
};

// The executor gets raw pointers to the session and the cache. It is declared last, so it is
// destroyed first, while both are still held here. Tests may go on changing the reply or error of
// the channels after construction, because the session shares the same objects.
struct Fixture {
    ComPtr<test::TRecordingSync> sync{new test::TRecordingSync};
    ComPtr<test::TScriptedAsync> async{new test::TScriptedAsync};
    ComPtr<test::TScriptedSession> session{new test::TScriptedSession};
    ComPtr<TCacheSpy> cache{new TCacheSpy};
    std::unique_ptr<TRequestExecutor> executor;
    Fixture() {
        session->sync = sync;
        session->asyncs.push_back(async);
        executor = std::make_unique<TRequestExecutor>(session.Get(), cache.Get());
    }
    // The one request sent, as "code node: items".
    std::string Request() const {
        // The synchronous channel is looked at first; the asynchronous one counts when nothing
        // went through the former. The size check means a fixture serves one request, so a test
        // that makes several calls cannot use this helper.
        const std::vector<test::TSentRequest>& all = sync->sent.empty() ? async->started : sync->sent;
        EXPECT_EQ(all.size(), 1u);
        if (all.empty()) return "none";
        EXPECT_EQ(all[0].sessionId, 0);
        return std::to_string(all[0].code) + " " + test::TRecordingStorage::Id(all[0].nodeId) + ": " +
               Describe(all[0].body);
    }
};

// Gives the 8 bytes of a double as Describe prints them, without a tag: the value is packed under
// tag 1 and substr(2) cuts off the leading "1:". For example 1.0 becomes 000000000000f03f. The tag
// must stay a single digit for that cut to be right.
std::string Hex(double d) { return Describe(TItems().Dbl(1, d).Bytes()).substr(2); }

// Each method and option combination, with the header and body it sends and the nodes it tells
// the cache about.
TEST(RqExecutor, EachMethodSendsItsHeaderAndBody) {
    // A ready-made body for the methods that pass on the caller's bytes. It must come out
    // unchanged as "2:09000000 4:78", since 9 is a four-byte integer and "x" is 0x78.
    const std::vector<uint8_t> caller = TItems().Int(2, 9).Ansi(4, "x").Bytes();
    std::vector<uint8_t> bytes;
    TFindNodeData plain;
    TFindNodeData full;
    // Together with the fields below this fills the filter for the "find, everything" case.
    // DateType and DateTypeEx get different values on purpose: the expected body has 60:04000000,
    // the 4 of DateTypeEx, and the 99 of DateType appears nowhere in it.
    full._Strict = full.InTrash = full.RegExp = true;
    full.NodeName = "Отчёт";
    full.NodeText = "abc";
    full.NodeTypes = {9, 10};
    full.CompareType = 1;
    full.Size = 7;
    full.BeginDate = 2.5;
    full.EndDate = 3.5;
    full.DateTypeEx = 4;
    full.DateType = 99;
    full.AllNodes = true;
    full.NodeIds = {1, 2};
    // An end date alone is not sent: the expected body equals that of the plain filter, without
    // tags 53 and 54.
    TFindNodeData endOnly;
    endOnly.EndDate = 3.5;
    // Doubles go out as 8 bytes each and lists of them are packed without separators, so the node
    // ids {1, 2} of the full filter are expected as h1 + h2 under one tag 69.
    const std::string h0 = Hex(0), h100 = Hex(100), h1 = Hex(1), h2 = Hex(2), h25 = Hex(2.5), h35 = Hex(3.5);

    struct Case {
        const char* name;
        std::function<void(TRequestExecutor&)> call;
        std::string request;
        // Ids the cache must hear of, in order. Which node that is depends on the method: a copy
        // of node 7 into 100 reports the parent 100, an added node reports the id taken from the
        // reply, and adding an identified node reports nothing.
        std::vector<std::string> told;
    };
    // The order of tags in the expected strings matters, as whole strings are compared. Tag
    // numbers have no meaning across requests: tag 3 holds node types in request 5, the flags in
    // request 123 and the parent in request 6. kNiDoExcept (0x4) is taken out before sending, so
    // kNiPath, kNiDoExcept and kNiUserInfo give 0x201, written 01020000, and when no other flag is
    // left tag 22 is dropped altogether.
    const std::vector<Case> cases = {
        {"node info, no options", [&](auto& e) { e._GetNodeInfo(7, bytes, 0); }, "1 7: ", {}},
        {"node info, 0x4 only", [&](auto& e) { e._GetNodeInfo(7, bytes, kNiDoExcept); }, "1 7: ", {}},
        {"node info, flags less 0x4",
         [&](auto& e) { e._GetNodeInfo(7, bytes, kNiPath | kNiDoExcept | kNiUserInfo); },
         "1 7: 22:01020000",
         {}},
        {"user node info", [&](auto& e) { e.GetUserNodeInfo(7, bytes, kNiACL); }, "103 7: 22:08000000", {}},
        {"children", [&](auto& e) { e._GetNodeChildrenInfo(100); }, "5 100: ", {}},
        {"children, empty filter", [&](auto& e) { e._GetNodeChildrenInfo(100, {}); }, "5 100: ", {}},
        {"children, filter",
         [&](auto& e) {
             // Type ids are packed as four-byte integers one after another: 9 and 10 give 09000000
             // 0a000000. An empty list leaves the tag out, as the case before shows.
             e._GetNodeChildrenInfo(100, {9, 10});
         },
         "5 100: 3:090000000a000000",
         {}},
        {"user children",
         [&](auto& e) { e._GetNodeChildrenInfo(100, 40, {9}, 0x2000001); },
         "123 100: 2:09000000 1:" + Hex(40) + " 3:01000002",
         {}},
        {"user children, user 0", [&](auto& e) { e._GetNodeChildrenInfo(100, 0, {9}, 1); }, "123 100: ", {}},
        {"user children, empty filter", [&](auto& e) { e._GetNodeChildrenInfo(100, 40, {}, 1); }, "123 100: ", {}},
        {"add node",
         [&](auto& e) { EXPECT_EQ(e._AddNode(caller.data(), int32_t(caller.size())), 7); },
         "2 0: 2:09000000 4:78",
         {"7"}},
        {"add identified node",
         [&](auto& e) { e._AddIdentifiedNode(caller.data(), int32_t(caller.size())); },
         "2 0: 2:09000000 4:78",
         {}},
        {"delete", [&](auto& e) { e._DeleteNode(7); }, "3 7: ", {"7"}},
        {"modify",
         [&](auto& e) { EXPECT_TRUE(e._ModifyNode(7, caller.data(), int32_t(caller.size()))); },
         "4 7: 2:09000000 4:78",
         {"7"}},
        {"copy",
         [&](auto& e) { EXPECT_TRUE(e._CopyNode(100, 7, "Копия", 0, 32)); },
         "6 7: 3:" + h100 + " 4:caeeefe8ff 26:" + h0 + " 22:20000000",
         {"100"}},
        {"copy, no options",
         [&](auto& e) { e._CopyNode(100, 7, "A", 1, 0); },
         "6 7: 3:" + h100 + " 4:41 26:" + h1,
         {"100"}},
        {"empty trash", [&](auto& e) { e._EmptyTrash(); }, "7 0: ", {"all"}},
        {"restore", [&](auto& e) { e._RestoreNode(7); }, "8 7: ", {"7"}},
        {"acl",
         [&](auto& e) { e._RedistributeACLS(caller.data(), int32_t(caller.size()), 7); },
         "19 7: 2:09000000 4:78",
         {"7"}},
        {"find, plain (-99999, no dates)",
         [&](auto& e) { e.FindNextNodeEx2(0, plain, bytes); },
         "37 0: 57: 2: 59:",
         {}},
        {"find, end date without begin",
         [&](auto& e) { e.FindNextNodeEx2(0, endOnly, bytes); },
         "37 0: 57: 2: 59:",
         {}},
        {"find, everything",
         [&](auto& e) { e.FindNextNodeEx2(5, full, bytes); },
         "37 5: 67: 66: 68: 4:cef2f7b8f2 57: 56:616263 2:090000000a000000 55:01000000 6:07000000 60:04000000 53:" +
             h25 + " 54:" + h35 + " 59: 69:" + h1 + h2,
         {}},
    };
    // A new fixture per case keeps the recorded requests and invalidations apart; Request() relies
    // on there being exactly one.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        // Every case gets this same reply, a record with id 7. The add case needs it, as the new
        // node's id is read from there; it is also why that case returns 7 and reports "7".
        f.sync->reply = TItems().Dbl(1, 7).Bytes();
        c.call(*f.executor);
        EXPECT_EQ(f.Request(), c.request);
        EXPECT_EQ(f.cache->told, c.told);
    }
}

// What comes back with an error: the cache is never told, _EmptyTrash says the operation is not
// supported, a success with an error is an interrupted wait (silent), never an empty record.
TEST(RqExecutor, ErrorsRaiseAndLeaveTheCacheAlone) {
    {
        Fixture f;
        f.sync->error = "Узел 7 не найден";
        EXPECT_THROW(f.executor->_DeleteNode(7), EInterfaceError);
        EXPECT_THROW(f.executor->_AddNode(nullptr, 0), EInterfaceError);
        // Caught by hand because two texts are checked: the general message takes the place of the
        // server's, and the server's own text moves to ExtraText so that the cause is not lost.
        try {
            f.executor->_EmptyTrash();
            ADD_FAILURE();
        } catch (const EInterfaceError& e) {
            EXPECT_EQ(e.Text(), "Операция не поддерживается");
            EXPECT_EQ(e.ExtraText(), "Узел 7 не найден");
        }
        // Covers all three failed calls above: invalidation comes after success, so a failed
        // delete, add or emptying leaves the list empty.
        EXPECT_TRUE(f.cache->told.empty());
    }
    {
        Fixture f;
        f.sync->error = "Запрос прерван";
        f.sync->ok = false;
        // Filled beforehand so that the check below can tell a cleared buffer from one that was
        // never touched.
        std::vector<uint8_t> info = {1, 2, 3};
        EXPECT_THROW(f.executor->_GetNodeInfo(7, info, 0), EInterfaceError);
        EXPECT_TRUE(info.empty());
    }
    {
        Fixture f;
        f.sync->error = "Запрос прерван";
        // With ok true and an error text present, GetUserNodeInfo raises SilentException, whereas
        // the block above has ok false and expects EInterfaceError.
        f.sync->ok = true;  // the user interrupted the wait
        std::vector<uint8_t> info = {1, 2, 3};
        EXPECT_THROW(f.executor->GetUserNodeInfo(7, info, 0), SilentException);
        EXPECT_TRUE(info.empty()) << "the caller's old buffer is no reply";
        // The same interrupted wait, asked for with kNiDoExcept, is expected as EInterfaceError.
        // The flag is never sent, as the request table shows, so it takes effect on this side
        // alone.
        EXPECT_THROW(f.executor->_GetNodeInfo(7, info, kNiDoExcept), EInterfaceError);
    }
    {
        // A reply of request 2 that does not begin with the id.
        Fixture f;
        // Tag 2 stands where the id in tag 1 is required. Without an id there is no node to
        // report, hence the reader's exception and an empty list in the cache spy.
        f.sync->reply = TItems().Int(2, 1).Bytes();
        EXPECT_THROW(f.executor->_AddNode(nullptr, 0), TaggedReaderException);
        EXPECT_TRUE(f.cache->told.empty());
    }
    {
        // The caller's request as it stands, errors handed back.
        Fixture f;
        f.sync->error = "нет";
        TRequestHeader h;
        h.RequestID = 60001;
        h.NodeID = 3;
        ComPtr<IInputStream> stream;
        ComPtr<IError> e;
        // Unlike the named methods, DoRequest does not throw on a server error: it hands the error
        // back in the last argument and leaves the stream null. The body goes out byte for byte,
        // so "ab" shows up as raw 6162 and not as tags.
        f.executor->DoRequest(h, "ab", 2, stream, e);
        EXPECT_FALSE(stream);
        ASSERT_TRUE(e);
        EXPECT_STREQ(e->GetMessage(), "нет");
        EXPECT_EQ(f.Request(), "60001 3: raw:6162");
    }
}

// Names travel as Windows-1251, one byte per letter, as in "Копия" = caeeefe8ff. A character
// outside that code page raises an error naming the character and its code point, instead of being
// replaced by a question mark in the new node's name.
TEST(RqExecutor, NamesThatWindows1251CannotHoldAreRefused) {
    Fixture f;
    try {
        f.executor->_CopyNode(100, 7, "Отчёт ☃", 0, 0);
        ADD_FAILURE();
    } catch (const EConvertError& e) {
        EXPECT_NE(std::string(e.what()).find("☃"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("U+2603"), std::string::npos) << e.what();
    }
    EXPECT_TRUE(f.async->started.empty());
    EXPECT_TRUE(f.cache->told.empty());
}

// Both path options lead to the same bit, so giving them together changes nothing. The two options
// about cached and fresh data yield no bit. The nine options of the last check give 0x7DE, which
// has nine bits set; bit 0 is kNiPath and bit 5 stays clear.
TEST(NodeInfoFlags, OptionsMapOntoFlags) {
    EXPECT_EQ(NodeInfoFlags(SetOf({tmFullPathNeeded})), kNiPath);
    EXPECT_EQ(NodeInfoFlags(SetOf({tmPathNeeded, tmFullPathNeeded})), kNiPath);
    EXPECT_EQ(NodeInfoFlags(SetOf({tmOnlyCached, tmOnlyFresh})), 0u);
    EXPECT_EQ(NodeInfoFlags(SetOf({tmIDPathNeeded, tmDoExcept, tmACL, tmRealPath, tmSizeNeeded, tmRecordCount,
                                   tmDecoration, tmUserInfo, tmAlreadyTranslated})),
              0x7DEu);
}

// The node types of a module: type 9 has image 77, known to the image manager.
struct Types {
    // The image manager knows images 77 and 5 only. The tests below rely on it: a record with a
    // known image gets ImageSize 16, one with another image, such as 6 or 1, gets 0.
    ComPtr<kivtest::RecordingImageManager> images{new kivtest::RecordingImageManager};
    TNodeTypeList list;
    // Holds the address of the list member next to it, so an object of this type must stay where
    // it was built and outlive the use of rec. A copy would still point at the first object's
    // list.
    TIntfRec rec;
    Types() {
        TNodeTypeRec* t = list.Add();
        t->Id = 9;
        t->Image = 77;
        rec.NodeTypes = &list;
        images->known = {77, 5};
        rec.ImagePainter = images;
    }
};

// Parses one record whose id has already been consumed, as the reader's callers do. NodeID has to
// be set before the call, because ReadNodeInfo treats id 0 as the root and the items do not carry
// the id.
TKivNodeInfo Read(const TItems& items, double id, const TIntfRec* rec) {
    TMemoryTaggedReader r(items.Bytes().data(), items.Bytes().size());
    TKivNodeInfo info;
    info.NodeID = id;
    ReadNodeInfo(rec, r, info);
    EXPECT_LE(r.CurrentTag(), 1) << "stops on the next record or the end";
    return info;
}

TEST(ReadNodeInfo, RecordStreamsBecomeNodeRecords) {
    Types types;
    const std::vector<uint8_t> acl = [] {
        // Two entries of 16 bytes: the user id as a double, then the allowed and the denied mask
        // as 32-bit integers. The second entry starts at byte 16, and its distinct values 21, 3
        // and 4 would reveal a wrong stride or swapped masks.
        std::vector<uint8_t> b(32);
        const double u1 = 20, u2 = 21;
        const uint32_t a1 = 1, d1 = 2, a2 = 3, d2 = 4;
        std::memcpy(&b[0], &u1, 8);
        std::memcpy(&b[8], &a1, 4);
        std::memcpy(&b[12], &d1, 4);
        std::memcpy(&b[16], &u2, 8);
        std::memcpy(&b[24], &a2, 4);
        std::memcpy(&b[28], &d2, 4);
        return b;
    }();
    // Every tag of the table.
    std::vector<uint8_t> path(16);
    // The id path is a plain run of doubles, here 0 and 100 in 16 bytes. Its length must be a
    // multiple of 8, which is why the 12-byte value at the end of this test is rejected.
    const double p0 = 0, p1 = 100;
    std::memcpy(&path[0], &p0, 8);
    std::memcpy(&path[8], &p1, 8);
    TKivNodeInfo r = Read(TItems()
                              .Int(2, 9)
                              .Dbl(3, 100)
                              .Ansi(4, "\xce\xf2\xf7\xb8\xf2")
                              .Raw(5, acl)
                              .Int(6, 12)
                              .Uint(8, 3)
                              .Ansi(12, "d")
                              .Ansi(13, "ident")
                              .Ansi(14, "/\xcf\xf0")
                              .Raw(15, path)
                              .Int(16, 4)
                              .Uint(18, 0x80000001)
                              .Int(27, 5)
                              .Dbl(46, 1)
                              .Dbl(47, 2)
                              .Dbl(48, 3)
                              .Dbl(49, 4)
                              .Dbl(54, 30)
                              .Bool(56, true)
                              .Int(57, 512)
                              .Int(99, 1)  // unknown: skipped
                              .Dbl(1, 8),  // the next record
                          7, &types.rec);
    EXPECT_EQ(r.NodeTypeID, 9);
    // The record has no tag 9, so the image comes from node type 9 in the list.
    EXPECT_EQ(r.ImageID, 77) << "from the node type";
    EXPECT_EQ(r.ImageSize, 16);
    EXPECT_EQ(r.ParentID, 100);
    EXPECT_EQ(r.Text, "Отчёт");
    ASSERT_EQ(r.acl.size(), 2u);
    EXPECT_EQ(r.acl[1].user_id, 21);
    EXPECT_EQ(r.acl[1].allowed, 3u);
    EXPECT_EQ(r.acl[1].denied, 4u);
    EXPECT_EQ(r.Size, 12);
    EXPECT_EQ(r.Style, 3u);
    EXPECT_EQ(r.Description, "d");
    EXPECT_EQ(r.Identifier, "ident");
    EXPECT_EQ(r.NodePath, "/Пр");
    EXPECT_EQ(r.NodeIDPath, (std::vector<double>{0, 100}));
    EXPECT_EQ(r.ActionID, 4);
    // The top bit is set in the test value, so the mask has to be kept as unsigned 32 bits all the
    // way.
    EXPECT_EQ(r.accessMask, 0x80000001u);
    EXPECT_EQ(r.recordCount, 5);
    EXPECT_EQ(r.NodeTime.creation, 1);
    EXPECT_EQ(r.NodeTime.contentModification, 2);
    EXPECT_EQ(r.NodeTime.attrsModification, 3);
    EXPECT_EQ(r.NodeTime.lastAccess, 4);
    EXPECT_EQ(r.ModUserID, 30);
    EXPECT_TRUE(r.registrateAuditEvents);
    EXPECT_EQ(r.nodeState, 512);
    EXPECT_FALSE(r.IsSymLink);
    EXPECT_FALSE(r.isInactive);

    struct Case {
        const char* name;
        TItems items;
        double id;
        int32_t image, imageSize;
        bool link, inactive;
    };
    // An image given in tag 9 wins over that of the node type, whichever of the two tags comes
    // first. For the root the type's image is not taken over and 1 stays. The mere presence of tag
    // 7 makes a link, even with id 0. Tag 52 can set the inactive state but not clear it: true
    // followed by false still ends as inactive, and an empty tag 66 sets it as well.
    const std::vector<Case> cases = {
        {"9 before 2", TItems().Int(9, 5).Int(2, 9), 7, 5, 16, false, false},
        {"9 after 2", TItems().Int(2, 9).Int(9, 6), 7, 6, 0, false, false},
        {"unknown type keeps -1", TItems().Int(2, 8), 7, -1, 0, false, false},
        {"root starts with image 1", TItems().Int(2, 9), 0, 1, 0, false, false},
        {"link with id 0", TItems().Dbl(7, 0), 7, -1, 0, true, false},
        {"52 false leaves it", TItems().Bool(52, false), 7, -1, 0, false, false},
        {"52 true", TItems().Bool(52, true).Bool(52, false), 7, -1, 0, false, true},
        {"66", TItems().Empty(66), 7, -1, 0, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TKivNodeInfo info = Read(c.items, c.id, &types.rec);
        EXPECT_EQ(info.ImageID, c.image);
        EXPECT_EQ(info.ImageSize, c.imageSize);
        EXPECT_EQ(info.IsSymLink, c.link);
        EXPECT_EQ(info.isInactive, c.inactive);
    }
    // A tag 15 of 12 bytes is a size error of the reader, never a crash or a cut.
    EXPECT_THROW(Read(TItems().Raw(15, std::vector<uint8_t>(12)), 7, &types.rec), TaggedReaderException);
}

// path is what the server returns in tag 14, full is what the caller must get after the node's own
// name "A" has been added. A slash is put in between when path does not end with one.
struct FolderCase {
    const char* name;
    std::string path;
    std::string full;
};

TEST(GetNodeInfoEx, FullPathIsCompletedToTheNodesOwn) {
    const std::vector<FolderCase> cases = {
        {"empty", "", "/A"}, {"with slash", "/x/", "/x/A"}, {"without slash", "/x", "/x/A"}};
    for (const FolderCase& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        // Tag 99 comes before the id to show that the search for the record skips leading tags and
        // does not expect tag 1 at once.
        TItems reply = TItems().Int(99, 0).Dbl(1, 7).Ansi(4, "A");
        // The empty case sends no tag 14 at all, and the result is still a full path, "/A".
        if (!c.path.empty()) reply.Ansi(14, c.path);
        f.sync->reply = reply.Bytes();
        TKivNodeInfo info;
        info.Size = 99;
        std::vector<uint8_t> content;
        ASSERT_TRUE(GetNodeInfoEx(*f.executor, nullptr, 7, info, content, SetOf({tmFullPathNeeded})));
        EXPECT_EQ(info.NodePath, c.full);
        EXPECT_EQ(info.NodeID, 7);
        EXPECT_EQ(info.Size, 0) << "cleared first";
        // The caller receives the complete reply as it arrived, including the leading tag that the
        // parser skipped.
        EXPECT_EQ(content, f.sync->reply);
        EXPECT_EQ(f.Request(), "1 7: 22:01000000") << "the same flag as tmPathNeeded";
    }
    // A reply without bytes and one without tag 1 both mean that no record was found. That is
    // reported by the return value false, not by an exception.
    for (const std::vector<uint8_t>& reply : {std::vector<uint8_t>{}, TItems().Int(2, 3).Bytes()}) {
        Fixture f;
        f.sync->reply = reply;
        TKivNodeInfo info;
        std::vector<uint8_t> content;
        EXPECT_FALSE(GetNodeInfoEx(*f.executor, nullptr, 7, info, content, 0));
    }
}

TEST(TreeFolder, ReadsChildrenAndFindsNamesExactly) {
    // Tag 1 opens each record, so the second id ends "Report" and begins "Form".
    TItems reply = TItems().Dbl(1, 101).Ansi(4, "Report").Int(2, 9).Dbl(1, 102).Ansi(4, "Form");
    TMemoryTaggedReader r(reply.Bytes().data(), reply.Bytes().size());
    ComPtr<TTreeFolder> folder(new TTreeFolder(100));
    ReadFolderNodes(nullptr, r, *folder);
    ASSERT_EQ(folder->NodeCount(), 2);
    TKivNodeInfo second;
    folder->GetNodeInfo(1, second);
    EXPECT_EQ(second.NodeID, 102);
    // The reply has no parent tag; the value comes from the id given to the folder.
    EXPECT_EQ(second.ParentID, 100);
    EXPECT_EQ(second.Text, "Form");
    EXPECT_EQ(folder->IndexOf("Report"), 0);
    // Names are compared case-sensitively, and -1 stands for no match.
    EXPECT_EQ(folder->IndexOf("report"), -1);
    EXPECT_EQ(folder->IndexOf("Nope"), -1);
    // Goes through the base interface and asks for ITreeFolder again, to show that the folder
    // answers that interface query.
    ComPtr<ITreeFolder> asked = ComPtr<IUnknown>(static_cast<ITreeFolder*>(folder.Get())).As<ITreeFolder>();
    ASSERT_TRUE(asked);

    // A folder without children is a normal result: no exception, a count of 0, and the folder id
    // is kept.
    TMemoryTaggedReader none(nullptr, 0);
    ComPtr<TTreeFolder> empty(new TTreeFolder(5));
    ReadFolderNodes(nullptr, none, *empty);
    EXPECT_EQ(empty->NodeCount(), 0);
    EXPECT_EQ(empty->GetFolderID(), 5);
}

// The constructor already sends the request, so its header can be checked before any other call.
// Of the three options only tmACL reaches the server, as 0x8; GetOptions still returns the full
// set the caller passed.
TEST(GetNodeInfoRequest, AnswersNilWhileRunningThenTheRecord) {
    Fixture f;
    f.async->reply = TItems().Int(7, 0).Dbl(1, 101).Ansi(4, "T").Int(2, 9).Bytes();
    ComPtr<TGetNodeInfoRequest> request(
        new TGetNodeInfoRequest(f.session.Get(), nullptr, 101, SetOf({tmACL, tmOnlyCached, tmDoExcept})));
    EXPECT_TRUE(f.async->synchronous);
    EXPECT_EQ(f.Request(), "1 101: 22:08000000") << "its options go out as with request 1";
    EXPECT_EQ(request->GetState(), NIS_RECIVING);
    EXPECT_EQ(request->GetNodeInfo(), nullptr);
    EXPECT_EQ(request->GetOptions(), SetOf({tmACL, tmOnlyCached, tmDoExcept}));
    // Lets the scripted channel finish during the wait: state 2 marks a completed request. Until
    // then GetNodeInfo answers null without blocking.
    f.async->onWait = [](test::TScriptedAsync& a) { a.state = 2; };
    request->WaitForEnd();
    EXPECT_EQ(request->GetState(), NIS_COMPLETE);
    PKivNodeInfo info = request->GetNodeInfo();
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->NodeID, 101);
    EXPECT_EQ(info->Text, "T");
    EXPECT_EQ(request->GetNodeInfo(), info) << "kept after the executor is gone";
    EXPECT_EQ(request->GetState(), NIS_COMPLETE);
}

// NIS_COMPLETE means that the request is over, not that it succeeded. A caller has to look at
// GetNodeInfo for null and then at GetError, which gives a default text when the server's is
// empty.
TEST(GetNodeInfoRequest, FailuresAreKeptAsText) {
    for (const char* text : {"Узел 5 не найден", ""}) {
        Fixture f;
        ComPtr<TGetNodeInfoRequest> request(new TGetNodeInfoRequest(f.session.Get(), nullptr, 5, 0));
        // State 3 is the failed end of the scripted request, in contrast to 2, the finished one.
        f.async->state = 3;
        f.async->error = text;
        EXPECT_EQ(request->GetState(), NIS_COMPLETE);
        EXPECT_EQ(request->GetNodeInfo(), nullptr);
        EXPECT_EQ(request->GetError(), *text ? text : "неизвестная ошибка при получении информации об узле");
    }
    Fixture f;
    ComPtr<TGetNodeInfoRequest> request(new TGetNodeInfoRequest(f.session.Get(), nullptr, 5, 0));
    f.async->state = 2;  // an empty reply: no record
    EXPECT_EQ(request->GetNodeInfo(), nullptr);
}

}  // namespace
}  // namespace kiv
