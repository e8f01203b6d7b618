// The captions and images of nodes that grids and designers draw, once per painted cell: each
// record is fetched once and kept 5 seconds. Entries are kept in the order they were made, so
// dropping the expired ones costs only what expires. Used from the GUI thread.
#pragma once

#include <functional>
#include <list>
#include <unordered_map>
#include <vector>

#include "kiv/tree/nodes/TreeFolder.h"

namespace kiv {

class TKivNodeDrawInfoHash {
public:
    // The clock answers days since 1899-12-30.
    using TClock = std::function<double()>;
    static constexpr double kLifeTime = 5.0 / 86400;

    explicit TKivNodeDrawInfoHash(TNodeInfoFetcher fetch, TClock now = {});

    // The node's draw information, fetched with tmDecoration and tmUserInfo when no young entry
    // holds it; a node that cannot be read gets the caption "???[<id>]" and the image -1.
    void Get(double key, TKivNodeDrawInfo& info);
    // Drops the entries older than 5 seconds.
    void RemoveObsolete();
    size_t Count() const noexcept { return index_.size(); }

    // The record drawn for a node, read from the reply it came in: a locked user (tag 52 true
    // before the user block 42) gets the image 601, and users (types 3, 4, 57) the first text
    // of their user block as the alternative caption.
    static TKivNodeDrawInfo MakeInfo(const TKivNodeInfo& nodeInfo, const std::vector<uint8_t>& nodeInfoContent);

private:
    struct TItem {
        double key = 0;
        TKivNodeDrawInfo info;
        double time = 0;
    };

    TNodeInfoFetcher fetch_;
    TClock now_;
    std::list<TItem> items_;  // oldest first
    std::unordered_map<double, std::list<TItem>::iterator> index_;
};

}  // namespace kiv
