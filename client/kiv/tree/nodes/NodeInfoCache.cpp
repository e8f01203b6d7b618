/*
 * Supplies node records from stored entries, from a background fetch already started for the node,
 * or from a synchronous fetch. Ids found while scanning datamodel contents gather in a pending
 * list, which is sent as one batched request when the scan was asked to perform it or
 * PrefetchCachedNodeInfo is called directly. The reply is read chunk by chunk: records go into
 * this cache, contents into the session's node storage. For servers too old for the batch, each id
 * starts its own background fetch instead.
 */
#include "kiv/tree/nodes/NodeInfoCache.h"

#include <memory>

#include "rtl/tools/network/StreamAdapters.h"

namespace kiv {

TPrefetchParametersMetadata PrefetchParametersMetadata = nullptr;

namespace {

// Fetch and Prefetch strip these bits before they compare options or call a fetcher, so a request
// differing only in them can still use a prefetch.
constexpr tmOptions kCacheSteering = SetOf({tmOnlyCached, tmOnlyFresh});
constexpr uint32_t kMultipleNodeInfo = 554;
constexpr int32_t kChunkedResult = 1;

// Kinds of a batch entry.
constexpr int32_t kKindContent = 1;
constexpr int32_t kKindContentIfChanged = 2;
constexpr int32_t kKindRecord = 4;

// The node type whose contents the batch stores only as bytes.
constexpr int32_t kLinkType = 2;

bool Over(int32_t state) { return state == 2 || state == 3 || state == 4; }

}  // namespace

TNodeInfoCachedProxy::TNodeInfoCachedProxy(QObject* owner, IKivoraSession* session, uint32_t serverVersion,
                                           IIntfRecProvider* recProvider, TNodeInfoFetcher fetcher,
                                           TAsyncNodeInfoFetcher afetcher, uint32_t lifeTime, TTickSource tick,
                                           TNodeInfoWait wait, size_t maxEntries)
    : TCachedProxy(owner, lifeTime, std::move(tick), maxEntries),
      session_(session),
      recProvider_(recProvider),
      f_Fetcher(std::move(fetcher)),
      f_AFetcher(std::move(afetcher)),
      wait_(std::move(wait)),
      _canGetMultipleNodeInfo(serverVersion >= kMultipleNodeInfoVersion),
      newFormat_(serverVersion >= kContentChecksumVersion) {
    // Without a session the storage stays null, which is why each use of it is guarded.
    if (session) session->GetNodesStorage(f_Storage.Put());
}

bool TNodeInfoCachedProxy::Get(double key, TKivNodeInfo& value, tmOptions opt) {
    if (InSet(opt, tmOnlyCached)) {
        auto it = f_Cache.find(key);
        if (it != f_Cache.end()) {
            // An entry can also record that the node could not be read; then the answer is false
            // and value stays untouched.
            if (it->second.hasData) value = it->second.data;
            return it->second.hasData;
        }
        if (!f_Prefetch.contains(key)) return false;
    }
    return Lookup(key, value, opt);
}

// A prefetch serves only if it asked for at least the wanted options and was started less than one
// lifetime ago.
bool TNodeInfoCachedProxy::Usable(const TPrefetchRec& p, tmOptions options) {
    return Covers(p.async->GetOptions(), options) && Now() - p.time < f_LifeTime;
}

void TNodeInfoCachedProxy::Fetch(const double& key, const tmOptions& wanted, TRecord& record) {
    const tmOptions options = wanted & ~kCacheSteering;
    record.opt = options;
    if (auto p = f_Prefetch.find(key); p != f_Prefetch.end()) {
        TPrefetchRec prefetch = std::move(p->second);
        // The prefetch is taken out of the map whether or not it proves usable, so it answers at
        // most once; an unusable one gives way to the synchronous fetch below.
        f_Prefetch.erase(p);
        if (Usable(prefetch, options)) {
            if (wait_) wait_(*prefetch.async);
            const PKivNodeInfo info = prefetch.async->GetNodeInfo();
            record.hasData = info != nullptr;
            if (info) record.data = *info;
            // The age counts from the start of the prefetch, not from its use. With a lifetime of
            // 5000 ticks, a prefetch started at 1000 and used at 4000 gives an entry that is
            // already 3000 old.
            record.born = prefetch.time;
            return;
        }
    }
    ++f_Stat.fetches;
    std::vector<uint8_t> content;
    record.hasData = f_Fetcher(key, record.data, content, options);
    record.born = Now();
}

// A changed content modification time means that the stored content no longer matches the record,
// so the storage is told as well.
void TNodeInfoCachedProxy::Replaced(const TRecord& old, const TRecord& fresh, const double& key) {
    if (old.data.NodeTime.contentModification != fresh.data.NodeTime.contentModification && f_Storage)
        f_Storage->SetContentOutOfDate2(key);
}

void TNodeInfoCachedProxy::Invalidate() {
    TCachedProxy::Invalidate();
    f_Prefetch.clear();
    f_StatPref = 0;
    if (f_Storage) f_Storage->ClearCache();
}

// Drops the running prefetch along with the entry; otherwise the next lookup could bring back a
// record requested before the change.
void TNodeInfoCachedProxy::InvalidateNode(double nodeId) {
    f_Cache.erase(nodeId);
    f_Prefetch.erase(nodeId);
    if (f_Storage) f_Storage->SetContentOutOfDate2(nodeId);
}

void TNodeInfoCachedProxy::Prefetch(double id, tmOptions opt) {
    opt &= ~kCacheSteering;
    if (auto p = f_Prefetch.find(id); p != f_Prefetch.end()) {
        // Adds the options of the earlier prefetch, so that a replacement serves both requests. If
        // one runs with option bits 1 and bits 2 are wanted, the union 3 is not covered, and a new
        // fetch with 3 takes its place.
        opt |= p->second.async->GetOptions();
        if (Usable(p->second, opt)) return;
    }
    if (auto c = f_Cache.find(id); c != f_Cache.end() && Covers(c->second.opt, opt) && Age(c->second) < f_LifeTime)
        return;
    ++f_StatPref;
    ComPtr<IAssyncNodeInfo> async = f_AFetcher(id, opt);
    if (async) f_Prefetch[id] = {std::move(async), Now()};
}

void TNodeInfoCachedProxy::CacheNodeInfo(double id) {
    if (id != 0 && _canGetMultipleNodeInfo) {
        // The set keeps an id from being noted twice, while the vector keeps the order for the
        // request.
        if (_prefetchNodeHash.insert(id).second) _prefetchNodes.push_back(id);
    } else {
        Prefetch(id, 0);
    }
}

void TNodeInfoCachedProxy::CacheDatamodelStream(TTaggedReader& reader, bool perform) {
    while (const TBinTag tag = reader.NextTag()) {
        switch (tag) {
            case TagNodeRef: CacheNodeInfo(reader.GetDouble()); break;
            case TagInputParameters: {
                reader.Skip();
                std::unique_ptr<TMemoryTaggedReader> parameters;
                // Takes the stream that follows the tag here, so that the loop does not scan the
                // parameter list as a nested datamodel.
                reader.GetStream(TagStream, parameters);
                if (PrefetchParametersMetadata) PrefetchParametersMetadata(*parameters, this);
                break;
            }
            case TagStream: {
                std::unique_ptr<TMemoryTaggedReader> nested;
                reader.GetStream(nested);
                // Nested streams only add ids; the outermost call sends the batch, so one request
                // covers the whole content.
                CacheDatamodelStream(*nested, false);
                break;
            }
            default: reader.Skip(); break;
        }
    }
    if (perform) PrefetchCachedNodeInfo();
}

void TNodeInfoCachedProxy::CacheDatamodelContent(const std::vector<uint8_t>& content, bool perform) {
    TMemoryTaggedReader reader(content.data(), content.size());
    CacheDatamodelStream(reader, perform);
}

// Returns early without clearing the pending ids when the batch cannot be made, so they remain for
// a later call.
void TNodeInfoCachedProxy::PrefetchCachedNodeInfo() {
    if (!_canGetMultipleNodeInfo || _prefetchNodes.empty() || !recProvider_ || !session_) return;
    ComPtr<IAsyncExecutor> executor;
    session_->CreateAsyncExecutor(executor.Put());
    if (!executor) return;
    const bool newFormat = newFormat_;
    executor->SetOptions(kChunkedResult);

    TMemoryTaggedWriter body;
    // Each node gets an entry for its record and, if the storage asks for it, a second one for its
    // content. For id 500 with answer 1 on a newer server, the body holds 1=4, 5=500, then 1=2,
    // 4=size, 3=checksum, 5=500; with answer 2 the second entry is 1=1, 5=500.
    for (const double id : _prefetchNodes) {
        body.PutInt(1, kKindRecord);
        body.PutDouble(5, id);
        if (!f_Storage) continue;
        uint32_t size = 0, checksum = 0;
        const int32_t cached = f_Storage->GetPrefetchParams(id, false, size, checksum);
        if (cached == 1 && newFormat) {
            body.PutInt(1, kKindContentIfChanged);
            body.PutUint(4, size);
            body.PutUint(3, checksum);
            body.PutDouble(5, id);
        } else if (cached == 1 || cached == 2) {
            body.PutInt(1, kKindContent);
            body.PutDouble(5, id);
        }
    }
    // Emptied before the request starts, so ids noted from here on belong to the next batch.
    _prefetchNodes.clear();
    _prefetchNodeHash.clear();
    TRequestHeader header;
    header.RequestID = kMultipleNodeInfo;
    executor->Start(header, body.Memory(), static_cast<int32_t>(body.MemorySize()));

    const TIntfRec* rec = recProvider_->GetIntfRecPointer();
    // Lives outside the loop because a node's items may be split between chunks.
    TBatchState state;
    for (;;) {
        // Sleeps until the next chunk arrives or the request ends.
        IInputStream* raw = nullptr;
        executor->WaitChunkRequest(&raw);
        if (ComPtr<IInputStream> chunk = ComPtr<IInputStream>::Attach(raw)) {
            TTaggedInputStream reader(chunk);
            ReadBatchChunk(reader, state, newFormat, rec);
            continue;
        }
        // The end state alone is not enough to stop: the loop goes on while the executor still
        // needs a chunk, so the tail of the reply is not lost.
        if (Over(executor->GetState()) && !executor->NeedsChunk()) break;
    }
}

void TNodeInfoCachedProxy::ReadBatchChunk(TTaggedReader& reader, TBatchState& state, bool newFormat,
                                          const TIntfRec* rec) {
    while (const TBinTag tag = reader.NextTag()) {
        switch (tag) {
            case 6: {
                std::unique_ptr<TMemoryTaggedReader> nested;
                reader.GetStream(nested);
                TRecord record;
                // The id is read first, since it is also the key under which the record is stored.
                record.data.NodeID = nested->GetDouble(1);
                ReadNodeInfo(rec, *nested, record.data);
                // Remembered for the content items that follow; Reset leaves it alone, so it holds
                // until the next record arrives.
                state.skipContent = record.data.NodeTypeID == kLinkType;
                record.hasData = true;
                record.born = Now();
                Store(record.data.NodeID, std::move(record));
                break;
            }
            case 1:
                state.id = reader.GetDouble();
                // The change number equals the id unless an item 10 follows: 1=500 alone gives 500
                // for both, while 1=500, 10=730 gives 500 and 730. Item 1 must therefore come
                // before 10 and 4, whose values it would overwrite.
                state.changeNo = state.id;
                state.stamp = 0;
                break;
            case 10: state.changeNo = reader.GetDouble(); break;
            case 4: state.stamp = reader.GetInt64(); break;
            case 2:
                reader.Skip();
                // This item brings no bytes, so the storage gets only the stamp with a null
                // buffer; without a stamp, or for a link node, there is nothing to report.
                if (state.stamp != 0 && !state.skipContent && f_Storage)
                    f_Storage->ContentPrefetched(state.id, state.changeNo, false, state.stamp, nullptr, 0);
                state.Reset();
                break;
            case 3:
                // With the newer format the bytes of link nodes are stored too; with the older one
                // they are skipped.
                if ((newFormat || !state.skipContent) && f_Storage) {
                    const std::vector<uint8_t> bytes = reader.GetBytes();
                    f_Storage->ContentPrefetched(state.id, state.changeNo, false, state.stamp, bytes.data(),
                                                 static_cast<uint32_t>(bytes.size()));
                } else {
                    reader.Skip();
                }
                // Clears the id, change number and stamp, so that they cannot be applied to the
                // next node's content.
                state.Reset();
                break;
            default: reader.Skip(); break;
        }
    }
}

}  // namespace kiv
