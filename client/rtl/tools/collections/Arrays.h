// Growable arrays: one contiguous block of fixed-size items with the typed lists built on it,
// equality of open arrays and memory blocks, and bit sets stored as bytes.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "rtl/tools/errors/Bugs.h"

namespace kiv {

// Negative, 0 or positive as item1 orders before, equal to or after item2. Both point at items
// inside the array, except in FindInSorted, where item1 is the sought item.
using TCompareItemProc = int (*)(const void* item1, const void* item2, void* param);

// For users of the arrays; the arrays themselves report misuse through assertions.
class EArrayError : public Exception {
public:
    using Exception::Exception;
    const char* ClassName() const noexcept override { return "EArrayError"; }
};

// The untyped base. Items 0..Count-1 are initialized; the slots after them are raw memory. The
// block only grows (by at least 2 x Count + 8 slots) until Clear frees it.
class TArray {
public:
    explicit TArray(int itemSize);
    TArray(const TArray&) = delete;
    TArray& operator=(const TArray&) = delete;
    virtual ~TArray();

    int Count() const noexcept { return m_Count; }
    void SetCount(int n);
    bool IsEmpty() const noexcept { return m_Count == 0; }
    int AllocCount() const noexcept { return m_AllocCount; }
    void SetAllocCount(int n);  // grows only; a smaller n is ignored
    int ItemSize() const noexcept { return m_ItemSize; }
    void* ArrayAddress() noexcept { return m_ArrayAddress; }
    const void* ArrayAddress() const noexcept { return m_ArrayAddress; }

    void Clear();  // finalizes every item and frees the block
    void Delete(int index);
    void DeleteRange(int firstIndex, int lastIndex);  // nothing when lastIndex < firstIndex
    void Insert(int index);                           // index = Count appends
    void InsertRange(int firstIndex, int lastIndex);  // zeroed items; nothing when lastIndex < firstIndex
    void Swap(int index1, int index2);
    // Takes the item out of fromIndex and puts it at toIndex; the items between shift by one.
    void Move(int toIndex, int fromIndex);
    bool InRange(int index) const;
    // Same item size and count, and the same bytes in the items.
    bool Equals(const TArray& src) const;
    void Assign(const TArray& source);            // Clear, then AddArray
    virtual void AddArray(const TArray& source);  // appends the source's items as raw bytes

    // Not stable: an item moves in front of earlier items that compare equal to it.
    void SortItems(TCompareItemProc compare, void* param);
    void SortRange(TCompareItemProc compare, void* param, int firstIndex, int lastIndex);
    // The index of an item that compares equal to item in an array sorted by compare, or -1.
    int FindInSorted(const void* item, TCompareItemProc compare, void* param) const;

protected:
    // Entering items are zero bytes; descendants that own resources release them on leaving.
    virtual void InitializeItems(void* items, int n);
    virtual void FinalizeItems(void* items, int n);
    // Changes the count, growing the block when needed, without initializing or finalizing.
    void InternalSetCount(int n);

    void* ItemAddress(int index) const noexcept {
        return m_ArrayAddress + static_cast<std::size_t>(index) * static_cast<std::size_t>(m_ItemSize);
    }
    template <class T>
    T* TypedItems() const noexcept {
        return reinterpret_cast<T*>(m_ArrayAddress);
    }
    void CheckIndex(int index) const {
        if (static_cast<unsigned>(index) >= static_cast<unsigned>(m_Count)) IndexError(index);
    }
    void CheckLive() const {
        if (!m_Live) NotLiveError();
    }

private:
    [[noreturn]] void IndexError(int index) const;
    [[noreturn]] static void NotLiveError();
    void QuickSort(TCompareItemProc compare, void* param, int lo, int hi);
    void InsertionSort(TCompareItemProc compare, void* param, int lo, int hi);
    // A place for one item while items move: a stack buffer or, for large items, the slot after
    // the last one.
    void* TemporarySlot(uint8_t (&stackBuffer)[1024]);

    int m_Count = 0;
    int m_AllocCount = 0;
    int m_ItemSize;
    uint8_t* m_ArrayAddress = nullptr;
    bool m_Live = true;
};

// Items of a plain value type compared with ==.
template <class T>
class TValueArray : public TArray {
public:
    TValueArray() : TArray(sizeof(T)) {}

    T GetItem(int index) const {
        CheckIndex(index);
        return TypedItems<T>()[index];
    }
    void SetItem(int index, T value) {
        CheckIndex(index);
        TypedItems<T>()[index] = value;
    }
    T operator[](int index) const { return GetItem(index); }
    void Add(T value) {
        SetCount(Count() + 1);
        TypedItems<T>()[Count() - 1] = value;
    }
    // The first index whose item equals value, -1 when none.
    int IndexOf(T value) const {
        const T* items = TypedItems<T>();
        for (int i = 0; i < Count(); ++i)
            if (items[i] == value) return i;
        return -1;
    }
};

class TIntegerList : public TValueArray<int32_t> {
public:
    bool Find(int32_t value) const { return IndexOf(value) >= 0; }
    // Appends, in order, each item of list not yet held (duplicates within list once).
    void AddUnique(const TIntegerList& list);
    void AssignVector(std::span<const int32_t> vector);
    // Copies min(Count, vector size) items; when Count is smaller, the element after them
    // becomes 0 and the rest stays untouched.
    void CopyToVector(std::span<int32_t> vector) const;
};

// Currency values: 64-bit fixed point with four decimals (the value times 10,000).
class TCurrencyList : public TValueArray<int64_t> {};

// Floating-point numbers (node ids), compared numerically.
class TFloatList : public TValueArray<double> {
public:
    void Insert(int index, double value);
    std::vector<double> ToDoubleDynArray() const;
    using TArray::Insert;
};

// Object references compared by identity; with DeleteItems the list frees the objects that
// leave it.
template <class T>
class TObjectList : public TValueArray<T*> {
public:
    bool DeleteItems = false;

