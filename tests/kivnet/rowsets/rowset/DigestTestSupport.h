// The digests the descriptor suites expect, computed apart from the code under test.
#pragma once

#include <openssl/evp.h>

#include <cstdint>
#include <string>

#include "kivnet/rowsets/rowset/BlobValueDescriptor.h"

namespace kivtest {

inline std::string Md5Of(const std::string& data) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(data.data(), data.size(), digest, &length, EVP_md5(), nullptr);
    return std::string(reinterpret_cast<const char*>(digest), length);
}

inline std::string HexOf(const std::string& digest) {
    std::string text;
    kivnet::BlobValueDescriptor::AppendHexDigest(reinterpret_cast<const uint8_t*>(digest.data()), text);
    return text;
}

}  // namespace kivtest
