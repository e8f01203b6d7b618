// The object model shared by every deliverable: GUIDs, IUnknown and a reference-holding pointer.
// Header-only on purpose: kivnet is never linked to kivrtl, yet both sides speak these types.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <type_traits>
#include <utility>

namespace kiv {

struct GUID {
    uint32_t Data1 = 0;
    uint16_t Data2 = 0;
    uint16_t Data3 = 0;
    uint8_t Data4[8] = {};

    friend constexpr bool operator==(const GUID& a, const GUID& b) {
        if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
        for (int i = 0; i < 8; ++i)
            if (a.Data4[i] != b.Data4[i]) return false;
        return true;
    }
};

namespace detail {
constexpr int HexDigit(char c) {
    return c >= '0' && c <= '9'   ? c - '0'
           : c >= 'a' && c <= 'f' ? c - 'a' + 10
           : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                  : throw "not a hexadecimal digit in a GUID literal";
}
constexpr uint64_t HexAt(const char* s, int pos, int digits) {
    uint64_t v = 0;
    for (int i = 0; i < digits; ++i) v = v * 16 + static_cast<uint64_t>(HexDigit(s[pos + i]));
    return v;
}
}  // namespace detail

// MakeGuid("{00000000-0000-0000-C000-000000000046}"): the registry form, checked at compile time
// when used in a constant expression.
constexpr GUID MakeGuid(const char (&s)[39]) {
    if (s[0] != '{' || s[9] != '-' || s[14] != '-' || s[19] != '-' || s[24] != '-' || s[37] != '}')
        throw "malformed GUID literal";
    GUID g;
    g.Data1 = static_cast<uint32_t>(detail::HexAt(s, 1, 8));
    g.Data2 = static_cast<uint16_t>(detail::HexAt(s, 10, 4));
    g.Data3 = static_cast<uint16_t>(detail::HexAt(s, 15, 4));
    g.Data4[0] = static_cast<uint8_t>(detail::HexAt(s, 20, 2));
    g.Data4[1] = static_cast<uint8_t>(detail::HexAt(s, 22, 2));
    for (int i = 0; i < 6; ++i) g.Data4[2 + i] = static_cast<uint8_t>(detail::HexAt(s, 25 + 2 * i, 2));
    return g;
}

using HRESULT = int32_t;
constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001u);
constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003u);
constexpr HRESULT E_ABORT = static_cast<HRESULT>(0x80004004u);
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
constexpr HRESULT E_UNEXPECTED = static_cast<HRESULT>(0x8000FFFFu);

// Interfaces are abstract classes whose virtual functions stand in slot order; these three come
// first. Nothing may throw across them.
class IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{00000000-0000-0000-C000-000000000046}");
    virtual HRESULT QueryInterface(const GUID& iid, void** out) noexcept = 0;
    virtual uint32_t AddRef() noexcept = 0;
    virtual uint32_t Release() noexcept = 0;

protected:
    ~IUnknown() = default;
};

// An intrusive pointer that holds one reference.
template <class T>
class ComPtr {
public:
    ComPtr() noexcept = default;
    ComPtr(std::nullptr_t) noexcept {}
    // Takes a new reference on p.
    explicit ComPtr(T* p) noexcept : p_(p) {
        if (p_) p_->AddRef();
    }
    ComPtr(const ComPtr& o) noexcept : ComPtr(o.p_) {}
    ComPtr(ComPtr&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    // Only towards a base: a cast to a derived interface goes through As().
    template <class U>
    requires std::is_convertible_v<U*, T*> ComPtr(const ComPtr<U>& o)
    noexcept : ComPtr(static_cast<T*>(o.Get())) {}
    ~ComPtr() { Reset(); }

    ComPtr& operator=(ComPtr o) noexcept {
        std::swap(p_, o.p_);
        return *this;
    }

    // Adopts a reference that the caller already holds (an out parameter, a fresh object).
    static ComPtr Attach(T* p) noexcept {
        ComPtr r;
        r.p_ = p;
        return r;
    }
    T* Detach() noexcept { return std::exchange(p_, nullptr); }
    void Reset() noexcept {
        if (T* p = std::exchange(p_, nullptr)) p->Release();
    }
    // For out parameters: releases the held reference and gives the slot to fill.
    T** Put() noexcept {
        Reset();
        return &p_;
    }

    T* Get() const noexcept { return p_; }
    T* operator->() const noexcept { return p_; }
    T& operator*() const noexcept { return *p_; }
    explicit operator bool() const noexcept { return p_ != nullptr; }
    friend bool operator==(const ComPtr& a, const ComPtr& b) noexcept { return a.p_ == b.p_; }
    friend bool operator==(const ComPtr& a, std::nullptr_t) noexcept { return a.p_ == nullptr; }

    // The interface U of the held object, or nil when it answers no.
    template <class U>
    ComPtr<U> As() const noexcept {
        // An interface without an identity of its own would be asked for IUnknown's and the
        // answer cast to it blindly.
        static_assert(std::is_same_v<U, IUnknown> || !(U::IID == IUnknown::IID),
                      "As<U>() needs an interface with its own IID");
        ComPtr<U> r;
        if (p_) p_->QueryInterface(U::IID, reinterpret_cast<void**>(r.Put()));
        return r;
    }

private:
    T* p_ = nullptr;
};

// A plain atomic count for implementations that free themselves on the last Release.
class RefCount {
public:
    uint32_t Increment() noexcept { return count_.fetch_add(1, std::memory_order_relaxed) + 1; }
    uint32_t Decrement() noexcept { return count_.fetch_sub(1, std::memory_order_acq_rel) - 1; }
    uint32_t Value() const noexcept { return count_.load(std::memory_order_acquire); }

private:
    std::atomic<uint32_t> count_{0};
};

}  // namespace kiv

namespace kiv {
// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" in upper case, the form the registry and logs show.
inline std::string GuidToString(const GUID& g) {
    char buf[39];
    std::snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.Data1, g.Data2, g.Data3,
                  g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
    return buf;
}
}  // namespace kiv
