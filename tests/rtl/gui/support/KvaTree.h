// The node service of a designer over a session on kva: node records and locks go to kva as the
// metabase module will send them (requests 1, 70 with the holder report, 71), and the dialog the
// module shows when another session holds the lock is answered by the test.
#pragma once

#include <string>

#include "../../../agent/TreeClient.h"
#include "../../TreeDouble.h"

namespace kiv::test {

class TKvaTree : public TTreeDouble {
public:
    explicit TKvaTree(kva::test::TreeClient& session) : session_(session) {}

    // What the user chooses when another session holds the lock: read-only or cancel.
    TLockNodeResult heldChoice = nlFailed;
    // Lock requests sent, and the holders the refused ones named.
    int lockRequests = 0;
    std::vector<std::string> heldBy;

    bool GetNodeInfo(double id, TKivNodeInfo& info, tmOptions) override {
        using namespace kva::test;
        const Outcome o = session_.Call(1, id, Body({{22, RawOf(uint32_t{0x40})}}));
        if (o.kind == Outcome::Refused) throw DetailedException(o.error);
        if (o.kind != Outcome::Data) return false;
        info = TKivNodeInfo{};
        info.NodeID = id;
        for (const auto& [tag, data] : ItemsOf(o.data)) {
            switch (tag) {
                case 2: info.NodeTypeID = As<int32_t>(data); break;
                case 3: info.ParentID = As<double>(data); break;
                case 4: info.Text = kivnet::Utf8FromCompactText(data); break;
                case 6: info.Size = static_cast<int32_t>(As<uint32_t>(data)); break;
                case 46: info.NodeTime.creation = As<double>(data); break;
                case 47: info.NodeTime.contentModification = As<double>(data); break;
                case 48: info.NodeTime.attrsModification = As<double>(data); break;
                case 49: info.NodeTime.lastAccess = As<double>(data); break;
                case 54: info.ModUserID = As<double>(data); break;
                default: break;
            }
        }
        return true;
    }
    TLockNodeResult TryLockNode(double id) override { return TryLock(id, 0); }
    TLockNodeResult TryLockRecord(double node, double record, const std::string&) override {
        return TryLock(node, record);
    }
    void UnlockNode(double id) override { Unlock(id, 0); }
    void UnlockRecord(double node, double record) override { Unlock(node, record); }
    void UnlockAsync(double node, double record) override { Unlock(node, record); }
    // The content and its stamp (request 10).
    void OpenNode(double id, int64_t& stamp, std::vector<uint8_t>& content) override {
        using namespace kva::test;
        const Outcome o = session_.Call(10, id);
        if (o.kind == Outcome::Refused) throw DetailedException(o.error);
        content.assign(o.data.begin(), o.data.end());
        for (const auto& [tag, data] : ItemsOf(o.info))
            if (tag == 3) stamp = As<int64_t>(data);
    }

private:
    TLockNodeResult TryLock(double node, double item) {
        using namespace kva::test;
        ++lockRequests;
        const Outcome o = session_.Call(70, node, Body({{2, RawOf(item)}, {3, RawOf(item)}}));
        if (o.kind == Outcome::Refused) throw DetailedException(o.error);
        if (o.kind == Outcome::Empty) return nlSucceed;
        for (const auto& [tag, data] : ItemsOf(o.data))
            if (tag == 7) heldBy.push_back(kivnet::Utf8FromCompactText(data));
        return heldChoice;
    }
    void Unlock(double node, double item) {
        using namespace kva::test;
        const Outcome o = session_.Call(71, node, Body({{2, RawOf(item)}}));
        if (o.kind == Outcome::Refused) throw DetailedException(o.error);
    }

    kva::test::TreeClient& session_;
};

// Writes a content with the stamp (request 11): true with the new stamp, else the refusal.
inline bool WriteContent(kva::test::TreeClient& session, double node, int64_t& stamp, const std::vector<uint8_t>& bytes,
                         std::string& refusal) {
    using namespace kva::test;
    const Outcome o = session.Call(11, node, std::string(bytes.begin(), bytes.end()), Body({{1, I64(stamp)}}));
    if (o.kind == Outcome::Refused) {
        refusal = o.error;
        return false;
    }
    for (const auto& [tag, data] : ItemsOf(o.info))
        if (tag == 3) stamp = As<int64_t>(data);
    return true;
}

// Whether the session can take the node's lock now (it gives it back at once).
inline bool CanLockNow(kva::test::TreeClient& session, double node) {
    using namespace kva::test;
    if (session.Call(70, node, Body({{3, D(0)}})).kind != Outcome::Empty) return false;
    session.Call(71, node);
    return true;
}

}  // namespace kiv::test
