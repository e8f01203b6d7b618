/*
 * Keeps items in one realloc'ed block and moves them as raw bytes, so an item type must survive
 * relocation by memmove. Growth goes through InternalSetCount and SetAllocCount, while the virtual
 * InitializeItems and FinalizeItems let a descendant manage what its items own: leaving items are
 * finalized before their bytes are overwritten, entering ones are zeroed or filled by a copy.
 * Growth may move the block, so item addresses must be taken again after it. Sorting and searching
 * share one compare callback, and the string and blob arrays replace the raw append with one that
 * counts references.
 */
#include "rtl/tools/collections/Arrays.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace kiv {

// ---------------------------------------------------------------------------------------------
// TArray

TArray::TArray(int itemSize) : m_ItemSize(itemSize) { KIV_ASSERT(itemSize >= 0); }

TArray::~TArray() {
    // Descendants that own resources clear in their own destructors, while their
    // FinalizeItems can still run; what is left here is plain bytes.
    Clear();
    m_Live = false;
}

void TArray::IndexError(int index) const {
    KIV_ASSERT_MSG(false, "index " + std::to_string(index) + " out of range 0.." + std::to_string(m_Count - 1));
}

void TArray::NotLiveError() { KIV_ASSERT_MSG(false, "array used after its destruction"); }

// Leaving items are finalized while they still lie inside the count; entering ones are initialized
// only after the growth, because the block may have moved and ItemAddress(old) with it.
void TArray::SetCount(int n) {
    CheckLive();
    KIV_ASSERT(n >= 0);
    int old = m_Count;
    if (n < old) FinalizeItems(ItemAddress(n), old - n);
    InternalSetCount(n);
    if (n > old) InitializeItems(ItemAddress(old), n - old);
}

void TArray::InternalSetCount(int n) {
    CheckLive();
    KIV_ASSERT(n >= 0);
    if (n > m_AllocCount) {
        // Growth is geometric, so repeated appends rarely reallocate: with 10 items in 10 slots,
        // asking for 11 gives max(11, 28) = 28 slots. The sum is done in 64 bits because doubling
        // a large count would overflow int.
        int64_t slots = std::max<int64_t>(n, 2 * static_cast<int64_t>(m_Count) + 8);
        SetAllocCount(static_cast<int>(std::min<int64_t>(slots, INT32_MAX)));
    }
    m_Count = n;
}

void TArray::SetAllocCount(int n) {
    CheckLive();
    if (n <= m_AllocCount) return;
    std::size_t bytes = static_cast<std::size_t>(n) * static_cast<std::size_t>(m_ItemSize);
    // At least one byte is requested, as realloc with size 0 may return null and look like a
    // failure. When realloc fails the old block stays valid, and the fields are still untouched at
    // the throw.
    void* block = std::realloc(m_ArrayAddress, std::max<std::size_t>(bytes, 1));
    if (!block) throw std::bad_alloc();
    m_ArrayAddress = static_cast<uint8_t*>(block);
    m_AllocCount = n;
}

void TArray::Clear() {
    CheckLive();
    // Must come before the free: it finalizes the items through the virtual call, which reads them
    // in the block.
    SetCount(0);
    std::free(m_ArrayAddress);
    m_ArrayAddress = nullptr;
    m_AllocCount = 0;
}

void TArray::Delete(int index) {
    CheckLive();
    CheckIndex(index);
    // The item gives up what it owns first; the tail is then moved over it byte by byte. The slot
    // left behind the new end still holds a stale copy and must not be finalized, since its owner
    // is now one place lower.
    FinalizeItems(ItemAddress(index), 1);
    std::memmove(ItemAddress(index), ItemAddress(index + 1),
                 static_cast<std::size_t>(m_Count - index - 1) * m_ItemSize);
    --m_Count;
}

void TArray::DeleteRange(int firstIndex, int lastIndex) {
    CheckLive();
    if (lastIndex < firstIndex) return;
    CheckIndex(firstIndex);
    CheckIndex(lastIndex);
    int n = lastIndex - firstIndex + 1;
    FinalizeItems(ItemAddress(firstIndex), n);
    std::memmove(ItemAddress(firstIndex), ItemAddress(lastIndex + 1),
                 static_cast<std::size_t>(m_Count - lastIndex - 1) * m_ItemSize);
    m_Count -= n;
}

void TArray::Insert(int index) { InsertRange(index, index); }

