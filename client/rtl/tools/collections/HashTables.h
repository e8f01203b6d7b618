// The runtime library's hash containers: a chained table of owned entries with its lock (and its
// form keyed by node id), string sets, maps to object references and open-addressing sets of
// numbers. Bucket counts follow one table of primes, so the order of a walk is the same in every
// run; callers and stored data depend on it.
#pragma once

#include <bit>
#include <cstdint>
#include <limits>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kiv {

// The first bucket count of the table of primes greater than n; n itself past the table.
int FindNextHashSize(int n);

// The low 32 bits XOR the high 32 bits of the IEEE-754 pattern. -0 hashes as 0 and every NaN as
// the one quiet NaN, so that keys that are the same number (or both NaN) share a bucket.
inline uint32_t NumberHashCode(double value) noexcept {
    if (value == 0)
        value = 0;
    else if (value != value)
        value = std::numeric_limits<double>::quiet_NaN();
    uint64_t bits = std::bit_cast<uint64_t>(value);
    return static_cast<uint32_t>(bits) ^ static_cast<uint32_t>(bits >> 32);
}

// Numbers as keys: equal numbers (0 and -0 too) are one key, and all NaNs are one key.
inline bool SameNumberKey(double a, double b) noexcept { return a == b || (a != a && b != b); }

// h := 1, then h := (h x 2) XOR c for each UTF-16 code unit c up to the first U+0000. The UTF-8
// form hashes the code units of its UTF-16 form; a byte that begins no valid sequence counts
// as U+FFFD.
uint32_t StringHashCode(std::string_view s) noexcept;
uint32_t UnicodeHashCode(std::u16string_view s) noexcept;
uint32_t TextHashCode(const char16_t* text) noexcept;  // zero-terminated

class THashTable;

// An entry of a THashTable. Its hash must not change while it is in a table; destroying an
// entry takes it out of its table first.
class THashEntry {
public:
    THashEntry() = default;
    THashEntry(const THashEntry&) = delete;
    THashEntry& operator=(const THashEntry&) = delete;
    virtual ~THashEntry();

    virtual uint32_t GetHashCode() const = 0;

    THashTable* HashTable() const noexcept { return hash_table; }
    THashEntry* Next() const noexcept { return m_next; }  // along the bucket's chain

private:
    friend class THashTable;
    THashTable* hash_table = nullptr;
    THashEntry* m_next = nullptr;
    uint32_t m_hash = 0;  // the hash taken by Add, so that unlinking needs no virtual call
};

// Chained buckets of entries that the table owns. New entries go to the head of their chain;
// a rehash walks the old buckets from 0 and pushes each entry at the head of its new bucket.
// Add, Clear, destruction and BeginFind..EndFind take the table's reentrant lock; Unlink,
// FirstEntry and ForEach do not (callers that share the table bracket them with
// BeginFind/EndFind).
class THashTable {
public:
    THashTable();
    THashTable(const THashTable&) = delete;
    THashTable& operator=(const THashTable&) = delete;
    virtual ~THashTable();

    int Count() const noexcept { return m_count; }
    int BucketCount() const noexcept { return static_cast<int>(entrys.size()); }

    // Takes ownership; the entry must be in no table.
    void Add(THashEntry* entry);
    // Gives the entry back to the caller; it must be in this table.
    void Unlink(THashEntry* entry);
    // Frees every entry (after releasing the lock) and starts again with 31 buckets.
    void Clear();

    void BeginFind() { mutex.lock(); }
    void EndFind() { mutex.unlock(); }
    // The head of bucket hash mod bucket count.
    THashEntry* FirstEntry(uint32_t hash) const noexcept {
        return entrys.empty() ? nullptr : entrys[hash % static_cast<uint32_t>(entrys.size())];
    }
    // Calls proc(entry) bucket by bucket from 0, along each chain from its head. proc must not
    // add, unlink or free entries.
    template <class Proc>
    void ForEach(Proc&& proc) const {
        for (THashEntry* head : entrys)
            for (THashEntry* e = head; e; e = e->m_next) proc(e);
    }

private:
    void NextSize();
    void Rehash(int n);
    void FreeEntries(std::vector<THashEntry*>& buckets);

    std::vector<THashEntry*> entrys;
    int rehash_size;
    int m_count = 0;
    std::recursive_mutex mutex;
};

