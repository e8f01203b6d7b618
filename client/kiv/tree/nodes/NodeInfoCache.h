// The metabase module's cache of node records: repeated questions about a node within the
// lifetime are answered from memory; records can be fetched ahead of need in the background, and
// the nodes that datamodel and parameter contents refer to are fetched in one batched request
// together with their contents for the session's node-content cache. Changed nodes are forgotten
// here and marked out of date there. Used from the GUI thread.
#pragma once

#include <cstdint>
#include <functional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "kiv/tree/nodes/TreeFolder.h"
#include "rtl/tools/collections/Caches.h"

namespace kiv {

// Starts a background fetch of a node's record.
using TAsyncNodeInfoFetcher = std::function<ComPtr<IAssyncNodeInfo>(double NodeID, tmOptions Options)>;
// Blocks until a background fetch is over.
using TNodeInfoWait = std::function<void(IAssyncNodeInfo& request)>;
// Called with the parameter list found after tag 153 in a content: it notes, through cache, the
// nodes the parameters refer to. Set by the parameters' code; nil skips the list.
using TPrefetchParametersMetadata = void (*)(TTaggedReader& parameters, INodeInfoCache* cache);
extern TPrefetchParametersMetadata PrefetchParametersMetadata;

// Server versions packed as major << 24 | minor << 16 | release.
inline constexpr uint32_t kMultipleNodeInfoVersion = (5u << 24) | (2u << 16) | 622;  // request 554
inline constexpr uint32_t kContentChecksumVersion = (5u << 24) | (2u << 16) | 670;   // its size and checksum

class TNodeInfoCachedProxy : public TCachedProxy<double, TKivNodeInfo, tmOptions, INodeInfoCache> {
public:
    struct TPrefetchRec {
        ComPtr<IAssyncNodeInfo> async;
        uint32_t time = 0;
    };

    // session makes the executors of the batched request and gives the node-content cache;
    // serverVersion is the session's server version; recProvider (the owner) gives the node
    // types for reading records.
    TNodeInfoCachedProxy(QObject* owner, IKivoraSession* session, uint32_t serverVersion, IIntfRecProvider* recProvider,
                         TNodeInfoFetcher fetcher, TAsyncNodeInfoFetcher afetcher, uint32_t lifeTime,
                         TTickSource tick = GetTickCount, TNodeInfoWait wait = WaitForNodeInfo,
                         size_t maxEntries = 1u << 20);

    // The module's own lookup. With tmOnlyCached an entry answers whatever its age, and without
    // one only a running prefetch leads to a fetch.
    bool Get(double key, TKivNodeInfo& value, tmOptions opt);

    void Invalidate() override;
    void Prefetch(double id, tmOptions opt) override;
    TNodeInfoCacheStatistics Statistics() override { return {f_Stat, f_StatPref}; }
    void InvalidateNode(double nodeId) override;
    void CacheNodeInfo(double id) override;
    void PrefetchCachedNodeInfo() override;
    void CacheDatamodelStream(TTaggedReader& reader, bool perform) override;
    void CacheDatamodelContent(const std::vector<uint8_t>& content, bool perform) override;

    // The ids noted for the next batch, in the order first noted.
    const std::vector<double>& PendingBatch() const noexcept { return _prefetchNodes; }
    size_t PendingPrefetches() const noexcept { return f_Prefetch.size(); }

protected:
    void Fetch(const double& key, const tmOptions& options, TRecord& record) override;
    bool Covers(const tmOptions& entryOptions, const tmOptions& wanted) override {
        return (wanted & ~entryOptions) == 0;
    }
    void Replaced(const TRecord& old, const TRecord& fresh, const double& key) override;

private:
    // What the batch reply's items carry over from one item, and one chunk, to the next.
    struct TBatchState {
        double id = 0;
        double changeNo = 0;
        int64_t stamp = 0;
        bool skipContent = true;
        void Reset() {
            id = 0;
            changeNo = 0;
            stamp = 0;
        }
    };

    bool Usable(const TPrefetchRec& p, tmOptions options);
    void ReadBatchChunk(TTaggedReader& reader, TBatchState& state, bool newFormat, const TIntfRec* rec);

    ComPtr<IKivoraSession> session_;
    IIntfRecProvider* recProvider_;  // the owner, which outlives the cache
    ComPtr<INodesStorage> f_Storage;
    uint32_t f_StatPref = 0;
    std::unordered_map<double, TPrefetchRec> f_Prefetch;
    TNodeInfoFetcher f_Fetcher;
    TAsyncNodeInfoFetcher f_AFetcher;
    TNodeInfoWait wait_;
    bool _canGetMultipleNodeInfo;
    bool newFormat_;
    std::vector<double> _prefetchNodes;
    std::unordered_set<double> _prefetchNodeHash;
};

}  // namespace kiv
