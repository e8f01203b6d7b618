#include "platform/secret/SecretString.h"

#include <openssl/crypto.h>

namespace kiv::platform {

void WipeBytes(void* data, std::size_t size) noexcept {
    if (data && size) OPENSSL_cleanse(data, size);
}

void SecretString::Assign(std::string_view text) {
    Clear();
    text_.assign(text.data(), text.size());
}

void SecretString::Clear() noexcept {
    // The whole capacity: a shorter text may have followed a longer one in the same buffer.
    WipeBytes(text_.data(), text_.capacity());
    text_.clear();
}

}  // namespace kiv::platform
