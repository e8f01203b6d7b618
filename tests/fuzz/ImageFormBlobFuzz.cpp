// Arbitrary bytes unwrapped as a form blob image through a loader that answers the package it was
// handed as the file's content: no crash, no sanitizer report, and bytes either kept, emptied or
// replaced by what the loader answered.
#include <cstdint>
#include <vector>

#include "../rtl/KernelDouble.h"
#include "rtl/gui/images/Images.h"
#include "rtl/tools/streams/TaggedIO.h"

namespace {

class EchoLoader : public kiv::TImplements<kiv::TInterfacedObject, kiv::IExFilesLoader> {
public:
    bool LoadFiles(kiv::TTaggedReader& reader, kiv::IUnknown*, kiv::TExFilesArr& files) noexcept override {
        std::vector<uint8_t> data;
        uint8_t chunk[256];
        for (size_t n; (n = reader.Read(chunk, sizeof chunk)) > 0;) data.insert(data.end(), chunk, chunk + n);
        if (data.size() % 3 == 0) return false;
        files.push_back({"image", data, "image"});
        return true;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kiv;
    static ComPtr<test::TKernelDouble> kernel = [] {
        auto k = test::MakeKernelDouble();
        k->components["ex_file_loader"] = ComPtr<IUnknown>(static_cast<IExFilesLoader*>(new EchoLoader));
        QuorvelKernel = ComPtr<IKivoraKernel>(k.Get());
        return k;
    }();
    std::vector<uint8_t> bytes(data, data + size);
    ImageFormBlobData(bytes);
    return 0;
}
