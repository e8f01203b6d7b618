// Arbitrary bytes of clipboard format 2 read as the rows copied by id: nothing may crash or read
// past the bytes; a refused stream leaves no table and no ids.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <vector>

#include "kivnet/datasources/clipboard/ClipboardFormats.h"

namespace {

class Clipboard final : public kiv::IClipboardReader {
public:
    Clipboard(const uint8_t* data, size_t size) : bytes_(data, data + size) {}
    kiv::HRESULT QueryInterface(const kiv::GUID&, void** out) noexcept override {
        if (out) *out = nullptr;
        return kiv::E_NOINTERFACE;
    }
    uint32_t AddRef() noexcept override { return 1; }
    uint32_t Release() noexcept override { return 1; }
    void GetData(int32_t format, const uint8_t** data, int32_t& size) noexcept override {
        const bool held = format == kivnet::kClipboardRowIds && !bytes_.empty();
        *data = held ? bytes_.data() : nullptr;
        size = held ? static_cast<int32_t>(bytes_.size()) : 0;
    }

private:
    // A copy of exactly the input's size: a read past it is the sanitizer's finding.
    std::vector<uint8_t> bytes_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Clipboard clipboard(data, size);
    double table = -1;
    std::vector<double> ids{1};
    try {
        kivnet::ReadClipboardRowIds(clipboard, table, ids);
    } catch (const std::exception&) {
        if (table != 0 || !ids.empty()) std::abort();
    }
    return 0;
}
