/*
 * Hashes numbers and texts to pick a bucket or slot, and keeps the containers' storage growing
 * with their counts. The sets and maps start with no storage and threshold 0, so the first add
 * that needs a bucket or slot goes through Rehash, and Clear returns them to that state. Growth
 * replaces the whole table, so a bucket or slot is chosen after it. THashTable differs: it starts
 * with buckets, links entries it owns through their own pointers, and is the one container here
 * with a lock.
 */
#include "rtl/tools/collections/HashTables.h"

#include <algorithm>
#include <array>

#include "rtl/tools/errors/Bugs.h"
#include "rtl/tools/errors/SysLog.h"

namespace kiv {

namespace {

constexpr std::array<int, 16> kHashSizes = {31,   67,    137,   277,   557,    1117,   2237,   4481,
                                            8963, 17929, 35863, 71741, 143483, 286973, 573953, 1147921};

// Multiplies in 64 bits and caps the result, so a threshold cannot overflow int.
int Doubled(int n) { return static_cast<int>(std::min<int64_t>(2 * static_cast<int64_t>(n), INT32_MAX)); }

// Buckets of the sets and maps grow to 2 x count + 4 entries when full.
template <class T, class V>
void AppendToBucket(std::vector<T>& bucket, V&& item) {
    // An empty bucket asks for room for 4 items, then for 12 when those are used, then for 28.
    if (bucket.size() == bucket.capacity()) bucket.reserve(2 * bucket.size() + 4);
    bucket.push_back(std::forward<V>(item));
}

// The bucket's last element takes the removed one's place.
template <class T>
void RemoveFromBucket(std::vector<T>& bucket, std::size_t index) {
    // Order is given up for a constant-time removal: taking index 1 from a, b, c, d leaves a, d,
    // c. The test keeps the last element from being moved onto itself.
    if (index + 1 != bucket.size()) bucket[index] = std::move(bucket.back());
    bucket.pop_back();
}

// The table must have buckets, since the modulo would divide by zero; callers first grow it or
// return early on a count of 0.
template <class Buckets>
auto& BucketOf(Buckets& table, uint32_t hash) {
    return table[hash % static_cast<uint32_t>(table.size())];
}

}  // namespace

// The result is strictly greater: 30 gives 31, but 31 gives 67. Past the last size n comes back
// unchanged, which callers that pass their current size read as no more growth.
int FindNextHashSize(int n) {
    for (int size : kHashSizes)
        if (size > n) return size;
    return n;
}

// ---------------------------------------------------------------------------------------------
// Hash functions

namespace {
// The shift drops the top bit, so only the last 32 units affect the result. From the start value
// 1, "ab" gives 2 ^ 97 = 99, then 198 ^ 98 = 164.
constexpr uint32_t HashStep(uint32_t h, char16_t unit) { return (h << 1) ^ unit; }
}  // namespace

uint32_t UnicodeHashCode(std::u16string_view s) noexcept {
    uint32_t h = 1;
    for (char16_t c : s) {
        if (c == 0) break;
        h = HashStep(h, c);
    }
    return h;
}

uint32_t TextHashCode(const char16_t* text) noexcept { return text ? UnicodeHashCode(std::u16string_view(text)) : 1; }

uint32_t StringHashCode(std::string_view s) noexcept {
    uint32_t h = 1;
    // Bytes are read unsigned, because the range tests below would fail for bytes from 0x80 up
    // where char is signed.
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const auto* end = p + s.size();
    while (p < end) {
        unsigned char b = *p;
        if (b == 0) break;
        if (b < 0x80) {
            h = HashStep(h, b);
            ++p;
            continue;
        }
        // The length and the smallest code point of a sequence led by b; 0 for an invalid lead.
        int length = b >= 0xC2 && b <= 0xDF ? 2 : b >= 0xE0 && b <= 0xEF ? 3 : b >= 0xF0 && b <= 0xF4 ? 4 : 0;
        // Keeps the payload bits of the lead byte; each continuation byte then adds six. C3 A9
        // starts with 3 and becomes (3 << 6) | 0x29 = 0xE9.
        char32_t cp = length == 2 ? b & 0x1Fu : length == 3 ? b & 0x0Fu : b & 0x07u;
        // The remaining length is tested before the loop, so a sequence cut off at the end is
        // never read past it.
        bool valid = length > 0 && end - p >= length;
        for (int i = 1; valid && i < length; ++i) {
            if ((p[i] & 0xC0) != 0x80)
                valid = false;
            else
                cp = (cp << 6) | (p[i] & 0x3Fu);
        }
        // Refuses overlong forms, surrogates and values above U+10FFFF. Overlong two-byte forms
        // need no test, as their leads C0 and C1 already got length 0.
        if (valid && ((length == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
                      (length == 4 && (cp < 0x10000 || cp > 0x10FFFF))))
            valid = false;
        if (!valid) {
            h = HashStep(h, 0xFFFD);
            // Only one byte is skipped, so the next is judged on its own: a text ending in E2 82
            // adds U+FFFD twice.
            ++p;
        } else if (cp >= 0x10000) {
            // Hashes the surrogate pair, to agree with UnicodeHashCode: U+1F600 leaves 0xF600,
            // which gives D83D and DE00.
            h = HashStep(h, static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
            h = HashStep(h, static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
            p += length;
        } else {
            h = HashStep(h, static_cast<char16_t>(cp));
            p += length;
        }
    }
    return h;
}

// ---------------------------------------------------------------------------------------------
// THashEntry, THashTable

THashEntry::~THashEntry() {
    // The pointer is still set when an entry is destroyed while linked; FreeEntries clears it
    // first, so the table's own deletes skip Unlink. Unlink takes no lock, so whoever destroys a
    // linked entry of a shared table must hold it. Exceptions are caught because one leaving a
    // destructor ends the program.
    if (!hash_table) return;
    try {
        hash_table->Unlink(this);
    } catch (const std::exception& e) {
        PutException(e);
    }
}

THashTable::THashTable() : entrys(static_cast<std::size_t>(kHashSizes[0]), nullptr), rehash_size(kHashSizes[1]) {}

THashTable::~THashTable() {
    std::lock_guard lock(mutex);
    FreeEntries(entrys);
    entrys.clear();
    m_count = 0;
}

void THashTable::Add(THashEntry* entry) {
    std::lock_guard lock(mutex);
    KIV_ASSERT(!entrys.empty());
    KIV_ASSERT(entry != nullptr && entry->hash_table == nullptr);
    uint32_t hash = entry->GetHashCode();
    // The test precedes the insert: with 31 buckets and threshold 67, the 69th entry is the first
    // to cause growth, to 67 buckets and threshold 134.
    if (m_count > rehash_size) NextSize();
    THashEntry*& head = BucketOf(entrys, hash);
    entry->m_hash = hash;
    entry->m_next = head;
    head = entry;
    entry->hash_table = this;
    ++m_count;
}

void THashTable::NextSize() {
    int size = BucketCount();
    int n = FindNextHashSize(size);
    KIV_ASSERT(n >= size);
    if (n > size) {
        Rehash(n);
        rehash_size = Doubled(n);
    } else {
        // No larger size is left; this threshold stops further attempts, and the chains just get
        // longer.
        rehash_size = INT32_MAX;
    }
}

void THashTable::Rehash(int n) {
    // Allocated before any link changes, so a failed allocation leaves the table as it was. The
    // entries themselves are relinked by their stored hash, not copied.
    std::vector<THashEntry*> buckets(static_cast<std::size_t>(n), nullptr);
    for (THashEntry* head : entrys) {
        for (THashEntry* e = head; e;) {
            THashEntry* next = e->m_next;
            THashEntry*& to = BucketOf(buckets, e->m_hash);
            e->m_next = to;
            to = e;
            e = next;
        }
    }
    entrys.swap(buckets);
}

void THashTable::Unlink(THashEntry* entry) {
    KIV_ASSERT(entry != nullptr && entry->hash_table == this);
    // Walks the links rather than the entries, so removing the head of a chain needs no separate
    // case.
    THashEntry** link = &BucketOf(entrys, entry->m_hash);
    while (*link && *link != entry) link = &(*link)->m_next;
    KIV_ASSERT_MSG(*link == entry, "hash entry missing from its bucket");
    *link = entry->m_next;
    // With both pointers cleared the entry can be added again, and its destructor will not unlink
    // it a second time.
    entry->m_next = nullptr;
    entry->hash_table = nullptr;
    --m_count;
}

void THashTable::Clear() {
    KIV_ASSERT(!entrys.empty());
    if (m_count <= 0) return;
    std::vector<THashEntry*> old(static_cast<std::size_t>(kHashSizes[0]), nullptr);
    {
        std::lock_guard lock(mutex);
        entrys.swap(old);
        // The threshold must go back together with the 31 buckets just swapped in.
        rehash_size = kHashSizes[1];
        m_count = 0;
    }
    FreeEntries(old);
}

void THashTable::FreeEntries(std::vector<THashEntry*>& buckets) {
    for (THashEntry*& head : buckets) {
        for (THashEntry* e = head; e;) {
            THashEntry* next = e->m_next;
            // Cleared before the delete, or the destructor would call Unlink for an entry whose
            // chain is being taken apart.
            e->hash_table = nullptr;
            e->m_next = nullptr;
            delete e;
            e = next;
        }
        head = nullptr;
    }
}

// Add stored the hash of the old key; a new key would leave the entry in a bucket where Find does
// not look.
void TNumberHashEntry::SetKey(double value) {
    KIV_ASSERT_MSG(HashTable() == nullptr, "the key of an entry changed inside a hash table");
    m_key = value;
}

// The lock is released before the entry is returned. A caller sharing the table keeps its own
// BeginFind/EndFind around the call and the use of the result, which the recursive mutex allows.
TNumberHashEntry* TNumberHashTable::Find(double key) {
    TNumberHashEntry* found = nullptr;
    BeginFind();
    for (THashEntry* e = FirstEntry(NumberHashCode(key)); e && !found; e = e->Next()) {
        auto* entry = static_cast<TNumberHashEntry*>(e);
        if (SameNumberKey(entry->Key(), key)) found = entry;
    }
    EndFind();
    return found;
}

// ---------------------------------------------------------------------------------------------
// TStringHashSet

bool TStringHashSet::Add(std::string_view entry) {
    // The first add finds 0 >= 0 and gets 31 buckets with threshold 62; at 62 members the next
    // call asks for 63 and gets 67.
    if (m_count >= rehashSize) Rehash(m_count + 1);
    auto& bucket = BucketOf(table, StringHashCode(entry));
    if (std::find(bucket.begin(), bucket.end(), entry) != bucket.end()) return false;
    AppendToBucket(bucket, std::string(entry));
    ++m_count;
    return true;
}

void TStringHashSet::Add(std::span<const std::string> entrys) {
    if (entrys.empty()) return;
    int n = static_cast<int>(std::min<std::size_t>(entrys.size(), INT32_MAX));
    // Grows once for the whole batch, counting duplicates as if they were new: 100 texts for an
    // empty set give 137 buckets at once.
    if (static_cast<int64_t>(m_count) + n > rehashSize)
        Rehash(static_cast<int>(std::min<int64_t>(int64_t{m_count} + n, INT32_MAX)));
    for (const std::string& entry : entrys) {
        auto& bucket = BucketOf(table, StringHashCode(entry));
        if (std::find(bucket.begin(), bucket.end(), entry) != bucket.end()) continue;
        AppendToBucket(bucket, entry);
        ++m_count;
    }
}

bool TStringHashSet::Contains(std::string_view entry) const {
    if (m_count == 0) return false;
    const auto& bucket = BucketOf(table, StringHashCode(entry));
    return std::find(bucket.begin(), bucket.end(), entry) != bucket.end();
}

bool TStringHashSet::Remove(std::string_view entry) {
    if (m_count == 0) return false;
    auto& bucket = BucketOf(table, StringHashCode(entry));
    auto it = std::find(bucket.begin(), bucket.end(), entry);
    if (it == bucket.end()) return false;
    RemoveFromBucket(bucket, static_cast<std::size_t>(it - bucket.begin()));
    --m_count;
    return true;
}

void TStringHashSet::Clear() {
    table.clear();
    rehashSize = 0;
    m_count = 0;
}

void TStringHashSet::Rehash(int n) {
    int size = BucketCount();
    // n is the wanted member count, and the maximum keeps the table from shrinking. Past the last
    // prime the result is n itself.
    int s = FindNextHashSize(std::max(n, size));
    if (s == size) {
        rehashSize = INT32_MAX;
        return;
    }
    std::vector<std::vector<std::string>> buckets(static_cast<std::size_t>(s));
    // Walking the old buckets in order keeps members that meet again in one new bucket in their
    // earlier relative order.
    for (auto& bucket : table)
        for (std::string& member : bucket) AppendToBucket(BucketOf(buckets, StringHashCode(member)), std::move(member));
    table.swap(buckets);
    rehashSize = Doubled(s);
}

// ---------------------------------------------------------------------------------------------
// The maps

namespace detail {

template <class Key>
void THashMap<Key>::Add(Arg key, void* value) {
    if (_count >= _rehashSize) Rehash();
    AppendToBucket(BucketOf(_table, THashMapKey<Key>::Hash(key)), Pair{Key(key), value});
    ++_count;
}

template <class Key>
void* THashMap<Key>::Find(Arg key) const {
    if (_count == 0) return nullptr;
    for (const Pair& pair : BucketOf(_table, THashMapKey<Key>::Hash(key)))
        if (pair.key == key) return pair.value;
    // Null also comes back for a key stored with a null value, so the result alone does not tell
    // the two apart.
    return nullptr;
}

// Takes out one pair, the first with the key. If a, b and c share a key and fill the bucket, c
// moves into a's place, and Find then returns c.
template <class Key>
bool THashMap<Key>::Remove(Arg key) {
    if (_count == 0) return false;
    auto& bucket = BucketOf(_table, THashMapKey<Key>::Hash(key));
    for (std::size_t i = 0; i < bucket.size(); ++i) {
        if (bucket[i].key == key) {
            RemoveFromBucket(bucket, i);
            --_count;
            return true;
        }
    }
    return false;
}

template <class Key>
void THashMap<Key>::Clear() {
    _table.clear();
    _count = 0;
    _rehashSize = 0;
}

template <class Key>
auto THashMap<Key>::ToArray() const -> std::vector<Pair> {
    std::vector<Pair> result;
    result.reserve(static_cast<std::size_t>(_count));
    for (const auto& bucket : _table) result.insert(result.end(), bucket.begin(), bucket.end());
    return result;
}

template <class Key>
void THashMap<Key>::Rehash() {
    int size = BucketCount();
    int s = FindNextHashSize(size);
    if (s == size) {
        _rehashSize = INT32_MAX;
        return;
    }
    std::vector<std::vector<Pair>> buckets(static_cast<std::size_t>(s));
    for (auto& bucket : _table)
        for (Pair& pair : bucket) AppendToBucket(BucketOf(buckets, THashMapKey<Key>::Hash(pair.key)), std::move(pair));
    _table.swap(buckets);
    _rehashSize = Doubled(s);
}

// The member bodies are in this file, so another key type needs its own instantiation here and a
// THashMapKey specialization.
template class THashMap<int32_t>;
template class THashMap<std::string>;

// ---------------------------------------------------------------------------------------------
// The open-addressing sets

namespace {
// Slots hold keys as they compare: a double key is stored with every NaN made the one quiet
// NaN and compared by its bits, so a NaN finds itself; 0 and -0 never reach the table.
uint32_t SlotHash(int32_t key) { return NumberHashCode(static_cast<double>(key)); }
uint32_t SlotHash(double key) { return NumberHashCode(key); }
int32_t SlotKey(int32_t key) { return key; }
double SlotKey(double key) { return key != key ? std::numeric_limits<double>::quiet_NaN() : key; }
bool SameSlot(int32_t a, int32_t b) { return a == b; }
bool SameSlot(double a, double b) { return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b); }
}  // namespace

template <class Key>
std::size_t TOpenHashSet<Key>::Probe(Key key) const {
    std::size_t length = _table.size();
    // A free slot is what ends the search for an absent key; in a full table the loop would not
    // stop.
    KIV_ASSERT_MSG(static_cast<std::size_t>(_count) < length, "open-addressing table without a free slot");
    // In a table of 67 slots the key 1 hashes to 0x3FF00000 and starts at slot 66; if that is
    // taken, the walk goes on at slot 0.
    std::size_t i = SlotHash(key) % static_cast<uint32_t>(length);
    while (!(_table[i] == 0 || SameSlot(_table[i], key)))
        if (++i == length) i = 0;
    return i;
}

template <class Key>
bool TOpenHashSet<Key>::Add(Key key) {
    // Zero is kept in the flag because it marks free slots. It counts as a member but needs no
    // table.
    if (key == 0) {
        if (_containsZero) return false;
        _containsZero = true;
        ++_count;
        return true;
    }
    if (_count >= _rehashSize) Rehash();
    key = SlotKey(key);
    std::size_t i = Probe(key);
    // Probe returns either the key's slot or a free one, so a nonzero slot means the key is
    // present.
    if (_table[i] != 0) return false;
    _table[i] = key;
    ++_count;
    return true;
}

template <class Key>
bool TOpenHashSet<Key>::Contains(Key key) const {
    if (key == 0) return _containsZero;
    // Tests the table and not the count: after adding just 0 the count is 1 with no slots to
    // probe.
    if (_table.empty()) return false;
    return _table[Probe(SlotKey(key))] != 0;
}

template <class Key>
void TOpenHashSet<Key>::Clear() {
    _containsZero = false;
    _count = 0;
    _rehashSize = 0;
    std::vector<Key>().swap(_table);
}

template <class Key>
void TOpenHashSet<Key>::Rehash() {
    int length = SlotCount();
    // The first call gives 67 slots and threshold 22, the next 277 slots and threshold 92.
    int s = FindNextHashSize(2 * length + 31);
    int count = _count;
    KIV_ASSERT(count < s / 3 && length < s);
    std::vector<Key> old(static_cast<std::size_t>(s), Key(0));
    // The zeroed table must be in place before the loop, since Probe searches _table.
    old.swap(_table);
    _rehashSize = s / 3;
    // Counting starts again from the flag, so the final assertion shows that no key was lost in
    // the move.
    _count = _containsZero ? 1 : 0;
    for (Key key : old) {
        if (key == 0) continue;
        _table[Probe(key)] = key;
        ++_count;
    }
    KIV_ASSERT(_count == count);
}

template class TOpenHashSet<int32_t>;
template class TOpenHashSet<double>;

}  // namespace detail

}  // namespace kiv
