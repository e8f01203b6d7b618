// The host's string, wide-string and byte-array managers as the tests play them: plain std containers, no
// reference counting; and host callbacks that answer nothing.
#pragma once

#include <string>
#include <vector>

#include "rtl/intf/net/kivnet_intf.h"

namespace kivtest {

// Implements host interfaces over std::string, std::u16string and std::vector, with Uncounted
// supplying the three identity and lifetime methods to the final classes. The managers hold no
// state: each call works on the container passed in, so one object can serve many. A non-null
// pointer into a container lasts only until that container is next resized, reassigned or
// destroyed.
template <class Interface>
class Uncounted : public Interface {
public:
    kiv::HRESULT QueryInterface(const kiv::GUID&, void** out) noexcept override {
        *out = nullptr;
        return kiv::E_NOINTERFACE;
    }
    // The count stays at 1 and nothing is deleted, so an object may live on the stack but must
    // outlive its users.
    uint32_t AddRef() noexcept override { return 1; }
    uint32_t Release() noexcept override { return 1; }
};

class HostStrings final : public Uncounted<kiv::IStringManager> {
public:
    const char* ToPChar(const std::string& s) noexcept override { return s.c_str(); }
    void FromPChar(std::string& s, const char* text) noexcept override { s = text ? text : ""; }
    // Exactly n bytes are taken, embedded zeros included. A negative n would become a huge size_t,
    // and the exception would end the program at noexcept.
    void FromPCharLen(std::string& s, const char* text, int32_t n) noexcept override { s.assign(text, n); }
    void Assign(std::string& d, const std::string& s) noexcept override { d = s; }
    void Clear(std::string& s) noexcept override { s.clear(); }
    // Keeps the old text and fills growth with zeros: "abc" set to 5 is "abc" and two zero bytes.
    char* SetLength(std::string& s, int32_t n) noexcept override {
        s.resize(n);
        return s.data();
    }
    int32_t GetLength(const std::string& s) noexcept override { return static_cast<int32_t>(s.size()); }
    void FloatToString(std::string& s, double v) noexcept override { s = std::to_string(v); }
};

class HostWideStrings final : public Uncounted<kiv::IWideStringManager> {
public:
    const char16_t* ToPWideChar(const std::u16string& s) noexcept override { return s.c_str(); }
    void FromPWideChar(std::u16string& s, const char16_t* text) noexcept override { s = text ? text : u""; }
    void Assign(std::u16string& d, const std::u16string& s) noexcept override { d = s; }
    void Clear(std::u16string& s) noexcept override { s.clear(); }
    char16_t* SetLength(std::u16string& s, int32_t n) noexcept override {
        s.resize(n);
        return s.data();
    }
    // Counts UTF-16 units, so a surrogate pair is 2.
    int32_t GetLength(const std::u16string& s) noexcept override { return static_cast<int32_t>(s.size()); }
};

class HostArrays final : public Uncounted<kiv::IByteDynArrayManager> {
public:
    uint8_t* GetBytes(std::vector<uint8_t>& b) noexcept override { return b.empty() ? nullptr : b.data(); }
    void Assign(std::vector<uint8_t>& d, const void* data, int32_t size) noexcept override {
        const auto* p = static_cast<const uint8_t*>(data);
        // A null pointer or a size of zero or less empties d. The data must not lie inside d
        // itself.
        if (p && size > 0)
            d.assign(p, p + size);
        else
            d.clear();
    }
    void Copy(std::vector<uint8_t>& d, const std::vector<uint8_t>& s) noexcept override { d = s; }
    void Clear(std::vector<uint8_t>& b) noexcept override {
        b.clear();
        // clear alone keeps the capacity; this asks for the memory back.
        b.shrink_to_fit();
    }
    uint8_t* SetLength(std::vector<uint8_t>& b, int32_t n) noexcept override {
        b.resize(n);
        return b.data();
    }
    int32_t GetLength(const std::vector<uint8_t>& b) noexcept override { return static_cast<int32_t>(b.size()); }
};

class NullHostInfo final : public Uncounted<kiv::IHostInfo> {
public:
    int32_t NeedLogout() noexcept override { return 0; }
    void ProfilerEnter(const char*) noexcept override {}
    void ProfilerLeave() noexcept override {}
    void SetCurrentThreadName(const char*) noexcept override {}
    uint32_t GetNodeName(double, char*, uint32_t) noexcept override { return 0; }
    // The buffer is left untouched, so callers must go by the 0 returned.
    uint32_t GetParamValue(const char*, char*, uint32_t) noexcept override { return 0; }
};

}  // namespace kivtest