void TArray::InsertRange(int firstIndex, int lastIndex) {
    CheckLive();
    if (lastIndex < firstIndex) return;
    KIV_ASSERT(firstIndex >= 0 && firstIndex <= m_Count);
    int n = lastIndex - firstIndex + 1;
    int old = m_Count;
    InternalSetCount(old + n);
    std::memmove(ItemAddress(firstIndex + n), ItemAddress(firstIndex),
                 static_cast<std::size_t>(old - firstIndex) * m_ItemSize);
    // The gap still holds the bytes of the items just moved up. Without zeroing, assigning a
    // counted string there would release a reference that now belongs to the moved item.
    InitializeItems(ItemAddress(firstIndex), n);
}

// Call this before taking any item address: for items over 1024 bytes it may grow the block and so
// move it. The count stays unchanged, so the borrowed slot remains raw memory.
void* TArray::TemporarySlot(uint8_t (&stackBuffer)[1024]) {
    if (m_ItemSize <= static_cast<int>(sizeof stackBuffer)) return stackBuffer;
    if (m_AllocCount < m_Count + 1) SetAllocCount(m_Count + 1);
    return ItemAddress(m_Count);
}

void TArray::Swap(int index1, int index2) {
    CheckLive();
    CheckIndex(index1);
    CheckIndex(index2);
    uint8_t buffer[1024];
    void* temp = TemporarySlot(buffer);
    std::memcpy(temp, ItemAddress(index1), m_ItemSize);
    // memmove rather than memcpy, because both indexes may be the same item; QuickSort does that
    // when its two scans meet.
    std::memmove(ItemAddress(index1), ItemAddress(index2), m_ItemSize);
    std::memcpy(ItemAddress(index2), temp, m_ItemSize);
}

// The items in between shift towards the vacated place: from A B C D, Move(3, 1) gives A C D B and
// Move(0, 2) gives C A B D. No item is finalized or initialized, as ownership travels with the
// bytes.
void TArray::Move(int toIndex, int fromIndex) {
    CheckLive();
    if (toIndex == fromIndex) return;
    CheckIndex(toIndex);
    CheckIndex(fromIndex);
    uint8_t buffer[1024];
    void* temp = TemporarySlot(buffer);
    std::memcpy(temp, ItemAddress(fromIndex), m_ItemSize);
    if (fromIndex < toIndex)
        std::memmove(ItemAddress(fromIndex), ItemAddress(fromIndex + 1),
                     static_cast<std::size_t>(toIndex - fromIndex) * m_ItemSize);
    else
        std::memmove(ItemAddress(toIndex + 1), ItemAddress(toIndex),
                     static_cast<std::size_t>(fromIndex - toIndex) * m_ItemSize);
    std::memcpy(ItemAddress(toIndex), temp, m_ItemSize);
}

bool TArray::InRange(int index) const {
    CheckLive();
    return index >= 0 && index < m_Count;
}

bool TArray::Equals(const TArray& src) const {
    // Arrays of other item sizes are never equal: comparing Count x ItemSize bytes of the
    // receiver against them would read past their items.
    if (src.m_Count != m_Count || src.m_ItemSize != m_ItemSize) return false;
    // Only bytes are compared, without following pointers: counted strings are equal here when
    // they share one record, not merely the same text.
    std::size_t bytes = static_cast<std::size_t>(m_Count) * static_cast<std::size_t>(m_ItemSize);
    return bytes == 0 || std::memcmp(m_ArrayAddress, src.m_ArrayAddress, bytes) == 0;
}

void TArray::Assign(const TArray& source) {
    CheckLive();
    // Without this test Clear would empty the source before it is copied.
    if (&source == this) return;
    Clear();
    AddArray(source);
}

void TArray::AddArray(const TArray& source) {
    CheckLive();
    KIV_ASSERT(source.m_ItemSize == m_ItemSize);
    // Read before the count changes, so an array can be appended to itself; the source address is
    // likewise read after the growth. The new slots need no zeroing because the copy fills them
    // completely.
    int n = source.m_Count;
    InternalSetCount(m_Count + n);
    if (n > 0) std::memcpy(ItemAddress(m_Count - n), source.m_ArrayAddress, static_cast<std::size_t>(n) * m_ItemSize);
}

void TArray::InitializeItems(void* items, int n) {
    CheckLive();
    if (n > 0) std::memset(items, 0, static_cast<std::size_t>(n) * m_ItemSize);
}

