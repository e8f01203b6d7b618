// Arbitrary bytes as a client form's control stream taken over into a web form. No crash, no
// sanitizer report; the only errors are the read error and the refused type; what converts is a
// whole stream of web child records.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "rtl/core/web/ClientToWeb.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kiv;
    TMemoryTaggedReader client(data, size);
    TMemoryTaggedReader web;
    try {
        TClientToWebConverter::ConvertClientControlTagsToWeb(&client, &web);
    } catch (const Exception& e) {
        if (e.Message() != kClientToWebReadError && e.Message() != kClientToWebRefusedType) std::abort();
        if (!web.RawData().empty()) std::abort();
        return 0;
    }
    if (!TTaggedReader::VerifyTags(web.RawData())) std::abort();
    return 0;
}
