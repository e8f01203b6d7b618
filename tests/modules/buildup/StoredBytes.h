// Stored forms written out by hand, item by item, from the layouts the settings objects keep:
// the expected bytes of the round-trip tests never come from the writer under test.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "rtl/tools/streams/TaggedIO.h"

namespace buildup::test {

using Bytes = std::vector<uint8_t>;

inline Bytes I32(int32_t v) {
    Bytes b(4);
    std::memcpy(b.data(), &v, 4);
    return b;
}
inline Bytes F64(double v) {
    Bytes b(8);
    std::memcpy(b.data(), &v, 8);
    return b;
}
// An item: the tag, the size byte and the data, or for more than 240 bytes the byte 0xFF, the tag
// and a 32-bit size before the data.
inline Bytes Item(uint8_t tag, const Bytes& data = {}) {
    Bytes b;
    if (data.size() <= 240) {
        b = {tag, static_cast<uint8_t>(data.size())};
    } else {
        b = {0xFF, tag};
        const Bytes size = I32(static_cast<int32_t>(data.size()));
        b.insert(b.end(), size.begin(), size.end());
    }
    b.insert(b.end(), data.begin(), data.end());
    return b;
}
inline Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes b;
    for (const Bytes& p : parts) b.insert(b.end(), p.begin(), p.end());
    return b;
}
inline Bytes NodeRef(double id) { return Item(151, F64(id)); }
inline Bytes Nested(const Bytes& inner) { return Item(202, inner); }

// What store writes.
template <class F>
Bytes Written(F&& store) {
    return kiv::WithTaggedWriter([&](kiv::TTaggedWriter& w) { store(w); });
}

}  // namespace buildup::test
