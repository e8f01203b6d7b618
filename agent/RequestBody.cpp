/*
 * Reads tagged bytes into a list of items once, so that later lookups only walk that list.
 */
#include "agent/RequestBody.h"

#include "kivnet/adt/AdtException.h"
#include "kivnet/adt/MemoryBuffer.h"
#include "kivnet/adt/TaggedStreams.h"
#include "kivnet/wire/WireItems.h"

namespace kva {

RequestBody::RequestBody(const std::string& bytes) {
    adt::MemoryBuffer buffer;
    buffer.Assign(bytes.data(), static_cast<uint32_t>(bytes.size()));
    adt::TaggedBufferReader reader(buffer);
    try {
        for (uint8_t t = reader.NextTag(); reader.Ready(); t = reader.NextTag()) {
            // No item is longer than the body that holds it.
            items_.emplace_back(t, kivnet::ReadItemData(reader, static_cast<uint32_t>(bytes.size())));
        }
    } catch (const adt::Exception&) {
        // Reader errors become a TreeError here, so handlers that catch refusals need not know the
        // reader's exceptions.
        throw MalformedBody();
    }
}

const std::string* RequestBody::Find(uint8_t tag) const {
    for (const auto& [t, data] : items_) {
        if (t == tag) return &data;
    }
    // Null means the tag is absent; an item present without data gives a pointer to an empty
    // string.
    return nullptr;
}

}  // namespace kva
