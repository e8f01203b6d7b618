// The host's narrow and wide texts as the network library makes, changes and reads them. The
// library never allocates or frees the host's strings itself: it calls these on any of its threads,
// each call touching only the variable it is given. The objects hold no data; the session keeps
// them as long as the library runs. (The byte arrays' manager is the runtime library's
// THostByteDynArrayManager.)
#pragma once

#include "rtl/intf/net/kivnet_intf.h"
#include "rtl/tools/objects/ZvSystem.h"

namespace kiv {

class THostStringManager final : public TImplements<TInterfacedObject, IStringManager> {
public:
    // Never nil: an empty string gives a zero-terminated empty text.
    const char* ToPChar(const std::string& s) noexcept override;
    void FromPChar(std::string& s, const char* text) noexcept override;
    // A nil text or a length of 0 or less gives an empty s.
    void FromPCharLen(std::string& s, const char* text, int32_t length) noexcept override;
    void Assign(std::string& dst, const std::string& src) noexcept override;
    void Clear(std::string& s) noexcept override;
    // Keeps the first bytes, new ones zero; a length of 0 or less empties s (and answers nil).
    char* SetLength(std::string& s, int32_t length) noexcept override;
    int32_t GetLength(const std::string& s) noexcept override;
    // The decimal text of value, "." as separator whatever the locale.
    void FloatToString(std::string& s, double value) noexcept override;
};

class THostWideStringManager final : public TImplements<TInterfacedObject, IWideStringManager> {
public:
    const char16_t* ToPWideChar(const std::u16string& s) noexcept override;
    void FromPWideChar(std::u16string& s, const char16_t* text) noexcept override;
    void Assign(std::u16string& dst, const std::u16string& src) noexcept override;
    void Clear(std::u16string& s) noexcept override;
    // In characters, as SetLength of the narrow manager.
    char16_t* SetLength(std::u16string& s, int32_t length) noexcept override;
    int32_t GetLength(const std::u16string& s) noexcept override;
};

}  // namespace kiv
