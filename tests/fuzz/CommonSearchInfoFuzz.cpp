// Arbitrary bytes read as the content of a search, query, server-side table or other node (the
// first byte chooses the type), with a parameter list to fill: no crash, no sanitizer report, no
// error but the exception family's own.
#include <cstdint>
#include <vector>

#include "rtl/core/nodes/query_types.h"
#include "rtl/intf/kernel/core_types.h"
#include "rtl/tools/streams/TaggedIO.h"

namespace {

class Parameters : public kiv::TSearchParamsLoader {
public:
    void Load(kiv::TTaggedReader& reader) override {
        while (reader.NextTag()) reader.Skip();
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kiv;
    if (size == 0) return 0;
    static const int32_t types[] = {NODE_FIND, NODE_SERVERSIDE_TABLE, NODE_QUERY, 9};
    // A copy of exactly the content's size, so that a read past it is a sanitizer report.
    const std::vector<uint8_t> content(data + 1, data + size);
    Parameters params;
    TCommonSearchInfo info;
    info.params = data[0] & 4 ? &params : nullptr;
    try {
        DetermineCommonSearchInfo(content, types[data[0] & 3], info);
    } catch (const Exception&) {
    }
    return 0;
}
