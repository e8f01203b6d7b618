// A generic cache in front of a slow source: each entry remembers when it was fetched and with
// which options, and a lookup fetches again when the entry is too old or was fetched with options
// that do not cover the wanted ones. The cache is a component: its owner frees it, and references
// to its ICache count nothing. Used from one thread.
#pragma once

#include <QObject>
#include <algorithm>
#include <cstdint>
#include <functional>
#include <unordered_map>
#include <vector>

#include "rtl/intf/kernel/core_intf.h"

namespace kiv {

// The millisecond tick count (system uptime, wrapping); ages are unsigned differences of ticks.
using TTickSource = std::function<uint32_t()>;
uint32_t GetTickCount() noexcept;

template <class V, class O>
struct TCacheRecord {
    V data{};
    bool hasData = false;
    uint32_t born = 0;  // the tick at which data was fetched
    O opt{};            // the options data was fetched with
};

// I is the interface the cache answers: ICache or one derived from it.
template <class K, class V, class O, class I = ICache>
class TCachedProxy : public QObject, public I {
public:
    using TRecord = TCacheRecord<V, O>;

    // At most maxEntries entries are kept: a store beyond them drops the expired entries first,
    // then the oldest.
    TCachedProxy(QObject* owner, uint32_t lifeTime, TTickSource tick = GetTickCount, size_t maxEntries = 1u << 20)
        : QObject(owner), f_LifeTime(lifeTime), tick_(std::move(tick)), maxEntries_(std::max<size_t>(maxEntries, 4)) {}

    HRESULT QueryInterface(const GUID& iid, void** out) noexcept override {
        if (iid == IUnknown::IID || iid == ICache::IID || iid == I::IID) {
            *out = static_cast<I*>(this);
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    uint32_t AddRef() noexcept override { return 1; }
    uint32_t Release() noexcept override { return 1; }

    void Invalidate() override {
        f_Cache.clear();
        f_Stat = {};
    }
    TCacheStatistics GetCacheStatistics() override { return f_Stat; }

    size_t Count() const noexcept { return f_Cache.size(); }

protected:
    // A record made from the source; hasData false when it has none.
    virtual void Fetch(const K& key, const O& options, TRecord& record) = 0;
    // Whether data fetched with entryOptions serves a lookup that wants wanted.
    virtual bool Covers(const O& /*entryOptions*/, const O& /*wanted*/) { return true; }
    // The fresh entry of key, or a fetched one; false when neither has data.
    virtual bool Lookup(const K& key, V& value, const O& options) {
        ++f_Stat.accesses;
        auto it = f_Cache.find(key);
        if (it != f_Cache.end() && Age(it->second) < f_LifeTime && Covers(it->second.opt, options)) {
            value = it->second.data;
            return true;
        }
        TRecord fetched;
        Fetch(key, options, fetched);
        if (!fetched.hasData) return false;
        value = fetched.data;
        it = f_Cache.find(key);  // Fetch may have changed the dictionary
        if (it != f_Cache.end()) {
            TRecord old = std::move(it->second);
            it->second = std::move(fetched);
            Replaced(old, it->second, key);
        } else {
            Store(key, std::move(fetched));
        }
        return true;
    }
    // A fetched record replaced the cached old one.
    virtual void Replaced(const TRecord& /*old*/, const TRecord& /*fresh*/, const K& /*key*/) {}

    uint32_t Now() const { return tick_(); }
    uint32_t Age(const TRecord& r) const { return Now() - r.born; }
    // Stores record under key, replacing an entry without telling Replaced.
    void Store(const K& key, TRecord record) {
        auto it = f_Cache.find(key);
        if (it != f_Cache.end()) {
            it->second = std::move(record);
            return;
        }
        if (f_Cache.size() >= maxEntries_) MakeRoom();
        f_Cache.emplace(key, std::move(record));
    }

    TCacheStatistics f_Stat;
    std::unordered_map<K, TRecord> f_Cache;
    uint32_t f_LifeTime;

private:
    // Drops the expired entries; when they were fewer than a quarter of the bound, the oldest
    // until three quarters are left, so a full cache pays for this once per quarter of stores.
    void MakeRoom() {
        std::erase_if(f_Cache, [this](const auto& e) { return Age(e.second) >= f_LifeTime; });
        const size_t keep = maxEntries_ / 4 * 3;
        if (f_Cache.size() <= keep) return;
        std::vector<uint32_t> ages;
        ages.reserve(f_Cache.size());
        for (const auto& e : f_Cache) ages.push_back(Age(e.second));
        std::nth_element(ages.begin(), ages.begin() + static_cast<std::ptrdiff_t>(keep - 1), ages.end());
        const uint32_t limit = ages[keep - 1];
        size_t kept = 0;
        std::erase_if(f_Cache, [&](const auto& e) {
            if (Age(e.second) < limit || (Age(e.second) == limit && kept < keep)) {
                ++kept;
                return false;
            }
            return true;
        });
    }

    TTickSource tick_;
    size_t maxEntries_;
};

}  // namespace kiv
