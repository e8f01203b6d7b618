// The node requests, folders and the node-info cache through the real network library against
// kva's demo tree. The session's node-content cache is a recording stand-in, so that what the
// batched request hands it can be seen.
#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <memory>
#include <string>
#include <vector>

#include "../../../agent/KvaProcess.h"
#include "../../../rtl/tools/TempLog.h"
#include "../../../support/HostManagers.h"
#include "../../KvaSession.h"
#include "../../NodeDoubles.h"
#include "kiv/tree/nodes/KivNode.h"
#include "kiv/tree/nodes/NodeDrawInfoHash.h"
#include "kiv/tree/nodes/NodeInfoCache.h"
#include "kiv/tree/nodes/TreeFolder.h"
#include "rtl/core/nodes/core_utils.h"
#include "rtl/gui/forms/AppUi.h"
#include "rtl/intf/kernel/NodeTypes.h"
#include "rtl/tools/errors/ErrorChecks.h"
#include "rtl/tools/network/StreamAdapters.h"
#include "rtl/tools/network/kivnet.h"

namespace kiv {
namespace {

using test::TItems;

// The recording content cache that also answers for what it was given: size and Adler-32.
class TContentStorage : public test::TRecordingStorage {
public:
    // Makes the storage answer for contents it was handed before: 1 with size and checksum, or 2
    // with both left untouched for an unknown node. That is what lets a second batch ask
    // conditionally.
    int32_t GetPrefetchParams(double id, bool, uint32_t& size, uint32_t& checksum) noexcept override {
        auto it = contents.find(id);
        if (it == contents.end()) return 2;
        size = static_cast<uint32_t>(it->second.size());
        // adler32 with a null buffer gives the start value 1, so an empty content has checksum 1
        // and not 0.
        checksum = static_cast<uint32_t>(
            adler32(adler32(0, nullptr, 0), reinterpret_cast<const Bytef*>(it->second.data()), it->second.size()));
        return 1;
    }
};

// The real session's executors with the stand-in content cache.
class TSessionOverKva : public kivtest::NullSessionOperations<TImplements<TInterfacedObject, IKivoraSession>> {
public:
    ComPtr<IKivoraSession> real;
    ComPtr<INodesStorage> storage;
    void CreateSyncExecutor(ISyncExecutor** out) noexcept override { real->CreateSyncExecutor(out); }
    void CreateAsyncExecutor(IAsyncExecutor** out) noexcept override { real->CreateAsyncExecutor(out); }
    void GetConnection(IConnection** out) noexcept override { real->GetConnection(out); }
    void GetNodesStorage(INodesStorage** out) noexcept override { test::HandOut(storage.Get(), out); }
};

class TModule : public TImplements<TInterfacedObject, IIntfRecProvider> {
public:
    TIntfRec rec;
    PIntfRec GetIntfRecPointer() override { return &rec; }
};

// One kva and one logged-in session of admin for the whole suite: the library stays loaded.
class NodeRequestsKva : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The order counts: the library is set up with the log, and the server has to run before a
        // session can open.
        log_ = new test::TempLog;
        kva_ = new kva::test::KvaProcess;
        test::UseKvaTestLibrary(*log_);
        real_ = test::OpenKvaSession(*kva_, strings_, arrays_, "admin", kva::test::kAdminPassword);
        ASSERT_TRUE(real_);
    }
    static void TearDownTestSuite() {
        // The session is closed and released while its server still runs; the log goes last.
        real_->Close();
        real_->Release();
        delete kva_;
        delete log_;
    }

