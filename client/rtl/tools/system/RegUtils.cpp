#include "rtl/tools/system/RegUtils.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "platform/text/CodePages.h"
#include "rtl/tools/errors/SysLog.h"

namespace kiv {

namespace {

using platform::RegistryStore;
using platform::RegType;
using platform::RegValue;

constexpr size_t kStringBufferBytes = 2048;

RegistryStore Store(HKEY root) {
    static std::once_flag once;
    std::call_once(once,
                   [] { platform::SetRegistryWarningSink([](std::string_view text) { Put(TLogLevel::WARN, text); }); });
    return RegistryStore::ForRoot(root);
}

bool Write(std::string_view key, std::string_view value, RegType type, const void* data, size_t size, HKEY root) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    return Store(root).SetValue(key, value, RegValue{type, std::vector<uint8_t>(bytes, bytes + size)});
}

std::vector<uint8_t> Read(std::string_view key, std::string_view value, HKEY root) {
    auto v = Store(root).GetValue(key, value);
    return v ? std::move(v->data) : std::vector<uint8_t>();
}

}  // namespace

bool RegKeyExists(HKEY root, std::string_view key) { return Store(root).KeyExists(key); }

int32_t DeleteValue(std::string_view key, std::string_view value, HKEY root) {
    RegistryStore store = Store(root);
    if (!store.KeyExists(key)) return ERROR_FILE_NOT_FOUND;
    if (root == HKEY_LOCAL_MACHINE) return ERROR_ACCESS_DENIED;
    store.DeleteValue(key, value);
    return 0;
}

bool StringToRegistry(std::string_view key, std::string_view value, std::string_view text, HKEY root) {
    std::u16string wide = platform::Utf8ToUtf16(text);
    std::vector<uint8_t> bytes;
    bytes.reserve(wide.size() * 2 + 2);
    for (char16_t c : wide) {
        bytes.push_back(static_cast<uint8_t>(c & 0xFF));
        bytes.push_back(static_cast<uint8_t>(c >> 8));
    }
    bytes.push_back(0);
    bytes.push_back(0);
    return Write(key, value, RegType::String, bytes.data(), bytes.size(), root);
}

std::string StringFromRegistry(std::string_view key, std::string_view value, HKEY root) {
    std::vector<uint8_t> bytes = Read(key, value, root);
    // A longer value is cut to the buffer the text is read into.
    size_t size = std::min(bytes.size(), kStringBufferBytes);
    std::u16string wide;
    for (size_t i = 0; i + 1 < size; i += 2) {
        char16_t c = static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8));
        if (c == 0) break;
        wide += c;
    }
    return platform::Utf16ToUtf8(wide);
}

bool DataToRegistry(std::string_view key, std::string_view value, const void* data, size_t size, HKEY root) {
    return Write(key, value, RegType::Binary, data, size, root);
}

bool DataFromRegistry(std::string_view key, std::string_view value, void* buffer, size_t size, HKEY root) {
    std::memset(buffer, 0, size);
    auto v = Store(root).GetValue(key, value);
    if (!v || v->data.size() > size) return false;
    std::memcpy(buffer, v->data.data(), v->data.size());
    return true;
}

std::vector<uint8_t> BytesFromRegistry(std::string_view key, std::string_view value, HKEY root) {
    return Read(key, value, root);
}

bool StringDataToRegistry(std::string_view key, std::string_view value, std::string_view data, HKEY root) {
    return Write(key, value, RegType::Binary, data.data(), data.size(), root);
}

std::string StringDataFromRegistry(std::string_view key, std::string_view value, HKEY root) {
    std::vector<uint8_t> bytes = Read(key, value, root);
    return std::string(bytes.begin(), bytes.end());
}

bool BoolToRegistry(std::string_view key, std::string_view value, bool flag, HKEY root) {
    const uint8_t dword[4] = {static_cast<uint8_t>(flag ? 1 : 0), 0, 0, 0};
    return Write(key, value, RegType::Dword, dword, sizeof dword, root);
}

bool BoolFromRegistry(std::string_view key, std::string_view value, HKEY root) {
    uint8_t dword[4];
    if (!DataFromRegistry(key, value, dword, sizeof dword, root)) return false;
    return dword[0] || dword[1] || dword[2] || dword[3];
}

}  // namespace kiv
