// Arbitrary bytes as the stored forms of a server task's design (the first byte chooses which):
// the clipboard block of a component from another program, the bindings between datamodels
// loaded into an empty and into a filled list, and the parameter synchronisation and the two
// maps. No crash, no sanitizer report, no error but the tagged reader's own; a block that reads
// stores back to the same header and content.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "rtl/core/servertask/ss_component.h"
#include "rtl/core/servertask/ss_param_list.h"

namespace {

template <class T>
void LoadStore(T& object, const std::vector<uint8_t>& bytes) {
    kiv::TMemoryTaggedReader reader(bytes);
    try {
        object.Load(reader);
    } catch (const kiv::TaggedReaderException&) {
    }
    kiv::TMemoryTaggedWriter writer;
    object.Store(writer);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kiv;
    if (size == 0) return 0;
    const std::vector<uint8_t> bytes(data + 1, data + size);
    switch (data[0] % 6) {
        case 0: {
            try {
                const TSSComponentBlock block = ReadSSComponentBlock(bytes);
                TMemoryTaggedWriter again;
                again.PutRaw(1, &block.header, sizeof block.header);
                again.PutRaw(2, block.content.data(), block.content.size());
                const TSSComponentBlock back = ReadSSComponentBlock(again.ToByteArray());
                if (std::memcmp(&back.header, &block.header, sizeof block.header) != 0 || back.content != block.content)
                    std::abort();
            } catch (const TaggedReaderException&) {
            }
            break;
        }
        case 1: {
            TDatamodelsBinding list(nullptr);
            LoadStore(list, bytes);
            list.HasBinds();
            break;
        }
        case 2: {
            TDatamodelsBinding list(nullptr);
            list.InternalInit(nullptr);
            list.Add()->datasource_uid = 1;
            list.Add()->param_control_id = 2;
            LoadStore(list, bytes);
            list.HasBinds();
            break;
        }
        case 3: {
            TSSParametersSync sync(nullptr);
            LoadStore(sync, bytes);
            sync.IsParamUsed(1);
            break;
        }
        case 4: {
            TSSFieldMap map;
            LoadStore(map, bytes);
            map.IsParamUsed(1);
            break;
        }
        default: {
            TSSDatasourceMap map;
            LoadStore(map, bytes);
            break;
        }
    }
    return 0;
}
