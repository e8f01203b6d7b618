/*
 * Reads the tagged items a client sends before it is logged in, stopping at item 9. Both public
 * readers fetch every top-level tag through one guard, which turns an early end of stream, too
 * many items or an oversized item into an exception, so their open-ended loops always finish. The
 * caller supplies the reader and runs the two readers on it in protocol order.
 */
#include "agent/ClientPrelude.h"

#include <cstring>

#include "kivnet/adt/streams/MemoryBuffer.h"
#include "kivnet/wire/WireItems.h"

namespace kva {
namespace {

// Prelude items are short texts and numbers; a client that sends more is not a client.
constexpr uint32_t kMaxPreludeItem = 4096;
constexpr int kMaxPreludeItems = 256;

// Moves to the next item and checks its announced size before any of its data is read. The
// caller's count covers item 9 too: the 256th item passes, the 257th throws.
uint8_t NextPreludeItem(adt::TaggedReader& r, int& count) {
    const uint8_t t = r.NextTag();
    if (t == 0 && !r.Ready()) throw adt::TaggedReaderException("Tag stream unexpected eof");
    if (++count > kMaxPreludeItems) throw adt::TaggedReaderException("Too many prelude items");
    if (r.Size() > kMaxPreludeItem) throw adt::TaggedReaderException("Prelude item too long");
    return t;
}

// The enumeration's item 32: {61 filter, 44 host}, other items skipped.
void ReadEnumeration(adt::TaggedReader& r, ClientPrelude& out) {
    const std::string nested = kivnet::ReadItemData(r, kMaxPreludeItem);
    adt::MemoryBuffer buffer;
    buffer.Assign(nested.data(), static_cast<uint32_t>(nested.size()));
    adt::TaggedBufferReader items(buffer);
    // These nested items are not counted; the 4096-byte limit on the enclosing item bounds the
    // loop instead.
    for (uint8_t t = items.NextTag(); items.Ready(); t = items.NextTag()) {
        if (t == 61) out.agentFilter = kivnet::Utf8FromCompactText(kivnet::ReadItemData(items, kMaxPreludeItem));
        if (t == 44) out.enumerationHost = kivnet::Utf8FromCompactText(kivnet::ReadItemData(items, kMaxPreludeItem));
    }
}

}  // namespace

ClientPrelude ReadClientPrelude(adt::TaggedReader& r) {
    ClientPrelude out;
    r.ReadStreamHeader();
    out.protocol = static_cast<uint32_t>(r.ReadInt(7));
    int count = 0;
    for (;;) {
        const uint8_t t = NextPreludeItem(r, count);
        // Item 7 was read outside the loop, so count is 1 only for the item right after it. A
        // later 32 falls to the default case and is skipped.
        if (count == 1 && t == 32) {
            out.enumeration = true;
            ReadEnumeration(r, out);
            // Consumes the rest through item 9, leaving the stream just behind the prelude.
            while (NextPreludeItem(r, count) != 9) {
            }
            return out;
        }
        switch (t) {
            case 9: return out;
            case 30: out.loginValue = static_cast<uint32_t>(r.ReadInt(30)); break;
            case 97: {
                uint8_t bytes[8];
                r.ReadFixed(bytes, 8);
                std::memcpy(&out.sessionId, bytes, 8);
                break;
            }
            case 20: out.user = kivnet::ReadItemData(r, kMaxPreludeItem); break;
            case 135: out.secondUser = kivnet::ReadItemData(r, kMaxPreludeItem); break;
            case 14: out.agent = kivnet::ReadItemData(r, kMaxPreludeItem); break;
            case 31: out.compression = r.ReadInt(31) != 0; break;
            case 42: out.integrated = true; break;
            default: break;  // skipped by the next NextTag
        }
    }
}

std::string ReadLoginResponse(adt::TaggedReader& r) {
    std::string response;
    int count = 0;
    for (;;) {
        const uint8_t t = NextPreludeItem(r, count);
        if (t == 9) return response;
        // A repeated 21 replaces the earlier one.
        if (t == 21) response = kivnet::ReadItemData(r, kMaxPreludeItem);
    }
}

}  // namespace kva