    ~TObjectList() override { this->Clear(); }

protected:
    void FinalizeItems(void* items, int n) override {
        if (DeleteItems) {
            T** objects = static_cast<T**>(items);
            for (int i = 0; i < n; ++i) delete objects[i];
        }
        TValueArray<T*>::FinalizeItems(items, n);
    }
};

// An immutable counted string one pointer wide: copies share the text, nil is the empty
// string. Like Qt's relocatable types it may be moved with memmove, which is how the arrays
// relocate their items.
class TCountedString {
public:
    TCountedString() noexcept = default;
    explicit TCountedString(std::string_view text);
    TCountedString(const TCountedString& other) noexcept : rec_(other.rec_) {
        if (rec_) rec_->refs.fetch_add(1, std::memory_order_relaxed);
    }
    TCountedString& operator=(const TCountedString& other) noexcept;
    ~TCountedString() { Release(); }

    const std::string& Str() const noexcept { return rec_ ? rec_->text : Empty(); }
    bool IsEmpty() const noexcept { return rec_ == nullptr; }

private:
    struct Rec {
        std::atomic<int32_t> refs;
        std::string text;
    };
    static const std::string& Empty() noexcept;
    void Release() noexcept;

    Rec* rec_ = nullptr;
};

// Strings held as counted strings: the shared part of the string arrays.
class TCountedStringArray : public TArray {
public:
    TCountedStringArray() : TArray(sizeof(TCountedString)) {}
    ~TCountedStringArray() override { Clear(); }

    const std::string& GetItem(int index) const {
        CheckIndex(index);
        return TypedItems<TCountedString>()[index].Str();
    }
    void SetItem(int index, std::string_view value);
    const std::string& operator[](int index) const { return GetItem(index); }
    void Add(std::string_view value);           // no test for duplicates
    int IndexOf(std::string_view value) const;  // exact, case-sensitive

protected:
    void FinalizeItems(void* items, int n) override;
    void AppendStrings(const TCountedStringArray& source);
};

// Texts (UTF-8).
class TStringSet : public TCountedStringArray {
public:
    bool Contain(std::string_view value) const { return IndexOf(value) >= 0; }
    // Equal, letter case of A-Z ignored (so an empty text only matches an empty item).
    bool ContainText(std::string_view value) const;
    void AddArray(const TArray& source) override;  // source must be a TStringSet
};

// 8-bit strings (bytes).
class TAnsiStringSet : public TCountedStringArray {
public:
    bool Contain(std::string_view value) const { return IndexOf(value) >= 0; }
    void AddArray(const TArray& source) override;  // source must be a TAnsiStringSet
};

class TUnicodeStringList : public TCountedStringArray {
public:
    void AddArray(const TArray& source) override;  // source must be a TUnicodeStringList
};

struct TBlobItem {
    int32_t ID;
    TCountedString Blob;
};
using PBlobItem = TBlobItem*;

// Blobs keyed by an integer id, kept in ascending id order.
class TBlobSet : public TArray {
public:
    TBlobSet() : TArray(sizeof(TBlobItem)) {}
    ~TBlobSet() override { Clear(); }

    int IndexOf(int32_t aID) const;  // by bisection; -1 when absent
    void SetBlob(int32_t aID, std::string_view aBlob);
    bool GetBlob(int32_t aID, std::string& aBlob) const;  // false and an empty blob when absent
    PBlobItem GetItem(int index) const;                   // the item itself, no copy
    // Appends copies in the source's order (the id order holds after Assign).
    void AddArray(const TArray& source) override;  // source must be a TBlobSet

protected:
    void FinalizeItems(void* items, int n) override;

private:
    // The index of aID, or -(insertion point) - 1.
    int Search(int32_t aID) const;
};

// An array with a lock for descendants shared between threads.
class TThreadArray : public TArray {
public:
    using TArray::TArray;
    void Lock() { Locker.lock(); }
    void Unlock() { Locker.unlock(); }

    std::recursive_mutex Locker;
};

// Equal lengths and equal elements (two empty arrays are equal).
bool IsIntArrayEqauls(std::span<const int32_t> a, std::span<const int32_t> b);
bool IsByteArrayEqauls(std::span<const uint8_t> a, std::span<const uint8_t> b);
// Byte-by-byte; true when size <= 0.
bool MemoryEquals(const void* p1, const void* p2, int size);

// Bit n of a bit set is bit n mod 8 (least significant first) of byte n div 8.
std::vector<int32_t> BitsToArray(std::span<const uint8_t> bits);    // the set bits, ascending
std::vector<uint8_t> ArrayToBits(std::span<const int32_t> values);  // values must be >= 0

}  // namespace kiv
