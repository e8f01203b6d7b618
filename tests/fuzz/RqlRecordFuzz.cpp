// Arbitrary bytes read as one request record of a request file and as a whole ".data" entry: no
// crash, no sanitizer report, no error but the tagged reader's; every request read carries the
// flag bits its items imply and no item beyond the bound, and it writes and reads back the same.
#include <cstdint>
#include <cstdlib>

#include "rtl/inspect/rq_inspector_core.h"

namespace {

void Check(const kiv::TInspecting& item) {
    using namespace kiv;
    const int32_t flags = item.data.flags;
    if (!item.params.empty() != ((flags & rqflag::kParams) != 0)) abort();
    if (!item.extra.empty() != ((flags & rqflag::kExtra) != 0)) abort();
    if (!item.note.empty() != ((flags & rqflag::kNote) != 0)) abort();
    if (!item.error.empty() && (flags & (rqflag::kErrorText | rqflag::kError)) != (rqflag::kErrorText | rqflag::kError))
        abort();
    for (size_t size : {item.params.size(), item.extra.size()})
        if (size > kMaxRqlItem) abort();
    // What was read is written again and read back the same.
    TMemoryTaggedWriter w;
    StoreInspecting(item, w);
    const std::vector<uint8_t> bytes = w.ToByteArray();
    TMemoryTaggedReader r(bytes.data(), bytes.size());
    TInspecting back;
    LoadInspecting(back, r);
    if (back.params != item.params || back.extra != item.extra || back.error != item.error || back.note != item.note ||
        back.data.requestNo != item.data.requestNo || back.data.flags != item.data.flags)
        abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kiv;
    try {
        TMemoryTaggedReader reader(data, size);
        TInspecting item;
        LoadInspecting(item, reader);
        if (!IsSecretRequest(item.data.id)) Check(item);
    } catch (const TaggedReaderException&) {
    }
    try {
        const TRqlData read = ReadRqlData({data, size});
        for (size_t i = 0; i < read.requests.Count(); ++i)
            if (!IsSecretRequest(read.requests.GetInspecting(i)->data.id)) Check(*read.requests.GetInspecting(i));
    } catch (const TaggedReaderException&) {
    }
    return 0;
}