    void SetUp() override {
        ASSERT_TRUE(real_);
        session->real = ComPtr<IKivoraSession>(real_);
        session->storage = storage;
        // Type 0 gets image 3, and records read through module->rec take their image from this
        // list.
        TNodeTypeRec* folder = types.Add();
        folder->Id = 0;
        folder->Image = 3;
        module->rec.NodeTypes = &types;
    }
    void MakeCache(uint32_t version) {
        executor.reset();  // it holds the cache
        // Cache and executor need each other: the executor tells the cache of changes, and the
        // cache fetches through the executor. The callback looks at the member when it is called,
        // so the cache can be built before the executor exists.
        cache = std::make_unique<TNodeInfoCachedProxy>(
            nullptr, session.Get(), version, module.Get(),
            [this](double id, TKivNodeInfo& info, std::vector<uint8_t>& content, tmOptions opt) {
                return GetNodeInfoEx(*executor, &module->rec, id, info, content, opt);
            },
            [this](double id, tmOptions opt) {
                return ComPtr<IAssyncNodeInfo>(
                    new TGetNodeInfoRequest(session.Get(), static_cast<IIntfRecProvider*>(module.Get()), id, opt));
            },
            30000);
        executor = std::make_unique<TRequestExecutor>(session.Get(), cache.get());
    }
    // Reads a children reply into a folder. TTreeFolder counts references, so the pointer takes
    // one and its deleter gives it back instead of deleting.
    std::unique_ptr<TTreeFolder, void (*)(TTreeFolder*)> Folder(ComPtr<IInputStream> stream, double id) {
        TTaggedInputStream reader(stream);
        auto* folder = new TTreeFolder(id);
        folder->AddRef();
        ReadFolderNodes(&module->rec, reader, *folder);
        return {folder, [](TTreeFolder* f) { f->Release(); }};
    }
    // Request 2 under parent: the new id.
    double Add(double parent, int32_t type, const std::string& name) {
        TMemoryTaggedWriter body;
        body.PutInt(2, type);
        body.PutDouble(3, parent);
        PutAnsiName(body, 4, name);
        return executor->_AddNode(body.Memory(), static_cast<int32_t>(body.MemorySize()));
    }

    static inline test::TempLog* log_ = nullptr;
    static inline kva::test::KvaProcess* kva_ = nullptr;
    static inline IKivoraSession* real_ = nullptr;
    static inline kivtest::HostStrings strings_;
    static inline THostByteDynArrayManager arrays_;

    ComPtr<TSessionOverKva> session{new TSessionOverKva};
    ComPtr<TContentStorage> storage{new TContentStorage};
    ComPtr<TModule> module{new TModule};
    TNodeTypeList types;
    std::unique_ptr<TNodeInfoCachedProxy> cache;
    std::unique_ptr<TRequestExecutor> executor;
};

// Release 2100 is beyond both limits, 622 for batches and 670 for conditional contents.
constexpr uint32_t kNewServer = (5u << 24) | (2u << 16) | 2100;

TEST_F(NodeRequestsKva, ReadsRecordsFoldersAndPaths) {
    MakeCache(kNewServer);
    TKivNodeInfo info;
    std::vector<uint8_t> content;
    ASSERT_TRUE(
        GetNodeInfoEx(*executor, &module->rec, 301, info, content, SetOf({tmFullPathNeeded, tmIDPathNeeded, tmACL})));
    EXPECT_EQ(info.Text, "Валюты");
    // The full path ends with the node's own name, while the id path stops at the parent: 0 and
    // 300 for node 301.
    EXPECT_EQ(info.NodePath, "/Справочники/Валюты");
    EXPECT_EQ(info.NodeIDPath, (std::vector<double>{0, 300}));
    EXPECT_EQ(info.ParentID, 300);
    EXPECT_FALSE(GetNodeInfoEx(*executor, &module->rec, 987654, info, content, 0)) << "an unknown node";

    auto projects = Folder(executor->_GetNodeChildrenInfo(100), 100);
    ASSERT_EQ(projects->NodeCount(), 5);
    for (int32_t i = 0; i < projects->NodeCount(); ++i) {
        TKivNodeInfo child;
        projects->GetNodeInfo(i, child);
        EXPECT_EQ(child.NodeID, 101 + i) << "in sibling order";
        EXPECT_EQ(child.ParentID, 100);
        EXPECT_EQ(projects->IndexOf(child.Text), i);
    }
    // The type filter also returns a folder that leads to a matching node, so a caller must look
    // at NodeTypeID before taking an entry for a table.
    auto tables = Folder(executor->_GetNodeChildrenInfo(100, {kiv::nodetype::kTable}), 100);
    ASSERT_EQ(tables->NodeCount(), 2) << "the table and the folder that holds another";
    TKivNodeInfo table;
    tables->GetNodeInfo(0, table);
    EXPECT_EQ(table.NodeID, 101);
    EXPECT_EQ(table.NodeTypeID, kiv::nodetype::kTable);
    tables->GetNodeInfo(1, table);
    EXPECT_EQ(table.NodeID, 105);
    EXPECT_EQ(table.NodeTypeID, kiv::nodetype::kFolder);
    // Node 0 is read as user 40 and later as the session's own user; finding the visible folder
    // too shows that the missing one is hidden and the list is not just empty.
    auto asUser = Folder(executor->_GetNodeChildrenInfo(0, 40, {0}, 1), 0);
    EXPECT_EQ(asUser->IndexOf("Закрытая папка"), -1) << "user 40 does not see node 200";
    EXPECT_GE(asUser->IndexOf("Проекты"), 0);
    auto root = Folder(executor->_GetNodeChildrenInfo(0), 0);
    EXPECT_GE(root->IndexOf("Закрытая папка"), 0);
    EXPECT_EQ(root->IndexOf("закрытая папка"), -1);

    std::vector<uint8_t> user;
    executor->GetUserNodeInfo(40, user, kNiUserInfo);
    EXPECT_NE(test::Describe(user).find(" 42:"), std::string::npos) << test::Describe(user);
    TKivNodeDrawInfoHash hash([this](double id, TKivNodeInfo& node, std::vector<uint8_t>& bytes, tmOptions opt) {
        return GetNodeInfoEx(*executor, &module->rec, id, node, bytes, opt);
    });
    TKivNodeDrawInfo draw;
    hash.Get(40, draw);
    EXPECT_EQ(draw.caption, "user");
    EXPECT_EQ(draw.altCaption, "Пользователь");
    hash.Get(987654, draw);
    EXPECT_EQ(draw.caption, "???[987654]");

    TFindNodeData find;
    find.NodeName = "Валюты";
    std::vector<uint8_t> found;
    executor->FindNextNodeEx2(0, find, found);
    TMemoryTaggedReader r(found.data(), found.size());
    EXPECT_EQ(r.GetDouble(1), 301);

    ComPtr<TGetNodeInfoRequest> async(new TGetNodeInfoRequest(
        session.Get(), static_cast<IIntfRecProvider*>(module.Get()), 301, SetOf({tmPathNeeded})));
    // The record is there only after the wait; a null pointer means failure, and GetError is then
    // printed for the reason.
    async->WaitForEnd();
    PKivNodeInfo got = async->GetNodeInfo();
    ASSERT_NE(got, nullptr) << async->GetError();
    // tmPathNeeded gives the path of the parent, without the node's own name that tmFullPathNeeded
    // adds.
    EXPECT_EQ(got->NodePath, "/Справочники") << "the options reached the server";
}