// An entry keyed by a node id.
class TNumberHashEntry : public THashEntry {
public:
    explicit TNumberHashEntry(double key) : m_key(key) {}
    double Key() const noexcept { return m_key; }
    void SetKey(double value);  // only while the entry is in no table
    uint32_t GetHashCode() const override { return NumberHashCode(m_key); }

private:
    double m_key;
};

// Entries keyed by node id; every entry must be a TNumberHashEntry.
class TNumberHashTable : public THashTable {
public:
    void Add(TNumberHashEntry* entry) { THashTable::Add(entry); }
    // The latest added entry with that key, nil when none; under the lock.
    TNumberHashEntry* Find(double key);
};

// A set of texts, compared exactly. Buckets keep insertion order until a removal moves a
// bucket's last member into the hole.
class TStringHashSet {
public:
    int Count() const noexcept { return m_count; }
    int BucketCount() const noexcept { return static_cast<int>(table.size()); }

    bool Add(std::string_view entry);  // false when already present
    void Add(std::span<const std::string> entrys);
    bool Contains(std::string_view entry) const;
    bool Remove(std::string_view entry);
    void Clear();

private:
    void Rehash(int n);

    std::vector<std::vector<std::string>> table;
    int rehashSize = 0;
    int m_count = 0;
};

template <class Key>
struct THashMapPair {
    Key key;
    void* value;
};
using TIntegerHashMapPair = THashMapPair<int32_t>;
using TStringHashMapPair = THashMapPair<std::string>;

namespace detail {

template <class Key>
struct THashMapKey;
template <>
struct THashMapKey<int32_t> {
    using Arg = int32_t;
    static uint32_t Hash(int32_t key) noexcept { return static_cast<uint32_t>(key); }
};
template <>
struct THashMapKey<std::string> {
    using Arg = std::string_view;
    static uint32_t Hash(std::string_view key) noexcept { return StringHashCode(key); }
};

// Maps keys to object references that it does not own. Add does not look for an earlier pair
// of the key: Find reaches the first pair of a key while it is there.
template <class Key>
class THashMap {
public:
    using Arg = typename THashMapKey<Key>::Arg;
    using Pair = THashMapPair<Key>;

    int Count() const noexcept { return _count; }
    int BucketCount() const noexcept { return static_cast<int>(_table.size()); }

    void Add(Arg key, void* value);
    void* Find(Arg key) const;  // nil when absent
    bool Remove(Arg key);
    void Clear();                       // buckets dropped, count and threshold 0
    std::vector<Pair> ToArray() const;  // bucket by bucket from 0, in bucket order

private:
    void Rehash();

    std::vector<std::vector<Pair>> _table;
    int _rehashSize = 0;
    int _count = 0;
};

extern template class THashMap<int32_t>;
extern template class THashMap<std::string>;

// Open addressing with linear probing over a table below one third full; 0 marks a free slot
// and is kept in a flag.
template <class Key>
class TOpenHashSet {
public:
    int Count() const noexcept { return _count; }
    int SlotCount() const noexcept { return static_cast<int>(_table.size()); }

    bool Add(Key key);  // false when already present
    bool Contains(Key key) const;
    void Clear();

protected:
    std::vector<Key> _table;
    bool _containsZero = false;

private:
    // The slot holding key, or the free slot where it belongs.
    std::size_t Probe(Key key) const;
    void Rehash();

    int _rehashSize = 0;
    int _count = 0;
};

extern template class TOpenHashSet<int32_t>;
extern template class TOpenHashSet<double>;

}  // namespace detail

class TIntegerHashMap : public detail::THashMap<int32_t> {};
class TStringHashMap : public detail::THashMap<std::string> {};

// Integers, probed from the hash of the key as a floating-point number.
class TIntegerHashSet : public detail::TOpenHashSet<int32_t> {
public:
    bool InternalContainZero() const noexcept { return _containsZero; }
    // The slots themselves (0 = free), for callers that walk them.
    const std::vector<int32_t>& InternalTable() const noexcept { return _table; }
};

// Floating-point numbers (node ids). 0 and -0 are one member; all NaNs are one member.
class TDoubleHashSet : public detail::TOpenHashSet<double> {};

}  // namespace kiv