void TArray::FinalizeItems(void*, int) { CheckLive(); }

void TArray::SortItems(TCompareItemProc compare, void* param) {
    if (m_Count > 1) SortRange(compare, param, 0, m_Count - 1);
}

void TArray::SortRange(TCompareItemProc compare, void* param, int firstIndex, int lastIndex) {
    CheckLive();
    if (lastIndex - firstIndex < 1) return;
    KIV_ASSERT(InRange(firstIndex) && InRange(lastIndex));
    QuickSort(compare, param, firstIndex, lastIndex);
}

// Stored orders depend on this exact sequence of comparisons and swaps: a pivot followed by its
// slot, ranges of up to 8 items finished by insertion.
void TArray::QuickSort(TCompareItemProc compare, void* param, int lo, int hi) {
    // Only ranges of nine or more items are partitioned. The left part is sorted by recursion, the
    // right one by going round this loop again.
    while (hi - lo > 7) {
        int pivot = lo + (hi - lo) / 2;
        int i = lo;
        int j = hi;
        do {
            while (compare(ItemAddress(i), ItemAddress(pivot), param) < 0) ++i;
            while (compare(ItemAddress(j), ItemAddress(pivot), param) > 0) --j;
            if (i <= j) {
                // The pivot is tracked by index, not copied, so when the swap moves it the index
                // has to follow; otherwise the scans would go on comparing against another item.
                if (pivot == i)
                    pivot = j;
                else if (pivot == j)
                    pivot = i;
                Swap(i, j);
                ++i;
                --j;
            }
        } while (i <= j);
        if (lo < j) QuickSort(compare, param, lo, j);
        lo = i;
    }
    InsertionSort(compare, param, lo, hi);
}

// Item k stays in place while the scan looks left for its slot, then one Move puts it there. The
// <= carries it past equal items, so of two equal keys the later one ends up first.
void TArray::InsertionSort(TCompareItemProc compare, void* param, int lo, int hi) {
    for (int k = lo + 1; k <= hi; ++k) {
        int p = k - 1;
        while (p >= lo && compare(ItemAddress(k), ItemAddress(p), param) <= 0) --p;
        if (p + 1 != k) Move(p + 1, k);
    }
}

int TArray::FindInSorted(const void* item, TCompareItemProc compare, void* param) const {
    CheckLive();
    int lo = 0;
    int hi = m_Count - 1;
    while (lo <= hi) {
        // Windows of up to five items are scanned in order, and the scan stops at the first item
        // that sorts after the sought one. Among equal items whichever is met first is returned,
        // not necessarily the lowest index.
        if (hi - lo <= 4) {
            for (int k = lo; k <= hi; ++k) {
                int r = compare(item, ItemAddress(k), param);
                if (r == 0) return k;
                if (r < 0) return -1;
            }
            return -1;
        }
        int mid = lo + (hi - lo) / 2;
        int r = compare(item, ItemAddress(mid), param);
        if (r > 0)
            lo = mid + 1;
        else if (r == 0)
            return mid;
        else
            hi = mid - 1;
    }
    return -1;
}

// ---------------------------------------------------------------------------------------------
// Typed lists

void TIntegerList::AddUnique(const TIntegerList& list) {
    for (int i = 0; i < list.Count(); ++i) {
        int32_t v = list.TypedItems<int32_t>()[i];
        // IndexOf also sees the items added in earlier rounds, which is what drops duplicates
        // within list.
        if (IndexOf(v) < 0) Add(v);
    }
}

void TIntegerList::AssignVector(std::span<const int32_t> vector) {
    KIV_ASSERT(vector.size() <= INT32_MAX);
    SetCount(static_cast<int>(vector.size()));
    if (!vector.empty()) std::memcpy(ArrayAddress(), vector.data(), vector.size_bytes());
}

void TIntegerList::CopyToVector(std::span<int32_t> vector) const {
    // With 2 items and room for 5, elements 0 and 1 are copied and element 2 becomes 0; a vector
    // filled completely gets no closing 0.
    std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(Count()), vector.size());
    if (n > 0) std::memcpy(vector.data(), ArrayAddress(), n * sizeof(int32_t));
    if (n < vector.size()) vector[n] = 0;
}

void TFloatList::Insert(int index, double value) {
    TArray::Insert(index);
    TypedItems<double>()[index] = value;
}