TEST_F(NodeRequestsKva, ChangesReachTheCaches) {
    MakeCache(kNewServer);
    const double folder = Add(100, 0, "Папка для опытов");
    // Adding reports the new node as out of date, not its parent.
    EXPECT_EQ(storage->calls, std::vector<std::string>{"OutOfDate " + test::TRecordingStorage::Id(folder)});
    storage->calls.clear();
    TKivNodeInfo info;
    ASSERT_TRUE(cache->Get(folder, info, 0));
    EXPECT_EQ(info.Text, "Папка для опытов");
    EXPECT_EQ(info.ImageID, 3) << "the image of its node type";

    const std::vector<uint8_t> rename = TItems().Ansi(4, "\xcd\xee\xe2\xee\xe5").Bytes();  // "Новое"
    executor->_ModifyNode(folder, rename.data(), static_cast<int32_t>(rename.size()));
    // The rename has removed the entry read above, so tmOnlyCached finds nothing and the next
    // lookup fetches the new name.
    EXPECT_FALSE(cache->Get(folder, info, SetOf({tmOnlyCached}))) << "forgotten";
    ASSERT_TRUE(cache->Get(folder, info, 0));
    EXPECT_EQ(info.Text, "Новое");

    ComPtr<IAsyncExecutor> copy = executor->_CopyNode(100, folder, "Копия", 0, 0);
    while (copy->GetState() == 1) copy->Wait(500);
    // The copy runs on the server; the loop waits as long as the state is 1, and 2 is its
    // successful end.
    EXPECT_EQ(copy->GetState(), 2);

    executor->_DeleteNode(folder);
    executor->_RestoreNode(folder);
    // An entry is 16 bytes: the group id as an 8-byte double, 4 bytes of allowed rights and 4 more
    // left zero. memcpy writes them without regard to alignment.
    std::vector<uint8_t> acl(16);
    const double group = 20;
    const uint32_t allowed = 1;
    std::memcpy(acl.data(), &group, 8);
    std::memcpy(acl.data() + 8, &allowed, 4);
    const std::vector<uint8_t> entry = TItems().Raw(5, acl).Bytes();
    executor->_RedistributeACLS(entry.data(), static_cast<int32_t>(entry.size()), folder);
    // Deleted again because the restore took it out of the trash, and it has to lie there for
    // EmptyTrash to remove it.
    executor->_DeleteNode(folder);
    executor->_EmptyTrash();
    const std::string id = test::TRecordingStorage::Id(folder);
    // In order: rename, copy, delete, restore, rights, delete, emptying. The copy reports 100, its
    // first argument, the other changes report the node itself, and emptying the trash names no
    // node and clears the whole content cache.
    EXPECT_EQ(storage->calls,
              (std::vector<std::string>{"OutOfDate " + id, "OutOfDate 100", "OutOfDate " + id, "OutOfDate " + id,
                                        "OutOfDate " + id, "OutOfDate " + id, "ClearCache"}));
    std::vector<uint8_t> gone;
    executor->_GetNodeInfo(folder, gone, 0);
    EXPECT_TRUE(gone.empty()) << "emptied from the trash";
    EXPECT_THROW(executor->_DeleteNode(0), EInterfaceError);

    storage->calls.clear();
    // A chosen id comes from an id block of the session.
    double chosenId = 0;
    real_->GenerateUniqueNumberIdentifier(&chosenId, nullptr);
    ASSERT_GT(chosenId, 0);
    const std::vector<uint8_t> chosen = TItems().Int(2, 0).Dbl(3, 100).Ansi(4, "Chosen").Dbl(1, chosenId).Bytes();
    executor->_AddIdentifiedNode(chosen.data(), static_cast<int32_t>(chosen.size()));
    EXPECT_TRUE(storage->calls.empty()) << "the cache is not told";
    // Asks for the node with a plain request 1, past the cache, which was not told of it.
    TRequestHeader header;
    header.RequestID = 1;
    header.NodeID = chosenId;
    ComPtr<IInputStream> stream;
    ComPtr<IError> error;
    executor->DoRequest(header, nullptr, 0, stream, error);
    ASSERT_TRUE(stream);
    EXPECT_FALSE(error);
    TTaggedInputStream reader(stream);
    EXPECT_EQ(reader.GetDouble(1), chosenId);
}

