// The items of a tagged stream as the tests read replies and bodies: in order, the first of a tag,
// and a fixed-size value.
#pragma once

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kivnet/adt/streams/MemoryBuffer.h"
#include "kivnet/adt/streams/TaggedStreams.h"
#include "kivnet/wire/WireItems.h"

namespace kivtest {

inline std::vector<std::pair<uint8_t, std::string>> ItemsOf(const std::string& bytes) {
    adt::MemoryBuffer buffer;
    buffer.Assign(bytes.data(), static_cast<uint32_t>(bytes.size()));
    adt::TaggedBufferReader reader(buffer);
    std::vector<std::pair<uint8_t, std::string>> out;
    for (uint8_t t = reader.NextTag(); reader.Ready(); t = reader.NextTag()) {
        out.emplace_back(t, kivnet::ReadItemData(reader, reader.Size()));
    }
    return out;
}

// The first item of tag t (nullopt when there is none).
inline std::optional<std::string> ItemOf(const std::string& data, uint8_t t) {
    for (const auto& [tag, d] : ItemsOf(data)) {
        if (tag == t) return d;
    }
    return std::nullopt;
}

// A value of the item's exact size; zero for another size.
template <class T>
T As(const std::string& data) {
    T v{};
    if (data.size() == sizeof v) std::memcpy(&v, data.data(), sizeof v);
    return v;
}

}  // namespace kivtest
