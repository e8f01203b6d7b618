// A metadata tree held in memory for the tests of the tree nodes, and the metabase module's record
// over it.
#pragma once

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "../../support/NullSyncExecutorOperations.h"
#include "../../support/RecordingImageManager.h"
#include "../NodeDoubles.h"
#include "kiv/tree/nodes/KivNode.h"
#include "kiv/tree/nodes/RqExecutor.h"
#include "kiv/tree/nodes/TreeTypes.h"
#include "rtl/tools/text/StringConversions.h"

namespace kiv::test {

inline constexpr uint32_t kAll = kAccessInsert | kAccessDelete | kAccessRename;

// A metadata tree held in memory and served as the server serves it: request 5 lists a node's
// children as records, request 1 gives a node's own record, request 4 renames (tag 4) and moves
// (tags 3 and 21) a node. Every request is recorded.
class TFakeTree : public kivtest::NullSyncExecutorOperations<TImplements<TInterfacedObject, ISyncExecutor>> {
public:
    struct TNode {
        double parent = -1;
        int32_t type = 0;
        std::string name;
        uint32_t mask = kAll;
    };
    std::map<double, TNode> nodes;
    std::vector<double> order;  // the children's order: the order of the ids here
    std::vector<TSentRequest> sent;
    std::string refuseModify;         // an error text for request 4
    std::string failChildren;         // an error text for requests 5 and 123
    std::set<double> hiddenFromUser;  // left out of request 123 when it names a user

    TFakeTree() { nodes[0] = {-1, 0, "/", kAll}; }
    void Add(double id, double parent, const std::string& name, int32_t type = 0) {
        nodes[id] = {parent, type, name, kAll};
        order.push_back(id);
    }
    void Remove(double id) {
        nodes.erase(id);
        order.erase(std::find(order.begin(), order.end(), id));
    }
    std::vector<double> ChildrenOf(double id) const {
        std::vector<double> out;
        for (double c : order)
            if (nodes.at(c).parent == id) out.push_back(c);
        return out;
    }
    std::string Codes() const {
        std::string out;
        for (const TSentRequest& r : sent)
            out += (out.empty() ? "" : " ") + std::to_string(r.code) + ":" + TRecordingStorage::Id(r.nodeId);
        return out;
    }

    TItems Record(double id) const {
        const TNode& n = nodes.at(id);
        TItems r;
        r.Dbl(1, id).Int(2, n.type).Ansi(4, StringTo8bitCP(n.name, 1251)).Uint(18, n.mask);
        if (!ChildrenOf(id).empty()) r.Empty(10);
        return r;
    }

    void Execute(const TRequestHeader& header, const void* params, int32_t size, IUnknown** result,
                 IError** err) noexcept override {
        sent.push_back(Sent(header, params, static_cast<size_t>(size)));
        *result = nullptr;
        *err = nullptr;
        TItems reply;
        if (header.RequestID == 5 || header.RequestID == 123) {
            if (!failChildren.empty()) {
                HandOut(new TTestError(failChildren), err);
                return;
            }
            const bool asUser = header.RequestID == 123 && size > 0;
            for (double c : ChildrenOf(header.NodeID))
                if (!asUser || !hiddenFromUser.count(c)) reply.Append(Record(c));
        } else if (header.RequestID == 4) {
            if (!refuseModify.empty()) {
                HandOut(new TTestError(refuseModify), err);
                return;
            }
            Modify(header.NodeID, static_cast<const uint8_t*>(params), static_cast<size_t>(size));
        }
        HandOut(static_cast<IInputStream*>(new TBytesInput(reply.Bytes())), reinterpret_cast<IInputStream**>(result));
    }
    bool ExecuteBytes(const TRequestHeader& header, const std::vector<uint8_t>& params, std::vector<uint8_t>& result,
                      IError** err) noexcept override {
        sent.push_back(Sent(header, params.data(), params.size()));
        *err = nullptr;
        result.clear();
        if (nodes.count(header.NodeID)) result = Record(header.NodeID).Bytes();
        return true;
    }

private:
    void Modify(double id, const uint8_t* data, size_t size) {
        TMemoryTaggedReader r(data, size);
        for (TBinTag tag = r.NextTag(); tag != 0; tag = r.NextTag()) {
            if (tag == 4) nodes[id].name = cp1251ToString(r.GetAnsi());
            if (tag == 3) nodes[id].parent = r.GetDouble();
            if (tag == 21) {
                const double after = r.GetDouble();
                order.erase(std::find(order.begin(), order.end(), id));
                auto at = after == 0 ? order.begin() : std::find(order.begin(), order.end(), after) + 1;
                order.insert(at, id);
            }
        }
    }
};

// The tree, whose node records also carry the id path (tag 15) and, when the full path is asked
// for, the access-control entries (tag 17).
class TPathTree : public TFakeTree {
public:
    // The entries of a node's own record, and those sent with its full path (when different).
    std::map<double, std::vector<uint8_t>> acl, pathAcl;

    bool ExecuteBytes(const TRequestHeader& header, const std::vector<uint8_t>& params, std::vector<uint8_t>& result,
                      IError** err) noexcept override {
        TFakeTree::ExecuteBytes(header, params, result, err);
        if (result.empty()) return true;
        uint32_t flags = 0;
        TMemoryTaggedReader r(params.data(), params.size());
        for (TBinTag tag = r.NextTag(); tag != 0; tag = r.NextTag())
            if (tag == 22)
                flags = static_cast<uint32_t>(r.GetInt());
            else
                r.Skip();
        TItems more;
        std::vector<double> path;
        for (double p = nodes.at(header.NodeID).parent; p >= 0; p = nodes.at(p).parent) path.insert(path.begin(), p);
        std::vector<uint8_t> bytes(path.size() * 8);
        if (!path.empty()) std::memcpy(bytes.data(), path.data(), bytes.size());
        more.Raw(15, bytes);
        const double id = header.NodeID;
        if ((flags & kNiPath) && pathAcl.count(id))
            more.Raw(17, pathAcl.at(id));
        else if ((flags & (kNiPath | kNiACL)) && acl.count(id))
            more.Raw(17, acl.at(id));
        result.insert(result.end(), more.Bytes().begin(), more.Bytes().end());
        return true;
    }
};

// The module's record over a session whose synchronous executor is the given one.
struct TModule {
    ComPtr<kivtest::RecordingImageManager> images{new kivtest::RecordingImageManager};
    TNodeTypeList types;
    TConstrPageList pages;
    TCommandList commands;
    ComPtr<TScriptedSession> session{new TScriptedSession};
    std::unique_ptr<TRequestExecutor> executor;
    TIntfRec rec;

    explicit TModule(ISyncExecutor* sync) {
        session->sync = ComPtr<ISyncExecutor>(sync);
        executor = std::make_unique<TRequestExecutor>(session.Get(), nullptr);
        TNodeTypeRec* folder = types.Add();
        folder->Id = 0;
        folder->Image = 2;
        TNodeTypeRec* link = types.Add();
        link->Id = kSymLinkNodeType;
        link->Image = 40;
        TNodeTypeRec* table = types.Add();
        table->Id = 9;
        table->Image = 77;
        table->IsLeaf = true;
        rec.ImagePainter = images;
        rec.TreeManipulator = executor.get();
        rec.NodeTypes = &types;
        rec.ConstrPages = &pages;
        rec.Commands = &commands;
    }
    template <class Node>
    std::unique_ptr<Node> Root() {
        auto root = std::make_unique<Node>();
        root->IntfRec = &rec;
        root->Text = "/";
        root->Image = 1;
        return root;
    }
};

}  // namespace kiv::test