// 554 for 200 nodes fills both caches; the second batch sends size and checksum and gets "unchanged".
TEST_F(NodeRequestsKva, TheBatchFillsBothCaches) {
    MakeCache(kNewServer);
    const double parent = Add(100, 0, "Много узлов");
    // 102 and 5 have contents and 104 is a link; 196 new folders bring the batch to 200 nodes.
    std::vector<double> ids = {102, 5, 104, 13};
    while (ids.size() < 200) ids.push_back(Add(parent, 0, "Узел " + std::to_string(ids.size())));
    storage->calls.clear();
    for (double id : ids) cache->CacheNodeInfo(id);
    cache->PrefetchCachedNodeInfo();
    EXPECT_EQ(cache->Count(), 200u);
    TKivNodeInfo info;
    ASSERT_TRUE(cache->Get(102, info, SetOf({tmOnlyCached})));
    EXPECT_EQ(info.NodeTypeID, kiv::nodetype::kForm);
    EXPECT_EQ(storage->contents[102], "orders");
    EXPECT_EQ(storage->contents[5], "common settings");
    EXPECT_FALSE(storage->contents.count(104)) << "a link's content is not stored";
    EXPECT_EQ(cache->GetCacheStatistics().fetches, 0u) << "no single request was needed";

    storage->calls.clear();
    // Both nodes already have entries, yet they are collected and asked for again. The storage now
    // answers 1 for them, for 102 with size 6 and the checksum of "orders".
    for (double id : {102.0, 5.0}) cache->CacheNodeInfo(id);
    cache->PrefetchCachedNodeInfo();
    ASSERT_EQ(storage->calls.size(), 2u);
    // A store call without bytes means the server confirmed the copy held and sent no content.
    for (const std::string& call : storage->calls) EXPECT_EQ(call.find("bytes"), std::string::npos) << call;
}

// Older servers: before 5.2.622 each node is fetched on its own; before 5.2.670 contents are asked
// for unconditionally.
TEST_F(NodeRequestsKva, OlderServersTakeTheOlderRoads) {
    MakeCache((5u << 24) | (2u << 16) | 621);
    // At 621 the call starts a background request instead of collecting the id; the lookup below,
    // barred from fetching by tmOnlyCached, waits for it.
    cache->CacheNodeInfo(101);
    EXPECT_TRUE(cache->PendingBatch().empty());
    TKivNodeInfo info;
    ASSERT_TRUE(cache->Get(101, info, SetOf({tmOnlyCached})));
    EXPECT_EQ(info.NodeID, 101);
    EXPECT_EQ(info.NodeTypeID, kiv::nodetype::kTable);
    EXPECT_EQ(cache->GetCacheStatistics().fetches, 0u) << "the prefetch answered";

    MakeCache((5u << 24) | (2u << 16) | 669);
    // The storage holds the content already, but the format of 669 has no way to say so, and the
    // bytes come again.
    storage->contents[102] = "orders";
    storage->calls.clear();
    cache->CacheNodeInfo(102);
    cache->PrefetchCachedNodeInfo();
    ASSERT_EQ(storage->calls.size(), 1u);
    EXPECT_NE(storage->calls[0].find("bytes orders"), std::string::npos) << "sent again in the old format";
}

