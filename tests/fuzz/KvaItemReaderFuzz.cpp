// Arbitrary bytes read as a client stream, the way kva reads one: the prelude, the login answer,
// then request items until the end. No crash, no sanitizer report, no error but the format's own
// exceptions (the tagged reader's, the wire codec's and zlib's). Seeds: tests/fixtures/kva.
#include <cstdint>
#include <cstring>

#include "agent/ClientPrelude.h"
#include "kivnet/adt/streams/MemoryBuffer.h"
#include "kivnet/adt/streams/TaggedStreams.h"
#include "kivnet/wire/WireItems.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    adt::MemoryBuffer buffer;
    buffer.Assign(data, static_cast<uint32_t>(size));
    adt::TaggedBufferReader reader(buffer);
    try {
        const kva::ClientPrelude prelude = kva::ReadClientPrelude(reader);
        if (prelude.enumeration) return 0;
        kva::ReadLoginResponse(reader);
        // A small limit, so that long lengths are refused quickly.
        kivnet::ClientItemReader items(reader, kivnet::WireLimits{1u << 20});
        while (items.Next().kind != kivnet::ClientUnit::End) {
        }
    } catch (const adt::Exception&) {
        // damaged input, reported as the format's error
    }
    return 0;
}
