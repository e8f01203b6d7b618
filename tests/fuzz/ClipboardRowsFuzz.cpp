// Arbitrary bytes read as a rows block of clipboard formats 2 and 3: nothing may crash or read past
// the bytes, and no record is longer than the block.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <vector>

#include "kivnet/adt/streams/MemoryBuffer.h"
#include "kivnet/datasources/clipboard/ClipboardFormats.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    adt::MemoryBuffer block;
    block.Assign(data, static_cast<uint32_t>(size));
    try {
        for (const kivnet::ClipboardRowItem& item : kivnet::ReadClipboardRows(block))
            if (item.record.size() > size) std::abort();
    } catch (const std::exception&) {
    }
    return 0;
}