// The tree nodes over kva: children created, deleted and moved on the server between reloads; the
// children found again stay the same objects, the order is kva's, names are cleaned and made unique.
TEST_F(NodeRequestsKva, TreeNodesFollowTheServersChildren) {
    MakeCache(kNewServer);
    // Through this pointer the tree nodes send their moves and renames to kva.
    module->rec.TreeManipulator = executor.get();
    std::vector<std::string> alerts;
    AppUi::SetAlertHook([&alerts](const std::string& text, const std::string&) { alerts.push_back(text); });
    const double folder = Add(100, 0, "Узлы дерева");
    const double a = Add(folder, 0, "a"), b = Add(folder, 0, "b"), c = Add(folder, 0, "c");

    TKivNode root;
    root.IntfRec = &module->rec;
    root.Refresh(true);
    root.SetExpanded(true);
    // Each level is expanded, and so loaded, before a node below it is looked up.
    TKivNode* projects = root.Descendant(100);
    ASSERT_NE(projects, nullptr);
    projects->SetExpanded(true);
    TKivNode* node = root.Descendant(folder);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->FullName(), "/Проекты/Узлы дерева");
    node->SetExpanded(true);
    // The children by name, readable where kva's ids are large.
    auto ids = [node] {
        std::vector<double> out;
        for (int i = 0; i < node->Count(); ++i) out.push_back(node->Child(i)->ID);
        return out;
    };
    auto names = [node] {
        std::string out;
        for (int i = 0; i < node->Count(); ++i) out += node->Child(i)->Text + " ";
        return out;
    };
    ASSERT_EQ(ids(), (std::vector<double>{a, b, c}));
    // These pointers are compared after the reloads: a node that is still on the server must keep
    // its object.
    TKivNode* nodeA = node->Child(0);
    TKivNode* nodeC = node->Child(2);
    nodeA->SetExpanded(true);  // no children: stays collapsed, loaded

    // The tree still shows a b c while kva already has a c d. The move triggers the reload that
    // drops b and brings in d.
    executor->_DeleteNode(b);
    const double d = Add(folder, 0, "d");
    nodeC->MoveUp();  // after a, as kva now says: a c d
    EXPECT_EQ(ids(), (std::vector<double>{a, c, d})) << "the refresh brought kva's order: " << names();
    EXPECT_EQ(node->Child(0), nodeA);
    EXPECT_EQ(node->Child(1), nodeC);
    nodeC->MoveUp();
    EXPECT_EQ(ids(), (std::vector<double>{c, a, d}));
    // No preceding node means first place, so d moves ahead of c and a.
    node->Child(2)->SetPrecedingNodeID(nullptr);
    EXPECT_EQ(ids(), (std::vector<double>{d, c, a}));

    // Both kinds of slash are cut out, with one alert, and the rest is joined: a/b\c becomes abc.
    nodeA->Rename("a/b\\c");
    EXPECT_EQ(alerts, (std::vector<std::string>{kBadNodeNameText}));
    EXPECT_EQ(nodeA->Text, "abc");
    TKivNode* nodeD = node->Descendant(d);
    // The name is well formed but taken by nodeA, so it gets a number behind it.
    nodeD->Rename("abc");
    EXPECT_EQ(nodeD->Text, "abc (2)") << "beside an abc";
    node->Refresh(true);
    TKivNodeInfo info;
    std::vector<uint8_t> content;
    ASSERT_TRUE(GetNodeInfoEx(*executor, &module->rec, d, info, content, 0));
    EXPECT_EQ(info.Text, "abc (2)") << "kva holds the new name";
    EXPECT_EQ(node->Descendant(d)->Text, "abc (2)");
    // The hook refers to the local alerts list and has to be gone before the test returns.
    AppUi::SetAlertHook({});
}

}  // namespace
}  // namespace kiv
