/*
 * Copies library data into the host's containers through the managers last given to the library,
 * and into plain character buffers directly. The container functions fetch their manager on each
 * call; without one the target keeps its old contents.
 */
#include "kivnet/adt/host/HostValues.h"

#include <algorithm>
#include <cstring>

#include "kivnet/adt/host/LibraryValues.h"
#include "rtl/intf/net/kivnet_intf.h"

namespace kivnet {

void AssignHostBytes(std::vector<uint8_t>& bytes, const void* data, size_t size) noexcept {
    kiv::IByteDynArrayManager* arrays = adt::ByteDynArrayManager();
    if (!arrays) return;
    if (!data || size == 0)
        arrays->Clear(bytes);
    else
        arrays->Assign(bytes, data, static_cast<int32_t>(size));
}

void AssignHostText(std::string& text, std::string_view value) noexcept {
    if (kiv::IStringManager* strings = adt::StringManager())
        strings->FromPCharLen(text, value.data(), static_cast<int32_t>(value.size()));
}

void AssignHostWideText(std::u16string& text, std::u16string_view value) noexcept {
    kiv::IWideStringManager* strings = adt::WideStringManager();
    if (!strings) return;
    // The length is counted in characters, the copy below in bytes: 5 characters move 10 bytes.
    char16_t* chars = strings->SetLength(text, static_cast<int32_t>(value.size()));
    if (chars && !value.empty()) std::memcpy(chars, value.data(), value.size() * sizeof(char16_t));
}

void CopyToBuffer(char* buffer, int32_t size, std::string_view text) noexcept {
    if (!buffer || size <= 0) return;
    // One byte is kept for the zero: size 4 turns "hello" into "hel", and size 1 gives an empty
    // text.
    const size_t n = std::min(text.size(), static_cast<size_t>(size - 1));
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
}

}  // namespace kivnet