std::vector<double> TFloatList::ToDoubleDynArray() const {
    const double* items = TypedItems<double>();
    return std::vector<double>(items, items + Count());
}

// ---------------------------------------------------------------------------------------------
// Counted strings and the string arrays

TCountedString::TCountedString(std::string_view text)
    : rec_(text.empty() ? nullptr : new Rec{{1}, std::string(text)}) {}

TCountedString& TCountedString::operator=(const TCountedString& other) noexcept {
    // The new reference is taken before the old one is dropped, so assigning a string to itself,
    // or to one sharing its record, cannot delete the text in between.
    if (other.rec_) other.rec_->refs.fetch_add(1, std::memory_order_relaxed);
    Release();
    rec_ = other.rec_;
    return *this;
}

void TCountedString::Release() noexcept {
    // fetch_sub returns the count before the decrement, so 1 means this was the last holder.
    if (rec_ && rec_->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete rec_;
    rec_ = nullptr;
}

const std::string& TCountedString::Empty() noexcept {
    static const std::string empty;
    return empty;
}

void TCountedStringArray::SetItem(int index, std::string_view value) {
    CheckIndex(index);
    // The new record is built before the old one is released, so value may even be a view of the
    // text being replaced.
    TypedItems<TCountedString>()[index] = TCountedString(value);
}

void TCountedStringArray::Add(std::string_view value) {
    // Built before the count grows, so a failed allocation leaves no empty item behind.
    TCountedString text(value);
    SetCount(Count() + 1);
    TypedItems<TCountedString>()[Count() - 1] = text;
}

int TCountedStringArray::IndexOf(std::string_view value) const {
    const TCountedString* items = TypedItems<TCountedString>();
    for (int i = 0; i < Count(); ++i)
        if (items[i].Str() == value) return i;
    return -1;
}

void TCountedStringArray::FinalizeItems(void* items, int n) {
    TCountedString* texts = static_cast<TCountedString*>(items);
    // The block is raw memory and runs no destructors; assigning the empty string is what releases
    // each reference.
    for (int i = 0; i < n; ++i) texts[i] = TCountedString();
    TArray::FinalizeItems(items, n);
}

// Shares the texts instead of copying them. Both counts are read before the growth and both
// pointers after it, so source may be the receiver. SetCount has zeroed the new slots, so the
// assignments release nothing.
void TCountedStringArray::AppendStrings(const TCountedStringArray& source) {
    int n = source.Count();
    int first = Count();
    SetCount(first + n);
    TCountedString* items = TypedItems<TCountedString>();
    const TCountedString* from = source.TypedItems<TCountedString>();
    for (int i = 0; i < n; ++i) items[first + i] = from[i];
}

namespace {
// The source of a string array's AddArray must be of the receiver's class.
template <class T>
const T& SourceOf(const TArray& source) {
    // A raw byte copy would duplicate the pointers without counting them, hence the check; even a
    // string array of a sibling class with the same layout is refused.
    const T* typed = dynamic_cast<const T*>(&source);
    KIV_ASSERT_MSG(typed != nullptr, "invalid class cast of the source array");
    return *typed;
}

// Bytes outside a-z pass unchanged, so the multibyte sequences of UTF-8 are compared exactly.
char FoldAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
}  // namespace

bool TStringSet::ContainText(std::string_view value) const {
    for (int i = 0; i < Count(); ++i) {
        const std::string& item = GetItem(i);
        // The sizes are compared first because std::equal takes no end for the second range and
        // would read past a shorter value.
        if (item.size() == value.size() && std::equal(item.begin(), item.end(), value.begin(),
                                                      [](char a, char b) { return FoldAscii(a) == FoldAscii(b); }))
            return true;
    }
    return false;
}

void TStringSet::AddArray(const TArray& source) { AppendStrings(SourceOf<TStringSet>(source)); }

void TAnsiStringSet::AddArray(const TArray& source) { AppendStrings(SourceOf<TAnsiStringSet>(source)); }

void TUnicodeStringList::AddArray(const TArray& source) { AppendStrings(SourceOf<TUnicodeStringList>(source)); }

// ---------------------------------------------------------------------------------------------
// TBlobSet

int TBlobSet::Search(int32_t aID) const {
    const TBlobItem* items = TypedItems<TBlobItem>();
    int lo = 0;
    int hi = Count() - 1;
    while (lo <= hi) {
        int mid = lo + (hi - lo) / 2;
        if (items[mid].ID < aID)
            lo = mid + 1;
        else if (items[mid].ID > aID)
            hi = mid - 1;
        else
            return mid;
    }
    // lo is now the place where aID belongs. With ids 10, 20, 30 and 25 sought, lo ends at 2 and
    // the result is -3, which SetBlob turns back into 2. The extra -1 keeps insertion point 0
    // apart from a hit at index 0.
    return -lo - 1;
}

int TBlobSet::IndexOf(int32_t aID) const {
    int i = Search(aID);
    return i >= 0 ? i : -1;
}

void TBlobSet::SetBlob(int32_t aID, std::string_view aBlob) {
    // Copied before the search and the insertion, so a failed copy leaves no entry without its
    // blob.
    TCountedString blob(aBlob);
    int i = Search(aID);
    if (i < 0) {
        i = -i - 1;
        Insert(i);
        TypedItems<TBlobItem>()[i].ID = aID;
    }
    TypedItems<TBlobItem>()[i].Blob = blob;
}

bool TBlobSet::GetBlob(int32_t aID, std::string& aBlob) const {
    int i = Search(aID);
    aBlob = i >= 0 ? TypedItems<TBlobItem>()[i].Blob.Str() : std::string();
    return i >= 0;
}

// The pointer leads into the block and lasts only until the array grows or its items shift.
// Changing ID through it could break the ascending order Search relies on.
PBlobItem TBlobSet::GetItem(int index) const {
    CheckIndex(index);
    return TypedItems<TBlobItem>() + index;
}

void TBlobSet::AddArray(const TArray& source) {
    const TBlobSet& from = SourceOf<TBlobSet>(source);
    int n = from.Count();
    int first = Count();
    // Ids are neither merged nor sorted here: appending to a non-empty set keeps Search valid only
    // when the source's ids follow on from the last one held.
    SetCount(first + n);
    TBlobItem* items = TypedItems<TBlobItem>();
    for (int i = 0; i < n; ++i) {
        items[first + i].ID = from.TypedItems<TBlobItem>()[i].ID;
        items[first + i].Blob = from.TypedItems<TBlobItem>()[i].Blob;
    }
}

void TBlobSet::FinalizeItems(void* items, int n) {
    TBlobItem* blobs = static_cast<TBlobItem*>(items);
    for (int i = 0; i < n; ++i) blobs[i].Blob = TCountedString();
    TArray::FinalizeItems(items, n);
}

// ---------------------------------------------------------------------------------------------
// Free routines

bool MemoryEquals(const void* p1, const void* p2, int size) {
    // Sizes of 0 and below are answered without touching the pointers.
    return size <= 0 || std::memcmp(p1, p2, static_cast<std::size_t>(size)) == 0;
}

bool IsIntArrayEqauls(std::span<const int32_t> a, std::span<const int32_t> b) {
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size_bytes()) == 0);
}

