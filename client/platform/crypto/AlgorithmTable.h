// The algorithms each provider type offers, as CryptoAPI algorithm ids, and the object identifiers
// they answer to. A record has the layout the algorithm list is read in: id, default bit length,
// name length (with its zero) and a name of at most 20 bytes, 32 bytes in all.
#pragma once

#include <cstdint>

namespace kiv::platform {

struct AlgorithmRecord {
    uint32_t algId = 0;
    uint32_t bitLength = 0;
    uint32_t nameLength = 0;
    char name[20] = {};
};
static_assert(sizeof(AlgorithmRecord) == 32, "the reader checks the length of each record");

// Record index of the provider type into record, and its length through length; false with
// kCryptNoMoreItems past the last one (or for a type without algorithms).
bool ReadAlgorithm(int32_t providerType, uint32_t index, AlgorithmRecord& record, uint32_t& length);
// The algorithm id of an object identifier, or 0 when the table has none.
uint32_t AlgorithmOfOid(const char* oid) noexcept;

}  // namespace kiv::platform
