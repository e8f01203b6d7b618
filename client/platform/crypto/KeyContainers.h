// Key containers of a provider type: private folders CryptoFolder()/containers/<type>/<name>/,
// each with one private key in PKCS#8 PEM, "exchange.key" (a key-exchange key) or
// "signature.key" (a signature key), and the certificate kept with it, "certificate.der". A key
// file that the group or others may read is refused, as ssh refuses such keys.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

namespace kiv::platform {

// The container names of a provider type, sorted; false with errno set when the folder of the
// type cannot be had. A type without containers gives true and no names.
bool ListKeyContainers(int32_t providerType, std::vector<std::string>& names);

enum class KeyKind : uint8_t { None = 0, Exchange = 1, Signature = 2 };

// The user key of a container, read once when the container is opened.
struct UserKey {
    KeyKind kind = KeyKind::None;
    uint32_t algId = 0;
    std::vector<uint8_t> certificate;  // DER; empty when none is kept
};

// Whether the container exists; false with kCryptKeysetNotFound when it does not.
bool KeyContainerExists(int32_t providerType, const std::string& container);

// The container's key of the kind asked for; false with kCryptKeysetNotFound when there is none
// or it is refused (refused then says why), or with the file or OpenSSL error when it does not
// read.
bool ReadUserKey(int32_t providerType, const std::string& container, KeyKind kind, UserKey& key, std::string& refused);

// The end of the private key's use (the private-key-usage-period extension of its certificate),
// seconds since 1970 in UTC; false with kCryptBadType when the certificate has none, or with
// kCryptBadAsn1 when it does not decode.
bool PrivateKeyUsageEnd(const std::vector<uint8_t>& certificate, time_t& end);

}  // namespace kiv::platform
