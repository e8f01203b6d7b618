// Arbitrary bytes read in the tagged forms of parameters, as node contents give them: byte 0 picks
// the descriptor form, the parameter map into a list, the map into a server-side table's items or a
// search's content. No crash, no sanitizer report, no error but the tag reader's own; whatever was
// read is then written in the request form.
#include <cstdint>
#include <vector>

#include "kivnet/adt/core/AdtException.h"
#include "kivnet/adt/streams/MemoryBuffer.h"
#include "kivnet/adt/memory/StaticObjects.h"
#include "kivnet/adt/streams/TaggedStreams.h"
#include "kivnet/datasources/params/ParamItemList.h"
#include "kivnet/datasources/datamodel/ParamList.h"
#include "kivnet/datasources/datamodel/SearchConditions.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool started = [] {
        adt::StartStaticObjects();
        return true;
    }();
    (void)started;
    if (size == 0) return 0;
    adt::MemoryBuffer bytes;
    bytes.Assign(data + 1, static_cast<uint32_t>(size - 1));
    kivnet::ParamList list;
    for (int32_t id = 1; id <= 4; ++id) {
        kivnet::ParamEntry& entry = list.AddParam();
        entry.id = id;
        entry.data_type = id * 3;
    }
    kivnet::ParamLinkList links;
    try {
        adt::TaggedBufferReader reader(bytes);
        switch (data[0] % 4) {
            case 0: list.ReadDescriptors(reader); break;
            case 1: list.ReadParamMap(reader, links); break;
            case 2: {
                kivnet::ParamItemList items;
                items.ReadParamMap(reader);
                break;
            }
            default: {
                auto* search = new kivnet::SearchConditions(nullptr);
                search->LoadFromBuffer(bytes.Data(), static_cast<int32_t>(bytes.Size()), nullptr);
                search->Release();
                break;
            }
        }
    } catch (const adt::TaggedReaderException&) {
    }
    adt::MemoryBuffer request;
    adt::TaggedBufferWriter writer(request);
    list.WriteRequestParams(writer, nullptr);
    return 0;
}
