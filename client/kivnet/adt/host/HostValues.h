// The host's byte arrays, texts and text buffers as the session's operations fill them: arrays and
// texts through the host's managers (the library never allocates their memory), buffers cut to
// their size.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kivnet {

// A copy of size bytes at data; empty for none. Nothing without the host's manager.
void AssignHostBytes(std::vector<uint8_t>& bytes, const void* data, size_t size) noexcept;
void AssignHostText(std::string& text, std::string_view value) noexcept;
void AssignHostWideText(std::u16string& text, std::u16string_view value) noexcept;
// At most size - 1 characters and a terminating zero; nothing for no buffer or a size <= 0.
void CopyToBuffer(char* buffer, int32_t size, std::string_view text) noexcept;

}  // namespace kivnet
