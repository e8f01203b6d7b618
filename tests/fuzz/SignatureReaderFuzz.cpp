// Arbitrary bytes read as a CMS signed message: no crash, no sanitizer report, no leak, no read
// past the input.
#include <cstdint>
#include <vector>

#include "kivnet/adt/hooks/LogHook.h"
#include "kivnet/crypto/CryptoResults.h"
#include "kivnet/crypto/SignatureReader.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Every refused input logs its failure; the walk does not need the lines.
    adt::SetLogHooks({[](int, std::string_view) noexcept {}, [](int, std::string_view) noexcept {}, nullptr});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 20) return 0;
    const std::vector<uint8_t> input(data, data + size);
    kivnet::CryptoSignatureInfo* info = kivnet::NewResult<kivnet::CryptoSignatureInfo>();
    kivnet::ReadSignatureInfo(*info, input.data(), static_cast<int32_t>(input.size()), nullptr);
    info->Release();
    return 0;
}