bool IsByteArrayEqauls(std::span<const uint8_t> a, std::span<const uint8_t> b) {
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size()) == 0);
}

// Bytes 0x05, 0x80 give 0, 2, 15: the second byte contributes 1 * 8 + 7.
std::vector<int32_t> BitsToArray(std::span<const uint8_t> bits) {
    // Bit numbers are 32-bit: at most 2^28 bytes.
    KIV_ASSERT(bits.size() <= (std::size_t{1} << 28));
    std::vector<int32_t> result;
    for (std::size_t byte = 0; byte < bits.size(); ++byte)
        for (int bit = 0; bit < 8; ++bit)
            if (bits[byte] & (1u << bit)) result.push_back(static_cast<int32_t>(byte * 8 + bit));
    return result;
}

std::vector<uint8_t> ArrayToBits(std::span<const int32_t> values) {
    if (values.empty()) return {};
    int32_t largest = *std::max_element(values.begin(), values.end());
    KIV_ASSERT(*std::min_element(values.begin(), values.end()) >= 0);
    // Just long enough for the largest value: 0, 2, 15 need 15 / 8 + 1 = 2 bytes and give 0x05,
    // 0x80. Trailing zero bytes of a set are therefore not restored after BitsToArray, and
    // repeated values set the same bit again.
    std::vector<uint8_t> result(static_cast<std::size_t>(largest / 8) + 1, 0);
    for (int32_t v : values) result[static_cast<std::size_t>(v / 8)] |= static_cast<uint8_t>(1u << (v % 8));
    return result;
}

}  // namespace kiv
