/*
 * Answers draw requests from a list ordered by time and an index by node id, calling the fetcher
 * only when no entry young enough is left. Each request first drops the expired entries and then
 * looks up the id; on a miss the fetched record and content are condensed into a new entry at the
 * list's end. List and index must change together, since the index holds iterators into the list.
 */
#include "kiv/tree/nodes/NodeDrawInfoHash.h"

#include <chrono>
#include <cstdio>
#include <memory>

#include "rtl/tools/text/StringConversions.h"

namespace kiv {

namespace {

constexpr int32_t kLockedUserImage = 601;
constexpr TBinTag kTagLocked = 52;
constexpr TBinTag kTagUserBlock = 42;

bool IsUserType(int32_t type) { return type == 3 || type == 4 || type == 57; }

double SystemNow() {
    const double seconds = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    return 25569.0 + seconds / 86400;  // 1970-01-01 in days since 1899-12-30
}

}  // namespace

TKivNodeDrawInfoHash::TKivNodeDrawInfoHash(TNodeInfoFetcher fetch, TClock now)
    : fetch_(std::move(fetch)), now_(now ? std::move(now) : TClock(SystemNow)) {}

void TKivNodeDrawInfoHash::RemoveObsolete() {
    const double now = now_();
    // The front is the oldest entry, so the loop can stop at the first one still young; an entry
    // exactly at the limit stays.
    while (!items_.empty() && now - items_.front().time > kLifeTime) {
        index_.erase(items_.front().key);
        items_.pop_front();
    }
}

TKivNodeDrawInfo TKivNodeDrawInfoHash::MakeInfo(const TKivNodeInfo& nodeInfo,
                                                const std::vector<uint8_t>& nodeInfoContent) {
    TKivNodeDrawInfo info;
    info.id = nodeInfo.NodeID;
    info.typeId = nodeInfo.NodeTypeID;
    info.imageId = nodeInfo.ImageID;
    info.caption = nodeInfo.Text;
    if (!IsUserType(nodeInfo.NodeTypeID) || nodeInfoContent.empty()) return info;
    TMemoryTaggedReader reader(nodeInfoContent.data(), nodeInfoContent.size());
    while (const TBinTag tag = reader.NextTag()) {
        if (tag == kTagLocked) {
            if (reader.GetBool()) info.imageId = kLockedUserImage;
        } else if (tag == kTagUserBlock) {
            std::unique_ptr<TMemoryTaggedReader> block;
            reader.GetStream(block);
            TBinTag inner;
            // Passes over other items until the first text with tag 1; a block without one leaves
            // the alternative caption empty.
            while ((inner = block->NextTag()) != 0 && inner != 1) {
            }
            if (inner == 1) info.altCaption = cp1251ToString(block->GetAnsi());
            break;
        }
    }
    return info;
}

void TKivNodeDrawInfoHash::Get(double key, TKivNodeDrawInfo& info) {
    RemoveObsolete();
    auto it = index_.find(key);
    if (it == index_.end()) {
        TKivNodeInfo nodeInfo;
        std::vector<uint8_t> content;
        if (!fetch_(key, nodeInfo, content, SetOf({tmDecoration, tmUserInfo}))) {
            nodeInfo = TKivNodeInfo{};
            nodeInfo.NodeID = key;
            nodeInfo.ImageID = -1;
            char text[48];
            std::snprintf(text, sizeof text, "???[%.0f]", key);
            nodeInfo.Text = text;
            content.clear();
        }
        items_.push_back({key, MakeInfo(nodeInfo, content), now_()});
        it = index_.emplace(key, std::prev(items_.end())).first;
    }
    info = it->second->info;
}

}  // namespace kiv
